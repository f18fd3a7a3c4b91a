#include "platform/db/Database.h"

#include "platform/db/DbConnection.h"
#include "platform/db/QueryResult.h"
#include "platform/db/Recordset.h"
#include "platform/db/TableCursor.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTime>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <cstring>
#include <limits>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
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

std::function<void(const std::function<bool()> &)> &windowWait()
{
    static std::function<void(const std::function<bool()> &)> wait;
    return wait;
}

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

// The engine's error for a failure on db, in the words the routines and the user get: a write
// the gate refused is the read-only error with the gate's reason; a damaged file, a full disk
// and a file another program holds are named as such, with the file (the engine's own words
// name none, and the user may have several albums), the engine's words as the detail.
DbError engineError(sqlite3 *db, int rc, const QString &message)
{
    const int primary = rc & 0xff;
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
    case SQLITE_LOCKED:
        return DbError(number,
                       QStringLiteral("Another program (the album program or its screen saver) is using %1 just now.")
                           .arg(named),
                       message);
    default:
        return DbError::fromSqlite(rc, message);
    }
}

} // namespace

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
    {
        std::lock_guard lock(m_mutex);
        if (m_state == State::Refused)
            return;
        m_state = State::Refused;
        m_reason = reason;
    }
    m_changed.notify_all();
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
    if (sqlite3_stmt *s = cache.value(sql))
        return s;
    sqlite3_stmt *s = nullptr;
    const int rc = prepareAwaitingVerdict([&] {
        return sqlite3_prepare_v3(db, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &s, nullptr);
    });
    if (rc != SQLITE_OK) {
        sqlite3_finalize(s);
        throwSqlite(db, rc);
    }
    cache.insert(sql, s);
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

// ---------------------------------------------------------------- database

namespace {

std::vector<std::function<void(sqlite3 *)>> &connectionHooks()
{
    static std::vector<std::function<void(sqlite3 *)>> hooks;
    return hooks;
}

// Runs a fixed statement that takes no values (pragmas, transaction control).
void run(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString msg = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
        throw engineError(db, sqlite3_extended_errcode(db), msg);
    }
}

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

// The engine asks this of every statement it prepares on a connection whose writes wait for a
// verdict (Database::holdWritesFor): a statement that changes the main file waits for it there.
// The window's thread never waits inside the engine: its statement is held back unprepared,
// and prepared again once the verdict is in (prepareAwaitingVerdict).
int writeGate(void *user, int action, const char *arg1, const char *arg2, const char *schema, const char *)
{
    const auto *conn = static_cast<const DbConnection *>(user);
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
    if (windowWait() && onWindowThread())
        windowWait()([&verdict] { return verdict.given(); });
    verdict.await();
}

void guardCopies(DbConnection &conn)
{
    if (conn.db)
        sqlite3_set_authorizer(conn.db, writeGate, &conn);
}

