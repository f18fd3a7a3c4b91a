#include "data/AlbumCheck.h"

#include "data/AccessCommon.h"
#include "data/AlbumState.h"
#include "data/DataHooks.h"
#include "platform/base/SafeWrite.h"
#include "platform/base/SerialWorker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

std::mutex betweenLooksMutex;
std::function<void()> betweenLooks;

// The album's own tables: every album database has held them since its first release, and the
// schema upgrade never makes them. A file without them is not an album to be upgraded.
const char *const OwnTables[] = {"AlbumID", "AlbumSubjectID", "Photo", "PathID", "CutCopyPhoto", "CutCopySubjectID"};

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString quotedName(QString name)
{
    return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// The check's problems as one sentence: the first few, each on one line.
QString damageText(const QString &path, const QStringList &problems)
{
    QStringList lines;
    for (const QString &problem : problems) {
        // The engine's check gives a row per problem, or several problems in one row, a line each.
        for (const QString &part : problem.split(QLatin1Char('\n'))) {
            const QString line = part.simplified();
            if (!line.isEmpty() && !line.startsWith(QLatin1String("*** in database")))
                lines << line;
        }
    }
    const qsizetype shownCount = std::min<qsizetype>(lines.size(), 3);
    QString detail = QStringList(lines.mid(0, shownCount)).join(QStringLiteral("; "));
    if (lines.size() > shownCount)
        detail += QStringLiteral("; and more");
    if (detail.isEmpty())
        detail = QStringLiteral("the engine's check of the file failed");
    return QStringLiteral("The album database %1 is damaged (%2).").arg(shown(path), detail);
}

// One check of one album database, on a thread of its own (see StartAlbumCheck).
class CheckRun
{
public:
    CheckRun(QString path, std::shared_ptr<WriteVerdict> verdict)
        : m_path(std::move(path)), m_verdict(std::move(verdict)), m_thread([this] { run(); })
    {
    }
    ~CheckRun()
    {
        {
            std::lock_guard lock(m_mutex);
            m_cancel = true;
            if (m_db)
                m_db->interrupt();
        }
        m_thread.join();
    }
    CheckRun(const CheckRun &) = delete;
    CheckRun &operator=(const CheckRun &) = delete;

    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_ended.wait(lock, [this] { return m_done; });
    }

private:
    bool cancelled()
    {
        std::lock_guard lock(m_mutex);
        return m_cancel;
    }

    // The engine's look at the file; problems found. A look that could not be made (stopped, or
    // the disk would not read) finds none.
    static QStringList look(Database &db, bool quick)
    {
        try {
            return db.integrityProblems(quick);
        } catch (const DbError &) {
            return {};
        }
    }

    // Checks the file on a connection of its own. With the write-ahead log (the album as this
    // program keeps it), the writes are allowed after the quick look (every page read once),
    // and the full look (every row against every index) goes on beside them: it keeps no writer
    // waiting, and damage it finds takes the writes back. With the rollback journal its long
    // read would keep every writer waiting, so the writes wait for both looks. True when the
    // file was kept with the log.
    bool check(QStringList &problems)
    {
        DatabasePtr db;
        bool logged = false;
        try {
            db = Database::open(m_path, false, true);
            {
                std::lock_guard lock(m_mutex);
                if (m_cancel) {
                    db->close();
                    return false;
                }
                m_db = db;
            }
            logged = db->scalar(QStringLiteral("PRAGMA main.journal_mode")).toString().toLower() == QLatin1String("wal");
            if (logged) {
                problems = look(*db, true);
                if (problems.isEmpty() && !cancelled()) {
                    m_verdict->allow();
                    std::function<void()> hook;
                    {
                        std::lock_guard lock(betweenLooksMutex);
                        hook = betweenLooks;
                    }
                    if (hook)
                        hook();
                }
            }
            if (problems.isEmpty() && !cancelled())
                problems = look(*db, false);
        } catch (const DbError &e) {
            if (e.number() == DbErr::NotADatabase || e.description().contains(QLatin1String("malformed")))
                problems = {e.description()};
        }
        if (db) {
            {
                std::lock_guard lock(m_mutex);
                m_db.reset();
            }
            CloseQuietly(db);
        }
        return logged;
    }

    void run()
    {
        QStringList problems;
        const bool logged = check(problems);
        if (!problems.isEmpty()) {
            m_verdict->refuse(damageText(m_path, problems));
        } else if (cancelled()) {
            // The connection whose writes waited has closed: nothing waits any more, and an
            // unfinished check found nothing to report.
            m_verdict->allow();
        } else {
            // Sound: the write-ahead log, in which the screen saver's reads never keep this
            // program from writing. The switch needs the file to itself: while another program
            // reads it with the rollback journal, the file keeps it and the next start tries again.
            if (!logged) {
                try {
                    const DatabasePtr writer = Database::open(m_path, false, false);
                    writer->useWriteAheadLog();
                    writer->close();
                } catch (const DbError &) {
                }
            }
            m_verdict->allow();
        }
        if (!cancelled()) {
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(
                    app, [] { ReportAlbumCheck(DataHooks::MainWindow()); }, Qt::QueuedConnection);
        }
        std::lock_guard lock(m_mutex);
        m_done = true;
        m_ended.notify_all();
    }

    const QString m_path;
    const std::shared_ptr<WriteVerdict> m_verdict;
    std::mutex m_mutex;
    std::condition_variable m_ended;
    bool m_done = false;
    bool m_cancel = false;
    DatabasePtr m_db; // the check's connection while it checks, so that it can be stopped
    std::thread m_thread; // last: it starts once the rest is in place
};

