/*
 * Plays both sides of a kill test, which talk through environment variables one way and marked
 * lines on standard output the other. In the parent, run() starts this program again with a folder
 * and perhaps a step to die at; in the child, arm() turns that step into a countdown that SQLite
 * hooks run down on connections opened afterwards. SIGKILL lets no destructor or rollback run, so
 * the folder stays as the kill left it. The parent then collects the committed lines and passes
 * them to the check. The last two functions judge what is on the disk, one of them by swapping the
 * program's globals for a while.
 */
#include "KillRun.h"

#include "data/AccessCommon.h"
#include "data/AlbumPageModel.h"
#include "data/AlbumRows.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>
#include <QtDebug>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <unistd.h>

namespace KillRun {

namespace {

const char FolderVar[] = "MNEMORA_KILL_RUN_FOLDER";
const char AtVar[] = "MNEMORA_KILL_RUN_AT"; // "row:N" or "commit:N"
const char SeedVar[] = "MNEMORA_KILL_SEED";
const char CountVar[] = "MNEMORA_KILL_COUNT"; // more kills than the plan's, for a long run
const QByteArray Mark = "@killrun ";

// A long run (MNEMORA_KILL_COUNT) outlasts the test framework's five minutes per test function:
// the limit grows with the count, unless QTEST_FUNCTION_TIMEOUT sets one. Set before the test
// framework reads it, as the program starts.
constexpr int SecondsPerKill = 20;
// Gives 20 s a kill with a floor of 300 s: 10 kills get 300000 ms, 100 kills get 2000000 ms. The
// cap is the largest signed 32-bit number. A child inherits the variable from its parent and so
// keeps the parent's limit.
[[maybe_unused]] const bool g_timeLimitRaised = [] {
    bool counted = false;
    const int asked = qEnvironmentVariableIntValue(CountVar, &counted);
    if (!counted || asked <= 0 || qEnvironmentVariableIsSet("QTEST_FUNCTION_TIMEOUT"))
        return false;
    const qint64 ms = qMax<qint64>(300, qint64(asked) * SecondsPerKill) * 1000;
    return qputenv("QTEST_FUNCTION_TIMEOUT", QByteArray::number(qMin<qint64>(ms, 2147483647)));
}();

// Steps still to go before the kill; 0 means that this kind of kill is off. arm() sets at most one
// of the three, and the connections of the process share it, so steps are counted across them.
std::atomic<long> g_rowsLeft{0};
std::atomic<long> g_commitsLeft{0};
std::atomic<long> g_afterCommitsLeft{0};

void say(const QByteArray &line)
{
    // One write per line, unbuffered: what is said before the kill is in the pipe.
    const QByteArray out = Mark + line + '\n';
    // write() may take only part of the line, so the rest goes out in further turns; an error
    // drops what is left.
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, out.constData() + done, size_t(out.size() - done));
        if (n <= 0)
            return;
        done += n;
    }
}

void rowChanged(void *, int, const char *, const char *, sqlite3_int64)
{
    // With a count of 3 the calls leave 2, 1 and 0, and the third one kills. The test for more
    // than 0 keeps an unused counter from running below zero.
    if (g_rowsLeft.load() > 0 && --g_rowsLeft == 0)
        std::raise(SIGKILL);
}

int committing(void *)
{
    if (g_commitsLeft.load() > 0 && --g_commitsLeft == 0)
        std::raise(SIGKILL);
    // Any other value would make SQLite turn the commit into a rollback.
    return 0;
}

// Runs once a commit to a file kept with a write-ahead log has taken place (in place of the
// engine's automatic checkpoints, which the child can do without).
int walCommitted(void *, sqlite3 *, const char *, int)
{
    if (g_afterCommitsLeft.load() > 0 && --g_afterCommitsLeft == 0)
        std::raise(SIGKILL);
    // An error code would be reported by the statement that committed, although its commit stands.
    return SQLITE_OK;
}

} // namespace

QString childFolder()
{
    return qEnvironmentVariable(FolderVar);
}

