// Nothing of a protected album leaves it: no name of it in the settings after a show or in the
// screen saver's settings window, no wallpaper copy of its picture, no copy of its picture left
// on the clipboard once its album is left; the screen saver's show passes it by without asking;
// copy and export say what they left out of it; the album folder and its databases are the
// user's alone. Album Secret (subjects Private and Diary) has an album password; album Beach
// has none. The password dialog is the real one, answered as the user answers it.

#include "CurrentItemWrites.h"
#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "PageFixture.h"

#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "data/Commands.h"
#include "data/Navigator.h"
#include "data/NodeKey.h"
#include "installer/Installer.h"
#include "organise/FolderExport.h"
#include "organise/frmCopyImages.h"
#include "organise/frmPassword.h"
#include "platform/base/PasswordHash.h"
#include "platform/base/Settings.h"
#include "platform/devices/BrowseLists.h"
#include "platform/devices/DesktopWallpaper.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "runtime/Global.h"
#include "runtime/Posting.h"
#include "runtime/WindowHooks.h"
#include "data/Compaction.h"
#include "shell/PrivateAlbum.h"
#include "show/frmSSPhoto.h"
#include "show/frmSSSettings.h"
#include "show/Wallpaper.h"
#include "tree/SubTreeView.h"
#include "tree/frmSelect.h"
#include "viewer/frmPhoto.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <sys/stat.h>

namespace {

const QString Password = QStringLiteral("sesame");
// Every name of album Secret: its own, its subjects' and its files'.
const QStringList SecretNames{QStringLiteral("Secret"), QStringLiteral("Private"), QStringLiteral("Diary"),
                              QStringLiteral("HiddenPic")};

QTreeWidgetItem *nodeTagged(const QTreeWidget *tree, const QString &tag)
{
    for (QTreeWidgetItem *node : TreeNodes(tree)) {
        if (NodeTag(node) == tag)
            return node;
    }
    return nullptr;
}

void clickNode(QTreeWidget *tree, QTreeWidgetItem *node)
{
    if (!node || node->isHidden())
        return;
    const QRect at = tree->visualItemRect(node);
    if (at.isValid())
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at.center());
}

QStringList filesUnder(const QString &folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(folder).relativeFilePath(it.next());
    out.sort();
    return out;
}

// The permission bits of a file or folder, not following a link.
int modeOf(const QString &path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// The names of Secret that text holds.
QStringList secretNamesIn(const QString &text)
{
    QStringList found;
    for (const QString &name : SecretNames) {
        if (text.contains(name, Qt::CaseInsensitive))
            found << name;
    }
    return found;
}

} // namespace

class TestKeptInside : public QObject, public PageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void showKeepsNoProtectedStopPoint_data();
    void showKeepsNoProtectedStopPoint();
    void saverSettingsNameNoClosedAlbum_data();
    void saverSettingsNameNoClosedAlbum();
    void saverPassesClosedAlbumUnasked();
    void saverShowsOnWithPasswordsUnread();
    void albumOpensAtItsFirstOpenSubject();
    void protectedPictureNeverTheWallpaper_data();
    void protectedPictureNeverTheWallpaper();
    void clipboardLetsGoOfProtectedPicture_data();
    void clipboardLetsGoOfProtectedPicture();
    void copySaysWhatItLeftOut_data();
    void copySaysWhatItLeftOut();
    void firstRunFolderIsPrivate();
    void existingFolderTightenedInsideOnly();
    void compactedAlbumStaysPrivate();

private:
    // The album folder with Beach (Sand: sea1, sea2), Secret (Private: HiddenPic1 to 3; Diary:
    // HiddenPic4) under an album password, and Mixed (Open: mixed1; Locked: locked1 under a
    // subject password); the page window on Beach's first file.
    void openAlbum();
    // The password dialog, answered with the password or by Cancel.
    void answerPasswords(bool give);
    // Secret's subject Private clicked in the outline, its password given.
    void showSecretInPage();
    void settlePage();
    // The screen saver's own show from here on, with nobody there to answer (a password
    // question would be given its password, were one asked).
    void unattendedSaver();
    // The files the screen saver's show shows in its first six ticks; nothing was asked.
    QStringList saverShows();
    // Every text of the settings files (none: a failure).
    QString settingsText();

    qint32 m_beach = 0, m_sand = 0, m_secret = 0, m_private = 0, m_diary = 0;
    qint32 m_mixed = 0, m_open = 0, m_locked = 0;
    QList<qint32> m_hidden;
    int m_asked = 0;
    std::unique_ptr<QTemporaryDir> m_out;
};

