#include "data/AlbumCheck.h"

#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumState.h"
#include "data/DataHooks.h"
#include "platform/base/DiskPriority.h"
#include "platform/base/SafeWrite.h"
#include "platform/base/SerialWorker.h"
#include "platform/db/Recordset.h"
#include "platform/db/WriteAheadLog.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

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

// The check's problems in a user's words, the file named: what is damaged (pages that cannot be
// read as they stand, indexes that no longer match their table, the list of unused space);
// the engine's own words for the first few problems only in the detail line after it.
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
    static const QRegularExpression pageWord(QStringLiteral("\\bpage (\\d+)"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression indexWord(QStringLiteral("\\bindex (\\w+)"));
    QList<qint64> pages;
    QStringList indexes;
    bool freeList = false;
    for (const QString &line : std::as_const(lines)) {
        const QRegularExpressionMatch index = indexWord.match(line);
        if (index.hasMatch()) {
            if (!indexes.contains(index.captured(1)))
                indexes << index.captured(1);
            continue;
        }
        if (line.contains(QLatin1String("freelist"), Qt::CaseInsensitive) || line.contains(QLatin1String("never used")))
            freeList = true;
        const QRegularExpressionMatch page = pageWord.match(line);
        if (page.hasMatch() && !pages.contains(page.captured(1).toLongLong()))
            pages << page.captured(1).toLongLong();
    }
    QStringList what;
    if (!pages.isEmpty()) {
        QStringList numbers;
        for (const qint64 page : pages.mid(0, 5))
            numbers << QString::number(page);
        what << QStringLiteral("%1 cannot be read as %2 (%3%4)")
                    .arg(pages.size() == 1 ? QStringLiteral("a page of it") : QStringLiteral("pages of it"),
                         pages.size() == 1 ? QStringLiteral("it stands") : QStringLiteral("they stand"),
                         QStringLiteral("page %1").arg(numbers.join(QStringLiteral(", "))),
                         pages.size() > 5 || problems.size() >= 10 ? QStringLiteral(" and more") : QString());
    }
    if (!indexes.isEmpty())
        what << QStringLiteral("the index%1 %2 no longer match%3 the entries")
                    .arg(indexes.size() == 1 ? QString() : QStringLiteral("es"), indexes.join(QStringLiteral(", ")),
                         indexes.size() == 1 ? QStringLiteral("es") : QString());
    if (freeList)
        what << QStringLiteral("its list of unused space is broken");
    if (what.isEmpty())
        what << QStringLiteral("parts of it cannot be read as they stand");
    const qsizetype shownCount = std::min<qsizetype>(lines.size(), 3);
    QString detail = QStringList(lines.mid(0, shownCount)).join(QStringLiteral("; "));
    if (lines.size() > shownCount)
        detail += QStringLiteral("; and more");
    return QStringLiteral("The album database %1 is damaged: %2.").arg(shown(path), what.join(QStringLiteral("; ")))
        + (detail.isEmpty() ? QString() : QStringLiteral("\n(The engine's check says: %1)").arg(detail));
}

// ---- the schema as a file keeps it ----

struct SchemaRow
{
    qint64 rowid = 0;
    QString type;
    QString name;
    QString table;
    QString sql;
};

QList<SchemaRow> schemaRows(Database &db)
{
    QList<SchemaRow> rows;
    const RecordsetPtr rs =
        db.openQuery(QStringLiteral("SELECT rowid, type, name, tbl_name, sql FROM sqlite_master ORDER BY rowid"));
    for (; !rs->eof(); rs->moveNext())
        rows << SchemaRow{rs->field(0).toLongLong(), rs->field(1).toString(), rs->field(2).toString(),
                          rs->field(3).toString(), rs->field(4).toString()};
    return rows;
}

QString described(const SchemaRow &row)
{
    return QStringLiteral("the %1 %2").arg(row.type, row.name);
}

// Whether a statement of the schema parses, tried on a database of its own that holds the
// tables tried before.
bool parses(Database &scratch, const QString &sql)
{
    try {
        scratch.executeScript(sql);
        return true;
    } catch (const DbError &) {
        return false;
    }
}

// The edit distance of two texts, or limit + 1 when it is larger than limit.
int distanceWithin(const QString &a, const QString &b, int limit)
{
    if (std::abs(a.size() - b.size()) > limit)
        return limit + 1;
    std::vector<int> before(size_t(b.size() + 1));
    std::vector<int> now(size_t(b.size() + 1));
    for (qsizetype j = 0; j <= b.size(); ++j)
        before[size_t(j)] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        now[0] = int(i);
        int least = now[0];
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int change = before[size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1);
            now[size_t(j)] = std::min({change, before[size_t(j)] + 1, now[size_t(j - 1)] + 1});
            least = std::min(least, now[size_t(j)]);
        }
        if (least > limit)
            return limit + 1;
        std::swap(before, now);
    }
    return before[size_t(b.size())];
}

