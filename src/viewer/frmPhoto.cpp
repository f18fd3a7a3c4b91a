// The album page window's controls, its Load, Activate and Resize.

#include "viewer/frmPhoto.h"
#include "viewer/PageCommands.h"

#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "data/EndProgram.h"
#include "data/FileKinds.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "runtime/Posting.h"
#include "data/Navigator.h"
#include "data/TextsAndPaths.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/KeyCodes.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/OwnRichText.h"
#include "platform/picture/PlainImage.h"
#include "platform/base/Units.h"
#include "platform/media/VoicePlayer.h"
#include "viewer/MainWindowItems.h"
#include "viewer/OutlineIndex.h"
#include "tree/AlbumTreeView.h"
#include "viewer/PageSettings.h"
#include "viewer/frmRTF.h"
#include "platform/forms/PlainText.h"
#include "platform/forms/CutLabel.h"
#include "platform/forms/CutLine.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>
#include <QTreeWidget>

std::function<int()> frmPhoto::displayColours;

namespace {

void sizeInTwips(QWidget *control, qint32 width, qint32 height)
{
    control->resize(twipsToPixels(width), twipsToPixels(height));
}

} // namespace

QWidget *NewAlbumPageWindow()
{
    return new frmPhoto;
}

frmPhoto::frmPhoto(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("frmPhoto"));
    setWindowTitle(QStringLiteral("Album"));
    MarkAsForm(this);
    // The window takes the keys when a click lands on it, or when a cell's control it gave them
    // to goes away; Tab passes it by (it shows no focus of its own).
    setFocusPolicy(Qt::ClickFocus);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    buildControls();
}

frmPhoto::~frmPhoto()
{
    delete m_frame;
    delete m_image1;
    delete m_image2;
    delete m_notes;
    delete m_mp1;
}

qint16 frmPhoto::runningCommand() const
{
    return m_commands->running();
}

void frmPhoto::Timer4_Timer()
{
    m_commands->takeNext();
}

void frmPhoto::buildControls()
{
    buildCellControls();
    buildOutlinePanel();
    buildInfoLine();
    buildHiddenControls();
    buildTimers();
    m_commands = std::make_unique<PageCommands>(*this, m_timer4);

    wireOutline();
    // The lines and the file list follow the page's current item, whoever changes it.
    connect(&PageModel(), &AlbumPageModel::currentChanged, this, Guarded(this, [this] {
        drawCurrentLines();
        highlightCurrent();
    }));
    // So do the outline and the file list after a rename, a cut or a delete made elsewhere.
    connect(&PageModel(), &AlbumPageModel::nodeRenamed, this, [this](const NodeKey &key, const QString &newName) {
        RunGuarded(this, [this, key, newName] { showRenamedNode(key, newName); });
    });
    connect(&PageModel(), &AlbumPageModel::nodeRemoved, this,
            [this](const NodeKey &key) { RunGuarded(this, [this, key] { dropRemovedNode(key); }); });
    // Rows may be added on any thread, and by a window still busy with its own trees: the file
    // list follows on this window's next turn.
    connect(
        &PageModel(), &AlbumPageModel::rowsAdded, this,
        [this](qint32 albumID, qint32 subjectID) { noteAddedRows(albumID, subjectID); }, Qt::QueuedConnection);

    OnFormActivate(this, [this] {
        if (m_loaded)
            Form_Activate();
    });
}