void TestKeptInside::init()
{
    startPageTest();
    setCellDefaults();
    m_out = std::make_unique<QTemporaryDir>();
}

void TestKeptInside::cleanup()
{
    WindowHooks::showPasswordDialog = [] { return 1; };
    DesktopWallpaper::runner = {};
    ViewerPackage::restoreDefault();
    PickerMode = false;
    ExplorerMode = false;
    ExplorerOpen = false;
    SlideFromAlbum = false;
    ScreenSaverRun = false;
    QGuiApplication::clipboard()->clear();
    endPageTest();
    m_hidden.clear();
    m_out.reset();
}

void TestKeptInside::openAlbum()
{
    makeAlbumFolder();
    if (QTest::currentTestFailed())
        return;
    AlbumView.UserName = QStringLiteral("tester");
    const qint32 path = m_fx->addPath(QStringLiteral("Pics/"));
    m_beach = m_fx->addAlbum(QStringLiteral("Beach"));
    m_sand = m_fx->addSubject(m_beach, QStringLiteral("Sand"), path);
    m_secret = m_fx->addAlbum(QStringLiteral("Secret"));
    m_private = m_fx->addSubject(m_secret, QStringLiteral("Private"), path);
    m_diary = m_fx->addSubject(m_secret, QStringLiteral("Diary"), path);
    m_mixed = m_fx->addAlbum(QStringLiteral("Mixed"));
    m_open = m_fx->addSubject(m_mixed, QStringLiteral("Open"), path);
    m_locked = m_fx->addSubject(m_mixed, QStringLiteral("Locked"), path);
    for (int i = 1; i <= 2; ++i) {
        const QString name = QStringLiteral("sea%1.jpg").arg(i);
        m_fx->writePicture(QStringLiteral("Pics/") + name, 64, 48);
        m_fx->addPhoto(m_beach, m_sand, name, QDate(2010, 7, 7), QTime(9, i), path, i);
    }
    for (int i = 1; i <= 4; ++i) {
        const QString name = QStringLiteral("HiddenPic%1.jpg").arg(i);
        m_fx->writePicture(QStringLiteral("Pics/") + name, 64, 48);
        m_hidden << m_fx->addPhoto(m_secret, i < 4 ? m_private : m_diary, name, QDate(2010, 7, 9), QTime(9, i), path,
                                   10 + i);
    }
    m_fx->writePicture(QStringLiteral("Pics/mixed1.jpg"), 64, 48);
    m_fx->addPhoto(m_mixed, m_open, QStringLiteral("mixed1.jpg"), QDate(2010, 7, 8), QTime(9, 0), path, 20);
    m_fx->writePicture(QStringLiteral("Pics/locked1.jpg"), 64, 48);
    m_fx->addPhoto(m_mixed, m_locked, QStringLiteral("locked1.jpg"), QDate(2010, 7, 8), QTime(9, 1), path, 21);
    for (const auto &[album, subject] : {std::pair{m_secret, 0}, std::pair{m_mixed, m_locked}})
        FixtureExecute(m_fx->db(), QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) VALUES (?, ?, ?)"),
                           {album, subject, PasswordHash::hash(Password, 1000)});

    PhotoPos &pos = AlbumView.Pos;
    pos.SelLevel = QStringLiteral("C");
    pos.AlbumName = StoredName(QStringLiteral("Beach"));
    pos.SubjectName = StoredName(QStringLiteral("Sand"));
    pos.SelAlbumID = m_beach;
    pos.SelSubjectID = m_sand;
    pos.VwSequence = OrderByPicName;
    pos.VwFitting = 1;
    SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Beach"));
    SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("Sand"));
    AlbumView.DateFormat = QStringLiteral("mmmm dd, yyyy");
    AlbumView.XMargin = 3000;
    openNavigator();
    pageStartsAt(1);
    openPageWindow(1);
    if (QTest::currentTestFailed())
        return;
    runPage(PageRedisplay, LoaderStart::Unchecked);
    Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0"))->expandAll();
    SelNodeKey = QStringLiteral("S%1/%2").arg(m_beach).arg(m_sand);
}

