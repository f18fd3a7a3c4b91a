// The access layer's statements and cursors on an open connection: the engine's errors in the
// user's words, the write verdict and the gate that holds writes for it, stored values and
// rows, statements, queries and transactions. Opening a file, its damage and recovery are in
// DatabaseFile.cpp.

#include "platform/db/Database.h"

#include "platform/db/DbConnection.h"
#include "platform/db/RowPermit.h"
#include "platform/db/QueryResult.h"
#include "platform/db/Recordset.h"
#include "platform/db/TableCursor.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>
#include <QTime>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstring>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>
#include <sys/statvfs.h>
#include <vector>

// ---------------------------------------------------------------- errors

DbError::DbError(int number, QString description, QString detail)
    : m_number(number), m_description(std::move(description)), m_detail(std::move(detail)),
      m_utf8(m_description.toUtf8())
{
}

QString DbError::text() const
{
    if (m_detail.isEmpty() || m_description.contains(m_detail))
        return m_description;
    return m_description + QStringLiteral(" (") + m_detail + QLatin1Char(')');
}

DbError closedError()
{
    return DbError(DbErr::ObjectClosed, QStringLiteral("Object invalid or no longer set."));
}

DbError noCurrentRecordError()
{
    return DbError(DbErr::NoCurrentRecord, QStringLiteral("No current record."));
}

DbError DbError::fromSqlite(int rc, const QString &message)
{
    const int primary = rc & 0xff;
    switch (primary) {
    case SQLITE_CONSTRAINT:
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY
            || message.startsWith(QLatin1String("UNIQUE constraint failed")))
            return DbError(DbErr::DuplicateKey, message);
        if (rc == SQLITE_CONSTRAINT_NOTNULL)
            return DbError(DbErr::NullNotAllowed, message);
        break;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DbError(DbErr::Busy, message);
    case SQLITE_READONLY:
        return DbError(DbErr::ReadOnly, message);
    case SQLITE_NOTADB:
        return DbError(DbErr::NotADatabase, message);
    case SQLITE_CANTOPEN:
        return DbError(DbErr::CannotOpen, message);
    case SQLITE_ERROR: {
        static const QLatin1String noTable("no such table: ");
        if (message.startsWith(noTable)) {
            QString name = message.mid(noTable.size());
            if (name.startsWith(QLatin1String("main.")))
                name = name.mid(5);
            return DbError(DbErr::TableNotFound,
                           QStringLiteral("The database engine cannot find the input table or query "
                                          "'%1'. Make sure it exists and that its name is spelled "
                                          "correctly.")
                               .arg(name));
        }
        if (message.startsWith(QLatin1String("duplicate column name")))
            return DbError(DbErr::FieldExists, message);
        if (message.startsWith(QLatin1String("table ")) && message.endsWith(QLatin1String("already exists")))
            return DbError(DbErr::TableExists, message);
        if (message.startsWith(QLatin1String("index ")) && message.endsWith(QLatin1String("already exists")))
            return DbError(DbErr::IndexExists, message);
        if (message.contains(QLatin1String("syntax error")) || message.startsWith(QLatin1String("incomplete input"))
            || message.startsWith(QLatin1String("unrecognized token")))
            return DbError(DbErr::SyntaxError, message);
        if (message.startsWith(QLatin1String("no such column")))
            return DbError(DbErr::FieldNotFound, message);
        break;
    }
    default:
        break;
    }
    return DbError(DbErr::GenericBase + primary, message);
}

namespace {

std::function<bool(const std::function<bool()> &, int)> &windowWait()
{
    static std::function<bool(const std::function<bool()> &, int)> wait;
    return wait;
}

std::atomic_int g_verdictWaitLimitMs{Database::DefaultVerdictWaitLimitMs};

bool onWindowThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The verdict a statement the write gate held back on this thread waits for.
std::shared_ptr<WriteVerdict> &verdictToAwait()
{
    thread_local std::shared_ptr<WriteVerdict> verdict;
    return verdict;
}

// Why the write gate (see writeGate below) last refused a statement on this thread: the
// engine's own words for it ("not authorized") say nothing to the user.
QString &refusedWrite()
{
    thread_local QString reason;
    return reason;
}

// Why the guard of the album's rows (see guardedUse below) last refused a statement on this
// thread, and its number.
struct RowRefusal
{
    int number = 0;
    QString text;
};
RowRefusal &refusedRows()
{
    thread_local RowRefusal refusal;
    return refusal;
}

// Permit scopes live on this thread.
int &permitDepth()
{
    thread_local int depth = 0;
    return depth;
}

// Set when the statement being prepared on this thread touched a guarded row under a permit:
// what it did, for the refusal of its later runs without one.
QString &guardedInPreparation()
{
    thread_local QString what;
    return what;
}

// The files of a connection (the temporary one left out), as the user knows them.
QStringList connectionFiles(sqlite3 *db)
{
    QStringList files;
    for (int i = 0; const char *name = sqlite3_db_name(db, i); ++i) {
        const char *file = i == 1 ? nullptr : sqlite3_db_filename(db, name);
        if (file && *file)
            files << QDir::toNativeSeparators(QString::fromUtf8(file));
    }
    return files;
}

// The system's error of the failing read or write on db's main file or its log, 0 when unknown.
// The engine's own record of it is often lost: it keeps the last error of the program, which
// the rollback that follows a failed write overwrites; each file keeps its own.
int failedCallErrno(sqlite3 *db)
{
    if (const int error = sqlite3_system_errno(db))
        return error;
    int error = 0;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &error) == SQLITE_OK && error)
        return error;
    sqlite3_file *log = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) == SQLITE_OK && log && log->pMethods
        && log->pMethods->xFileControl(log, SQLITE_FCNTL_LAST_ERRNO, &error) == SQLITE_OK)
        return error;
    return 0;
}

