/*
 * Runs the contacts window: a folder box and a tree of contacts on the left, bound edit boxes and
 * a linked picture on the right. LoadAdrList turns folder, sort and search into a query for the
 * data control, BuildAdrTree groups its rows by first letter, and ShowCurrentAddress fills the
 * window when the control comes to stand on a row. A click on a contact goes the other way,
 * through tvAddress_NodeClick and FindFirst. The enabled state of the Update button marks a
 * pending edit, and leaving the contact first passes SaveBeforeLeaving. RetCode, AdrNode and
 * PickPos are shared with other windows.
 */
#include "contacts/frmAddress.h"
#include "data/AlbumPageModel.h"
#include "platform/forms/ItemViewEnter.h"

#include "contacts/ContactPicture.h"
#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "runtime/AlbumTreeState.h"
#include "data/Commands.h"
#include "data/FileKinds.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "runtime/MainWindow.h"
#include "data/Navigator.h"
#include "runtime/PhotoSlot.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "data/PhotoLookup.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/ControlColors.h"
#include "platform/forms/EscapeKey.h"
#include "platform/forms/DataControl.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/KeyCodes.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/picture/PlainImage.h"
#include "platform/forms/ScreenPlace.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "platform/base/Units.h"
#include "tree/SubTreeView.h"
#include "tree/TreeImages.h"
#include "tree/frmDropMenu.h"
#include "tree/frmSelect.h"
#include "viewer/CellDisplay.h"
#include "platform/forms/PlainText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Compared with the folder box's text to choose the query. It names no stored folder, so
// cNew_Click refuses to add a contact under it.
const QString AllFolders = QStringLiteral("All");
// Left out of the "All" list by LoadAdrList, but still listed when it is chosen by its own name.
const QString DemoFolder = QStringLiteral("ZZ Vantrel Demo");
// Caption of group 0, where groupOf puts keys that do not begin with a letter from A to Z.
const QString GroupZeroText = QStringLiteral("0 to 9 or < A or > Z");

// A colour as the forms give it (red, green, blue) in the system's BGR number.
constexpr qint32 rgb(int r, int g, int b)
{
    // Red sits in the lowest byte: rgb(255, 192, 128) gives 0x80C0FF. Each part must be 0 to 255,
    // or its bits run into the next one.
    return r | g << 8 | b << 16;
}
// The body starts this far down and is shortened by the same amount, so menu bar and body together
// fill HeightTwips.
constexpr int MenuHeightTwips = 330;

// A null column reads as empty text, so callers need no null test of their own.
QString textOf(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

// The letter group of a sort key: 0 for digits and everything outside "A" to "Z", else 1 to 26.
int groupOf(const QString &key)
{
    // An empty key is taken as a blank, because at(0) needs at least one character; the blank then
    // falls into group 0.
    const QString k = key.isEmpty() ? QStringLiteral(" ") : key;
    // Case does not matter: "smith" gives S, which is 83 - 65 + 1 = 19. A letter outside A to Z,
    // such as "É", goes to group 0.
    const QChar letter = k.at(0).toUpper();
    if (letter >= QLatin1Char('A') && letter <= QLatin1Char('Z'))
        return letter.unicode() - 'A' + 1;
    return 0;
}

// A contact's leaf: its image is "leaf" unless one is set on it, so that a list of thousands
// of contacts does not store the same image in every leaf.
class LeafItem : public QTreeWidgetItem
{
public:
    // The icon stays out of the item's own data; data() hands it out when the view asks.
    LeafItem(const QString &text, const QIcon &icon)
        : QTreeWidgetItem(QStringList{text})
        , m_icon(icon)
    {
    }

    // Answers for column 0 when nothing is stored: the icon for drawing and the name "leaf" for
    // code that asks for the node's image. The two must stay in step.
    QVariant data(int column, int role) const override
    {
        // A stored value wins, so an image set later on a single leaf replaces the shared one.
        QVariant value = QTreeWidgetItem::data(column, role);
        if (value.isValid() || column != 0)
            return value;
        if (role == Qt::DecorationRole)
            return m_icon;
        if (role == NodeImageRole)
            return QStringLiteral("leaf");
        return value;
    }

private:
    QIcon m_icon; // shared with every other leaf
};

} // namespace

// ---- load and unload ----------------------------------------------------------------------

frmAddress::frmAddress(QWidget *owner)
    : QWidget(owner, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAddress"));
    setWindowTitle(QStringLiteral("Contacts and  Address Book"));
    // Closing deletes the window, so the destructor runs after closeEvent has already unloaded it;
    // the two unload steps therefore each run only once.
    setAttribute(Qt::WA_DeleteOnClose);
    // The controls come first: the lines below and connectSearch work on the pointers that
    // buildControls sets.
    buildControls();
    setFixedSize(twipsToPixels(QSize(WidthTwips, HeightTwips)));
    connectSearch();

    // Load.
    DialogOpen = true;
    if (MainForm) {
        // Starting point for an axis on which the main window is not larger than this one; a
        // larger main window replaces that coordinate below.
        QPoint at = FormLeftTopTwips(PhotoForm);
        const int mainW = pixelsToTwips(MainForm->width());
        const int mainH = pixelsToTwips(MainForm->height());
        // Puts the window near the main window's lower right corner, 200 twips in. A main window
        // 1000 twips taller gives y = 1000 - 200 = 800, counted from the top of its frame.
        if (mainH > HeightTwips)
            at.setY(mainH - HeightTwips - 200);
        if (mainW > WidthTwips)
            at.setX(mainW - WidthTwips - 200);
        move(MainForm->frameGeometry().topLeft() + twipsToPixels(at));
    }
    setWinAdrEnabled(true);
    // Must be set before Form_Activate loads the list at the first show.
    m_data1->setDatabaseName(AlbumDir + QLatin1Char('/') + DBName);
    m_data1->setWriteVerdict(AlbumView.DbPhoto ? AlbumView.DbPhoto->writeVerdict() : nullptr);
    // A disabled Update button means that no edit is pending; closing, leaving and clicking in the
    // tree go by this state.
    m_cUpdate->setEnabled(false);
    // 0 is the resting state, 1 means a row has been shown, and 2 means a new contact is being
    // typed.
    m_adrRecState = 0;
    // Keeps the folder list and contacts unread until showEvent runs Form_Activate.
    m_adrFirstShow = true;
    m_adrFilter.clear();
    PageModel().handOver(QString());
    if (dateDMY())
        m_data1->setDataField(m_tDate, QString());
    // The caption is also the mode flag: cmdExit_Click hands over the e-mail address when it reads
    // "Pick".
    if (AdrPickMode)
        m_cmdExit->setText(QStringLiteral("Pick"));
    if (AlbumView.ReadOnlyDB) {
        // Nothing typed could be stored: the boxes only show.
        m_data1->setReadOnly(true);
        for (QLineEdit *box : std::as_const(m_boxes))
            box->setReadOnly(true);
        m_tNotes->setReadOnly(true);
        // The event filter tests this state before it starts the picker, so disabling the box also
        // stops linking.
        m_tAlbumLink->setEnabled(false);
        m_cNew->setEnabled(false);
        m_cNew2->setEnabled(false);
        m_cDelete->setEnabled(false);
    }
    // 0 means that no linked picture is shown, so the first ShowLinkPhoto cannot take its shortcut
    // for an unchanged picture.
    m_shownPhotoID = 0;
    m_lblPhotoID->setText(QStringLiteral("-1"));
}

// Covers a window destroyed without a close event, for example together with its owner. After a
// normal close both calls return at once.
frmAddress::~frmAddress()
{
    Form_QueryUnload();
    Form_Unload();
}

// Without such a menu item the call does nothing.
void frmAddress::setWinAdrEnabled(bool on)
{
    if (QAction *item = MainMenuItem(MainWindow::Item::AddressWindow))
        item->setEnabled(on);
}

bool frmAddress::dateDMY() const
{
    return MainMenuItemTicked(MainWindow::Item::DateDMY);
}

QString frmAddress::dateText(const QDate &date) const
{
    // The C locale keeps month names English whatever the system language, so parseDateText can
    // read the text back. 5 March 2024 becomes "05.03.2024" or "Mar 05, 2024".
    return QLocale::c().toString(date, dateDMY() ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("MMM dd, yyyy"));
}

QDate frmAddress::parseDateText(const QString &text) const
{
    // Read by position, whatever the separators are: "05.03.2024" becomes "2024/03/05". Day and
    // month need two digits, since "5.3.2024" shifts the parts and gives an invalid date.
    if (dateDMY()) {
        // Characters 7-10, "/", 4-5, "/", 1-2.
        const QString ymd = text.mid(6, 4) + QLatin1Char('/') + text.mid(3, 2) + QLatin1Char('/') + text.mid(0, 2);
        return QDate::fromString(ymd, QStringLiteral("yyyy/MM/dd"));
    }
    // The formats are tried in turn and the first valid date wins: "2024-03-05" fails the four
    // with a month name and matches the fifth. Text that fits none gives an invalid date, which
    // SaveAddress refuses.
    const QString t = text.trimmed();
    for (const char *format : {"MMM dd, yyyy", "MMM d, yyyy", "MMMM d, yyyy", "MMMM dd, yyyy", "yyyy-MM-dd", "yyyy/MM/dd"}) {
        const QDate date = QLocale::c().toDate(t, QLatin1String(format));
        if (date.isValid())
            return date;
    }
    return QDate();
}

