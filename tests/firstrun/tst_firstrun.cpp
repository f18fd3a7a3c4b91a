// The first-run installation at the main window's first activation, on temporary album
// folders: the real installer, and stand-in installers written here as small shell scripts
// that record how they were started and lay down, or fail to lay down, chosen files.

#include "FixturePermit.h"
#include "StartSteps.h"
#include "DbDump.h"
#include "FolderSnapshot.h"
#include "FormTesting.h"
#include "ThreadClock.h"
#include "WindowHookDoubles.h"

#include "data/AccessCommon.h"
#include "data/AlbumPageModel.h"
#include "runtime/Global.h"
#include "installer/Installation.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "shell/SoundCheck.h"
#include "shell/frmMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <memory>
#include <signal.h>

namespace {

// The environment variable wins; without it the program is looked for two folders above the test
// binary, so a test in /build/tests/firstrun finds it directly in /build.
QString realInstaller()
{
    const QString fromEnv = qEnvironmentVariable("MNEMORA_INSTALLER");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../../")
                           + QLatin1String(Installation::ProgramName));
}

// With MNEMORA_SOURCE_DIR unset this becomes "/data/shipped". Tests that list the shipped files
// therefore check that the list is not empty before relying on it.
QString shippedSource()
{
    return qEnvironmentVariable("MNEMORA_SOURCE_DIR") + QStringLiteral("/data/shipped");
}

QStringList shippedFiles()
{
    const QString root = shippedSource();
    QStringList out;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    // The extra 1 drops the slash after the root, so "<root>/MUSIC/a" is listed as "MUSIC/a",
    // ready to be passed to album(). The iterator promises no order, hence the sort.
    while (it.hasNext())
        out << it.next().mid(root.size() + 1);
    out.sort();
    return out;
}

// A file that cannot be opened reads the same as an empty one, so a test that must tell them apart
// checks for existence as well.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A short write counts as a failure. The file is closed when the function returns, so a script
// written here can be started straight away.
bool writeBytes(const QString &path, const QByteArray &bytes, bool executable = false)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    if (executable)
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    return true;
}