namespace {

// The library reads names that start with "file:" as URIs; a path is always a plain file.
QString plainPath(const QString &path)
{
    if (path.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QStringLiteral("./") + path;
    return path;
}

std::function<bool(const QString &)> &localFileRule()
{
    static std::function<bool(const QString &)> rule;
    return rule;
}

// A file on a local disk, not on a network or user-space file system.
bool isLocalFile(const QString &path)
{
    if (localFileRule())
        return localFileRule()(path);
    struct statfs fs;
    if (::statfs(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case 0x6969UL:     // NFS
    case 0xFF534D42UL: // CIFS
    case 0xFE534D42UL: // SMB2
    case 0x517BUL:     // SMB
    case 0x65735546UL: // FUSE
    case 0x01021997UL: // 9P
    case 0x00C36400UL: // Ceph
    case 0x5346414FUL: // AFS
        return false;
    default:
        return true;
    }
}

// The path names a regular file (through links); st gets what it names.
bool isRegularFile(const QString &path, struct stat *st)
{
    return ::stat(QFile::encodeName(path).constData(), st) == 0 && S_ISREG(st->st_mode);
}

DbError notRegularFileError(const QString &path)
{
    return DbError(DbErr::CannotOpen,
                   QStringLiteral("The file '%1' is not a regular file (it is a folder, a device or a pipe): it "
                                  "cannot be opened as a database.")
                       .arg(path));
}

// The file's header says it is kept with a write-ahead log (read and write versions 2).
bool keptWithWriteAheadLog(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(20);
    return head.size() == 20 && head.startsWith("SQLite format 3") && head.at(18) == 2 && head.at(19) == 2;
}

bool isPlainIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return re.match(name).hasMatch();
}

// Opens the file once for writing and reads it, which puts back a journal a killed writer
// left (or recovers its log); true when that worked.
bool recoverForReading(const QString &path)
{
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2(QFile::encodeName(plainPath(path)).constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
              == SQLITE_OK;
    if (ok) {
        sqlite3_busy_timeout(db, 5000);
        ok = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_close(db);
    return ok;
}

} // namespace

std::shared_ptr<Database> Database::open(const QString &path, bool exclusive, bool readOnly,
                                         const QString &connect)
{
    Q_UNUSED(connect); // SQLite files carry no password
    const QFileInfo info(path);
    if (!info.exists())
        throw DbError(DbErr::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    // A pipe would hold the reading for good and a device (a link to /dev/zero) would be read
    // without end: only a regular file is ever handed to the engine.
    struct stat before;
    if (!isRegularFile(path, &before))
        throw notRegularFileError(path);

    std::shared_ptr<Database> d(new Database);
    d->m_path = path;
    d->m_readOnly = readOnly;
    // URI names are read only where the program writes one itself (attachReadOnly); a path
    // is always made plain first.
    const int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_URI;
    QString name = plainPath(path);
    // A file kept with a write-ahead log in a folder nobody may write (a write-protected album
    // folder, a disc): the log's side files cannot be made there, so it is read as it stands.
    if (readOnly && !QFileInfo(info.absolutePath()).isWritable() && keptWithWriteAheadLog(path))
        name = QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(info.absoluteFilePath(), "/"))
            + QStringLiteral("?immutable=1");
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(name).constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw DbError::fromSqlite(rc, QStringLiteral("%1 (%2)").arg(msg, path));
    }
    // The library quietly opens a write-protected file read-only; asked for writing, the
    // opening must fail so the caller can take its read-only way.
    if (!readOnly && sqlite3_db_readonly(db, "main") == 1) {
        sqlite3_close(db);
        throw DbError(DbErr::CannotOpen,
                      QStringLiteral("Cannot open the file '%1' for writing: it is write-protected.").arg(path));
    }
    d->m_db = db;
    d->m_conn = std::make_shared<DbConnection>();
    d->m_conn->db = db;
    d->m_conn->readOnly = readOnly;
    d->m_device = quint64(before.st_dev);
    d->m_inode = quint64(before.st_ino);
    try {
        d->configure(exclusive);
    } catch (const DbError &e) {
        d->close();
        // A program killed while it wrote left a journal to put back (or a log to recover)
        // before the file can be read, which a reading connection may not do. Where the file
        // may be written, one connection for writing opens it, which puts it back, and the
        // reading connection is opened again.
        thread_local bool reopening = false;
        if (reopening || !readOnly || e.number() != DbErr::ReadOnly || !info.isWritable()
            || !QFileInfo(info.absolutePath()).isWritable() || !recoverForReading(path))
            throw;
        reopening = true;
        const struct Reopened {
            ~Reopened() { reopening = false; }
        } reopened;
        return open(path, exclusive, readOnly, connect);
    } catch (...) {
        d->close();
        throw;
    }
    return d;
}

std::shared_ptr<Database> Database::create(const QString &path)
{
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
        throw DbError(DbErr::DatabaseExists, QStringLiteral("Database '%1' already exists.").arg(path));
    // The new file is its user's alone (0600, whatever the umask), as are its journal and log,
    // which the engine makes with the database's own permissions: an album holds protected
    // notes and the passwords' hashes. Made here, never through a link; the engine then opens
    // the empty file as a new database.
    {
        const QByteArray native = QFile::encodeName(plainPath(path));
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            const int err = errno;
            if (err == EEXIST)
                throw DbError(DbErr::DatabaseExists, QStringLiteral("Database '%1' already exists.").arg(path));
            throw DbError::fromSqlite(SQLITE_CANTOPEN, QStringLiteral("%1 (%2)").arg(QString::fromLocal8Bit(std::strerror(err)), path));
        }
        (void)::fchmod(fd, 0600);
        ::close(fd);
    }
    std::shared_ptr<Database> d(new Database);
    d->m_path = path;
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(plainPath(path)).constData(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        QFile::remove(plainPath(path));
        throw DbError::fromSqlite(rc, QStringLiteral("%1 (%2)").arg(msg, path));
    }
    d->m_db = db;
    d->m_conn = std::make_shared<DbConnection>();
    d->m_conn->db = db;
    try {
        d->configure(false);
        // Write the header now, so that the file is a database even before its first table.
        run(db, "VACUUM");
    } catch (...) {
        d->close();
        throw;
    }
    return d;
}

std::shared_ptr<Database> Database::openImage(const QString &path, const QByteArray &image, bool schemaWritable)
{
    std::shared_ptr<Database> d(new Database);
    d->m_path = path;
    d->m_readOnly = true;
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        throw DbError::fromSqlite(rc, QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errstr(rc)), path));
    }
    const sqlite3_int64 size = image.size();
    auto *bytes = static_cast<unsigned char *>(sqlite3_malloc64(sqlite3_uint64(std::max<sqlite3_int64>(size, 1))));
    if (!bytes) {
        sqlite3_close(db);
        throw DbError::fromSqlite(SQLITE_NOMEM, QStringLiteral("out of memory (%1)").arg(path));
    }
    if (size > 0)
        std::memcpy(bytes, image.constData(), size_t(size));
    // The library owns the bytes from here, also when this fails.
    rc = sqlite3_deserialize(db, "main", bytes, size, size,
                             SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        throw DbError::fromSqlite(rc, QStringLiteral("%1 (%2)").arg(msg, path));
    }
    struct stat st;
    const bool known = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    d->takeReadOnly(db, known ? quint64(st.st_dev) : 0, known ? quint64(st.st_ino) : 0, schemaWritable);
    return d;
}

