// The popup menus of the hidden popup window: their layout and load, where a menu opens, what
// each item posts and to which window, the items that act at once (display size, replace file,
// attach picture, rename an address) and the movie controls on real media made here (WAV files
// written by code, a one-second AVI from gst-launch-1.0).

#include "CurrentItemWrites.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "MediaFixtures.h"
#include "PagePosts.h"
#include "SoundServer.h"
#include "WindowHookDoubles.h"

#include "runtime/CommandWindow.h"
#include "runtime/Global.h"
#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Units.h"
#include "shell/frmMain.h"
#include "viewer/frmPhoto.h"
#include "tree/AddressTreeOwner.h"
#include "tree/frmDropMenu.h"
#include "tree/frmSelect.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// A window that owns a popup (the explorer, the address book): both timers the items may post to,
// the command timer and the address tree reached through the window's typed parts.
class OwnerStandIn : public QWidget, public CommandWindow, public AddressTreeOwner
{
public:
    explicit OwnerStandIn(const QString &name)
    {
        setObjectName(name);
        MarkAsForm(this);
        timer1 = new FormTimer(this, QStringLiteral("Timer1"), 100, false);
        timer4 = new FormTimer(this, QStringLiteral("Timer4"), 50, false);
        tree = new QTreeWidget(this);
        tree->setObjectName(QStringLiteral("tvAddress"));
        tree->setHeaderHidden(true);
        tree->setGeometry(0, 0, 200, 150);
        resize(200, 150);
    }
    FormTimer *commandTimer() const override { return timer1; }
    QTreeWidget *addressTree() const override { return tree; }
    FormTimer *timer1 = nullptr;
    FormTimer *timer4 = nullptr;
    QTreeWidget *tree = nullptr;
};

QStringList itemNames(const QMenu *menu)
{
    QStringList names;
    for (const QAction *action : menu->actions())
        names << action->objectName();
    return names;
}

QAction *dropItem(const QString &name)
{
    return Control<QAction>(DropMenu(), name);
}

// The popup that holds item opened for owner, as a window opens it, and the item chosen in it.
void chooseFor(QWidget *owner, const QString &item)
{
    QAction *chosen = dropItem(item);
    for (int index = 0; index <= 4; ++index) {
        QMenu *menu = DropMenu()->menuAt(index);
        const int at = int(menu->actions().indexOf(chosen));
        if (at < 0)
            continue;
        ModalSeam::setHandler(menu->objectName(), [at](const ModalRequest &, const std::function<int()> &) { return at + 1; });
        PopupDropMenu(0, 0, qint16(index), owner);
        ModalSeam::setHandler(menu->objectName(), {});
        return;
    }
    QFAIL(qPrintable(item + QStringLiteral(" is in no popup")));
}

QStringList tickedZoomItems()
{
    QStringList ticked;
    for (int i = 0; i <= 4; ++i) {
        if (IsTicked(DropMenu()->item(QStringLiteral("Video_ZoomX"), i)))
            ticked << QString::number(i);
    }
    return ticked;
}

} // namespace

class TestDropMenu : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Layout and load
    void menusByPosition();
    void menuItems_data();
    void menuItems();
    void captions_data();
    void captions();
    void pickerModeAtLoad();
    void statesStayBetweenOpenings();

    // Opening
    void pixelPoint_data();
    void pixelPoint();
    void addressMenuAtIndexFour();
    void chosenItemRunsAfterTheMenuClosed();

    // Items
    void treeItems_data();
    void treeItems();
    void passwordItemAlwaysToAlbumPage();
    void displaySize();
    void pictureItems_data();
    void pictureItems();
    void replaceFile();
    void attachPicture_data();
    void attachPicture();
    void addressItems_data();
    void addressItems();
    void addressRename();

    // Movie controls
    void playOnSoundStopsOtherSounds();
    void playOnMovieAndPicture();
    void pauseMovieStopSound();
    void zoomItems();

    void screenshots();

private:
    void loadCells();
    MediaView *player(int cell) const { return ArrayControl<MediaView>(m_page.get(), QStringLiteral("MP1"), cell); }
    ImageView *image(int cell) const { return ArrayControl<ImageView>(m_page.get(), QStringLiteral("Image1"), cell); }
    FormTimer *pageTimer4() const { return Control<FormTimer>(m_page.get(), QStringLiteral("Timer4")); }

    QTemporaryDir m_media;
    QString m_wav;
    QString m_movie;
    std::unique_ptr<QWidget> m_page; // the real album page window
    std::unique_ptr<frmMain> m_main; // made for the tests that lay the page's cells out
    std::unique_ptr<OwnerStandIn> m_owner;
    std::unique_ptr<AlbumFixture> m_fx;
};

