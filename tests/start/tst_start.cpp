// The album program's start procedure on a new user's album folder.

#include "CurrentItemWrites.h"
#include "ThreadClock.h"
#include "FixturePermit.h"
#include "StartSteps.h"
#include "DamagedAlbum.h"
#include "FolderSnapshot.h"
#include "FormTesting.h"
#include "WindowStretch.h"
#include "PagePosts.h"

#include "data/AccessCommon.h"
#include "data/AlbumCheck.h"
#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "data/EndProgram.h"
#include "runtime/Global.h"
#include "installer/Installation.h"
#include "data/PhotoPage.h"
#include "platform/forms/FormTimer.h"
#include "platform/picture/DecodedCache.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/PasswordHash.h"
#include "platform/base/Settings.h"
#include "runtime/WindowHooks.h"
#include "shell/MainFlow.h"
#include "shell/StartUpSettings.h"
#include "shell/frmMain.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QThread>
#include <QTextEdit>
#include <QTreeWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <functional>

#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>

class TestStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void globalsStartEmpty();
    void albumFolderFromEnvironment_data();
    void albumFolderFromEnvironment();
    void startOnNewFolder();
    void startKeepsSavedMusicFolderAndRewritesScreenSaverPath();
    void markerOnlyInNewFolder_data();
    void markerOnlyInNewFolder();
    void firstStartOffersTheScanOnce_data();
    void firstStartOffersTheScanOnce();
    void firstStartOnADamagedAlbumOffersNoScan();
    void startRemovesCompactionLeftovers();
    void lockNameThatIsNoFileEndsTheStart_data();
    void lockNameThatIsNoFileEndsTheStart();
    void firstPictureReadWhileTheWindowsAreMade_data();
    void firstPictureReadWhileTheWindowsAreMade();
    void foreignDatabaseIsNotUpgraded();
    void damagedAlbumStartsReadOnly();
    void lostHelpLeavesTheAlbumOpen_data();
    void lostHelpLeavesTheAlbumOpen();
    void fullDiskAtStartLeavesNothingBeside_data();
    void fullDiskAtStartLeavesNothingBeside();
    void damagedAlbumPagesAndCloses_data();
    void damagedAlbumPagesAndCloses();
    void startInClosedAlbumShowsFirstOpenFile_data();
    void startInClosedAlbumShowsFirstOpenFile();
    void windowMadeOnceItsLibrariesHaveLoaded();
    void startStepsKeepTheWindowTurning();
    void closeDuringTheStartWaitsForItsSteps_data();
    void closeDuringTheStartWaitsForItsSteps();
    void windowGoneDuringTheStartRunsNoStep();
    void clickDuringTheStartIsDropped();

private:
    // A returning user's album folder: laid down by a first start that was then closed.
    QString returningAlbum(const QString &name);
    // An album folder of both databases laid down, the album database then replaced by what
    // make() writes at its path; returns that path.
    QString albumWith(const QString &name, const std::function<bool(const QString &path)> &make);
    void closeAlbum();
    QString albumPath(const QString &name) const { return m_tmp.filePath(QStringLiteral("album/") + name); }
    QTemporaryDir m_tmp;
    QString m_startCwd;
};