std::shared_ptr<Database> Database::openUntouched(const QString &path, bool schemaWritable)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw DbError(DbErr::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    struct stat before;
    if (!isRegularFile(path, &before))
        throw notRegularFileError(path);
    std::shared_ptr<Database> d(new Database);
    d->m_path = path;
    d->m_readOnly = true;
    const QString uri = QStringLiteral("file:") + QString::fromLatin1(QUrl::toPercentEncoding(info.absoluteFilePath(), "/"))
        + QStringLiteral("?immutable=1");
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(QFile::encodeName(uri).constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (rc != SQLITE_OK) {
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close(db);
        throw DbError::fromSqlite(rc, QStringLiteral("%1 (%2)").arg(msg, path));
    }
    d->takeReadOnly(db, quint64(before.st_dev), quint64(before.st_ino), schemaWritable);
    return d;
}

void Database::takeReadOnly(sqlite3 *db, quint64 device, quint64 inode, bool schemaWritable)
{
    m_db = db;
    m_conn = std::make_shared<DbConnection>();
    m_conn->db = db;
    m_device = device;
    m_inode = inode;
    try {
        if (schemaWritable)
            readDamagedSchema();
        configure(false);
    } catch (...) {
        close();
        throw;
    }
}

QByteArray Database::readFile(const QString &path)
{
    sqlite3_vfs *vfs = sqlite3_vfs_find(nullptr);
    if (!vfs)
        throw DbError::fromSqlite(SQLITE_ERROR, QStringLiteral("no file layer (%1)").arg(path));
    std::vector<char> space(size_t(vfs->szOsFile) + 16, '\0');
    auto *file = reinterpret_cast<sqlite3_file *>(space.data());
    const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath());
    int flags = 0;
    int rc = vfs->xOpen(vfs, name.constData(), file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags);
    if (rc != SQLITE_OK) {
        if (file->pMethods)
            file->pMethods->xClose(file);
        throw DbError::fromSqlite(rc, QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errstr(rc)), path));
    }
    QByteArray bytes;
    sqlite3_int64 size = 0;
    rc = file->pMethods->xFileSize(file, &size);
    if (rc == SQLITE_OK) {
        bytes.resize(qsizetype(size));
        constexpr sqlite3_int64 Chunk = 1 << 20;
        for (sqlite3_int64 at = 0; at < size && rc == SQLITE_OK; at += Chunk) {
            const int n = int(std::min(Chunk, size - at));
            rc = file->pMethods->xRead(file, bytes.data() + at, n, at);
        }
    }
    file->pMethods->xClose(file);
    if (rc != SQLITE_OK)
        throw DbError::fromSqlite(rc, QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errstr(rc)), path));
    return bytes;
}