// Blank lines are dropped, which also removes the empty piece after the last newline. A missing
// file gives an empty list.
QStringList linesOf(const QString &path)
{
    return QString::fromUtf8(bytesOf(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Makes one shell word of any path: each single quote closes the quoting, adds an escaped quote
// and opens it again, so it's becomes 'it'\''s'.
QString quoted(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// Signal 0 only asks whether the process exists. Any error but ESRCH, such as a lack of
// permission, still means that it does. Zero and negative numbers address process groups, so they
// are refused first. A child that has ended but has not been waited for still counts as running.
bool processRuns(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno != ESRCH);
}

// Used mostly as the failure text of other checks, so that a start which ended unexpectedly shows
// what it told the user.
QStringList boxTexts()
{
    QStringList out;
    for (const ModalRequest &r : ModalSeam::history())
        out << r.kind + QStringLiteral(": ") + r.text;
    return out;
}

} // namespace

// Each test, and each data row, gets its own temporary folder with an album folder and a scratch
// folder beside it. A test plants the marker Quenby.exe and other files, names the installer to
// use, calls startMain and then reads the outcome: the recorded end-of-program calls, the history
// of message boxes, the global forms and flags, and the files on disk. The installer setting and
// the globals outlive a test, so init and cleanup must set and restore them around each one.
class TestFirstRun : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void installsThroughTheMainWindow();
    void usersOwnFilesStayUnchanged();
    void setupLogLineRule_data();
    void setupLogLineRule();
    void noInstallation_data();
    void noInstallation();
    void failedInstallationEndsTheProgram_data();
    void failedInstallationEndsTheProgram();
    void linkInTheFolderEndsTheStartNamingIt_data();
    void linkInTheFolderEndsTheStartNamingIt();
    void danglingDatabaseLinkIsNamed_data();
    void danglingDatabaseLinkIsNamed();
    void linkedSetupLogIsNotWrittenThrough();

private:
    QString album(const QString &relative = QString()) const
    {
        return relative.isEmpty() ? m_tmp->filePath(QStringLiteral("album"))
                                  : m_tmp->filePath(QStringLiteral("album/") + relative);
    }
    // Scripts, records and spare databases are kept here, so that the album folder holds nothing
    // but what the test planted and the start laid down.
    QString scratch(const QString &name) const { return m_tmp->filePath(QStringLiteral("scratch/") + name); }
    // A stand-in installer: records its process id and arguments, then runs body with the
    // album folder in "$dir".
    QString writeFakeInstaller(const QByteArray &body);
    // The shell lines that lay down everything the start looks for, the databases copied from
    // a fresh laying-down.
    QByteArray layDownEverything();
    void startMain();
    QStringList recordedStart() const { return linesOf(scratch(QStringLiteral("started"))); }

    // Declared before the window, so it is destroyed after it and the folder outlasts a window
    // that still has files open in it.
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<frmMain> m_main;
};

void TestFirstRun::init()
{
    m_tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tmp->isValid());
    ResetForTest();
    QVERIFY(QDir().mkpath(album()));
    QVERIFY(QDir().mkpath(scratch(QString())));
    QVERIFY(QDir().mkpath(m_tmp->filePath(QStringLiteral("temp"))));
    SetSettingsFolder(m_tmp->filePath(QStringLiteral("settings")));
    TwipsPerPixel = 15;
    // The album folder has no slash at its end, while TempDir and BgMusicDir do. The same spelling
    // is expected later as the installer's last argument and in the messages.
    AlbumDir = album();
    DBName = QStringLiteral("PhotoDB.mdb");
    TempDir = m_tmp->filePath(QStringLiteral("temp/"));
    AlbumView.UserName = QStringLiteral("tester");
    AlbumView.BgMusicDir = album(QStringLiteral("MUSIC/"));
    // No user is there to close a box, so boxes are answered at once; the tests read them
    // afterwards from the history.
    ModalSeam::setAutoAnswer(true, 1);
    RecordWindowHooks();
    // Replaces the real check, so the result does not depend on the sound hardware of the machine
    // running the test.
    SetSoundCheck([] { return true; });
    SetScreenBusy(false);
}

void TestFirstRun::cleanup()
{
    // The window goes first, then the row sets, then the databases they were read from, and the
    // folder holding the files last of all.
    m_main.reset();
    MainForm = nullptr;
    PhotoForm = nullptr;
    PageRows().RsAlbum.reset();
    PageRows().RsPhoto.reset();
    if (AlbumView.DbPhoto || AlbumView.DbHelp) {
        qint16 status = 0;
        QString message;
        CloseDatabases(status, message);
    }
    Installation::setProgram(QString());
    Installation::setTimeLimitMs(0);
    RestoreWindowHooks();
    SetSoundCheck({});
    SetScreenBusy(false);
    ModalSeam::reset();
    ResetGlobals();
    m_tmp.reset();
}

QString TestFirstRun::writeFakeInstaller(const QByteArray &body)
{
    const QString path = scratch(QStringLiteral("fake-installer.sh"));
    // The body may replace the shell with exec, which keeps the process id recorded here. The eval
    // line picks the last argument: with "-d -over=all /album" the count $# is 3, so it runs
    // dir=${3} and "$dir" is /album. The arguments are recorded before the body runs, so even an
    // empty body leaves proof that the installer was started.
    QByteArray script = "#!/bin/sh\n"
                        "echo $$ > " + quoted(scratch(QStringLiteral("pid"))).toUtf8() + "\n"
                        "printf '%s\\n' \"$@\" > " + quoted(scratch(QStringLiteral("started"))).toUtf8() + "\n"
                        "eval dir=\\${$#}\n"
                        + body;
    if (!writeBytes(path, script, true))
        return QString();
    return path;
}