void TestStart::initTestCase()
{
    QVERIFY(m_tmp.isValid());
    m_startCwd = QDir::currentPath();
    // Keep the user's own settings, data and cache folders untouched.
    SetSettingsFolder(m_tmp.filePath(QStringLiteral("settings")));
    qputenv("XDG_DATA_HOME", m_tmp.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", m_tmp.filePath(QStringLiteral("cache")).toLocal8Bit());
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    QString installer = qEnvironmentVariable("MNEMORA_INSTALLER");
    if (installer.isEmpty())
        installer = QCoreApplication::applicationDirPath() + QStringLiteral("/../../") + QLatin1String(Installation::ProgramName);
    Installation::setProgram(installer);
}

void TestStart::cleanup()
{
    delete MainForm.data();
    PhotoForm = nullptr;
    PageRows().RsAlbum.reset();
    PageRows().RsPhoto.reset();
    if (AlbumView.DbPhoto || AlbumView.DbHelp) {
        qint16 status = 0;
        QString message;
        CloseDatabases(status, message);
    }
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    // A case that closed its main window leaves the exit asked for.
    ClosingDown = false;
    // What the last case's page showed and passed by is no new run's: a program starts without it.
    PageModel().reset();
    SetViewCurrent(AlbumView.CurPicTag, QString());
    SelNodeKey.clear();
    RunPasswords() = AlbumPasswords();
    QDir::setCurrent(m_startCwd);
    qunsetenv("MNEMORA_ALBUM_DIR");
}

// Before the start procedure every shared variable holds its zero value: the filtered
// navigator tells its refusal paths apart by the empty SelNodeKey, and the album program is
// never the screen saver. Runs before any Main() of this test.
void TestStart::globalsStartEmpty()
{
    QVERIFY(AlbumDir.isEmpty());
    QVERIFY(DBName.isEmpty());
    QVERIFY(TempDir.isEmpty());
    QVERIFY(AlbumView.UserName.isEmpty());
    QVERIFY(SelNodeKey.isEmpty());
    QVERIFY(!ScreenSaverRun);
    QCOMPARE(PostedPageCodes(), QList<int>());
    QCOMPARE(PendingMainAction, qint16(0));
    QCOMPARE(AlbumView.SelCell, qint16(0));
    QCOMPARE(TwipsPerPixel, 0.0f);
    QVERIFY(!PageRows().BmPhoto.has_value());
    QVERIFY(!PageRows().RsPhoto);
    QVERIFY(AlbumView.Pos.SelLevel.isEmpty());
    QVERIFY(PickPos.SelLevel.isEmpty());
    QCOMPARE(PickPos.PageCmd, qint16(0));
    QVERIFY(MainForm.isNull());
    QVERIFY(AdrNode == nullptr);
}

void TestStart::albumFolderFromEnvironment_data()
{
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("expected");

    QTest::newRow("trailing separator dropped") << albumPath(QStringLiteral("a/")) << albumPath(QStringLiteral("a"));
    QTest::newRow("cleaned") << albumPath(QStringLiteral("x/../b")) << albumPath(QStringLiteral("b"));
    QTest::newRow("unset: per-user data folder") << QString()
                                                  << m_tmp.filePath(QStringLiteral("data/Mnemora82"));
}

void TestStart::albumFolderFromEnvironment()
{
    QFETCH(QString, env);
    QFETCH(QString, expected);
    if (env.isEmpty())
        qunsetenv("MNEMORA_ALBUM_DIR");
    else
        qputenv("MNEMORA_ALBUM_DIR", env.toLocal8Bit());
    QCOMPARE(DefaultAlbumDir(), expected);
}

void TestStart::startOnNewFolder()
{
    const QString album = albumPath(QStringLiteral("new user"));
    QVERIFY(!QFileInfo::exists(album));
    qputenv("MNEMORA_ALBUM_DIR", album.toLocal8Bit());

    RunMain();

    QCOMPARE(AlbumDir, album);
    QVERIFY(QFileInfo(album).isDir());
    QCOMPARE(QDir::currentPath(), album);
    QCOMPARE(StartDir, album);
    QCOMPARE(DBName, QStringLiteral("PhotoDB.mdb"));
    QCOMPARE(AlbumView.BgMusicDir, album + QStringLiteral("/MUSIC/"));
    QCOMPARE(TwipsPerPixel, 15.0f);
    QCOMPARE(DslySpeed, 3000.0f);
    QVERIFY(TempDir.endsWith(QLatin1Char('/')));
    QVERIFY(QFileInfo(TempDir).isDir());
    QVERIFY(!AlbumView.UserName.trimmed().isEmpty());
    QVERIFY(AlbumView.UserName.size() <= 30);
    QCOMPARE(GetSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSAppPath")), album);

    // A new user's folder gets the installer's marker; the main window's first activation has
    // the installer lay both databases down and opens them without a word.
    QVERIFY(QFileInfo(album + QStringLiteral("/Quenby.exe")).isFile());
    QVERIFY(!QFileInfo::exists(album + QStringLiteral("/PhotoDB.mdb")));
    auto *main = qobject_cast<frmMain *>(MainForm.data());
    QVERIFY(main);
    RunFirstActivation(main);
    QVERIFY2(ModalSeam::history().isEmpty(),
             qPrintable(ModalSeam::history().isEmpty() ? QString() : ModalSeam::history().last().text));
    QVERIFY(QFileInfo(album + QStringLiteral("/PhotoDB.mdb")).isFile());
    QVERIFY(QFileInfo(album + QStringLiteral("/PhoHlpDB.MDB")).isFile());
    QCOMPARE(RetCode, qint16(0));
    QVERIFY(PhotoForm);

    auto *window = qobject_cast<QMainWindow *>(MainForm.data());
    QVERIFY(window);
    QCOMPARE(window->objectName(), QStringLiteral("frmMain"));
    QCOMPARE(window->windowTitle(), QStringLiteral("Vantrel Mnemora V8.2"));
    QVERIFY(window->isVisible());
    QVERIFY(window->grab().save(m_tmp.filePath(QStringLiteral("frmMain.png"))));
}

void TestStart::startKeepsSavedMusicFolderAndRewritesScreenSaverPath()
{
    const QString album = albumPath(QStringLiteral("second"));
    qputenv("MNEMORA_ALBUM_DIR", album.toLocal8Bit());
    SaveSetting(QStringLiteral("startup"), QStringLiteral("bgmusicdir"), QStringLiteral("/srv/music/"));
    SaveSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSAppPath"), QStringLiteral("/somewhere/else"));

    // The start writes the settings file on the settings' writer: the window's thread, which
    // makes the windows meanwhile, never waits for the file to reach the disk.
    QThread *const window = QThread::currentThread();
    std::atomic<int> writesOnWindow{0};
    SetSettingsWriteObserver([&] {
        if (QThread::currentThread() == window)
            ++writesOnWindow;
    });
    const auto noObserver = qScopeGuard([] { SetSettingsWriteObserver({}); });

    RunMain();

    QCOMPARE(AlbumView.BgMusicDir, QStringLiteral("/srv/music/"));
    // Read at once, as every later reader of this run does.
    QCOMPARE(GetSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSAppPath")), album);
    FlushSettings();
    QCOMPARE(writesOnWindow.load(), 0);
    // Written: read back from the store with nothing left pending.
    QCOMPARE(GetSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSAppPath")), album);
    DeleteSetting(QStringLiteral("StartUp"), QStringLiteral("BgMusicDir"));
}

void TestStart::markerOnlyInNewFolder_data()
{
    QTest::addColumn<QString>("database"); // "", "file" or "dangling link"
    QTest::addColumn<QByteArray>("marker"); // empty: none before the start
    QTest::addColumn<bool>("markerAfter");

    QTest::newRow("new folder") << QString() << QByteArray() << true;
    QTest::newRow("marker already there") << QString() << QByteArray("left by an earlier start") << true;
    QTest::newRow("album database there") << QStringLiteral("file") << QByteArray() << false;
    // A link leading nowhere is named at the first activation, never installed over.
    QTest::newRow("album database a dangling link") << QStringLiteral("dangling link") << QByteArray() << false;
}

// The marker is laid only where neither it nor the album database is, and never rewritten.
void TestStart::markerOnlyInNewFolder()
{
    QFETCH(QString, database);
    QFETCH(QByteArray, marker);
    QFETCH(bool, markerAfter);
    const QString album = albumPath(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(album));
    if (database == QLatin1String("file")) {
        QFile db(album + QStringLiteral("/PhotoDB.mdb"));
        QVERIFY(db.open(QIODevice::WriteOnly));
    } else if (!database.isEmpty()) {
        QVERIFY(QFile::link(m_tmp.filePath(QStringLiteral("gone/PhotoDB.mdb")), album + QStringLiteral("/PhotoDB.mdb")));
    }
    if (!marker.isEmpty()) {
        QFile file(album + QStringLiteral("/Quenby.exe"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(marker), marker.size());
    }
    qputenv("MNEMORA_ALBUM_DIR", album.toLocal8Bit());

    RunMain();

    QCOMPARE(QFileInfo(album + QStringLiteral("/Quenby.exe")).isFile(), markerAfter);
    if (markerAfter) {
        QFile file(album + QStringLiteral("/Quenby.exe"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), marker);
    }
    QVERIFY(ModalSeam::history().isEmpty());
}

namespace {

const QString ScanQuestion = QStringLiteral("The program is ready to scan your PC for the photos and movies, ");

int scanQuestionsAsked()
{
    int asked = 0;
    for (const ModalRequest &r : ModalSeam::history())
        asked += r.kind == QLatin1String("msg") && r.text.startsWith(ScanQuestion) ? 1 : 0;
    return asked;
}

int scanDialogsShown()
{
    int shown = 0;
    for (const ModalRequest &r : ModalSeam::history())
        shown += r.kind == QLatin1String("frmScanGraphics") ? 1 : 0;
    return shown;
}

// An installer at script that runs the real one, then puts the album database at database in the
// place of the one it laid down. False when the script could not be written.
bool installerLayingDown(const QString &script, const QString &installer, const QString &database)
{
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("#!/bin/sh\neval dir=\\${$#}\n\"" + installer.toUtf8() + "\" \"$@\" || exit $?\n"
            "cp \"" + database.toUtf8() + "\" \"$dir/PhotoDB.mdb\"\n");
    f.close();
    return f.error() == QFileDevice::NoError && f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}

// The page window's and the main window's timers, as their ticks come, until enough says so
// (told whether the last round fired one). A round that fired none waits for a timer to be
// started again (by a worker's result) or for enough. A minute ends the firing at the most, and
// the test's own checks then fail.
void fireStartTimers(QObject *main, const std::function<bool(bool fired)> &enough)
{
    const QList<QPair<QObject *, QString>> timers{{PhotoForm.data(), QStringLiteral("Timer1")},
                                                  {main, QStringLiteral("Timer1")},
                                                  {PhotoForm.data(), QStringLiteral("Timer2")}};
    const auto anyStarted = [&timers] {
        for (const auto &[form, name] : timers) {
            if (Control<FormTimer>(form, name)->isEnabled())
                return true;
        }
        return false;
    };
    const QDeadlineTimer end(60000);
    bool fired = true;
    while (!enough(fired)) {
        fired = false;
        for (const auto &[form, name] : timers) {
            if (FireTimer(form, name))
                fired = true;
        }
        QCoreApplication::processEvents();
        if (end.hasExpired())
            return;
        if (!fired && !QTest::qWaitFor([&] { return anyStarted() || enough(false); }, int(end.remainingTime())))
            return;
    }
}

} // namespace

void TestStart::firstStartOffersTheScanOnce_data()
{
    QTest::addColumn<bool>("emptyAlbum"); // the first page has no row to show
    QTest::addColumn<QString>("shown");   // the file of the first cell, after the album folder

    QTest::newRow("sample album") << false << QStringLiteral("Sample1/Winter2.jpg");
    QTest::newRow("no rows at all") << true << QString();
}

// A new user's first start: the installer lays the folder out, the first page shows the sample
// picture, and at the end of that page the computer-wide scan is offered, once. Answered No, a
// later Album > Scan opens as a scan of the user's own choice.
void TestStart::firstStartOffersTheScanOnce()
{
    QFETCH(bool, emptyAlbum);
    QFETCH(QString, shown);
    ResetForTest();
    ModalSeam::setAutoAnswer(true, 1);
    const QString album = albumPath(QStringLiteral("first ") + QString::fromLatin1(QTest::currentDataTag()));
    qputenv("MNEMORA_ALBUM_DIR", album.toLocal8Bit());
    const QString installer = Installation::program();
    if (emptyAlbum) {
        // The real installer, then an album database without a row in its place.
        const QString fresh = m_tmp.filePath(QStringLiteral("fresh"));
        QVERIFY(QDir().mkpath(fresh));
        QString reason;
        if (!QFileInfo::exists(fresh + QStringLiteral("/PhotoDB.mdb")))
            QVERIFY2(LayDownDatabases(fresh, reason), qPrintable(reason));
        const QString script = m_tmp.filePath(QStringLiteral("empty-installer.sh"));
        QVERIFY(installerLayingDown(script, installer, fresh + QStringLiteral("/PhotoDB.mdb")));
        Installation::setProgram(script);
    }
    // The question is answered No, once the page shows what it shows; every other box Yes.
    QString pageShows;
    ModalSeam::setHandler(QStringLiteral("msg"), [&pageShows](const ModalRequest &r, const std::function<int()> &) {
        if (!r.text.startsWith(ScanQuestion))
            return 1;
        pageShows = AlbumView.SelFilePath;
        return 2;
    });
    DialogDriver scan(QStringLiteral("frmScanGraphics"), {});

    RunMain();
    auto *main = qobject_cast<QMainWindow *>(MainForm.data());
    QVERIFY(main);
    RunFirstActivation(qobject_cast<frmMain *>(main));
    Installation::setProgram(installer);
    QVERIFY(PhotoForm);
    QVERIFY(FirstRunScan);

    // The page window's and the main window's timers, as their ticks come, until the page ends.
    fireStartTimers(main, [](bool) { return scanDialogsShown() > 0; });
    QCOMPARE(scanDialogsShown(), 1);
    QCOMPARE(scanQuestionsAsked(), 1);
    QVERIFY(!FirstRunScan);
    QVERIFY(!AlbumView.PageLoading);
    if (shown.isEmpty())
        QVERIFY2(pageShows.isEmpty(), qPrintable(pageShows));
    else
        QCOMPARE(pageShows, shown);

    // Album > Scan: the user's own choice, no question.
    bool normal = false;
    DialogDriver again(QStringLiteral("frmScanGraphics"), {[&](QWidget *form) {
        normal = Control<QPushButton>(form, QStringLiteral("cmdStart"))->isEnabled() && form->isVisible();
        Control<QPushButton>(form, QStringLiteral("cmdCancel"))->click();
    }});
    QAction *scanItem = main->findChild<QAction *>(QStringLiteral("Alb_Scan"));
    QVERIFY(scanItem);
    scanItem->trigger();
    QVERIFY(again.done());
    QVERIFY(normal);
    QCOMPARE(scanDialogsShown(), 2);
    QCOMPARE(scanQuestionsAsked(), 1);
    ModalSeam::setHandler(QStringLiteral("msg"), {});
}

// A first start whose installer leaves an album database with a damaged schema text (a copy
// gone wrong): the album is shown read-only from memory, the damage is said with the offer of a
// repaired copy, and at the end of the first page the scan of the computer, whose adding could
// not be written, is not offered. Before, its dialog came up over the read-only album.
void TestStart::firstStartOnADamagedAlbumOffersNoScan()
{
    ResetForTest();
    ModalSeam::setAutoAnswer(true, 2); // no repaired copy
    const QString album = albumPath(QStringLiteral("first start, damaged"));
    qputenv("MNEMORA_ALBUM_DIR", album.toLocal8Bit());
    const QString damaged = m_tmp.filePath(QStringLiteral("damaged schema"));
    QVERIFY(QDir().mkpath(damaged));
    QString reason;
    QVERIFY2(LayDownDatabases(damaged, reason), qPrintable(reason));
    const QString source = damaged + QStringLiteral("/PhotoDB.mdb");
    QVERIFY(DamagedAlbum::fillAlbum(source));
    QByteArray bytes = DamagedAlbum::readAll(source);
    const QByteArray statement("CREATE TABLE Photo (");
    const qsizetype at = bytes.indexOf(statement);
    QVERIFY(at >= 0);
    bytes[at + statement.size() - 1] = '{';
    QVERIFY(DamagedAlbum::writeAll(source, bytes));
    QVERIFY2(DamagedAlbum::integrity(source).contains(QLatin1String("malformed database schema")),
             qPrintable(DamagedAlbum::integrity(source)));
    // The real installer, then the damaged database in its place.
    const QString installer = Installation::program();
    const QString script = m_tmp.filePath(QStringLiteral("damaged-installer.sh"));
    QVERIFY(installerLayingDown(script, installer, source));
    Installation::setProgram(script);
    const auto restore = qScopeGuard([installer] {
        Installation::setProgram(installer);
        FirstRunScan = false;
        AlbumView.ReadOnlyDB = false;
        ReadOnlyReason.clear();
    });
    DialogDriver scan(QStringLiteral("frmScanGraphics"), {});

    RunMain();
    auto *main = qobject_cast<frmMain *>(MainForm.data());
    QVERIFY(main);
    RunFirstActivation(main);
    QVERIFY(PhotoForm);
    QVERIFY(FirstRunScan);
    QVERIFY(AlbumView.ReadOnlyDB);
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 1);
    QVERIFY2(ModalRequestsOf(QStringLiteral("msg")).first().text.contains(QLatin1String("is damaged")),
             qPrintable(ModalRequestsOf(QStringLiteral("msg")).first().text));

    // The page window's loader, where the offer comes at the page's end, and the main window's
    // timer, as their ticks come, until the page has ended and nothing is left to do.
    fireStartTimers(main, [](bool fired) { return !fired && !AlbumView.PageLoading; });
    QVERIFY(!AlbumView.PageLoading);
    const QString shown = Control<QLineEdit>(PhotoForm, QStringLiteral("lblFileName"))->text();
    QVERIFY2(shown.contains(QLatin1String("img0000.jpg")), qPrintable(shown));
    QCOMPARE(scanDialogsShown(), 0);
    QCOMPARE(scanQuestionsAsked(), 0);
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 1);
    closeAlbum();
    QVERIFY(DamagedAlbum::readAll(album + QStringLiteral("/PhotoDB.mdb")) == bytes);
}

// A kill during the compaction at the last exit left its compacted copy (a 117 MB one, on a big
// album) and the copy's journal in the album folder: the next start removes them, and nothing
// else, whatever its name looks like.
void TestStart::startRemovesCompactionLeftovers()
{
    const QString album = albumPath(QStringLiteral("after a kill"));
    QVERIFY(QDir().mkpath(album + QStringLiteral("/PhoHlpDB.MD2")));
    const QStringList leftovers{"PhotoDB2.MDB", "PhotoDB2.MDB-journal", "PhotoDB.MD2", "PhoHlpDB2.MDB",
                                "PhoHlpDB2.MDB-wal"};
    const QStringList kept{"PhotoDB.mdb", "photodb2.mdb", "PhotoDB3.MDB", "PhotoDB2.MDB.jpg", "My PhotoDB2.MDB"};
    for (const QString &name : leftovers + kept) {
        QFile file(album + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(1024, 'c')) == 1024);
    }
    // What a copy, a replacement or a file kept aside that a kill cut short leaves, in the
    // album folder and its picture folders; the user's own hidden files stay.
    QVERIFY(QDir().mkpath(album + QStringLiteral("/Sample1/inner")));
    const QStringList written{".mnemora-0a1b2c3d.part", "Sample1/.mnemora-deadbeef.aside",
                              "Sample1/.Winter2.jpg.1234abcd.part", "Sample1/inner/.Winter2.jpg.replaced0",
                              ".SaveAddr.mdb.00ff00ff.part-journal"};
    const QStringList ownHidden{".hidden", "Sample1/.Winter2.jpg.part", "Sample1/.mnemora-notours.part",
                                "Sample1/inner/.Winter2.jpg.replaced"};
    for (const QString &name : written + ownHidden) {
        QFile file(album + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(QByteArray(1024, 'w')) == 1024);
        QVERIFY(file.flush());
        // Left by an earlier run.
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
    }
    qputenv("MNEMORA_ALBUM_DIR", album.toLocal8Bit());

    RunMain();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));

    for (const QString &name : leftovers + written)
        QVERIFY2(!QFileInfo::exists(album + QLatin1Char('/') + name), qPrintable(name + QStringLiteral(" is still there")));
    for (const QString &name : kept + ownHidden)
        QVERIFY2(QFileInfo(album + QLatin1Char('/') + name).isFile(), qPrintable(name + QStringLiteral(" is gone")));
    // A folder of that name is no copy of ours.
    QVERIFY(QFileInfo(album + QStringLiteral("/PhoHlpDB.MD2")).isDir());
}