void arm()
{
    // Keeps a second call from winding the counter back to its full count and from adding the hook
    // twice.
    static bool armed = false;
    if (armed)
        return;
    armed = true;
    const QString at = qEnvironmentVariable(AtVar);
    // For "row:17" the part after the colon gives 17. A delay kill sets no such variable: the text
    // is empty, no prefix fits and no hook is added.
    const long count = at.section(QLatin1Char(':'), 1).toLong();
    if (at.startsWith(QLatin1String("row:")))
        g_rowsLeft = count;
    else if (at.startsWith(QLatin1String("commit:")))
        g_commitsLeft = count;
    else if (at.startsWith(QLatin1String("aftercommit:")))
        g_afterCommitsLeft = count;
    else
        return;
    Database::addConnectionHook([](sqlite3 *db) {
        sqlite3_update_hook(db, rowChanged, nullptr);
        sqlite3_commit_hook(db, committing, nullptr);
        // Setting this hook ends SQLite's automatic checkpoints on the connection, so the other
        // kinds of kill leave it out. The counter is read as a connection opens and must be set by
        // then.
        if (g_afterCommitsLeft.load() > 0)
            sqlite3_wal_hook(db, walCommitted, nullptr);
    });
}

void started()
{
    say("started");
}

void committed(const QString &what)
{
    // run() looks for this exact prefix and cuts it off by its length; the two must change
    // together.
    say("committed " + what.toUtf8());
}