QByteArray TestFirstRun::layDownEverything()
{
    const QString fresh = scratch(QStringLiteral("fresh"));
    QDir().mkpath(fresh);
    QString reason;
    // The databases are made now, by the test itself; the returned script merely copies them. A
    // failure here gives a warning, and the script's cp then has nothing to copy.
    if (!LayDownDatabases(fresh, reason))
        qWarning("cannot lay the databases down: %s", qPrintable(reason));
    // The pictures and the film are empty files, as being present is enough for the start.
    // Normal02.cur is copied with its real content, and the album database comes last.
    return "mkdir -p \"$dir/Sample1\" \"$dir/Sample2\"\n"
           ": > \"$dir/Sample1/Winter2.jpg\"\n"
           ": > \"$dir/Sample2/WINDSURF.AVI\"\n"
           ": > \"$dir/Word.jpg\"\n"
           "cp " + quoted(shippedSource() + QStringLiteral("/Normal02.cur")).toUtf8() + " \"$dir/Normal02.cur\"\n"
           "cp " + quoted(fresh + QStringLiteral("/PhoHlpDB.MDB")).toUtf8() + " \"$dir/PhoHlpDB.MDB\"\n"
           "cp " + quoted(fresh + QStringLiteral("/PhotoDB.mdb")).toUtf8() + " \"$dir/PhotoDB.mdb\"\n";
}

// The tests read the outcome straight after this returns, so the whole installation has to be over
// by then. MainForm only points at the window that m_main owns; whoever resets m_main early must
// clear MainForm too.
void TestFirstRun::startMain()
{
    m_main = std::make_unique<frmMain>();
    MainForm = m_main.get();
    m_main->RestoreMainWindow();
    RunFirstActivation(m_main.get());
}