void TestKeptInside::answerPasswords(bool give)
{
    AnswerPasswordDialogs(Password, give, m_asked);
}

void TestKeptInside::settlePage()
{
    for (int i = 0; i < 10; ++i) {
        bool fired = false;
        for (const char *name : {"Timer4", "Timer1"})
            fired = FireTimer(m_page, QLatin1String(name)) || fired;
        fired = FireTimer(m_main.get(), QStringLiteral("Timer1")) || fired;
        if (!fired)
            break;
    }
    loadToEnd();
}

void TestKeptInside::showSecretInPage()
{
    answerPasswords(true);
    QTreeWidget *outline = Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0"));
    m_page->tvPhoto_NodeClick(0, nodeTagged(outline, QStringLiteral("S%1/%2").arg(m_secret).arg(m_private)));
    settlePage();
    QVERIFY(IsOpenInRun(m_secret, m_private));
    QVERIFY2(m_page->Image1().at(0)->fileName().contains(QLatin1String("HiddenPic")),
             qPrintable(m_page->Image1().at(0)->fileName()));
}

QString TestKeptInside::settingsText()
{
    FlushSettings();
    QString text;
    // The album fixture's settings folder, beside its album folder.
    QDirIterator it(QFileInfo(m_fx->dir()).dir().filePath(QStringLiteral("settings")), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    if (text.isEmpty())
        qWarning("no settings file");
    return text;
}

// ---- the show's stop point -------------------------------------------------------------------

void TestKeptInside::showKeepsNoProtectedStopPoint_data()
{
    QTest::addColumn<bool>("inSecret"); // the album page, and the show from it, on Secret
    QTest::addColumn<bool>("storedInSecret"); // the start point stored before lies in Secret
    QTest::newRow("show of Beach") << false << false;
    QTest::newRow("show of Secret, its password given") << true << false;
    QTest::newRow("show of Secret, a start point of Secret stored before") << true << true;
}

// The show from the album, on the album's own place, stopped by a key: its stop point goes into
// the screen saver's settings, unless it lies in a protected album.
void TestKeptInside::showKeepsNoProtectedStopPoint()
{
    QFETCH(bool, inSecret);
    QFETCH(bool, storedInSecret);
    openAlbum();
    if (QTest::currentTestFailed())
        return;
    if (storedInSecret) {
        // Written before the album had its password.
        SaveSettings(QStringLiteral("ScreenSaver"), {{QStringLiteral("SSAlbum"), QStringLiteral("Secret")},
                                                     {QStringLiteral("SSSubject"), QStringLiteral("Private")},
                                                     {QStringLiteral("SSFileName"), QStringLiteral("HiddenPic2.jpg")},
                                                     {QStringLiteral("SSAlbumID"), QString::number(m_secret)},
                                                     {QStringLiteral("SSSubjectID"), QString::number(m_private)},
                                                     {QStringLiteral("SSPhotoID"), QString::number(m_hidden.at(1))},
                                                     {QStringLiteral("SSAlbumLvl"), QStringLiteral("S")}});
    }
    if (inSecret)
        showSecretInPage();
    if (QTest::currentTestFailed())
        return;
    SaveSetting(QStringLiteral("Settings"), QStringLiteral("SSSameAlbum"), QStringLiteral("1"));
    SlideFromAlbum = true;
    auto show = std::make_unique<frmSSPhoto>();
    show->show();
    show->Form_Activate();
    for (int i = 0; i < 2; ++i)
        FireTimer(show.get(), QStringLiteral("Timer1"));
    QCOMPARE(show->ShowFileName.contains(QLatin1String("HiddenPic")), inSecret);
    show->Unload();
    show.reset();

    const QString text = settingsText();
    QVERIFY(!text.isEmpty());
    if (inSecret) {
        QVERIFY2(secretNamesIn(text).isEmpty(), qPrintable(text));
    } else {
        QCOMPARE(GetSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSAlbum")), QStringLiteral("Beach"));
        QVERIFY(text.contains(QLatin1String("sea")));
    }
}

// ---- the screen saver's settings window ----------------------------------------------------------

void TestKeptInside::saverSettingsNameNoClosedAlbum_data()
{
    QTest::addColumn<bool>("storedInSecret"); // the start point stored lies in Secret
    QTest::addColumn<bool>("pickSecret");     // Change: Secret picked, its question cancelled
    QTest::newRow("start point stored in Secret") << true << false;
    QTest::newRow("Secret picked, its question cancelled") << false << true;
}

// The screen saver's own settings window (/C): a start point in the closed album Secret is
// never shown or stored by name.
void TestKeptInside::saverSettingsNameNoClosedAlbum()
{
    QFETCH(bool, storedInSecret);
    QFETCH(bool, pickSecret);
    openAlbum();
    if (QTest::currentTestFailed())
        return;
    const QString section = QStringLiteral("ScreenSaver");
    const bool secretStored = storedInSecret;
    SaveSettings(section, {{QStringLiteral("SSAlbum"), secretStored ? QStringLiteral("Secret") : QStringLiteral("Beach")},
                           {QStringLiteral("SSSubject"), secretStored ? QStringLiteral("Private") : QStringLiteral("Sand")},
                           {QStringLiteral("SSFileName"), secretStored ? QStringLiteral("HiddenPic2.jpg") : QStringLiteral("sea2.jpg")},
                           {QStringLiteral("SSAlbumID"), QString::number(secretStored ? m_secret : m_beach)},
                           {QStringLiteral("SSSubjectID"), QString::number(secretStored ? m_private : m_sand)},
                           {QStringLiteral("SSPhotoID"), QString::number(secretStored ? m_hidden.at(1) : 0)},
                           {QStringLiteral("SSAlbumLvl"), QStringLiteral("S")}});
    // The screen-saver program: its own run, no password given.
    ScreenSaverRun = true;
    SlideFromAlbum = false;
    PageModel().passwords().clear();
    answerPasswords(false);
    auto form = std::make_unique<frmSSSettings>();
    form->show();
    form->Form_Activate();
    const auto labels = [&form] {
        return QStringList{Control<QLabel>(form.get(), QStringLiteral("lblAlbum"))->text(),
                           Control<QLabel>(form.get(), QStringLiteral("lblSubject"))->text(),
                           Control<QLabel>(form.get(), QStringLiteral("lblFileName"))->text()}
            .join(QLatin1Char('|'));
    };
    QVERIFY2(secretNamesIn(labels()).isEmpty(), qPrintable(labels()));
    QCOMPARE(m_asked, 0);

    if (pickSecret) {
        // Change: the picker, Secret clicked and opened (its question cancelled), then OK.
        const QString albumTag = QStringLiteral("A%1").arg(m_secret);
        DialogDriver picker(QStringLiteral("frmSelect"),
                            {[albumTag](QWidget *dialog) {
                                 QTreeWidget *left = Control<QTreeWidget>(dialog, QStringLiteral("tvPhoto_0"));
                                 QTreeWidgetItem *album = nodeTagged(left, albumTag);
                                 QVERIFY(album);
                                 clickNode(left, album);
                                 album->setExpanded(true);
                             },
                             [](QWidget *dialog) { Control<QPushButton>(dialog, QStringLiteral("cmdOK"))->click(); }});
        Control<QPushButton>(form.get(), QStringLiteral("cmdChange"))->click();
        QVERIFY(picker.done());
        QVERIFY(m_asked >= 1);
        QVERIFY(!IsOpenInRun(m_secret, m_private));
        QVERIFY2(secretNamesIn(labels()).isEmpty(), qPrintable(labels()));
        QCOMPARE(labels(), QStringLiteral("Beach|Sand|sea2.jpg"));
    }
    Control<QPushButton>(form.get(), QStringLiteral("cmdOK"))->click();
    const QString text = settingsText();
    QVERIFY(!text.isEmpty());
    QVERIFY2(secretNamesIn(text).isEmpty(), qPrintable(text));
    // The start point picked before stays.
    if (pickSecret)
        QCOMPARE(GetSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSFileName")), QStringLiteral("sea2.jpg"));
}

// ---- the screen saver's show ---------------------------------------------------------------------

void TestKeptInside::unattendedSaver()
{
    SaveSetting(QStringLiteral("Settings"), QStringLiteral("SSSameAlbum"), QStringLiteral("0"));
    ScreenSaverRun = true;
    SlideFromAlbum = false;
    PageModel().passwords().clear();
    answerPasswords(true); // were anyone asked, the password would be given
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(false);
}

QStringList TestKeptInside::saverShows()
{
    auto show = std::make_unique<frmSSPhoto>();
    show->show();
    show->Form_Activate();
    QStringList seen;
    for (int i = 0; i < 6; ++i) {
        FireTimer(show.get(), QStringLiteral("Timer1"));
        seen << show->ShowFileName;
    }
    ShowStopping = true;
    show.reset();
    if (m_asked != 0 || !ModalSeam::history().isEmpty())
        QTest::qFail("the saver's show asked or showed a box", __FILE__, __LINE__);
    return seen;
}

// The screen saver's show (/S), its start point in Secret: nobody is asked anything, no box
// waits, Secret is passed by and the program's log says so.
void TestKeptInside::saverPassesClosedAlbumUnasked()
{
    openAlbum();
    if (QTest::currentTestFailed())
        return;
    const QString section = QStringLiteral("ScreenSaver");
    SaveSettings(section, {{QStringLiteral("SSAlbum"), QStringLiteral("Secret")},
                           {QStringLiteral("SSSubject"), QStringLiteral("Private")},
                           {QStringLiteral("SSFileName"), QStringLiteral("HiddenPic1.jpg")},
                           {QStringLiteral("SSAlbumID"), QString::number(m_secret)},
                           {QStringLiteral("SSSubjectID"), QString::number(m_private)},
                           {QStringLiteral("SSPhotoID"), QString::number(m_hidden.at(0))},
                           {QStringLiteral("SSAlbumLvl"), QStringLiteral("C")}});
    unattendedSaver();
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("A protected album or subject (album %1, subject 0) was "
                                                              "passed by: its password is not asked here.")
                                                   .arg(m_secret)));
    const QStringList seen = saverShows();
    QVERIFY2(secretNamesIn(seen.join(QLatin1Char(','))).isEmpty(), qPrintable(seen.join(QLatin1Char(','))));
    QVERIFY2(seen.join(QLatin1Char(',')).contains(QLatin1String("sea")), qPrintable(seen.join(QLatin1Char(','))));
}

// The screen saver's show over an album whose password rows cannot be read: no box waits for
// an answer nobody is there to give, the log says why, and nothing protected is shown.
void TestKeptInside::saverShowsOnWithPasswordsUnread()
{
    openAlbum();
    if (QTest::currentTestFailed())
        return;
    FixtureExecute(m_fx->db(), QStringLiteral("ALTER TABLE ProtectedAlbumSubject RENAME TO Unreadable"));
    SaveSettings(QStringLiteral("ScreenSaver"), {{QStringLiteral("SSAlbumLvl"), QStringLiteral("C")}});
    unattendedSaver();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The album's passwords could not be read \\(.*\\): "
                                                                         "nothing a password may protect is shown\\.$")));
    const QStringList seen = saverShows();
    QVERIFY2(secretNamesIn(seen.join(QLatin1Char(','))).isEmpty(), qPrintable(seen.join(QLatin1Char(','))));
}