void frmPhoto::buildCellControls()
{
    // Cell 0: frame, picture view, plain picture, notes box and player; ArrangePage loads more.
    auto *frame0 = new QFrame(this);
    frame0->setFrameStyle(QFrame::Box | QFrame::Plain);
    frame0->setLineWidth(1);
    QPalette cell = frame0->palette();
    cell.setColor(QPalette::Window, Qt::white);
    cell.setColor(QPalette::WindowText, Qt::white);
    frame0->setPalette(cell);
    frame0->setAutoFillBackground(true);
    frame0->hide();
    m_frame = new ControlArray<QFrame>(QStringLiteral("frame"), frame0);
    ImageView *image1 = newCellPicture(this);
    image1->hide();
    m_image1 = new ControlArray<ImageView>(QStringLiteral("Image1"), image1,
                                           [this](QWidget *parent) { return newCellPicture(parent); });
    PlainImage *image2 = newCellPlainPicture(this);
    image2->hide();
    m_image2 = new ControlArray<PlainImage>(QStringLiteral("Image2"), image2,
                                            [this](QWidget *parent) { return newCellPlainPicture(parent); });
    QTextEdit *notes = newCellNotes(this);
    sizeInTwips(notes, 30, 30);
    notes->hide();
    m_notes = new ControlArray<QTextEdit>(QStringLiteral("txtNotes"), notes,
                                          [this](QWidget *parent) { return newCellNotes(parent); });
    MediaView *player = newCellPlayer(this);
    player->hide();
    m_mp1 = new ControlArray<MediaView>(QStringLiteral("MP1"), player,
                                        [this](QWidget *parent) { return newCellPlayer(parent); });
}

ImageView *frmPhoto::newCellPicture(QWidget *parent)
{
    // A click on a cell's picture selects the cell.
    auto *image = new ImageView(parent);
    connect(image, &ImageView::Click, this, [this, image] {
        RunGuarded(this, [this, image] {
            for (int i : m_image1->indexes()) {
                if (m_image1->at(i) == image)
                    SelectCell(i);
            }
        });
    });
    connect(image, &ImageView::KeyDown, this, [this, image](int keyCode, int shift) {
        RunGuarded(this, [this, image, keyCode, shift] {
            int key = keyCode;
            for (int i : m_image1->indexes()) {
                if (m_image1->at(i) == image)
                    CellKeyDown(i, key, shift);
            }
        });
    });
    // An area dragged out in selection mode goes to the clipboard.
    connect(image, &ImageView::AreaSelected, this, [this, image](int x1, int y1, int x2, int y2) {
        RunGuarded(this, [this, image, x1, y1, x2, y2] {
            for (int i : m_image1->indexes()) {
                if (m_image1->at(i) == image)
                    CopyAreaToClipboard(i, x1, y1, x2, y2);
            }
        });
    });
    wireCellDrag(image);
    // A press on a cell's picture: the right button opens the picture popup.
    connect(image, &ImageView::MouseDown, this, [this, image](int button, int shift, double x, double y) {
        RunGuarded(this, [this, image, button, shift, x, y] {
            for (int i : m_image1->indexes()) {
                if (m_image1->at(i) == image)
                    CellMouseDown(i, button, shift, float(x), float(y));
            }
        });
    });
    // A double-click asks the command timer to enlarge the picture.
    connect(image, &ImageView::DblClick, this, [this] { PostViewerCommand(VcEnlarge, this); });
    // A decode that fails after the cell was described, or a picture whose header came after
    // (its size, or why it cannot be shown): the info line says so at once (queued, so the cell
    // has put up its picture, or its error picture and reason, first).
    // The selection frame of a cell selected before its picture's header came goes round the
    // picture as it is shown now.
    const auto describeAgain = [this, image] {
        RunGuarded(this, [this, image] {
            const int cell = PageModel().currentCell();
            if (cell >= 0 && m_image1->at(cell) == image)
                drawCurrentLines();
            if (AlbumView.PicsPerPage > 1 && KeyCell >= 0 && m_image1->at(KeyCell) == image)
                ShowLocator(KeyCell);
        });
    };
    connect(image, &ImageView::decodeFailed, this, describeAgain, Qt::QueuedConnection);
    connect(image, &ImageView::loadSettled, this, describeAgain, Qt::QueuedConnection);
    return image;
}