QString frmAddress::shownFolder() const
{
    // The box is editable, so this is the text as it stands, which need not be an entry of the
    // list.
    return m_cobFolder->currentText().trimmed();
}

int frmAddress::sortIndex() const
{
    // No tick at all counts as first name. The result indexes the order clauses in LoadAdrList and
    // the name columns in BuildAdrTree, so all of them must keep the order first name, last name,
    // company.
    int chosen = 0;
    for (int i = 0; i < 3; ++i) {
        if (IsTicked(m_vwSort[i]))
            chosen = i;
    }
    return chosen;
}

void frmAddress::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows, such as after minimizing, must not load the list again, as that would move the
    // user off the current contact.
    if (m_adrFirstShow)
        RunGuarded(this, [this] { Form_Activate(); });
}

void frmAddress::closeEvent(QCloseEvent *event)
{
    // The close box with an edit pending saves as Exit does; a refused save keeps the window.
    if (m_cUpdate->isEnabled()) {
        // Starts as false, so a save that does not run to its end counts as refused.
        bool leave = false;
        RunGuarded(this, [this, &leave] { leave = SaveBeforeLeaving(); });
        // The button is tested again because an edit still pending after the save would be lost
        // with the window.
        if (!leave || m_cUpdate->isEnabled()) {
            event->ignore();
            return;
        }
    }
    Form_QueryUnload();
    Form_Unload();
    event->accept();
}

void frmAddress::Form_QueryUnload()
{
    // Both closeEvent and the destructor call this; the second call must not write the settings or
    // close the control again.
    if (m_queryUnloaded)
        return;
    m_queryUnloaded = true;
    // Stays on until Form_Unload switches it off, so the two belong together in this order.
    SetScreenBusy(true);
    // Form_Activate reads this setting and the sort below when the window is next opened.
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("AdrFolder"), m_cobFolder->currentText());
    const int sort = IsTicked(m_vwSort[2]) ? 2 : IsTicked(m_vwSort[1]) ? 1 : 0;
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("cobSort"), QString::number(sort));
    setWinAdrEnabled(false);
    m_data1->setEnabled(false);
    // Ends the control's use of the database before the widgets bound to it are destroyed.
    m_data1->close();
}

void frmAddress::Form_Unload()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    // Stopped first, so that no address command starts in a window that is going away.
    m_timer1->setEnabled(false);
    m_timer2->setEnabled(false);
    m_preview.clear();
    SetScreenBusy(false);
    DialogOpen = false;
    // The node dies with the tree, and AdrNode outlives this window, so it must not keep pointing
    // there. A node of another tree is left alone.
    if (AdrNode && m_tvAddress && AdrNode->treeWidget() == m_tvAddress)
        AdrNode = nullptr;
}

// ---- controls -----------------------------------------------------------------------------

QLineEdit *frmAddress::boundBox(const QString &name, const QString &column, int limit, const QString &label, int x,
                                int y, int width)
{
    // Caption and box form one unit: x is the caption's left edge, the box starts 1260 twips
    // further right, and the caption sits 30 lower to line up with the text. m_picture1 and
    // m_data1 must already exist.
    auto *caption = new PlainLabel(label, m_picture1);
    caption->setObjectName(QStringLiteral("lbl") + name);
    Place(caption, x, y + 30, 1260, 270);
    auto *box = Named(new QLineEdit(m_picture1), name);
    box->setMaxLength(limit);
    Place(box, x + 1260, y, width, 300);
    m_data1->setDataField(box, column);
    // Lets eventFilter see the keys, so that the first one that changes the text starts the edit.
    box->installEventFilter(this);
    // Read-only mode, the clearing of a contact and typedBesideNames go through this list; a box
    // left out of it would miss all three.
    m_boxes << box;
    return box;
}