// A folder that holds only the marker is laid out completely by the real installer, and the
// start goes on to open it.
void TestFirstRun::installsThroughTheMainWindow()
{
    Installation::setProgram(realInstaller());
    QVERIFY(writeBytes(album(QStringLiteral("Quenby.exe")), QByteArray()));
    // A line already in the log shows whether the installation adds to the file or replaces it.
    QVERIFY(writeBytes(album(QStringLiteral("St6unst.log")), "an earlier line\n"));

    startMain();

    QVERIFY2(EndProgramCalls().isEmpty(), qPrintable(boxTexts().join(QLatin1Char('\n'))));
    QVERIFY2(ModalSeam::history().isEmpty(), qPrintable(boxTexts().join(QLatin1Char('\n'))));
    QCOMPARE(RetCode, qint16(0));
    // Set when an installation took place; noInstallation expects it to stay false.
    QVERIFY(FirstRunScan);
    QVERIFY(PhotoForm);
    QVERIFY(!ScreenBusy());

    const QStringList shipped = shippedFiles();
    QVERIFY(!shipped.isEmpty());
    for (const QString &rel : shipped) {
        QVERIFY2(QFileInfo(album(rel)).isFile(), qPrintable(rel));
        QVERIFY2(bytesOf(album(rel)) == bytesOf(shippedSource() + QLatin1Char('/') + rel), qPrintable(rel));
    }
    QVERIFY(QFileInfo(album(QStringLiteral("PhoHlpDB.MDB"))).isFile());
    // The marker started out empty and ends up with the bytes of Normal02.cur.
    QCOMPARE(bytesOf(album(QStringLiteral("Quenby.exe"))), bytesOf(shippedSource() + QStringLiteral("/Normal02.cur")));
    // The install list has been taken into the log and the working copy of the marker has been
    // renamed or removed, so neither is left behind.
    QVERIFY(!QFileInfo::exists(album(QStringLiteral("St6unst.txt"))));
    QVERIFY(!QFileInfo::exists(album(QStringLiteral("Quenby.exe.new"))));

    // The setup log keeps what it held and ends with one line per item laid down, each naming
    // the item by its full path.
    const QStringList log = linesOf(album(QStringLiteral("St6unst.log")));
    // With the earlier line alone the loop below would have nothing to check and would pass.
    QVERIFY(log.size() > 1);
    QCOMPARE(log.first(), QStringLiteral("an earlier line"));
    // The pattern takes "ACTION:", one word ending in a colon, optional blanks, a quote and the
    // album folder, and captures the rest as the relative name. The folder is escaped because a
    // path may hold characters that mean something in a pattern.
    const QRegularExpression rule(QStringLiteral("^ACTION: \\S+:\\s*\"%1/(.+)$")
                                      .arg(QRegularExpression::escape(album())));
    QStringList named;
    for (const QString &line : log.mid(1)) {
        const QRegularExpressionMatch m = rule.match(line);
        QVERIFY2(m.hasMatch(), qPrintable(line));
        // The quote goes in after the first 19 characters of the listed line, the rule that
        // setupLogLineRule tests by itself.
        QCOMPARE(line.indexOf(QLatin1Char('"')), 19);
        named << m.captured(1);
    }
    // The two databases are created, not copied from the shipped folder, so they are missing from
    // that list and are added by hand.
    for (const QString &rel : shipped + QStringList{QStringLiteral("PhoHlpDB.MDB"), QStringLiteral("PhotoDB.mdb")})
        QVERIFY2(named.contains(rel), qPrintable(rel));

    // The album database is a freshly laid-down one holding the sample album.
    m_main.reset();
    MainForm = nullptr;
    PhotoForm = nullptr;
    PageRows().RsAlbum.reset();
    PageRows().RsPhoto.reset();
    qint16 status = 0;
    QString message;
    CloseDatabases(status, message);
    QVERIFY(QDir().mkpath(scratch(QStringLiteral("fresh"))));
    QString reason;
    QVERIFY2(LayDownDatabases(scratch(QStringLiteral("fresh")), reason), qPrintable(reason));
    QFile sample(qEnvironmentVariable("MNEMORA_SOURCE_DIR") + QStringLiteral("/data/sample/SampleAlbum.sql"));
    QVERIFY2(sample.open(QIODevice::ReadOnly), qPrintable(sample.fileName()));
    DatabasePtr installed = Database::open(album(QStringLiteral("PhotoDB.mdb")), false, true);
    // Kept in a named variable so that it lasts through executeScript to the end of the test.
    const ChangePermit permit = FixturePermit(); // the sample rows, as the installer lays them down
    DatabasePtr fresh = Database::open(scratch(QStringLiteral("fresh/PhotoDB.mdb")), false, false);
    fresh->executeScript(QString::fromUtf8(sample.readAll()));
    // The contents are compared, not the files, since two databases with equal rows need not be
    // equal byte for byte.
    QCOMPARE(dumpAll(*installed), dumpAll(*fresh));
}

void TestFirstRun::usersOwnFilesStayUnchanged()
{
    Installation::setProgram(realInstaller());
    QVERIFY(writeBytes(album(QStringLiteral("Quenby.exe")), QByteArray()));
    const QByteArray picture = "the user's own picture";
    QVERIFY(writeBytes(album(QStringLiteral("error.jpg")), picture));
    const QStringList music = QDir(shippedSource() + QStringLiteral("/MUSIC")).entryList(QDir::Files);
    QVERIFY(!music.isEmpty());
    // Taken from the shipped music, so the user's file is sure to bear the same name as one the
    // installer wants to lay down.
    const QString piece = QStringLiteral("MUSIC/") + music.first();
    const QByteArray tune = "the user's own tune";
    QVERIFY(writeBytes(album(piece), tune));

    startMain();

    QVERIFY2(EndProgramCalls().isEmpty(), qPrintable(boxTexts().join(QLatin1Char('\n'))));
    // Shows that an installation did happen; without it the two files would be unchanged for the
    // wrong reason.
    QVERIFY(QFileInfo(album(QStringLiteral("PhotoDB.mdb"))).isFile());
    QCOMPARE(bytesOf(album(QStringLiteral("error.jpg"))), picture);
    QCOMPARE(bytesOf(album(piece)), tune);
}

