/*
 * Runs the explorer dialog: a left tree of albums and subjects, a right tree of the files below
 * the chosen node, a preview cell, and boxes for what to open and how. The constructor reads the
 * mode globals, so they must be set before it, and it fills ExplorerTrees and PickPos. The first
 * activation loads the left tree and walks to the place in PickPos. OK turns SelNodeKey and the
 * level options into a position in PickPos, then either leaves it for the picker's caller or opens
 * it on the album page. Form_Unload ends the shared state once, whichever way the window goes.
 */
#include "tree/frmSelect.h"

#include "data/AlbumPageModel.h"

#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "data/PhotoPage.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/MenuItems.h"
#include "runtime/MainWindow.h"
#include "platform/forms/EscapeKey.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/base/PathRules.h"
#include "platform/picture/PictureDecoder.h"
#include "platform/base/SafeWrite.h"
#include "platform/picture/PlainImage.h"
#include "platform/forms/ScreenPointer.h"
#include "tree/AlbumTreeView.h"
#include "tree/SubTreeView.h"
#include "tree/TreeImages.h"
#include "platform/forms/PlainText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

// These sizes, and the numbers in ComputeSelectLayout, are twips.
constexpr qint32 MinWidth = 8500;
constexpr qint32 MinHeight = 6900;
constexpr qint32 ShapeWidth = 2490;
constexpr qint32 ShapeHeight = 1995;
constexpr qint32 ButtonWidth = 1000;
constexpr qint32 FrameGap = 195; // between the option boxes and the preview

// A folder as stored (below AlbumDir unless it starts with "/") as a path on this machine.
QString localFolder(const QString &stored)
{
    if (PathRules::isAbsolute(stored))
        return stored;
    return PathRules::join(AlbumDir, stored);
}

void moveTop(QWidget *control, qint32 left, qint32 top)
{
    // The control's present size is read and set again, so the move alone takes effect.
    const TwipRect now = pixelsToTwips(control->geometry());
    SetTwipGeometry(control, TwipRect{left, top, now.Width, now.Height});
}

} // namespace

// Works from its arguments alone and touches no control. With width 9185, height 6300 and option
// boxes ending at 4875, the width stays 9185 and the height grows to 6900.
SelectLayout ComputeSelectLayout(qint32 width, qint32 height, qint32 framesRight)
{
    SelectLayout l;
    // The preview, then the buttons, to the right of the option boxes (the margins keep the
    // least width whole pixels).
    const qint32 shapeLeftMin = framesRight > 0 ? framesRight + FrameGap : 0;
    // The least width also leaves room for the option boxes, the gap, the preview and the buttons
    // in one row: 5070 + 2490 + 100 + 1000 + 130 is 8790 for boxes ending at 4875. A framesRight
    // of 0 or less leaves the boxes out.
    l.Width = qMax(qMax(width, MinWidth), shapeLeftMin + ShapeWidth + 100 + ButtonWidth + 130);
    l.Height = qMax(height, MinHeight);
    // Margins and gaps come off first, and the trees share the rest. From 9185 by 6900 this leaves
    // w 8855 and h 4095.
    const qint32 w = l.Width - 330;
    const qint32 h = l.Height - ShapeHeight - 810;
    // The left tree takes 21 of 38 parts, cut to a whole number: 8855 gives 4893. The right tree
    // gets the remaining 3962, so the rounding loses nothing, and it starts 60 twips after the
    // left one ends.
    l.LeftTree = TwipRect{90, 90, w * 21 / 38, h};
    l.RightTree = TwipRect{l.LeftTree.Width + 150, 90, w - l.LeftTree.Width, h};
    // Under the right tree when there is room, else pushed right to clear the option boxes: the
    // tree starts at 5043 and the boxes need 5070, so the preview starts at 5070, with its top at
    // 4245.
    l.Shape = TwipRect{qMax(l.RightTree.Left, shapeLeftMin), l.RightTree.Height + 150, ShapeWidth, ShapeHeight};
    l.FrameTop = l.Shape.Top;
    l.HelpTop = l.Shape.Top + l.Shape.Height / 4;
    l.ButtonLeft = l.Shape.Left + l.Shape.Width + 100;
    l.EnlargeTop = l.Shape.Top;
    l.CancelTop = l.Shape.Top + l.Shape.Height / 2;
    l.OkTop = l.Shape.Top + l.Shape.Height * 3 / 4;
    // The picture cell lies 20 twips inside the frame; the constructor takes 40 off its width and
    // height to match.
    l.CellLeft = l.Shape.Left + 20;
    l.CellTop = l.Shape.Top + 20;
    return l;
}