void TestDropMenu::initTestCase()
{
    QVERIFY(m_media.isValid());
    // No sound server: the players play silently, and never reach one of the user's.
    QString error;
    QVERIFY2(SoundServer::pointNowhere(m_media.path(), error), qPrintable(error));

    m_wav = WriteToneWav(m_media.filePath(QStringLiteral("song.wav")), 30.0);
    QVERIFY(!m_wav.isEmpty());
    m_movie = m_media.filePath(QStringLiteral("clip.avi"));
    QVERIFY2(MakeTestMovie(m_movie, false, error), qPrintable(error));
}

void TestDropMenu::init()
{
    ResetForTest();
    TwipsPerPixel = 15;
    RecordWindowHooks();
    SetScreenBusy(false);
    m_page.reset(NewAlbumPageWindow());
    QVERIFY(qobject_cast<frmPhoto *>(m_page.get()));
    m_page->resize(640, 480);
    PhotoForm = m_page.get();
    m_owner = std::make_unique<OwnerStandIn>(QStringLiteral("frmAddress"));
    AlbumView.PicsPerPage = 1;
}

void TestDropMenu::cleanup()
{
    delete DropMenu();
    PhotoForm = nullptr;
    m_page.reset();
    MainForm = nullptr;
    m_main.reset();
    PageRows().RsPhoto.reset();
    PageRows().RsAlbum.reset();
    m_owner.reset();
    m_fx.reset();
    RestoreWindowHooks();
    SetScreenBusy(false);
    ResetGlobals();
}

// ---- layout and load ----------------------------------------------------------------------

void TestDropMenu::menusByPosition()
{
    QStringList names;
    QStringList titles;
    for (int i = 0; i < 5; ++i) {
        names << DropMenu()->menuAt(i)->objectName();
        titles << DropMenu()->menuAt(i)->title();
    }
    QCOMPARE(names, (QStringList{"Sel_Menu", "Dsp_Style", "SEL_PIC_DROP_MENU", "Sel_PMenu", "Adr_Menu"}));
    QCOMPARE(titles, (QStringList{"Drop&Functions", "&Display Style", "&PicDrop", "&AutoPlay", "&Address"}));
    QVERIFY(!DropMenu()->menuAt(5));
    QVERIFY(!DropMenu()->isVisible());
    QCOMPARE(DropMenu()->pos(), QPoint(11, 57)); // 165, 855 twips
}

void TestDropMenu::menuItems_data()
{
    QTest::addColumn<int>("menu");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("hidden");

    QTest::newRow("tree") << 0
                          << QStringList{"Sel_Open_0", "Sel_Open_1", "Sel_Opt00", "Sel_Pswd", "Sel_Opt01", "Sel_Share",
                                         "Send_email", "Sel_Opt2", "Sel_Cut", "Sel_Copy", "Sel_Paste", "Sel_Opt3",
                                         "Sel_Del", "Sel_Ren", "Sel_Opt4", "New_Album", "new_Photo", "Sel_Opt5",
                                         "Sel_Scan", "Send_CD", "Alb_WebPage", "Sel_Opt6", "Send_Dir", "Sel_Pro"}
                          << QStringList{"Sel_Open_0", "Sel_Opt01", "Sel_Share", "Send_email", "Sel_Scan", "Sel_Pro"};
    QStringList sizes;
    for (int i = 0; i < 10; ++i)
        sizes << QStringLiteral("Dsp_Size_%1").arg(i);
    QTest::newRow("display size") << 1 << sizes << QStringList();
    QTest::newRow("picture") << 2
                             << QStringList{"Pic_Enlarge", "SEL_PIC_Manifying", "Video_Zoom", "SEL_PIC01", "Pic_Email",
                                            "Pic_WebPages", "SEL_PIC00", "Pic_Share", "Pic_Upd_Pic_Info", "Pic_Record",
                                            "Pic_Upd", "Pic_Add", "Pic_Delete", "Pic_AttachPicFName", "Pic_AddAlbum",
                                            "SEL_PIC0", "Video_Play", "Video_Stop", "Video_Vol", "Pic_Copy", "Pic_Wallp",
                                            "SEL_PIC1", "SEL_PIC_TURN90", "SEL_PIC_T", "SEL_PIC2", "SEL_PIC_BRIGHT_P",
                                            "SEL_PIC_BRIGHT_M", "SEL_PIC_SAVE", "SEL_PIC_PHY_DEL", "SEL_PIC_F2",
                                            "SEL_PIC_NEXT"}
                             << QStringList{"Pic_Share", "Video_Vol", "Pic_Wallp", "SEL_PIC_F2", "SEL_PIC_NEXT"};
    QTest::newRow("auto play") << 3 << QStringList{"Sel_AutoPlay_0", "Sel_AutoPlay_1", "Sel_AutoPlay_2", "Sel_AutoPlay_3"}
                               << QStringList();
    QTest::newRow("address") << 4 << QStringList{"Adr_Add", "Adr_Rename", "Adr_Delete", "Adr_Move"} << QStringList();
    QTest::newRow("filters and turns") << -1
                                       << QStringList{"SEL_PIC_ORIGINAL", "SEL_PIC_TURN_1", "SEL_PIC_TURN_2",
                                                      "SEL_PIC_TURN_3", "SEL_PIC_T1", "SEL_PIC_FILTER_0", "SEL_PIC_T2",
                                                      "SEL_PIC_FILTER_1", "SEL_PIC_FILTER_2", "SEL_PIC_FILTER_3",
                                                      "SEL_PIC_FILTER_4", "SEL_PIC_FILTER_5", "SEL_PIC_FILTER_6"}
                                       << QStringList{"SEL_PIC_FILTER_0", "SEL_PIC_T2"};
}