// ---- waits for a lock

// The files whose write lock one of our connections holds, by device and inode: how many hold it
// (one at a time, but a count survives a connection noted twice).
std::mutex &ownWritersMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<std::pair<quint64, quint64>, int> &ownWriters()
{
    static std::map<std::pair<quint64, quint64>, int> writers;
    return writers;
}

bool ownWriterBesides(const DbConnection &conn)
{
    if (conn.device == 0 && conn.inode == 0)
        return false;
    std::lock_guard lock(ownWritersMutex());
    const auto it = ownWriters().find({conn.device, conn.inode});
    return it != ownWriters().end() && it->second - (conn.holdsWrite ? 1 : 0) > 0;
}

// The connection whose last wait on this thread was given up while our own work held the lock.
thread_local sqlite3 *t_gaveUpOnOwn = nullptr;

qint64 monotonicMs()
{
    static const QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

// The engine's error for a failure on db, in the words the routines and the user get: a write
// the gate refused is the read-only error with the gate's reason; a damaged file, a full disk
// and a file another program holds are named as such, with the file (the engine's own words
// name none, and the user may have several albums), the engine's words as the detail.
DbError engineError(sqlite3 *db, int rc, const QString &message)
{
    const int primary = rc & 0xff;
    if (refusedRows().number != 0 && (primary == SQLITE_AUTH || message == QLatin1String("not authorized"))) {
        const RowRefusal refusal = std::exchange(refusedRows(), RowRefusal());
        refusedWrite().clear();
        return DbError(refusal.number, refusal.text);
    }
    if (!refusedWrite().isEmpty() && (primary == SQLITE_AUTH || message == QLatin1String("not authorized"))) {
        const QString reason = std::exchange(refusedWrite(), QString());
        return DbError(DbErr::ReadOnly, reason);
    }
    const QStringList files = db ? connectionFiles(db) : QStringList();
    if (files.isEmpty())
        return DbError::fromSqlite(rc, message);
    const QString named = files.size() == 1 ? QStringLiteral("the database %1").arg(files.first())
                                            : QStringLiteral("one of the databases %1").arg(files.join(QStringLiteral(", ")));
    const int number = DbError::fromSqlite(rc, message).number();
    switch (primary) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: {
        QString sentence = QStringLiteral("%1 is damaged (%2).").arg(named, message);
        sentence[0] = sentence[0].toUpper();
        return DbError(number, sentence, message);
    }
    case SQLITE_FULL:
    case SQLITE_IOERR: {
        // What the system said of the failing read or write, where it still knows (a file past
        // its size limit is a full disk to the user as well).
        const int error = failedCallErrno(db);
        QString sentence;
        if (primary == SQLITE_FULL || error == ENOSPC || error == EDQUOT || error == EFBIG)
            sentence = QStringLiteral("The disk is full: %1 could not be written.").arg(named);
        else if (error == EROFS || error == EACCES || error == EPERM)
            sentence = QStringLiteral("%1 could not be written: the disk or folder may not be written to.").arg(named);
        else if (rc == SQLITE_IOERR_WRITE || rc == SQLITE_IOERR_FSYNC || rc == SQLITE_IOERR_TRUNCATE)
            sentence = QStringLiteral("%1 could not be written: the disk may be full, or have been removed.").arg(named);
        else
            sentence = QStringLiteral("%1 could not be read or written: the disk may have been removed or be damaged.")
                           .arg(named);
        sentence[0] = sentence[0].toUpper();
        return DbError(number, sentence, message);
    }
    case SQLITE_BUSY:
    case SQLITE_LOCKED: {
        // Which other program holds the file cannot be known: none is named. Our own work
        // that held it past the long wait is said as ours.
        const bool own = std::exchange(t_gaveUpOnOwn, nullptr) == db && primary == SQLITE_BUSY;
        QString sentence = own
            ? QStringLiteral("%1 is being written by another task of this program just now: try again once it has "
                             "finished.")
                  .arg(named)
            : QStringLiteral("%1 is in use by another program just now: try again once it has finished with it.").arg(named);
        sentence[0] = sentence[0].toUpper();
        return DbError(number, sentence, message);
    }
    case SQLITE_READONLY: {
        struct statvfs disk;
        const bool mountedReadOnly = ::statvfs(QFile::encodeName(QFileInfo(files.first()).absolutePath()).constData(), &disk) == 0
            && (disk.f_flag & ST_RDONLY) != 0;
        QString sentence = mountedReadOnly
            ? QStringLiteral("%1 cannot be changed: the disk holding it can only be read (it is mounted read-only).")
            : QStringLiteral("%1 cannot be changed: it is open only for reading.");
        sentence = sentence.arg(named);
        sentence[0] = sentence[0].toUpper();
        return DbError(number, sentence, message);
    }
    default:
        return DbError::fromSqlite(rc, message);
    }
}

} // namespace

void forgetUndonePages(sqlite3 *db)
{
    // A rollback puts the changed pages back from the journal beside the file; a FAT card's
    // FUSE driver does not give a journal back as it was written, so the connection kept its
    // undone changes in its cache and read them as the file's (the next change of such a row
    // then found the file "damaged", though it was sound). The cache is let go of, and the pages
    // are read from the file again.
    sqlite3_db_release_memory(db);
}

