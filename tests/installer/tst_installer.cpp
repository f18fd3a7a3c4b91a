// The first-run installer Quenby, run as the album program runs it, on temporary album
// folders; the shipped files it carries and the help topics it writes.

#include "FixturePermit.h"
#include "platform/media/MediaPlayer.h"
#include "DbDump.h"
#include "FolderSnapshot.h"

#include "data/AccessCommon.h"
#include "installer/HelpTopics.h"
#include "installer/Installation.h"
#include "installer/Installer.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Gathers what the tests check after one run of an installer or unpacker process. Until a run
// fills it in, it describes a run that never ended, with exit code -1 and finished false.
struct RunResult
{
    int exitCode = -1;
    QString stderrText;
    bool finished = false;
};

// The environment variable wins. Without it the program is looked for one folder above the test's
// own: a test in /build/tests gives /build/ plus the program name, once cleanPath has folded the
// "..". applicationDirPath needs the application object to exist, so call this only from a running
// test.
QString installerProgram()
{
    const QString fromEnv = qEnvironmentVariable("MNEMORA_INSTALLER");
    if (!fromEnv.isEmpty())
        return fromEnv;
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../")
                           + QLatin1String(Installation::ProgramName));
}

// With the variable unset this becomes "/data/shipped". The check in initTestCase that
// shippedFiles is not empty is what stops the run in that case.
QString shippedSource()
{
    return qEnvironmentVariable("MNEMORA_SOURCE_DIR") + QStringLiteral("/data/shipped");
}

// The unpacker is taken from the installer's own folder, so pointing the environment variable at
// another build moves both programs together.
QString unpackerProgram()
{
    return QFileInfo(installerProgram()).absolutePath() + QStringLiteral("/Quenby2");
}

// Runs the program to its end and blocks meanwhile. The default program is worked out afresh at
// each call. Arguments go to the process as a list, without a shell, so folder names with blanks
// or quotes arrive whole.
RunResult runInstaller(const QStringList &args, const QString &program = installerProgram(),
                       const QString &workingFolder = QString())
{
    QProcess p;
    if (!workingFolder.isEmpty())
        p.setWorkingDirectory(workingFolder);
    p.start(program, args);
    RunResult r;
    // False after a minute, or when the program could not be started. A process still running then
    // is killed when p goes out of scope. The exit code means something only if this is true, so
    // look at both.
    r.finished = p.waitForFinished(60000);
    // A crash is reported as -1, a value no process can return on Unix, so it cannot pass for one
    // of the installer's own exit codes.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.stderrText = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return r;
}

// Paths relative to the shipped folder, sorted because a directory iterator promises no order. The
// extra 1 drops the slash: under the 17-character root "/src/data/shipped", the file
// "/src/data/shipped/MUSIC/TODAY.MID" is cut at 18 and gives "MUSIC/TODAY.MID". Hidden files are
// not listed.
QStringList shippedFiles()
{
    const QString root = shippedSource();
    QStringList out;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next().mid(root.size() + 1);
    out.sort();
    return out;
}