void TestDropMenu::menuItems()
{
    QFETCH(int, menu);
    QFETCH(QStringList, names);
    QFETCH(QStringList, hidden);
    const QMenu *list = menu >= 0 ? DropMenu()->menuAt(menu) : dropItem(QStringLiteral("SEL_PIC_T"))->menu();
    QVERIFY(list);
    QCOMPARE(itemNames(list), names);
    QStringList hiddenNow;
    for (const QAction *action : list->actions()) {
        if (!action->isVisible())
            hiddenNow << action->objectName();
        QVERIFY2(ItemEnabled(action), qPrintable(action->objectName()));
        QVERIFY(!IsTicked(action));
    }
    QCOMPARE(hiddenNow, hidden);
}

void TestDropMenu::captions_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Sel_Open_1") << "Sel_Open_1" << "Open &Album starting from this subject";
    QTest::newRow("Sel_Ren") << "Sel_Ren" << "Rena&me";
    QTest::newRow("Send_Dir") << "Send_Dir" << "Copy Photos and Movies to a &Selected Directory";
    QTest::newRow("Dsp_Size_6") << "Dsp_Size_6" << "1.5 &x Thumbnail size";
    QTest::newRow("Dsp_Size_9") << "Dsp_Size_9" << "3 x T&humbnail size";
    QTest::newRow("Pic_Upd_Pic_Info") << "Pic_Upd_Pic_Info" << "&Change Notes, Date, Seq no, spped, etc.";
    QTest::newRow("SEL_PIC_Manify_1") << "SEL_PIC_Manify_1" << "-- 2&5%";
    QTest::newRow("SEL_PIC_FILTER_3") << "SEL_PIC_FILTER_3" << "          Edge Dectect #1";
    QTest::newRow("Video_ZoomX_2") << "Video_ZoomX_2" << "F&ull Screen";
    QTest::newRow("Video_Mute") << "Video_Mute" << "&Mute";
    QTest::newRow("Pic_Wallpager_2") << "Pic_Wallpager_2" << "Cover Whole Window";
    QTest::newRow("Sel_AutoPlay_3") << "Sel_AutoPlay_3" << "S&lide Show Settings";
    QTest::newRow("Adr_Move") << "Adr_Move" << "&Move to another folder";
    QTest::newRow("Pic_Copy") << "Pic_Copy" << "Copy Photo to Clipboard";
}

void TestDropMenu::captions()
{
    QFETCH(QString, item);
    QFETCH(QString, caption);
    QCOMPARE(dropItem(item)->text(), caption);
}

void TestDropMenu::pickerModeAtLoad()
{
    const QStringList offInPicker{"Send_email", "Send_CD", "Alb_WebPage", "Send_Dir", "new_Photo",
                                  "New_Album",  "Sel_Share", "Pic_Share", "Pic_WebPages"};
    PickerMode = true;
    for (const QString &name : offInPicker)
        QVERIFY2(!ItemEnabled(dropItem(name)), qPrintable(name));
    QVERIFY(ItemEnabled(dropItem(QStringLiteral("Sel_Cut"))));
    QVERIFY(ItemEnabled(dropItem(QStringLiteral("Pic_Email"))));
    // Only the load looks at the mode.
    delete DropMenu();
    PickerMode = false;
    for (const QString &name : offInPicker)
        QVERIFY2(ItemEnabled(dropItem(name)), qPrintable(name));
    PickerMode = true;
    QVERIFY(ItemEnabled(dropItem(QStringLiteral("Send_CD"))));
}