void TestStart::lockNameThatIsNoFileEndsTheStart_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("a folder") << "folder";
    QTest::newRow("a link to a file elsewhere") << "link";
    QTest::newRow("a link leading nowhere") << "dangling link";
    QTest::newRow("a pipe") << "pipe";
}

// Something that is no file under the lock file's name (a received album folder can hold
// anything) cannot be locked, so it could not keep a second album program out: the start says
// so, naming it, and ends before the album is opened; the thing stays as it was.
void TestStart::lockNameThatIsNoFileEndsTheStart()
{
    QFETCH(QString, kind);
    ResetForTest();
    ModalSeam::setAutoAnswer(true, 1);
    const QString album = albumPath(QStringLiteral("lock ") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(album));
    const QString lock = album + QStringLiteral("/Mnemora82.lock");
    const QString elsewhere = m_tmp.filePath(QStringLiteral("elsewhere.lock"));
    {
        QFile other(elsewhere);
        QVERIFY(other.open(QIODevice::WriteOnly));
        QCOMPARE(other.write("someone else's file"), qint64(19));
    }
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(lock));
    else if (kind == QLatin1String("link"))
        QVERIFY(QFile::link(elsewhere, lock));
    else if (kind == QLatin1String("dangling link"))
        QVERIFY(QFile::link(m_tmp.filePath(QStringLiteral("gone.lock")), lock));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(lock).constData(), 0600), 0);
    qputenv("MNEMORA_ALBUM_DIR", album.toLocal8Bit());

    RunMain();

    QCOMPARE(EndProgramCalls(), QList<int>{1});
    QVERIFY(MainForm.isNull());
    QVERIFY(!AlbumView.DbPhoto);
    const QList<ModalRequest> boxes = ModalSeam::history();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(lock + QStringLiteral(" is not a regular file")), qPrintable(boxes[0].text));
    QVERIFY2(boxes[0].text.contains(QStringLiteral("other album program")), qPrintable(boxes[0].text));
    // Left as it was: nothing made at the name or through it.
    const QFileInfo after(lock);
    QCOMPARE(after.isSymLink(), kind.contains(QLatin1String("link")));
    QCOMPARE(after.isDir(), kind == QLatin1String("folder"));
    QVERIFY(!QFileInfo::exists(m_tmp.filePath(QStringLiteral("gone.lock"))));
    QFile other(elsewhere);
    QVERIFY(other.open(QIODevice::ReadOnly));
    QCOMPARE(other.readAll(), QByteArray("someone else's file"));
    QVERIFY(!QFileInfo::exists(album + QStringLiteral("/Quenby.exe")));
}