// The album's own statement for a table or index of the schema, when the stored one is that
// statement with a few characters damaged (the album as this program lays it down); empty
// otherwise. Its columns are then the stored ones, in their order.
QString declaredFor(const SchemaRow &row)
{
    const QRegularExpression own(
        QStringLiteral("^CREATE\\s+(UNIQUE\\s+)?(TABLE|INDEX)\\s+%1\\b").arg(QRegularExpression::escape(row.name)),
        QRegularExpression::CaseInsensitiveOption);
    for (const QString &statement : AlbumSchemaStatements(row.table)) {
        if (own.match(statement).hasMatch()
            && distanceWithin(statement.simplified(), row.sql.simplified(), 3) <= 3)
            return statement;
    }
    return QString();
}

// The statements of the schema that no longer parse; with mend, each is put back as the album
// declares it where the stored one was that statement, and otherwise left out (an index is
// made anew from its table by whoever needs it; a table's rows are then not seen). The schema
// is read anew afterwards. Returns the objects whose statement did not parse.
QStringList mendSchema(Database &db, bool mend)
{
    QStringList unparsed;
    const DatabasePtr scratch = Database::openImage(QString(), QByteArray());
    const QList<SchemaRow> rows = schemaRows(db);
    QStringList tablesLeftOut;
    const auto put = [&](const SchemaRow &row, const QString &sql) {
        if (mend)
            db.execute(QStringLiteral("UPDATE sqlite_master SET sql = ? WHERE rowid = ?"), {sql, row.rowid});
    };
    const auto leaveOut = [&](const SchemaRow &row) {
        if (mend)
            db.execute(QStringLiteral("DELETE FROM sqlite_master WHERE rowid = ?"), {row.rowid});
    };
    // Tables first: the indexes are tried on them.
    for (const bool tables : {true, false}) {
        for (const SchemaRow &row : rows) {
            if ((row.type == QLatin1String("table")) != tables)
                continue;
            // What belongs to a table left out goes with it (its keys' own indexes too).
            if (!tables && tablesLeftOut.contains(row.table, Qt::CaseInsensitive)) {
                leaveOut(row);
                continue;
            }
            if (row.sql.isEmpty())
                continue;
            if (row.name.compare(QLatin1String("sqlite_sequence"), Qt::CaseInsensitive) == 0) {
                const QString own = QStringLiteral("CREATE TABLE sqlite_sequence(name,seq)");
                if (row.sql != own) {
                    unparsed << described(row);
                    put(row, own);
                }
                continue;
            }
            if (parses(*scratch, row.sql))
                continue;
            unparsed << described(row);
            const QString declared = declaredFor(row);
            if (!declared.isEmpty() && parses(*scratch, declared)) {
                put(row, declared);
            } else {
                leaveOut(row);
                if (tables)
                    tablesLeftOut << row.name;
            }
        }
    }
    scratch->close();
    if (mend && !unparsed.isEmpty())
        db.execute(QStringLiteral("PRAGMA writable_schema=RESET"));
    return unparsed;
}

// The bytes of the album database at path with its log: up to where the engine's recovery
// reads it, or (whole) as far as it holds saved changes, the damaged part included.
QByteArray albumImage(const QString &path, bool wholeLog)
{
    QByteArray image = Database::readFile(path);
    LogReading reading;
    QByteArray log;
    const QString logPath = path + QLatin1String("-wal");
    if (QFileInfo(logPath).size() > 0) {
        log = Database::readFile(logPath);
        reading = ReadLog(log, DatabasePageSize(image.left(100)));
    }
    return ApplyLog(image, log, reading, wholeLog ? reading.heldFrames : reading.readFrames);
}