PlainImage *frmPhoto::newCellPlainPicture(QWidget *parent)
{
    // A click on a cell's plain picture selects the cell, as one on its picture view does.
    auto *plain = new PlainImage(parent);
    connect(plain, &PlainImage::Click, this, [this, plain] {
        RunGuarded(this, [this, plain] {
            for (int i : m_image2->indexes()) {
                if (m_image2->at(i) == plain)
                    SelectCell(i);
            }
        });
    });
    return plain;
}

QTextEdit *frmPhoto::newCellNotes(QWidget *parent)
{
    // A double-click on a notes box opens the notes window.
    auto *box = new OwnTextEdit(parent);
    box->viewport()->installEventFilter(this);
    box->installEventFilter(this);
    return box;
}

MediaView *frmPhoto::newCellPlayer(QWidget *parent)
{
    // Every cell's player tells the window when its movie or sound ends.
    auto *player = new MediaView(parent);
    connect(player, &MediaView::EndOfStream, this, Guarded(this, [this] { MP1_EndOfStream(); }));
    // The file line gives a movie's length once the player has found it.
    connect(player, &MediaView::durationChanged, this, Guarded(this, [this, player] {
        if (m_mp1->at(PageModel().currentCell()) == player)
            drawCurrentLines();
    }));
    // A file its player cannot play holds the page no longer (the cell shows why).
    connect(player, &MediaView::cannotPlay, this, [this, player] {
        if (CellSlot.MediaView == player)
            AlbumView.MediaBusy = false;
    });
    // The player's keys: Space steps to the next page, the others go to the key cell.
    connect(player, &MediaView::KeyDown, this, [this, player](int keyCode, int shift) {
        RunGuarded(this, [this, player, keyCode, shift] {
            int key = keyCode;
            if (key == 32) {
                keyStep(PageNext);
            } else if (IsPopupMenuKey(key, shift)) {
                // The popup of the cell whose player has the focus.
                for (int i : m_mp1->indexes()) {
                    if (m_mp1->at(i) == player)
                        CellPopupKey(i, shift);
                }
            } else {
                CellKeyDown(KeyCell, key, shift);
            }
        });
    });
    // A press in a cell's player, its position in twips as the player gives it.
    connect(player, &MediaView::MouseDown, this, [this, player](int button, int shift, double x, double y) {
        RunGuarded(this, [this, player, button, shift, x, y] {
            for (int i : m_mp1->indexes()) {
                if (m_mp1->at(i) == player)
                    CellMouseDown(i, button, shift, float(pixelsToTwips(qRound(x))), float(pixelsToTwips(qRound(y))));
            }
        });
    });
    // A click in a cell's player selects the cell, remembering the button.
    connect(player, &MediaView::Click, this, [this, player](int button) {
        RunGuarded(this, [this, player, button] {
            LastCellButton = qint16(button);
            for (int i : m_mp1->indexes()) {
                if (m_mp1->at(i) == player)
                    SelectCell(i);
            }
        });
    });
    return player;
}