void TestFirstRun::setupLogLineRule_data()
{
    QTest::addColumn<QString>("listed");
    QTest::addColumn<QString>("logged"); // %1 is the album folder

    // The line is split after 19 characters: "ACTION: CopyFile:" is 17 and two blanks make 19. The
    // quote, the album folder and a slash go in there, and the other 11 characters follow as they
    // are, including the leading blank and the two at the end.
    QTest::newRow("ACTION: line of 30 characters")
        << QStringLiteral("ACTION: CopyFile:   Word.jpg  ") << QStringLiteral("ACTION: CopyFile:  \"%1/ Word.jpg  ");
    // A line without "ACTION:" is taken as a bare file name and gets the PrivateFile heading, so
    // its quote stands at position 21, not 19.
    QTest::newRow("plain file line")
        << QStringLiteral("Sample1/Winter2.jpg") << QStringLiteral("ACTION: PrivateFile: \"%1/Sample1/Winter2.jpg");
    // With 13 characters the whole line falls into the first part and nothing is left for the
    // second, so the logged line ends right after the folder's slash.
    QTest::newRow("ACTION: line shorter than 20 characters")
        << QStringLiteral("ACTION: Short") << QStringLiteral("ACTION: Short\"%1/");
}

void TestFirstRun::setupLogLineRule()
{
    QFETCH(QString, listed);
    QFETCH(QString, logged);
    QVERIFY(writeBytes(scratch(QStringLiteral("list")), listed.toUtf8() + '\n'));
    const QString fake = writeFakeInstaller(
        layDownEverything() + "cp " + quoted(scratch(QStringLiteral("list"))).toUtf8() + " \"$dir/St6unst.txt\"\n");
    QVERIFY(!fake.isEmpty());
    Installation::setProgram(fake);
    QVERIFY(writeBytes(album(QStringLiteral("Quenby.exe")), QByteArray()));

    startMain();

    QVERIFY2(EndProgramCalls().isEmpty(), qPrintable(boxTexts().join(QLatin1Char('\n'))));
    QCOMPARE(recordedStart(), (QStringList{QStringLiteral("-d"), QStringLiteral("-over=all"), album()}));
    // The album folder had no log before, so the file is created and holds this one line and
    // nothing else.
    QCOMPARE(linesOf(album(QStringLiteral("St6unst.log"))), QStringList{logged.arg(album())});
    QVERIFY(!QFileInfo::exists(album(QStringLiteral("St6unst.txt"))));
    QVERIFY(FirstRunScan);
}

void TestFirstRun::noInstallation_data()
{
    QTest::addColumn<bool>("marker");

    QTest::newRow("marker and album database") << true;
    QTest::newRow("album database without marker") << false;
}

// Only the marker without the album database asks for an installation; and the marker itself,
// whatever it holds, is never run.
void TestFirstRun::noInstallation()
{
    QFETCH(bool, marker);
    // Even with no body the script would write its "started" record, which is checked for below.
    const QString fake = writeFakeInstaller(QByteArray());
    QVERIFY(!fake.isEmpty());
    Installation::setProgram(fake);
    QString reason;
    // Real databases are needed because the start is expected to go on and open them.
    QVERIFY2(LayDownDatabases(album(), reason), qPrintable(reason));
    // If it were run, this script would leave the file "marker-ran". It is written with the
    // execute permission, so a missing permission cannot be what keeps it from running.
    const QByteArray markerScript = "#!/bin/sh\n: > " + quoted(scratch(QStringLiteral("marker-ran"))).toUtf8() + "\n";
    if (marker)
        QVERIFY(writeBytes(album(QStringLiteral("Quenby.exe")), markerScript, true));

    startMain();

    QVERIFY2(EndProgramCalls().isEmpty(), qPrintable(boxTexts().join(QLatin1Char('\n'))));
    QVERIFY(!QFileInfo::exists(scratch(QStringLiteral("started"))));
    QVERIFY(!QFileInfo::exists(scratch(QStringLiteral("marker-ran"))));
    QVERIFY(!FirstRunScan);
    QVERIFY(PhotoForm);
    // A start without an installation neither creates the marker nor removes it; where there was
    // one, its content stays too, unlike after an installation.
    QCOMPARE(QFileInfo::exists(album(QStringLiteral("Quenby.exe"))), marker);
    if (marker)
        QCOMPARE(bytesOf(album(QStringLiteral("Quenby.exe"))), markerScript);
    QVERIFY(!QFileInfo::exists(album(QStringLiteral("St6unst.log"))));
}