// The checks started, by the album database's full path; the window's thread only.
struct CheckRecord
{
    std::shared_ptr<WriteVerdict> verdict;
    std::weak_ptr<CheckRun> run;
    bool reported = false;
};

QHash<QString, CheckRecord> &records()
{
    static QHash<QString, CheckRecord> checks;
    return checks;
}

QString key(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

// The record of the album open now, or null.
CheckRecord *openAlbumRecord()
{
    if (!AlbumView.DbPhoto)
        return nullptr;
    auto it = records().find(key(AlbumView.DbPhoto->path()));
    return it == records().end() ? nullptr : &*it;
}

SerialWorker &repairWorker()
{
    static SerialWorker worker(QStringLiteral("album repair"));
    return worker;
}

} // namespace

void RequireAlbumTables(Database &db, const QString &path)
{
    QStringList missing;
    for (const char *table : OwnTables) {
        if (!db.tableExists(QLatin1String(table)))
            missing << QLatin1String(table);
    }
    if (missing.isEmpty())
        return;
    const QString why = missing.size() == int(std::size(OwnTables))
        ? QStringLiteral("it holds none of the album's tables; it may be another program's database")
        : QStringLiteral("it lacks the album's tables %1").arg(missing.join(QStringLiteral(", ")));
    throw DbError(DbErr::NotADatabase,
                  QStringLiteral("The file %1 is not an album database this program can read: %2. It was left as it is.")
                      .arg(shown(path), why));
}

std::shared_ptr<void> StartAlbumCheck(const QString &path, std::shared_ptr<WriteVerdict> verdict)
{
    auto run = std::make_shared<CheckRun>(path, verdict);
    records().insert(key(path), CheckRecord{std::move(verdict), run, false});
    return run;
}

bool ReportAlbumCheck(QWidget *owner)
{
    CheckRecord *record = openAlbumRecord();
    QString reason;
    if (!record || record->reported || !record->verdict->refused(&reason))
        return false;
    record->reported = true;
    const QString path = AlbumView.DbPhoto->path();
    AlbumView.ReadOnlyDB = true;
    ReadOnlyReason = reason;
    const QString text =
        reason
        + QStringLiteral("\n\nThe album is opened read-only: it is shown, but nothing can be added, changed or deleted, "
                         "so that nothing more is written into the damaged file.\n\nA repaired copy can be made beside "
                         "it, as %1, with every entry that can still be read; the damaged file stays as it is. "
                         "Make the repaired copy now?")
              .arg(shown(RepairedCopyPath(path)));
    if (DataHooks::Message(text, 4, owner) == 1)
        StartRepairedCopy(path);
    return true;
}

void WaitForAlbumCheck()
{
    if (CheckRecord *record = openAlbumRecord()) {
        if (const std::shared_ptr<CheckRun> run = record->run.lock())
            run->wait();
    }
    ReportAlbumCheck(DataHooks::MainWindow());
}

void SetAlbumCheckBetweenLooks(std::function<void()> hook)
{
    std::lock_guard lock(betweenLooksMutex);
    betweenLooks = std::move(hook);
}

QString RepairedCopyPath(const QString &damagedPath)
{
    const QFileInfo damaged(damagedPath);
    const QString folder = damaged.absolutePath();
    const QString base = damaged.completeBaseName();
    const QString ext = damaged.suffix().isEmpty() ? QString() : QLatin1Char('.') + damaged.suffix();
    for (int n = 1;; ++n) {
        const QString name = n == 1 ? QStringLiteral("%1-repaired%2").arg(base, ext)
                                    : QStringLiteral("%1-repaired-%2%3").arg(base).arg(n).arg(ext);
        const QString path = folder + QLatin1Char('/') + name;
        const QFileInfo there(path);
        if (!there.exists() && !there.isSymLink())
            return path;
    }
}