frmSelect::frmSelect(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSelect"));
    setWindowTitle(QStringLiteral(" Open"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    buildControls();
    resize(twipsToPixels(QSize(9060, 6300)));

    // Load.
    DialogOpen = true;
    SetScreenBusy(true);
    // Makes Form_Activate do its work at the first activation; the flag is cleared there.
    m_activatePending = true;
    if (PickerMode) {
        const QRect screen = this->screen() ? this->screen()->geometry() : QRect();
        move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
    } else {
        move(0, 0);
        resize(twipsToPixels(9185), height());
    }

    AlbumTreeState &trees = ExplorerTrees;
    // ExplorerTrees is shared and outlives the dialog. A new slot drops the file and settings an
    // earlier explorer left in its preview before the new controls are entered.
    trees.Preview = PhotoSlot();
    trees.Preview.CellHeight = ShapeHeight - 40;
    trees.Preview.CellWidth = ShapeWidth - 40;
    trees.Preview.FitMode = 1;
    trees.Preview.PlainImage = m_image2;
    trees.Preview.ImageView = m_image1;
    trees.Preview.MediaView = m_mp1;
    trees.Preview.ColourAdjust = false;
    trees.LastKey[0].clear();
    trees.LastKey[1].clear();
    trees.Tree[0] = m_tree[0];
    trees.Tree[1] = m_tree[1];
    // Node pointers from an earlier explorer would point to items deleted with its trees, so they
    // are emptied before a tree event can use them.
    trees.SelNode[0] = nullptr;
    trees.SelNode[1] = nullptr;
    // -1 lies outside the two tree indexes 0 and 1 and stands for no tree; nothing is cut, copied
    // or dragged at the start.
    trees.ClipTree = -1;
    trees.CutPending = false;
    trees.CutTookAlbum = false;
    trees.DragTree = -1;

    m_image1->setDisplayMode(2);
    // Cancelled is the starting state, and cmdOK_Click clears it for a picker. Any other way out
    // therefore counts as cancelled without code of its own.
    DlgCancelled = true;
    if (ExplorerMode) {
        m_frame1->hide();
        m_frame2->hide();
        setWindowTitle(QStringLiteral("Photo and Movie Explorer"));
    }
    m_cobNo->setCurrentIndex(AlbumView.Pos.VwStyleIdx);
    // Called directly because the combo sends no signal when the stored style is the index it
    // already has, and the Notes box would then keep its first state.
    cobNo_Click();
    m_cobSeq->setCurrentIndex(AlbumView.Pos.VwSequence);
    if (PickerMode) {
        m_frame1->hide();
    } else {
        // The place shown on the album page becomes the place Form_Activate looks for. In picker
        // mode PickPos is left as the opener filled it.
        PickPos.SelLevel = AlbumView.Pos.SelLevel;
        PickPos.AlbumName = AlbumView.Pos.AlbumName;
        PickPos.SubjectName = AlbumView.Pos.SubjectName;
        PickPos.PicName = AlbumView.Pos.PicName;
    }
    if (AttachPictureMode) {
        m_frame2->hide();
        m_cmdHelp->hide();
    }
    // Form_Resize returns at once while this is false, so the layout waits until the controls and
    // the preview slot are ready.
    ExplorerOpen = true;
    PageModel().handOver(QString());
    Form_Resize();

    // The trees are filled at activation and not here. Form_Activate is called at later
    // activations too and returns at once then.
    OnFormActivate(this, [this] { RunGuarded(this, [this] { Form_Activate(); }); });
}

frmSelect::~frmSelect()
{
    // Covers a dialog that is deleted without being closed. The child controls still exist at this
    // point, as QWidget deletes them after this body.
    Form_Unload();
}

void frmSelect::buildControls()
{
    // The index is the tree's place in ExplorerTrees: 0 is the left tree, 1 the right one. The
    // places given below are starting values that Form_Resize replaces for the trees, the preview
    // frame and the buttons.
    for (qint16 i = 0; i < 2; ++i) {
        AlbumTreeView::Options options;
        options.editKey = true;
        options.dragsNodes = true;
        options.keepsClosedNodesClosed = true;
        m_tree[i] = new AlbumTreeView(this, this, ExplorerTrees, i, options, this);
        m_tree[i]->setObjectName(ArrayMemberName(QStringLiteral("tvPhoto"), i));
        connectTreeEvents(i);
    }
    Place(m_tree[0], 60, 60, 4440, 4095);
    Place(m_tree[1], 4560, 60, 4440, 4095);

    m_shape = Named(new QFrame(this), "Shape1");
    m_shape->setFrameShape(QFrame::Box);
    Place(m_shape, 5070, 4245, ShapeWidth, ShapeHeight);
    m_image1 = Named(new ImageView(this), "Image1");
    Place(m_image1, 5160, 4440, 1680, 1560);
    m_image1->hide();
    m_image2 = Named(new PlainImage(this), "Image2");
    Place(m_image2, 5160, 4440, 1560, 1560);
    m_image2->hide();
    m_mp1 = Named(new MediaView(this), "MP1");
    Place(m_mp1, 5520, 5160, 855, 495);
    m_mp1->hide();
    connect(m_image1, &ImageView::DblClick, this, [this] { RunGuarded(this, [this] { Image1_DblClick(); }); });

    m_frame1 = Named(new QGroupBox(QStringLiteral("Display photo/movie"), this), "Frame1");
    Place(m_frame1, 2640, 4320, 2235, 1875);
    Place(Named(new PlainLabel(QStringLiteral("Style and Size"), m_frame1), "Label1"), 120, 240, 2000, 240);
    m_cobNo = Named(new QComboBox(m_frame1), "cobNo");
    // The combos accept typed text, which is why cmdOK_Click has to match the text to an item
    // before it reads an index.
    m_cobNo->setEditable(true);
    // The position in this list is stored as VwStyleIdx, so the order must agree with the popup
    // menu's Dsp_Size items.
    m_cobNo->addItems({QStringLiteral("1 item per page"), QStringLiteral("2 item per page"),
                       QStringLiteral("4 item per page"), QStringLiteral("6 item per page"),
                       QStringLiteral("8 item per page"), QStringLiteral("Thumbnail"),
                       QStringLiteral("1.5 x Thumbnail"), QStringLiteral("2 x Thumbnail"),
                       QStringLiteral("2.5 x Thumbnail"), QStringLiteral("3 x Thumbnail")});
    m_cobNo->setEditText(QStringLiteral("1 item per page"));
    Place(m_cobNo, 120, 480, 2000, 330);
    Place(Named(new PlainLabel(QStringLiteral("Sequence"), m_frame1), "Label2"), 120, 870, 2000, 240);
    m_cobSeq = Named(new QComboBox(m_frame1), "cobSeq");
    m_cobSeq->setEditable(true);
    m_cobSeq->addItems({QStringLiteral("Photo/Meida name"), QStringLiteral("Date taken/created"),
                        QStringLiteral("Sequence No.")});
    m_cobSeq->setCurrentIndex(1);
    Place(m_cobSeq, 120, 1110, 2000, 330);
    m_frame1->installEventFilter(this);
    m_chkPicNote = Named(new QCheckBox(QStringLiteral("Notes"), m_frame1), "chkPicNote");
    Place(m_chkPicNote, 120, 1500, 1500, 270);
    // Connected after chkPicNote exists, because cobNo_Click uses it. Typed text is followed as
    // well as a choice from the list.
    connect(m_cobNo, &QComboBox::currentIndexChanged, this, [this] { cobNo_Click(); });
    connect(m_cobNo, &QComboBox::editTextChanged, this, [this] { cobNo_Click(); });

    m_frame2 = Named(new QGroupBox(QStringLiteral("Selection Level"), this), "Frame2");
    Place(m_frame2, 90, 4320, 2490, 1875);
    m_optCollection = Named(new QRadioButton(QStringLiteral("All Album Collection"), m_frame2), "OptCollection");
    m_optAlbum = Named(new QRadioButton(QStringLiteral("Open the album only"), m_frame2), "OptAlbum");
    m_optSubject = Named(new QRadioButton(QStringLiteral("Open the subject only"), m_frame2), "OptSubject");
    int top = 360;
    for (QRadioButton *option : {m_optCollection, m_optAlbum, m_optSubject}) {
        // The level options may all be cleared, so the exclusive rule is kept here.
        option->setAutoExclusive(false);
        Place(option, 120, top, 2250, 300);
        top += 480;
        // Acts on checking alone. setLevelOption unchecks the others, which sends toggled(false)
        // for them; acting on that too would clear the option just chosen.
        connect(option, &QRadioButton::toggled, this, [this, option](bool on) {
            if (on)
                setLevelOption(option);
        });
    }
    // SetSelection enables both once a node is chosen.
    m_optAlbum->setEnabled(false);
    m_optSubject->setEnabled(false);

    m_cmdEnlarge = Named(new QPushButton(QStringLiteral("Enlarge"), this), "cmdEnlarge");
    Place(m_cmdEnlarge, 7800, 4250, 1000, 360);
    m_cmdHelp = Named(new QPushButton(QStringLiteral("Help"), this), "cmdHelp");
    m_cmdHelp->setToolTip(QStringLiteral("Help"));
    Place(m_cmdHelp, 7800, 4900, 1000, 360);
    m_cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
    Place(m_cmdCancel, 7800, 5370, 1000, 360);
    m_cmdOK = Named(new QPushButton(QStringLiteral("OK"), this), "cmdOK");
    Place(m_cmdOK, 7800, 5840, 1000, 360);
    m_cmdOK->setDefault(true);
    // An auto-default button takes over Enter while it has the focus; with this off, Enter in the
    // dialog stays with OK.
    for (QPushButton *button : {m_cmdEnlarge, m_cmdHelp, m_cmdCancel, m_cmdOK})
        button->setAutoDefault(false);
    m_cmdOK->setDefault(true);
    connect(m_cmdEnlarge, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdEnlarge_Click(); }); });
    connect(m_cmdHelp, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdHelp_Click(); }); });
    connect(m_cmdCancel, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdCancel_Click(); }); });
    EscapePresses(this, m_cmdCancel); // Escape cancels as the button does (RetCode 1)
    connect(m_cmdOK, &QPushButton::clicked, this, [this] { RunGuarded(this, [this] { cmdOK_Click(); }); });

    // The explorer commands of the tree popup are posted here.
    m_timer1 = new FormTimer(this, QStringLiteral("Timer1"), 1, false);
    connect(m_timer1, &FormTimer::timeout, this, Guarded(this, [this] { RunExplorerCommand(); }));
}