void frmPhoto::buildOutlinePanel()
{
    for (int i = 0; i < 2; ++i) {
        AlbumTreeView::Options options;
        options.dragsNodes = i == 0; // a subject onto an album; both trees take drops
        options.windowTakesKeys = true;
        m_tree[i] = Named(new AlbumTreeView(this, this, OutlineTrees, qint16(i), options, this),
                          ArrayMemberName(QStringLiteral("tvPhoto"), i));
        m_tree[i]->setHeaderHidden(true);
        m_tree[i]->hide();
        m_outlineIndex[i] = new OutlineIndex(m_tree[i]);
    }
    m_cobTVFile = Named(new QComboBox(this), QStringLiteral("cobTVFile"));
    m_cobTVFile->installEventFilter(this);
    m_cobTVFile->setEditable(true);
    m_cobTVFile->addItems({QStringLiteral("Order by File Name"), QStringLiteral("Order by Create Date"),
                           QStringLiteral("Order By Sequence No.")});
    m_cobTVFile->setEditText(QStringLiteral("Order by File Name"));
    QFont verdana(QStringLiteral("Verdana"));
    verdana.setPointSizeF(11.25);
    m_cobTVFile->setFont(verdana);
    m_cobTVFile->hide();
    const char *const zCaption[] = {"<--", "-->"};
    const char *const zTip[] = {"Make Outline Shorter", "Make Outline Wider"};
    for (int i = 0; i < 2; ++i) {
        m_cmdZ[i] = Named(new QPushButton(QLatin1String(zCaption[i]), this),
                          ArrayMemberName(QStringLiteral("cmdZ"), i));
        m_cmdZ[i]->setToolTip(PlainToolTip(QLatin1String(zTip[i])));
        sizeInTwips(m_cmdZ[i], 300, 240);
        m_cmdZ[i]->hide();
    }
    m_cmdSearch = Named(new QPushButton(this), QStringLiteral("cmdSearch"));
    QFont bold = m_cmdSearch->font();
    bold.setBold(true);
    m_cmdSearch->setFont(bold);
    // As high as the outline buttons it stands between, above the album tree.
    sizeInTwips(m_cmdSearch, 1200, 240);
    m_cmdSearch->hide();
}

void frmPhoto::buildInfoLine()
{
    m_lblTitle = Named(new CutLabel(this), QStringLiteral("lblTitle"));
    m_lblTitle->setAttribute(Qt::WA_TranslucentBackground);
    QFont sans(QStringLiteral("MS Sans Serif"));
    sans.setPointSizeF(9.75);
    sans.setBold(true);
    m_lblTitle->setFont(sans);
    sizeInTwips(m_lblTitle, 6000, 300);
    m_lblFileName = Named(new CutLine(this), QStringLiteral("lblFileName"));
    m_lblFileName->installEventFilter(this);
    m_lblFileName->setFrame(false);
    m_lblFileName->setReadOnly(true);
    m_hs1 = Named(new QSlider(Qt::Horizontal, this), QStringLiteral("HS1"));
    sizeInTwips(m_hs1, 1695, 315);
    m_hs1->hide();
    m_hs1->installEventFilter(this);
    // Only the user's moves scroll the movie: ShowPhotoInfo sets the value from code.
    connect(m_hs1, &QSlider::sliderMoved, this, Guarded(this, [this] { HS1_Scroll(); }));
    connect(m_hs1, &QSlider::actionTriggered, this, [this](int action) {
        if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction)
            return;
        RunGuarded(this, [this] {
            m_hs1->setValue(m_hs1->sliderPosition());
            HS1_Scroll();
        });
    });
}

void frmPhoto::buildHiddenControls()
{
    // The locator round the selected cell, the voice player and the hidden lists.
    m_locator = Named(new QFrame(this), QStringLiteral("Locator"));
    m_locator->setStyleSheet(QStringLiteral("#Locator { border: 1px dotted black; background: transparent; }"));
    m_locator->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_locator->hide();

    m_voice = Named(new VoicePlayer(this), QStringLiteral("MMControl1"));
    for (const char *name : {"drvList", "dirList", "filList"})
        Named(new QListWidget(this), QLatin1String(name))->hide();
}