void Database::readDamagedSchema()
{
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_WRITABLE_SCHEMA, 1, nullptr);
    // The first statement reads the schema and fails where a part of it does not parse; the
    // ones after it see the parts that do.
    sqlite3_exec(m_db, "SELECT 1 FROM sqlite_master LIMIT 1", nullptr, nullptr, nullptr);
}

QByteArray Database::changeStamp() const
{
    sqlite3 *db = checkedHandle();
    QByteArray stamp;
    sqlite3_file *file = nullptr;
    char header[100] = {};
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) == SQLITE_OK && file && file->pMethods) {
        const int rc = file->pMethods->xRead(file, header, int(sizeof header), 0);
        if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ)
            std::memset(header, 0xff, sizeof header);
    }
    stamp.append(header, int(sizeof header));
    // Looked at by name only: a handle of our own on the file, once closed, would drop the
    // locks the library holds on it in this program.
    for (const char *side : {"", "-wal", "-journal"}) {
        struct stat st;
        qint64 values[5] = {-1, -1, -1, -1, -1};
        if (::stat(QFile::encodeName(m_path + QLatin1String(side)).constData(), &st) == 0) {
            values[0] = qint64(st.st_ino);
            values[1] = qint64(st.st_size);
            values[2] = qint64(st.st_mtim.tv_sec);
            values[3] = qint64(st.st_mtim.tv_nsec);
            values[4] = qint64(st.st_ctim.tv_nsec);
        }
        stamp.append(reinterpret_cast<const char *>(values), int(sizeof values));
    }
    return stamp;
}

namespace {

QByteArray journalMode(sqlite3 *db)
{
    OwnedStatement st(db, QStringLiteral("PRAGMA main.journal_mode"));
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW)
        throwSqlite(db, rc);
    return QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0))).toLower();
}

} // namespace

bool Database::replacedOnDisk() const
{
    if (!m_db)
        return false;
    struct stat now;
    if (::stat(QFile::encodeName(m_path).constData(), &now) != 0)
        return true;
    return quint64(now.st_dev) != m_device || quint64(now.st_ino) != m_inode;
}

void Database::holdUntilClosed(std::shared_ptr<void> held)
{
    m_held.push_back(std::move(held));
}

void Database::setWindowWait(std::function<void(const std::function<bool()> &done)> wait)
{
    windowWait() = std::move(wait);
}

void Database::holdWritesFor(std::shared_ptr<WriteVerdict> verdict)
{
    sqlite3 *db = checkedHandle();
    m_conn->verdict = std::move(verdict);
    sqlite3_set_authorizer(db, m_conn->verdict || !m_conn->copiedTables.isEmpty() ? writeGate : nullptr, m_conn.get());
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

QStringList Database::integrityProblems(bool quick, int max)
{
    sqlite3 *db = checkedHandle();
    ++m_conn->statements;
    QStringList problems;
    // The whole file mapped for the check where it lies on a local disk: it reads every page,
    // many of them many times, and a mapped page costs no system call.
    const bool mapped = isLocalFile(m_path);
    if (mapped)
        run(db, "PRAGMA mmap_size=1073741824");
    const struct Unmap {
        sqlite3 *db;
        bool mapped;
        ~Unmap()
        {
            if (mapped)
                sqlite3_exec(db, "PRAGMA mmap_size=4096", nullptr, nullptr, nullptr);
        }
    } unmap{db, mapped};
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = QByteArray(quick ? "PRAGMA main.quick_check(" : "PRAGMA main.integrity_check(")
        + QByteArray::number(std::max(1, max)) + ")";
    int rc = sqlite3_prepare_v2(db, sql.constData(), -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const QString line = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
            if (line != QLatin1String("ok"))
                problems << line;
        }
    }
    const int code = sqlite3_extended_errcode(db);
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
    if (rc == SQLITE_DONE)
        return problems;
    // A file so damaged that the check cannot walk it is damaged too.
    if ((rc & 0xff) == SQLITE_CORRUPT || (rc & 0xff) == SQLITE_NOTADB) {
        problems << message;
        return problems;
    }
    throw DbError::fromSqlite((code & 0xff) == (rc & 0xff) ? code : rc, message);
}