QString TestStart::albumWith(const QString &name, const std::function<bool(const QString &)> &make)
{
    const QString album = albumPath(name);
    QString reason;
    if (!QDir().mkpath(album) || !LayDownDatabases(album, reason) || !make(album + QStringLiteral("/PhotoDB.mdb")))
        return QString();
    qputenv("MNEMORA_ALBUM_DIR", album.toLocal8Bit());
    return album + QStringLiteral("/PhotoDB.mdb");
}

void TestStart::closeAlbum()
{
    delete MainForm.data();
    PhotoForm = nullptr;
    PageRows().RsAlbum.reset();
    PageRows().RsPhoto.reset();
    qint16 status = 0;
    QString message;
    CloseDatabases(status, message);
}

// Another program's database under the album database's name: the start says that it is no
// album this program can read and ends; the file keeps every byte, and no journal or log was
// ever laid beside it. Before, the upgrade took it for an old album: it announced the numbering
// of the photos and wrote the album's tables into it.
void TestStart::foreignDatabaseIsNotUpgraded()
{
    const QString db = albumWith(QStringLiteral("foreign"), [](const QString &path) {
        if (!QFile::remove(path))
            return false;
        DatabasePtr other = Database::create(path);
        other->executeScript(QStringLiteral("CREATE TABLE Foo (Id INTEGER PRIMARY KEY, Text TEXT);"
                                            "INSERT INTO Foo (Text) VALUES ('kept');"));
        other->close();
        return true;
    });
    QVERIFY(!db.isEmpty());
    const QByteArray before = DamagedAlbum::readAll(db);
    int ended = -1;
    SetEndProgramRoutine([&ended](int code) { ended = code; });

    RunMain();
    auto *main = qobject_cast<frmMain *>(MainForm.data());
    QVERIFY(main);
    RunFirstActivation(main);
    SetEndProgramRoutine({});

    QVERIFY(ended >= 0);
    QVERIFY(!PhotoForm);
    QCOMPARE(ModalSeam::history().size(), 1);
    const QString said = ModalSeam::history().first().text;
    QVERIFY2(said.contains(QDir::toNativeSeparators(db)), qPrintable(said));
    QVERIFY2(said.contains(QLatin1String("is not an album database this program can read")), qPrintable(said));
    closeAlbum();
    QVERIFY(DamagedAlbum::readAll(db) == before);
    for (const char *companion : {"-journal", "-wal", "-shm"})
        QVERIFY(!QFileInfo::exists(db + QLatin1String(companion)));
}

// A damaged album (its free list broken): the album shows, read-only; the start names the file,
// says so and offers a repaired copy, which is made beside it. The damaged file keeps every
// byte and is never switched to the write-ahead log. Before, it opened without a word and was
// switched to the log, ready to be written into.
void TestStart::damagedAlbumStartsReadOnly()
{
    QByteArray bytes;
    const QString db = albumWith(QStringLiteral("damaged"), [&bytes](const QString &path) {
        if (!DamagedAlbum::fillAlbum(path))
            return false;
        bytes = DamagedAlbum::readAll(path);
        return DamagedAlbum::damage(bytes, path, QStringLiteral("free list")) && DamagedAlbum::writeAll(path, bytes);
    });
    QVERIFY(!db.isEmpty());
    QVERIFY(DamagedAlbum::integrity(db) != QLatin1String("ok"));

    RunMain();
    auto *main = qobject_cast<frmMain *>(MainForm.data());
    QVERIFY(main);
    RunFirstActivation(main);
    // The album page window is there, on the album's photo.
    QVERIFY(PhotoForm);
    QVERIFY(PageRows().RsPhoto && !PageRows().RsPhoto->eof());
    // The check's verdict comes in.
    WaitForAlbumCheck();
    QVERIFY(AlbumView.ReadOnlyDB);
    QCOMPARE(ModalSeam::history().size(), 1);
    const QString said = ModalSeam::history().first().text;
    QVERIFY2(said.contains(QDir::toNativeSeparators(db)) && said.contains(QLatin1String("is damaged"))
                 && said.contains(QLatin1String("read-only")) && said.contains(QLatin1String("repaired copy")),
             qPrintable(said));
    // Answered Yes: the copy, and a word when it is made.
    WaitForRepairedCopies();
    QCOMPARE(ModalSeam::history().size(), 2);
    const QString copy = QFileInfo(db).absolutePath() + QStringLiteral("/PhotoDB-repaired.mdb");
    QVERIFY2(ModalSeam::history().last().text.contains(QDir::toNativeSeparators(copy)),
             qPrintable(ModalSeam::history().last().text));
    QCOMPARE(DamagedAlbum::integrity(copy), QStringLiteral("ok"));
    closeAlbum();
    const QByteArray after = DamagedAlbum::readAll(db);
    QVERIFY(after == bytes);
    QVERIFY(!DamagedAlbum::keptWithLog(after));
    QVERIFY(!QFileInfo::exists(db + QStringLiteral("-wal")));
    AlbumView.ReadOnlyDB = false;
    ReadOnlyReason.clear();
}