// The order matters: the data control is made before the boxes bound to it, and each container
// before the controls placed in it.
void frmAddress::buildControls()
{
    m_menuBar = Named(new QMenuBar(this), QStringLiteral("MenuBar"));
    // Keeps the bar inside the window on systems with a global menu bar; the body is placed below
    // it on that assumption.
    m_menuBar->setNativeMenuBar(false);
    Place(m_menuBar, 0, 0, WidthTwips, MenuHeightTwips);
    m_body = Named(new QWidget(this), QStringLiteral("Body"));
    Place(m_body, 0, MenuHeightTwips, WidthTwips, HeightTwips - MenuHeightTwips);
    m_data1 = Named(new DataControl(QStringLiteral("Address"), QStringLiteral("AdrID"), m_body), QStringLiteral("Data1"));
    buildMenus(m_menuBar);

    Place(Named(new PlainLabel(QStringLiteral("Folder"), m_body), QStringLiteral("Label19")), 120, 150, 600, 270);
    m_cobFolder = Named(new QComboBox(m_body), QStringLiteral("cobFolder"));
    m_cobFolder->setEditable(true);
    // Typed text must not become an entry, because the entries are the folders read from the
    // database.
    m_cobFolder->setInsertPolicy(QComboBox::NoInsert);
    Place(m_cobFolder, 720, 100, 2880, 330);
    // Qt sends activated for a user's choice only, so filling the box or setting its index from
    // code does not load the list.
    connect(m_cobFolder, &QComboBox::activated, this, Guarded(this, [this] { cobFolder_Click(); }));
    m_cmdNewFolder = Named(new QPushButton(QStringLiteral("New Folder"), m_body), QStringLiteral("cmdNewFolder"));
    Place(m_cmdNewFolder, 3840, 90, 1400, 360);
    m_cNew2 = Named(new QPushButton(QStringLiteral("&New Address"), m_body), QStringLiteral("cNew2"));
    Place(m_cNew2, 5360, 90, 1400, 360);
    connect(m_cNew2, &QPushButton::clicked, this, Guarded(this, [this] { cNew_Click(); }));

    m_tvAddress = Named(new QTreeWidget(m_body), QStringLiteral("tvAddress"));
    m_tvAddress->setHeaderHidden(true);
    m_tvAddress->setIconSize(QSize(16, 16));
    Place(m_tvAddress, 120, 540, 3480, 6690);
    // Mouse presses arrive at the viewport, while keys and focus changes arrive at the tree
    // itself, so the filter is needed on both.
    m_tvAddress->viewport()->installEventFilter(this);
    m_tvAddress->installEventFilter(this);
    connect(m_tvAddress, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem *node) {
        RunGuarded(this, [this, node] { tvAddress_NodeClick(node); });
    });
    // Enter acts as a click; the form follows the highlight the keys move, so Update and Delete
    // act on the contact highlighted (a folder opens or closes only on a click or Enter).
    OpenItemsOnEnter(m_tvAddress);
    connect(m_tvAddress, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *node) {
        RunGuarded(this, [this, node] { tvAddress_NodeClick(node); });
    });
    // Reacts to moves made with the keys only. While a mouse button is down, itemClicked does the
    // work, and acting here too would run the click twice. Folder nodes are passed over because a
    // click on them opens or closes them.
    connect(m_tvAddress, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *node) {
        if (node && m_tvAddress->hasFocus() && QGuiApplication::mouseButtons() == Qt::NoButton
            && NodeTag(node) != QLatin1String("F"))
            RunGuarded(this, [this, node] { tvAddress_NodeClick(node); });
    });
    connect(m_tvAddress, &QTreeWidget::itemExpanded, this, [](QTreeWidgetItem *node) {
        if (NodeTag(node) == QLatin1String("F"))
            SetNodeImage(node, QStringLiteral("Sopen"));
    });
    connect(m_tvAddress, &QTreeWidget::itemCollapsed, this, [](QTreeWidgetItem *node) {
        // The node without a parent is the root; it is opened again at once, so the letter groups
        // cannot be hidden.
        if (!node->parent()) {
            node->setExpanded(true);
            return;
        }
        if (NodeTag(node) == QLatin1String("F"))
            SetNodeImage(node, QStringLiteral("Sclosed"));
    });

    m_picture1 = Named(new QFrame(m_body), QStringLiteral("Picture1"));
    m_picture1->setFrameShape(QFrame::NoFrame);
    Place(m_picture1, 3720, 540, 7800, 4050);
    const int l = 0;
    // Two columns of caption and box: the right one ends at 3960 + 1260 + 2580 = 7800, the full
    // width of Picture1.
    const int r = 3960;
    const int w = 2580;
    m_tFName = boundBox(QStringLiteral("tFName"), QStringLiteral("FirstName"), 30, QStringLiteral("First Name"), l, 0, w);
    m_tLName = boundBox(QStringLiteral("tLName"), QStringLiteral("LastName"), 30, QStringLiteral("Last Name"), r, 0, w);
    m_tCompany = boundBox(QStringLiteral("tCompany"), QStringLiteral("Company"), 50, QStringLiteral("Company"), l, 360, w);
    m_tID = boundBox(QStringLiteral("tID"), QStringLiteral("ID"), 12, QStringLiteral("ID"), r, 360, w);
    m_tEmail = boundBox(QStringLiteral("tEmail"), QStringLiteral("Email"), 50, QStringLiteral("E-Mail"), l, 720, w);
    boundBox(QStringLiteral("tWebSite"), QStringLiteral("HomePage"), 96, QStringLiteral("Web Site"), r, 720, w);
    boundBox(QStringLiteral("tAddress1"), QStringLiteral("Address1"), 30, QStringLiteral("Address"), l, 1080, w);
    boundBox(QStringLiteral("tCity"), QStringLiteral("City"), 20, QStringLiteral("City"), r, 1080, w);
    boundBox(QStringLiteral("tAddress2"), QStringLiteral("Address2"), 30, QStringLiteral("Address"), l, 1440, w);
    boundBox(QStringLiteral("tState"), QStringLiteral("State"), 20, QStringLiteral("Prov/State"), r, 1440, w);
    boundBox(QStringLiteral("tPost"), QStringLiteral("PostalCode"), 12, QStringLiteral("Postal Code:"), l, 1800, w);
    boundBox(QStringLiteral("tCountry"), QStringLiteral("Country"), 20, QStringLiteral("Country"), r, 1800, w);
    const char *const phoneColumns[] = {"HomePhone", "WorkPhone", "CellPhone", "FaxNo"};
    const char *const phoneLabels[] = {"Home phone:", "Work phone:", "Cell phone:", "Fax"};
    // Fills two rows of two: i = 2 goes left at 2160 + 360 = 2520, and i = 3 goes right on the
    // same row.
    for (int i = 0; i < 4; ++i)
        boundBox(ArrayMemberName(QStringLiteral("tPhone"), i), QLatin1String(phoneColumns[i]), 20,
                 QLatin1String(phoneLabels[i]), i % 2 ? r : l, 2160 + (i / 2) * 360, w);
    // Twelve characters are just enough for the longer of the two shown forms, "Mar 05, 2024".
    m_tDate = boundBox(QStringLiteral("tDate"), QStringLiteral("CreateDate"), 12, QStringLiteral("Create date"), l, 2880, w);
    Place(Named(new PlainLabel(QStringLiteral("Note"), m_picture1), QStringLiteral("lbltNotes")), l, 3270, 1260, 270);
    m_tNotes = Named(new QTextEdit(m_picture1), QStringLiteral("tNotes"));
    // Pasted text loses its formatting, in keeping with a note read and cleared as plain text.
    m_tNotes->setAcceptRichText(false);
    m_tNotes->setTabChangesFocus(true); // Tab goes on, as from every other box of the contact
    m_tNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Place(m_tNotes, l + 1260, 3240, 6540, 780);
    m_data1->setDataField(m_tNotes, QStringLiteral("Notes"));
    m_tNotes->installEventFilter(this);

    // The run of blanks leaves room for the check box, which is placed over the label at 4700.
    m_lblAlbum = Named(new PlainLabel(QStringLiteral("Click box           to link or unlink Photo / Movie"), m_body),
                       QStringLiteral("lblAlbum"));
    Place(m_lblAlbum, 3720, 4680, 4500, 300);
    m_tAlbumLink = Named(new QCheckBox(m_body), QStringLiteral("tAlbumLink"));
    Place(m_tAlbumLink, 4700, 4680, 300, 300);
    m_tAlbumLink->installEventFilter(this);
    m_data1->setDataField(m_tAlbumLink, QStringLiteral("LinkPhotoFlag"));
    // Never visible: it holds the linked picture's number as text. SaveAddress stores it,
    // ShowLinkPhoto compares it, "0" stands for no picture and "-1" is set while no contact is
    // shown.
    m_lblPhotoID = Named(new PlainLabel(m_body), QStringLiteral("lblPhotoID"));
    m_lblPhotoID->hide();

    m_preview.build(m_body, TwipRect{3720, 5040, 3000, 2190}, this, [this] { cmdEnlarge_Click(); });
    m_preview.shape->setFrameShape(QFrame::Box);

    m_lAlbum = Named(new PlainLabel(QStringLiteral("Album"), m_body), QStringLiteral("lAlbum"));
    m_lSubject = Named(new PlainLabel(QStringLiteral("Subject:"), m_body), QStringLiteral("lSubject"));
    m_lFileName = Named(new PlainLabel(QStringLiteral("Image:"), m_body), QStringLiteral("lFileName"));
    m_lnkAlbum = Named(new PlainLabel(m_body), QStringLiteral("lnkAlbum"));
    m_lnkSubject = Named(new PlainLabel(m_body), QStringLiteral("lnkSubject"));
    m_lnkFileName = Named(new PlainLabel(m_body), QStringLiteral("lnkFileName"));
    QLabel *headings[] = {m_lAlbum, m_lSubject, m_lFileName};
    QLabel *links[] = {m_lnkAlbum, m_lnkSubject, m_lnkFileName};
    for (int i = 0; i < 3; ++i) {
        Place(headings[i], 6840, 5040 + i * 360, 900, 300);
        headings[i]->hide();
        Place(links[i], 7740, 5040 + i * 360, 3780, 300);
    }
    m_cmdEnlarge = Named(new QPushButton(QStringLiteral("Enlarge"), m_body), QStringLiteral("cmdEnlarge"));
    Place(m_cmdEnlarge, 6840, 6240, 1300, 360);
    m_cmdEnlarge->hide();
    m_cmdOpen = Named(new QPushButton(QStringLiteral("Open"), m_body), QStringLiteral("cmdOpen"));
    Place(m_cmdOpen, 8280, 6240, 1300, 360);
    m_cmdOpen->hide();
    connect(m_cmdEnlarge, &QPushButton::clicked, this, Guarded(this, [this] { cmdEnlarge_Click(); }));
    connect(m_cmdOpen, &QPushButton::clicked, this, Guarded(this, [this] { cmdOpen_Click(); }));

    Place(m_data1, 120, 7320, 3480, 360);
    // The flag is passed by reference, so what Data1_Validate decides gets back to the control.
    connect(m_data1, &DataControl::Validate, this, [this](int action, bool &save) { Data1_Validate(action, save); });
    // Moves, finds and reloads that end in a new position all reach the boxes and the tree through
    // this one signal.
    connect(m_data1, &DataControl::Reposition, this, [this] { RunGuarded(this, [this] { ShowCurrentAddress(); }); });

    // The search box (its rules come with the search).
    auto *shape3 = Named(new QFrame(m_body), QStringLiteral("Shape3"));
    shape3->setAutoFillBackground(true);
    Place(shape3, 3720, 7290, 3600, 780);
    auto *lblSrchFld = Named(new PlainLabel(QStringLiteral("Search Field:"), shape3), QStringLiteral("lblSrchFld"));
    Place(lblSrchFld, 60, 60, 1200, 300);
    m_cobSrchFld = Named(new QComboBox(shape3), QStringLiteral("cobSrchFld"));
    m_cobSrchFld->setEditable(true);
    Place(m_cobSrchFld, 1260, 30, 2280, 330);
    for (const char *item : {"First/LastName", "Company", "Email", "ID", "Address1", "City", "State", "Country",
                             "PostalCode", "HomePhone", "WorkPhone", "CellPhone", "FaxNo", "WebSite"})
        m_cobSrchFld->addItem(QLatin1String(item));
    // Adding the first item to an empty combo box selects it; this leaves the field unchosen until
    // the user picks one.
    m_cobSrchFld->setCurrentIndex(-1);
    auto *lblSrchValue = Named(new PlainLabel(QStringLiteral("Search Value:"), shape3), QStringLiteral("lblSrchValue"));
    Place(lblSrchValue, 60, 420, 1200, 300);
    m_cobSrchValue = Named(new QComboBox(shape3), QStringLiteral("cobSrchValue"));
    m_cobSrchValue->setEditable(true);
    Place(m_cobSrchValue, 1260, 390, 2280, 330);
    for (QWidget *control : {static_cast<QWidget *>(shape3), static_cast<QWidget *>(lblSrchFld),
                             static_cast<QWidget *>(lblSrchValue)})
        SetBackColor(control, rgb(192, 255, 192));
    m_cmdSrch = Named(new QPushButton(QStringLiteral("Search"), m_body), QStringLiteral("cmdSrch"));
    Place(m_cmdSrch, 120, 7740, 3480, 330);
    SetBackColor(m_cmdSrch, rgb(255, 192, 128));

    const char *const names[] = {"cNew", "cUpdate", "cDelete", "cmdHelp", "cmdExit"};
    const char *const captions[] = {"&New Address", "&Update", "&Delete", "He&lp", "E&xit"};
    QPushButton *buttons[5] = {};
    // Three buttons to a row: i = 4 lands at x = 7440 + 1380 = 8820 and y = 7290 + 420 = 7710. The
    // assignments below rely on the order of the two arrays above.
    for (int i = 0; i < 5; ++i) {
        buttons[i] = Named(new QPushButton(QLatin1String(captions[i]), m_body), QLatin1String(names[i]));
        Place(buttons[i], 7440 + (i % 3) * 1380, 7290 + (i / 3) * 420, 1320, 360);
    }
    m_cNew = buttons[0];
    m_cUpdate = buttons[1];
    m_cDelete = buttons[2];
    m_cmdHelp = buttons[3];
    m_cmdExit = buttons[4];
    connect(m_cNew, &QPushButton::clicked, this, Guarded(this, [this] { cNew_Click(); }));
    connect(m_cUpdate, &QPushButton::clicked, this, Guarded(this, [this] { SaveAddress(); }));
    connect(m_cDelete, &QPushButton::clicked, this, Guarded(this, [this] { cDelete_Click(); }));
    connect(m_cmdHelp, &QPushButton::clicked, this, Guarded(this, [this] { cmdHelp_Click(); }));
    connect(m_cmdExit, &QPushButton::clicked, this, Guarded(this, [this] { cmdExit_Click(); }));
    // Escape leaves as the exit button does (a pending edit is saved first; "Pick" hands over).
    EscapePresses(this, m_cmdExit);

    // Created switched off. Its interval also serves as a command number, which cDelete_Click
    // compares with AcRemoveLeaf.
    m_timer1 = new FormTimer(this, QStringLiteral("Timer1"), 100, false);
    connect(m_timer1, &FormTimer::timeout, this, Guarded(this, [this] { Timer1_Timer(); }));
    m_timer2 = new FormTimer(this, QStringLiteral("Timer2"), 1000, false);
    installFolderCommands();
    // The form is taller than a small screen leaves (a 1080-line screen at twice the scale):
    // there the window is kept to the screen and its controls scroll below the menu bar.
    ScrollBodyWhenCut(m_body);
}