qint64 Database::copyReadableRows(Database &source, const QString &table, const QStringList &columns, bool &complete)
{
    sqlite3 *db = checkedHandle();
    sqlite3 *from = source.checkedHandle();
    ++m_conn->statements;
    ++source.m_conn->statements;
    complete = true;
    if (columns.isEmpty())
        return 0;
    QByteArray list;
    QByteArray marks;
    for (const QString &column : columns) {
        list += (list.isEmpty() ? "" : ", ") + quoteIdent(column);
        marks += marks.isEmpty() ? "?" : ", ?";
    }
    const QByteArray name = quoteIdent(table);
    OwnedStatement read(from, QString::fromUtf8("SELECT rowid, " + list + " FROM main." + name
                                                + " NOT INDEXED WHERE rowid > ? ORDER BY rowid"));
    OwnedStatement write(db, QString::fromUtf8("INSERT OR IGNORE INTO main." + name + " (" + list + ") VALUES (" + marks
                                               + ")"));
    const int count = int(columns.size());
    qint64 copied = 0;
    qint64 after = std::numeric_limits<qint64>::min(); // the last row read, or where to go on from
    int skips = 0;
    for (;;) {
        sqlite3_reset(read.get());
        sqlite3_bind_int64(read.get(), 1, after);
        int rc;
        while ((rc = sqlite3_step(read.get())) == SQLITE_ROW) {
            after = sqlite3_column_int64(read.get(), 0);
            skips = 0;
            sqlite3_reset(write.get());
            for (int c = 0; c < count; ++c) {
                const int bound = sqlite3_bind_value(write.get(), c + 1, sqlite3_column_value(read.get(), c + 1));
                if (bound != SQLITE_OK)
                    throwSqlite(db, bound);
            }
            const int stored = sqlite3_step(write.get());
            if (stored != SQLITE_DONE)
                throwSqlite(db, stored);
            copied += sqlite3_changes64(db);
        }
        if (rc == SQLITE_DONE)
            break;
        if ((rc & 0xff) != SQLITE_CORRUPT && (rc & 0xff) != SQLITE_NOTADB)
            throwSqlite(from, rc);
        // Past the part that cannot be read: ever further on from the last row read, until a
        // row reads again or the numbers run out.
        complete = false;
        if (after == std::numeric_limits<qint64>::min())
            after = -1;
        const qint64 step = qint64(1) << std::min(skips, 62);
        if (++skips > 64 || after > std::numeric_limits<qint64>::max() - step)
            break;
        after += step;
    }
    sqlite3_reset(read.get());
    sqlite3_reset(write.get());
    return copied;
}

void Database::interrupt()
{
    std::lock_guard lock(m_interruptMutex);
    if (m_db)
        sqlite3_interrupt(m_db);
}

void Database::setLocalFileRule(std::function<bool(const QString &)> rule)
{
    localFileRule() = std::move(rule);
}

bool Database::onLocalDisk(const QString &path)
{
    return isLocalFile(path);
}

bool Database::useWriteAheadLog()
{
    sqlite3 *db = checkedHandle();
    // The log's shared index is memory mapped: on a network share it is not shared at all.
    if (m_readOnly || !isLocalFile(m_path))
        return m_conn->wal;
    ++m_conn->statements;
    OwnedStatement st(db, QStringLiteral("PRAGMA main.journal_mode=WAL"));
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW)
        throwSqlite(db, rc);
    m_conn->wal = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0))).toLower() == "wal";
    m_conn->logOpened = false;
    return m_conn->wal;
}