void TestFirstRun::failedInstallationEndsTheProgram_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("present");   // the installer program exists
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<QString>("reason"); // a part of the message
    QTest::addColumn<bool>("waits");     // the start waits for the limit

    // The limit of 1500 ms is told to the user as 2 seconds, so the message does not cut it down
    // to 1. The exec makes the sleeping program take over the recorded process id, so the later
    // check looks at the process that really waits.
    QTest::newRow("never lays the completion files")
        << QByteArray("exec sleep 60\n") << true << 1500 << QStringLiteral("did not finish within 2 seconds") << true;
    // The files that mark completion are not enough while the installer is still running; the
    // limit applies to its end as well.
    QTest::newRow("lays the files, never ends")
        << QByteArray("mkdir -p \"$dir/Sample1\" \"$dir/Sample2\"\n"
                      ": > \"$dir/Sample1/Winter2.jpg\"; : > \"$dir/Sample2/WINDSURF.AVI\"; : > \"$dir/Word.jpg\"\n"
                      "exec sleep 60\n")
        << true << 1500 << QStringLiteral("did not finish within 2 seconds") << true;
    // What the installer writes to its error output must reach the user. The limit of 60000 ms is
    // far off, so the start has to notice the exit itself.
    QTest::newRow("fails at once")
        << QByteArray("echo 'Quenby: No space left on the device' >&2\nexit 2\n") << true << 60000
        << QStringLiteral("Quenby: No space left on the device") << false;
    // Exit code 2 outweighs the presence of the completion files.
    QTest::newRow("lays the files, then fails")
        << QByteArray("mkdir -p \"$dir/Sample1\" \"$dir/Sample2\"\n"
                      ": > \"$dir/Sample1/Winter2.jpg\"; : > \"$dir/Sample2/WINDSURF.AVI\"; : > \"$dir/Word.jpg\"\n"
                      "echo 'Quenby: The help database could not be written' >&2\nexit 2\n")
        << true << 60000 << QStringLiteral("Quenby: The help database could not be written") << false;
    // The script ends with code 0 and its completion files exist, yet the start must still miss
    // PhotoDB.mdb.
    QTest::newRow("ends well without the album database")
        << QByteArray("mkdir -p \"$dir/Sample1\" \"$dir/Sample2\"\n"
                      ": > \"$dir/Sample1/Winter2.jpg\"; : > \"$dir/Sample2/WINDSURF.AVI\"; : > \"$dir/Word.jpg\"\n")
        << true << 60000 << QStringLiteral("without laying down the album database") << false;
    QTest::newRow("installer missing")
        << QByteArray() << false << 60000 << QStringLiteral("could not be started") << false;
}