void frmAddress::buildMenus(QMenuBar *bar)
{
    auto item = [this](QMenu *menu, const QString &name, const QString &caption) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(name);
        // The window becomes the owner instead of the menu; the action stays listed in the menu
        // all the same.
        action->setParent(this);
        return action;
    };
    m_mFile = bar->addMenu(QStringLiteral("&Folder"));
    m_mFile->setObjectName(QStringLiteral("mFile"));
    m_mFile->menuAction()->setObjectName(QStringLiteral("mFileItem"));
    item(m_mFile, QStringLiteral("mfNew"), QStringLiteral("&New Folder"));
    item(m_mFile, QStringLiteral("mfOpen"), QStringLiteral("&Open Folder"));
    item(m_mFile, QStringLiteral("mfRename"), QStringLiteral("&Rename Folder"));
    m_mfDelete = item(m_mFile, QStringLiteral("mfDelete"), QStringLiteral("&Delete Folder"));
    // Stays off until LoadAdrList has a folder on show.
    m_mfDelete->setEnabled(false);
    item(m_mFile, QStringLiteral("mfImport"), QStringLiteral("&Import Address From Outlook Express"));
    item(m_mFile, QStringLiteral("mfPrint"), QStringLiteral("&Print Mailing Labels"))->setVisible(false);

    QMenu *edit = bar->addMenu(QStringLiteral("&Edit"));
    edit->setObjectName(QStringLiteral("mEdit"));
    OnMenuClick(item(edit, QStringLiteral("meAdd"), QStringLiteral("&New Address")), [this] {
        RunGuarded(this, [this] { cNew_Click(); });
    });
    OnMenuClick(item(edit, QStringLiteral("meDelete"), QStringLiteral("&Delete Address")), [this] {
        RunGuarded(this, [this] { cDelete_Click(); });
    });
    item(edit, QStringLiteral("emMove"), QStringLiteral("&Move Address to another folder"));
    OnMenuClick(item(edit, QStringLiteral("meUpdate"), QStringLiteral("&Update Address")), [this] {
        RunGuarded(this, [this] { SaveAddress(); });
    });

    QMenu *view = bar->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("mView"));
    const char *const sorts[] = {"Sorted by &First Name + Last Name", "Sorted by &Last Name + First Name",
                                 "Sorted by &Company"};
    for (int i = 0; i < 3; ++i) {
        // The ticks on these three items hold the sort order while the window is open; sortIndex
        // reads them and Form_QueryUnload saves them.
        m_vwSort[i] = item(view, ArrayMemberName(QStringLiteral("vwSort"), i), QLatin1String(sorts[i]));
        OnMenuClick(m_vwSort[i], [this, i] { RunGuarded(this, [this, i] { vwSort_Click(i); }); });
    }

    QMenu *print = bar->addMenu(QStringLiteral("&Print"));
    print->setObjectName(QStringLiteral("mPrint"));
    item(print, QStringLiteral("mpLabels"), QStringLiteral("&Print Mailing Labels"));

    QMenu *search = bar->addMenu(QStringLiteral("&Search"));
    search->setObjectName(QStringLiteral("mSearch"));
    item(search, QStringLiteral("msSrchOn"), QStringLiteral("Turn On (see &purple box)"));
    item(search, QStringLiteral("msSrchOff"), QStringLiteral("&Turn Off "));

    QMenu *help = bar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("mHelp"));
    OnMenuClick(item(help, QStringLiteral("mhHelp"), QStringLiteral("&Help")), [this] {
        RunGuarded(this, [this] { cmdHelp_Click(); });
    });
}