void TestDropMenu::statesStayBetweenOpenings()
{
    dropItem(QStringLiteral("Sel_Cut"))->setEnabled(false);
    dropItem(QStringLiteral("Pic_Wallp"))->setVisible(true);
    SetTicked(dropItem(QStringLiteral("Video_Play")), true);
    ModalSeam::setAutoAnswer(true, 0);
    PopupDropMenu(0, 0, 0, nullptr);
    PopupDropMenu(0, 0, 2, nullptr);
    QVERIFY(!ItemEnabled(dropItem(QStringLiteral("Sel_Cut"))));
    QVERIFY(dropItem(QStringLiteral("Pic_Wallp"))->isVisible());
    QVERIFY(IsTicked(dropItem(QStringLiteral("Video_Play"))));
}

// ---- opening ----------------------------------------------------------------------------

void TestDropMenu::pixelPoint_data()
{
    QTest::addColumn<float>("twips");
    QTest::addColumn<float>("ratio");
    QTest::addColumn<int>("pixels");
    QTest::newRow("1499.5 rounds to 1500") << 1499.5f << 15.0f << 100;
    QTest::newRow("1514.5 rounds to 1514, quotient 100") << 1514.5f << 15.0f << 100;
    QTest::newRow("1515.5 rounds to 1516") << 1515.5f << 15.0f << 101;
    QTest::newRow("1499.4") << 1499.4f << 15.0f << 99;
    QTest::newRow("ratio 14.5 rounds to 14") << 1400.0f << 14.5f << 100;
    QTest::newRow("ratio 15.5 rounds to 16") << 1600.0f << 15.5f << 100;
    QTest::newRow("ratio 12") << 1211.0f << 12.0f << 100;
    QTest::newRow("negative") << -1514.5f << 15.0f << -100;
}

void TestDropMenu::pixelPoint()
{
    QFETCH(float, twips);
    QFETCH(float, ratio);
    QFETCH(int, pixels);
    QCOMPARE(int(DropMenuPixel(twips, ratio)), pixels);
}

void TestDropMenu::addressMenuAtIndexFour()
{
    bool openWhileAsked = false;
    ModalSeam::setHandler(QStringLiteral("Adr_Menu"), [&](const ModalRequest &, const std::function<int()> &) {
        openWhileAsked = DialogOpen;
        return 0;
    });
    PopupDropMenu(1499.5f, 1514.5f, 4, nullptr);
    const QList<ModalRequest> asked = ModalSeam::history();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().kind, QStringLiteral("Adr_Menu"));
    QCOMPARE(asked.first().value.toPoint(), QPoint(100, 100));
    QCOMPARE(asked.first().form.data(), static_cast<QWidget *>(DropMenu()->menuAt(4)));
    QVERIFY(openWhileAsked);
    QVERIFY(!DialogOpen);
    PopupDropMenu(0, 0, 7, nullptr); // no such menu: nothing opens
    QCOMPARE(ModalSeam::history().size(), 1);
}

void TestDropMenu::chosenItemRunsAfterTheMenuClosed()
{
    bool postedWhileOpen = true;
    ModalSeam::setHandler(QStringLiteral("Adr_Menu"), [&](const ModalRequest &, const std::function<int()> &) {
        postedWhileOpen = m_owner->timer1->isEnabled();
        return 1; // "&Add"
    });
    PopupDropMenu(0, 0, 4, m_owner.get());
    QVERIFY(!postedWhileOpen);
    QCOMPARE(m_owner->timer1->interval(), int(AcNewFolder));
    QVERIFY(m_owner->timer1->isEnabled());
}

// ---- items ------------------------------------------------------------------------------

void TestDropMenu::treeItems_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("explorerOpen");
    QTest::addColumn<int>("code");
    const struct
    {
        const char *item;
        int explorer;
        int viewer;
    } rows[] = {{"Sel_Open_1", 1, 144}, {"Sel_Cut", 5, 148},    {"Sel_Copy", 6, 149},   {"Sel_Paste", 7, 150},
                {"Sel_Del", 8, 151},    {"Sel_Ren", 9, 152},    {"New_Album", 10, 153}, {"new_Photo", 12, 155},
                {"Send_CD", 3, 147},    {"Alb_WebPage", 17, 159}, {"Send_Dir", 2, 146}};
    for (const auto &row : rows) {
        QTest::addRow("%s, explorer", row.item) << QString::fromLatin1(row.item) << true << row.explorer;
        QTest::addRow("%s, outline", row.item) << QString::fromLatin1(row.item) << false << row.viewer;
    }
}