// The album database at path in memory, as far as it can be read, its schema mended.
DatabasePtr openAlbumImage(const QString &path, bool wholeLog)
{
    const DatabasePtr db = Database::openImage(path, albumImage(path, wholeLog), true);
    try {
        mendSchema(*db, true);
        db->execute(QStringLiteral("PRAGMA writable_schema=OFF"));
        db->scalar(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (...) {
        CloseQuietly(db);
        throw;
    }
    return db;
}

// Whether the album database at path, unreadable as it stands, is an album once its journal is
// put back or its log read: tried on a copy (the journal put back there) or on its bytes in
// memory, never on the file.
bool wholeAgainInACopy(const QString &path)
{
    const QString journal = path + QLatin1String("-journal");
    const QString log = path + QLatin1String("-wal");
    // Made before the connection, so that it goes after it.
    std::unique_ptr<QTemporaryDir> place;
    DatabasePtr db;
    try {
        if (QFileInfo(journal).size() > 0) {
            place = std::make_unique<QTemporaryDir>();
            if (!place->isValid())
                return false;
            const QString copy = place->filePath(QStringLiteral("album.db"));
            if (!SafeWrite::writeWhole(copy, Database::readFile(path)).isEmpty()
                || !SafeWrite::writeWhole(copy + QLatin1String("-journal"), Database::readFile(journal)).isEmpty())
                return false;
            db = Database::open(copy, false, false);
        } else if (QFileInfo(log).size() > 0) {
            db = Database::openImage(path, albumImage(path, false));
        } else {
            return false;
        }
        RequireAlbumTables(*db, path);
        db->close();
        return true;
    } catch (const DbError &) {
        CloseQuietly(db);
        return false;
    }
}

QString logText(const QString &path, const LogReading &reading, const QString &kept, const QString &notKept)
{
    const QString log = QFileInfo(path + QLatin1String("-wal")).fileName();
    QString text;
    if (reading.readChanges == 0)
        text = QStringLiteral("The log of the latest changes beside the album database %1 (%2) is damaged near its "
                              "beginning: none of the %3 changes saved in it can be read, and all of them would be "
                              "lost if the album were opened as usual.")
                   .arg(shown(path), log)
                   .arg(reading.heldChanges);
    else
        text = QStringLiteral("The log of the latest changes beside the album database %1 (%2) is damaged: of the %3 "
                              "changes saved in it, only the first %4 can be read; the %5 after the damaged part "
                              "(part %6 of %7 of the log) would be lost if the album were opened as usual.")
                   .arg(shown(path), log)
                   .arg(reading.heldChanges)
                   .arg(reading.readChanges)
                   .arg(reading.heldChanges - reading.readChanges)
                   .arg(reading.firstBadFrame)
                   .arg(reading.frames);
    if (!kept.isEmpty())
        text += QStringLiteral(" The log was kept as it stands, as %1 beside the album.").arg(QFileInfo(kept).fileName());
    else if (!notKept.isEmpty())
        text += QStringLiteral(" No copy of the log could be kept (%1); the log is left beside the album as it stands.")
                    .arg(notKept);
    return text;
}

// ---- the stamp of a file found sound ----

// Where the stamp of the album database at path is kept: in the user's cache folder, a file
// per album named by its path's hash. Empty when there is no such folder.
QString stampPath(const QString &path)
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty() || !QDir::isAbsolutePath(cache))
        return QString();
    const QFileInfo file(path);
    const QString named = file.canonicalFilePath().isEmpty() ? file.absoluteFilePath() : file.canonicalFilePath();
    const QByteArray id = QCryptographicHash::hash(QFile::encodeName(named),
                                                   QCryptographicHash::Sha256)
                              .toHex()
                              .left(32);
    return cache + QStringLiteral("/Mnemora82/checked/") + QString::fromLatin1(id);
}