bool Database::useRollbackJournal()
{
    sqlite3 *db = checkedHandle();
    if (m_readOnly)
        return !m_conn->wal;
    ++m_conn->statements;
    OwnedStatement st(db, QStringLiteral("PRAGMA main.journal_mode=DELETE"));
    const int rc = sqlite3_step(st.get());
    if (rc != SQLITE_ROW)
        throwSqlite(db, rc);
    m_conn->wal = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0))).toLower() == "wal";
    m_conn->logOpened = false;
    return !m_conn->wal;
}

void Database::configure(bool exclusive)
{
    sqlite3_busy_timeout(m_db, 5000);
    // Room for the album's indexes, so walking a cursor rereads few pages.
    run(m_db, "PRAGMA cache_size=-32000");
    sqlite3_extended_result_codes(m_db, 1);
    m_conn->exclusive = exclusive;
    if (exclusive)
        run(m_db, "PRAGMA locking_mode=EXCLUSIVE");

    // Cursors look at the file's change counter before every step they take from rows read
    // ahead; with the first page mapped that look costs no system call. Only on a local disk:
    // a mapped file on a network share that goes away would end the program instead of
    // reporting an engine error.
    if (!exclusive && isLocalFile(m_path))
        run(m_db, "PRAGMA mmap_size=4096");
    // The first read proves the file is a database and, in exclusive mode, takes the lock.
    run(m_db, "SELECT count(*) FROM sqlite_master");
    // A file in write-ahead-log mode stays so (the album database: the album program puts it
    // there, so that the screen saver reading it never holds the album program up); any other
    // journal becomes the plain rollback journal.
    m_conn->wal = journalMode(m_db) == "wal";
    // Not on a network share, though: there the log's shared index is not shared between the
    // machines, and a writer takes the file back to the rollback journal (which needs the file
    // to itself; while others read it, it opens as it is and the next opening tries again).
    if (!m_readOnly && m_conn->wal && !isLocalFile(m_path)) {
        OwnedStatement st(m_db, QStringLiteral("PRAGMA main.journal_mode=DELETE"));
        if (sqlite3_step(st.get()) == SQLITE_ROW)
            m_conn->wal = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st.get(), 0))).toLower() == "wal";
    } else if (!m_readOnly && !m_conn->wal) {
        run(m_db, "PRAGMA main.journal_mode=DELETE");
    }
    for (const auto &hook : connectionHooks())
        hook(m_db);
}

Database::~Database()
{
    try {
        close();
    } catch (...) {
    }
}

void Database::close()
{
    if (!m_db)
        return;
    if (m_conn) {
        m_conn->finalizeAll();
        m_conn->db = nullptr;
    }
    // Statements of ours are all finalised by now; any other one left would keep the
    // connection busy, so it goes too.
    while (sqlite3_stmt *s = sqlite3_next_stmt(m_db, nullptr))
        sqlite3_finalize(s);
    // A file whose writes were refused is not written at the close either: a log left beside
    // it stays unfolded. An empty log holds nothing to fold, and the last connection's close
    // then takes away the log and its index that the opening made, as after any other close.
    if (m_conn && m_conn->verdict && m_conn->verdict->refused() && QFileInfo(m_path + QLatin1String("-wal")).size() > 0)
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    {
        std::lock_guard lock(m_interruptMutex);
        sqlite3_close(m_db);
        m_db = nullptr;
    }
    m_txDepth = 0;
    while (!m_held.empty())
        m_held.pop_back();
}

sqlite3 *Database::checkedHandle() const
{
    if (!m_db)
        throw closedError();
    return m_db;
}

sqlite3 *Database::handle() const
{
    sqlite3 *db = checkedHandle();
    // Whatever the caller runs on the handle counts as a change for rows read ahead.
    ++m_conn->statements;
    return db;
}

void Database::addConnectionHook(std::function<void(sqlite3 *)> hook)
{
    connectionHooks().push_back(std::move(hook));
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
    run(db, sql.toUtf8().constData());
}