qint32 frmSelect::widthTwips() const
{
    return pixelsToTwips(width());
}

qint32 frmSelect::heightTwips() const
{
    return pixelsToTwips(height());
}

void frmSelect::setLevelOption(QRadioButton *option)
{
    for (QRadioButton *other : {m_optCollection, m_optAlbum, m_optSubject}) {
        if (other != option)
            other->setChecked(false);
    }
}

void frmSelect::SetSelection()
{
    // Sets the level option from the chosen node. A file (P) has no option of its own and checks
    // the subject option.
    NodeKey key;
    ParseNodeKey(SelNodeKey, key);
    // Cleared first, so a key of some other level, or one that cannot be parsed, leaves no option
    // checked; cmdOK_Click then keeps the level in the key.
    for (QRadioButton *option : {m_optCollection, m_optAlbum, m_optSubject})
        option->setChecked(false);
    m_optAlbum->setEnabled(true);
    m_optSubject->setEnabled(true);
    if (key.Level == QLatin1String("C"))
        m_optCollection->setChecked(true);
    else if (key.Level == QLatin1String("A"))
        m_optAlbum->setChecked(true);
    else if (key.Level == QLatin1String("S") || key.Level == QLatin1String("P"))
        m_optSubject->setChecked(true);
}

void frmSelect::Form_Activate()
{
    if (!m_activatePending)
        return;
    // The keys start in the left tree, where the arrows move through the albums.
    m_tree[0]->setFocus();
    FillTree(m_tree[0], QStringLiteral("AS"), QString(), this);
    ExplorerTrees.SelNode[0] = nullptr;
    ExplorerTrees.SelNode[1] = nullptr;
    const QList<QTreeWidgetItem *> nodes = TreeNodes(m_tree[0]);
    // An empty tree leaves m_activatePending set, so the next activation fills it again.
    if (nodes.isEmpty()) {
        SetScreenBusy(false);
        return;
    }
    // The second node is chosen as a fallback; it stays the choice when the search below finds no
    // match.
    if (nodes.size() > 1) {
        TreeNodeClick(ExplorerTrees, 0, nodes.at(1));
        SelNodeKey = NodeTag(nodes.at(1));
    }
    // The nodes come in tree order, so the subjects after an album node belong to it until the
    // next album. inAlbum thus keeps a subject of the same name in another album from matching.
    if (!PickPos.AlbumName.isEmpty()) {
        bool inAlbum = false;
        bool done = false;
        for (QTreeWidgetItem *node : nodes) {
            const QString tag = NodeTag(node);
            if (tag.startsWith(QLatin1Char('A'))) {
                inAlbum = StoredName(node->text(0)) == PickPos.AlbumName;
                continue;
            }
            if (!inAlbum || !tag.startsWith(QLatin1Char('S')) || StoredName(node->text(0)) != PickPos.SubjectName)
                continue;
            TreeNodeClick(ExplorerTrees, 0, node);
            SelNodeKey = tag;
            // Clicking the subject has filled the right tree, which is searched for the file. When
            // the file is not in it, the subject stays chosen and SelNodeKey keeps the subject's
            // tag.
            for (QTreeWidgetItem *file : TreeNodes(m_tree[1])) {
                if (NodeTag(file).startsWith(QLatin1Char('P')) && StoredName(FileNameOfNode(file->text(0))) == PickPos.PicName) {
                    TreeNodeClick(ExplorerTrees, 1, file);
                    SelNodeKey = NodeTag(file);
                    done = true;
                    break;
                }
            }
            if (done)
                break;
        }
    }
    // SetSelection takes the level from the node; a stored level of C, A or S then replaces it.
    // With a file found and a stored level of A, the subject option is checked first and the album
    // option takes its place.
    SetSelection();
    if (PickPos.SelLevel == QLatin1String("C"))
        m_optCollection->setChecked(true);
    else if (PickPos.SelLevel == QLatin1String("A"))
        m_optAlbum->setChecked(true);
    else if (PickPos.SelLevel == QLatin1String("S"))
        m_optSubject->setChecked(true);
    // The located node shows, its album opened above it.
    if (QTreeWidgetItem *current = m_tree[0]->currentItem()) {
        // Opening the album above it is no user's expand: the right tree keeps the located list.
        const QSignalBlocker quiet(m_tree[0]);
        for (QTreeWidgetItem *above = current->parent(); above; above = above->parent())
            above->setExpanded(true);
        m_tree[0]->scrollToItem(current);
    }
    // Cleared before processEvents, which could deliver another activation and fill the trees a
    // second time.
    m_activatePending = false;
    SetScreenBusy(false);
    QCoreApplication::processEvents();
    // In this mode the first file is chosen without a click, after the pending paint events have
    // been handled.
    if (OpenFileListMode && m_tree[1]->topLevelItemCount() > 0)
        TreeNodeClick(ExplorerTrees, 1, m_tree[1]->topLevelItem(0));
}