// A damaged album with two of its photo table's pages lost, opened as a user opens it: after the
// question that names the damage, the album can be paged through to the photos beyond both
// lost pages and back, without a further message, and closing the main window ends the
// program. Before, a file list read into the damaged pages and failed at every page step, and
// its message came back after every OK.
// The help database is the album's guide, not the album: one missing or damaged never ends the
// start. The album opens as ever; a damaged one leaves the help saying it cannot be shown, a
// missing one is laid down again.
void TestStart::lostHelpLeavesTheAlbumOpen_data()
{
    QTest::addColumn<QString>("loss");
    QTest::newRow("missing") << "missing";
    QTest::newRow("damaged") << "damaged";
}

void TestStart::lostHelpLeavesTheAlbumOpen()
{
    QFETCH(QString, loss);
    const QString db = albumWith(QStringLiteral("lost help ") + loss, [](const QString &path) {
        return DamagedAlbum::fillAlbum(path);
    });
    QVERIFY(!db.isEmpty());
    const QString help = QFileInfo(db).path() + QStringLiteral("/PhoHlpDB.MDB");
    if (loss == QLatin1String("missing")) {
        QVERIFY(QFile::remove(help));
    } else {
        QFile file(help);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\x5a'));
    }
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    int ended = -1;
    SetEndProgramRoutine([&ended](int code) { ended = code; });
    const auto endRoutine = qScopeGuard([] { SetEndProgramRoutine({}); });

    RunMain();
    auto *main = qobject_cast<frmMain *>(MainForm.data());
    QVERIFY(main);
    RunFirstActivation(main);
    QCOMPARE(ended, -1);
    QVERIFY(PhotoForm);
    QVERIFY(AlbumView.DbPhoto);
    WaitForAlbumCheck();
    QVERIFY2(ModalTextsOf(QStringLiteral("msg")).isEmpty(),
             qPrintable(ModalTextsOf(QStringLiteral("msg")).join(QStringLiteral("\n----\n"))));
    QVERIFY(!AlbumView.ReadOnlyDB);

    // Help > Product Features: the help says it cannot be shown.
    QString said;
    ModalSeam::setHandler(QStringLiteral("frmHelp"), [&said](const ModalRequest &request, const std::function<int()> &) {
        if (request.form)
            said = Control<QTextEdit>(request.form, QStringLiteral("txtHelp"))->toPlainText();
        return 1;
    });
    Control<QAction>(main, QStringLiteral("hlp_Feature"))->trigger();
    if (loss == QLatin1String("missing")) {
        // A missing one is laid down again from the topics the program carries: the help is
        // shown, the database its user's alone.
        QVERIFY2(!said.isEmpty() && !said.startsWith(QLatin1String("The help cannot")), qPrintable(said));
        QVERIFY(QFileInfo(help).isFile());
        QCOMPARE(QFileInfo(help).permissions() & 0x0077, QFileDevice::Permissions());
    } else {
        QVERIFY2(said.startsWith(QLatin1String("The help cannot be shown")), qPrintable(said));
        QVERIFY2(said.contains(help), qPrintable(said));
    }
    closeAlbum();
}

// The album's disk is full at the start, the album kept with its log as a normal close leaves
// it, or with changes still in its log: the album shows read-only, its collection in the
// outline, and says the disk is full; nothing is made or changed beside it. Before, the
// collection read for the outline on a worker opened the file by its path, which laid an empty
// log and a 3-byte index of it beside the album on the full disk.
void TestStart::fullDiskAtStartLeavesNothingBeside_data()
{
    QTest::addColumn<bool>("changesInLog");
    QTest::newRow("closed normally") << false;
    QTest::newRow("changes still in its log") << true;
}