bool frmAddress::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_tvAddress && event->type() == QEvent::ContextMenu
        && static_cast<QContextMenuEvent *>(event)->reason() == QContextMenuEvent::Keyboard) {
        return true; // the window system's event for the Menu key: the key's own press opens the popup
    }
    if (watched == m_tvAddress && event->type() == QEvent::KeyPress
        && IsPopupMenuKey(static_cast<QKeyEvent *>(event))) {
        // The popup of the current node, as a right press on it gives it.
        if (QTreeWidgetItem *node = m_tvAddress->currentItem()) {
            // The node must be in view first, or the rectangle taken next would lie outside the
            // visible tree and the popup with it.
            m_tvAddress->scrollToItem(node);
            const QPoint at = m_tvAddress->visualItemRect(node).center();
            RunGuarded(this, [this, node, at] {
                tvAddress_MouseDown(Qt::RightButton, node, pixelsToTwips(at.x()), pixelsToTwips(at.y()));
            });
        }
        // The key is used up even without a current node, so the tree does not handle it as well.
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        // Only a key that changes the text starts the edit: Tab, the arrows or a copy pass
        // through the contact's boxes and leave it as it stands.
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool edits = IsEditingKey(key);
        // Enter adds a line to the note and so counts as an edit there, but it changes nothing in
        // a single-line box.
        const bool newLine = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (auto *box = qobject_cast<QLineEdit *>(watched); edits && box && !box->isReadOnly())
            StartAdrEdit();
        else if ((edits || newLine) && watched == m_tNotes && !m_tNotes->isReadOnly())
            StartAdrEdit();
    } else if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (watched == m_tAlbumLink) {
            if (m_tAlbumLink->isEnabled())
                RunGuarded(this, [this] { LinkAddressPhoto(); });
            // The click never reaches the box, so while LinkAddressPhoto runs, its check still
            // tells whether the contact was linked before the press.
            return true; // the box changes only through the link rules
        }
        if (watched == m_tvAddress->viewport()) {
            const QPoint at = mouse->position().toPoint();
            QTreeWidgetItem *node = m_tvAddress->itemAt(at);
            const Qt::MouseButton button = mouse->button();
            RunGuarded(this, [this, button, node, at] {
                tvAddress_MouseDown(button, node, pixelsToTwips(at.x()), pixelsToTwips(at.y()));
            });
            // The popup has already been handled, so the tree must not treat the right press as
            // one of its own.
            if (button == Qt::RightButton)
                return true;
        }
    } else if (event->type() == QEvent::FocusOut && watched == m_tvAddress) {
        // A positive value is the 1-based place of the shown contact's leaf among the tree's
        // nodes: 5 means nodes.at(4). When the tree loses the focus, the highlight returns there
        // from whatever folder or leaf it was on, provided the tree still has that many nodes.
        if (m_leafSelMode > 0) {
            const QList<QTreeWidgetItem *> nodes = TreeNodes(m_tvAddress);
            if (m_leafSelMode <= nodes.size()) {
                // A restored highlight is not a choice by the user, so currentItemChanged must not
                // be heard.
                const QSignalBlocker block(m_tvAddress);
                m_tvAddress->setCurrentItem(nodes.at(m_leafSelMode - 1));
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool AddressTakesFocusBack(const QWidget *address, const QWidget *nowActive, const QWidget *modal,
                           const QWidget *popup)
{
    // nowActive is null when the focus went to another program, and then this window must not pull
    // it back. A modal window or an open popup also keeps it.
    if (!address || !address->isVisible() || !nowActive || nowActive == address || modal || popup)
        return false;
    // A window the address window opened itself (its help, its pickers) keeps the focus.
    for (const QWidget *w = nowActive->parentWidget(); w; w = w->parentWidget()) {
        if (w == address)
            return false;
    }
    return true;
}

void frmAddress::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The event also comes when the window gains the focus; only its loss matters here.
    if (event->type() != QEvent::ActivationChange || isActiveWindow())
        return;
    // Looked at once the activation has settled: the window that took the focus is known then.
    QTimer::singleShot(0, this, [this] {
        if (AddressTakesFocusBack(this, QApplication::activeWindow(), QApplication::activeModalWidget(),
                                  QApplication::activePopupWidget())) {
            raise();
            activateWindow();
        }
    });
}

// ---- the list and the tree ----------------------------------------------------------------

void frmAddress::Form_Activate()
{
    if (!m_adrFirstShow)
        return;
    bool ok = false;
    // A setting that is no number or lies outside 0 to 2, such as "7", falls back to first name.
    const int sort = GetSetting(QStringLiteral("StartUp"), QStringLiteral("cobSort"), QStringLiteral("0")).toInt(&ok);
    if (ok && sort >= 0 && sort <= 2)
        SetTicked(m_vwSort[sort], true);
    else
        SetTicked(m_vwSort[0], true);

    qint16 ErrNo = 0;
    QString ErrMsg;
    RecordsetPtr folders;
    OpenFolderNames(ErrNo, folders, ErrMsg);
    if (ErrNo != 0) {
        ShowMsg(ErrMsg, MsgOkOnly, this);
        // Cleared before closing, so that a show event in between would not start the load again.
        m_adrFirstShow = false;
        close();
        return;
    }
    {
        // Filling the box changes its current entry; the load is started once, by the explicit
        // call below.
        const QSignalBlocker block(m_cobFolder);
        m_cobFolder->clear();
        m_cobFolder->addItem(AllFolders);
        const QString wanted = GetSetting(QStringLiteral("StartUp"), QStringLiteral("AdrFolder"), AllFolders);
        for (; folders && !folders->eof(); folders->moveNext())
            m_cobFolder->addItem(textOf(folders->field(QStringLiteral("FolderName"))));
        // MatchFixedString ignores case, so "friends" finds "Friends".
        const int at = m_cobFolder->findText(wanted, Qt::MatchFixedString);
        m_cobFolder->setCurrentIndex(at >= 0 ? at : 0);
        // A name missing from the list is still shown, and since shownFolder goes by the text,
        // LoadAdrList asks for that folder and not for "All".
        if (at < 0)
            m_cobFolder->setEditText(wanted);
    }
    // Releases the folder query before the contacts are read.
    folders.reset();
    // Selecting the entry runs the folder change (which loads when it finds the entry).
    m_shownPhotoID = 0;
    m_lblPhotoID->setText(QStringLiteral("-1"));
    LoadAdrList();
    // Set last, so a sort chosen while the first load runs only moves the tick.
    m_adrFirstShow = false;
}

// Builds the query, refreshes the control, rebuilds the tree and then shows the first row. The
// pending search filter is used up by this load, so the next call without a new one lists the
// whole folder.
void frmAddress::LoadAdrList()
{
    setCursor(Qt::WaitCursor);
    m_cobFolder->setEditText(m_cobFolder->currentText().trimmed());
    // AdrID comes last in each order, so that contacts with equal names keep the same order from
    // load to load.
    static const char *const orders[] = {"FirstName, LastName, AdrID", "LastName, FirstName, AdrID",
                                          "Company, FirstName, LastName, AdrID"};
    const QString order = QLatin1String(orders[sortIndex()]);
    const QString folder = shownFolder();
    QString sql = QStringLiteral("select * from Address ");
    QVariantList params;
    // The parameters must follow the order of the question marks: filter values before the demo
    // folder here, the folder before the filter values in the other branch. The filter stands in
    // parentheses so that an Or inside it cannot widen the folder condition.
    if (folder == AllFolders) {
        sql += QStringLiteral(" Where ");
        if (!m_adrFilter.isEmpty()) {
            sql += QLatin1Char('(') + m_adrFilter + QStringLiteral(") And ");
            params << m_adrFilterParams;
        }
        sql += QStringLiteral(" FolderName <> ? ");
        params << DemoFolder;
    } else {
        sql += QStringLiteral("Where FolderName = ? ");
        params << folder;
        if (!m_adrFilter.isEmpty()) {
            sql += QStringLiteral(" And (") + m_adrFilter + QLatin1Char(')');
            params << m_adrFilterParams;
        }
    }
    sql += QStringLiteral(" order by ") + order;
    m_data1->setRecordSource(sql, params);
    // The tree's names come with the keys; the company only when it groups or names a leaf
    // (the names alone are read from the index, the company from the rows).
    QStringList listed{QStringLiteral("FirstName"), QStringLiteral("LastName")};
    if (IsTicked(m_vwSort[2]))
        listed << QStringLiteral("Company");
    m_data1->setListColumns(listed);
    try {
        m_data1->Refresh();
    } catch (const DbError &) {
        // A refused source leaves the list as the control then holds it.
    }
    m_mfDelete->setEnabled(true);
    // Remembers which search the list on show came from, before the filter is cleared below.
    m_shownSearch = m_adrFilter.isEmpty() ? AddressSearch() : m_adrSearch;
    m_adrFilter.clear();
    m_adrFilterParams.clear();
    // The tree must be complete before the move to the first row, because ShowCurrentAddress looks
    // for that row's leaf in it.
    BuildAdrTree();
    // With no row there is nothing to reposition to, so a picture left from the previous list is
    // cleared here.
    if (!m_data1->hasRow())
        ShowLinkPhoto(0);
    else
        m_data1->moveFirst();
    unsetCursor();
}

// Tags tell the nodes apart for the rest of the class: empty for the root, "F" for a letter group,
// "U" and the AdrID for a contact.
void frmAddress::BuildAdrTree()
{
    m_tvAddress->clear();
    // clear() has deleted the nodes, including the one this pointer may have named.
    AdrNode = nullptr;
    const QString folder = shownFolder();
    // The nodes are put together outside the tree, which then takes them at once.
    auto *root = new QTreeWidgetItem({folder == AllFolders ? QStringLiteral("All Address Books") : folder});
    SetNodeImage(root, QStringLiteral("Copen"));
    SetNodeTag(root, QString());
    QTreeWidgetItem *groups[27] = {};
    // Index 0 is the group for everything but letters, and index 19 is 'A' + 18 = "S", matching
    // what groupOf returns.
    for (int i = 0; i <= 26; ++i) {
        groups[i] = new QTreeWidgetItem(root, {i == 0 ? GroupZeroText : QString(QChar('A' + i - 1))});
        SetNodeImage(groups[i], QStringLiteral("Sclosed"));
        SetNodeTag(groups[i], QStringLiteral("F"));
    }
    // Called on every way out, so the root always ends up owned by the tree; the test makes a
    // second call harmless. Expanding comes after adding, as Qt ignores it on an item outside a
    // tree.
    const auto attach = [this, root] {
        if (root->treeWidget())
            return;
        m_tvAddress->addTopLevelItem(root);
        root->setExpanded(true);
    };
    if (!m_data1->database()) {
        attach();
        return;
    }
    const int sort = sortIndex();
    try {
        // The names of the control's rows, read by its own source (only the rows listed), in
        // the control's order; a row listed but no longer matching the source (edited since the
        // list was read) is read on its own.
        const QList<qint64> keys = m_data1->keys();
        if (keys.isEmpty()) {
            attach();
            return;
        }
        QList<QTreeWidgetItem *> leaves[27];
        // The names come with the control's keys; a control that holds none reads them by its
        // own source (a row listed but no longer matching it is read on its own).
        QHash<qint64, QStringList> rows;
        const bool needCompany = sort == 2 || IsTicked(m_vwSort[2]);
        // A size above 2 shows that the company was listed as the third column; without it a
        // company sort has to read the rows here.
        const bool listed = m_data1->hasListRows() && (!needCompany || m_data1->listColumns().size() > 2);
        if (!listed) {
            rows.reserve(keys.size());
            // Columns are read by position, AdrID first. The stored list then runs first name,
            // last name, company, the same order as sortIndex.
            const auto readRows = [&rows](const RecordsetPtr &rs) {
                for (; !rs->eof(); rs->moveNext())
                    rows.insert(rs->field(0).toLongLong(),
                                {textOf(rs->field(1)), textOf(rs->field(2)), textOf(rs->field(3))});
            };
            readRows(m_data1->database()->openQuery(QStringLiteral("SELECT AdrID, FirstName, LastName, Company FROM (")
                                                        + m_data1->recordSource() + QStringLiteral(")"),
                                                    m_data1->recordSourceParams()));
            // Fills the gaps one key at a time. Normally the query above has covered the list and
            // this loop reads nothing.
            for (const qint64 key : keys) {
                if (!rows.contains(key))
                    readRows(m_data1->database()->openQuery(
                        QStringLiteral("SELECT AdrID, FirstName, LastName, Company FROM Address WHERE AdrID = ?"), {key}));
            }
        }
        const bool byFirst = IsTicked(m_vwSort[0]);
        const bool byLast = IsTicked(m_vwSort[1]);
        const bool byCompany = IsTicked(m_vwSort[2]);
        const QIcon leafIcon = TreeIcon(QStringLiteral("leaf"));
        const QString blank = QStringLiteral(" ");
        for (int i = 0; i < keys.size(); ++i) {
            const qint64 key = keys.at(i);
            QString first;
            QString last;
            QString keyText;
            if (listed) {
                first = textOf(m_data1->listValue(i, 0));
                last = textOf(m_data1->listValue(i, 1));
                keyText = sort == 0 ? first : sort == 1 ? last : textOf(m_data1->listValue(i, 2));
            } else {
                const auto found = rows.constFind(key);
                // The row has gone since the keys were read, so it gets no leaf.
                if (found == rows.constEnd())
                    continue;
                first = found->at(0);
                last = found->at(1);
                keyText = found->at(sort);
            }
            // A blank stands in for an empty key and puts the contact in group 0.
            if (keyText.isEmpty())
                keyText = blank;
            // Each row joins the group of its own first character, in list order within it.
            QString text = keyText;
            // For Ann Lee, the first-name order gives "Ann Lee" under A and the last-name order
            // "Lee Ann" under L. The company order shows the company; if that is blank it shows
            // "Ann Lee", but still under group 0, because the group follows the sort key and not
            // the text.
            if (byFirst)
                text = first + QLatin1Char(' ') + last;
            if (byLast)
                text = last + QLatin1Char(' ') + first;
            if (byCompany && text.trimmed().isEmpty())
                text = first + QLatin1Char(' ') + last;
            auto *leaf = new LeafItem(text.trimmed(), leafIcon);
            // Contact 42 gets the tag "U42", which leafOf searches for and tvAddress_NodeClick
            // turns back into the number.
            SetNodeTag(leaf, QLatin1Char('U') + QString::number(key));
            leaves[groupOf(keyText)] << leaf;
        }
        // Each group takes its leaves at once: one insertion per group, not one per contact.
        for (int i = 0; i <= 26; ++i)
            groups[i]->addChildren(leaves[i]);
        attach();
    } catch (const DbError &e) {
        attach();
        SystemMsgBox(QStringLiteral("Error found : ") + e.description(), windowTitle(), 1, this);
    }
}

QTreeWidgetItem *frmAddress::leafOf(qint32 adrID) const
{
    // Gives null when the contact has no leaf in the present list.
    return FirstNodeTagged(m_tvAddress, QStringLiteral("U") + QString::number(adrID));
}

void frmAddress::ShowCurrentAddress()
{
    if (m_data1->hasRow()) {
        // m_leafSelMode steers this method. -2 takes the target from the row the control stands
        // on, -1 keeps the target already set, and both move the highlight. Zero or more leaves
        // the highlight where a click put it.
        if (m_leafSelMode == -2)
            m_targetAdrID = qint32(m_data1->key());
        // Rows written elsewhere without names, date or picture number read as blanks and 0.
        const QString first = textOf(m_data1->field(QStringLiteral("FirstName")));
        const QString last = textOf(m_data1->field(QStringLiteral("LastName")));
        // SaveAddress compares this caption with the typed names to learn whether the contact was
        // renamed.
        m_data1->setCaption(first + QLatin1Char(' ') + last);
        const QDate created = storedDate(m_data1->field(QStringLiteral("CreateDate")));
        m_tDate->setText(created.isValid() ? dateText(created) : QString());
        m_tvAddress->clearSelection();
        const QList<QTreeWidgetItem *> nodes = TreeNodes(m_tvAddress);
        const QString tag = QStringLiteral("U") + QString::number(m_targetAdrID);
        for (int i = 0; i < nodes.size(); ++i) {
            if (NodeTag(nodes.at(i)) != tag)
                continue;
            QTreeWidgetItem *leaf = nodes.at(i);
            AdrNode = leaf;
            if (m_leafSelMode < 0) {
                // Without the block, the new current item would pass through the handler for key
                // moves and start another search for the same contact.
                const QSignalBlocker block(m_tvAddress);
                m_tvAddress->setCurrentItem(leaf);
                m_tvAddress->scrollToItem(leaf);
            }
            leaf->setSelected(true);
            // The label is set before the call, because ShowLinkPhoto compares the label, not its
            // argument, with the picture on show.
            m_lblPhotoID->setText(QString::number(m_data1->field(QStringLiteral("Link_PhotoID")).toInt()));
            ShowLinkPhoto(m_data1->field(QStringLiteral("Link_PhotoID")).toInt());
            // From now on positive: the leaf's place counted from 1, used when the tree loses the
            // focus.
            m_leafSelMode = i + 1;
            break;
        }
        m_adrRecState = 1;
    } else if (m_adrRecState == 1) {
        m_data1->setCaption(QStringLiteral("No records found!"));
    }
}

void frmAddress::Data1_Validate(int action, bool &save)
{
    // A find must not write the boxes back. For a move with the control's own buttons the target
    // is not known beforehand, so -2 has ShowCurrentAddress take it from the row reached. The test
    // relies on the move actions being numbered in sequence from MoveFirst to MoveLast.
    if (action == DataControl::Find)
        save = false;
    else if (action >= DataControl::MoveFirst && action <= DataControl::MoveLast && m_data1->hasRow())
        m_leafSelMode = -2;
}

void frmAddress::cobFolder_Click()
{
    // Forgets the shown picture, so the first contact of the new folder gets its picture loaded
    // even if the number is the same.
    m_shownPhotoID = 0;
    m_lblPhotoID->setText(QStringLiteral("-1"));
    m_cobFolder->setEditText(m_cobFolder->currentText().trimmed());
    // The list is loaded only when the typed or chosen text is accepted as an entry.
    if (SelectComboItem(m_cobFolder, QStringLiteral("Address Folder"), this))
        LoadAdrList();
}

void frmAddress::vwSort_Click(int index)
{
    // Clears the other ticks first; two ticks would make sortIndex take the higher one.
    for (QAction *item : m_vwSort)
        SetTicked(item, false);
    SetTicked(m_vwSort[index], true);
    // Before the first load is finished the tick is enough, as Form_Activate loads the list
    // itself.
    if (m_adrFirstShow)
        return;
    if (searchOn()) {
        ToggleAdrSearch();
        ShowMsg(QStringLiteral("The search has been turned off ..."), MsgOkOnly, this);
        return;
    }
    LoadAdrList();
}

void frmAddress::tvAddress_NodeClick(QTreeWidgetItem *node)
{
    if (!node)
        return;
    AdrNode = node;
    const QString tag = NodeTag(node);
    // The root carries no contact, so a click on it neither saves nor moves.
    if (tag.isEmpty())
        return;
    // A pending edit is settled before the control moves; if the user stays with it, the click has
    // no further effect.
    if (m_cUpdate->isEnabled() && !SaveBeforeLeaving())
        return;
    if (tag == QLatin1String("F")) {
        node->setExpanded(!node->isExpanded());
        return;
    }
    m_adrRecState = 0;
    // Drops the "U": "U42" gives 42. The target is set before the search, because
    // ShowCurrentAddress looks for the leaf by it.
    m_targetAdrID = tag.mid(1).toInt();
    m_data1->FindFirst(m_targetAdrID);
}

void frmAddress::tvAddress_MouseDown(Qt::MouseButton button, QTreeWidgetItem *node, int xTwips, int yTwips)
{
    AdrNode = node;
    if (!node)
        return;
    const QString tag = NodeTag(node);
    // Letter groups have no popup, and a left press is left to itemClicked.
    if (tag == QLatin1String("F") || button != Qt::RightButton)
        return;
    m_tvAddress->setCurrentItem(node);
    // Shows the contact first, so that the popup's commands act on the one pressed.
    tvAddress_NodeClick(node);
    if (tag.isEmpty()) {
        qint16 ErrNo = 0;
        QString ErrMsg;
        bool empty = false;
        AdrFolderIsEmpty(ErrNo, node->text(0).trimmed(), empty, ErrMsg);
        // The flag is true only when the check itself succeeded and found the folder empty; a
        // failed check counts as not empty.
        DropMenu()->showAddressItems(frmDropMenu::AddressNode::Folder, ErrNo == 0 && empty);
    } else {
        DropMenu()->showAddressItems(frmDropMenu::AddressNode::Contact, false);
    }
    // The popup's items act on this window, whichever window opened one before.
    const QPoint treeAt = m_tvAddress->mapTo(this, QPoint(0, 0));
    const QPoint windowAt = frameGeometry().topLeft();
    // Screen place in twips: the tree's offset in the window, plus the press within the tree, plus
    // the window's own corner. The pixel parts are converted one by one, since xTwips and yTwips
    // already are twips.
    PopupDropMenu(float(pixelsToTwips(treeAt.x()) + xTwips + pixelsToTwips(windowAt.x()) + 140),
                  float(pixelsToTwips(treeAt.y()) + yTwips + pixelsToTwips(windowAt.y()) + NonClientHeight - 500), 4, this);
}

void frmAddress::cmdHelp_Click()
{
    HelpTopicNo = 903;
    WindowHooks::showForm(QStringLiteral("frmHelp"), this);
}

void frmAddress::Timer1_Timer()
{
    RunAdrCommand();
}

// ---- editing ------------------------------------------------------------------------------

void frmAddress::setEditState(bool editing)
{
    // While an edit is pending the control is switched off, so its buttons cannot leave the row.
    // The Update button is the flag the other methods read, so edits should start and end through
    // this method.
    m_data1->setEnabled(!editing);
    m_cNew->setEnabled(!editing && !AlbumView.ReadOnlyDB);
    m_cDelete->setEnabled(!editing && !AlbumView.ReadOnlyDB);
    m_cUpdate->setEnabled(editing);
}

void frmAddress::StartAdrEdit()
{
    if (AlbumView.ReadOnlyDB)
        return;
    // Runs for each editing key; repeating it changes nothing.
    setEditState(true);
}

void frmAddress::cNew_Click()
{
    if (AlbumView.ReadOnlyDB)
        return;
    const QString folder = shownFolder();
    // A new contact needs one real folder to be stored in.
    if (folder == AllFolders) {
        ShowMsg(QStringLiteral("You must select an Address Folder to add an new address ..."), MsgOkOnly, this);
        m_cobFolder->setFocus();
        return;
    }
    try {
        m_data1->AddNew();
    } catch (const DbError &e) {
        // A missing current record is no obstacle to adding, as in an empty folder; other errors
        // stop here with their message.
        if (e.number() != DbErr::NoCurrentRecord) {
            ShowMsg(e.description(), MsgOkOnly, this);
            return;
        }
    }
    m_adrRecState = 2;
    // Kept so that SaveAddress can find the new contact again after the list is reloaded.
    m_targetAdrID = qint32(m_data1->key());
    m_data1->setField(QStringLiteral("FolderName"), folder);
    m_data1->setCaption(QStringLiteral("New Record"));
    // A new contact starts with empty boxes and no linked picture.
    for (QLineEdit *box : std::as_const(m_boxes))
        box->clear();
    m_tNotes->clear();
    // Unticked before ShowLinkPhoto, which clears the picture for a contact without a link.
    m_tAlbumLink->setChecked(false);
    m_lblPhotoID->setText(QStringLiteral("0"));
    ShowLinkPhoto(0);
    StartAdrEdit();
    // Filled in after the boxes are cleared. The text is remembered, so that typedBesideNames does
    // not take the preset date for something typed.
    m_tDate->setText(dateText(QDate::currentDate()));
    m_newDateText = m_tDate->text();
    m_tFName->setFocus();
}

bool frmAddress::typedBesideNames() const
{
    for (QLineEdit *box : std::as_const(m_boxes)) {
        if (box == m_tFName || box == m_tLName)
            continue;
        // The date counts only if it is neither blank nor the preset text; in the other boxes
        // anything but blanks counts.
        if (box == m_tDate ? box->text().trimmed() != m_newDateText.trimmed() && !box->text().trimmed().isEmpty()
                           : !box->text().trimmed().isEmpty())
            return true;
    }
    return !m_tNotes->toPlainText().trimmed().isEmpty() || m_tAlbumLink->isChecked();
}

// Returns true when the contact may be left: nothing was pending, the save worked, or the edit was
// discarded. RetCode carries the outcome of SaveAddress, 0 for stored and 2 for refused.
bool frmAddress::SaveBeforeLeaving()
{
    RetCode = 0;
    if (!m_cUpdate->isEnabled())
        return true;
    if (!m_tFName->text().trimmed().isEmpty() || !m_tLName->text().trimmed().isEmpty()) {
        SaveAddress();
        return RetCode == 0;
    }
    // Without a name the contact cannot be stored: rather than keep the user in, it goes.
    const bool adding = m_data1->adding();
    // A new contact with nothing typed goes without a question.
    if (adding && !typedBesideNames()) {
        discardEdit();
        return true;
    }
    const QString question =
        adding ? QStringLiteral("The new address has no first or last name. Do you want to discard it?")
               : QStringLiteral("The address has no first or last name. Do you want to discard your changes?");
    // 1 is the answer Yes; anything else keeps the edit and puts the cursor on the missing name.
    if (ShowMsg(question, MsgYesNo, this) != 1) {
        RetCode = 2;
        m_tFName->setFocus();
        return false;
    }
    discardEdit();
    return true;
}

void frmAddress::discardEdit()
{
    // The edit is cancelled before the search below, so that finding the row again starts from its
    // stored values.
    m_data1->CancelUpdate();
    setEditState(false);
    m_adrRecState = 0;
    RetCode = 0;
    // The boxes show again the row the list stands on, or nothing in an empty list.
    if (m_data1->hasRow()) {
        m_targetAdrID = qint32(m_data1->key());
        // The target is set just above, so -1 suffices: the highlight moves to it without being
        // read from the row again.
        m_leafSelMode = -1;
        m_data1->FindFirst(m_data1->key());
        return;
    }
    for (QLineEdit *box : std::as_const(m_boxes))
        box->clear();
    m_tNotes->clear();
    m_tAlbumLink->setChecked(false);
    m_data1->setCaption(QString());
    m_lblPhotoID->setText(QStringLiteral("-1"));
    ShowLinkPhoto(0);
}

void frmAddress::SaveAddress()
{
    if (!m_data1->hasRow() && m_adrRecState != 2 && !m_data1->adding())
        ShowMsg(QStringLiteral("Please click 'New Address' button to add a name"), MsgOkOnly, this);
    // A blank date means today, so clearing the box does not block the save.
    if (m_tDate->text().trimmed().isEmpty())
        m_tDate->setText(dateText(QDate::currentDate()));
    m_tLName->setText(m_tLName->text().trimmed());
    m_tFName->setText(m_tFName->text().trimmed());
    // One name is enough. RetCode 2 tells SaveBeforeLeaving, and through it the close, to stay.
    if (m_tFName->text().isEmpty() && m_tLName->text().isEmpty()) {
        RetCode = 2;
        SystemMsgBox(QStringLiteral("First and last name must have a value"), windowTitle(), 1, this);
        m_tFName->setFocus();
        m_tLName->setFocus();
        return;
    }
    // A single missing name is stored as one blank; the tree trims it away, and as a sort key it
    // falls into group 0.
    if (m_tFName->text().isEmpty())
        m_tFName->setText(QStringLiteral(" "));
    if (m_tLName->text().isEmpty())
        m_tLName->setText(QStringLiteral(" "));
    m_tID->setText(m_tID->text().trimmed());
    m_tEmail->setText(m_tEmail->text().trimmed());
    m_tCompany->setText(m_tCompany->text().trimmed());
    const QDate date = parseDateText(m_tDate->text());
    // Checked before anything is written, so a bad date leaves the stored row untouched.
    if (!date.isValid()) {
        RetCode = 2;
        ShowMsg(QStringLiteral("Invalid date entered ..."), MsgOkOnly, this);
        m_tDate->setFocus();
        return;
    }
    const qint32 photoID = qint32(Val(m_lblPhotoID->text()));
    if (m_data1->adding()) {
        try {
            // Stored as the parsed date, so the column does not depend on the date format chosen
            // in the menu.
            m_data1->setField(QStringLiteral("CreateDate"), date);
            m_data1->setField(QStringLiteral("Link_PhotoID"), photoID);
            // A refusal returns before setEditState(false), so the new contact stays open for
            // correction.
            m_data1->Update();
        } catch (const DbError &e) {
            RetCode = 2;
            ShowMsg(e.description(), MsgOkOnly, this);
            return;
        }
        setEditState(false);
        m_adrRecState = 0;
        // The row is already stored at this point, so a failed reload does not count as a failed
        // save.
        try {
            m_data1->Refresh();
        } catch (const DbError &) {
        }
        // The new contact has no leaf yet, and the tree must have one before FindFirst shows the
        // row.
        BuildAdrTree();
        m_leafSelMode = -2;
        m_data1->FindFirst(m_targetAdrID);
    } else if (m_data1->hasRow()) {
        // Taken after the trimming and the blank fill-in, in the same form as the caption that
        // ShowCurrentAddress sets.
        const QString written = m_tFName->text() + QLatin1Char(' ') + m_tLName->text();
        try {
            // The row must be opened for editing before its fields are set and Update writes them.
            m_data1->Edit();
            m_data1->setField(QStringLiteral("Link_PhotoID"), photoID);
            m_data1->setField(QStringLiteral("CreateDate"), date);
            m_data1->Update();
        } catch (const DbError &e) {
            // The engine refused the write: the typed values and the edit stay for another try.
            RetCode = 2;
            ShowMsg(e.description(), MsgOkOnly, this);
            return;
        }
        m_targetAdrID = qint32(m_data1->key());
        setEditState(false);
        // The list and tree are rebuilt when the names differ: a caption "Ann Lee" against the
        // typed "Anne Lee" reloads, equal names keep the tree as it is.
        if (m_data1->caption() != written) {
            try {
                m_data1->Refresh();
            } catch (const DbError &) {
            }
            BuildAdrTree();
        }
        m_leafSelMode = -1;
        m_data1->FindFirst(m_targetAdrID);
    }
    setEditState(false);
    m_adrRecState = 0;
    RetCode = 0;
}

void frmAddress::cDelete_Click()
{
    if (AlbumView.ReadOnlyDB)
        return;
    // The timer's interval tells that a command wants just the leaf taken out; then there is no
    // question and the row is not deleted here.
    const bool removeLeafOnly = m_timer1->interval() == AcRemoveLeaf;
    // The question names the contact it deletes, as the tree shows it.
    const QTreeWidgetItem *asked = leafOf(m_targetAdrID);
    if (!removeLeafOnly
        && ShowMsg(QStringLiteral("Are you sure to delete this address?")
                       + (asked ? QStringLiteral("\r\n\r\n") + ShownName(asked->text(0)) : QString()),
                   MsgYesNo, this)
               != 1)
        return;
    // Looked up again, because the tree may have changed while the question was open.
    QTreeWidgetItem *leaf = leafOf(m_targetAdrID);
    if (!leaf)
        return;
    // The leaves behind the deleted one move up, so the remembered place no longer fits; 0 keeps
    // the loss of focus from using it.
    m_leafSelMode = 0;
    if (AdrNode == leaf)
        AdrNode = nullptr;
    // Deleting the item also takes it out of the tree.
    delete leaf;
    if (removeLeafOnly)
        return;
    // The delete acts on the control's current row, so the control is first brought to the contact
    // meant; if it cannot be found, nothing is deleted.
    if (m_data1->key() != m_targetAdrID && !m_data1->FindFirst(m_targetAdrID))
        return;
    try {
        m_data1->Delete();
    } catch (const DbError &e) {
        ShowMsg(e.description(), MsgOkOnly, this);
        return;
    }
    m_leafSelMode = -2;
    // Shows a neighbour of the deleted contact. After the last of three goes, the move ends past
    // the end with two rows left, so the control steps back to the second; an empty list stays at
    // the end.
    m_data1->moveNext();
    if (m_data1->eof() && m_data1->RecordCount() > 0) {
        m_leafSelMode = -2;
        m_data1->movePrevious();
    }
}

void frmAddress::cmdExit_Click()
{
    if (m_cUpdate->isEnabled() && !SaveBeforeLeaving())
        return;
    // Copied before close(), while the box still holds the chosen contact's address.
    if (m_cmdExit->text() == QLatin1String("Pick"))
        PickedEmail = m_tEmail->text();
    close();
}

// ---- the linked picture -------------------------------------------------------------------

void frmAddress::ShowLinkPhoto(qint32 photoID)
{
    const qint32 shown = qint32(Val(m_lblPhotoID->text()));
    // Nothing to do when the same picture is already up, which spares a reload and a repeated
    // password question. Callers must put the new number in the label first, or set m_shownPhotoID
    // to 0 to force a reload.
    if (shown == m_shownPhotoID && m_shownPhotoID != 0 && m_tAlbumLink->isChecked())
        return;
    // The old picture and its names go before anything is looked up, so an early return below
    // cannot leave them beside another contact.
    m_lnkAlbum->clear();
    m_lnkSubject->clear();
    m_lnkFileName->clear();
    PickPos.SelLevel.clear();
    PickPos.AlbumName.clear();
    m_preview.clear();
    m_lAlbum->hide();
    m_lSubject->hide();
    m_lFileName->hide();
    m_cmdOpen->hide();
    m_cmdEnlarge->hide();
    m_shownPhotoID = 0;
    // The check box decides: without it a stored picture number is not shown.
    if (photoID == 0 || !m_tAlbumLink->isChecked())
        return;

    const FoundPhoto found = GetPhotoByID(photoID, m_data1->hasRow() ? qint32(m_data1->key()) : 0);
    // Kept for cmdOpen_Click, which opens the picture by this key.
    m_linkKey = found.Key;
    if (found.ErrNo != 0) {
        ShowMsg(found.ErrMsg, MsgOkOnly, this);
        return;
    }
    PhotoSlot slot = m_preview.slot();
    // AlbumID 0 means the linked picture was not found; a substitute picture from the album
    // directory is shown, without names or buttons.
    if (m_linkKey.AlbumID == 0) {
        PageModel().handOver(QString());
        slot.Folder = AlbumDir + QLatin1Char('/');
        slot.PicName = QStringLiteral("Error.jpg");
        m_preview.image->show();
        WindowHooks::showCellFile(slot);
        return;
    }
    // A picture of a protected album shows only once its password is given.
    if (!OpenOrAsk(m_linkKey.AlbumID, m_linkKey.SubjectID, GateAsk::Ask)) {
        PageModel().handOver(QString());
        return;
    }
    m_lAlbum->show();
    m_lSubject->show();
    m_lFileName->show();
    // Files are addressed by the raw names, while the labels below get the form ShownName makes
    // for display.
    slot.Folder = found.Folder.raw();
    slot.PicName = found.PicName.raw();
    PickPos.AlbumName = found.AlbumName;
    PickPos.SubjectName = found.SubjectName;
    PickPos.PicName = found.PicName;
    PageModel().handOver(FolderFilePath(found.Folder.raw(), found.PicName.raw()));
    m_lnkAlbum->setText(ShownName(found.AlbumName));
    m_lnkSubject->setText(ShownName(found.SubjectName));
    m_lnkFileName->setText(ShownName(found.PicName));
    m_cmdOpen->show();
    m_cmdEnlarge->show();
    // Set only on this path, so a picture that failed or whose password was refused is tried again
    // next time.
    m_shownPhotoID = qint32(Val(m_lblPhotoID->text()));
    m_preview.image->show();
    m_preview.keepPrivately(IsKeptPrivate(m_linkKey.AlbumID, m_linkKey.SubjectID, found.Folder.raw(), found.PicName.raw()));
    WindowHooks::showCellFile(slot);
}

void frmAddress::LinkAddressPhoto()
{
    // Linking and unlinking both change the contact, so the edit starts before either.
    StartAdrEdit();
    if (!m_data1->hasRow() && !m_data1->adding())
        return;
    if (m_tAlbumLink->isChecked()) {
        if (ShowMsg(QStringLiteral("Are you disconnect the link to the image?"), MsgYesNo, this) == 1) {
            m_tAlbumLink->setChecked(false);
            // With the box unticked this only clears the picture, whatever number is passed. The
            // change stays pending until Update or until the contact is left.
            ShowLinkPhoto(PickPos.SelPhotoID);
        }
        return;
    }
    PickerMode = true;
    RetCode = 0;
    // The guarded pointer turns null if the picker is deleted while it runs; the delete below then
    // does nothing.
    QPointer<QWidget> picker = new frmSelect(this);
    picker->move(frameGeometry().topLeft());
    ShowModal(picker, this);
    delete picker.data();
    PickerMode = false;
    // A picker left with Cancel links nothing, whatever an earlier pick left behind.
    if (RetCode == 1 || PickPos.SelLevel != QLatin1String("S") || PickPos.SelPhotoID < 1) {
        RetCode = 0;
        return;
    }
    // The tick and the label come first, because ShowLinkPhoto reads both; resetting
    // m_shownPhotoID makes it load the picture anew.
    m_tAlbumLink->setChecked(true);
    m_lblPhotoID->setText(QString::number(PickPos.SelPhotoID));
    m_shownPhotoID = 0;
    ShowLinkPhoto(PickPos.SelPhotoID);
    // A new link is stored at once. If the save is refused, for example for want of a name, the
    // edit stays open.
    SaveAddress();
}

void frmAddress::cmdEnlarge_Click()
{
    EnlargeShownPicture(this, m_preview.player);
}

void frmAddress::cmdOpen_Click()
{
    OpenShownPicture(m_linkKey, this);
    // Goes through closeEvent, so a pending edit is still saved first, and a refused save keeps
    // this window open beside the picture.
    close();
}