void TestFirstRun::failedInstallationEndsTheProgram()
{
    REQUIRE_OWN_TIME();
    QFETCH(QByteArray, body);
    QFETCH(bool, present);
    QFETCH(int, limitMs);
    QFETCH(QString, reason);
    QFETCH(bool, waits);

    QString fake = writeFakeInstaller(body);
    QVERIFY(!fake.isEmpty());
    if (!present) {
        // The path passed on below names a file that was never written, so starting it must fail.
        QVERIFY(QFile::remove(fake));
        fake = scratch(QStringLiteral("no-such-installer"));
    }
    Installation::setProgram(fake);
    Installation::setTimeLimitMs(limitMs);
    QVERIFY(writeBytes(album(QStringLiteral("Quenby.exe")), QByteArray()));

    // Two readings are needed. The time limit runs in real time, so the lower bound is checked on
    // the wall clock; the quick failures are checked on the timer's other reading and must stay
    // well below their limit of 60000 ms.
    OwnTimer clock;
    startMain();
    const qint64 took = clock.elapsed();
    const qint64 waited = clock.wallElapsed();

    // One call with code 0, and a single box: the failure is reported once, not again by later
    // steps of the start.
    QCOMPARE(EndProgramCalls(), QList<int>{0});
    const QList<ModalRequest> boxes = ModalSeam::history();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(reason), qPrintable(boxes[0].text));
    QVERIFY2(boxes[0].text.contains(album()), qPrintable(boxes[0].text));
    if (waits)
        QVERIFY2(waited >= limitMs, qPrintable(QString::number(waited)));
    else
        QVERIFY2(took < 10000, qPrintable(QString::number(took)));

    // The stand-in does not outlive the start; nothing half-laid-down is opened, and the next
    // start tries again.
    const qint64 pid = bytesOf(scratch(QStringLiteral("pid"))).trimmed().toLongLong();
    QCOMPARE(pid > 0, present);
    QVERIFY(!processRuns(pid));
    QVERIFY(!QFileInfo::exists(album(QStringLiteral("PhotoDB.mdb"))));
    QVERIFY(!AlbumView.DbPhoto);
    QVERIFY(!PhotoForm);
    QVERIFY(!FirstRunScan);
    QVERIFY(!ScreenBusy());
    // The marker is still there and still empty, and the album database is absent: together these
    // are what asks for an installation at the next start.
    QCOMPARE(bytesOf(album(QStringLiteral("Quenby.exe"))), QByteArray());
}

void TestFirstRun::linkInTheFolderEndsTheStartNamingIt_data()
{
    QTest::addColumn<QString>("planted");
    QTest::addColumn<QString>("pointsTo"); // in the folder beside the album folder

    // Each planted name is one that the installation itself would write to or into: a picture
    // folder, the music folder, and the install list.
    QTest::newRow("linked picture folder") << "Sample1" << "folder";
    QTest::newRow("linked music folder") << "MUSIC" << "folder";
    QTest::newRow("linked install list") << "St6unst.txt" << "list.txt";
}

// A received album folder without its database, holding links to a folder beside it: the real
// installer lays nothing through them, the start names the link and ends, and the folder
// beside it is as it was.
void TestFirstRun::linkInTheFolderEndsTheStartNamingIt()
{
    QFETCH(QString, planted);
    QFETCH(QString, pointsTo);
    Installation::setProgram(realInstaller());
    const QString outside = m_tmp->filePath(QStringLiteral("outside"));
    QVERIFY(writeBytes(outside + QStringLiteral("/list.txt"), "someone else's list\n"));
    QVERIFY(writeBytes(outside + QStringLiteral("/folder/theirs.jpg"), "someone else's picture"));
    // Taken after the foreign files are written and before the start, so any file added, changed
    // or removed through the link shows up as a difference.
    const QStringList before = FolderSnapshot(outside);
    QVERIFY(writeBytes(album(QStringLiteral("Quenby.exe")), QByteArray()));
    // QFile::link takes the target first and the name of the link second.
    QVERIFY(QFile::link(outside + QLatin1Char('/') + pointsTo, album(planted)));

    startMain();

    QCOMPARE(EndProgramCalls(), QList<int>{0});
    const QList<ModalRequest> boxes = ModalSeam::history();
    QCOMPARE(boxes.size(), 1);
    // Both possible targets lie in this folder, so comparing up to its name fits all three rows.
    QVERIFY2(boxes[0].text.contains(album(planted) + QStringLiteral(" is a link to ") + outside),
             qPrintable(boxes[0].text));
    QCOMPARE(FolderSnapshot(outside), before);
    QVERIFY(!QFileInfo::exists(album(QStringLiteral("PhotoDB.mdb"))));
    QVERIFY(!AlbumView.DbPhoto);
    QVERIFY(!PhotoForm);
}

