// A program killed at any moment loses nothing it committed and leaves every database whole.
// Each test runs one write path over and over in a child of this program, kills the child with
// SIGKILL many times at random moments (KillRun), and after every kill checks the folder: each
// database passes its integrity check, every change the child said it had committed is there,
// nothing half-written is visible, and the album opens and reads again as at a program start.

#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "KillRun.h"
#include "RowFileCheck.h"
#include "data/AlbumPageModel.h"

#include "FormTesting.h"
#include "StandInPhotoForm.h"

#include "data/AccessCommon.h"
#include "data/AlbumCheck.h"
#include "data/AlbumRows.h"
#include "data/PageItemSteps.h"
#include "runtime/WindowHooks.h"
#include "organise/AddPhotoSources.h"
#include "organise/frmCopyImages.h"
#include "data/AddressBackup.h"
#include "runtime/Global.h"
#include "organise/FolderExport.h"
#include "organise/frmAddPhoto.h"
#include "organise/frmScanGraphics.h"
#include "platform/devices/BrowseLists.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/PathRules.h"
#include "platform/base/Settings.h"
#include "shell/AlbumClaim.h"
#include "data/Compaction.h"
#include "tree/SubTreeView.h"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QRadioButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

const QString User = QStringLiteral("tester");

NodeKey makeKey(const QString &level, qint32 albumID, qint32 subjectID = 0, qint32 photoID = 0)
{
    NodeKey key;
    key.Level = level;
    key.AlbumID = albumID;
    key.SubjectID = subjectID;
    key.PhotoID = photoID;
    return key;
}

// The child's start on the parent's album folder: the kill armed first, its own settings
// beside the folder, the album opened as the program opens it.
bool openChildAlbum(const QString &folder)
{
    KillRun::arm();
    SetSettingsFolder(QFileInfo(folder).absolutePath() + QStringLiteral("/settings"));
    AlbumDir = folder;
    DBName = QStringLiteral("PhotoDB.mdb");
    TempDir = QFileInfo(folder).absolutePath() + QStringLiteral("/temp/");
    AlbumView.UserName = User;
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    qint16 status = 0;
    QString message;
    OpenDatabases(status, message);
    // As a start a moment on: the album's check has ended (its connection no longer holds the
    // file, and a sound album is kept with the write-ahead log).
    if (status == 0)
        WaitForAlbumCheck();
    if (status != 0 || AlbumView.ReadOnlyDB) {
        qWarning().noquote() << "the child cannot open the album:" << status << message << ReadOnlyReason;
        return false;
    }
    return true;
}

// One read-only look at a database of the folder, opened and closed for the question.
QVariant ask(const QString &path, const QString &sql, const QVariantList &params = {})
{
    DatabasePtr db = Database::open(path, false, true);
    const QVariant value = db->scalar(sql, params);
    db->close();
    return value;
}

QStringList column(const QString &path, const QString &sql, const QVariantList &params = {})
{
    QStringList values;
    DatabasePtr db = Database::open(path, false, true);
    {
        RecordsetPtr rs = db->openQuery(sql, params);
        for (; !rs->eof(); rs->moveNext())
            values << rs->field(0).toString();
    }
    db->close();
    return values;
}

// A stored folder text and file name as a path on disk: relative texts lie in the album folder.
QString onDisk(const QString &albumDir, const QString &stored)
{
    return stored.startsWith(QLatin1Char('/')) ? stored : albumDir + QLatin1Char('/') + stored;
}

// The last committed line, or "" before the first.
QString lastOf(const KillRun::Kill &kill)
{
    return kill.committed.isEmpty() ? QString() : kill.committed.last();
}

// ---- a second program on the album --------------------------------------------------------

// Set in a second program that this test starts beside itself: its role and the album folder.
const char SecondVar[] = "MNEMORA_SECOND_PROGRAM";
const char SecondMark[] = "@second ";

bool secondProgram()
{
    return !qEnvironmentVariableIsEmpty(SecondVar);
}

void tell(const QString &line)
{
    const QByteArray out = SecondMark + line.toUtf8() + '\n';
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fflush(stdout);
}

// What a second program does on the album while the first one compacts it:
// "album" starts as the album program does (it claims the folder first, then saves a note);
// "writer" opens the album for writing without that claim (the address import does) and saves
// a note; "saver" opens it as the screen saver and reads it. What happens is told on standard
// output, KillRun's way in a kill run ("killrun" in the role).
void runSecondProgram()
{
    const QStringList parts = qEnvironmentVariable(SecondVar).split(QLatin1Char('\n'));
    const QString role = parts.value(0);
    const QString folder = parts.value(1);
    const bool killRun = role.startsWith(QLatin1String("killrun "));
    SetSettingsFolder(QFileInfo(folder).absolutePath() + QStringLiteral("/settings-second"));
    AlbumDir = folder;
    DBName = QStringLiteral("PhotoDB.mdb");
    TempDir = QFileInfo(folder).absolutePath() + QStringLiteral("/temp/");
    AlbumView.UserName = User;
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    tell(QStringLiteral("opening"));
    if (role.endsWith(QLatin1String("album"))) {
        QString message;
        const AlbumClaim claim = ClaimAlbumFolder(folder, message);
        if (claim != AlbumClaim::Claimed) {
            tell(QStringLiteral("ended: ") + (claim == AlbumClaim::InUse ? message : QStringLiteral("raised the other")));
            return;
        }
    }
    ScreenSaverRun = role == QLatin1String("saver");
    qint16 status = 0;
    QString message;
    OpenDatabases(status, message);
    if (status != 0 || (!ScreenSaverRun && AlbumView.ReadOnlyDB)) {
        tell(QStringLiteral("failed: %1 %2").arg(status).arg(message + ReadOnlyReason));
        return;
    }
    try {
        if (ScreenSaverRun) {
            tell(QStringLiteral("read %1").arg(AlbumView.DbPhoto->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt()));
        } else if (killRun) {
            const QString name = QStringLiteral("second%1.jpg").arg(QCoreApplication::applicationPid());
            FixtureExecute(*AlbumView.DbPhoto, QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, "
                                                      "PathID) SELECT AlbumID, SubjectID, ?, '2004-03-05', '12:00:00', 0 "
                                                      "FROM AlbumSubjectID LIMIT 1"),
                                       {name});
            KillRun::committed(name);
        } else {
            FixtureExecute(*AlbumView.DbPhoto, QStringLiteral("UPDATE Photo SET PicDesc = 'the second note' WHERE PicName = 'keep0.jpg'"));
            tell(QStringLiteral("committed"));
        }
    } catch (const DbError &e) {
        tell(QStringLiteral("failed: ") + e.description());
    }
    CloseDatabases(status, message);
}

// Starts this test program again as a second program in the given role on folder.
std::unique_ptr<QProcess> startSecondProgram(const QString &role, const QString &folder, bool forwarded = false)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QLatin1String(SecondVar), role + QLatin1Char('\n') + folder);
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(forwarded ? QProcess::ForwardedChannels : QProcess::SeparateChannels);
    QString function = QString::fromLatin1(QTest::currentTestFunction());
    if (QTest::currentDataTag())
        function += QLatin1Char(':') + QLatin1String(QTest::currentDataTag());
    process->start(QCoreApplication::applicationFilePath(), {function});
    return process;
}

// The lines the second program told, without the mark, as far as they came within waitMs
// after a line that starts with `after` (any line when empty).
QStringList secondLines(QProcess &process, QByteArray &out)
{
    out += process.readAllStandardOutput();
    QStringList lines;
    for (const QByteArray &line : out.split('\n')) {
        if (line.startsWith(SecondMark))
            lines << QString::fromUtf8(line.mid(int(std::strlen(SecondMark))));
    }
    return lines;
}

} // namespace

class TestCrashSafety : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void compactionAtExit();
    void secondProgramDuringCompaction_data();
    void secondProgramDuringCompaction();
    void compactionWithSecondStart();
    void secondAlbumProgramBringsFirstToFront();
    void renameFile();
    void moveFileAndSubject();
    void pasteCutSubject();
    void addBatchOfFiles();
    void scanBatches();
    void addressBackup();
    void addressRestore();
    void exportIntoFolder_data();
    void exportIntoFolder();
    void stepsKeepRowsWithFiles_data();
    void stepsKeepRowsWithFiles();
    void saverReadsAfterKill();

private:
    bool child() const { return !KillRun::childFolder().isEmpty() || secondProgram(); }
    // The parent's album is closed while the children work on it, as another program's is.
    void closeAlbum();
    QString albumDb() const { return m_fx->path(QStringLiteral("PhotoDB.mdb")); }

    std::unique_ptr<AlbumFixture> m_fx;
};

void TestCrashSafety::init()
{
    if (child())
        return;
    m_fx = std::make_unique<AlbumFixture>();
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
}

void TestCrashSafety::cleanup()
{
    m_fx.reset();
}

void TestCrashSafety::closeAlbum()
{
    PageRows().RsAlbum.reset();
    PageRows().RsPhoto.reset();
    qint16 status = 0;
    QString message;
    CloseDatabases(status, message);
}

// ---- compaction at exit -------------------------------------------------------------------