void frmSelect::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    RunGuarded(this, [this] { Form_Resize(); });
}

bool frmSelect::eventFilter(QObject *watched, QEvent *event)
{
    // An option box widened for its texts moves the preview and the buttons along.
    if (watched == m_frame1 && event->type() == QEvent::Resize)
        RunGuarded(this, [this] { Form_Resize(); });
    return QDialog::eventFilter(watched, event);
}

void frmSelect::Form_Resize()
{
    // m_inResize stops the round trip: the resize below can send a resize event, which calls this
    // method again before it has finished.
    if (!ExplorerOpen || m_inResize)
        return;
    // QRect::right() is the last column inside, one less than the edge, hence the + 1: a box at 0
    // with a width of 100 pixels gives 99. Hidden boxes keep their geometry and still count.
    const qint32 framesRight = pixelsToTwips(qMax(m_frame1->geometry().right(), m_frame2->geometry().right()) + 1);
    const SelectLayout l = ComputeSelectLayout(widthTwips(), heightTwips(), framesRight);
    // Enlarges a window that is below the least size; the layout already computed is for the
    // enlarged one.
    if (l.Width != widthTwips() || l.Height != heightTwips()) {
        m_inResize = true;
        resize(twipsToPixels(QSize(l.Width, l.Height)));
        m_inResize = false;
    }
    SetTwipGeometry(m_tree[0], l.LeftTree);
    SetTwipGeometry(m_tree[1], l.RightTree);
    SetTwipGeometry(m_shape, l.Shape);
    // The option boxes keep their left edge, and only their top follows the trees.
    moveTop(m_frame1, pixelsToTwips(m_frame1->x()), l.FrameTop);
    moveTop(m_frame2, pixelsToTwips(m_frame2->x()), l.FrameTop);
    moveTop(m_cmdHelp, l.ButtonLeft, l.HelpTop);
    moveTop(m_cmdEnlarge, l.ButtonLeft, l.EnlargeTop);
    moveTop(m_cmdCancel, l.ButtonLeft, l.CancelTop);
    moveTop(m_cmdOK, l.ButtonLeft, l.OkTop);
    ExplorerTrees.Preview.CellLeft = l.CellLeft;
    ExplorerTrees.Preview.CellTop = l.CellTop;
    // A file already in the preview is shown again, since its cell has moved.
    if (!ExplorerTrees.Preview.PicName.isEmpty())
        WindowHooks::showCellFile(ExplorerTrees.Preview);
}