void TestStart::fullDiskAtStartLeavesNothingBeside()
{
    QFETCH(bool, changesInLog);
    const QString name = QStringLiteral("full disk ") + QString::fromLatin1(QTest::currentDataTag());
    const QString folder = albumPath(name);
    QVERIFY(QDir().mkpath(folder));
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=8m") != 0)
        QSKIP("a memory disk cannot be mounted here");
    const auto unmount = qScopeGuard([folder] { ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH); });
    const QString db = albumWith(name, [changesInLog](const QString &path) {
        if (!DamagedAlbum::fillAlbum(path))
            return false;
        // The album as the program leaves it: kept with its log, none beside it; or killed with
        // a change still in the log.
        sqlite3 *handle = nullptr;
        bool ok = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK
            && sqlite3_exec(handle, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (ok && changesInLog) {
            ok = sqlite3_exec(handle, "PRAGMA wal_autocheckpoint=0; UPDATE Photo SET PicDesc = 'in the log' WHERE PhotoID = 1",
                              nullptr, nullptr, nullptr) == SQLITE_OK;
            sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
        sqlite3_close(handle);
        // The log's index goes with the run that made it.
        QFile::remove(path + QStringLiteral("-shm"));
        return ok && QFileInfo::exists(path + QStringLiteral("-wal")) == changesInLog
            && DamagedAlbum::keptWithLog(DamagedAlbum::readAll(path));
    });
    QVERIFY(!db.isEmpty());
    // The rest of the disk filled by someone else's file.
    {
        QFile filler(folder + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    // The databases and whatever lies beside them (the start's own files in the folder aside).
    const auto databases = [folder] {
        return FolderSnapshot(folder).filter(QRegularExpression(QStringLiteral("^file (PhotoDB|PhoHlpDB)")));
    };
    const QStringList before = databases();
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    int ended = -1;
    SetEndProgramRoutine([&ended](int code) { ended = code; });
    const auto endRoutine = qScopeGuard([] { SetEndProgramRoutine({}); });

    RunMain();
    auto *main = qobject_cast<frmMain *>(MainForm.data());
    QVERIFY(main);
    RunFirstActivation(main);
    // What the start sent to workers has come back and been taken.
    QThreadPool::globalInstance()->waitForDone(30000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    WaitForAlbumCheck();
    QCOMPARE(ended, -1);
    QVERIFY(PhotoForm);
    QVERIFY(AlbumView.ReadOnlyDB);
    const QStringList said = ModalTextsOf(QStringLiteral("msg"));
    QVERIFY2(said.size() == 1 && said.first().contains(QLatin1String("is full")), qPrintable(said.join(QStringLiteral("\n----\n"))));
    const auto *outline = Control<QTreeWidget>(PhotoForm, QStringLiteral("tvPhoto_0"));
    QVERIFY(!outline->findItems(QStringLiteral("Trip"), Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
    QCOMPARE(databases(), before);
    closeAlbum();
    QCOMPARE(databases(), before);
    AlbumView.ReadOnlyDB = false;
    ReadOnlyReason.clear();
}

void TestStart::damagedAlbumPagesAndCloses_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<int>("startPhoto"); // the last exit's photo (0: none kept)
    QTest::newRow("two pages between") << "two table pages" << 0;
    // The pages the start lands on (the album's first photos): the page starts at the first
    // photo that can be read. Before, a second box said "get_PhotoRec, record not found" and
    // the window stayed empty.
    QTest::newRow("the first pages") << "first table pages" << 0;
    QTest::newRow("the first pages, started on one of them") << "first table pages" << 11;
    QTest::newRow("every page but the last") << "every table page" << 0;
    QTest::newRow("headers of every other page") << "table page headers" << 0;
    QTest::newRow("headers, started on a damaged one") << "table page headers" << 11;
    QTest::newRow("headers, started on a sound one") << "table page headers" << 50;
    QTest::newRow("the top page's header") << "table root header" << 50;
}

void TestStart::damagedAlbumPagesAndCloses()
{
    QFETCH(QString, damage);
    QFETCH(int, startPhoto);
    QByteArray bytes;
    const QString folder = QString::fromLatin1(QTest::currentDataTag()).remove(QLatin1Char(' ')).remove(QLatin1Char(','));
    const QString db = albumWith(folder, [&bytes, damage](const QString &path) {
        if (!DamagedAlbum::fillAlbum(path))
            return false;
        bytes = DamagedAlbum::readAll(path);
        return DamagedAlbum::damage(bytes, path, damage) && DamagedAlbum::writeAll(path, bytes);
    });
    QVERIFY(!db.isEmpty());
    QVERIFY(DamagedAlbum::integrity(db) != QLatin1String("ok"));
    if (startPhoto > 0) {
        SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelAlbumID"), QStringLiteral("1"));
        SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelSubjectID"), QStringLiteral("1"));
        SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelPhotoID"), QString::number(startPhoto));
        SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelLevel"), QStringLiteral("C"));
    }
    // No repaired copy: the album is looked at as it is.
    ModalSeam::setAutoAnswer(true, 2);
    int ended = -1;
    SetEndProgramRoutine([&ended](int code) { ended = code; });
    const auto endRoutine = qScopeGuard([] { SetEndProgramRoutine({}); });

    RunMain();
    auto *main = qobject_cast<frmMain *>(MainForm.data());
    QVERIFY(main);
    RunFirstActivation(main);
    QVERIFY(PhotoForm);
    WaitForAlbumCheck();
    QVERIFY(AlbumView.ReadOnlyDB);
    const QList<ModalRequest> asked = ModalSeam::history();
    QVERIFY2(asked.size() == 1, qPrintable(ModalTextsOf(QStringLiteral("msg")).join(QStringLiteral("\n----\n"))));
    QVERIFY2(asked.first().text.contains(QLatin1String("is damaged")), qPrintable(asked.first().text));

    // The windows' timers run until nothing is left to do.
    const auto settle = [main] {
        for (int turn = 0; turn < 200; ++turn) {
            bool fired = false;
            for (const char *name : {"Timer1", "Timer2", "Timer4"})
                fired = FireTimer(PhotoForm, QLatin1String(name)) || fired;
            fired = FireTimer(main, QStringLiteral("Timer1")) || fired;
            if (!fired)
                return;
        }
    };
    const auto shownFile = [] {
        const QString line = Control<QLineEdit>(PhotoForm, QStringLiteral("lblFileName"))->text();
        const qsizetype at = line.indexOf(QLatin1String("img"));
        return at < 0 ? QString() : line.mid(at, 11);
    };
    settle();
    // View > Display Style > 8 Photos/Movies Per Page, then Next through the album, past both
    // lost pages (rows 35 to 69 and 105 to 139 of 240).
    ArrayControl<QAction>(main, QStringLiteral("Vw_Style"), 4)->trigger();
    settle();

    // The damage is said once, in the user's words, never a routine's.
    for (const QString &said : ModalTextsOf(QStringLiteral("msg")))
        QVERIFY2(!said.contains(QLatin1String("get_PhotoRec")) && !said.contains(QLatin1String("record not found")),
                 qPrintable(said));
    if (DamagedAlbum::readableNames(db).isEmpty()) {
        // No photo can be read at all (the top page of their table is damaged): nothing to page,
        // and nothing more is said; the program still closes.
        QVERIFY2(ModalTextsOf(QStringLiteral("msg")).size() == 1, qPrintable(ModalTextsOf(QStringLiteral("msg")).join(QStringLiteral("\n----\n"))));
        main->close();
        settle();
        QTRY_COMPARE(ended, 0);
        closeAlbum();
        AlbumView.ReadOnlyDB = false;
        ReadOnlyReason.clear();
        return;
    }
    QCOMPARE(AlbumView.PicsPerPage, qint16(8));
    QStringList seen{shownFile()};
    for (int page = 0; page < 15; ++page) {
        Control<QAction>(main, QStringLiteral("Vw_Next"))->trigger();
        settle();
        seen << shownFile();
    }
    QVERIFY2(seen.last() > QLatin1String("img0150.jpg"), qPrintable(seen.join(QLatin1Char(' '))));
    for (int page = 0; page < 3; ++page) {
        Control<QAction>(main, QStringLiteral("Vw_Prev"))->trigger();
        settle();
    }
    // The damage is said once; other windows (the first start's offer of the picture scan, whose
    // timer a loaded machine may reach during the walk) are no message.
    const auto messagesShown = [] {
        int messages = 0;
        for (const auto &shown : ModalSeam::history())
            messages += shown.kind == QLatin1String("msg") ? 1 : 0;
        return messages;
    };
    QVERIFY2(shownFile() < seen.last(), qPrintable(shownFile()));
    QVERIFY2(messagesShown() == 1, qPrintable(ModalTextsOf(QStringLiteral("msg")).join(QStringLiteral("\n----\n"))));

    // Closing the main window ends the program.
    main->close();
    settle();
    QTRY_COMPARE(ended, 0); // once what was waiting has run
    QVERIFY2(messagesShown() == 1, qPrintable(ModalTextsOf(QStringLiteral("msg")).join(QStringLiteral("\n----\n"))));
    closeAlbum();
    QVERIFY(DamagedAlbum::readAll(db) == bytes);
    AlbumView.ReadOnlyDB = false;
    ReadOnlyReason.clear();
}

void TestStart::startInClosedAlbumShowsFirstOpenFile_data()
{
    QTest::addColumn<bool>("openAlbum");   // album Beach, without a password, is there too
    QTest::addColumn<bool>("subjectOnly"); // the password is on Vault's subject Inside alone
    QTest::addColumn<QString>("openSister"); // Vault's own open subject besides Inside ("" none)
    QTest::addColumn<QString>("level");      // the level the last exit left the page at
    QTest::newRow("an open album besides") << true << false << QString() << "S";
    QTest::newRow("only the protected album") << false << false << QString() << "S";
    QTest::newRow("a closed subject, an open one after it") << false << true << QStringLiteral("Outside") << "S";
    QTest::newRow("a closed subject, an open one before it") << false << true << QStringLiteral("Attic") << "S";
    QTest::newRow("a closed subject, an open album besides") << true << true << QStringLiteral("Outside") << "S";
    QTest::newRow("a closed subject, the album's level") << false << true << QStringLiteral("Outside") << "A";
    QTest::newRow("a closed subject, the collection's level") << false << true << QStringLiteral("Outside") << "C";
}

// The last exit left the page in album Vault, which has a password (or in its subject Inside,
// which has one of its own); the start asks for it once and the user cancels: the page shows
// the collection's first open file, in the outline too, rather than an empty page, and nothing
// asks again (an open subject of Vault is shown as any open one). With nothing open there is
// nothing to show, and the start goes on.
void TestStart::startInClosedAlbumShowsFirstOpenFile()
{
    QFETCH(bool, openAlbum);
    QFETCH(bool, subjectOnly);
    QFETCH(QString, openSister);
    QFETCH(QString, level);
    qint32 vault = 0;
    qint32 inside = 0;
    qint32 hidden = 0;
    const QString db = albumWith(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')),
                                 [&](const QString &path) {
        const QString folder = QFileInfo(path).absolutePath();
        QImage picture(32, 24, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        if (!QDir(folder).mkpath(QStringLiteral("Pics")) || !picture.save(folder + QStringLiteral("/Pics/sea1.jpg"))
            || !picture.save(folder + QStringLiteral("/Pics/hidden1.jpg")))
            return false;
        DatabasePtr album = Database::open(path, false, false);
        album->execute(QStringLiteral("INSERT INTO PathID (AlbumPath) VALUES ('Pics/')"));
        const qint32 pathID = album->scalar(QStringLiteral("SELECT MAX(PathID) FROM PathID")).toInt();
        const auto add = [&](const QString &albumName, const QString &subjectName, const QString &file,
                             qint32 &albumID, qint32 &subjectID) {
            FixtureExecute(*album, QStringLiteral("INSERT INTO AlbumID (AlbumName) VALUES (?)"), {albumName});
            albumID = album->scalar(QStringLiteral("SELECT MAX(AlbumID) FROM AlbumID")).toInt();
            FixtureExecute(*album, QStringLiteral("INSERT INTO AlbumSubjectID (AlbumID, AlbumName, SubjectName, DefaultPathID) "
                                          "VALUES (?, ?, ?, ?)"),
                           {albumID, albumName, subjectName, pathID});
            subjectID = album->scalar(QStringLiteral("SELECT MAX(SubjectID) FROM AlbumSubjectID")).toInt();
            FixtureExecute(*album, QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, "
                                          "SeqNo) VALUES (?, ?, ?, '2010-07-07', '09:00:00', ?, 1)"),
                           {albumID, subjectID, file, pathID});
            return album->scalar(QStringLiteral("SELECT MAX(PhotoID) FROM Photo")).toInt();
        };
        qint32 beach = 0;
        qint32 sand = 0;
        if (openAlbum)
            add(QStringLiteral("Beach"), QStringLiteral("Sand"), QStringLiteral("sea1.jpg"), beach, sand);
        hidden = add(QStringLiteral("Vault"), QStringLiteral("Inside"), QStringLiteral("hidden1.jpg"), vault, inside);
        if (!openSister.isEmpty()) {
            if (!picture.save(folder + QStringLiteral("/Pics/open1.jpg")))
                return false;
            FixtureExecute(*album, QStringLiteral("INSERT INTO AlbumSubjectID (AlbumID, AlbumName, SubjectName, DefaultPathID) "
                                                  "VALUES (?, 'Vault', ?, ?)"),
                           {vault, openSister, pathID});
            const qint32 sister = album->scalar(QStringLiteral("SELECT MAX(SubjectID) FROM AlbumSubjectID")).toInt();
            FixtureExecute(*album, QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, "
                                                  "SeqNo) VALUES (?, ?, 'open1.jpg', '2010-07-08', '09:00:00', ?, 1)"),
                           {vault, sister, pathID});
        }
        FixtureExecute(*album, QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) VALUES (?, ?, ?)"),
                       {vault, subjectOnly ? inside : 0, PasswordHash::hash(QStringLiteral("sesame"), 1000)});
        album->close();
        return true;
    });
    QVERIFY(!db.isEmpty());
    // Where the last exit left the page: Vault's file, its subject alone.
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelAlbumID"), QString::number(vault));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelSubjectID"), QString::number(inside));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelPhotoID"), QString::number(hidden));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelLevel"), level);
    const auto settingsBack = qScopeGuard([] {
        for (const char *key : {"SelAlbumID", "SelSubjectID", "SelPhotoID", "SelLevel"})
            DeleteSetting(QStringLiteral("StartUp"), QLatin1String(key));
    });
    int asked = 0;
    RunMain();
    // The question, cancelled.
    WindowHooks::showPasswordDialog = [&asked] {
        ++asked;
        return 1;
    };
    auto *main = qobject_cast<frmMain *>(MainForm.data());
    QVERIFY(main);
    RunFirstActivation(main);
    QVERIFY(PhotoForm);
    for (int turn = 0; turn < 200; ++turn) {
        bool fired = false;
        for (const char *name : {"Timer1", "Timer2", "Timer4"})
            fired = FireTimer(PhotoForm, QLatin1String(name)) || fired;
        fired = FireTimer(main, QStringLiteral("Timer1")) || fired;
        if (!fired)
            break;
    }
    // One question at most, never a second after the cancel.
    QVERIFY2(asked <= 1, qPrintable(QString::number(asked)));
    QVERIFY(!IsOpenInRun(vault, inside));
    const QString line = Control<QLineEdit>(PhotoForm, QStringLiteral("lblFileName"))->text();
    QVERIFY2(!line.contains(QLatin1String("hidden1")), qPrintable(line));
    // An open file: Beach's, or that of Vault's open subject; none when nothing is open.
    const bool shownOpen = line.contains(QLatin1String("sea1.jpg")) || line.contains(QLatin1String("open1.jpg"));
    QVERIFY2(shownOpen == (openAlbum || !openSister.isEmpty()), qPrintable(line));
    if (!openAlbum)
        QVERIFY2(!line.contains(QLatin1String("sea1.jpg")), qPrintable(line));
    if (openAlbum && openSister.isEmpty()) {
        QCOMPARE(AlbumView.CurAlbumName, QStringLiteral("Beach"));
        // The outline stands on Beach's subject, its file listed (once what the page's steps
        // posted has run).
        const QTreeWidget *files = Control<QTreeWidget>(PhotoForm, QStringLiteral("tvPhoto_1"));
        const auto listed = [files] {
            QStringList names;
            for (int i = 0; i < files->topLevelItemCount(); ++i)
                names << files->topLevelItem(i)->text(0);
            return names.join(QLatin1Char(','));
        };
        QTRY_VERIFY2(listed().contains(QLatin1String("sea1.jpg")), qPrintable(listed()));
    }
    WindowHooks::restoreDefaults();
    closeAlbum();
}