QString run(const QString &function, const QString &folder, const Plan &plan,
            const std::function<QString(const Kill &)> &check, int *survived)
{
    bool seeded = false;
    // A seed that is missing or not a number leaves seeded false, and a fresh one is drawn. Each
    // kill takes one number from the generator, so the same seed repeats the kills only with the
    // same plan.
    const quint32 seed = qEnvironmentVariable(SeedVar).toUInt(&seeded);
    const quint32 used = seeded ? seed : QRandomGenerator::global()->generate();
    QRandomGenerator random(used);
    if (survived)
        *survived = 0;

    QStringList ways{QStringLiteral("delay")};
    if (plan.maxRows > 0)
        ways << QStringLiteral("row");
    if (plan.maxCommits > 0)
        ways << QStringLiteral("commit");
    if (plan.maxCommits > 0 && plan.afterCommits)
        ways << QStringLiteral("aftercommit");

    bool counted = false;
    const int asked = qEnvironmentVariableIntValue(CountVar, &counted);
    const int kills = counted && asked > 0 ? asked : plan.kills;
    for (int i = 1; i <= kills; ++i) {
        Kill kill;
        kill.number = i;
        // With all four ways, kills 1 to 4 are delay, row, commit and aftercommit, and kill 5 is a
        // delay again.
        const QString way = ways.at((i - 1) % ways.size());
        int delayUs = 0;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QLatin1String(FolderVar), folder);
        // A value inherited from the parent's own environment would arm a delay child as well.
        env.remove(QLatin1String(AtVar));
        if (way == QLatin1String("delay")) {
            // bounded() leaves out its upper end, so the + 1 lets maxDelayUs itself occur. The
            // step drawn below starts at 1, because a count of 0 would mean no kill.
            delayUs = int(random.bounded(plan.maxDelayUs + 1));
            kill.how = QStringLiteral("after %1 us").arg(delayUs);
        } else {
            const int max = way == QLatin1String("row") ? plan.maxRows : plan.maxCommits;
            const int at = 1 + int(random.bounded(max));
            env.insert(QLatin1String(AtVar), QStringLiteral("%1:%2").arg(way).arg(at));
            kill.how = QStringLiteral("at %1 %2").arg(way).arg(at);
        }
        // Reads like "name, seed 42 (MNEMORA_KILL_SEED=42 repeats it), kill 3 at commit 5".
        const QString where = QStringLiteral("%1, seed %2 (%3=%2 repeats it), kill %4 %5")
                                  .arg(function)
                                  .arg(used)
                                  .arg(QLatin1String(SeedVar))
                                  .arg(i)
                                  .arg(kill.how);

        QProcess child;
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::SeparateChannels);
        // The function's name is the only argument, so the test framework runs that function
        // alone; the folder variable tells it that it is the child.
        child.start(QCoreApplication::applicationFilePath(), {function});
        if (!child.waitForStarted(10000))
            return where + QStringLiteral(": the child did not start: ") + child.errorString();

        QByteArray out;
        QElapsedTimer waited;
        waited.start();
        bool begun = false;
        // The child may wait up to 30 s itself for the folder a second program of the run before
        // still holds: its start is awaited beyond that.
        while (!begun && child.state() == QProcess::Running && waited.elapsed() < 60000) {
            child.waitForReadyRead(100);
            out += child.readAllStandardOutput();
            // The line break belongs to what is looked for, so a line read by half does not count.
            // out keeps everything, as committed lines may come in the same read.
            begun = out.contains(Mark + "started\n");
        }
        if (way == QLatin1String("delay")) {
            if (begun) {
                QElapsedTimer since;
                since.start();
                // Sleeps at most about 500 us at a time, so that a child that ends early is
                // noticed.
                while (since.nsecsElapsed() / 1000 < delayUs && child.state() == QProcess::Running)
                    QThread::usleep(qMin<qint64>(500, delayUs - since.nsecsElapsed() / 1000 + 1));
            }
            // Also ends a child that never said it started; begun is still false then, and the
            // kill is reported as failed below.
            if (child.state() == QProcess::Running)
                ::kill(pid_t(child.processId()), SIGKILL);
        } else if (begun && !child.waitForFinished(3000)) {
            // Never reached its row or commit: killed now, as after a delay.
            qWarning().noquote() << where << ": the child never reached it and was killed after 3 s";
            ::kill(pid_t(child.processId()), SIGKILL);
        }
        child.waitForFinished(20000);
        // Lines written just before the kill are still in the pipe. Without this read the check
        // would not hear of the last commits.
        out += child.readAllStandardOutput();
        const QByteArray err = child.readAllStandardError();
        // A row or commit kill may come before the writes start, in the child's own start.
        const bool killed = child.exitStatus() == QProcess::CrashExit && (begun || way != QLatin1String("delay"));
        // QProcess reports an end by a signal as CrashExit. A child that returned by itself, or a
        // delay child that died before its start line, proves nothing about the folder and ends
        // the run.
        if (!killed) {
            return where + QStringLiteral(": the child %1 (exit %2). Its output:\n%3\n%4")
                               .arg(begun ? QStringLiteral("ended without being killed")
                                          : QStringLiteral("never started its writes"))
                               .arg(child.exitCode())
                               .arg(QString::fromUtf8(out), QString::fromUtf8(err));
        }
        for (const QByteArray &line : out.split('\n')) {
            // The test framework's own output lacks the mark and is passed over. The 10 is the
            // length of "committed ".
            if (line.startsWith(Mark + "committed "))
                kill.committed << QString::fromUtf8(line.mid(Mark.size() + 10));
        }
        // The next child goes on in the same folder, so what one kill leaves is where the next
        // begins.
        const QString problem = check(kill);
        if (!problem.isEmpty())
            return where + QStringLiteral(": ") + problem;
        if (survived)
            *survived = i;
    }
    qInfo().noquote() << QStringLiteral("%1: %2 kills survived (seed %3)").arg(function).arg(kills).arg(used);
    return QString();
}

QString integrityProblem(const QString &path)
{
    try {
        // Opened as the next start opens it: a journal the kill left is rolled back first.
        DatabasePtr db = Database::open(path, false, false);
        const QString result = db->scalar(QStringLiteral("PRAGMA integrity_check")).toString();
        db->close();
        return result == QLatin1String("ok") ? QString()
                                              : QStringLiteral("%1 fails its integrity check: %2").arg(path, result);
    } catch (const DbError &e) {
        // A DbError thrown by the check itself ends here too, not just one from the open.
        return QStringLiteral("%1 cannot be opened: %2").arg(path, e.description());
    }
}