// Each run of the child adds a file row, ends as the exit does (the album closed, then both
// databases compacted into their copies and renamed over the live files), and starts again.
void TestCrashSafety::compactionAtExit()
{
    if (child()) {
        const QString folder = KillRun::childFolder();
        QVERIFY(openChildAlbum(folder));
        const qint32 album = AlbumView.DbPhoto->scalar(QStringLiteral("SELECT MIN(AlbumID) FROM AlbumID")).toInt();
        const qint32 subject =
            AlbumView.DbPhoto->scalar(QStringLiteral("SELECT MIN(SubjectID) FROM AlbumSubjectID")).toInt();
        const int first = AlbumView.DbPhoto->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt();
        KillRun::started();
        for (int k = first;; ++k) {
            if (k > first)
                QVERIFY(openChildAlbum(folder));
            const QString name = QStringLiteral("run%1.jpg").arg(k, 5, 10, QLatin1Char('0'));
            FixtureExecute(*AlbumView.DbPhoto, QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, "
                                                      "PicTime, PathID) VALUES (?, ?, ?, '2004-03-05', '12:00:00', 0)"),
                                       {album, subject, name});
            KillRun::committed(name);
            closeAlbum();
            for (const auto &[live, temp, backup] :
                 {std::tuple{DBName, "PhotoDB2.MDB", "PhotoDB.MD2"}, std::tuple{QStringLiteral("PhoHlpDB.MDB"),
                                                                                 "PhoHlpDB2.MDB", "PhoHlpDB.MD2"}}) {
                const StepResult compacted = CompactDatabaseFile(folder, live, QLatin1String(temp), QLatin1String(backup));
                QVERIFY2(compacted.ok(), qPrintable(compacted.text()));
            }
        }
    }

    // Room for the compaction to win: rows added and deleted again, and files that stay.
    const qint32 album = m_fx->addAlbum(QStringLiteral("Trip"));
    const qint32 subject = m_fx->addSubject(album, QStringLiteral("Beach"));
    for (int i = 0; i < 300; ++i)
        m_fx->addPhoto(album, subject, QStringLiteral("gone%1.jpg").arg(i), QDate(2004, 3, 5), QTime(12, 0), 0, i,
                       QString(2000, QLatin1Char('n')));
    FixtureExecute(m_fx->db(), QStringLiteral("DELETE FROM Photo"));
    for (int i = 0; i < 40; ++i)
        m_fx->addPhoto(album, subject, QStringLiteral("keep%1.jpg").arg(i));
    QVERIFY(m_fx->ok());
    closeAlbum();
    const QString help = m_fx->path(QStringLiteral("PhoHlpDB.MDB"));
    {
        DatabasePtr helpDb = Database::open(help, false, false);
        for (int i = 1; i <= 50; ++i)
            helpDb->execute(QStringLiteral("INSERT INTO Help (HelpNo, HelpTopic, HelpText) VALUES (?, ?, ?)"),
                            {i, QStringLiteral("Topic %1").arg(i), QString(500, QLatin1Char('h'))});
        helpDb->close();
    }
    const int helpRows = ask(help, QStringLiteral("SELECT COUNT(*) FROM Help")).toInt();
    QCOMPARE(helpRows, 50);

    QStringList committed;
    const QString failure = KillRun::run(
        QStringLiteral("compactionAtExit"), m_fx->dir(), {.kills = 8, .maxDelayUs = 250000, .maxRows = 6, .maxCommits = 8},
        [&](const KillRun::Kill &kill) -> QString {
            committed << kill.committed;
            for (const QString &db : {albumDb(), help}) {
                const QString problem = KillRun::integrityProblem(db);
                if (!problem.isEmpty())
                    return problem;
            }
            const QStringList names = column(albumDb(), QStringLiteral("SELECT PicName FROM Photo"));
            for (int i = 0; i < 40; ++i) {
                if (!names.contains(QStringLiteral("keep%1.jpg").arg(i)))
                    return QStringLiteral("the row keep%1.jpg is lost").arg(i);
            }
            for (const QString &name : std::as_const(committed)) {
                if (!names.contains(name))
                    return QStringLiteral("the committed row %1 is lost").arg(name);
            }
            if (ask(help, QStringLiteral("SELECT COUNT(*) FROM Help")).toInt() != helpRows)
                return QStringLiteral("the help database lost rows");
            return KillRun::albumStartProblem(m_fx->dir(), User);
        });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(!committed.isEmpty(), "no child ever committed a row");
}

// ---- a second program while the first compacts ---------------------------------------------

void TestCrashSafety::secondProgramDuringCompaction_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<bool>("wal"); // the album kept with the write-ahead log, as on a local disk
    QTest::newRow("album program, log") << "album" << true;
    QTest::newRow("album program, journal") << "album" << false;
    QTest::newRow("writer, log") << "writer" << true;
    QTest::newRow("writer, journal") << "writer" << false;
    QTest::newRow("screen saver, log") << "saver" << true;
    QTest::newRow("screen saver, journal") << "saver" << false;
}

// The album program ends with the compaction, and another program starts on the album between
// the compaction's switch of the journal and its rename of the copy over the album. A second
// album program is turned away at its start; any other program opens the album only once the
// compacted file is in place, so a note it saves lands in the album and every program reads
// the album whole afterwards.
void TestCrashSafety::secondProgramDuringCompaction()
{
    if (secondProgram()) {
        runSecondProgram();
        return;
    }
    QFETCH(QString, role);
    QFETCH(bool, wal);
    const qint32 album = m_fx->addAlbum(QStringLiteral("Trip"));
    const qint32 subject = m_fx->addSubject(album, QStringLiteral("Beach"));
    for (int i = 0; i < 200; ++i)
        m_fx->addPhoto(album, subject, QStringLiteral("gone%1.jpg").arg(i), QDate(2004, 3, 5), QTime(12, 0), 0, i,
                       QString(2000, QLatin1Char('n')));
    FixtureExecute(m_fx->db(), QStringLiteral("DELETE FROM Photo"));
    for (int i = 0; i < 40; ++i)
        m_fx->addPhoto(album, subject, QStringLiteral("keep%1.jpg").arg(i));
    QVERIFY(m_fx->ok());
    closeAlbum();

    // The first program: its start, its album as it keeps it, its exit.
    const QString folder = m_fx->dir();
    QString message;
    QCOMPARE(ClaimAlbumFolder(folder, message), AlbumClaim::Claimed);
    qint16 status = 0;
    OpenDatabases(status, message);
    QCOMPARE(status, qint16(0));
    WaitForAlbumCheck();
    QCOMPARE(AlbumView.DbPhoto->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    if (!wal)
        QVERIFY(AlbumView.DbPhoto->useRollbackJournal());
    closeAlbum();
    StopAnsweringOtherStarts();

    std::unique_ptr<QProcess> second;
    QByteArray out;
    QStringList duringCompaction;
    SetCompactFailure([&](const QString &live, CompactStep step) {
        if (live != QLatin1String("PhotoDB.mdb") || step != CompactStep::Replace || second)
            return QString();
        second = startSecondProgram(role, folder);
        QElapsedTimer waited;
        waited.start();
        // Its start, then a moment for whatever it does next before the copy is renamed.
        while (!secondLines(*second, out).contains(QStringLiteral("opening")) && waited.elapsed() < 20000)
            second->waitForReadyRead(100);
        QElapsedTimer moment;
        moment.start();
        while (moment.elapsed() < 1500 && secondLines(*second, out).size() < 2)
            second->waitForReadyRead(100);
        duringCompaction = secondLines(*second, out);
        return QString();
    });
    const StepResult compacted = CompactDatabaseFile(folder, QStringLiteral("PhotoDB.mdb"), QStringLiteral("PhotoDB2.MDB"),
                                                     QStringLiteral("PhotoDB.MD2"));
    QVERIFY2(compacted.ok(), qPrintable(compacted.text()));
    SetCompactFailure({});
    QVERIFY(second);
    QVERIFY(second->waitForFinished(30000));
    const QStringList told = secondLines(*second, out);
    const QString err = QString::fromUtf8(second->readAllStandardError());
    QVERIFY2(second->exitStatus() == QProcess::NormalExit, qPrintable(err));
    QVERIFY2(duringCompaction.value(0) == QLatin1String("opening"), qPrintable(duringCompaction.join(u'|') + err));

    // The album is whole, and holds the note when the second program saved one.
    QCOMPARE(KillRun::integrityProblem(albumDb()), QString());
    QCOMPARE(ask(albumDb(), QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt(), 40);
    QCOMPARE(ask(albumDb(), QStringLiteral("SELECT PicDesc FROM Photo WHERE PicName = 'keep0.jpg'")).toString(),
             role == QLatin1String("writer") ? QStringLiteral("the second note") : QString());
    QCOMPARE(KillRun::albumStartProblem(folder, User), QString());
    if (role == QLatin1String("album")) {
        QCOMPARE(told.size(), 2);
        QVERIFY2(told.at(1).startsWith(QLatin1String("ended: The album in")) && told.at(1).contains(QLatin1String("in use")),
                 qPrintable(told.join(u'|')));
    } else {
        // Nothing opened the album while it was being replaced.
        QVERIFY2(duringCompaction.size() == 1, qPrintable(duringCompaction.join(u'|')));
        QCOMPARE(told.size(), 2);
        QCOMPARE(told.at(1), role == QLatin1String("saver") ? QStringLiteral("read 40") : QStringLiteral("committed"));
    }
}

// The kill run of the exit's compaction with a second program started at every exit: an album
// program, turned away while the first holds the folder, and a writer that saves a row as soon
// as it may open the album. Whenever the kill comes, every row either program said it saved is
// in the album, and the album is whole and starts.
void TestCrashSafety::compactionWithSecondStart()
{
    if (secondProgram()) {
        runSecondProgram();
        return;
    }
    if (child()) {
        const QString folder = KillRun::childFolder();
        // The second album program of the run before may hold the folder still, when it came
        // after the kill: it ends soon.
        QString message;
        QElapsedTimer waited;
        waited.start();
        AlbumClaim claim = ClaimAlbumFolder(folder, message);
        while (claim != AlbumClaim::Claimed && waited.elapsed() < 30000) {
            QThread::msleep(50);
            claim = ClaimAlbumFolder(folder, message);
        }
        QCOMPARE(claim, AlbumClaim::Claimed);
        QVERIFY(openChildAlbum(folder));
        const qint32 album = AlbumView.DbPhoto->scalar(QStringLiteral("SELECT MIN(AlbumID) FROM AlbumID")).toInt();
        const qint32 subject =
            AlbumView.DbPhoto->scalar(QStringLiteral("SELECT MIN(SubjectID) FROM AlbumSubjectID")).toInt();
        const int first = AlbumView.DbPhoto->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt();
        StopAnsweringOtherStarts();
        KillRun::started();
        for (int k = first;; ++k) {
            if (k > first)
                QVERIFY(openChildAlbum(folder));
            const QString name = QStringLiteral("run%1.jpg").arg(k, 5, 10, QLatin1Char('0'));
            FixtureExecute(*AlbumView.DbPhoto, QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, "
                                                      "PicTime, PathID) VALUES (?, ?, ?, '2004-03-05', '12:00:00', 0)"),
                                       {album, subject, name});
            KillRun::committed(name);
            closeAlbum();
            // At the first exit of each run: the second programs outlive a kill of this one;
            // their lines reach the parent through this one's output.
            if (k == first) {
                for (const char *role : {"killrun album", "killrun writer"})
                    startSecondProgram(QLatin1String(role), folder, true).release();
            }
            // A compaction that meets the second writer with the album open leaves the file
            // as it is, as it should; the next exit compacts it.
            for (const CompactionFile &file : CompactionFiles()) {
                const StepResult compacted = CompactDatabaseFile(folder, file.live, file.temp, file.backup);
                QVERIFY2(compacted.ok() || compacted.text().contains(QLatin1String("has it open")),
                         qPrintable(compacted.text()));
            }
        }
    }

    const qint32 album = m_fx->addAlbum(QStringLiteral("Trip"));
    const qint32 subject = m_fx->addSubject(album, QStringLiteral("Beach"));
    for (int i = 0; i < 300; ++i)
        m_fx->addPhoto(album, subject, QStringLiteral("gone%1.jpg").arg(i), QDate(2004, 3, 5), QTime(12, 0), 0, i,
                       QString(2000, QLatin1Char('n')));
    FixtureExecute(m_fx->db(), QStringLiteral("DELETE FROM Photo"));
    for (int i = 0; i < 40; ++i)
        m_fx->addPhoto(album, subject, QStringLiteral("keep%1.jpg").arg(i));
    QVERIFY(m_fx->ok());
    closeAlbum();

    QStringList committed;
    const QString failure = KillRun::run(
        QStringLiteral("compactionWithSecondStart"), m_fx->dir(),
        {.kills = 8, .maxDelayUs = 400000, .maxRows = 6, .maxCommits = 8},
        [&](const KillRun::Kill &kill) -> QString {
            committed << kill.committed;
            const QString problem = KillRun::integrityProblem(albumDb());
            if (!problem.isEmpty())
                return problem;
            const QStringList names = column(albumDb(), QStringLiteral("SELECT PicName FROM Photo"));
            for (int i = 0; i < 40; ++i) {
                if (!names.contains(QStringLiteral("keep%1.jpg").arg(i)))
                    return QStringLiteral("the row keep%1.jpg is lost").arg(i);
            }
            for (const QString &name : std::as_const(committed)) {
                if (!names.contains(name))
                    return QStringLiteral("the committed row %1 is lost").arg(name);
            }
            return KillRun::albumStartProblem(m_fx->dir(), User);
        });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(!committed.isEmpty(), "no program ever committed a row");
}

// A second album program started on an album folder that a running one holds: the running one
// comes to the front, and the second ends without opening the album or saying anything.
void TestCrashSafety::secondAlbumProgramBringsFirstToFront()
{
    if (secondProgram()) {
        runSecondProgram();
        return;
    }
    closeAlbum();
    const QString folder = m_fx->dir();
    QString message;
    QCOMPARE(ClaimAlbumFolder(folder, message), AlbumClaim::Claimed);
    int broughtToFront = 0;
    SetBringToFrontRoutine([&broughtToFront] { ++broughtToFront; });
    const auto hashOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
                                              : QByteArray();
    };
    const QByteArray before = hashOf(albumDb());
    QVERIFY(!before.isEmpty());
    std::unique_ptr<QProcess> second = startSecondProgram(QStringLiteral("album"), folder);
    // This program goes on answering while the second one starts.
    QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, 20000);
    SetBringToFrontRoutine({});
    QByteArray out;
    const QStringList told = secondLines(*second, out);
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(told, (QStringList{QStringLiteral("opening"), QStringLiteral("ended: raised the other")}));
    QCOMPARE(broughtToFront, 1);
    QVERIFY(!QFileInfo::exists(albumDb() + QStringLiteral("-wal")));
    QCOMPARE(hashOf(albumDb()), before);
    StopAnsweringOtherStarts();
}

