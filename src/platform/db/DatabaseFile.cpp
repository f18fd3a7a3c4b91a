// Opening a database file, its damage and recovery: the checks before the engine opens a file,
// the connection's settings (locks, journal, mapping), the integrity check and the copy of the
// rows a damaged file can still give, the files attached beside it, and the close. The
// statements, cursors and transactions on an open connection are in Database.cpp.

#include "platform/db/Database.h"

#include "platform/db/DbConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

std::vector<std::function<void(sqlite3 *)>> &connectionHooks()
{
    static std::vector<std::function<void(sqlite3 *)>> hooks;
    return hooks;
}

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

// Throws unless the path names a file that is there and is a regular file: a pipe would hold
// the reading for good and a device (a link to /dev/zero) would be read without end, so only a
// regular file is ever handed to the engine. st gets what the path names.
void requireRegularFile(const QString &path, struct stat *st)
{
    if (!QFileInfo::exists(path))
        throw DbError(DbErr::FileNotFound, QStringLiteral("Could not find file '%1'.").arg(path));
    if (!isRegularFile(path, st))
        throw notRegularFileError(path);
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
        sqlite3_busy_timeout(db, LockWaitMs);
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
    struct stat before;
    requireRegularFile(path, &before);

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
        runFixed(db, "VACUUM");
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
    d->m_apart = true;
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
    struct stat before;
    requireRegularFile(path, &before);
    std::shared_ptr<Database> d(new Database);
    d->m_path = path;
    d->m_readOnly = true;
    d->m_apart = true;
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

QStringList Database::integrityProblems(bool quick, int max)
{
    sqlite3 *db = checkedHandle();
    ++m_conn->statements;
    QStringList problems;
    // Read page by page through the connection's own cache, never mapped whole: a mapped file
    // counts in the program's memory as far as the check has read it.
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
                                                + " NOT INDEXED WHERE rowid >= ? ORDER BY rowid"));
    OwnedStatement write(db, QString::fromUtf8("INSERT OR IGNORE INTO main." + name + " (" + list + ") VALUES (" + marks
                                               + ")"));
    const int count = int(columns.size());
    qint64 copied = 0;
    const int rc = readReadableRows(from, table.toUtf8(), read.get(), [&](sqlite3_stmt *row) {
        sqlite3_reset(write.get());
        for (int c = 0; c < count; ++c) {
            const int bound = sqlite3_bind_value(write.get(), c + 1, sqlite3_column_value(row, c + 1));
            if (bound != SQLITE_OK)
                throwSqlite(db, bound);
        }
        const int stored = sqlite3_step(write.get());
        if (stored != SQLITE_DONE)
            throwSqlite(db, stored);
        copied += sqlite3_changes64(db);
        return false;
    });
    sqlite3_reset(read.get());
    sqlite3_reset(write.get());
    // A part that cannot be read was gone around; any other error stops the copy.
    if (rc != SQLITE_DONE && rc != SQLITE_CORRUPT)
        throwSqlite(from, rc);
    complete = rc == SQLITE_DONE;
    return copied;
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
    m_conn->device = m_device;
    m_conn->inode = m_inode;
    sqlite3_busy_handler(m_db, waitForLock, m_conn.get());
    // Room for the album's indexes, so walking a cursor rereads few pages.
    runFixed(m_db, "PRAGMA cache_size=-32000");
    sqlite3_extended_result_codes(m_db, 1);
    m_conn->exclusive = exclusive;
    if (exclusive)
        runFixed(m_db, "PRAGMA locking_mode=EXCLUSIVE");

    // Cursors look at the file's change counter before every step they take from rows read
    // ahead; with the first page mapped that look costs no system call. Only on a local disk:
    // a mapped file on a network share that goes away would end the program instead of
    // reporting an engine error.
    if (!exclusive && isLocalFile(m_path))
        runFixed(m_db, "PRAGMA mmap_size=4096");
    // The first read proves the file is a database and, in exclusive mode, takes the lock.
    runFixed(m_db, "SELECT count(*) FROM sqlite_master");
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
        runFixed(m_db, "PRAGMA main.journal_mode=DELETE");
    }
    for (const auto &hook : connectionHooks())
        hook(m_db);
    // Last, so that no hook takes its place: the album's rows are guarded on every connection.
    guardConnection(*m_conn);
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
        noteWriteLock(*m_conn); // the close ends whatever it held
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

// ---------------------------------------------------------------- attached files

void Database::attach(const QString &filePath, const QString &alias)
{
    checkedHandle();
    if (!isPlainIdentifier(alias))
        throw DbError(DbErr::InvalidName, QStringLiteral("'%1' isn't a valid name.").arg(alias));
    // ATTACH would lay down an empty file where none exists.
    struct stat st;
    requireRegularFile(filePath, &st);
    execute(QStringLiteral("ATTACH DATABASE ? AS %1").arg(alias), {plainPath(filePath)});
}

void Database::attachReadOnly(const QString &filePath, const QString &alias)
{
    checkedHandle();
    if (!isPlainIdentifier(alias))
        throw DbError(DbErr::InvalidName, QStringLiteral("'%1' isn't a valid name.").arg(alias));
    const QFileInfo file(filePath);
    struct stat st;
    requireRegularFile(filePath, &st);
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