// What the album database at path is now: its path, device, inode, size, times of change (to the
// nanosecond) and its header. Another program's write changes the times (and a file put in its
// place the inode); empty when the file cannot be read, or when a journal or a log with content
// lies beside it (a run that ended half way, or another program at work).
QByteArray fileStamp(const QString &path)
{
    for (const char *companion : {"-journal", "-wal"}) {
        if (QFileInfo(path + QLatin1String(companion)).size() > 0)
            return {};
    }
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    struct stat info;
    if (::stat(name.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = file.read(100);
    if (header.size() < 100)
        return {};
    QByteArray stamp = "album database stamp 1\n" + name + '\n';
    for (const qint64 value :
         {qint64(info.st_dev), qint64(info.st_ino), qint64(info.st_size), qint64(info.st_mtim.tv_sec),
          qint64(info.st_mtim.tv_nsec), qint64(info.st_ctim.tv_sec), qint64(info.st_ctim.tv_nsec)})
        stamp += QByteArray::number(value) + ' ';
    return stamp + '\n' + header.toHex() + '\n';
}

// The stamp kept for path, removed as it is read: from now on only a clean end of this run
// (or a compaction checked whole) writes one, so that a run that ends otherwise leaves none.
QByteArray takeStamp(const QString &path)
{
    const QString where = stampPath(path);
    if (where.isEmpty())
        return {};
    QFile file(where);
    QByteArray kept;
    if (file.open(QIODevice::ReadOnly))
        kept = file.read(4096);
    file.close();
    QFile::remove(where);
    return kept;
}

// Whether the clock (as the file system reads it for a file's times) has moved past the last
// change of the file at path: until it has, another change would leave the times as they are.
bool clockPastChange(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now.tv_sec > info.st_ctim.tv_sec || (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec > info.st_ctim.tv_nsec);
}

// closedAs, when given, is the file's stamp as this program closed it: a file changed since
// (by another program, while the check was being ended) gets no stamp.
void keepStamp(const QString &path, const QByteArray &closedAs = QByteArray())
{
    const QString where = stampPath(path);
    if (where.isEmpty())
        return;
    // A tick of the clock is a few milliseconds; a file whose times lie ahead of it (another
    // computer's clock) gets no stamp.
    bool past = clockPastChange(path);
    for (int wait = 0; !past && wait < 20; ++wait) {
        ::usleep(1000);
        past = clockPastChange(path);
    }
    const QByteArray stamp = past ? fileStamp(path) : QByteArray();
    if (stamp.isEmpty() || (!closedAs.isNull() && stamp != closedAs) || !SafeWrite::makePrivateFolder(QFileInfo(where).path())) {
        QFile::remove(where);
        return;
    }
    if (!SafeWrite::writeWhole(where, stamp).isEmpty())
        QFile::remove(where);
}

// The header says the file is kept with the write-ahead log.
bool keptWithLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray header = file.read(20);
    return header.size() == 20 && header[18] == 2 && header[19] == 2;
}

// One check of one album database, on a thread of its own (see StartAlbumCheck). The whole
// file is read when there is reason to: no stamp of the file as this program last closed it
// sound, or a stamp that no longer matches (a run that ended half way, another program's
// change, a log left beside it); otherwise the writes go ahead at once. Damage a read meets
// later (WriteVerdict::whenRefused) has the whole file read then, to say what is damaged.
class CheckRun
{
public:
    CheckRun(QString path, std::shared_ptr<WriteVerdict> verdict, bool whole)
        : m_path(std::move(path)), m_verdict(std::move(verdict)), m_whole(whole), m_thread([this] { run(); })
    {
    }
    ~CheckRun()
    {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->cancel = true;
            if (m_state->db)
                m_state->db->interrupt();
        }
        m_state->wake.notify_all();
        m_thread.join();
        // The connection has closed: a file found sound whose writes were never refused is
        // stamped as it is now, so that the next start need not read it whole again.
        if (m_sound && !m_verdict->refused())
            keepStamp(m_path, m_closedAs);
    }
    // The file's stamp when the album closed, taken before the check is ended on a worker.
    void closedAs(const QByteArray &stamp) { m_closedAs = stamp; }
    const QString &path() const { return m_path; }
    CheckRun(const CheckRun &) = delete;
    CheckRun &operator=(const CheckRun &) = delete;

    // Until no look is under way.
    void wait()
    {
        std::unique_lock lock(m_state->mutex);
        m_state->ended.wait(lock, [this] { return m_state->done; });
    }
    // What to call when a read has met damage (the writes were refused for it): the whole file
    // is read. It holds only the run's state, never the run, so that it may outlive it.
    std::function<void()> damageMetCall() const
    {
        return [state = m_state] {
            {
                std::lock_guard lock(state->mutex);
                if (state->damageMet || state->cancel || state->refusedByCheck)
                    return;
                state->damageMet = true;
                state->done = false;
            }
            state->wake.notify_all();
        };
    }
    bool readWhole()
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->readWhole;
    }
    // What the whole look found after a read had met damage; empty before, or when it found
    // nothing more.
    QString found()
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->found;
    }