int waitForLock(void *connection, int count)
{
    auto *conn = static_cast<DbConnection *>(connection);
    const qint64 now = monotonicMs();
    if (count == 0) {
        conn->waitStartedMs = now;
        if (t_gaveUpOnOwn == conn->db)
            t_gaveUpOnOwn = nullptr;
    }
    const qint64 waited = now - conn->waitStartedMs;
    const bool own = ownWriterBesides(*conn);
    const qint64 limit = own ? (onWindowThread() ? WindowOwnLockWaitMs : OwnLockWaitMs) : LockWaitMs;
    if (waited >= limit) {
        if (own)
            t_gaveUpOnOwn = conn->db;
        return 0;
    }
    // As the engine's own timeout sleeps: often at first, then every tenth of a second.
    static constexpr int Steps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const qint64 step = count < int(std::size(Steps)) ? Steps[count] : 100;
    sqlite3_sleep(int(std::max<qint64>(1, std::min(step, limit - waited))));
    return 1;
}

void noteWriteLock(DbConnection &conn)
{
    const bool holds = conn.db && sqlite3_txn_state(conn.db, "main") == SQLITE_TXN_WRITE;
    if (holds == conn.holdsWrite)
        return;
    conn.holdsWrite = holds;
    if (conn.device == 0 && conn.inode == 0)
        return;
    std::lock_guard lock(ownWritersMutex());
    int &writers = ownWriters()[{conn.device, conn.inode}];
    writers += holds ? 1 : -1;
    if (writers <= 0)
        ownWriters().erase({conn.device, conn.inode});
}

void throwSqlite(sqlite3 *db, int rc)
{
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    // The connection's code belongs to the failing call unless the statement was reset since.
    const int use = (code & 0xff) == (rc & 0xff) ? code : rc;
    const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
    throw engineError(db, use, msg);
}

// ---------------------------------------------------------------- write verdict

void WriteVerdict::allow()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Pending)
            return;
        m_state = State::Allowed;
    }
    m_changed.notify_all();
}

void WriteVerdict::refuse(const QString &reason)
{
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Refused)
            return;
        m_state = State::Refused;
        m_reason = reason;
        calls.swap(m_onRefused);
    }
    m_changed.notify_all();
    for (const std::function<void()> &call : calls)
        call();
}

void WriteVerdict::whenRefused(std::function<void()> call)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Refused) {
            m_onRefused.push_back(std::move(call));
            return;
        }
    }
    call();
}

bool WriteVerdict::await(QString *reason) const
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_state != State::Pending; });
    if (m_state == State::Allowed)
        return true;
    if (reason)
        *reason = m_reason;
    return false;
}

bool WriteVerdict::given() const
{
    std::lock_guard lock(m_mutex);
    return m_state != State::Pending;
}

bool WriteVerdict::refused(QString *reason) const
{
    std::lock_guard lock(m_mutex);
    if (m_state != State::Refused)
        return false;
    if (reason)
        *reason = m_reason;
    return true;
}

// ---------------------------------------------------------------- values

namespace {

// Writes value as digits zero-padded to width, at text; returns the position after them.
char *putDigits(char *text, int value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        text[i] = char('0' + value % 10);
        value /= 10;
    }
    return text + width;
}

} // namespace

int storedDateText(const QDate &date, char (&text)[StoredTextSize])
{
    if (!date.isValid())
        return -1;
    const int year = date.year();
    if (year < 0 || year > 9999) {
        // Years beyond four digits keep the calendar's own text.
        const QByteArray wide = date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1().left(StoredTextSize);
        std::memcpy(text, wide.constData(), size_t(wide.size()));
        return int(wide.size());
    }
    char *p = putDigits(text, year, 4);
    *p++ = '-';
    p = putDigits(p, date.month(), 2);
    *p++ = '-';
    p = putDigits(p, date.day(), 2);
    return int(p - text);
}

int storedTimeText(const QTime &time, char (&text)[StoredTextSize])
{
    if (!time.isValid())
        return -1;
    char *p = putDigits(text, time.hour(), 2);
    *p++ = ':';
    p = putDigits(p, time.minute(), 2);
    *p++ = ':';
    p = putDigits(p, time.second(), 2);
    return int(p - text);
}