void TestDropMenu::treeItems()
{
    QFETCH(QString, item);
    QFETCH(bool, explorerOpen);
    QFETCH(int, code);
    // The popup is opened for the explorer, or for the outline's window, the album page, while
    // an explorer is there.
    auto explorer = std::make_unique<frmSelect>();
    chooseFor(explorerOpen ? explorer.get() : static_cast<QWidget *>(m_page.get()), item);
    // Each window's command goes into its own channel; the other's is left as it was.
    QCOMPARE(PostedPageCodes(), explorerOpen ? QList<int>() : QList<int>{code});
    QCOMPARE(explorer->commandTimer()->isEnabled(), explorerOpen);
    QCOMPARE(pageTimer4()->isEnabled(), !explorerOpen);
    QCOMPARE(int(explorer->pendingCommand()), explorerOpen ? code : int(CmdNone));
}

void TestDropMenu::passwordItemAlwaysToAlbumPage()
{
    frmSelect explorer;
    chooseFor(&explorer, QStringLiteral("Sel_Pswd"));
    QCOMPARE(PostedPageCodes(), QList<int>{VcPasswords});
    QVERIFY(pageTimer4()->isEnabled());
    QVERIFY(!explorer.commandTimer()->isEnabled());
}

void TestDropMenu::displaySize()
{
    m_fx = std::make_unique<AlbumFixture>();
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    const qint32 album = m_fx->addAlbum(QStringLiteral("Alpha"));
    const qint32 subject = m_fx->addSubject(album, QStringLiteral("Beach"));
    QHash<QString, qint32> photo;
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg"})
        photo.insert(QLatin1String(name), m_fx->addPhoto(album, subject, QLatin1String(name)));
    PhotoPos &pos = AlbumView.Pos;
    pos.SelLevel = QStringLiteral("S");
    pos.VwSequence = OrderByPicName;
    pos.SelAlbumID = album;
    pos.SelSubjectID = subject;
    pos.AlbumName = StoredName(QStringLiteral("Alpha"));
    pos.SubjectName = StoredName(QStringLiteral("Beach"));
    pos.PicName = StoredName(QStringLiteral("b.jpg"));
    pos.SelPhotoID = photo.value(QStringLiteral("b.jpg"));
    qint16 status = -1;
    status = qint16(GotoPhotoRec(AlbumView, true).number());
    QCOMPARE(status, qint16(0));
    const RecordsetPtr cursor = PageRows().RsPhoto;
    QCOMPARE(cursor->field(QStringLiteral("PicName")).toString(), QStringLiteral("b.jpg"));
    // The page loader has walked on since.
    PageRows().RsPhoto->moveNext();
    QCOMPARE(PageRows().RsPhoto->field(QStringLiteral("PicName")).toString(), QStringLiteral("c.jpg"));
    ClearWindowHookCalls();
    pageTimer4()->setEnabled(false);
    PageModel().clearCommands();
    LayoutKeepsOutline = false;

    dropItem(QStringLiteral("Dsp_Size_4"))->trigger();
    QCOMPARE(AlbumView.Pos.VwStyleIdx, qint16(4));
    QCOMPARE(AlbumView.Pos.PageCmd, qint16(PageRedisplay));
    // The outline stays as it is through the new layout; no page command is posted.
    QVERIFY(LayoutKeepsOutline);
    QCOMPARE(PostedPageCodes(), QList<int>());
    QVERIFY(!pageTimer4()->isEnabled());
    QCOMPARE(PageRows().RsPhoto, cursor); // not opened again
    QCOMPARE(PageRows().RsPhoto->field(QStringLiteral("PicName")).toString(), QStringLiteral("b.jpg"));
    QCOMPARE(WindowHookCalls(), QStringList{QStringLiteral("applyDisplaySize")});
}