QString TestStart::returningAlbum(const QString &name)
{
    const QString album = albumPath(name);
    qputenv("MNEMORA_ALBUM_DIR", album.toLocal8Bit());
    RunMain();
    auto *main = qobject_cast<frmMain *>(MainForm.data());
    if (!main)
        return QString();
    RunFirstActivation(main);
    const bool made = PhotoForm && QFileInfo(album + QStringLiteral("/PhotoDB.mdb")).isFile();
    cleanup();
    qputenv("MNEMORA_ALBUM_DIR", album.toLocal8Bit());
    return made ? album : QString();
}

// The main window's making reads the style's icons through the picture readers and measures
// the toolbar's captions against the font list, both loaded on workers under locks of their own:
// the window is made once both have loaded, its thread turning its event loop meanwhile instead
// of waiting on a lock for a worker that a busy processor keeps from running. Driven as the
// program starts: Main, then the turns of the event loop, the workers held after their loads.
void TestStart::windowMadeOnceItsLibrariesHaveLoaded()
{
    REQUIRE_OWN_TIME();
    QVERIFY(!returningAlbum(QStringLiteral("libraries")).isEmpty());
    // Qt's pool free for the loads, as at a start.
    QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
    QSemaphore held;
    std::atomic<int> loaded{0};
    SetLibraryLoadedHook([&] {
        ++loaded;
        held.acquire();
    });
    const auto unhook = qScopeGuard([&] {
        held.release(2);
        QThreadPool::globalInstance()->waitForDone(30000);
        SetLibraryLoadedHook({});
    });
    WindowStretch stretch;
    stretch.begin();
    Main();
    QVERIFY(!MainForm);
    QTRY_COMPARE(loaded.load(), 2);
    for (int left = 2; left > 0; --left) {
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
        QVERIFY(MainWindowPending());
        QVERIFY(!MainForm);
        held.release(1);
    }
    QTRY_VERIFY(MainForm);
    QVERIFY(!MainWindowPending());
    auto *main = qobject_cast<frmMain *>(MainForm.data());
    QVERIFY(main && main->isVisible());
    QVERIFY(main->menuBar()->actions().size() > 0);
    const qint64 longest = stretch.end();
    // Made in one turn of a few milliseconds on any machine: the loads were done.
    QVERIFY2(longest < 100, qPrintable(QStringLiteral("the window's thread stood %1 ms").arg(longest)));
    // Its start goes on as ever.
    RunFirstActivation(main);
    QVERIFY(PhotoForm);
}

// The start's work on the window's thread comes in steps a turn of the event loop apart, none of
// them long (in the thread's own time): the window paints and its workers' results come in
// between. Driven as a returning user's start runs: the window made and shown (Main), its
// activation, then the queued steps as the event loop runs them; the album page window is made
// and shown by the later steps, its picture still to come.
void TestStart::startStepsKeepTheWindowTurning()
{
    REQUIRE_OWN_TIME();
    QVERIFY(!returningAlbum(QStringLiteral("steps")).isEmpty());
    WindowStretch stretch;
    stretch.begin();
    RunMain();
    auto *main = qobject_cast<frmMain *>(MainForm.data());
    QVERIFY(main);
    const qint64 making = stretch.end();

    stretch.begin();
    main->FirstActivate();
    // The databases are open; the rest waits for the next turns.
    QVERIFY(AlbumView.DbPhoto);
    QVERIFY(main->startPending());
    QVERIFY(!PhotoForm);
    const qint64 opening = stretch.end();

    stretch.begin();
    QTRY_VERIFY(!main->startPending());
    const qint64 steps = stretch.end();
    QVERIFY(PhotoForm);
    QVERIFY(PhotoForm->parentWidget()->isVisible());
    QVERIFY(ModalRequestsOf(QStringLiteral("system")).isEmpty());

    // The goal is 100 ms on an album of a million photos beside a busy processor; this album
    // is small, so each step takes a fraction of it.
    for (const auto &[what, ms] : {std::pair{"making the window", making}, std::pair{"opening the album", opening},
                                   std::pair{"the later steps", steps}})
        QVERIFY2(ms < 100, qPrintable(QStringLiteral("%1 held the window's thread %2 ms").arg(QLatin1String(what)).arg(ms)));
}