void frmPhoto::buildTimers()
{
    // Timers, all off until other parts start them.
    m_timer1 = new FormTimer(this, QStringLiteral("Timer1"), 9, false);
    m_timer2 = new FormTimer(this, QStringLiteral("Timer2"), 100, false);
    FormTimer *timer2 = m_timer2;
    // Auto play and the cell loader move the shared cursors: they wait while a question or a
    // dialog of ours is up, so its answer meets the page the user asked about.
    m_timer1->setHeldWhileBoxOpen(true);
    m_timer2->setHeldWhileBoxOpen(true);
    auto *timer3 = new FormTimer(this, QStringLiteral("Timer3"), 100, false);
    auto *timer4 = m_timer4 = new FormTimer(this, QStringLiteral("Timer4"), 50, false);
    auto *timer5 = m_timer5 = new FormTimer(this, QStringLiteral("Timer5"), 3000, false);
    m_timer10 = new FormTimer(this, QStringLiteral("Timer10"), 2000, false);
    FormTimer *timer10 = m_timer10;
    m_voiceWatch = new FormTimer(this, QStringLiteral("VoiceWatch"), 2000, false);
    connect(m_voiceWatch, &FormTimer::timeout, this, Guarded(this, [this] {
        m_voiceWatch->setEnabled(false);
        AlbumView.MediaBusy = false;
    }));
    connect(m_voice, &VoicePlayer::Done, this, [this](int code) { MMControl1_Done(code); });
    connect(m_voice, &VoicePlayer::Opened, this, [this](int error) { voiceOpened(error); });
    // A tick that fails stops its timer and is told once; a failing page step or cell ends auto
    // play and the page's loading with it, so the page stands as far as it came.
    const auto endPaging = [this] { stopPagingAfterFailure(); };
    connect(m_timer1, &FormTimer::timeout, this, GuardedTick(this, m_timer1, [this] { Timer1_Timer(); }, endPaging));
    connect(timer2, &FormTimer::timeout, this, GuardedTick(this, timer2, [this] { Timer2_Timer(); }, endPaging));
    connect(timer3, &FormTimer::timeout, this, GuardedTick(this, timer3, [this] { Timer3_Timer(); }));
    connect(timer4, &FormTimer::timeout, this, GuardedTick(this, timer4, [this] { Timer4_Timer(); }));
    connect(timer5, &FormTimer::timeout, this, GuardedTick(this, timer5, [this] { Timer5_Timer(); }));
    connect(timer10, &FormTimer::timeout, this, GuardedTick(this, timer10, [this] { Timer10_Timer(); }));
}

bool frmPhoto::event(QEvent *event)
{
    // The main window's first sizing of the new window loads it; a window shown unsized loads
    // as it shows.
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
        const bool first = !m_loaded;
        if (first)
            Form_Load();
        const bool result = QWidget::event(event);
        if (event->type() == QEvent::Resize)
            Form_Resize();
        return result;
    }
    return QWidget::event(event);
}