// A file that is missing or cannot be opened gives the same empty array as an empty file. Check
// that the file exists before comparing two results, or two missing files would count as equal.
QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders too and truncates a file already there. The result of mkpath need not
// be checked, since without the folder the open fails. A short write counts as a failure.
bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Skipping empty parts drops the piece after the last newline, so "a\nb\n" gives two lines and not
// three. A missing file gives an empty list.
QStringList linesOf(const QString &path)
{
    return QString::fromUtf8(bytesOf(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The schema as well as the rows: two databases are alike only when both agree.
QStringList dumpWithSchema(const QString &path)
{
    // The third argument asks for a read-only database, so taking the dump cannot alter the
    // installation that other tests still read.
    DatabasePtr db = Database::open(path, false, true);
    QStringList out = dumpAll(*db);
    // Ordering by type and name makes the result independent of the order in which tables and
    // indexes were created.
    const RecordsetPtr rs = db->openQuery(
        QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY type, name"));
    for (; !rs->eof(); rs->moveNext())
        out << rs->field(0).toString() + QLatin1Char(' ') + rs->field(1).toString() + QLatin1Char(' ')
                + rs->field(2).toString();
    db->close();
    return out;
}

// Whatever the installer left under its own working names.
QStringList leftovers(const QString &dir)
{
    // The working names start with a dot, so the Hidden flag is needed to see them at all. Folders
    // match as well as files, at any depth.
    QStringList out;
    QDirIterator it(dir, {QStringLiteral(".Quenby-*")}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

// Shared by everyOpenedTopicHasARow, which wants a row for each number, and
// guideTreeStartsWithAChapter, which looks only at those from 190 on. The list is kept by hand: a
// number added to a program is checked only once it is added here.
const QList<int> &topicNumbersOpened()
{
    static const QList<int> numbers{90,  91,  92,  190, 401, 402, 403, 406, 410, 411,
                                    501, 505, 506, 508, 704, 902, 903, 1501, 1503, 1504};
    return numbers;
}

} // namespace

// initTestCase installs once into m_installed, and the tests of the installed files then read that
// one copy. They open its databases read-only, because a change made by one test would show in
// those after it. A test that runs the installer again, or plants something in its way, uses a
// temporary folder of its own. Qt Test calls the private slots in the order declared and takes the
// rows for a test from the slot of the same name ending in _data.
class TestInstaller : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void installsEveryShippedFileAndBothDatabases();
    void albumDatabaseEqualsAFreshOne();
    void sampleAlbumShowsTheSampleFiles();
    void installListFollowsTheLineRule();
    void secondRunChangesNothing();
    void neverReplacesWhatIsThere_data();
    void neverReplacesWhatIsThere();
    void completesAnInterruptedInstallation();
    void neitherProgramWritesThroughALink_data();
    void neitherProgramWritesThroughALink();
    void linkPutInTheWayAfterTheLookIsNotFollowed_data();
    void linkPutInTheWayAfterTheLookIsNotFollowed();
    void commandLine_data();
    void commandLine();
    void somethingElseWhereADatabaseGoes_data();
    void somethingElseWhereADatabaseGoes();

    void picturesAndCursorsLoad_data();
    void picturesAndCursorsLoad();
    void cursorsCarryTheirHotSpot_data();
    void cursorsCarryTheirHotSpot();
    void recordingTemplateIsShortPcmSilence();
    void movieAndMusicPlay_data();
    void movieAndMusicPlay();

    void helpDatabaseOpensReadOnly();
    void everyOpenedTopicHasARow_data();
    void everyOpenedTopicHasARow();
    void guideTreeStartsWithAChapter();
    void parseHelpTopics_data();
    void parseHelpTopics();

private:
    // The album lies one level below the temporary folder, because QTemporaryDir makes its folder
    // at once and the installation must start without one.
    QString installedPath(const QString &relative) const { return m_installed.filePath(QStringLiteral("album/") + relative); }
    QTemporaryDir m_installed; // one installation, read by the tests of the shipped files
    // Kept so that installsEveryShippedFileAndBothDatabases can still look at the messages of the
    // run made in initTestCase.
    RunResult m_firstRun;
};

// When a check fails here, Qt Test skips the remaining tests, so a wrong path is reported once
// with its value instead of as a failure in each test.
void TestInstaller::initTestCase()
{
    QVERIFY(m_installed.isValid());
    QVERIFY2(QFileInfo(installerProgram()).isExecutable(), qPrintable(installerProgram()));
    // An empty list would let each loop over the shipped files pass without checking anything.
    QVERIFY2(!shippedFiles().isEmpty(), qPrintable(shippedSource()));
    // The album folder does not exist yet: the installer makes it.
    m_firstRun = runInstaller(Installation::arguments(m_installed.filePath(QStringLiteral("album"))));
    QVERIFY(m_firstRun.finished);
    QVERIFY2(m_firstRun.exitCode == Installation::Done, qPrintable(m_firstRun.stderrText));
}

void TestInstaller::installsEveryShippedFileAndBothDatabases()
{
    // A successful run prints nothing on stderr, so even a warning fails the test.
    QVERIFY(m_firstRun.stderrText.isEmpty());
    for (const QString &relative : shippedFiles()) {
        // Checked ahead of the bytes, because bytesOf cannot tell a missing file from an empty
        // one.
        QVERIFY2(QFileInfo::exists(installedPath(relative)), qPrintable(relative));
        QVERIFY2(bytesOf(installedPath(relative)) == bytesOf(shippedSource() + QLatin1Char('/') + relative),
                 qPrintable(relative));
        // Ordinary files the user may change, not read-only copies.
        QVERIFY(QFileInfo(installedPath(relative)).isWritable());
    }
    QVERIFY(QFileInfo::exists(installedPath(QLatin1String(Installation::HelpDatabaseName))));
    QVERIFY(QFileInfo::exists(installedPath(QLatin1String(Installation::AlbumDatabaseName))));

    // What the album program waits for before it goes on.
    for (const QString &required : Installation::requiredCompletionFiles())
        QVERIFY2(QFileInfo::exists(installedPath(required)), qPrintable(required));
    // Of these files one is enough, unlike the required ones, each of which must be there.
    bool any = false;
    for (const QString &one : Installation::anyCompletionFiles())
        any = any || QFileInfo::exists(installedPath(one));
    QVERIFY(any);

    // Looks through the whole album folder, so a working file left in a subfolder is found too.
    // Comparing with an empty list prints the names that were left.
    QCOMPARE(leftovers(m_installed.filePath(QStringLiteral("album"))), QStringList());
}

// A freshly laid-down database that holds the sample album and nothing else.
void TestInstaller::albumDatabaseEqualsAFreshOne()
{
    // Builds the expected database with the same LayDownDatabases function and the sample script,
    // then compares dumps. The files are not compared byte for byte, since two SQLite files with
    // equal content can differ in their page layout.
    QTemporaryDir fresh;
    QString reason;
    QVERIFY2(LayDownDatabases(fresh.path(), reason), qPrintable(reason));
    const QString freshAlbum = fresh.filePath(QLatin1String(Installation::AlbumDatabaseName));
    QFile sample(qEnvironmentVariable("MNEMORA_SOURCE_DIR") + QStringLiteral("/data/sample/SampleAlbum.sql"));
    QVERIFY2(sample.open(QIODevice::ReadOnly), qPrintable(sample.fileName()));
    {
        // The permit is held only for this block. It and the writable connection are gone before
        // the dumps below open the file again.
        const ChangePermit permit = FixturePermit(); // the sample rows, as the installer lays them down
        DatabasePtr db = Database::open(freshAlbum, false, false);
        db->executeScript(QString::fromUtf8(sample.readAll()));
        db->close();
    }
    QCOMPARE(dumpWithSchema(installedPath(QLatin1String(Installation::AlbumDatabaseName))),
             dumpWithSchema(freshAlbum));
}

// The first start has something to show: the sample album's rows name the sample files the
// installer laid down, each of them once, and a file added later takes the next free sequence
// number.
void TestInstaller::sampleAlbumShowsTheSampleFiles()
{
    DatabasePtr db = Database::open(installedPath(QLatin1String(Installation::AlbumDatabaseName)), false, true);
    // The inner joins drop a photo whose path, subject or album row is missing. Such a photo would
    // go unseen in this loop, which is why the rows of Photo alone are counted further down.
    const RecordsetPtr rows = db->openQuery(
        QStringLiteral("SELECT p.AlbumID, p.SubjectID, p.PicName, p.SeqNo, t.AlbumPath, s.AlbumName, a.AlbumName "
                       "FROM Photo p JOIN PathID t ON t.PathID = p.PathID "
                       "JOIN AlbumSubjectID s ON s.SubjectID = p.SubjectID AND s.AlbumID = p.AlbumID "
                       "JOIN AlbumID a ON a.AlbumID = p.AlbumID ORDER BY p.PhotoID"));
    QStringList named;
    qint32 highestSeq = 0;
    for (; !rows->eof(); rows->moveNext()) {
        // Path and name are joined without a separator, so a stored path has to bring its own
        // closing slash: "Sample1/" and "Winter2.jpg" give "Sample1/Winter2.jpg".
        const QString relative = rows->field(4).toString() + rows->field(2).toString();
        // The file check below would not notice a leading slash, because "album//x" opens the same
        // file as "album/x".
        QVERIFY2(!relative.startsWith(QLatin1Char('/')), qPrintable(relative));
        QVERIFY2(QFileInfo(installedPath(relative)).isFile(), qPrintable(relative));
        // The album's name is stored with the subject as well as with the album, and the two
        // copies must agree.
        QCOMPARE(rows->field(5).toString(), rows->field(6).toString());
        named << relative;
        highestSeq = qMax(highestSeq, rows->field(3).toInt());
    }
    // The same list the album program waits for, so the sample album and the completion check
    // cannot drift apart. As both lists are sorted and not reduced to sets, a file named by two
    // photos fails the comparison.
    QStringList expected = Installation::requiredCompletionFiles();
    expected.sort();
    named.sort();
    QCOMPARE(named, expected);
    QCOMPARE(db->openQuery(QStringLiteral("SELECT COUNT(*) FROM Photo"))->field(0).toInt(), int(expected.size()));
    const RecordsetPtr next = db->openQuery(QStringLiteral("SELECT NextID FROM IDs WHERE KeyName = 'Next_Seq_No'"));
    QVERIFY(!next->eof());
    // Strictly greater: if the highest number in use is 3, the next must be 4 or more, or a new
    // photo would share a number with a sample.
    QVERIFY(next->field(0).toInt() > highestSeq);
    db->close();
}

// The album program appends each line to its setup log as the first 19 characters, a quote,
// the album folder, "/" and the rest: each line must name the item from its 20th character.
void TestInstaller::installListFollowsTheLineRule()
{
    const QStringList lines = linesOf(installedPath(QLatin1String(Installation::InstallListName)));
    QStringList named;
    for (const QString &line : lines) {
        QVERIFY2(line.startsWith(QLatin1String("ACTION:")), qPrintable(line));
        // With exactly 19 characters the name would be empty, and the existence check below would
        // then find the album folder itself and pass.
        QVERIFY2(line.size() > 19, qPrintable(line));
        named << line.mid(19);
        QVERIFY2(QFileInfo::exists(installedPath(line.mid(19))), qPrintable(line));
    }
    // The list names folders as well as files. For a file in a subfolder its immediate parent is
    // added once: "Sample1/Winter2.jpg" has its slash at 7 and adds "Sample1". A file at the top
    // gives -1 and adds nothing.
    QStringList expected = shippedFiles();
    for (const QString &relative : shippedFiles()) {
        const int slash = relative.lastIndexOf(QLatin1Char('/'));
        if (slash > 0 && !expected.contains(relative.left(slash)))
            expected << relative.left(slash);
    }
    expected << QLatin1String(Installation::HelpDatabaseName) << QLatin1String(Installation::AlbumDatabaseName);
    // A sorted copy is compared, so named keeps the order of the list for the two checks on its
    // last lines. An item listed twice would fail here.
    QStringList sortedNamed = named;
    sortedNamed.sort();
    expected.sort();
    QCOMPARE(sortedNamed, expected);
    // The album database is laid down last, after the help database.
    QCOMPARE(named.last(), QLatin1String(Installation::AlbumDatabaseName));
    QCOMPARE(named.at(named.size() - 2), QLatin1String(Installation::HelpDatabaseName));

    // "ACTION: " takes 8 characters and "File:" 5 more, so 6 blanks bring the name to index 19.
    // "Database:" takes 9, which leaves 2 blanks. The kind must therefore be padded, never
    // followed by a fixed gap.
    QCOMPARE(InstallListLine(QStringLiteral("File"), QStringLiteral("Word.jpg")),
             QStringLiteral("ACTION: File:      Word.jpg"));
    QCOMPARE(InstallListLine(QStringLiteral("Database"), QStringLiteral("x")).indexOf(QLatin1Char('x')), 19);
}

void TestInstaller::secondRunChangesNothing()
{
    // Uses a folder of its own, since a second run that did change something would spoil the
    // shared installation for the other tests.
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("album"));
    QCOMPARE(runInstaller(Installation::arguments(dir)).exitCode, int(Installation::Done));
    const QString list = dir + QLatin1Char('/') + QLatin1String(Installation::InstallListName);
    const QStringList firstLines = linesOf(list);
    const QByteArray album = bytesOf(dir + QStringLiteral("/PhotoDB.mdb"));
    const QByteArray help = bytesOf(dir + QStringLiteral("/PhoHlpDB.MDB"));
    // Equal bytes would not reveal a file that was written again with the same content; its
    // modification time can.
    const QDateTime winterTime = QFileInfo(dir + QStringLiteral("/Sample1/Winter2.jpg")).lastModified();

    const RunResult again = runInstaller(Installation::arguments(dir));
    QCOMPARE(again.exitCode, int(Installation::Done));
    // Equal lines also show that the second run added nothing to the list for items it found in
    // place.
    QCOMPARE(linesOf(list), firstLines);
    QCOMPARE(bytesOf(dir + QStringLiteral("/PhotoDB.mdb")), album);
    QCOMPARE(bytesOf(dir + QStringLiteral("/PhoHlpDB.MDB")), help);
    QCOMPARE(QFileInfo(dir + QStringLiteral("/Sample1/Winter2.jpg")).lastModified(), winterTime);
}

void TestInstaller::neverReplacesWhatIsThere_data()
{
    // The rows cover a file at the top, files in two subfolders and both databases.
    QTest::addColumn<QString>("relative");

    QTest::newRow("user's error picture") << QStringLiteral("error.jpg");
    QTest::newRow("user's music of the same name") << QStringLiteral("MUSIC/Morning.mp3");
    QTest::newRow("user's sample picture") << QStringLiteral("Sample1/Winter2.jpg");
    QTest::newRow("user's album database") << QStringLiteral("PhotoDB.mdb");
    QTest::newRow("user's help database") << QStringLiteral("PhoHlpDB.MDB");
}

void TestInstaller::neverReplacesWhatIsThere()
{
    QFETCH(QString, relative);

    QTemporaryDir tmp;
    const QString dir = tmp.path();
    const QString target = dir + QLatin1Char('/') + relative;
    // Plain text even where a database goes, so the run must succeed although that file could not
    // be opened as one. Including the path makes the content differ from row to row.
    const QByteArray own = QByteArrayLiteral("the user's own file ") + relative.toUtf8();
    QVERIFY(writeBytes(target, own));
    // A piece of the user's own music beside the shipped ones.
    QVERIFY(writeBytes(dir + QStringLiteral("/MUSIC/Mine.mp3"), "mine"));

    const RunResult r = runInstaller(Installation::arguments(dir));
    QVERIFY2(r.exitCode == Installation::Done, qPrintable(r.stderrText));

    QCOMPARE(bytesOf(target), own);
    QCOMPARE(bytesOf(dir + QStringLiteral("/MUSIC/Mine.mp3")), QByteArray("mine"));
    // The list may name only what the installer laid down itself, so the user's own file must not
    // appear in it.
    for (const QString &line : linesOf(dir + QLatin1Char('/') + QLatin1String(Installation::InstallListName)))
        QVERIFY2(line.mid(19) != relative, qPrintable(line));

    // Everything else is laid down as usual.
    for (const QString &other : shippedFiles() + QStringList{QStringLiteral("PhotoDB.mdb"), QStringLiteral("PhoHlpDB.MDB")}) {
        if (other != relative)
            QVERIFY2(QFileInfo::exists(dir + QLatin1Char('/') + other), qPrintable(other));
    }
    QCOMPARE(leftovers(dir), QStringList());
}

// A run that was cut short left some files, the help database and its list lines, but no
// album database: the next run lays the rest and adds its lines to the list.
void TestInstaller::completesAnInterruptedInstallation()
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    // Laid with the shipped bytes, as a finished copy from the earlier run would be.
    QVERIFY(writeBytes(dir + QStringLiteral("/Word.jpg"), bytesOf(shippedSource() + QStringLiteral("/Word.jpg"))));
    const QString earlier = InstallListLine(QStringLiteral("File"), QStringLiteral("Word.jpg"));
    QVERIFY(writeBytes(dir + QLatin1Char('/') + QLatin1String(Installation::InstallListName), earlier.toUtf8() + '\n'));
    QTemporaryDir other;
    QString reason;
    QVERIFY2(LayDownDatabases(other.path(), reason), qPrintable(reason));
    // Only the help database is moved over. The album database made with it stays behind and goes
    // away with the other temporary folder, which leaves this installation incomplete.
    QVERIFY(QFile::rename(other.filePath(QStringLiteral("PhoHlpDB.MDB")), dir + QStringLiteral("/PhoHlpDB.MDB")));

    const RunResult r = runInstaller(Installation::arguments(dir));
    QVERIFY2(r.exitCode == Installation::Done, qPrintable(r.stderrText));
    const QStringList lines = linesOf(dir + QLatin1Char('/') + QLatin1String(Installation::InstallListName));
    // The old line must still be first, which shows that the list was added to and not started
    // afresh. The count of 1 shows that the file already there was not listed a second time.
    QCOMPARE(lines.first(), earlier);
    QCOMPARE(lines.count(earlier), 1);
    QCOMPARE(lines.last().mid(19), QStringLiteral("PhotoDB.mdb"));
    for (const QString &relative : shippedFiles())
        QVERIFY2(QFileInfo::exists(dir + QLatin1Char('/') + relative), qPrintable(relative));
}

void TestInstaller::neitherProgramWritesThroughALink_data()
{
    QTest::addColumn<QString>("program"); // Quenby lays an album folder, Quenby2 a distribution
    QTest::addColumn<QString>("planted"); // the link's place in the folder
    QTest::addColumn<QString>("pointsTo"); // relative to the sibling folder outside

    const QString installer = QStringLiteral("Quenby");
    const QString unpacker = QStringLiteral("Quenby2");
    // The targets called "made" do not exist outside, so writing through such a link would create
    // them and change the outside snapshot. The other targets exist, and there a write would alter
    // or add to someone's data.
    QTest::newRow("installer: linked picture folder") << installer << "Sample1" << "folder";
    QTest::newRow("installer: linked music folder") << installer << "MUSIC" << "folder";
    QTest::newRow("installer: linked list file") << installer << "St6unst.txt" << "list.txt";
    QTest::newRow("installer: dangling link for a shipped file") << installer << "Word.jpg" << "made.jpg";
    QTest::newRow("installer: dangling link deeper in") << installer << "Sample2/WINDSURF.AVI" << "made.avi";
    QTest::newRow("installer: linked album database") << installer << "PhotoDB.mdb" << "other.mdb";
    QTest::newRow("installer: dangling album database") << installer << "PhotoDB.mdb" << "made.mdb";
    QTest::newRow("installer: dangling help database") << installer << "PhoHlpDB.MDB" << "made.mdb";
    QTest::newRow("unpacker: linked music folder") << unpacker << "MUSIC" << "folder";
    QTest::newRow("unpacker: dangling tune") << unpacker << "MUSIC/TODAY.MID" << "made.mid";
    QTest::newRow("unpacker: linked list file") << unpacker << "St6unst.txt" << "list.txt";
    QTest::newRow("unpacker: linked read-me") << unpacker << "README.txt" << "list.txt";
    QTest::newRow("unpacker: dangling album database") << unpacker << "PhotoDB.mdb" << "made.mdb";
}

// A received folder holding links to a folder beside it: the installer and the unpacker refuse
// with a message naming the link, and the folder beside it is as it was, entry for entry and
// byte for byte. Nothing is laid into the folder either.
void TestInstaller::neitherProgramWritesThroughALink()
{
    QFETCH(QString, program);
    QFETCH(QString, planted);
    QFETCH(QString, pointsTo);

    QTemporaryDir tmp;
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    QVERIFY(writeBytes(outside + QStringLiteral("/list.txt"), "someone else's list\n"));
    QVERIFY(writeBytes(outside + QStringLiteral("/other.mdb"), "someone else's database"));
    QVERIFY(writeBytes(outside + QStringLiteral("/folder/theirs.jpg"), "someone else's picture"));
    // Taken once the outside files are written and before any program runs, so a later difference
    // can only come from the run.
    const QStringList outsideBefore = FolderSnapshot(outside);

    const QString dir = tmp.filePath(QStringLiteral("received"));
    const QString link = dir + QLatin1Char('/') + planted;
    // For "Sample2/WINDSURF.AVI" this makes a real Sample2 folder with the link inside it; for a
    // name at the top it makes just the received folder.
    QVERIFY(QDir().mkpath(QFileInfo(link).absolutePath()));
    QVERIFY(QFile::link(outside + QLatin1Char('/') + pointsTo, link));
    const QStringList receivedBefore = FolderSnapshot(dir);

    // The installer is told its folder on the command line. The unpacker gets no folder argument,
    // so it is started with the received folder as its working folder.
    const RunResult r = program == QLatin1String("Quenby")
        ? runInstaller(Installation::arguments(dir))
        : runInstaller({QStringLiteral("-d"), QStringLiteral("-over=all")}, unpackerProgram(), dir);
    QVERIFY(r.finished);
    // A crash would satisfy this line as well. The message check that follows is what proves the
    // program refused on purpose and named the link by its full path.
    QVERIFY2(r.exitCode != 0, qPrintable(r.stderrText));
    QVERIFY2(r.stderrText.contains(link + QStringLiteral(" is a link")), qPrintable(r.stderrText));
    QCOMPARE(FolderSnapshot(outside), outsideBefore);
    // This snapshot was taken with the link already planted, so the link itself must still be
    // there, and nothing laid down before the refusal may remain.
    QCOMPARE(FolderSnapshot(dir), receivedBefore);
}

void TestInstaller::linkPutInTheWayAfterTheLookIsNotFollowed_data()
{
    QTest::addColumn<QString>("planted"); // the link's place in the folder
    QTest::addColumn<QString>("pointsTo"); // relative to the sibling folder outside
    QTest::newRow("linked list file") << "St6unst.txt" << "list.txt";
    QTest::newRow("linked picture folder") << "Sample1" << "folder";
}

// Another program puts a link in the way after the installer looked the folder over for links
// (a folder someone else can write to): the item is opened without following it, the link is
// named, and nothing outside changes.
void TestInstaller::linkPutInTheWayAfterTheLookIsNotFollowed()
{
    // Calls InstallInto inside the test process instead of starting the program, because the hook
    // that plants the link at the right moment can only be set within the same process.
    QFETCH(QString, planted);
    QFETCH(QString, pointsTo);

    QTemporaryDir tmp;
    const QString outside = tmp.filePath(QStringLiteral("outside"));
    QVERIFY(writeBytes(outside + QStringLiteral("/list.txt"), "someone else's list\n"));
    QVERIFY(writeBytes(outside + QStringLiteral("/folder/theirs.jpg"), "someone else's picture"));
    const QStringList outsideBefore = FolderSnapshot(outside);
    const QString dir = tmp.filePath(QStringLiteral("album"));
    QVERIFY(QDir().mkpath(dir));
    const QString link = dir + QLatin1Char('/') + planted;
    bool planting = false;
    // The hook captures local variables by reference, so it must not outlive this function.
    SetAfterLinkScan([&] { planting = QFile::link(outside + QLatin1Char('/') + pointsTo, link); });
    // QVERIFY leaves the function early on failure, so the hook is taken out by a guard. Declared
    // after the variables the hook refers to, the guard runs before they are destroyed.
    const auto unhook = qScopeGuard([] { SetAfterLinkScan(nullptr); });

    const QString source = qEnvironmentVariable("MNEMORA_SOURCE_DIR");
    QString reason;
    const bool done = InstallInto(dir, source + QStringLiteral("/data/shipped"),
                                  source + QStringLiteral("/data/help/Help.topics"), reason);
    // Comes first because it proves that the hook ran and the link was made. Without the link the
    // checks below would show nothing.
    QVERIFY(planting);
    QVERIFY2(!done, "the installation went through the link");
    QVERIFY2(reason.contains(link), qPrintable(reason));
    QCOMPARE(FolderSnapshot(outside), outsideBefore);
    // The album database marks an installation as complete, so a refused one must not have it.
    QVERIFY(!QFileInfo::exists(dir + QStringLiteral("/PhotoDB.mdb")));
}

void TestInstaller::commandLine_data()
{
    // An "@" in the arguments is replaced by the album folder when the test runs, since the
    // temporary path is not known while the rows are made.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("blocker");   // a file made first at this place in the folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("reasonPart"); // in the reason on stderr

    QTest::newRow("no folder") << QStringList{QStringLiteral("-d"), QStringLiteral("-over=all")} << QString()
                               << int(Installation::BadCommandLine) << QStringLiteral("No album folder");
    QTest::newRow("unknown switch") << QStringList{QStringLiteral("-x"), QStringLiteral("@")} << QString()
                                    << int(Installation::BadCommandLine) << QStringLiteral("-x");
    QTest::newRow("two folders") << QStringList{QStringLiteral("@"), QStringLiteral("@/b")} << QString()
                                 << int(Installation::BadCommandLine) << QStringLiteral("one album folder");
    QTest::newRow("folder alone") << QStringList{QStringLiteral("@")} << QString() << int(Installation::Done)
                                  << QString();
    QTest::newRow("-over=none still lays down") << QStringList{QStringLiteral("-over=none"), QStringLiteral("@")}
                                                << QString() << int(Installation::Done) << QString();
    // The blocker "." stands for the album folder itself: the path is cleaned from "album/." to
    // "album", and a plain file is written there.
    QTest::newRow("a file where the album folder goes") << QStringList{QStringLiteral("@")} << QStringLiteral(".")
                                                        << int(Installation::Failed) << QStringLiteral("cannot be made");
    // Takes its arguments from Installation::arguments, so the switches the shared header supplies
    // are tried here along with the handwritten ones. The "@" passes through that function and is
    // replaced later.
    QTest::newRow("a file where a subfolder goes") << Installation::arguments(QStringLiteral("@"))
                                                   << QStringLiteral("Sample2") << int(Installation::Failed)
                                                   << QStringLiteral("Sample2 is in the way");
}

void TestInstaller::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(QString, blocker);
    QFETCH(int, exitCode);
    QFETCH(QString, reasonPart);

    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("album"));
    // Replaces within an argument too, so "@/b" becomes a folder named b below the album folder,
    // and a switch without "@" stays as it is.
    for (QString &a : args)
        a.replace(QLatin1Char('@'), dir);
    // writeBytes makes the album folder on the way when the blocker lies inside it. Without a
    // blocker the folder does not exist before the run.
    if (!blocker.isEmpty())
        QVERIFY(writeBytes(QDir::cleanPath(dir + QLatin1Char('/') + blocker), "in the way"));

    const RunResult r = runInstaller(args);
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, exitCode);
    if (exitCode == Installation::Done) {
        // Also applies to the -over=none row: the switch is accepted without a message and does
        // not stop a first installation.
        QVERIFY(r.stderrText.isEmpty());
        QVERIFY(QFileInfo::exists(dir + QStringLiteral("/PhotoDB.mdb")));
    } else {
        QVERIFY2(r.stderrText.contains(reasonPart), qPrintable(r.stderrText));
        // A failed installation never leaves an album database that would mark it complete.
        QVERIFY(!QFileInfo(dir + QStringLiteral("/PhotoDB.mdb")).exists());
    }
}