private:
    bool cancelled()
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->cancel;
    }

    // The engine's look at the file: false when it could not be made (stopped, or the disk
    // would not read), problems found otherwise.
    static bool look(Database &db, bool quick, QStringList &problems)
    {
        try {
            problems = db.integrityProblems(quick);
            return true;
        } catch (const DbError &) {
            return false;
        }
    }

    // Checks the file on a connection of its own. With the write-ahead log (the album as this
    // program keeps it), the writes are allowed after the quick look (every page read once),
    // and the full look (every row against every index) goes on beside them: it keeps no writer
    // waiting, and damage it finds takes the writes back. With the rollback journal its long
    // read would keep every writer waiting, so the writes wait for both looks. True when the
    // file was kept with the log; complete when both looks were made.
    bool check(QStringList &problems, bool &complete)
    {
        DatabasePtr db;
        bool logged = false;
        complete = false;
        {
            std::lock_guard lock(m_state->mutex);
            m_state->readWhole = true;
        }
        try {
            db = Database::open(m_path, false, true);
            // Its own few pages in memory: the file is read page by page, never mapped whole.
            db->scalar(QStringLiteral("PRAGMA cache_size=-2000"));
            {
                std::lock_guard lock(m_state->mutex);
                if (m_state->cancel) {
                    db->close();
                    return false;
                }
                m_state->db = db;
            }
            logged = db->scalar(QStringLiteral("PRAGMA main.journal_mode")).toString().toLower() == QLatin1String("wal");
            bool made = true;
            if (logged) {
                made = look(*db, true, problems);
                if (made && problems.isEmpty() && !cancelled()) {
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
            if (made && problems.isEmpty() && !cancelled())
                complete = look(*db, false, problems) && !cancelled();
        } catch (const DbError &e) {
            if (e.number() == DbErr::NotADatabase || e.description().contains(QLatin1String("malformed")))
                problems = {e.description()};
        }
        if (db) {
            {
                std::lock_guard lock(m_state->mutex);
                m_state->db.reset();
            }
            CloseQuietly(db);
        }
        return logged;
    }

    void report()
    {
        if (cancelled())
            return;
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [] { ReportAlbumCheck(DataHooks::MainWindow()); }, Qt::QueuedConnection);
    }

    void wholeCheck()
    {
        QStringList problems;
        bool complete = false;
        const bool logged = check(problems, complete);
        if (!problems.isEmpty()) {
            {
                std::lock_guard lock(m_state->mutex);
                m_state->refusedByCheck = true;
            }
            m_verdict->refuse(damageText(m_path, problems));
        } else if (cancelled()) {
            // The connection whose writes waited has closed: nothing waits any more, and an
            // unfinished check found nothing to report.
            m_verdict->allow();
        } else {
            // Sound: the write-ahead log, in which the screen saver's reads never keep this
            // program from writing. The switch needs the file to itself: while another program
            // reads it with the rollback journal, the file keeps it and the next start tries again.
            if (!logged)
                useWriteAheadLog();
            m_verdict->allow();
            m_sound = complete;
        }
        report();
    }

    void useWriteAheadLog()
    {
        try {
            const DatabasePtr writer = Database::open(m_path, false, false);
            writer->useWriteAheadLog();
            writer->close();
        } catch (const DbError &) {
        }
    }

    void run()
    {
        // Its reads are served behind the reads the user waits for (the window's thread opening
        // the album and reading the page's rows), not before them.
        ReadWhenDiskIsIdle();
        if (m_whole) {
            wholeCheck();
        } else {
            // Sound as this program left it: kept with the log (a compaction at the exit left it
            // with the journal), and its writes go ahead.
            if (!keptWithLog(m_path))
                useWriteAheadLog();
            m_verdict->allow();
            m_sound = true;
        }
        std::unique_lock lock(m_state->mutex);
        // Damage a read met while the whole file was being read is what that look found.
        if (m_state->refusedByCheck)
            m_state->damageMet = false;
        m_state->done = !m_state->damageMet;
        m_state->ended.notify_all();
        m_state->wake.wait(lock, [this] { return m_state->cancel || m_state->damageMet; });
        if (m_state->cancel)
            return;
        lock.unlock();
        // A read met damage: the writes are refused already; the whole file is read to say what
        // is damaged.
        QStringList problems;
        bool complete = false;
        check(problems, complete);
        lock.lock();
        if (!problems.isEmpty())
            m_state->found = damageText(m_path, problems);
        lock.unlock();
        report();
        lock.lock();
        m_state->done = true;
        m_state->ended.notify_all();
    }

    const QString m_path;
    const std::shared_ptr<WriteVerdict> m_verdict;
    const bool m_whole;
    // What the run shares with the call told of damage met (damageMetCall).
    struct State
    {
        std::mutex mutex;
        std::condition_variable ended;
        std::condition_variable wake;
        bool done = false;
        bool cancel = false;
        bool damageMet = false;      // a read met damage: the whole file is to be read
        bool refusedByCheck = false; // the writes were refused for what a look found
        bool readWhole = false;
        QString found;
        DatabasePtr db; // the check's connection while it checks, so that it can be stopped
    };
    const std::shared_ptr<State> m_state = std::make_shared<State>();
    // Found sound, by a whole look or by its stamp (the check's thread only, read once it ended).
    bool m_sound = false;
    QByteArray m_closedAs; // null: the file as it is when the check has ended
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

// Ends the checks of albums that closed. The end of a check waits for the check's thread (a
// look under way stops at its next step, as soon as a busy processor lets that thread run) and
// writes the file's stamp to the disk: neither on the window's thread, which closes the album
// at the exit and goes on at once.
SerialWorker &checkEnder()
{
    static SerialWorker worker(QStringLiteral("album check ending"));
    return worker;
}

// What StartAlbumCheck hands out: dropping it ends the check, off the window's thread when it
// is dropped there.
struct CheckHold
{
    std::shared_ptr<CheckRun> run;
    CheckHold(std::shared_ptr<CheckRun> checkRun)
        : run(std::move(checkRun))
    {
    }
    CheckHold(const CheckHold &) = delete;
    CheckHold &operator=(const CheckHold &) = delete;
    ~CheckHold()
    {
        std::shared_ptr<CheckRun> ending = std::move(run);
        if (!ending || !QCoreApplication::instance() || !SerialWorker::onWindowThread())
            return; // ended here, on a worker or once the program has gone
        // The file as the album's close left it (its stat and header): only that is stamped.
        // An empty stamp (a log or journal beside it) is no stamp either.
        const QByteArray closed = fileStamp(ending->path());
        ending->closedAs(closed.isNull() ? QByteArray("") : closed);
        // The run's last holder is the task: it ends on the worker (here when it is refused).
        (void)checkEnder().submit([ending]() mutable { ending.reset(); });
    }
};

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

QString UnusableDatabaseText(const QString &path, const DbError &e)
{
    // The engine's own words: the sentence below says what they mean for the file.
    QString words = e.detail().isEmpty() ? e.description() : e.detail();
    const QString suffix = QStringLiteral(" (%1)").arg(path);
    if (words.endsWith(suffix))
        words.chop(suffix.size());
    QString sentence = QStringLiteral("The database %1 cannot be used.");
    if (words.contains(QLatin1String("malformed")))
        sentence = QStringLiteral("The database %1 is damaged; it was left as it is.");
    else if (e.number() == DbErr::NotADatabase)
        sentence = QStringLiteral("The file %1 is not a database the album program can read (damaged, or another "
                                  "program's file); it was left as it is.");
    else if (e.number() == DbErr::FileNotFound || e.number() == DbErr::CannotOpen)
        sentence = QStringLiteral("The database %1 cannot be opened.");
    else if (e.number() == DbErr::Busy)
        sentence = QStringLiteral("The database %1 is in use by another program.");
    return sentence.arg(shown(path)) + QStringLiteral(" (") + words + QLatin1Char(')');
}

QString KeptLogPath(const QString &path, const QByteArray &log)
{
    const QString base = QFileInfo(path).absoluteFilePath() + QStringLiteral("-wal.kept");
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? base : QStringLiteral("%1-%2").arg(base).arg(n);
        const QFileInfo there(candidate);
        if (!there.exists() && !there.isSymLink())
            return candidate;
        if (there.isFile() && !there.isSymLink() && there.size() == log.size()) {
            QFile file(candidate);
            if (file.open(QIODevice::ReadOnly) && file.readAll() == log)
                return candidate;
        }
    }
}