QString albumStartProblem(const QString &folder, const QString &userName)
{
    // From here on failures only fill problem instead of returning, so that they all reach the
    // lines that put these copies back.
    const ViewState savedView = AlbumView;
    const PageCursors savedRows = PageRows();
    const QString savedDir = AlbumDir;
    const QString savedName = DBName;
    AlbumView = ViewState();
    PageRows() = PageCursors();
    AlbumView.UserName = userName;
    AlbumDir = folder;
    DBName = QStringLiteral("PhotoDB.mdb");

    QString problem;
    qint16 status = 0;
    QString message;
    OpenDatabases(status, message);
    if (status != 0) {
        problem = QStringLiteral("the album does not open (%1): %2").arg(status).arg(message);
    } else if (AlbumView.ReadOnlyDB) {
        problem = QStringLiteral("the album opens read-only: ") + ReadOnlyReason;
    } else {
        const StepResult back = PutBackLeftCut(userName).result;
        if (back.failed())
            problem = QStringLiteral("a cut left on the clipboard is not put back (%1): %2").arg(back.number()).arg(back.message());
    }
    if (problem.isEmpty()) {
        try {
            // The join counts only files whose album and subject pair has a row in AlbumSubjectID;
            // the walk is measured against this number.
            const auto countFiles = [] {
                return AlbumView.DbPhoto
                    ->scalar(QStringLiteral("SELECT COUNT(*) FROM Photo P JOIN AlbumSubjectID S "
                                            "ON S.AlbumID = P.AlbumID AND S.SubjectID = P.SubjectID"))
                    .toInt();
            };
            // A second program of the killed run may still be adding its row: the walk counts only
            // when the album held as many files after it as before it, which is waited for (30 s
            // at the most: the second program's own write, on a busy machine).
            QElapsedTimer walking;
            walking.start();
            for (int attempt = 0;; ++attempt) {
                problem.clear();
                const int files = countFiles();
                PhotoPos pos;
                pos.SelLevel = QStringLiteral("C");
                const StepResult opened = get_PhotoRec(NavOpen, pos, PageRows().RsAlbum, PageRows().RsPhoto);
                if (opened.failed()) {
                    problem = QStringLiteral("the navigator does not open (%1): %2").arg(opened.number()).arg(opened.text());
                    break;
                }
                int walked = 0;
                status = qint16(get_PhotoRec(NavFirst, pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
                // Goes at most one step past the count: with 5 files it stops at 6, which shows as
                // a mismatch, and a navigator going round in circles cannot hang the test.
                while (status == NavOk && walked <= files) {
                    ++walked;
                    status = qint16(get_PhotoRec(NavNext, pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
                }
                // With files in the album the walk must also end in NavAtEnd, so an error after
                // the last file is caught although the number fits.
                if (walked != files || (files > 0 && status != NavAtEnd))
                    problem = QStringLiteral("the navigator walks %1 of the album's %2 files (last status %3)")
                                  .arg(walked)
                                  .arg(files)
                                  .arg(status);
                PageRows().RsAlbum.reset();
                PageRows().RsPhoto.reset();
                // A mismatch is final when the count has not moved since before the walk. If it
                // has moved, the walk is repeated after 10 ms, then 20, up to 100.
                if (problem.isEmpty() || countFiles() == files || walking.elapsed() > 30000)
                    break;
                QThread::msleep(std::min(100, 10 * (attempt + 1)));
            }
        } catch (const DbError &e) {
            problem = QStringLiteral("the album cannot be read: ") + e.description();
        }
    }
    // Needed for the paths that left the loop early or never entered it.
    PageRows().RsAlbum.reset();
    PageRows().RsPhoto.reset();
    // Either handle may be there after an open that failed halfway. This has to come before
    // AlbumView is put back, since the handles are reached through it; problem keeps its text
    // although status and message are overwritten.
    if (AlbumView.DbPhoto || AlbumView.DbHelp)
        CloseDatabases(status, message);
    AlbumView = savedView;
    PageRows() = savedRows;
    AlbumDir = savedDir;
    DBName = savedName;
    return problem;
}

} // namespace KillRun