QVariant toStoredValue(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QVariant();
    switch (v.typeId()) {
    case QMetaType::Bool:
        return QVariant(qint64(v.toBool() ? -1 : 0));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return QVariant(v.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return QVariant(v.toDouble());
    case QMetaType::QString:
        return v;
    case QMetaType::QByteArray:
        return v;
    case QMetaType::QDate: {
        char text[StoredTextSize];
        const int size = storedDateText(v.toDate(), text);
        return size < 0 ? QVariant() : QVariant(QString::fromLatin1(text, size));
    }
    case QMetaType::QTime: {
        char text[StoredTextSize];
        const int size = storedTimeText(v.toTime(), text);
        return size < 0 ? QVariant() : QVariant(QString::fromLatin1(text, size));
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.isValid() ? QVariant(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant();
    }
    default:
        return QVariant(v.toString());
    }
}

QDate storedDate(const QVariant &v)
{
    if (v.isNull())
        return QDate();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return QDate::fromString(v.toString().left(10), Qt::ISODate);
}

QTime storedTime(const QVariant &v)
{
    if (v.isNull())
        return QTime();
    if (v.typeId() == QMetaType::QTime)
        return v.toTime();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().time();
    QString text = v.toString();
    // A date-time text keeps its time after the blank or the "T".
    if (text.size() > 10 && (text.at(10) == QLatin1Char(' ') || text.at(10) == QLatin1Char('T')))
        text = text.mid(11);
    return QTime::fromString(text.left(8), Qt::ISODate);
}

void bindValue(sqlite3 *db, sqlite3_stmt *stmt, int index, const QVariant &value)
{
    const QVariant v = toStoredValue(value);
    int rc;
    if (!v.isValid()) {
        rc = sqlite3_bind_null(stmt, index);
    } else {
        switch (v.typeId()) {
        case QMetaType::LongLong:
            rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
            break;
        case QMetaType::Double:
            rc = sqlite3_bind_double(stmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            rc = sqlite3_bind_blob64(stmt, index, b.constData(), sqlite3_uint64(b.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            const QString s = v.toString();
            rc = sqlite3_bind_text16(stmt, index, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    if (rc != SQLITE_OK)
        throwSqlite(db, rc);
}

QVariant columnValue(sqlite3_stmt *stmt, int col)
{
    switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt, col)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt, col));
    case SQLITE_TEXT: {
        const char *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
        return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(stmt, col)));
    }
    case SQLITE_BLOB: {
        const char *p = static_cast<const char *>(sqlite3_column_blob(stmt, col));
        return QVariant(QByteArray(p, sqlite3_column_bytes(stmt, col)));
    }
    default:
        return QVariant();
    }
}

QByteArray quoteIdent(const QString &name)
{
    QByteArray q = name.toUtf8();
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

// ---------------------------------------------------------------- rows

void RowBuffer::read(sqlite3_stmt *stmt)
{
    const int n = sqlite3_column_count(stmt);
    m_cells.resize(size_t(n));
    m_bytes.clear();
    for (int c = 0; c < n; ++c) {
        Cell &cell = m_cells[size_t(c)];
        cell.type = sqlite3_column_type(stmt, c);
        switch (cell.type) {
        case SQLITE_INTEGER:
            cell.i = sqlite3_column_int64(stmt, c);
            break;
        case SQLITE_FLOAT:
            cell.d = sqlite3_column_double(stmt, c);
            break;
        case SQLITE_TEXT: {
            const char *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
            cell.len = sqlite3_column_bytes(stmt, c);
            cell.off = m_bytes.size();
            m_bytes.append(p, size_t(cell.len));
            break;
        }
        case SQLITE_BLOB: {
            const char *p = static_cast<const char *>(sqlite3_column_blob(stmt, c));
            cell.len = sqlite3_column_bytes(stmt, c);
            cell.off = m_bytes.size();
            if (cell.len > 0)
                m_bytes.append(p, size_t(cell.len));
            break;
        }
        default:
            break;
        }
    }
}

void RowBuffer::append(const QVariant &value)
{
    const QVariant v = toStoredValue(value);
    Cell cell;
    if (v.isValid()) {
        switch (v.typeId()) {
        case QMetaType::LongLong:
            cell.type = SQLITE_INTEGER;
            cell.i = v.toLongLong();
            break;
        case QMetaType::Double:
            cell.type = SQLITE_FLOAT;
            cell.d = v.toDouble();
            break;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            cell.type = SQLITE_BLOB;
            cell.off = m_bytes.size();
            cell.len = int(b.size());
            m_bytes.append(b.constData(), size_t(b.size()));
            break;
        }
        default: {
            const QByteArray b = v.toString().toUtf8();
            cell.type = SQLITE_TEXT;
            cell.off = m_bytes.size();
            cell.len = int(b.size());
            m_bytes.append(b.constData(), size_t(b.size()));
            break;
        }
        }
    }
    m_cells.push_back(cell);
}

QVariant RowBuffer::value(int i) const
{
    const Cell &c = m_cells[size_t(i)];
    switch (c.type) {
    case SQLITE_INTEGER:
        return QVariant(c.i);
    case SQLITE_FLOAT:
        return QVariant(c.d);
    case SQLITE_TEXT:
        return QVariant(QString::fromUtf8(m_bytes.data() + c.off, c.len));
    case SQLITE_BLOB:
        return QVariant(QByteArray(m_bytes.data() + c.off, c.len));
    default:
        return QVariant();
    }
}

bool RowBuffer::sameCell(int i, const RowBuffer &other, int j) const
{
    const Cell &a = m_cells[size_t(i)];
    const Cell &b = other.m_cells[size_t(j)];
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case SQLITE_INTEGER:
        return a.i == b.i;
    case SQLITE_FLOAT:
        return a.d == b.d;
    case SQLITE_TEXT:
    case SQLITE_BLOB:
        return a.len == b.len
            && (a.len == 0 || std::memcmp(m_bytes.data() + a.off, other.m_bytes.data() + b.off, size_t(a.len)) == 0);
    default:
        return true;
    }
}

int RowBuffer::bind(sqlite3_stmt *stmt, int index, int i) const
{
    const Cell &c = m_cells[size_t(i)];
    switch (c.type) {
    case SQLITE_INTEGER:
        return sqlite3_bind_int64(stmt, index, c.i);
    case SQLITE_FLOAT:
        return sqlite3_bind_double(stmt, index, c.d);
    case SQLITE_TEXT:
        return sqlite3_bind_text(stmt, index, m_bytes.data() + c.off, c.len, SQLITE_STATIC);
    case SQLITE_BLOB:
        return sqlite3_bind_blob(stmt, index, m_bytes.data() + c.off, c.len, SQLITE_STATIC);
    default:
        return sqlite3_bind_null(stmt, index);
    }
}

// ---------------------------------------------------------------- statements

sqlite3_stmt *DbConnection::prepareCached(const QByteArray &sql)
{
    check();
    if (sqlite3_stmt *s = cache.value(sql)) {
        // One prepared under a permit is not run without one: prepared again, the guard says no.
        if (!guardedStatements.contains(s) || RowPermitScope::live())
            return s;
        cache.remove(sql);
        guardedStatements.remove(s);
        sqlite3_finalize(s);
    }
    sqlite3_stmt *s = nullptr;
    takeGuardedInPreparation();
    const int rc = prepareAwaitingVerdict([&] {
        return sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    });
    const bool guarded = !takeGuardedInPreparation().isEmpty();
    if (rc != SQLITE_OK) {
        sqlite3_finalize(s);
        throwSqlite(db, rc);
    }
    cache.insert(sql, s);
    if (guarded)
        guardedStatements.insert(s);
    return s;
}

void DbConnection::checkWritable() const
{
    QString reason;
    if (verdict && verdict->refused(&reason))
        throw DbError(DbErr::ReadOnly, reason);
}

void DbConnection::finalizeAll()
{
    for (sqlite3_stmt *s : std::as_const(cache))
        sqlite3_finalize(s);
    cache.clear();
    guardedStatements.clear();
    m_file = nullptr;
    logOpened = false;
    if (m_dataVersion)
        sqlite3_finalize(m_dataVersion);
    m_dataVersion = nullptr;
    ++statements;
}

bool DbConnection::readFileCounter(DbStamp &s)
{
    s.valid = false;
    if (!db)
        return false;
    if (wal) {
        // Changes others committed since this connection's last look; a step of its own,
        // left out of the statement count.
        if (!m_dataVersion
            && sqlite3_prepare_v2(db, "PRAGMA main.data_version", -1, &m_dataVersion, nullptr) != SQLITE_OK)
            return false;
        const int rc = sqlite3_step(m_dataVersion);
        if (rc == SQLITE_ROW)
            s.fileCounter = quint32(sqlite3_column_int64(m_dataVersion, 0));
        s.dataVersion = true;
        sqlite3_reset(m_dataVersion);
        s.valid = rc == SQLITE_ROW;
        logOpened = logOpened || s.valid;
        return s.valid;
    }
    if (!m_file) {
        sqlite3_file *f = nullptr;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
            return false;
        m_file = f;
    }
    // Bytes 18..27 of the header: the file's read and write versions (2 and 2: kept with a
    // write-ahead log) and its change counter, read through the connection's own file handle
    // (a handle of our own, once closed, would drop the connection's locks) and without a lock:
    // a commit that has finished has written them; one that has not finished counts as later
    // than this read. Where the header is mapped (see configure) this is a plain memory read,
    // no system call.
    unsigned char b[10] = {};
    void *mapped = nullptr;
    if (m_file->pMethods->iVersion >= 3 && m_file->pMethods->xFetch
        && m_file->pMethods->xFetch(m_file, 18, int(sizeof b), &mapped) == SQLITE_OK && mapped) {
        std::memcpy(b, mapped, sizeof b);
        m_file->pMethods->xUnfetch(m_file, 18, mapped);
    } else {
        const int rc = m_file->pMethods->xRead(m_file, b, int(sizeof b), 18);
        if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
            return false;
    }
    // Another connection has put the file in write-ahead-log mode since this one last looked
    // (the album program starting while the screen saver reads): from now on commits go to the
    // log and leave the counter put, so it vouches for nothing. The connection counts on its
    // data version from here, and this look trusts nothing read before it.
    if (b[0] == 2 || b[1] == 2) {
        wal = true;
        logOpened = false;
        return false;
    }
    s.fileCounter = quint32(b[6]) << 24 | quint32(b[7]) << 16 | quint32(b[8]) << 8 | quint32(b[9]);
    s.dataVersion = false;
    s.valid = true;
    return true;
}

bool DbConnection::readLogIndex(DbStamp &s)
{
    s.valid = false;
    if (!db || !wal || exclusive || !logOpened)
        return false;
    if (!m_file) {
        sqlite3_file *f = nullptr;
        if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
            return false;
        m_file = f;
    }
    if (m_file->pMethods->iVersion < 2 || !m_file->pMethods->xShmMap)
        return false;
    // The first 32 KiB region of the index, already mapped by the connection's own reads; it
    // begins with two copies of the index header, the first written last by a commit.
    volatile void *mapped = nullptr;
    if (m_file->pMethods->xShmMap(m_file, 0, 32 * 1024, 0, &mapped) != SQLITE_OK || !mapped)
        return false;
    std::atomic_thread_fence(std::memory_order_acquire);
    // Header words: 0 the index's format version, 2 the commit counter, 4 the last valid frame,
    // 10-11 the checksum over all before it. A header caught half written differs from both the
    // old and the new one, so at worst rows read ahead are read again. An index of another
    // format (a library of another version shares the file) may keep its counters elsewhere:
    // then none of its words is trusted and the connection's data version stands in.
    const volatile quint32 *hdr = static_cast<const volatile quint32 *>(mapped);
    if (hdr[0] != KnownLogIndexVersion)
        return false;
    s.fileCounter = hdr[2];
    s.logFrame = hdr[4];
    s.logSum = quint64(hdr[10]) << 32 | hdr[11];
    s.logIndex = true;
    s.valid = true;
    return true;
}

void requireReading(sqlite3_stmt *stmt)
{
    if (sqlite3_stmt_readonly(stmt))
        return;
    // The statement's own first word, past blanks and comments: a PRAGMA changes no row.
    const QString text = QString::fromUtf8(sqlite3_sql(stmt));
    static const QRegularExpression pragma(QStringLiteral(R"(\A(\s|--[^\n]*(\n|\z)|/\*.*?\*/)*PRAGMA\b)"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    if (pragma.match(text).hasMatch())
        return;
    throw DbError(DbErr::ReadOnly,
                  QStringLiteral("A statement that changes the database was given to a call that only reads; "
                                 "nothing was changed."),
                  text);
}

OwnedStatement::OwnedStatement(sqlite3 *db, const QString &sql) : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = prepareAwaitingVerdict(
        [&] { return sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, &tail); });
    if (rc != SQLITE_OK)
        throwSqlite(db, rc);
    if (!m_stmt)
        throw DbError(DbErr::SyntaxError, QStringLiteral("The statement is empty."));
    // One statement only: whatever follows it may be blanks and comments, nothing more.
    while (tail && *tail) {
        sqlite3_stmt *next = nullptr;
        const char *rest = nullptr;
        const int rc2 = sqlite3_prepare_v2(db, tail, -1, &next, &rest);
        sqlite3_finalize(next);
        if (rc2 != SQLITE_OK || next) {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            throw DbError(DbErr::TrailingText, QStringLiteral("Characters found after end of SQL statement."));
        }
        tail = rest;
    }
}

void OwnedStatement::bindAll(const QVariantList &params)
{
    const int expected = sqlite3_bind_parameter_count(m_stmt);
    if (expected != params.size())
        throw DbError(DbErr::TooFewParameters,
                      QStringLiteral("Wrong number of parameters. Expected %1, given %2.")
                          .arg(expected)
                          .arg(params.size()));
    for (int i = 0; i < expected; ++i)
        bindValue(m_db, m_stmt, i + 1, params.at(i));
}

// ---------------------------------------------------------------- fixed statements and the write gate

void runFixed(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw engineError(db, sqlite3_extended_errcode(db), msg);
    }
}