// ---- rename and move ----------------------------------------------------------------------

// The child renames one file back and forth between two names, its voice note and cover picture
// with it; the row always names a file that is there, with its companions.
void TestCrashSafety::renameFile()
{
    const QStringList names{QStringLiteral("Sunset.jpg"), QStringLiteral("Evening.jpg")};
    if (child()) {
        QVERIFY(openChildAlbum(KillRun::childFolder()));
        const qint32 photo = AlbumView.DbPhoto->scalar(QStringLiteral("SELECT MIN(PhotoID) FROM Photo")).toInt();
        KillRun::started();
        for (;;) {
            const QString now = AlbumView.DbPhoto->scalar(QStringLiteral("SELECT PicName FROM Photo WHERE PhotoID = ?"),
                                                          {photo})
                                    .toString();
            const QString next = names.at(now == names.at(0) ? 1 : 0);
            const StepResult renamed = RenameNode(makeKey(QStringLiteral("P"), 0, 0, photo), next);
            QVERIFY2(renamed.ok(), qPrintable(renamed.text()));
            KillRun::committed(next);
        }
    }

    const qint32 path = m_fx->addPath(QStringLiteral("Trip/"));
    const qint32 album = m_fx->addAlbum(QStringLiteral("Trip"));
    const qint32 subject = m_fx->addSubject(album, QStringLiteral("Beach"), path);
    m_fx->addPhoto(album, subject, names.at(0), QDate(2004, 3, 5), QTime(12, 0), path);
    m_fx->writePicture(QStringLiteral("Trip/Sunset.jpg"));
    m_fx->writeFile(QStringLiteral("Trip/Sunset.WAV"), "RIFF voice");
    m_fx->writeFile(QStringLiteral("Trip/Sunset.@@jpg"), "cover");
    QVERIFY(m_fx->ok());
    closeAlbum();

    QString expected = names.at(0);
    const QString failure = KillRun::run(
        QStringLiteral("renameFile"), m_fx->dir(), {.kills = 8, .maxDelayUs = 30000, .maxRows = 4, .maxCommits = 4},
        [&](const KillRun::Kill &kill) -> QString {
            const QString problem = KillRun::integrityProblem(albumDb());
            if (!problem.isEmpty())
                return problem;
            const QString name = ask(albumDb(), QStringLiteral("SELECT PicName FROM Photo")).toString();
            const QString said = lastOf(kill).isEmpty() ? expected : lastOf(kill);
            // The last rename said, or the one after it when the kill came after its commit.
            if (name != said && name != names.at(said == names.at(0) ? 1 : 0))
                return QStringLiteral("the row names %1 after %2 was committed").arg(name, said);
            expected = name;
            // The file and its companions, found as the program finds them.
            const QString file = m_fx->path(QStringLiteral("Trip/")) + name;
            if (!QFileInfo(file).isFile() || PathRules::findVoiceNote(file).isEmpty()
                || PathRules::findCoverPicture(file).isEmpty())
                return QStringLiteral("the row names %1 but the folder holds %2")
                    .arg(name, QDir(m_fx->path(QStringLiteral("Trip"))).entryList(QDir::Files).join(u' '));
            return KillRun::albumStartProblem(m_fx->dir(), User);
        });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// The child moves a file between two subjects and a subject between two albums, back and
// forth: every file row is there once, in one of its two places.
void TestCrashSafety::moveFileAndSubject()
{
    if (child()) {
        QVERIFY(openChildAlbum(KillRun::childFolder()));
        Database &db = *AlbumView.DbPhoto;
        const auto id = [&db](const QString &sql, const QVariantList &params = {}) {
            return db.scalar(sql, params).toInt();
        };
        const qint32 trip = id(QStringLiteral("SELECT AlbumID FROM AlbumID WHERE AlbumName = 'Trip'"));
        const qint32 home = id(QStringLiteral("SELECT AlbumID FROM AlbumID WHERE AlbumName = 'Home'"));
        const qint32 beach = id(QStringLiteral("SELECT SubjectID FROM AlbumSubjectID WHERE SubjectName = 'Beach'"));
        const qint32 hills = id(QStringLiteral("SELECT SubjectID FROM AlbumSubjectID WHERE SubjectName = 'Hills'"));
        const qint32 garden = id(QStringLiteral("SELECT SubjectID FROM AlbumSubjectID WHERE SubjectName = 'Garden'"));
        const qint32 photo = id(QStringLiteral("SELECT PhotoID FROM Photo WHERE PicName = 'wander.jpg'"));
        KillRun::started();
        for (;;) {
            const qint32 at = id(QStringLiteral("SELECT SubjectID FROM Photo WHERE PhotoID = ?"), {photo});
            const qint32 to = at == beach ? hills : beach;
            const StepResult fileMoved = MoveNode(makeKey(QStringLiteral("P"), trip, at, photo), QStringLiteral("wander.jpg"),
                                                  makeKey(QStringLiteral("S"), trip, to), QStringLiteral("Trip"));
            QVERIFY2(fileMoved.ok(), qPrintable(fileMoved.text()));
            KillRun::committed(QStringLiteral("file %1").arg(to));
            const qint32 in = id(QStringLiteral("SELECT AlbumID FROM AlbumSubjectID WHERE SubjectID = ?"), {garden});
            const qint32 into = in == trip ? home : trip;
            const StepResult subjectMoved = MoveNode(makeKey(QStringLiteral("S"), in, garden), QString(),
                                                     makeKey(QStringLiteral("A"), into),
                                                     into == trip ? QStringLiteral("Trip") : QStringLiteral("Home"));
            QVERIFY2(subjectMoved.ok(), qPrintable(subjectMoved.text()));
            KillRun::committed(QStringLiteral("subject %1").arg(into));
        }
    }

    const qint32 trip = m_fx->addAlbum(QStringLiteral("Trip"));
    const qint32 home = m_fx->addAlbum(QStringLiteral("Home"));
    const qint32 beach = m_fx->addSubject(trip, QStringLiteral("Beach"));
    const qint32 hills = m_fx->addSubject(trip, QStringLiteral("Hills"));
    const qint32 garden = m_fx->addSubject(home, QStringLiteral("Garden"));
    m_fx->addPhoto(trip, beach, QStringLiteral("wander.jpg"));
    m_fx->addPhoto(trip, beach, QStringLiteral("stay.jpg"));
    for (int i = 0; i < 30; ++i)
        m_fx->addPhoto(home, garden, QStringLiteral("g%1.jpg").arg(i));
    QVERIFY(m_fx->ok());
    closeAlbum();
    Q_UNUSED(hills);

    const QString failure = KillRun::run(
        QStringLiteral("moveFileAndSubject"), m_fx->dir(), {.kills = 8, .maxDelayUs = 30000, .maxRows = 40, .maxCommits = 6},
        [&](const KillRun::Kill &) -> QString {
            const QString problem = KillRun::integrityProblem(albumDb());
            if (!problem.isEmpty())
                return problem;
            const QString db = albumDb();
            if (ask(db, QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt() != 32)
                return QStringLiteral("the album holds %1 file rows, not 32")
                    .arg(ask(db, QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt());
            // The garden's files always go where their subject goes.
            const int gardenAlbum =
                ask(db, QStringLiteral("SELECT AlbumID FROM AlbumSubjectID WHERE SubjectID = ?"), {garden}).toInt();
            if (ask(db, QStringLiteral("SELECT COUNT(*) FROM Photo WHERE SubjectID = ? AND AlbumID = ?"),
                    {garden, gardenAlbum})
                    .toInt()
                != 30)
                return QStringLiteral("the subject Garden and its files lie in different albums");
            if (gardenAlbum != trip && gardenAlbum != home)
                return QStringLiteral("the subject Garden lies in no album of the two");
            return KillRun::albumStartProblem(m_fx->dir(), User);
        });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// ---- paste ----------------------------------------------------------------------------------

// The child cuts the subject Garden in the outline and pastes it into the other album, back and
// forth, as a user would with the outline's Cut and Paste. Whatever moment the kill comes, the
// next start finds Garden once, with each of its files once.
void TestCrashSafety::pasteCutSubject()
{
    if (child()) {
        QVERIFY(openChildAlbum(KillRun::childFolder()));
        Database &db = *AlbumView.DbPhoto;
        QTreeWidget left;
        QTreeWidget right;
        KillRun::started();
        for (;;) {
            // The outline as the album stands: albums with their subjects.
            left.clear();
            OutlineTrees = AlbumTreeState();
            OutlineTrees.Tree[0] = &left;
            OutlineTrees.Tree[1] = &right;
            OutlineTrees.MenuTree = 0;
            QTreeWidgetItem *garden = nullptr;
            QList<QTreeWidgetItem *> albums;
            {
                RecordsetPtr rs = db.openQuery(QStringLiteral("SELECT AlbumID, AlbumName FROM AlbumID ORDER BY AlbumName"));
                for (; !rs->eof(); rs->moveNext()) {
                    auto *node = new QTreeWidgetItem(&left, QStringList{rs->field(1).toString()});
                    SetNodeTag(node, QStringLiteral("A%1").arg(rs->field(0).toInt()));
                    albums << node;
                }
            }
            for (QTreeWidgetItem *album : std::as_const(albums)) {
                RecordsetPtr rs = db.openQuery(QStringLiteral("SELECT SubjectID, SubjectName FROM AlbumSubjectID "
                                                              "WHERE AlbumID = ? ORDER BY SubjectName"),
                                               {NodeTag(album).mid(1).toInt()});
                for (; !rs->eof(); rs->moveNext()) {
                    auto *node = new QTreeWidgetItem(album, QStringList{rs->field(1).toString()});
                    SetNodeTag(node, QStringLiteral("S%1/%2").arg(NodeTag(album).mid(1)).arg(rs->field(0).toInt()));
                    if (node->text(0) == QLatin1String("Garden"))
                        garden = node;
                }
            }
            QVERIFY(garden);
            const QString from = garden->parent()->text(0);
            const QString to = from == QLatin1String("Trip") ? QStringLiteral("Home") : QStringLiteral("Trip");
            const QString target = NodeTag(albums.at(albums.at(0)->text(0) == to ? 0 : 1));

            OutlineTrees.SelNode[0] = garden;
            CutCopyNode(1, OutlineTrees, User);
            OutlineTrees.SelNode[0] = FirstNodeTagged(&left, target);
            QVERIFY(OutlineTrees.SelNode[0]);
            PasteNode(OutlineTrees, User);
            const QList<ModalRequest> said = ModalSeam::history();
            for (const ModalRequest &request : said)
                QVERIFY2(request.kind != QLatin1String("msg"), qPrintable(request.text));
            QCOMPARE(db.scalar(QStringLiteral("SELECT A.AlbumName FROM AlbumSubjectID S JOIN AlbumID A "
                                              "ON A.AlbumID = S.AlbumID WHERE S.SubjectName = 'Garden'"))
                         .toString(),
                     to);
            KillRun::committed(to);
        }
    }

    const qint32 trip = m_fx->addAlbum(QStringLiteral("Trip"));
    const qint32 home = m_fx->addAlbum(QStringLiteral("Home"));
    const qint32 beach = m_fx->addSubject(trip, QStringLiteral("Beach"));
    const qint32 porch = m_fx->addSubject(home, QStringLiteral("Porch"));
    const qint32 garden = m_fx->addSubject(home, QStringLiteral("Garden"));
    for (int i = 0; i < 5; ++i) {
        m_fx->addPhoto(trip, beach, QStringLiteral("b%1.jpg").arg(i));
        m_fx->addPhoto(home, porch, QStringLiteral("p%1.jpg").arg(i));
    }
    QStringList gardenFiles;
    for (int i = 0; i < 30; ++i) {
        gardenFiles << QStringLiteral("g%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        m_fx->addPhoto(home, garden, gardenFiles.last(), QDate(2004, 3, 5), QTime(12, 0), 0, i, QStringLiteral("note %1").arg(i));
    }
    QVERIFY(m_fx->ok());
    closeAlbum();

    const QString failure = KillRun::run(
        QStringLiteral("pasteCutSubject"), m_fx->dir(), {.kills = 8, .maxDelayUs = 60000, .maxRows = 140, .maxCommits = 8},
        [&](const KillRun::Kill &) -> QString {
            QString problem = KillRun::integrityProblem(albumDb());
            if (problem.isEmpty())
                problem = KillRun::albumStartProblem(m_fx->dir(), User); // puts a left cut back
            if (!problem.isEmpty())
                return problem;
            const QString db = albumDb();
            const QStringList subjects = column(db, QStringLiteral("SELECT A.AlbumName || '/' || S.SubjectName FROM "
                                                                   "AlbumSubjectID S JOIN AlbumID A ON A.AlbumID = S.AlbumID "
                                                                   "ORDER BY 1"));
            const QStringList expected{QStringLiteral("Home/Garden"), QStringLiteral("Home/Porch"), QStringLiteral("Trip/Beach")};
            const QStringList moved{QStringLiteral("Home/Porch"), QStringLiteral("Trip/Beach"), QStringLiteral("Trip/Garden")};
            if (subjects != expected && subjects != moved)
                return QStringLiteral("after the start the subjects are %1").arg(subjects.join(u' '));
            const QStringList files = column(db, QStringLiteral("SELECT P.PicName || '|' || P.SeqNo || '|' || P.PicDesc FROM Photo P "
                                                                "JOIN AlbumSubjectID S ON S.AlbumID = P.AlbumID "
                                                                "AND S.SubjectID = P.SubjectID WHERE S.SubjectName = 'Garden' "
                                                                "ORDER BY P.PicName"));
            QStringList want;
            for (int i = 0; i < gardenFiles.size(); ++i)
                want << QStringLiteral("%1|%2|note %2").arg(gardenFiles.at(i)).arg(i);
            if (files != want)
                return QStringLiteral("after the start Garden holds %1").arg(files.join(u' '));
            if (ask(db, QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt() != 40)
                return QStringLiteral("after the start the album holds %1 file rows, not 40")
                    .arg(ask(db, QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt());
            return QString();
        });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// ---- adding a batch of files --------------------------------------------------------------

namespace {
constexpr int BatchFiles = 150;
}

// The child adds a folder of files at a time through the add dialog into a subject of its
// own; a subject holds whole batches of rows, each naming a file that is there.
void TestCrashSafety::addBatchOfFiles()
{
    if (child()) {
        ResetForTest();
        const QString folder = KillRun::childFolder();
        QVERIFY(openChildAlbum(folder));
        DriveList::setSource([folder] { return QStringList{QStringLiteral("/"), folder}; });
        StandInPhotoForm page;
        PhotoForm = &page;
        Database &db = *AlbumView.DbPhoto;
        KillRun::started();
        for (int k = db.scalar(QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID")).toInt() + 1;; ++k) {
            const QString subject = QStringLiteral("Add%1").arg(k);
            for (int i = 0; i < BatchFiles; ++i) {
                QDir().mkpath(folder + QLatin1Char('/') + subject);
                QFile file(QStringLiteral("%1/%2/IMG%3.JPG").arg(folder, subject).arg(i, 4, 10, QLatin1Char('0')));
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
            }
            TargetAlbum = QStringLiteral("Adds");
            TargetSubject = subject;
            TargetAlbumID = 0;
            FormMode = DmNormal;
            auto form = std::make_unique<frmAddPhoto>();
            form->Form_Activate();
            QVERIFY(form->findChild<FolderList *>(QStringLiteral("dirList"))->setPath(folder + QLatin1Char('/') + subject));
            // The folder's files are listed by a worker: the user sees them before Open.
            auto *files = form->findChild<FileList *>(QStringLiteral("filList"));
            if (files->listPending()) {
                QSignalSpy listed(files, &FileList::Listed);
                QVERIFY(listed.wait(10000));
            }
            ModalSeam::reset();
            ModalSeam::setAutoAnswer(true, 1);
            ModalSeam::queueAnswer(1); // Yes, link them all
            form->btnOpen_Click();
            QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Photo P JOIN AlbumSubjectID S ON "
                                              "S.SubjectID = P.SubjectID WHERE S.SubjectName = ?"),
                               {subject})
                         .toInt(),
                     BatchFiles);
            KillRun::committed(subject);
        }
    }

    closeAlbum();
    QStringList committed;
    const QString failure = KillRun::run(
        QStringLiteral("addBatchOfFiles"), m_fx->dir(), {.kills = 8, .maxDelayUs = 400000, .maxRows = 500, .maxCommits = 8},
        [&](const KillRun::Kill &kill) -> QString {
            committed << kill.committed;
            const QString problem = KillRun::integrityProblem(albumDb());
            if (!problem.isEmpty())
                return problem;
            const QString db = albumDb();
            const QStringList counts = column(db, QStringLiteral("SELECT S.SubjectName || '=' || (SELECT COUNT(*) FROM Photo P "
                                                                 "WHERE P.AlbumID = S.AlbumID AND P.SubjectID = S.SubjectID) "
                                                                 "FROM AlbumSubjectID S"));
            for (const QString &line : counts) {
                const QString subject = line.section(u'=', 0, 0);
                const int rows = line.section(u'=', 1).toInt();
                // Rows go in by batches of 100 with the subject in the first.
                if (rows != BatchFiles && (rows == 0 || rows % 100 != 0))
                    return QStringLiteral("the subject %1 holds %2 rows").arg(subject).arg(rows);
                if (committed.contains(subject) && rows != BatchFiles)
                    return QStringLiteral("the subject %1 holds %2 rows after all were committed").arg(subject).arg(rows);
            }
            for (const QString &name : std::as_const(committed)) {
                if (!counts.contains(QStringLiteral("%1=%2").arg(name).arg(BatchFiles)))
                    return QStringLiteral("the committed subject %1 is lost").arg(name);
            }
            const QStringList files = column(db, QStringLiteral("SELECT H.AlbumPath || P.PicName FROM Photo P "
                                                                "JOIN PathID H ON H.PathID = P.PathID"));
            for (const QString &file : files) {
                if (!QFileInfo(onDisk(m_fx->dir(), file)).isFile())
                    return QStringLiteral("the row %1 names no file").arg(file);
            }
            return KillRun::albumStartProblem(m_fx->dir(), User);
        });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(!committed.isEmpty(), "no child ever finished a batch");
}

// ---- the scan's batches -------------------------------------------------------------------

// The child scans one folder tree into a new album at a time; an album holds each file of the
// tree at most once, every row names a file that is there, and a scan said finished holds all.
void TestCrashSafety::scanBatches()
{
    const QString pc = QFileInfo(m_fx ? m_fx->dir() : KillRun::childFolder()).absolutePath() + QStringLiteral("/pc");
    if (child()) {
        ResetForTest();
        QVERIFY(openChildAlbum(KillRun::childFolder()));
        DriveList::setSource([pc] { return QStringList{pc}; });
        Database &db = *AlbumView.DbPhoto;
        KillRun::started();
        for (int k = db.scalar(QStringLiteral("SELECT COUNT(*) FROM AlbumID")).toInt() + 1;; ++k) {
            const QString album = QStringLiteral("Scan%1").arg(k);
            auto form = std::make_unique<frmScanGraphics>();
            form->Form_Activate();
            form->findChild<QLineEdit *>(QStringLiteral("txtAlbum"))->setText(album);
            form->findChild<QLineEdit *>(QStringLiteral("txtDir"))->setText(pc + QStringLiteral("/run"));
            form->findChild<QPushButton *>(QStringLiteral("cmdStart"))->click();
            QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Photo P JOIN AlbumID A ON A.AlbumID = P.AlbumID "
                                              "WHERE A.AlbumName = ?"),
                               {album})
                         .toInt(),
                     240);
            KillRun::committed(album);
        }
    }

    for (int d = 0; d < 6; ++d) {
        for (int i = 0; i < 40; ++i) {
            const QString path = QStringLiteral("%1/run/day%2/IMG%3.PNG").arg(pc).arg(d).arg(i, 2, 10, QLatin1Char('0'));
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("x") == 1);
        }
    }
    closeAlbum();
    QStringList committed;
    const QString failure = KillRun::run(
        QStringLiteral("scanBatches"), m_fx->dir(), {.kills = 8, .maxDelayUs = 300000, .maxRows = 600, .maxCommits = 8},
        [&](const KillRun::Kill &kill) -> QString {
            committed << kill.committed;
            const QString problem = KillRun::integrityProblem(albumDb());
            if (!problem.isEmpty())
                return problem;
            const QString db = albumDb();
            const QStringList counts = column(db, QStringLiteral("SELECT A.AlbumName || '=' || (SELECT COUNT(*) FROM Photo P "
                                                                 "WHERE P.AlbumID = A.AlbumID) || '=' || (SELECT COUNT(DISTINCT "
                                                                 "P.PathID || '/' || P.PicName) FROM Photo P WHERE P.AlbumID = A.AlbumID) "
                                                                 "FROM AlbumID A"));
            for (const QString &line : counts) {
                const QString album = line.section(u'=', 0, 0);
                const int rows = line.section(u'=', 1, 1).toInt();
                if (rows != line.section(u'=', 2, 2).toInt())
                    return QStringLiteral("the album %1 holds a file twice").arg(album);
                if (committed.contains(album) && rows != 240)
                    return QStringLiteral("the finished scan %1 holds %2 rows, not 240").arg(album).arg(rows);
            }
            if (ask(db, QStringLiteral("SELECT COUNT(*) FROM Photo P WHERE NOT EXISTS (SELECT 1 FROM AlbumSubjectID S "
                                       "WHERE S.AlbumID = P.AlbumID AND S.SubjectID = P.SubjectID)"))
                    .toInt()
                != 0)
                return QStringLiteral("a file row lies in no subject");
            const QStringList files = column(db, QStringLiteral("SELECT H.AlbumPath || P.PicName FROM Photo P "
                                                                "JOIN PathID H ON H.PathID = P.PathID"));
            for (const QString &file : files) {
                if (!QFileInfo(onDisk(m_fx->dir(), file)).isFile())
                    return QStringLiteral("the row %1 names no file").arg(file);
            }
            return KillRun::albumStartProblem(m_fx->dir(), User);
        });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(!committed.isEmpty(), "no child ever finished a scan");
}

// ---- the address book's backup and restore ------------------------------------------------

namespace {

const QString AddressRows = QStringLiteral("SELECT AdrID || '|' || FolderName || '|' || FirstName || '|' || "
                                           "LastName || '|' || ifnull(Company, '') FROM Address ORDER BY AdrID");
const QString FolderRows = QStringLiteral("SELECT FolderID || '|' || FolderName FROM FolderName ORDER BY FolderID");

void addContacts(Database &db, const QString &folder, int count, const QString &last)
{
    db.execute(QStringLiteral("INSERT INTO FolderName (FolderName) VALUES (?)"), {folder});
    for (int i = 0; i < count; ++i)
        db.execute(QStringLiteral("INSERT INTO Address (FolderName, FirstName, LastName, Company) VALUES (?, ?, ?, ?)"),
                   {folder, QStringLiteral("First%1").arg(i), last, QStringLiteral("0")});
}

} // namespace

// The child marks the address book (a number in one contact) and backs it up over the same
// file, again and again: the file is always a whole backup of one of those marks, never older
// than the last backup said done.
void TestCrashSafety::addressBackup()
{
    const QString root = QFileInfo(m_fx ? m_fx->dir() : KillRun::childFolder()).absolutePath();
    const QString target = root + QStringLiteral("/backup/SaveAddr.mdb");
    const QString marked = QStringLiteral("SELECT Company FROM Address WHERE AdrID = (SELECT MIN(AdrID) FROM Address)");
    if (child()) {
        QVERIFY(openChildAlbum(KillRun::childFolder()));
        Database &db = *AlbumView.DbPhoto;
        KillRun::started();
        for (int k = db.scalar(marked).toInt() + 1;; ++k) {
            db.execute(QStringLiteral("UPDATE Address SET Company = ? WHERE AdrID = (SELECT MIN(AdrID) FROM Address)"),
                       {QString::number(k)});
            KillRun::committed(QStringLiteral("mark %1").arg(k));
            const StepResult written = WriteAddressBackup(target);
            QVERIFY2(written.ok(), qPrintable(written.text()));
            KillRun::committed(QStringLiteral("backup %1").arg(k));
        }
    }

    addContacts(m_fx->db(), QStringLiteral("Family"), 20, QStringLiteral("Lee"));
    addContacts(m_fx->db(), QStringLiteral("Work"), 30, QStringLiteral("Ray"));
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    closeAlbum();

    int lastBackup = 0;
    int lastMark = 0;
    const QString failure = KillRun::run(
        QStringLiteral("addressBackup"), m_fx->dir(), {.kills = 8, .maxDelayUs = 150000, .maxRows = 120, .maxCommits = 8},
        [&](const KillRun::Kill &kill) -> QString {
            for (const QString &line : kill.committed) {
                if (line.startsWith(QLatin1String("backup ")))
                    lastBackup = line.mid(7).toInt();
                else
                    lastMark = line.mid(5).toInt();
            }
            QString problem = KillRun::integrityProblem(albumDb());
            if (!problem.isEmpty())
                return problem;
            const int mark = ask(albumDb(), marked).toInt();
            if (mark < lastMark)
                return QStringLiteral("the album's mark %1 is older than the committed %2").arg(mark).arg(lastMark);
            // Nothing but the backup itself, and at most the one unfinished copy of the run killed.
            const QStringList files = QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden);
            if (files.size() > 3)
                return QStringLiteral("the backup folder fills with leftovers: %1").arg(files.join(u' '));
            if (!QFileInfo::exists(target))
                return lastBackup == 0 ? QString() : QStringLiteral("the backup file is gone");
            problem = KillRun::integrityProblem(target);
            if (!problem.isEmpty())
                return problem;
            // A whole backup: every row of both tables, of one mark not older than the last said done.
            if (column(target, FolderRows) != column(albumDb(), FolderRows))
                return QStringLiteral("the backup's folders are not the album's");
            if (ask(target, QStringLiteral("SELECT COUNT(*) FROM Address")).toInt() != 50)
                return QStringLiteral("the backup holds %1 contacts, not 50")
                    .arg(ask(target, QStringLiteral("SELECT COUNT(*) FROM Address")).toInt());
            const int saved = ask(target, marked).toInt();
            if (saved < lastBackup || saved > mark)
                return QStringLiteral("the backup holds mark %1; the last backup done had %2, the album has %3")
                    .arg(saved)
                    .arg(lastBackup)
                    .arg(mark);
            return KillRun::albumStartProblem(m_fx->dir(), User);
        });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(lastBackup > 0, "no child ever finished a backup");
}

// The child restores one backup, then the other, again and again: the address book always
// holds exactly one of the two, never a mixture or nothing.
void TestCrashSafety::addressRestore()
{
    const QString root = QFileInfo(m_fx ? m_fx->dir() : KillRun::childFolder()).absolutePath();
    const QString small = root + QStringLiteral("/backup/Small.mdb");
    const QString large = root + QStringLiteral("/backup/Large.mdb");
    if (child()) {
        QVERIFY(openChildAlbum(KillRun::childFolder()));
        Database &db = *AlbumView.DbPhoto;
        KillRun::started();
        for (;;) {
            const bool isSmall = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Address")).toInt() == 10;
            const StepResult read = ReadAddressBackup(isSmall ? large : small);
            QVERIFY2(read.ok(), qPrintable(read.text()));
            KillRun::committed(isSmall ? QStringLiteral("large") : QStringLiteral("small"));
        }
    }

    QVERIFY(QDir().mkpath(root + QStringLiteral("/backup")));
    addContacts(m_fx->db(), QStringLiteral("Family"), 10, QStringLiteral("Lee"));
    const StepResult writtenSmall = WriteAddressBackup(small);
    QVERIFY2(writtenSmall.ok(), qPrintable(writtenSmall.text()));
    const QStringList smallRows = column(small, AddressRows) + column(small, FolderRows);
    m_fx->db().execute(QStringLiteral("DELETE FROM Address"));
    addContacts(m_fx->db(), QStringLiteral("Work"), 60, QStringLiteral("Ray"));
    const StepResult writtenLarge = WriteAddressBackup(large);
    QVERIFY2(writtenLarge.ok(), qPrintable(writtenLarge.text()));
    const QStringList largeRows = column(large, AddressRows) + column(large, FolderRows);
    QVERIFY(smallRows != largeRows);
    closeAlbum();

    const QString failure = KillRun::run(
        QStringLiteral("addressRestore"), m_fx->dir(), {.kills = 8, .maxDelayUs = 100000, .maxRows = 200, .maxCommits = 6},
        [&](const KillRun::Kill &) -> QString {
            const QString problem = KillRun::integrityProblem(albumDb());
            if (!problem.isEmpty())
                return problem;
            const QStringList rows = column(albumDb(), AddressRows) + column(albumDb(), FolderRows);
            if (rows != smallRows && rows != largeRows)
                return QStringLiteral("the address book holds %1 rows of neither backup").arg(rows.size());
            return KillRun::albumStartProblem(m_fx->dir(), User);
        });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

// ---- export and the distribution copy ------------------------------------------------------

void TestCrashSafety::exportIntoFolder_data()
{
    QTest::addColumn<bool>("distribution"); // false: the export of clipboard rows alone
    QTest::newRow("export") << false;
    QTest::newRow("distribution") << true;
}

// The child exports the album Trip into one new folder after another (the export of clipboard
// rows, or the distribution copy with its files). A target folder's album holds the whole
// export or none of it, and every file row it holds has its file beside it.
void TestCrashSafety::exportIntoFolder()
{
    QFETCH(bool, distribution);
    const QString root = QFileInfo(m_fx ? m_fx->dir() : KillRun::childFolder()).absolutePath();
    const QString out = root + QStringLiteral("/out");
    const QString clipKey = User + QStringLiteral("_CD");
    if (child()) {
        const QString folder = KillRun::childFolder();
        QVERIFY(openChildAlbum(folder));
        Database &db = *AlbumView.DbPhoto;
        NodeKey key = makeKey(QStringLiteral("A"), db.scalar(QStringLiteral("SELECT AlbumID FROM AlbumID WHERE AlbumName = 'Trip'")).toInt());
        FormMode = DmNormal;
        KillRun::started();
        for (int k = 1;; ++k) {
            const QString target = QStringLiteral("%1/t%2").arg(out).arg(k, 3, 10, QLatin1Char('0'));
            if (QFileInfo::exists(target + QStringLiteral("/done")))
                continue;
            if (!QFileInfo::exists(target)) {
                // A fresh target, laid down beside its place and put there whole.
                QString reason;
                QDir(target + QStringLiteral(".new")).removeRecursively();
                QVERIFY2(LayDownDatabases(target + QStringLiteral(".new"), reason), qPrintable(reason));
                QVERIFY(QDir().rename(target + QStringLiteral(".new"), target));
            }
            qint16 status = 0;
            QString message;
            if (distribution) {
                ExportSkips skips;
                CopyPhotosToFolder(status, key, target, nullptr, true, nullptr, message, &skips);
                QVERIFY2(skips.Count == 0, qPrintable(skips.text()));
            } else {
                CopyToClipboard(status, 2, clipKey, key, message);
                QVERIFY2(status == 0, qPrintable(message));
                ExportClipboard(status, clipKey, target, message);
                QVERIFY2(status == 0, qPrintable(message));
                ClearClipboard(status, clipKey, message);
            }
            QVERIFY2(status == 0, qPrintable(message));
            KillRun::committed(target);
            QFile done(target + QStringLiteral("/done"));
            QVERIFY(done.open(QIODevice::WriteOnly));
        }
    }

    const qint32 trip = m_fx->addAlbum(QStringLiteral("Trip"));
    const qint32 home = m_fx->addAlbum(QStringLiteral("Home"));
    QStringList expected;
    for (const QString &subjectName : {QStringLiteral("Beach"), QStringLiteral("Hills")}) {
        const qint32 path = m_fx->addPath(QStringLiteral("Trip/%1/").arg(subjectName));
        const qint32 subject = m_fx->addSubject(trip, subjectName, path);
        for (int i = 0; i < 15; ++i) {
            const QString name = QStringLiteral("%1%2.jpg").arg(subjectName.left(1)).arg(i, 2, 10, QLatin1Char('0'));
            m_fx->addPhoto(trip, subject, name, QDate(2004, 3, 5), QTime(12, 0), path, i);
            m_fx->writeFile(QStringLiteral("Trip/%1/%2").arg(subjectName, name), JpegBytes(QByteArray(48 * 1024, char('a' + i))));
            expected << QStringLiteral("Trip/%1/%2").arg(subjectName, name);
        }
    }
    const qint32 garden = m_fx->addSubject(home, QStringLiteral("Garden"));
    m_fx->addPhoto(home, garden, QStringLiteral("g.jpg"));
    QVERIFY(m_fx->ok());
    expected.sort();
    closeAlbum();

    const QString function = QStringLiteral("exportIntoFolder:") + QLatin1String(QTest::currentDataTag());
    QStringList committed;
    const QString failure = KillRun::run(
        function, m_fx->dir(), {.kills = 8, .maxDelayUs = 400000, .maxRows = 200, .maxCommits = 12},
        [&](const KillRun::Kill &kill) -> QString {
            committed << kill.committed;
            const QString problem = KillRun::integrityProblem(albumDb());
            if (!problem.isEmpty())
                return problem;
            const QStringList targets = QDir(out).entryList({QStringLiteral("t???")}, QDir::Dirs, QDir::Name);
            for (const QString &name : targets) {
                const QString target = out + QLatin1Char('/') + name;
                const QString db = target + QStringLiteral("/PhotoDB.mdb");
                const QString broken = KillRun::integrityProblem(db);
                if (!broken.isEmpty())
                    return broken;
                const QStringList rows = column(db, QStringLiteral("SELECT S.AlbumName || '/' || S.SubjectName || '/' || "
                                                                   "P.PicName FROM Photo P JOIN AlbumSubjectID S ON "
                                                                   "S.AlbumID = P.AlbumID AND S.SubjectID = P.SubjectID "
                                                                   "ORDER BY 1"));
                const int albums = ask(db, QStringLiteral("SELECT COUNT(*) FROM AlbumID")).toInt();
                const bool whole = rows == expected && albums == 1;
                if (committed.contains(target) && !whole)
                    return QStringLiteral("the finished export %1 holds %2 of %3 files").arg(name).arg(rows.size()).arg(expected.size());
                if (!whole && (!rows.isEmpty() || albums != 0))
                    return QStringLiteral("%1 holds a part of an export: %2 albums, %3 of %4 files")
                        .arg(name)
                        .arg(albums)
                        .arg(rows.size())
                        .arg(expected.size());
                if (distribution) {
                    for (const QString &row : rows) {
                        if (!QFileInfo(target + QLatin1Char('/') + row).isFile())
                            return QStringLiteral("%1 lists %2 but the file is not there").arg(name, row);
                    }
                }
            }
            return KillRun::albumStartProblem(m_fx->dir(), User);
        });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(!committed.isEmpty(), "no child ever finished an export");
}
// ---- the screen saver after a kill ---------------------------------------------------------

// ---- rows with their files ----------------------------------------------------------------

void TestCrashSafety::stepsKeepRowsWithFiles_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("camera card copied in") << "camera";
    QTest::newRow("photo replaced by a pasted picture") << "replace";
    QTest::newRow("photo replaced by a listed file") << "replace from a list";
    QTest::newRow("card's files added from their folder") << "add";
    QTest::newRow("photo deleted with its file") << "delete";
    QTest::newRow("subject copied and pasted") << "paste";
}

// The child does one step that touches rows and files over and over; whenever it is killed,
// every row names a whole file that is there, a file left only to the trash and only once no
// row named it, and what the child said it finished is there whole.
void TestCrashSafety::stepsKeepRowsWithFiles()
{
    QFETCH(QString, step);
    const QString root = QFileInfo(m_fx ? m_fx->dir() : KillRun::childFolder()).absolutePath();
    const QString card = root + QStringLiteral("/media/tester/CARD/DCIM/100CAM");
    constexpr int CardFiles = 12;
    if (child()) {
        ResetForTest();
        // The trash beside the album, where the parent looks for what left the album.
        qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/xdg")));
        const QString folder = KillRun::childFolder();
        QVERIFY(openChildAlbum(folder));
        DriveList::setSource([folder] { return QStringList{QStringLiteral("/"), folder}; });
        StandInPhotoForm page;
        PhotoForm = &page;
        Database &db = *AlbumView.DbPhoto;
        AddPhotoSources::cameraSearch = [card](QWidget *form) {
            return form->findChild<FolderList *>(QStringLiteral("dirList"))->setPath(card);
        };
        WindowHooks::showForm = [](const QString &name, QWidget *owner) {
            if (name == QLatin1String("frmCopyImages")) {
                frmCopyImages copy(owner);
                copy.Form_Activate();
                FireTimer(&copy, QStringLiteral("Timer1"));
            }
            return 1;
        };
        const auto id = [&db](const QString &sql, const QVariantList &params = {}) {
            return db.scalar(sql, params).toInt();
        };
        const qint32 trip = id(QStringLiteral("SELECT AlbumID FROM AlbumID WHERE AlbumName = 'Trip'"));
        const qint32 beach = id(QStringLiteral("SELECT SubjectID FROM AlbumSubjectID WHERE SubjectName = 'Beach' AND AlbumID = ?"),
                                {trip});
        const qint32 pics = id(QStringLiteral("SELECT PathID FROM PathID WHERE AlbumPath = 'Pics/'"));
        KillRun::started();
        for (int k = id(QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID")) + 1;; ++k) {
            ModalSeam::reset();
            ModalSeam::setAutoAnswer(true, 1);
            if (step == QLatin1String("camera")) {
                const QString subject = QStringLiteral("Card%1").arg(k);
                TargetAlbum = QStringLiteral("Camera");
                TargetSubject = subject;
                TargetAlbumID = 0;
                FormMode = DmNormal;
                auto form = std::make_unique<frmAddPhoto>();
                form->Form_Activate();
                form->findChild<QRadioButton *>(QStringLiteral("Opt_camera"))->setChecked(true);
                auto *files = form->findChild<FileList *>(QStringLiteral("filList"));
                if (files->listPending()) {
                    QSignalSpy listed(files, &FileList::Listed);
                    QVERIFY(listed.wait(10000));
                }
                form->btnOpen_Click(); // the card's files again into a subject of their own: Yes
                QCOMPARE(id(QStringLiteral("SELECT COUNT(*) FROM Photo P JOIN AlbumSubjectID S ON S.SubjectID = "
                                           "P.SubjectID WHERE S.SubjectName = ?"),
                            {subject}),
                         CardFiles);
                KillRun::committed(subject);
            } else if (step == QLatin1String("replace")) {
                // The photo takes a pasted picture, under its own name and under a new one in turn.
                const qint32 photo = id(QStringLiteral("SELECT PhotoID FROM Photo WHERE AlbumID = ? AND SubjectID = ?"),
                                        {trip, beach});
                const QString now = db.scalar(QStringLiteral("SELECT PicName FROM Photo WHERE PhotoID = ?"), {photo}).toString();
                // (A killed replace may leave its old file behind, named by no row: a new name is new.)
                const QString name = k % 2 ? now : QStringLiteral("sea%1-%2.png").arg(QCoreApplication::applicationPid()).arg(k);
                PageModel().setCurrent(PageItem::fromRow(photo), 0);
                FormMode = DmReplaceFile;
                auto form = std::make_unique<frmAddPhoto>();
                form->Form_Activate();
                form->findChild<QRadioButton *>(QStringLiteral("Opt_clipboard"))->setChecked(true);
                QImage picture(40 + k % 7, 30, QImage::Format_RGB32);
                picture.fill(qRgb(k % 255, 80, 160));
                QGuiApplication::clipboard()->setImage(picture);
                form->btnOpen_Click(); // Copy
                form->findChild<QLineEdit *>(QStringLiteral("txtFileName"))->setText(name);
                form->btnOpen_Click(); // Save
                QVERIFY2(db.scalar(QStringLiteral("SELECT PicName FROM Photo WHERE PhotoID = ?"), {photo}).toString() == name,
                         qPrintable(name + QLatin1Char('|') + ModalTextsOf(QStringLiteral("system")).join(u'|')));
                KillRun::committed(name);
            } else if (step == QLatin1String("replace from a list")) {
                // The photo takes a file of another folder, a new one each time, chosen in the
                // add dialog's list.
                const qint32 photo = id(QStringLiteral("SELECT PhotoID FROM Photo WHERE AlbumID = ? AND SubjectID = ?"),
                                        {trip, beach});
                const QString other = folder + QStringLiteral("/Other");
                QVERIFY(QDir().mkpath(other));
                const QString name = QStringLiteral("other%1-%2.png").arg(QCoreApplication::applicationPid()).arg(k);
                QImage picture(40 + k % 7, 30, QImage::Format_RGB32);
                picture.fill(qRgb(k % 255, 160, 80));
                QVERIFY(picture.save(other + QLatin1Char('/') + name));
                PageModel().setCurrent(PageItem::fromRow(photo), 0);
                FormMode = DmReplaceFile;
                auto form = std::make_unique<frmAddPhoto>();
                form->Form_Activate();
                QVERIFY(form->findChild<FolderList *>(QStringLiteral("dirList"))->setPath(other));
                auto *files = form->findChild<FileList *>(QStringLiteral("filList"));
                if (files->listPending()) {
                    QSignalSpy listed(files, &FileList::Listed);
                    QVERIFY(listed.wait(10000));
                }
                const QList<QListWidgetItem *> found = files->findItems(name, Qt::MatchExactly);
                QVERIFY(!found.isEmpty());
                files->setCurrentItem(found.first());
                form->btnOpen_Click(); // Choose
                QVERIFY2(db.scalar(QStringLiteral("SELECT PicName FROM Photo WHERE PhotoID = ?"), {photo}).toString() == name,
                         qPrintable(name + QLatin1Char('|') + ModalTextsOf(QStringLiteral("msg")).join(u'|')));
                KillRun::committed(name);
            } else if (step == QLatin1String("add")) {
                // The card's folder added as it is into a subject of its own.
                const QString subject = QStringLiteral("Add%1").arg(k);
                TargetAlbum = QStringLiteral("Adds");
                TargetSubject = subject;
                TargetAlbumID = 0;
                FormMode = DmNormal;
                auto form = std::make_unique<frmAddPhoto>();
                form->Form_Activate();
                QVERIFY(form->findChild<FolderList *>(QStringLiteral("dirList"))->setPath(card));
                auto *files = form->findChild<FileList *>(QStringLiteral("filList"));
                if (files->listPending()) {
                    QSignalSpy listed(files, &FileList::Listed);
                    QVERIFY(listed.wait(10000));
                }
                form->findChild<QRadioButton *>(QStringLiteral("Opt_filebox1"))->setChecked(true);
                form->btnOpen_Click(); // Yes, link them all
                QCOMPARE(id(QStringLiteral("SELECT COUNT(*) FROM Photo P JOIN AlbumSubjectID S ON S.SubjectID = "
                                           "P.SubjectID WHERE S.SubjectName = ?"),
                            {subject}),
                         CardFiles);
                KillRun::committed(subject);
            } else if (step == QLatin1String("delete")) {
                // A new photo with its file, then deleted with its file.
                const QString name = QStringLiteral("gone%1.jpg").arg(k);
                QFile file(folder + QStringLiteral("/Pics/") + name);
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(4096, 'd')) == 4096);
                file.close();
                FixtureExecute(db, QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID) "
                                          "VALUES (?, ?, ?, '2004-03-05', '12:00:00', ?)"),
                           {trip, beach, name, pics});
                const PageItem item = PageItem::fromRow(id(QStringLiteral("SELECT PhotoID FROM Photo WHERE PicName = ?"), {name}));
                NodeKey key = makeKey(QStringLiteral("P"), trip, beach, item.PhotoID);
                qint16 status = 0;
                QString message;
                DeleteNodeRows(status, key, message);
                QVERIFY2(status == 0, qPrintable(message));
                QCOMPARE(TrashItemFile(item, message), ItemFileFate::Trashed);
                KillRun::committed(name);
            } else {
                // Subject Beach copied onto an album of its own.
                FixtureExecute(db, QStringLiteral("INSERT INTO AlbumID (AlbumName) VALUES ('Paste')"));
                const qint32 album = id(QStringLiteral("SELECT MAX(AlbumID) FROM AlbumID"));
                const QString albumName = QStringLiteral("Paste%1").arg(album);
                FixtureExecute(db, QStringLiteral("UPDATE AlbumID SET AlbumName = ? WHERE AlbumID = ?"), {albumName, album});
                QTreeWidget left;
                QTreeWidget right;
                OutlineTrees = AlbumTreeState();
                OutlineTrees.Tree[0] = &left;
                OutlineTrees.Tree[1] = &right;
                OutlineTrees.MenuTree = 0;
                auto *from = new QTreeWidgetItem(&left, QStringList{QStringLiteral("Trip")});
                SetNodeTag(from, QStringLiteral("A%1").arg(trip));
                auto *subject = new QTreeWidgetItem(from, QStringList{QStringLiteral("Beach")});
                SetNodeTag(subject, QStringLiteral("S%1/%2").arg(trip).arg(beach));
                auto *onto = new QTreeWidgetItem(&left, QStringList{albumName});
                SetNodeTag(onto, QStringLiteral("A%1").arg(album));
                OutlineTrees.SelNode[0] = subject;
                CutCopyNode(2, OutlineTrees, User);
                OutlineTrees.SelNode[0] = onto;
                PasteNode(OutlineTrees, User);
                QVERIFY2(id(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE AlbumID = ?"), {album}) == 8,
                         qPrintable(ModalTextsOf(QStringLiteral("msg")).join(u'|')));
                KillRun::committed(albumName);
            }
        }
    }

    // Album Trip, subject Beach: eight pictures in Pics/ (one for the replace); a card.
    const qint32 pics = m_fx->addPath(QStringLiteral("Pics/"));
    const qint32 trip = m_fx->addAlbum(QStringLiteral("Trip"));
    const qint32 beach = m_fx->addSubject(trip, QStringLiteral("Beach"), pics);
    const bool replace = step.startsWith(QLatin1String("replace"));
    const int photos = replace ? 1 : 8;
    for (int i = 0; i < photos; ++i) {
        const QString name = replace ? QStringLiteral("sea.png") : QStringLiteral("b%1.jpg").arg(i);
        m_fx->writePicture(QStringLiteral("Pics/") + name, 40, 30);
        m_fx->addPhoto(trip, beach, name, QDate(2004, 3, 5), QTime(12, 0), pics, i);
    }
    if (step == QLatin1String("camera") || step == QLatin1String("add")) {
        QVERIFY(QDir().mkpath(card));
        for (int i = 1; i <= CardFiles; ++i) {
            QFile file(card + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(QByteArray(96 * 1024, char('a' + i))) == 96 * 1024);
        }
    }
    QVERIFY(m_fx->ok());
    closeAlbum();

    const QString function = QStringLiteral("stepsKeepRowsWithFiles:") + QLatin1String(QTest::currentDataTag());
    QStringList committed;
    RowFileCheck::Named before = RowFileCheck::named(m_fx->dir());
    const QString failure = KillRun::run(
        // A card's copy takes longer than the other steps: its kills reach further. The others
        // reach a second, so that on a busy disk (a sync waiting behind other writers) some child
        // still finishes a step before its kill.
        function, m_fx->dir(),
        {.kills = 8, .maxDelayUs = step == QLatin1String("camera") ? 2000000 : 1000000, .maxRows = 120, .maxCommits = 10},
        [&](const KillRun::Kill &kill) -> QString {
            committed << kill.committed;
            QString problem = KillRun::integrityProblem(albumDb());
            if (problem.isEmpty())
                problem = RowFileCheck::problems(m_fx->dir(), before, QString(), {root + QStringLiteral("/xdg/Trash")}, true);
            if (!problem.isEmpty())
                return problem;
            before = RowFileCheck::named(m_fx->dir());
            if (step == QLatin1String("add")) {
                // The album, folder and subject an add makes go in with its rows: a killed add
                // leaves no empty subject behind.
                const int empty = ask(albumDb(), QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID S WHERE S.SubjectName "
                                                                "LIKE 'Add%' AND NOT EXISTS (SELECT 1 FROM Photo P WHERE "
                                                                "P.SubjectID = S.SubjectID)"))
                                      .toInt();
                if (empty != 0)
                    return QStringLiteral("%1 subject(s) of an add hold no rows").arg(empty);
            }
            if (step == QLatin1String("camera") || step == QLatin1String("add")) {
                for (const QString &subject : std::as_const(committed)) {
                    const int rows = ask(albumDb(), QStringLiteral("SELECT COUNT(*) FROM Photo P JOIN AlbumSubjectID S ON "
                                                                   "S.SubjectID = P.SubjectID WHERE S.SubjectName = ?"),
                                         {subject})
                                         .toInt();
                    if (rows != CardFiles)
                        return QStringLiteral("the finished copy %1 holds %2 rows").arg(subject).arg(rows);
                }
            }
            return KillRun::albumStartProblem(m_fx->dir(), User);
        });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY2(!committed.isEmpty(), "no child ever finished a step");
}