void frmSelect::cobNo_Click()
{
    // The whole text is compared, so "1.5 x Thumbnail" keeps the Notes box usable while
    // "Thumbnail" unchecks and disables it. Going back to another style enables the box but does
    // not check it again.
    const QString text = m_cobNo->currentText().trimmed();
    if (text == QLatin1String("Thumbnail") || text == QLatin1String("32")) {
        m_chkPicNote->setChecked(false);
        m_chkPicNote->setEnabled(false);
    } else {
        m_chkPicNote->setEnabled(true);
    }
}

void frmSelect::Image1_DblClick()
{
    if (!CurPicPath->isEmpty())
        WindowHooks::showForm(QStringLiteral("frmEnlarge"), this);
}

void frmSelect::cmdEnlarge_Click()
{
    FormMode = DmNormal;
    Image1_DblClick();
}

void frmSelect::cmdHelp_Click()
{
    // The help window is opened by name with no argument, so the topic has to be in HelpTopicNo
    // before it shows.
    HelpTopicNo = ExplorerMode ? 411 : 402;
    WindowHooks::showForm(QStringLiteral("frmHelp"), this);
}

void frmSelect::cmdCancel_Click()
{
    // DlgCancelled is still true from the constructor, so the return code is all that needs
    // setting before the window closes.
    RetCode = 1;
    done(QDialog::Rejected);
}