// A close asked while the start's steps still run (the window manager's close box, the end of
// the session) does not cut the start short: the exit runs once the last step has, saving the
// settings the start read, not the half-applied ones of a start left in the middle.
void TestStart::closeDuringTheStartWaitsForItsSteps_data()
{
    QTest::addColumn<int>("stepsFirst"); // steps run before the close is asked
    QTest::newRow("after the databases opened") << 0;
    QTest::newRow("after the saved position") << 1;
    QTest::newRow("after the page window was made") << 2;
}

void TestStart::closeDuringTheStartWaitsForItsSteps()
{
    QFETCH(int, stepsFirst);
    QVERIFY(!returningAlbum(QStringLiteral("closed at step %1").arg(stepsFirst)).isEmpty());
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("xMargin"), QStringLiteral("1234"));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("RimSizeIdx"), QStringLiteral("4"));
    AlbumView.XMargin = 0;
    AlbumView.RimSizeIdx = 0;
    RunMain();
    auto *main = qobject_cast<frmMain *>(MainForm.data());
    QVERIFY(main);
    int ended = 0;
    SetEndProgramRoutine([&ended](int) { ++ended; });
    const auto endRoutine = qScopeGuard([] { SetEndProgramRoutine({}); });
    main->FirstActivate();
    for (int i = 0; i < stepsFirst; ++i)
        QVERIFY(FireTimer(main, QStringLiteral("StartStep")));
    QVERIFY(main->startPending());

    main->close();
    // The exit's tick comes before the start's next step: it waits.
    QVERIFY(FireTimer(main, QStringLiteral("Timer1")));
    QCOMPARE(ended, 0);
    QVERIFY(AlbumView.DbPhoto);

    // The steps run on; the exit follows them.
    QTRY_COMPARE(ended, 1);
    QVERIFY(!main->startPending());
    QVERIFY(PhotoForm);
    QCOMPARE(StartUp::xMargin.read(), 1234);
    QCOMPARE(StartUp::RimSizeIdx.read(), qint16(4));
    QVERIFY(ModalRequestsOf(QStringLiteral("system")).isEmpty());
}

// The main window deleted while the start's steps wait (the program ending under them): no step
// runs on it.
void TestStart::windowGoneDuringTheStartRunsNoStep()
{
    QVERIFY(!returningAlbum(QStringLiteral("gone")).isEmpty());
    RunMain();
    auto *main = qobject_cast<frmMain *>(MainForm.data());
    QVERIFY(main);
    main->FirstActivate();
    QVERIFY(main->startPending());
    delete main;
    QVERIFY(!MainForm);
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    QVERIFY(!PhotoForm);
    QVERIFY(!PageRows().RsPhoto);
}

// A click on the main window's menu bar while the start's steps run opens nothing (the window is
// half made); once the last step has run, the same click opens the menu.
void TestStart::clickDuringTheStartIsDropped()
{
    QVERIFY(!returningAlbum(QStringLiteral("clicked")).isEmpty());
    RunMain();
    auto *main = qobject_cast<frmMain *>(MainForm.data());
    QVERIFY(main);
    QMenuBar *bar = main->menuBar();
    QAction *album = bar->actions().value(0);
    QVERIFY(album && album->menu());
    const QPoint at = bar->actionGeometry(album).center();
    main->FirstActivate();
    QVERIFY(FireTimer(main, QStringLiteral("StartStep")));
    QVERIFY(main->startPending());

    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    QVERIFY(!album->menu()->isVisible());

    QTRY_VERIFY(!main->startPending());
    QTest::mouseClick(bar, Qt::LeftButton, {}, at);
    QTRY_VERIFY(album->menu()->isVisible());
    album->menu()->close();
}

QTEST_MAIN(TestStart)
#include "tst_start.moc"

// The page's first picture is read and decoded on a worker while the windows are being made: the
// one the last exit left in the settings from the start on, the page's own first picture (when it
// is another) from the main window's first activation; the page's first cell takes it instead of
// reading the file once more.
void TestStart::firstPictureReadWhileTheWindowsAreMade_data()
{
    QTest::addColumn<QString>("lastExit"); // the last exit's first picture: none, the same, another
    QTest::newRow("first start") << "none";
    QTest::newRow("returning, the same first picture") << "same";
    QTest::newRow("returning, another first picture now") << "other";
}

void TestStart::firstPictureReadWhileTheWindowsAreMade()
{
    QFETCH(QString, lastExit);
    const QString album = albumPath(QStringLiteral("first picture ") + lastExit);
    qputenv("MNEMORA_ALBUM_DIR", album.toLocal8Bit());
    const QString first = album + QStringLiteral("/Sample1/Winter2.jpg");
    const QString other = album + QStringLiteral("/Elsewhere.jpg");
    DecodedCache::clear();
    const int before = DecodedCache::decodes();
    if (lastExit == QLatin1String("none")) {
        SaveSetting(QStringLiteral("StartUp"), QStringLiteral("FirstPicture"), QString());
        SaveSetting(QStringLiteral("StartUp"), QStringLiteral("FirstPictureSize"), QString());
    } else {
        QVERIFY(QDir().mkpath(album));
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QVERIFY(picture.save(other));
        SaveSetting(QStringLiteral("StartUp"), QStringLiteral("FirstPicture"), lastExit == QLatin1String("same") ? first : other);
        SaveSetting(QStringLiteral("StartUp"), QStringLiteral("FirstPictureSize"), QStringLiteral("640x480"));
    }

    RunMain();
    QCOMPARE(ImageView::decodingEarly(first), lastExit == QLatin1String("same"));
    QCOMPARE(ImageView::decodingEarly(other), lastExit == QLatin1String("other"));
    auto *main = qobject_cast<frmMain *>(MainForm.data());
    QVERIFY(main);
    RunFirstActivation(main);
    QVERIFY(PhotoForm);
    // The page's own first picture now, whatever was read before.
    QVERIFY(ImageView::decodingEarly(first));

    // The page window's and the main window's timers, as their ticks come, until the first cell
    // shows its picture.
    PhotoPage *page = PageOf(PhotoForm);
    QVERIFY(page);
    const auto shown = [page] {
        const ImageView *view = page->cellPicture(0);
        return view && !view->shownImageSize().isEmpty() && !view->decodePending();
    };
    fireStartTimers(main, [&shown](bool) { return shown(); });
    QVERIFY(shown());
    QCOMPARE(page->cellPicture(0)->fileName(), first);
    // Taken by the cell: the file was read once, by the worker (and the other file once, when
    // the last exit left that one).
    QVERIFY(!ImageView::decodingEarly(first));
    DecodedCache::waitForAhead();
    QTRY_COMPARE(DecodedCache::decodes() - before, lastExit == QLatin1String("other") ? 2 : 1);

    // The exit leaves the page's first picture and the size it was shown at for the next start.
    if (lastExit != QLatin1String("other"))
        return;
    const QSize size = page->cellPicture(0)->shownImageSize();
    main->close();
    QTRY_COMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("FirstPicture")), first);
    QCOMPARE(GetSetting(QStringLiteral("StartUp"), QStringLiteral("FirstPictureSize")),
             QStringLiteral("%1x%2").arg(size.width()).arg(size.height()));
}