// A folder or a pipe where a database goes, or an install list that is also another file's
// name (a hard link): the installer fails with its reason, lays nothing down, and the other
// file keeps its bytes.
void TestInstaller::somethingElseWhereADatabaseGoes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind"); // "folder", "pipe", "hard link"
    QTest::addColumn<QString>("reasonPart");
    QTest::newRow("a folder where the album database goes") << "PhotoDB.mdb" << "folder" << "it is a folder";
    QTest::newRow("a pipe where the album database goes") << "PhotoDB.mdb" << "pipe" << "a pipe or device";
    QTest::newRow("a folder where the help database goes") << "PhoHlpDB.MDB" << "folder" << "it is a folder";
    QTest::newRow("the install list hard-linked elsewhere")
        << QString::fromLatin1(Installation::InstallListName) << "hard link" << "a hard link";
}

void TestInstaller::somethingElseWhereADatabaseGoes()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, reasonPart);

    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("album"));
    QVERIFY(QDir().mkpath(dir));
    const QString place = dir + QLatin1Char('/') + name;
    const QString elsewhere = tmp.filePath(QStringLiteral("someone's file"));
    if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(place));
    } else if (kind == QLatin1String("pipe")) {
        // Qt has no call for making a pipe, so the system call is used with the path in the file
        // system's encoding. The encoded array lives until the end of the statement, which keeps
        // the pointer valid for the call.
        QCOMPARE(::mkfifo(QFile::encodeName(place).constData(), 0600), 0);
    } else {
        QVERIFY(writeBytes(elsewhere, "someone's own lines\n"));
        // A second name for the same file, not a symbolic link: a write to the list in place would
        // change the bytes seen under the other name. Both names lie in one temporary folder, as
        // hard links cannot cross file systems.
        QCOMPARE(::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(place).constData()), 0);
    }

    const RunResult r = runInstaller(Installation::arguments(dir));
    // Matters most for the pipe: opening one can wait for a process at the other end, and a run
    // stuck there would end as not finished.
    QVERIFY(r.finished);
    QCOMPARE(r.exitCode, int(Installation::Failed));
    QVERIFY2(r.stderrText.contains(reasonPart) && r.stderrText.contains(name), qPrintable(r.stderrText));
    // Asks for a regular file and not merely for existence, because in the folder and pipe rows
    // something does stand under this name.
    QVERIFY(!QFileInfo(dir + QStringLiteral("/PhotoDB.mdb")).isFile());
    if (kind == QLatin1String("hard link"))
        QCOMPARE(bytesOf(elsewhere), QByteArray("someone's own lines\n"));
}