bool frmSelect::writeCoverPicture()
{
    // Saves the previewed picture as the cover of the sound on the album page. A failure shows its
    // own message and returns false, which keeps the dialog open; true comes after commit() alone.
    const PhotoSlot &preview = ExplorerTrees.Preview;
    const QString picture = PathRules::join(localFolder(preview.Folder), preview.PicName);
    if (AlbumView.CurFile->isEmpty()) {
        ShowMsg(QStringLiteral("There is no sound file on the album page to attach the picture to."), MsgOkOnly,
                this);
        return false;
    }
    QString error;
    const std::optional<QImage> read = PictureDecoder::readUprightWithinLimit(picture, 0, &error);
    // No value means the time limit was reached, and a null image means the file could not be
    // decoded. Both become a null image here, and the test of read below tells them apart for the
    // message.
    const QImage image = read.value_or(QImage());
    if (image.isNull()) {
        if (!read)
            error = QStringLiteral("it took too long to read");
        ShowMsg(QStringLiteral("The picture %1 cannot be read: %2").arg(picture, error), MsgOkOnly,
                this);
        return false;
    }
    const QString media = PathRules::join(localFolder(AlbumView.CurFolder), AlbumView.CurFile);
    // A cover that already exists is written over under its own name. Otherwise the name is made
    // from the sound's: a base of "song" gives "song.@@jpg" in the same folder.
    QString cover = PathRules::findCoverPicture(media);
    if (cover.isEmpty())
        cover = PathRules::join(localFolder(AlbumView.CurFolder), FileBaseOf(AlbumView.CurFile) + QStringLiteral(".@@jpg"));
    SafeWrite::File file(cover);
    QString reason;
    if (file.open()) {
        QImageWriter writer(&file.device(), "jpeg");
        // JPEG has no transparency, so the picture is first turned into a format without an alpha
        // channel.
        if (writer.write(image.convertToFormat(QImage::Format_RGB32))) {
            if (file.commit())
                return true;
            reason = file.errorString();
        } else {
            reason = writer.errorString();
            file.cancel();
        }
    } else {
        reason = file.errorString();
    }
    ShowMsg(QStringLiteral("The cover picture %1 could not be saved: %2").arg(cover, reason), MsgOkOnly, this);
    return false;
}