namespace {

bool mainSchema(const char *name)
{
    return !name || std::strcmp(name, "main") == 0;
}

// Whether a statement the engine is preparing changes the main file: rows, tables, indexes,
// triggers and views of it, and the pragmas that write it. Temporary objects and attached
// files are left out.
bool changesMainFile(int action, const char *arg1, const char *arg2, const char *schema)
{
    switch (action) {
    case SQLITE_INSERT:
    case SQLITE_UPDATE:
    case SQLITE_DELETE:
        // The schema table changes only with a table, index or view statement, held by its own
        // action; the engine reports a change of it when it merely sets up a table-valued
        // pragma (pragma_table_info) on the connection.
        if (arg1 && (sqlite3_stricmp(arg1, "sqlite_master") == 0 || sqlite3_stricmp(arg1, "sqlite_schema") == 0))
            return false;
        return mainSchema(schema);
    case SQLITE_CREATE_INDEX:
    case SQLITE_CREATE_TABLE:
    case SQLITE_CREATE_TRIGGER:
    case SQLITE_CREATE_VIEW:
    case SQLITE_DROP_INDEX:
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TRIGGER:
    case SQLITE_DROP_VIEW:
    case SQLITE_REINDEX:
    case SQLITE_ANALYZE:
    case SQLITE_CREATE_VTABLE:
    case SQLITE_DROP_VTABLE:
        return mainSchema(schema);
    case SQLITE_ALTER_TABLE:
        return mainSchema(arg1);
    case SQLITE_PRAGMA: {
        if (!mainSchema(schema) || !arg1)
            return false;
        const QByteArray pragma = QByteArray(arg1).toLower();
        if (pragma == "wal_checkpoint" || pragma == "incremental_vacuum")
            return true;
        return arg2
            && (pragma == "journal_mode" || pragma == "user_version" || pragma == "application_id"
                || pragma == "schema_version" || pragma == "auto_vacuum");
    }
    default:
        return false;
    }
}

// The album's guarded rows: what the statement being prepared does to one of them, with the
// refusal's number; none (0) when it touches none.
struct GuardedUse
{
    int number = 0;
    const char *verb = "";
    const char *table = "";
};

GuardedUse guardedUse(int action, const char *arg1)
{
    if (!arg1 || !RowPermitScope::guardedTable(arg1))
        return {};
    switch (action) {
    case SQLITE_INSERT:
        return {DbErr::InsertNotPermitted, "adding rows to", arg1};
    case SQLITE_UPDATE:
        return {DbErr::UpdateNotPermitted, "changing rows of", arg1};
    case SQLITE_DELETE:
        return {DbErr::DeleteNotPermitted, "deleting rows of", arg1};
    case SQLITE_READ:
        // Only the password rows are kept from reading.
        if (sqlite3_stricmp(arg1, "ProtectedAlbumSubject") == 0)
            return {DbErr::ReadNotPermitted, "reading the password rows of", arg1};
        return {};
    default:
        return {};
    }
}

QString notPermittedText(const char *verb, const char *table)
{
    return QStringLiteral("The step %1 %2 was refused: the album's rows change (and its passwords are read) only "
                          "in a step the album's gate has allowed, and this one was not. Nothing was changed.")
        .arg(QString::fromLatin1(verb), QString::fromUtf8(table));
}

} // namespace