void TestInstaller::picturesAndCursorsLoad_data()
{
    // Rows are made from the shipped files themselves, so a new picture is tested without a change
    // here. Cursors expect "ico" because Qt reads them with its icon handler. Files with other
    // suffixes get no row.
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QByteArray>("format");
    for (const QString &relative : shippedFiles()) {
        const QString suffix = QFileInfo(relative).suffix().toLower();
        if (suffix == QLatin1String("jpg"))
            QTest::newRow(qPrintable(relative)) << relative << QByteArray("jpeg");
        else if (suffix == QLatin1String("png"))
            QTest::newRow(qPrintable(relative)) << relative << QByteArray("png");
        else if (suffix == QLatin1String("cur"))
            QTest::newRow(qPrintable(relative)) << relative << QByteArray("ico");
    }
}

void TestInstaller::picturesAndCursorsLoad()
{
    QFETCH(QString, relative);
    QFETCH(QByteArray, format);
    QImageReader reader(installedPath(relative));
    // The format is found from the file's content and not just its suffix, so a PNG saved under a
    // .jpg name fails here.
    QCOMPARE(reader.format(), format);
    const QImage img = reader.read();
    QVERIFY2(!img.isNull(), qPrintable(reader.errorString()));
    QVERIFY(img.width() >= 32 && img.height() >= 32);
}