void frmSelect::cmdOK_Click()
{
    // The preview player is stopped, emptied and taken out of the slot first, so a movie does not
    // play on while the album page opens.
    if (m_mp1->isVisibleTo(this)) {
        if (m_mp1->PlayState() == 2)
            m_mp1->Stop();
        m_mp1->setFileName(QString());
        m_mp1->hide();
        m_mp1->setEnabled(false);
        ExplorerTrees.Preview.MediaView = nullptr;
    }
    // Typed text that matches no item ends the click here with the dialog still open, before
    // RetCode or PickPos are changed.
    if (!SelectComboItem(m_cobNo, QStringLiteral("Number of Graphics"), this))
        return;
    if (!SelectComboItem(m_cobSeq, QStringLiteral("Display Sequence"), this))
        return;
    RetCode = 0;
    NodeKey key;
    ParseNodeKey(SelNodeKey, key);
    // Tested before the options replace the level: a file checks the subject option, which would
    // turn its P into S below.
    if (AttachPictureMode && key.Level != QLatin1String("P")) {
        ShowMsg(QStringLiteral("Please select a picture file ..."), MsgYesNo, this);
        return;
    }
    // A checked option outranks the node's own level. A photo chosen with the album option checked
    // opens at level A, while its ids stay in the key.
    QString level = key.Level;
    if (m_optCollection->isChecked())
        level = QStringLiteral("C");
    else if (m_optAlbum->isChecked())
        level = QStringLiteral("A");
    else if (m_optSubject->isChecked())
        level = QStringLiteral("S");
    key.Level = level;

    SetScreenBusy(true);
    // The chosen ids are kept before key goes to LocatePhoto; openInAlbumView compares them with
    // the ids key holds afterwards to tell whether the place was found.
    PickPos.SelAlbumID = key.AlbumID;
    PickPos.SelSubjectID = key.SubjectID;
    PickPos.SelPhotoID = key.PhotoID;
    PickPos.SelLevel = level;
    qint16 err = 0;
    QString errMsg;
    LocatePhoto(err, key, PickPos.AlbumName, PickPos.SubjectName, PickPos.PicName, PickPos.PicDate, PickPos.PicTime,
                errMsg);
    // Without a written cover the dialog stays open for another choice, and the busy pointer is
    // taken back first.
    if (AttachPictureMode && !writeCoverPicture()) {
        SetScreenBusy(false);
        return;
    }
    // A picker's caller reads PickPos and learns of the choice through DlgCancelled. A slide show
    // that stays in the same album opens the page instead and leaves DlgCancelled true.
    if (PickerMode && !(SlideFromAlbum && AlbumView.SSSameAlbum != 0))
        DlgCancelled = false;
    else
        openInAlbumView(level, key.AlbumID, key.SubjectID);
    SetScreenBusy(false);
    done(QDialog::Accepted);
}