RowPermitScope::RowPermitScope()
{
    ++permitDepth();
}

RowPermitScope::~RowPermitScope()
{
    --permitDepth();
}

bool RowPermitScope::live()
{
    return permitDepth() > 0;
}

bool RowPermitScope::guardedTable(const char *table)
{
    return table
        && (sqlite3_stricmp(table, "Photo") == 0 || sqlite3_stricmp(table, "AlbumSubjectID") == 0
            || sqlite3_stricmp(table, "AlbumID") == 0 || sqlite3_stricmp(table, "ProtectedAlbumSubject") == 0);
}

DbError notPermittedError(const QString &what)
{
    return DbError(DbErr::UpdateNotPermitted,
                   QStringLiteral("A kept statement %1 was refused: it runs only in a step the album's gate has "
                                  "allowed, and this one was not. Nothing was changed.")
                       .arg(what));
}

QString takeGuardedInPreparation()
{
    return std::exchange(guardedInPreparation(), QString());
}

namespace {

// The engine asks this of every statement it prepares on every connection. A statement that
// touches the album's guarded rows is refused unless a permit is live on this thread (whatever
// the statement's spelling: the engine names the table it resolved). Then, on a connection
// whose writes wait for a verdict (Database::holdWritesFor), a statement that changes the main
// file waits for it there.
// The window's thread never waits inside the engine: its statement is held back unprepared,
// and prepared again once the verdict is in (prepareAwaitingVerdict).
int writeGate(void *user, int action, const char *arg1, const char *arg2, const char *schema, const char *)
{
    const auto *conn = static_cast<const DbConnection *>(user);
    if (const GuardedUse use = guardedUse(action, arg1); use.number != 0) {
        if (!RowPermitScope::live()) {
            refusedRows() = {use.number, notPermittedText(use.verb, use.table)};
            return SQLITE_DENY;
        }
        guardedInPreparation() = QStringLiteral("%1 %2").arg(QString::fromLatin1(use.verb), QString::fromUtf8(use.table));
    }
    // The copies read around damage are never changed: what was written there would be lost.
    if (!conn->copiedTables.isEmpty() && (action == SQLITE_INSERT || action == SQLITE_UPDATE || action == SQLITE_DELETE)
        && schema && std::strcmp(schema, "temp") == 0 && arg1
        && std::any_of(conn->copiedTables.begin(), conn->copiedTables.end(),
                       [arg1](const QByteArray &table) { return sqlite3_stricmp(table.constData(), arg1) == 0; })) {
        refusedWrite() = QStringLiteral("%1 Nothing can be changed in it.").arg(conn->damage);
        return SQLITE_DENY;
    }
    if (!conn->verdict || !changesMainFile(action, arg1, arg2, schema))
        return SQLITE_OK;
    if (!conn->verdict->given() && windowWait() && onWindowThread()) {
        verdictToAwait() = conn->verdict;
        return SQLITE_DENY;
    }
    QString reason;
    if (conn->verdict->await(&reason))
        return SQLITE_OK;
    refusedWrite() = reason;
    return SQLITE_DENY;
}

} // namespace