StepValue<AlbumLook> LookAtAlbumFile(const QString &path, bool keepLog)
{
    StepValue<AlbumLook> look;
    const QFileInfo info(path);
    // A file of no bytes would be taken for a new, empty database, and the upgrade would write
    // tables into it.
    if (info.isFile() && info.size() == 0) {
        look.result = StepResult::failure(
            QStringLiteral("The database file %1 is empty: it holds no database. The file was left as it is; put the right "
                           "file back, or move this one away.")
                .arg(shown(path)),
            QString(), DbErr::NotADatabase);
        return look;
    }
    // A file that is missing, or that cannot be opened at all, is for the opening to name.
    if (!info.exists())
        return look;
    DatabasePtr db;
    QString schemaProblem;
    QStringList unparsed;
    int pageSize = 0;
    try {
        try {
            db = Database::openUntouched(path);
        } catch (const DbError &e) {
            if (!e.description().contains(QLatin1String("malformed database schema")))
                throw;
            schemaProblem = e.description();
            db = Database::openUntouched(path, true);
            unparsed = mendSchema(*db, false);
        }
        RequireAlbumTables(*db, path);
        pageSize = db->scalar(QStringLiteral("PRAGMA main.page_size")).toInt();
        db->close();
    } catch (const DbError &e) {
        CloseQuietly(db);
        if (e.number() == DbErr::CannotOpen || e.number() == DbErr::FileNotFound || e.number() == DbErr::Busy)
            return look;
        // Unreadable as it stands, while a journal or a log beside it holds what makes it whole
        // again (a writer of ours was cut off half way): that is looked at in a copy, and an
        // album is then opened as usual, which puts it back.
        if (!e.description().startsWith(QLatin1String("The file ")) && wholeAgainInACopy(path))
            return look;
        look.result = StepResult::failure(e.number() == DbErr::NotADatabase && e.description().startsWith(QLatin1String("The file "))
                                              ? e.description()
                                              : UnusableDatabaseText(path, e),
                                          QString(), e.number());
        return look;
    }

    QStringList damage;
    const QString logPath = path + QLatin1String("-wal");
    if (QFileInfo(logPath).size() > 0) {
        try {
            const QByteArray log = Database::readFile(logPath);
            const LogReading reading = ReadLog(log, pageSize);
            if (reading.holdsMore()) {
                look.value.state = AlbumFileState::DamagedLog;
                QString notKept;
                if (keepLog) {
                    const QString kept = KeptLogPath(path, log);
                    const QString why = QFileInfo::exists(kept)
                        ? QString()
                        : SafeWrite::writeWhole(kept, log, SafeWrite::Place::KeepExisting, 0600);
                    if (why.isEmpty())
                        look.value.keptLog = kept;
                    else
                        notKept = why;
                }
                damage << logText(path, reading, look.value.keptLog, notKept);
            }
        } catch (const DbError &e) {
            // A log that cannot be read at all is met by the opening, which names it.
        }
    }
    if (!schemaProblem.isEmpty()) {
        if (look.value.state == AlbumFileState::Sound)
            look.value.state = AlbumFileState::DamagedSchema;
        // The engine's own words, without the sentence the layer put around them.
        QString detail = schemaProblem;
        if (const qsizetype at = detail.indexOf(QLatin1String("malformed database schema")); at >= 0) {
            detail = detail.mid(at);
            if (detail.endsWith(QLatin1String(").")))
                detail.chop(2);
        }
        damage << (unparsed.isEmpty()
                       ? QStringLiteral("The album database %1 is damaged: the list of its tables and indexes can no "
                                        "longer be read whole (%2).")
                             .arg(shown(path), detail)
                       : QStringLiteral("The album database %1 is damaged: the description of %2 can no longer be read "
                                        "(the engine says: %3).")
                             .arg(shown(path), unparsed.join(QStringLiteral(", ")), detail));
    }
    look.value.damage = damage.join(QLatin1Char('\n'));
    return look;
}