// Album Mixed in the outline: its first subject (Locked) has a password of its own, its second
// (Open) none. The album opens at Open without a question.
void TestKeptInside::albumOpensAtItsFirstOpenSubject()
{
    openAlbum();
    if (QTest::currentTestFailed())
        return;
    answerPasswords(false);
    QTreeWidget *outline = Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0"));
    QTreeWidgetItem *mixed = nodeTagged(outline, QStringLiteral("A%1").arg(m_mixed));
    QVERIFY(mixed);
    QCOMPARE(NodeTag(mixed->child(0)), QStringLiteral("S%1/%2").arg(m_mixed).arg(m_locked));
    m_page->tvPhoto_NodeClick(0, mixed);
    settlePage();
    QCOMPARE(m_asked, 0);
    QVERIFY2(m_page->Image1().at(0)->fileName().endsWith(QLatin1String("mixed1.jpg")),
             qPrintable(m_page->Image1().at(0)->fileName()));
    QCOMPARE(AlbumView.Pos.SelLevel, QStringLiteral("A"));
    QCOMPARE(AlbumView.Pos.SelSubjectID, m_open);
    QVERIFY(!IsOpenInRun(m_mixed, m_locked));
}

// ---- the wallpaper ---------------------------------------------------------------------------------

void TestKeptInside::protectedPictureNeverTheWallpaper_data()
{
    QTest::addColumn<bool>("inSecret");
    QTest::newRow("Beach's picture") << false;
    QTest::newRow("Secret's picture, its password given") << true;
}