int prepareAwaitingVerdict(const std::function<int()> &prepare)
{
    int rc = prepare();
    while (const std::shared_ptr<WriteVerdict> verdict = std::exchange(verdictToAwait(), nullptr)) {
        if (rc == SQLITE_OK)
            break;
        awaitVerdict(*verdict);
        rc = prepare();
    }
    return rc;
}

void awaitVerdict(const WriteVerdict &verdict)
{
    if (verdict.given())
        return;
    // The window's wait has an end: past it the step fails before anything of it ran, and the
    // verdict still to come is left to the next write.
    if (windowWait() && onWindowThread()
        && !windowWait()([&verdict] { return verdict.given(); }, Database::verdictWaitLimitMs()))
        throw DbError(DbErr::Busy, QStringLiteral("The album is still being checked, and the change was not made. "
                                                  "Try it again in a moment."));
    verdict.await();
}

void guardCopies(DbConnection &conn)
{
    if (conn.db)
        sqlite3_set_authorizer(conn.db, writeGate, &conn);
}

void guardConnection(DbConnection &conn)
{
    guardCopies(conn);
}

void Database::setWindowWait(std::function<bool(const std::function<bool()> &done, int limitMs)> wait)
{
    windowWait() = std::move(wait);
}

int Database::verdictWaitLimitMs()
{
    return g_verdictWaitLimitMs.load();
}

void Database::setVerdictWaitLimitMs(int ms)
{
    g_verdictWaitLimitMs.store(ms > 0 ? ms : DefaultVerdictWaitLimitMs);
}

void Database::holdWritesFor(std::shared_ptr<WriteVerdict> verdict)
{
    sqlite3 *db = checkedHandle();
    m_conn->verdict = std::move(verdict);
    sqlite3_set_authorizer(db, writeGate, m_conn.get());
}

std::shared_ptr<WriteVerdict> Database::writeVerdict() const
{
    return m_conn ? m_conn->verdict : nullptr;
}

void Database::checkWritable() const
{
    if (m_conn)
        m_conn->checkWritable();
}

void Database::interrupt()
{
    std::lock_guard lock(m_interruptMutex);
    if (m_db)
        sqlite3_interrupt(m_db);
}