DatabasePtr OpenDamagedAlbum(const QString &path, const QString &damage, bool record)
{
    const DatabasePtr db = openAlbumImage(path, false);
    // The album's indexes that the mending had to leave out are made anew from their tables,
    // in memory: the album is walked by them.
    try {
        QStringList tables;
        QStringList objects;
        for (const SchemaRow &row : schemaRows(*db)) {
            objects << row.name.toLower();
            if (row.type == QLatin1String("table"))
                tables << row.name;
        }
        for (const QString &table : std::as_const(tables)) {
            for (const QString &statement : AlbumSchemaStatements(table)) {
                static const QRegularExpression index(QStringLiteral("^CREATE\\s+(UNIQUE\\s+)?INDEX\\s+(\\w+)"),
                                                      QRegularExpression::CaseInsensitiveOption);
                const QRegularExpressionMatch m = index.match(statement);
                if (!m.hasMatch() || objects.contains(m.captured(2).toLower()))
                    continue;
                try {
                    db->execute(statement);
                } catch (const DbError &) {
                }
            }
        }
    } catch (const DbError &) {
    }
    auto verdict = std::make_shared<WriteVerdict>();
    verdict->refuse(damage);
    db->holdWritesFor(verdict);
    if (record)
        records().insert(key(path), CheckRecord{std::move(verdict), {}, false});
    return db;
}