RepairedCopy MakeRepairedCopy(const QString &damagedPath)
{
    RepairedCopy result;
    const QString folder = QFileInfo(damagedPath).absolutePath();
    const QString target = RepairedCopyPath(damagedPath);
    const QString temp = QStringLiteral("%1/.%2.%3-%4.new")
                             .arg(folder, QFileInfo(target).fileName())
                             .arg(QCoreApplication::applicationPid())
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const auto removeTemp = [&temp] {
        for (const char *companion : {"", "-journal", "-wal", "-shm"})
            QFile::remove(temp + QLatin1String(companion));
    };
    QStringList partial;
    qint64 rows = 0;
    QString failure;
    DatabasePtr damaged;
    try {
        damaged = Database::open(damagedPath, false, true);
        DatabasePtr copy = Database::create(temp);
        {
            Transaction tx(*copy);
            copy->executeScript(AlbumSchemaScript());
            tx.commit();
        }
        const auto columnsOf = [](Database &db, const QString &table) {
            QStringList names;
            const RecordsetPtr info =
                db.openQuery(QStringLiteral("SELECT name FROM pragma_table_info(?) ORDER BY cid"), {table});
            for (; !info->eof(); info->moveNext())
                names << info->field(0).toString();
            return names;
        };
        {
            Transaction tx(*copy);
            const RecordsetPtr tables = copy->openQuery(
                QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                               "ORDER BY name"));
            QStringList names;
            for (; !tables->eof(); tables->moveNext())
                names << tables->field(0).toString();
            for (const QString &table : names) {
                QStringList columns;
                try {
                    if (!damaged->tableExists(table))
                        continue; // an older album without it: the new table keeps its first rows
                    const QStringList there = columnsOf(*damaged, table);
                    for (const QString &column : columnsOf(*copy, table)) {
                        if (there.contains(column, Qt::CaseInsensitive))
                            columns << column;
                    }
                } catch (const DbError &) {
                    columns.clear();
                }
                if (columns.isEmpty()) {
                    partial << table;
                    continue;
                }
                copy->execute(QStringLiteral("DELETE FROM %1").arg(quotedName(table)));
                bool complete = true;
                rows += copy->copyReadableRows(*damaged, table, columns, complete);
                if (!complete)
                    partial << table;
            }
            // Numbers handed out before stay handed out, as far as the file still tells them.
            try {
                const RecordsetPtr handedOut = damaged->openQuery(QStringLiteral("SELECT name, seq FROM sqlite_sequence"));
                for (; !handedOut->eof(); handedOut->moveNext())
                    copy->execute(QStringLiteral("UPDATE sqlite_sequence SET seq = max(seq, ?) WHERE name = ?"),
                                  {handedOut->field(1), handedOut->field(0)});
            } catch (const DbError &) {
            }
            tx.commit();
        }
        damaged->close();
        const QStringList problems = copy->integrityProblems();
        copy->close();
        if (!problems.isEmpty())
            failure = problems.join(QStringLiteral("; "));
    } catch (const DbError &e) {
        CloseQuietly(damaged);
        failure = e.description();
    }
    if (failure.isEmpty())
        failure = SafeWrite::syncPath(temp);
    // Never over a file: a name taken meanwhile is someone's.
    if (failure.isEmpty() && SafeWrite::renameNoReplace(temp, target) != 0)
        failure = QStringLiteral("the name %1 is taken").arg(shown(target));
    if (!failure.isEmpty()) {
        removeTemp();
        result.message = QStringLiteral("No repaired copy of the album database %1 could be made: %2. The damaged file "
                                        "was left as it is.")
                             .arg(shown(damagedPath), failure);
        return result;
    }
    result.made = true;
    result.path = target;
    const QString read = partial.isEmpty()
        ? QStringLiteral("All %1 entries could be read.").arg(rows)
        : QStringLiteral("%1 entries could be read; some of the table(s) %2 could not be read, and what they held "
                         "is missing from the copy.")
              .arg(rows)
              .arg(partial.join(QStringLiteral(", ")));
    result.message = QStringLiteral("The repaired copy %1 was made beside the damaged album database %2, which was left "
                                    "as it is. %3\n\nTo use the copy, end the album program, move the damaged file away "
                                    "and give the copy its name.")
                         .arg(shown(target), shown(damagedPath), read);
    return result;
}

void StartRepairedCopy(const QString &damagedPath)
{
    repairWorker().submit<RepairedCopy>(
        QCoreApplication::instance(), [damagedPath] { return MakeRepairedCopy(damagedPath); },
        [](RepairedCopy made) { DataHooks::Message(made.message, 1, DataHooks::MainWindow()); });
}

void WaitForRepairedCopies()
{
    repairWorker().wait();
    QCoreApplication::sendPostedEvents();
}