int Database::execute(const QString &sql, const QVariantList &params)
{
    sqlite3 *db = checkedHandle();
    ++m_conn->statements;
    OwnedStatement st(db, sql);
    st.bindAll(params);
    // A single SQLite statement is atomic by itself: on error its partial work is undone.
    const sqlite3_int64 before = sqlite3_total_changes64(db);
    int rc;
    while ((rc = sqlite3_step(st.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        throwSqlite(db, rc);
    return int(sqlite3_total_changes64(db) - before);
}

void Database::executeScript(const QString &sql)
{
    sqlite3 *db = checkedHandle();
    ++m_conn->statements;
    // A script is run as it stands, statement after statement: where writes wait for a
    // verdict, the whole script waits for it first (none of it is held back half run).
    if (m_conn->verdict)
        awaitVerdict(*m_conn->verdict);
    runFixed(db, sql.toUtf8().constData());
}

std::shared_ptr<Recordset> Database::openQuery(const QString &sql, const QVariantList &params)
{
    sqlite3 *db = checkedHandle();
    return readingAroundDamage(*m_conn, [&]() -> std::shared_ptr<Recordset> {
        ++m_conn->statements;
        OwnedStatement st(db, sql);
        requireReading(st.get());
        st.bindAll(params);
        return std::make_shared<QueryResult>(m_conn, st.get());
    });
}

std::shared_ptr<Recordset> Database::openTable(const QString &table)
{
    checkedHandle();
    return std::make_shared<TableCursor>(m_conn, table);
}

QVariant Database::scalar(const QString &sql, const QVariantList &params)
{
    sqlite3 *db = checkedHandle();
    return readingAroundDamage(*m_conn, [&] {
        ++m_conn->statements;
        OwnedStatement st(db, sql);
        requireReading(st.get());
        st.bindAll(params);
        const int rc = sqlite3_step(st.get());
        if (rc == SQLITE_ROW)
            return columnValue(st.get(), 0);
        if (rc != SQLITE_DONE)
            throwSqlite(db, rc);
        return QVariant();
    });
}

QString Database::damageReadAround() const
{
    return m_conn ? m_conn->damage : QString();
}

bool Database::tableExists(const QString &table)
{
    return scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table','view') "
                                 "AND name = ? COLLATE NOCASE"),
                  {table})
        .isValid();
}

bool Database::columnExists(const QString &table, const QString &column)
{
    return scalar(QStringLiteral("SELECT 1 FROM pragma_table_info(?) WHERE name = ? COLLATE NOCASE"),
                  {table, column})
        .isValid();
}

bool Database::indexExists(const QString &table, const QString &indexName)
{
    checkedHandle();
    return TableCursor::findIndex(*m_conn, table, indexName).has_value();
}

QString Database::sqliteIndexName(const QString &table, const QString &indexName)
{
    return table + QLatin1Char('_') + indexName;
}

void Database::beginTransaction()
{
    sqlite3 *db = checkedHandle();
    ++m_conn->statements;
    if (sqlite3_get_autocommit(db))
        m_txDepth = 0; // the engine ended a transaction on its own (e.g. after a failed commit)
    // A writing transaction takes the write lock at once, waiting on the busy timeout (short:
    // another program holding the album is then said, "... is in use ..."): taken later, after
    // reading, another program's writer would make it fail at once instead.
    // Where writes wait for a verdict, so does a writing transaction (holding no lock while
    // it waits); refused, the transaction can only read.
    bool writing = !m_readOnly;
    if (writing && m_txDepth == 0 && m_conn->verdict) {
        awaitVerdict(*m_conn->verdict);
        writing = m_conn->verdict->await();
    }
    const auto noted = qScopeGuard([this] { noteWriteLock(*m_conn); });
    if (m_txDepth == 0) {
        runFixed(db, writing ? "BEGIN IMMEDIATE" : "BEGIN");
    } else
        runFixed(db, QByteArray("SAVEPOINT tx_" + QByteArray::number(m_txDepth)).constData());
    ++m_txDepth;
}

void Database::commit()
{
    sqlite3 *db = checkedHandle();
    ++m_conn->statements;
    const auto noted = qScopeGuard([this] { noteWriteLock(*m_conn); });
    if (m_txDepth == 0 || sqlite3_get_autocommit(db)) {
        m_txDepth = 0;
        throw DbError(DbErr::NoTransaction,
                      QStringLiteral("You tried to commit or rollback a transaction without first "
                                     "beginning a transaction."));
    }
    if (m_txDepth == 1)
        runFixed(db, "COMMIT");
    else
        runFixed(db, QByteArray("RELEASE tx_" + QByteArray::number(m_txDepth - 1)).constData());
    --m_txDepth;
}

void Database::rollback()
{
    sqlite3 *db = checkedHandle();
    ++m_conn->statements;
    const auto noted = qScopeGuard([this] { noteWriteLock(*m_conn); });
    if (m_txDepth == 0 || sqlite3_get_autocommit(db)) {
        if (m_txDepth > 0)
            forgetUndonePages(db); // the engine rolled the transaction back on its own
        m_txDepth = 0;
        throw DbError(DbErr::NoTransaction,
                      QStringLiteral("You tried to commit or rollback a transaction without first "
                                     "beginning a transaction."));
    }
    if (m_txDepth == 1) {
        runFixed(db, "ROLLBACK");
        forgetUndonePages(db);
    } else {
        const QByteArray name = "tx_" + QByteArray::number(m_txDepth - 1);
        runFixed(db, QByteArray("ROLLBACK TO " + name + "; RELEASE " + name).constData());
    }
    --m_txDepth;
}

bool Database::inTransaction() const
{
    return m_db && !sqlite3_get_autocommit(m_db);
}

// ---------------------------------------------------------------- transaction guard

Transaction::Transaction(Database &db) : m_db(db)
{
    m_db.beginTransaction();
}

Transaction::~Transaction()
{
    if (m_done)
        return;
    try {
        if (m_db.isOpen() && m_db.inTransaction())
            m_db.rollback();
    } catch (...) {
    }
}

void Transaction::commit()
{
    m_db.commit();
    m_done = true;
}