std::shared_ptr<void> StartAlbumCheck(const QString &path, std::shared_ptr<WriteVerdict> verdict)
{
    // The stamp this program kept at its last clean end goes as it is read: a run that ends
    // otherwise leaves none, and the next start reads the file whole.
    // A check of the same file that ended a moment ago (the album closed and opened again)
    // has closed its connection and written its stamp first.
    if (!checkEnder().idle())
        WaitForEndedAlbumChecks();
    const QByteArray kept = takeStamp(path);
    const QByteArray now = fileStamp(path);
    auto run = std::make_shared<CheckRun>(path, verdict, now.isEmpty() || kept != now);
    verdict->whenRefused(run->damageMetCall());
    records().insert(key(path), CheckRecord{std::move(verdict), run, false});
    return std::make_shared<CheckHold>(std::move(run));
}

void WaitForEndedAlbumChecks()
{
    checkEnder().wait();
}

bool AlbumCheckReadWholeFile()
{
    CheckRecord *record = openAlbumRecord();
    const std::shared_ptr<CheckRun> run = record ? record->run.lock() : nullptr;
    return run && run->readWhole();
}

void NoteAlbumFileSound(const QString &path)
{
    keepStamp(path);
}

bool ReportAlbumCheck(QWidget *owner)
{
    CheckRecord *record = openAlbumRecord();
    QString reason;
    if (!record || record->reported || !record->verdict->refused(&reason))
        return false;
    record->reported = true;
    // Damage a read met is said as the whole look then found it, when it has.
    if (const std::shared_ptr<CheckRun> run = record->run.lock(); run && !run->found().isEmpty())
        reason = run->found();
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

bool AlbumDamageSaid()
{
    const CheckRecord *record = openAlbumRecord();
    return record && record->reported;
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

namespace {

// The photos of the damaged file that the copy lacks, by name: the file-name index, read alone
// (it holds album, subject and name), often outlives the table pages the rows were lost with.
QStringList photosNotRecovered(Database &damaged, Database &copy)
{
    const auto keysOf = [](Database &db, const QString &sql) {
        QMap<QString, QString> keys; // album/subject/name -> name
        try {
            const RecordsetPtr rows = db.openQuery(sql);
            for (; !rows->eof(); rows->moveNext())
                keys.insert(QStringLiteral("%1/%2/%3")
                                .arg(rows->field(0).toString(), rows->field(1).toString(), rows->field(2).toString()),
                            rows->field(2).toString());
        } catch (const DbError &) {
            // What was read before the damage stands.
        }
        return keys;
    };
    const QMap<QString, QString> indexed = keysOf(
        damaged, QStringLiteral("SELECT AlbumID, SubjectID, PicName FROM Photo INDEXED BY Photo_PicName"));
    const QMap<QString, QString> copied = keysOf(copy, QStringLiteral("SELECT AlbumID, SubjectID, PicName FROM Photo"));
    QStringList missing;
    for (auto it = indexed.cbegin(); it != indexed.cend(); ++it) {
        if (!copied.contains(it.key()))
            missing << it.value();
    }
    missing.sort(Qt::CaseInsensitive);
    return missing;
}

} // namespace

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
    QStringList lost; // photos the copy could not recover, by name
    qint64 rows = 0;
    QString failure;
    DatabasePtr damaged;
    try {
        // Read from the file's bytes in memory with all its log holds, the damaged part of a log
        // included, its schema mended: nothing reaches the damaged file.
        // Every row that can be read, the password rows included, is copied into the repaired
        // album as it was.
        const ChangePermit permit = PermitForOwnWork(GateWork::Repair);
        damaged = openAlbumImage(damagedPath, true);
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
        if (partial.contains(QStringLiteral("Photo")))
            lost = photosNotRecovered(*damaged, *copy);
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
              .arg(partial.join(QStringLiteral(", ")))
            + (lost.isEmpty() ? QString()
                              : QStringLiteral(" %1 photo(s) could not be recovered: %2%3.")
                                    .arg(lost.size())
                                    .arg(lost.mid(0, 5).join(QStringLiteral(", ")),
                                         lost.size() > 5 ? QStringLiteral(", ...") : QString()));
    // A log left beside the damaged file would be read with the copy once it has the file's name.
    const QString log = damagedPath + QLatin1String("-wal");
    const QString away = QFileInfo(log).size() > 0
        ? QStringLiteral("move the damaged file and its log %1 away").arg(shown(log))
        : QStringLiteral("move the damaged file away");
    result.message = QStringLiteral("The repaired copy %1 was made beside the damaged album database %2, which was left "
                                    "as it is. %3\n\nTo use the copy, end the album program, %4 and give the copy its "
                                    "name.")
                         .arg(shown(target), shown(damagedPath), read, away);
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