// The child writes runs of rows to an album kept with a rollback journal (as while the album
// program could not switch it to its log), with a cache so small that pages reach the file
// before the commit. After every kill the screen saver, which only reads, opens the album and
// reads it before the album program has run again.
void TestCrashSafety::saverReadsAfterKill()
{
    if (child()) {
        QVERIFY(openChildAlbum(KillRun::childFolder()));
        Database &db = *AlbumView.DbPhoto;
        QVERIFY(db.useRollbackJournal());
        db.execute(QStringLiteral("PRAGMA cache_size = 4"));
        const qint32 album = db.scalar(QStringLiteral("SELECT MIN(AlbumID) FROM AlbumID")).toInt();
        const qint32 subject = db.scalar(QStringLiteral("SELECT MIN(SubjectID) FROM AlbumSubjectID")).toInt();
        KillRun::started();
        for (int k = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt();; k += 50) {
            Transaction tx(db);
            for (int i = 0; i < 50; ++i)
                FixtureExecute(db, QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, "
                                          "PicDesc) VALUES (?, ?, ?, '2004-03-05', '12:00:00', 0, ?)"),
                           {album, subject, QStringLiteral("r%1.jpg").arg(k + i, 6, 10, QLatin1Char('0')),
                            QString(1500, QLatin1Char('d'))});
            tx.commit();
            KillRun::committed(QString::number(k + 50));
        }
    }

    const qint32 album = m_fx->addAlbum(QStringLiteral("Trip"));
    m_fx->addSubject(album, QStringLiteral("Beach"));
    QVERIFY(m_fx->ok());
    closeAlbum();
    int rows = 0;
    const QString failure = KillRun::run(
        QStringLiteral("saverReadsAfterKill"), m_fx->dir(), {.kills = 8, .maxDelayUs = 200000, .maxRows = 300, .maxCommits = 6, .afterCommits = false},
        [&](const KillRun::Kill &kill) -> QString {
            if (!kill.committed.isEmpty())
                rows = kill.committed.last().toInt();
            // The screen saver first, as a show started while the album program is not running.
            const ViewState savedView = AlbumView;
            const QString savedDir = AlbumDir;
            const QString savedReason = ReadOnlyReason;
            ScreenSaverRun = true;
            AlbumDir = m_fx->dir();
            qint16 status = 0;
            QString message;
            OpenDatabases(status, message);
            QString problem;
            if (status != 0)
                problem = QStringLiteral("the screen saver cannot open the album (%1): %2").arg(status).arg(message);
            else if (AlbumView.DbPhoto->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt() < rows)
                problem = QStringLiteral("the screen saver reads fewer than the %1 rows committed").arg(rows);
            CloseDatabases(status, message);
            ScreenSaverRun = false;
            AlbumView = savedView;
            AlbumDir = savedDir;
            ReadOnlyReason = savedReason;
            if (problem.isEmpty())
                problem = KillRun::integrityProblem(albumDb());
            return problem.isEmpty() ? KillRun::albumStartProblem(m_fx->dir(), User) : problem;
        });
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

QTEST_MAIN(TestCrashSafety)
#include "tst_crashsafety.moc"