// The picture popup's "Set Photo to Wallpaper > Tile" on the page's picture.
void TestKeptInside::protectedPictureNeverTheWallpaper()
{
    QFETCH(bool, inSecret);
    qputenv("XDG_DATA_HOME", m_out->filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    const auto envBack = qScopeGuard([] {
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("XDG_CURRENT_DESKTOP");
    });
    QStringList ran;
    DesktopWallpaper::runner = [&ran](const DesktopWallpaper::Command &command) {
        ran << command.program;
        DesktopWallpaper::Outcome outcome;
        outcome.exitCode = 0;
        return outcome;
    };
    openAlbum();
    if (QTest::currentTestFailed())
        return;
    InstallWallpaperHooks();
    if (inSecret)
        showSecretInPage();
    if (QTest::currentTestFailed())
        return;
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    AlbumView.SelCell = 0;
    PostViewerCommand(VcWallpaperTile, m_page);
    FireTimer(m_page, QStringLiteral("Timer4"));
    QCOMPARE(QFileInfo::exists(WallpaperFile()), !inSecret);
    QCOMPARE(ran.isEmpty(), inSecret);
    QCOMPARE(ModalTextsOf(QStringLiteral("msg")), inSecret ? QStringList{ProtectedWallpaperText} : QStringList());
}

// ---- the clipboard ---------------------------------------------------------------------------------

void TestKeptInside::clipboardLetsGoOfProtectedPicture_data()
{
    QTest::addColumn<bool>("copySecret");   // Secret's picture copied, else Beach's
    QTest::addColumn<bool>("otherSince");   // a text copied after it
    QTest::addColumn<bool>("pictureStays"); // once the page has left Secret
    QTest::newRow("Secret's picture") << true << false << false;
    QTest::newRow("Secret's picture, a text copied since") << true << true << false;
    QTest::newRow("Beach's picture") << false << false << true;
}

// The picture popup's "Copy > Whole Photo", then the page goes from Secret to another album.
void TestKeptInside::clipboardLetsGoOfProtectedPicture()
{
    QFETCH(bool, copySecret);
    QFETCH(bool, otherSince);
    QFETCH(bool, pictureStays);
    openAlbum();
    if (QTest::currentTestFailed())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    AlbumView.SelCell = 0;
    // The cell's picture is read on a worker: Copy copies it once it is there.
    const auto pictureThere = [this] { return m_page->Image1().at(0)->hasPicture(); };
    if (!copySecret) {
        QTRY_VERIFY(pictureThere());
        PostViewerCommand(VcCopyPicture, m_page);
        FireTimer(m_page, QStringLiteral("Timer4"));
        QVERIFY(!clipboard->image().isNull());
    }
    showSecretInPage();
    if (QTest::currentTestFailed())
        return;
    if (copySecret) {
        QTRY_VERIFY(pictureThere());
        PostViewerCommand(VcCopyPicture, m_page);
        FireTimer(m_page, QStringLiteral("Timer4"));
        QVERIFY(!clipboard->image().isNull());
    }
    if (otherSince)
        clipboard->setText(QStringLiteral("a note of the user's"));

    // Mixed's open subject clicked in the outline: the page leaves Secret.
    QTreeWidget *outline = Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0"));
    m_page->tvPhoto_NodeClick(0, nodeTagged(outline, QStringLiteral("S%1/%2").arg(m_mixed).arg(m_open)));
    settlePage();
    QVERIFY2(m_page->Image1().at(0)->fileName().contains(QLatin1String("mixed1")),
             qPrintable(m_page->Image1().at(0)->fileName()));
    QCOMPARE(!clipboard->image().isNull(), pictureStays);
    QCOMPARE(clipboard->text(), otherSince ? QStringLiteral("a note of the user's") : QString());
}

// ---- copy and export -------------------------------------------------------------------------------

void TestKeptInside::copySaysWhatItLeftOut_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("album"); // "Secret" or "Mixed"
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("copied");
    const QString nothing = QStringLiteral("Nothing was copied: Secret is protected and its password was not given.");
    QTest::newRow("copy to a folder, Secret") << "frmCopyImages" << "Secret" << nothing << QStringList();
    QTest::newRow("CD export, Secret") << "frmCreateCD" << "Secret" << nothing << QStringList();
    QTest::newRow("copy to a folder, Mixed")
        << "frmCopyImages" << "Mixed"
        << QStringLiteral("Copying photos and movies is not complete.\r\nMixed - Locked is protected and its password "
                          "was not given: its photos and movies were not copied.")
        << QStringList{QStringLiteral("Mixed/Open/mixed1.jpg")};
}