void TestInstaller::cursorsCarryTheirHotSpot_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("Normal02.cur") << QStringLiteral("Normal02.cur");
    QTest::newRow("DropPic.cur") << QStringLiteral("DropPic.cur");
}

// A cursor file, not an icon: its directory type is 2 and its entry holds a hot spot at the
// arrow's tip, which must be an opaque pixel.
void TestInstaller::cursorsCarryTheirHotSpot()
{
    QFETCH(QString, relative);
    const QByteArray b = bytesOf(installedPath(relative));
    // A 6-byte directory header and one 16-byte entry make 22 bytes; the image has to follow them.
    // The size is checked before the fixed offsets below are read.
    QVERIFY(b.size() > 22);
    const auto u16 = [&b](int at) { return qFromLittleEndian<quint16>(b.constData() + at); };
    QCOMPARE(u16(0), quint16(0));
    QCOMPARE(u16(2), quint16(2));
    QCOMPARE(u16(4), quint16(1));
    // The entry starts at byte 6 and holds the hot spot in its bytes 4 to 7, so x is at 10 and y
    // at 12. In an icon the same places hold the colour planes and the bit depth.
    const int hx = u16(10);
    const int hy = u16(12);
    const QImage img = QImage::fromData(b);
    QVERIFY(!img.isNull());
    // Has to come before the pixel is read, since a position outside the image has no valid pixel.
    QVERIFY(hx < img.width() && hy < img.height());
    QVERIFY(qAlpha(img.pixel(hx, hy)) > 0);
    QCOMPARE(qAlpha(img.pixel(img.width() - 1, 0)), 0); // transparent around the arrow
}