void TestFirstRun::danglingDatabaseLinkIsNamed_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("album database") << "PhotoDB.mdb";
    QTest::newRow("help database") << "PhoHlpDB.MDB";
}

// A database name that is a link leading nowhere: no installer is started (it would lay a new
// album through the link), the start names the link and where it points, and ends.
void TestFirstRun::danglingDatabaseLinkIsNamed()
{
    QFETCH(QString, name);
    const QString fake = writeFakeInstaller(layDownEverything());
    QVERIFY(!fake.isEmpty());
    Installation::setProgram(fake);
    QVERIFY(writeBytes(album(QStringLiteral("Quenby.exe")), QByteArray()));
    // Not even the folder is created, so the check at the end can tell whether anything was
    // written there.
    const QString nowhere = m_tmp->filePath(QStringLiteral("outside/gone.mdb"));
    // QFileInfo::exists follows links and says false for this one, just as for a name that is not
    // there at all. Only a look at the link itself tells the two cases apart.
    QVERIFY(QFile::link(nowhere, album(name)));

    startMain();

    QVERIFY(!QFileInfo::exists(scratch(QStringLiteral("started"))));
    QCOMPARE(EndProgramCalls(), QList<int>{0});
    const QList<ModalRequest> boxes = ModalSeam::history();
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].text.contains(album(name) + QStringLiteral(" is a link to ") + nowhere
                                    + QStringLiteral(", which does not exist")),
             qPrintable(boxes[0].text));
    // The link must still be there with the same target: neither removed nor replaced by a real
    // database.
    QCOMPARE(QFileInfo(album(name)).symLinkTarget(), nowhere);
    QVERIFY(!QFileInfo::exists(m_tmp->filePath(QStringLiteral("outside"))));
    QVERIFY(!AlbumView.DbPhoto);
    QVERIFY(!PhotoForm);
}

// The setup log linked to a file elsewhere: the install list is not added through the link (it
// stays in the album folder), the user is told which link was in the way, and the start goes on.
void TestFirstRun::linkedSetupLogIsNotWrittenThrough()
{
    // Everything is laid down properly and the list holds one line, so the linked log is the sole
    // obstacle in this start.
    const QString fake = writeFakeInstaller(layDownEverything() + "echo 'ACTION: File:     Word.jpg' > \"$dir/St6unst.txt\"\n");
    QVERIFY(!fake.isEmpty());
    Installation::setProgram(fake);
    QVERIFY(writeBytes(album(QStringLiteral("Quenby.exe")), QByteArray()));
    const QString outside = m_tmp->filePath(QStringLiteral("outside"));
    QVERIFY(writeBytes(outside + QStringLiteral("/their.log"), "someone else's log\n"));
    const QStringList before = FolderSnapshot(outside);
    QVERIFY(QFile::link(outside + QStringLiteral("/their.log"), album(QStringLiteral("St6unst.log"))));

    startMain();

    QVERIFY2(EndProgramCalls().isEmpty(), qPrintable(boxTexts().join(QLatin1Char('\n'))));
    QCOMPARE(FolderSnapshot(outside), before);
    // Elsewhere a finished installation removes the list; here it stays, because its line could
    // not be added to the log.
    QVERIFY(QFileInfo(album(QStringLiteral("St6unst.txt"))).isFile());
    // The start ends well here, so the link is reported in an ordinary message and the photo
    // window still opens.
    const QStringList said = ModalTextsOf(QStringLiteral("msg"));
    QCOMPARE(said.size(), 1);
    QVERIFY2(said[0].contains(album(QStringLiteral("St6unst.log")) + QStringLiteral(" is a link")), qPrintable(said[0]));
    QVERIFY(PhotoForm);
}

// Unlike a test without windows, this one builds the real main window and so needs a full GUI
// application.
QTEST_MAIN(TestFirstRun)
#include "tst_firstrun.moc"