// The copy dialog and the CD dialog on an album whose password question is cancelled: asked once
// for the album (Secret has two subjects with files), they say what they left out and why.
void TestKeptInside::copySaysWhatItLeftOut()
{
    QFETCH(QString, form);
    QFETCH(QString, album);
    QFETCH(QString, message);
    QFETCH(QStringList, copied);
    openAlbum();
    if (QTest::currentTestFailed())
        return;
    answerPasswords(false);
    const bool secret = album == QLatin1String("Secret");
    AlbumView.Pos.SelLevel = QStringLiteral("A");
    AlbumView.Pos.SelAlbumID = secret ? m_secret : m_mixed;
    AlbumView.Pos.SelSubjectID = 0;
    SetViewCurrent(AlbumView.CurAlbumName, album);
    FormMode = DmNormal;
    ViewerPackage::unpack = [](const QString &folder, QString &reason) { return LayDownDatabases(folder, reason); };
    const QString target = m_out->filePath(QStringLiteral("Copy"));
    QDir().mkpath(target);
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    if (form == QLatin1String("frmCopyImages")) {
        frmCopyImages dialog;
        dialog.Form_Activate();
        QVERIFY(dialog.findChild<FolderList *>(QStringLiteral("dirList"))->setPath(target));
        dialog.StartCopyImages();
    } else {
        frmCreateCD dialog;
        dialog.findChild<QLineEdit *>(QStringLiteral("txtPath"))->setText(target);
        dialog.CreateDistributionCD();
    }
    QCOMPARE(m_asked, 1);
    const QStringList said = ModalTextsOf(QStringLiteral("msg"));
    QVERIFY(!said.isEmpty());
    QCOMPARE(said.last(), message);
    for (const QString &text : said)
        QVERIFY2(!text.contains(QLatin1String("uccessfully")), qPrintable(text));
    // Files only (the CD's viewer package, when one was laid, holds no file of the album).
    QStringList files;
    for (const QString &file : filesUnder(target)) {
        if (file.startsWith(album + QLatin1Char('/')))
            files << file;
    }
    QCOMPARE(files, copied);
    if (secret)
        QCOMPARE(filesUnder(target), QStringList());
}