void TestInstaller::recordingTemplateIsShortPcmSilence()
{
    const QByteArray b = bytesOf(installedPath(QStringLiteral("TEMPLATE.WAV")));
    // 44 bytes is the plain WAV header: 12 for RIFF and WAVE, 24 for the format chunk and 8 for
    // the head of the data chunk. At least one byte of sound must follow.
    QVERIFY(b.size() > 44);
    QCOMPARE(b.left(4), QByteArray("RIFF"));
    QCOMPARE(b.mid(8, 8), QByteArray("WAVEfmt "));
    const auto u16 = [&b](int at) { return qFromLittleEndian<quint16>(b.constData() + at); };
    const auto u32 = [&b](int at) { return qFromLittleEndian<quint32>(b.constData() + at); };
    QCOMPARE(u16(20), quint16(1)); // PCM
    const quint32 rate = u32(24);
    const quint32 bytesPerSecond = u32(28);
    QVERIFY(rate >= 8000);
    // Finding "data" at 36 shows that the format chunk has its basic 16 bytes and that no other
    // chunk lies between. Only then does the length stand at 40 and the sound at 44.
    QCOMPARE(b.mid(36, 4), QByteArray("data"));
    const quint32 dataBytes = u32(40);
    // The stated length must reach exactly to the end of the file, with no trailing chunk and no
    // missing sound.
    QCOMPARE(qsizetype(44 + dataBytes), b.size());
    // For instance, at 8000 mono samples a second of 2 bytes each the rate is 16000, so up to
    // 16000 bytes of sound are accepted.
    QVERIFY(dataBytes > 0 && dataBytes <= bytesPerSecond); // at most a second
    QCOMPARE(b.mid(44), QByteArray(int(dataBytes), '\0'));
}