bool frmPhoto::eventFilter(QObject *watched, QEvent *event)
{
    // The notes boxes, the slider, the file line and the order box hand their keys on.
    const bool keyboardMenu = event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard;
    if (event->type() == QEvent::KeyPress || keyboardMenu) {
        bool forwarder = watched == m_hs1 || watched == m_lblFileName || watched == m_cobTVFile;
        for (int i : m_notes->indexes())
            forwarder = forwarder || watched == m_notes->at(i);
        // The window system's event for the Menu key: the key's own press opens the cell's popup.
        if (forwarder && keyboardMenu)
            return true;
        if (forwarder) {
            auto *key = static_cast<QKeyEvent *>(event);
            // The keys that move the focus and move within the control stay the control's own:
            // Tab leaves it, the arrows choose the order, the slider's minute or the place in
            // the file line; the page keys go on to the key cell.
            if (IsControlOwnKey(key))
                return false;
            int code = SystemKeyCode(key);
            const int shift = SystemShiftState(key->modifiers());
            RunGuarded(this, [&] { CellKeyDown(KeyCell, code, shift); });
            return true;
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (int i : m_notes->indexes()) {
            QTextEdit *box = m_notes->at(i);
            if (box && watched == box->viewport()) {
                RunGuarded(this, [this, i, box] { NotesBoxDoubleClick(i, box, this); });
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmPhoto::keyPressEvent(QKeyEvent *event)
{
    int key = SystemKeyCode(event);
    const int shift = SystemShiftState(event->modifiers());
    RunGuarded(this, [&] { CellKeyDown(KeyCell, key, shift); });
}

void frmPhoto::Form_Load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    TwipsPerPixel = measureTwipsPerPixel(this);
    SetupPending = true;
    m_lblFileName->clear();
    m_lblTitle->clear();
    Form_Activate();
    // The window is not on the screen yet: the main window shows it when it is set up.

    OutlineTrees.Tree[0] = m_tree[0];
    OutlineTrees.Tree[1] = m_tree[1];
    m_tree[0]->hide();
    m_tree[1]->hide();
    DragIconCell = -1;
    QTextEdit *notes0 = m_notes->at(0);
    notes0->move(0, 0);
    notes0->clear();
    AlbumView.PresetCell = -1;
    m_lblFileName->resize(0, m_lblFileName->height());
    // A hidden cell's player neither shows nor plays anything.
    m_mp1->at(0)->setFileName(QString());
    ImageView *image0 = m_image1->at(0);
    image0->move(image0->x(), twipsToPixels(-2000));
}

void frmPhoto::Form_Activate()
{
    RecordsetPtr &photos = PageRows().RsPhoto;
    if (photos && !photos->eof() && SetupPending) {
        SetupPending = false;
        const StepResult read = ReadRunPasswords();
        if (read.failed()) {
            SystemMsgBox(read.message(), QCoreApplication::applicationName(), 1, this);
            EndProgram();
            return;
        }
        // The passwords of the run are read as the page is set up.
        RunPasswords();
        ArrangePage();
        AlbumView.Pos.RelayoutNeeded = true;
        AlbumView.SelCell = 0;
        LastLoadedCell = 0;
        PageRows().BmPhoto = PageRows().BmPhotoPage;
        if (PageRows().BmPhoto)
            photos->setBookmark(*PageRows().BmPhoto);
        PageRows().BmAlbum = PageRows().BmAlbumPage;
        if (PageRows().BmAlbum && PageRows().RsAlbum)
            PageRows().RsAlbum->setBookmark(*PageRows().BmAlbum);
        m_notes->at(0)->hide();
        SetSeqCombo(this);
    }

    const int colours = displayColours ? displayColours() : m_image1->at(0)->DisplayColors();
    if (colours == 0 || colours >= 65536) {
        MainWindowItems::setTicked(MainWindow::ItemArray::ImageColor, 2, true);
        AlbumView.ImgColorMode = 2;
    } else {
        MainWindowItems::setTicked(MainWindow::ItemArray::ImageColor, 0, true);
        AlbumView.ImgColorMode = 0;
    }
}

void frmPhoto::Form_Resize()
{
    if (AlbumView.Pos.RelayoutNeeded || ClosingDown || !m_loaded)
        return;
    if (SetupPending || !MainForm || size() != MainWindowItems::clientSize())
        return;
    m_locator->hide();
    if (!AlbumView.Pos.PosValid) {
        AlbumView.SelCell = 0;
        LastLoadedCell = 0;
        PageRows().BmPhoto = PageRows().BmPhotoPage;
        if (PageRows().BmPhoto && PageRows().RsPhoto)
            PageRows().RsPhoto->setBookmark(*PageRows().BmPhoto);
        PageRows().BmAlbum = PageRows().BmAlbumPage;
        if (PageRows().BmAlbum && PageRows().RsAlbum)
            PageRows().RsAlbum->setBookmark(*PageRows().BmAlbum);
    }
    ArrangePage();
    const QString ext = FileExtOf(AlbumView.CurFile);
    if (IsSoundFile(ext) || IsMovieFile(ext))
        CellSlot.StartPos = AlbumView.LastVideoPos;
    AlbumView.Pos.PageCmd = 6;
    AlbumView.RedrawNeeded = true;
    m_timer1->setInterval(1);
    m_timer1->setEnabled(true);
}