// ---- the album folder ------------------------------------------------------------------------------

// A new user's first start under the usual umask: the album folder the program makes is its
// user's alone, and so are the databases the installation lays into it.
void TestKeptInside::firstRunFolderIsPrivate()
{
    const mode_t umaskBefore = ::umask(022);
    const auto umaskBack = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    const QString album = m_out->filePath(QStringLiteral("data/Mnemora82"));
    QVERIFY(KeepAlbumFolderPrivate(album));
    QCOMPARE(modeOf(album), 0700);
    const QString source = qEnvironmentVariable("MNEMORA_SOURCE_DIR");
    QString reason;
    QVERIFY2(InstallInto(album, source + QStringLiteral("/data/shipped"), source + QStringLiteral("/data/help/Help.topics"),
                         reason),
             qPrintable(reason));
    QCOMPARE(modeOf(album), 0700);
    QCOMPARE(modeOf(album + QStringLiteral("/PhotoDB.mdb")), 0600);
    QCOMPARE(modeOf(album + QStringLiteral("/PhoHlpDB.MDB")), 0600);
    // The address book's template is a database of the album's too.
    QCOMPARE(modeOf(album + QStringLiteral("/Address.mdb")), 0600);
    // The engine's journal and log take the database's own.
    {
        DatabasePtr db = Database::open(album + QStringLiteral("/PhotoDB.mdb"), false, false);
        db->useWriteAheadLog();
        db->execute(QStringLiteral("CREATE TABLE Written (x)"));
        QCOMPARE(modeOf(album + QStringLiteral("/PhotoDB.mdb-wal")), 0600);
        db->close();
    }
}