void TestInstaller::movieAndMusicPlay_data()
{
    QTest::addColumn<QString>("relative");
    QTest::newRow("sample movie") << QStringLiteral("Sample2/WINDSURF.AVI");
    // Each file under MUSIC gets a row, whatever its kind, so a tune added to the shipped files is
    // played without a change here.
    for (const QString &relative : shippedFiles()) {
        if (relative.startsWith(QLatin1String("MUSIC/")))
            QTest::newRow(qPrintable(relative)) << relative;
    }
}

// The duration is known once the media is loaded; a movie has pictures.
void TestInstaller::movieAndMusicPlay()
{
    QFETCH(QString, relative);
    const bool movie = relative.endsWith(QLatin1String(".AVI"));
    MediaPlayer player(installedPath(relative), movie ? MediaPlayer::Content::Movie : MediaPlayer::Content::Sound);
    player.setMuted(true);
    // Loading goes on while the event loop runs, and this macro keeps it running as it waits. A
    // plain check would see only the state just after construction.
    QTRY_VERIFY_WITH_TIMEOUT(player.status() != MediaPlayer::Status::Loading, 20000);
    // Asked before the duration, so that a file that cannot be played fails at once with the
    // player's reason and not after another ten seconds of waiting.
    QVERIFY2(player.status() != MediaPlayer::Status::Failed, qPrintable(player.errorString()));
    QTRY_VERIFY_WITH_TIMEOUT(player.duration() > 0, 10000);
    QVERIFY(player.duration() < 60000);
    // Works both ways: the movie must have pictures, and a tune that claims to have some fails
    // too.
    QCOMPARE(player.hasVideo(), movie);
}

void TestInstaller::helpDatabaseOpensReadOnly()
{
    DatabasePtr help = Database::open(installedPath(QLatin1String(Installation::HelpDatabaseName)), false, true);
    QVERIFY(help->isReadOnly());
    // The tests below select this index by name before they seek, so a help database without it
    // could not be searched.
    QVERIFY(help->indexExists(QStringLiteral("Help"), QStringLiteral("Help")));
    QVERIFY(help->scalar(QStringLiteral("SELECT COUNT(*) FROM Help")).toInt() > 0);
    // The exception is the expected outcome. Without QFAIL after the call, a delete that went
    // through would end the test as passed.
    try {
        help->execute(QStringLiteral("DELETE FROM Help"));
        QFAIL("a read-only help database took a change");
    } catch (const DbError &) {
    }
}

void TestInstaller::everyOpenedTopicHasARow_data()
{
    QTest::addColumn<int>("topic");
    // One row per number, so the report names each missing topic instead of stopping at the first.
    for (int n : topicNumbersOpened())
        QTest::newRow(qPrintable(QString::number(n))) << n;
}