void frmSelect::openInAlbumView(const QString &level, qint32 locatedAlbumID, qint32 locatedSubjectID)
{
    PhotoPos &pos = AlbumView.Pos;
    LayoutKeepsOutline = true;
    pos.VwStyleIdx = qint16(m_cobNo->currentIndex());
    pos.VwSequence = qint16(m_cobSeq->currentIndex());
    pos.PageCmd = 6;
    pos.PicNote = m_chkPicNote->isChecked();
    AlbumView.NotesOn = pos.PicNote;
    // View's notes items tick what the opened page shows.
    if (QAction *hidden = MainMenuItem(MainWindow::Item::NotesHidden))
        SetTicked(hidden, !pos.PicNote);
    if (QAction *shown = MainMenuItem(MainWindow::Item::NotesShown))
        SetTicked(shown, pos.PicNote);

    // The located ids must match the chosen ones as far as the level asks. With album 7 and
    // subject 3 chosen and 7 and 5 located, level A counts as found and level S does not. A chosen
    // album id of 0 counts as found whatever was located.
    const bool found = (level == QLatin1String("A") && locatedAlbumID == PickPos.SelAlbumID) || PickPos.SelAlbumID == 0
                       || (locatedAlbumID == PickPos.SelAlbumID && locatedSubjectID == PickPos.SelSubjectID);
    if (found) {
        pos.SelLevel = PickPos.SelLevel;
        pos.SelAlbumID = PickPos.SelAlbumID;
        pos.SelSubjectID = PickPos.SelSubjectID;
        pos.SelPhotoID = PickPos.SelPhotoID;
        pos.PosValid = true;
        pos.AlbumName = PickPos.AlbumName;
        pos.SubjectName = PickPos.SubjectName;
        pos.PicName = PickPos.PicName;
        pos.PicDate = PickPos.PicDate;
        pos.PicTime = PickPos.PicTime;
        // The first cell becomes the current one, and the media watch and the last movie position
        // are reset, so nothing of the former page's movie carries over into the new one.
        AlbumView.SelCell = 0;
        if (PhotoPage *page = AlbumPage())
            page->pageTimer(PhotoPage::Timer::MediaWatch)->setEnabled(false);
        AlbumView.LastVideoPos = 0;
        // GotoPhotoRec shows its own message; it is not repeated here.
        RunGuarded(this, [] { (void)GotoPhotoRec(AlbumView, true); });
        return;
    }

    // The place was not located: the page is set to the chosen album and subject with no photo,
    // and its cells are emptied by hand.
    pos.SelAlbumID = PickPos.SelAlbumID;
    pos.SelSubjectID = PickPos.SelSubjectID;
    pos.SelPhotoID = -1;
    pos.SelLevel = PickPos.SelLevel;
    NodeKey picked;
    // Asked for at subject level so that both names come back; for an album choice the subject's
    // name is cleared again afterwards.
    picked.Level = QStringLiteral("S");
    picked.AlbumID = PickPos.SelAlbumID;
    picked.SubjectID = PickPos.SelSubjectID;
    StoredName albumName;
    StoredName subjectName;
    qint16 err = 0;
    QString errMsg;
    GetNodeNames(err, picked, albumName, subjectName, errMsg);
    if (PickPos.SelLevel == QLatin1String("A"))
        subjectName.clear();
    pos.AlbumName = albumName;
    pos.SubjectName = subjectName;
    PageModel().openIn(albumName.raw(), subjectName.raw());
    pos.PicNote = false;
    pos.PosValid = true;
    // The page shows no file: no item of it is current, and no cell keeps one.
    PageModel().forgetCells();
    PageModel().clearCurrent();
    // A database error is dropped here and the page is still emptied below; any other exception
    // goes on to the RunGuarded around the OK click.
    try {
        (void)get_PhotoRecFiltered(NavFirst, pos, PageRows().RsAlbum, PageRows().RsPhoto);
    } catch (const DbError &) {
        // Not examined: the page shows what the cursors give.
    }
    // With no page open, the new position is already in AlbumView.Pos and there are no controls to
    // clear.
    PhotoPage *page = AlbumPage();
    if (!page)
        return;
    // A cell may lack one of these controls, so each is tested. The Tag goes together with the
    // file, so the cell does not keep a link to the former picture.
    for (int cell = 0; cell < AlbumView.PicsPerPage; ++cell) {
        if (ImageView *image = page->cellPicture(cell)) {
            image->setFileName(QString());
            image->setProperty("Tag", QString());
        }
        if (PlainImage *plain = page->cellPlainPicture(cell)) {
            plain->loadPicture(QString());
            plain->setProperty("Tag", QString());
        }
        if (QTextEdit *notes = page->cellNotes(cell))
            notes->clear();
    }
    page->titleLine()->setText(ShownName(albumName) + DisplayText(" - ") + ShownName(subjectName));
    page->fileLine()->clear();
}

void frmSelect::done(int result)
{
    // The shared state ends before QDialog::done lets the modal call return, so code after that
    // call already sees DialogOpen and ExplorerOpen false.
    Form_Unload();
    QDialog::done(result);
}

void frmSelect::closeEvent(QCloseEvent *event)
{
    // The close box: as Cancel for DlgCancelled, RetCode left as it was.
    Form_Unload();
    // QDialog's handler can call reject and through it done, which brings a second Form_Unload;
    // m_unloaded makes that one do nothing.
    QDialog::closeEvent(event);
}

void frmSelect::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    // Both this mode and ExplorerMode hold for one opening and are cleared for the next.
    // AttachPictureMode is cleared by the popup handler that set it.
    OpenFileListMode = false;
    // Done while the trees still exist, since a cut or copied node belongs to them.
    ForgetTreeClipboard(ExplorerTrees, AlbumView.UserName, this);
    ExplorerOpen = false;
    ExplorerMode = false;
    // Nothing of a protected picture previewed here stays in memory after the window.
    if (m_image1 && m_image1->privateFile())
        ClearPreview(ExplorerTrees.Preview);
    // Events still waiting are handled while DialogOpen is set; clearing it first would let them
    // run as if no dialog were open.
    QCoreApplication::processEvents();
    DialogOpen = false;
}