// An album folder made before, under the usual umask: the start takes the group's and others'
// permissions from the folder and its databases, and touches nothing else, inside or out.
void TestKeptInside::existingFolderTightenedInsideOnly()
{
    const QString album = m_out->filePath(QStringLiteral("album"));
    const QString outside = m_out->filePath(QStringLiteral("outside.txt"));
    QVERIFY(QDir().mkpath(album + QStringLiteral("/Pics")));
    const auto write = [](const QString &path, int mode) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(mode)), 0);
    };
    write(album + QStringLiteral("/PhotoDB.mdb"), 0644);
    write(album + QStringLiteral("/PhotoDB.mdb-wal"), 0664);
    write(album + QStringLiteral("/PhotoDB.mdb-wal.kept"), 0644);
    write(album + QStringLiteral("/PhotoDB.mdb-wal.kept-2"), 0644);
    write(album + QStringLiteral("/Address.mdb"), 0644);
    write(album + QStringLiteral("/PhoHlpDB.MDB"), 0444); // the user's own read-only choice
    write(album + QStringLiteral("/Pics/sea1.jpg"), 0644);
    write(album + QStringLiteral("/notes.txt"), 0644);
    write(outside, 0644);
    QVERIFY(QFile::link(outside, album + QStringLiteral("/PhotoDB.mdb-shm")));
    QCOMPARE(::chmod(QFile::encodeName(album).constData(), 0755), 0);
    QCOMPARE(::chmod(QFile::encodeName(album + QStringLiteral("/Pics")).constData(), 0755), 0);

    QVERIFY(KeepAlbumFolderPrivate(album));
    QCOMPARE(modeOf(album), 0700);
    QCOMPARE(modeOf(album + QStringLiteral("/PhotoDB.mdb")), 0600);
    QCOMPARE(modeOf(album + QStringLiteral("/PhotoDB.mdb-wal")), 0600);
    QCOMPARE(modeOf(album + QStringLiteral("/PhotoDB.mdb-wal.kept")), 0600);
    QCOMPARE(modeOf(album + QStringLiteral("/PhotoDB.mdb-wal.kept-2")), 0600);
    QCOMPARE(modeOf(album + QStringLiteral("/Address.mdb")), 0600);
    QCOMPARE(modeOf(album + QStringLiteral("/PhoHlpDB.MDB")), 0400);
    QCOMPARE(modeOf(album + QStringLiteral("/Pics/sea1.jpg")), 0644);
    QCOMPARE(modeOf(album + QStringLiteral("/notes.txt")), 0644);
    QCOMPARE(modeOf(outside), 0644);
    QCOMPARE(modeOf(album + QStringLiteral("/Pics")), 0755);
}

// The exit's compaction puts a new file in the album's place: it keeps the album's permissions.
void TestKeptInside::compactedAlbumStaysPrivate()
{
    const mode_t umaskBefore = ::umask(022);
    const auto umaskBack = qScopeGuard([umaskBefore] { ::umask(umaskBefore); });
    const QString album = m_out->filePath(QStringLiteral("album"));
    QVERIFY(KeepAlbumFolderPrivate(album));
    QString reason;
    QVERIFY2(LayDownDatabases(album, reason), qPrintable(reason));
    QCOMPARE(modeOf(album + QStringLiteral("/PhotoDB.mdb")), 0600);
    const StepResult compacted =
        CompactDatabaseFile(album, QStringLiteral("PhotoDB.mdb"), QStringLiteral("PhotoDB2.MDB"), QStringLiteral("PhotoDB.MD2"));
    QVERIFY2(compacted.ok(), qPrintable(compacted.text()));
    QCOMPARE(modeOf(album + QStringLiteral("/PhotoDB.mdb")), 0600);
}

QTEST_MAIN(TestKeptInside)
#include "tst_keptinside.moc"