void TestDropMenu::pictureItems_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("formMode"); // -1: left as it was (5)
    const struct
    {
        const char *item;
        int code;
        int formMode;
    } rows[] = {{"SEL_PIC_FILTER_3", 34, -1}, {"SEL_PIC_FILTER_1", 32, -1},  {"SEL_PIC_FILTER_6", 37, -1},
                {"Pic_Wallpager_2", 17, -1},  {"Pic_Wallpager_0", 15, -1},   {"SEL_PIC_TURN_1", 28, -1},
                {"SEL_PIC_TURN_3", 30, -1},   {"SEL_PIC_Manify_3", 22, -1},  {"SEL_PIC_Manify_0", 19, -1},
                {"Pic_Enlarge", 23, 0},       {"Pic_AddAlbum", 154, 1},      {"Pic_Email", 1, -1},
                {"Pic_WebPages", 159, -1},    {"Pic_Upd_Pic_Info", 12, -1},  {"Pic_Record", 3, -1},
                {"Pic_Add", 24, -1},          {"Pic_Delete", 25, -1},        {"Pic_Copy1", 13, -1},
                {"Pic_Copy2", 14, -1},        {"SEL_PIC_ORIGINAL", 26, -1},  {"SEL_PIC_TURN90", 27, -1},
                {"SEL_PIC_BRIGHT_P", 6, -1},  {"SEL_PIC_BRIGHT_M", 7, -1},   {"SEL_PIC_SAVE", 9, -1},
                {"SEL_PIC_PHY_DEL", 43, -1}};
    for (const auto &row : rows)
        QTest::newRow(row.item) << QString::fromLatin1(row.item) << row.code << row.formMode;
}

void TestDropMenu::pictureItems()
{
    QFETCH(QString, item);
    QFETCH(int, code);
    QFETCH(int, formMode);
    // Picture items go to the album page even while another window owns the popup.
    FormMode = 5;
    SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Trips"));
    SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("Rome"));
    dropItem(item)->trigger();
    QCOMPARE(PostedPageCodes(), QList<int>{code});
    QVERIFY(pageTimer4()->isEnabled());
    QVERIFY(!m_owner->timer4->isEnabled());
    QCOMPARE(int(FormMode), formMode < 0 ? 5 : formMode);
    if (item == QLatin1String("Pic_AddAlbum")) {
        QCOMPARE(TargetAlbum, QStringLiteral("Trips"));
        QCOMPARE(TargetSubject, QStringLiteral("Rome"));
    } else {
        QVERIFY(TargetAlbum.isEmpty());
    }
}

void TestDropMenu::replaceFile()
{
    bool busyMeanwhile = false;
    WindowHooks::showAddPhoto = [&](QWidget *) { busyMeanwhile = ScreenBusy() && FormMode == DmReplaceFile; };
    dropItem(QStringLiteral("Pic_Upd"))->trigger();
    QVERIFY(busyMeanwhile);
    QVERIFY(!ScreenBusy());
    QCOMPARE(FormMode, qint16(DmReplaceFile));
    QVERIFY(!pageTimer4()->isEnabled());
}

void TestDropMenu::attachPicture_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("cancelled") << false;
    QTest::newRow("confirmed") << true;
}

void TestDropMenu::attachPicture()
{
    QFETCH(bool, confirm);
    // No album is open here: the picker's activation reports that through the message box.
    ModalSeam::setHandler(QStringLiteral("msg"), [](const ModalRequest &, const std::function<int()> &) { return 1; });
    bool modesMeanwhile = false;
    QPoint placed;
    DialogDriver driver(QStringLiteral("frmSelect"),
                        {[&](QWidget *form) {
                            modesMeanwhile = AttachPictureMode && PickerMode && DialogOpen;
                            placed = form->pos();
                            // The picker's own choice is the explorer's tests' matter: here a
                            // confirmed pick is its result, a cancel its Cancel button.
                            if (confirm) {
                                DlgCancelled = false;
                                qobject_cast<QDialog *>(form)->accept();
                            } else {
                                form->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
                            }
                        }});
    PageModel().clearCommands();
    dropItem(QStringLiteral("Pic_AttachPicFName"))->trigger();
    QVERIFY(driver.done());
    QCOMPARE(driver.shown(), 1);
    QVERIFY(modesMeanwhile);
    QCOMPARE(placed, DropMenu()->pos());
    QVERIFY(!AttachPictureMode);
    QVERIFY(PickerMode); // stays set
    QCOMPARE(DlgCancelled, !confirm);
    QCOMPARE(PostedPageCodes(), confirm ? QList<int>{VcRedisplayCell} : QList<int>());
    QCOMPARE(pageTimer4()->isEnabled(), confirm);
}

void TestDropMenu::addressItems_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("interval");
    QTest::newRow("Adr_Add") << "Adr_Add" << 300;
    QTest::newRow("Adr_Delete") << "Adr_Delete" << 500;
    QTest::newRow("Adr_Move") << "Adr_Move" << 400;
}