void TestInstaller::everyOpenedTopicHasARow()
{
    QFETCH(int, topic);
    DatabasePtr help = Database::open(installedPath(QLatin1String(Installation::HelpDatabaseName)), false, true);
    RecordsetPtr rs = help->openTable(QStringLiteral("Help"));
    // The index must be chosen before the seek, as it decides which column the key is compared
    // with and in what order moveNext goes on.
    rs->setIndex(QStringLiteral("Help"));
    rs->seek(QStringLiteral("="), {topic});
    QVERIFY(!rs->noMatch());
    const QString title = rs->field(QStringLiteral("HelpTopic")).toString();
    const QString text = rs->field(QStringLiteral("HelpText")).toString();
    QVERIFY(!title.trimmed().isEmpty());
    QVERIFY(Qt::mightBeRichText(text));
    QTextDocument doc;
    doc.setHtml(text);
    // The plain text leaves out the tags, so markup alone cannot reach the 40 characters.
    QVERIFY(doc.toPlainText().trimmed().size() > 40);
    // Rows come in index order, so a second row for the same number would be the very next one.
    rs->moveNext();
    QVERIFY(rs->eof() || rs->field(QStringLiteral("HelpNo")).toInt() != topic); // one row per topic
}

// The guide's tree is built from the rows from 190 on in number order: 190 is the root, a
// whole hundred or a number from 301 to 399 is a chapter, anything else a page of the chapter
// above it. A page before the first chapter would have no chapter to hang from.
void TestInstaller::guideTreeStartsWithAChapter()
{
    DatabasePtr help = Database::open(installedPath(QLatin1String(Installation::HelpDatabaseName)), false, true);
    RecordsetPtr rs = help->openTable(QStringLiteral("Help"));
    rs->setIndex(QStringLiteral("Help"));
    // Seeking the root and stepping past it starts the walk at the first row after 190. The lower
    // topics, such as 90 to 92, are never visited.
    rs->seek(QStringLiteral("="), {190});
    QVERIFY(!rs->noMatch());
    rs->moveNext();
    int chapter = 0;
    QMap<int, int> pagesOf;
    // Starts with 190 because the loop begins behind the root, while the last check looks for 190
    // as well.
    QList<int> all{190};
    for (; !rs->eof(); rs->moveNext()) {
        const int n = rs->field(QStringLiteral("HelpNo")).toInt();
        all << n;
        // 400 is a chapter because it divides by 100 and 310 because it lies between 300 and 400.
        // 411 is neither, so it counts as a page of the last chapter seen before it.
        if (n % 100 == 0 || (n > 300 && n < 400)) {
            chapter = n;
            // Looks idle but is needed: reading a missing key of a QMap through [] inserts it with
            // 0, so a chapter without pages still appears in the check below.
            pagesOf[chapter];
        } else {
            QVERIFY2(chapter != 0, qPrintable(QStringLiteral("page %1 comes before any chapter").arg(n)));
            ++pagesOf[chapter];
        }
    }
    QVERIFY(pagesOf.contains(310));
    QVERIFY(all.contains(411)); // clicking 310 shows 411
    // Each whole-hundred chapter opens into pages; 300 cannot, as every number after it up to
    // 399 is a chapter of its own.
    for (auto it = pagesOf.cbegin(); it != pagesOf.cend(); ++it) {
        if (it.key() % 100 == 0 && it.key() != 300)
            QVERIFY2(it.value() > 0, qPrintable(QStringLiteral("chapter %1 has no page").arg(it.key())));
    }
    // Every topic the programs open, from the guide's root on, is in the guide.
    for (int n : topicNumbersOpened()) {
        if (n >= 190)
            QVERIFY(all.contains(n));
    }
}

void TestInstaller::parseHelpTopics_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("reasonPart"); // empty: parses
    QTest::addColumn<QString>("numbers");    // the topics in order, "n:title:text" each

    // The result comes sorted, 190 before 200, although the source has them the other way round.
    // The blanks after "First" go, as does the # line inside that topic. The blank line between
    // two paragraphs stays, while the one at the end of the text is dropped.
    QTest::newRow("comments, order, blank lines kept inside")
        << QStringLiteral("# note\n\n@200 Second\n<p>b</p>\n\n<p>c</p>\n\n@190 First  \n# not text\n<p>a</p>\n")
        << QString() << QStringLiteral("190:First:<p>a</p>|200:Second:<p>b</p>\n\n<p>c</p>");
    QTest::newRow("windows line ends") << QStringLiteral("@5 T\r\n<p>x</p>\r\n") << QString()
                                       << QStringLiteral("5:T:<p>x</p>");
    QTest::newRow("text before the first topic") << QStringLiteral("stray\n@1 T\n") << QStringLiteral("Line 1")
                                                 << QString();
    QTest::newRow("repeated number") << QStringLiteral("@7 A\nx\n@7 B\ny\n") << QStringLiteral("given twice")
                                     << QString();
    QTest::newRow("no title") << QStringLiteral("@12\nx\n") << QStringLiteral("Line 1") << QString();
    QTest::newRow("not a number") << QStringLiteral("@ab Title\n") << QStringLiteral("Line 1") << QString();
    // 40000 is above 32767, the largest signed 16-bit number.
    QTest::newRow("beyond 16 bits") << QStringLiteral("@40000 Title\n") << QStringLiteral("out of range")
                                    << QString();
}

void TestInstaller::parseHelpTopics()
{
    QFETCH(QString, source);
    QFETCH(QString, reasonPart);
    QFETCH(QString, numbers);

    QList<HelpTopic> topics;
    QString reason;
    const bool ok = ParseHelpTopics(source, topics, reason);
    // A row that gives a reason expects a refusal and ends here, so its numbers column stays empty
    // and is not compared.
    if (!reasonPart.isEmpty()) {
        QVERIFY(!ok);
        QVERIFY2(reason.contains(reasonPart), qPrintable(reason));
        return;
    }
    QVERIFY2(ok, qPrintable(reason));
    QStringList got;
    // Title and text are put in by a single arg call, so a percent sign followed by a digit in a
    // title is not taken for a place to fill.
    for (const HelpTopic &t : topics)
        got << QStringLiteral("%1:%2:%3").arg(t.number).arg(t.title, t.text);
    QCOMPARE(got.join(QLatin1Char('|')), numbers);
}

// Supplies main with the application object that the program paths, images and player rely on. The
// moc output is included below because the class with Q_OBJECT is declared in this source file and
// not in a header.
QTEST_MAIN(TestInstaller)
#include "tst_installer.moc"