std::shared_ptr<Recordset> Database::openQuery(const QString &sql, const QVariantList &params)
{
    sqlite3 *db = checkedHandle();
    return readingAroundDamage(*m_conn, [&]() -> std::shared_ptr<Recordset> {
        ++m_conn->statements; // a query text may change rows too (RETURNING)
        OwnedStatement st(db, sql);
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

void Database::attach(const QString &filePath, const QString &alias)
{
    checkedHandle();
    if (!isPlainIdentifier(alias))
        throw DbError(DbErr::InvalidName, QStringLiteral("'%1' isn't a valid name.").arg(alias));
    // ATTACH would lay down an empty file where none exists.
    if (!QFileInfo::exists(filePath))
        throw DbError(DbErr::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(filePath));
    struct stat st;
    if (!isRegularFile(filePath, &st))
        throw notRegularFileError(filePath);
    execute(QStringLiteral("ATTACH DATABASE ? AS %1").arg(alias), {plainPath(filePath)});
}

void Database::attachReadOnly(const QString &filePath, const QString &alias)
{
    checkedHandle();
    if (!isPlainIdentifier(alias))
        throw DbError(DbErr::InvalidName, QStringLiteral("'%1' isn't a valid name.").arg(alias));
    const QFileInfo file(filePath);
    if (!file.exists())
        throw DbError(DbErr::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(filePath));
    struct stat st;
    if (!isRegularFile(filePath, &st))
        throw notRegularFileError(filePath);
    const QString uri = QStringLiteral("file:")
        + QString::fromLatin1(QUrl::toPercentEncoding(file.absoluteFilePath(), "/")) + QStringLiteral("?mode=ro");
    execute(QStringLiteral("ATTACH DATABASE ? AS %1").arg(alias), {uri});
}

void Database::detach(const QString &alias)
{
    checkedHandle();
    if (!isPlainIdentifier(alias))
        throw DbError(DbErr::InvalidName, QStringLiteral("'%1' isn't a valid name.").arg(alias));
    execute(QStringLiteral("DETACH DATABASE %1").arg(alias));
}

void Database::vacuumInto(const QString &targetPath)
{
    checkedHandle();
    execute(QStringLiteral("VACUUM INTO ?"), {plainPath(targetPath)});
}

void Database::beginTransaction()
{
    sqlite3 *db = checkedHandle();
    ++m_conn->statements;
    if (sqlite3_get_autocommit(db))
        m_txDepth = 0; // the engine ended a transaction on its own (e.g. after a failed commit)
    // A writing transaction takes the write lock at once, waiting on the busy timeout: taken
    // later, after reading, another program's writer would make it fail at once instead.
    // Where writes wait for a verdict, so does a writing transaction (holding no lock while
    // it waits); refused, the transaction can only read.
    bool writing = !m_readOnly;
    if (writing && m_txDepth == 0 && m_conn->verdict) {
        awaitVerdict(*m_conn->verdict);
        writing = m_conn->verdict->await();
    }
    if (m_txDepth == 0)
        run(db, writing ? "BEGIN IMMEDIATE" : "BEGIN");
    else
        run(db, QByteArray("SAVEPOINT tx_" + QByteArray::number(m_txDepth)).constData());
    ++m_txDepth;
}

void Database::commit()
{
    sqlite3 *db = checkedHandle();
    ++m_conn->statements;
    if (m_txDepth == 0 || sqlite3_get_autocommit(db)) {
        m_txDepth = 0;
        throw DbError(DbErr::NoTransaction,
                      QStringLiteral("You tried to commit or rollback a transaction without first "
                                     "beginning a transaction."));
    }
    if (m_txDepth == 1)
        run(db, "COMMIT");
    else
        run(db, QByteArray("RELEASE tx_" + QByteArray::number(m_txDepth - 1)).constData());
    --m_txDepth;
}

void Database::rollback()
{
    sqlite3 *db = checkedHandle();
    ++m_conn->statements;
    if (m_txDepth == 0 || sqlite3_get_autocommit(db)) {
        m_txDepth = 0;
        throw DbError(DbErr::NoTransaction,
                      QStringLiteral("You tried to commit or rollback a transaction without first "
                                     "beginning a transaction."));
    }
    if (m_txDepth == 1) {
        run(db, "ROLLBACK");
    } else {
        const QByteArray name = "tx_" + QByteArray::number(m_txDepth - 1);
        run(db, QByteArray("ROLLBACK TO " + name + "; RELEASE " + name).constData());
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