void TestDropMenu::addressItems()
{
    QFETCH(QString, item);
    QFETCH(int, interval);
    chooseFor(m_owner.get(), item);
    QCOMPARE(m_owner->timer1->interval(), interval);
    QVERIFY(m_owner->timer1->isEnabled());
    QVERIFY(!pageTimer4()->isEnabled());
}

void TestDropMenu::addressRename()
{
    m_owner->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_owner.get()));
    auto *folder = new QTreeWidgetItem(QStringList{QStringLiteral("Friends")});
    m_owner->tree->addTopLevelItem(folder);
    m_owner->tree->setCurrentItem(folder);
    chooseFor(m_owner.get(), QStringLiteral("Adr_Rename"));
    auto *editor = m_owner->tree->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("Friends"));
    QVERIFY(!m_owner->timer1->isEnabled());
}

// ---- movie controls ----------------------------------------------------------------------

// Cells 0 and 1 sounds (player and cover picture), 2 a movie (player alone), 3 a picture.
void TestDropMenu::loadCells()
{
    // The page lays its cells out for the rows of an album, inside the main window, as the
    // program shows it.
    m_fx = std::make_unique<AlbumFixture>();
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    const qint32 album = m_fx->addAlbum(QStringLiteral("Alpha"));
    const qint32 subject = m_fx->addSubject(album, QStringLiteral("Beach"));
    for (const char *name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        m_fx->writePicture(QLatin1String(name));
        m_fx->addPhoto(album, subject, QLatin1String(name));
    }
    AlbumView.Pos.SelLevel = QStringLiteral("S");
    AlbumView.Pos.SelAlbumID = album;
    AlbumView.Pos.SelSubjectID = subject;
    AlbumView.Pos.AlbumName = StoredName(QStringLiteral("Alpha"));
    AlbumView.Pos.SubjectName = StoredName(QStringLiteral("Beach"));
    qint16 status = -1;
    status = qint16(get_PhotoRecFiltered(NavOpen, AlbumView.Pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
    QCOMPARE(status, qint16(0));
    m_main = std::make_unique<frmMain>();
    MainForm = m_main.get();
    m_main->resize(1024, 768);
    m_main->show();
    m_main->mdiArea()->addSubWindow(m_page.get(), Qt::FramelessWindowHint)->show();
    AlbumView.Pos.GridPerPage = 4;
    qobject_cast<frmPhoto *>(m_page.get())->ArrangePage();
    QCOMPARE(AlbumView.PicsPerPage, qint16(4));
    for (int cell : {0, 1}) {
        player(cell)->show();
        image(cell)->show();
        player(cell)->setFileName(m_wav);
    }
    player(2)->show();
    image(2)->hide();
    player(2)->setFileName(m_movie);
    player(3)->hide();
    image(3)->show();
}

void TestDropMenu::playOnSoundStopsOtherSounds()
{
    loadCells();
    player(0)->Stop();
    player(2)->Pause();
    player(2)->setCurrentPosition(0.4);
    QCOMPARE(player(1)->PlayState(), 2);
    QCOMPARE(player(2)->PlayState(), 1);

    AlbumView.SelCell = -1; // read as cell 0
    dropItem(QStringLiteral("Video_Play"))->trigger();
    QCOMPARE(player(0)->PlayState(), 2);
    QCOMPARE(player(1)->PlayState(), 0);
    QCOMPARE(player(2)->PlayState(), 1); // the movie is left as it was
    QVERIFY(qAbs(player(2)->currentPosition() - 0.4) < 0.05);
}

void TestDropMenu::playOnMovieAndPicture()
{
    loadCells();
    player(2)->Pause();
    player(2)->setCurrentPosition(0.3);
    QCOMPARE(player(0)->PlayState(), 2);
    QCOMPARE(player(1)->PlayState(), 2);

    AlbumView.SelCell = 2;
    dropItem(QStringLiteral("Video_Play"))->trigger();
    QCOMPARE(player(2)->PlayState(), 2); // resumed
    QVERIFY(player(2)->currentPosition() >= 0.25);
    QCOMPARE(player(0)->PlayState(), 2); // a movie stops no sound
    QCOMPARE(player(1)->PlayState(), 2);
    player(2)->Pause();

    // A picture cell's player is hidden: nothing happens.
    AlbumView.SelCell = 3;
    dropItem(QStringLiteral("Video_Play"))->trigger();
    QCOMPARE(player(3)->PlayState(), 0);
    QCOMPARE(player(0)->PlayState(), 2);
    dropItem(QStringLiteral("Video_Stop"))->trigger();
    QCOMPARE(player(0)->PlayState(), 2);
}

void TestDropMenu::pauseMovieStopSound()
{
    loadCells();
    player(2)->Pause();
    player(2)->setCurrentPosition(0.5);
    player(2)->Play();
    AlbumView.SelCell = 2;
    dropItem(QStringLiteral("Video_Stop"))->trigger();
    QCOMPARE(player(2)->PlayState(), 1);
    const double at = player(2)->currentPosition();
    QVERIFY2(at >= 0.45 && at < 1.0, qPrintable(QString::number(at)));

    AlbumView.SelCell = -1;
    dropItem(QStringLiteral("Video_Stop"))->trigger();
    QCOMPARE(player(0)->PlayState(), 0);
    QCOMPARE(player(1)->PlayState(), 2);
}

void TestDropMenu::zoomItems()
{
    // The cell popup's owner: the album page whose cell it was opened on.
    AlbumView.VideoZoomIdx = 1;
    SetTicked(DropMenu()->item(QStringLiteral("Video_ZoomX"), 1), true);
    FormMode = 7;
    PageModel().clearCommands();

    // The ticked item posts nothing.
    dropItem(QStringLiteral("Video_ZoomX_1"))->trigger();
    QCOMPARE(PostedPageCodes(), QList<int>());
    QCOMPARE(FormMode, qint16(7));
    QVERIFY(!pageTimer4()->isEnabled());
    QCOMPARE(tickedZoomItems(), QStringList{"1"});

    dropItem(QStringLiteral("Video_ZoomX_3"))->trigger();
    QCOMPARE(tickedZoomItems(), QStringList{"3"});
    QCOMPARE(AlbumView.VideoZoomIdx, qint16(3));
    QCOMPARE(FormMode, qint16(3));
    QCOMPARE(PostedPageCodes(), QList<int>{VcRedisplayCell});
    QVERIFY(pageTimer4()->isEnabled());

    // "Full Screen" is never ticked, so it posts again every time.
    for (int round = 0; round < 2; ++round) {
        pageTimer4()->setEnabled(false);
        PageModel().clearCommands();
        dropItem(QStringLiteral("Video_ZoomX_2"))->trigger();
        QVERIFY(tickedZoomItems().isEmpty());
        QCOMPARE(AlbumView.VideoZoomIdx, qint16(2));
        QCOMPARE(FormMode, qint16(DmFullScreen));
        QCOMPARE(PostedPageCodes(), QList<int>{VcRedisplayCell});
        QVERIFY(pageTimer4()->isEnabled());
    }
}

void TestDropMenu::screenshots()
{
    auto shoot = [](QMenu *menu, const QString &name) {
        menu->popup(QPoint(0, 0));
        QVERIFY(QTest::qWaitForWindowExposed(menu));
        QVERIFY(!SaveScreenshot(menu, name).isEmpty());
        menu->hide();
    };
    SetTicked(dropItem(QStringLiteral("Dsp_Size_3")), true);
    shoot(DropMenu()->menuAt(1), QStringLiteral("display-size-popup"));

    // As the cell's right-click sets the items: a picture ...
    const QStringList media{"Video_Play", "Video_Stop", "Video_Zoom", "Pic_AttachPicFName"};
    const QStringList picture{"Pic_Copy", "Pic_Wallp", "SEL_PIC_TURN90", "SEL_PIC_T", "SEL_PIC_BRIGHT_P",
                              "SEL_PIC_BRIGHT_M", "SEL_PIC_SAVE", "SEL_PIC_Manifying", "Pic_Record"};
    for (const QString &name : media)
        dropItem(name)->setVisible(false);
    for (const QString &name : picture)
        dropItem(name)->setVisible(true);
    shoot(DropMenu()->menuAt(2), QStringLiteral("picture-popup-picture"));

    // ... and a movie, playing, zoomed to fit.
    for (const QString &name : picture)
        dropItem(name)->setVisible(false);
    for (const char *name : {"Video_Play", "Video_Stop", "Video_Zoom"})
        dropItem(QLatin1String(name))->setVisible(true);
    SetTicked(dropItem(QStringLiteral("Video_Play")), true);
    SetTicked(dropItem(QStringLiteral("Video_ZoomX_1")), true);
    shoot(DropMenu()->menuAt(2), QStringLiteral("picture-popup-movie"));
    QMenu *zoom = dropItem(QStringLiteral("Video_Zoom"))->menu();
    shoot(zoom, QStringLiteral("movie-zoom-submenu"));
}

QTEST_MAIN(TestDropMenu)
#include "tst_dropmenu.moc"
