#pragma once

// Our access layer over SQLite: a workspace opens databases; a database executes statements,
// opens query results and table cursors; failures are thrown as DbError carrying one of the
// error numbers below, which the routines test.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>
#include <QVariantList>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct sqlite3;

class Recordset;
struct DbConnection;

// Engine error numbers that the routines test.
namespace DbErr {
constexpr int NotAnIndex = 3015;        // "'X' isn't an index in this table."
constexpr int NoCurrentRecord = 3021;   // "No current record."
constexpr int DuplicateKey = 3022;      // unique index or primary key violated
constexpr int FileNotFound = 3024;      // database file missing
constexpr int ReadOnly = 3027;          // cannot update, read-only
constexpr int TableExists = 3010;       // table already exists
constexpr int CannotOpen = 3051;        // file cannot be opened
constexpr int TableNotFound = 3078;     // "... cannot find the input table ..."
constexpr int RecordDeleted = 3167;     // current row was deleted
constexpr int Busy = 3260;              // locked by another user
constexpr int FieldNotFound = 3265;     // "Item not found in this collection."
constexpr int NotADatabase = 3343;      // "Unrecognized database format"
constexpr int IndexExists = 3375;       // index of that name already exists
constexpr int FieldExists = 3380;       // "Field 'X' already exists ..." (duplicate column)
constexpr int ObjectClosed = 3420;      // object invalid or no longer set
constexpr int UpdateWithoutEdit = 3020; // Update or CancelUpdate without AddNew or Edit
constexpr int SyntaxError = 3075;       // statement the engine cannot parse
constexpr int InvalidArgument = 3001;   // "Invalid argument."
constexpr int NoCurrentIndex = 3019;    // Seek on a cursor without a current index
constexpr int NoTransaction = 3034;     // commit/rollback without BeginTrans
constexpr int TooFewParameters = 3061;  // bound values do not match the placeholders
constexpr int InvalidName = 3125;       // not a valid (alias) name
constexpr int TrailingText = 3142;      // characters after the end of the statement
constexpr int DatabaseExists = 3204;    // create over an existing file
constexpr int NotSupported = 3251;      // operation not supported for this kind of recordset
constexpr int NullNotAllowed = 3314;    // NOT NULL column left empty
constexpr int TypeConversion = 3421;    // "Data type conversion error." (text into a number column)
constexpr int GenericBase = 20000;      // others: 20000 + SQLite primary result code
} // namespace DbErr

class DbError : public std::exception
{
public:
    // description: what failed, in words a user understands where the layer has them (a full
    // disk, a file another program holds, a damaged file, each naming the file); detail: the
    // engine's own words, when the description is not them.
    DbError(int number, QString description, QString detail = QString());
    int number() const { return m_number; }
    const QString &description() const { return m_description; }
    const QString &detail() const { return m_detail; }
    // What a message shows: the description, then the engine's words in parentheses when the
    // description does not already hold them.
    QString text() const;
    const char *what() const noexcept override { return m_utf8.constData(); }

    // Maps a SQLite result code and message to an engine error.
    static DbError fromSqlite(int rc, const QString &message);

private:
    int m_number;
    QString m_description;
    QString m_detail;
    QByteArray m_utf8;
};

// A judgement on a database file that the file's writes wait for (the album's check at its
// opening, made on another thread). Until it is given, a statement that would change the file
// and a writing transaction wait for it; once writes are refused they stay refused, each such
// statement failing with 3027 and the reason. Writes allowed after a first look may be refused
// later, when a fuller look finds damage. Thread-safe.
class WriteVerdict
{
public:
    void allow();                       // once pending: writes go ahead
    void refuse(const QString &reason); // pending or allowed: writes refused for good
    // Waits for the verdict; true when writes may go ahead, otherwise reason (when given) gets
    // why not.
    bool await(QString *reason = nullptr) const;
    bool given() const;
    bool refused(QString *reason = nullptr) const; // given, and writes refused
    // call runs once the writes are refused, on the thread that refuses them (at once when they
    // are refused already), outside the verdict's lock. For a short word to another thread.
    void whenRefused(std::function<void()> call);

private:
    enum class State { Pending, Allowed, Refused };
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    State m_state = State::Pending;
    QString m_reason;
    std::vector<std::function<void()>> m_onRefused;
};

class Database : public std::enable_shared_from_this<Database>
{
public:
    // Opening never creates a file and opens only a regular file (a link to one included): a
    // folder, device or pipe is refused (3051) before anything reads it; a write-protected file
    // opens only read-only (3051 otherwise). exclusive+readOnly = read-only with an exclusive lock;
    // otherwise shared with a busy timeout and a rollback journal (a file in write-ahead-log
    // mode stays in it).
    // connect is a connection text (";pwd=..." and the like) that callers may pass; SQLite
    // files carry no password, so it is accepted and ignored.
    static std::shared_ptr<Database> open(const QString &path, bool exclusive, bool readOnly,
                                          const QString &connect = QString());
    // Lays down a new, empty database file (only for first-run installation, the album's
    // repaired copy, the address book's backup and fixtures), readable and writable by its user
    // alone (0600), never through a link in its place.
    static std::shared_ptr<Database> create(const QString &path);
    // Opens the file only to look at it: read-only, without a lock, its journal not put back
    // and its log not read (what they hold is not seen), nothing made or changed in or beside
    // it. For a first look at a file that may not be ours, or may be damaged. schemaWritable as
    // for openImage.
    static std::shared_ptr<Database> openUntouched(const QString &path, bool schemaWritable = false);
    // A connection on the bytes of a database file held in memory (a damaged file's, say, mended
    // there): whatever it runs changes only those bytes, never the file at path, which only
    // names it. Read-only as far as the layer goes (isReadOnly()). With schemaWritable the
    // file's schema may be read and mended through sqlite_master even where some of its
    // statements no longer parse; "PRAGMA writable_schema=RESET" then reads it anew.
    static std::shared_ptr<Database> openImage(const QString &path, const QByteArray &image,
                                               bool schemaWritable = false);

    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    QString path() const { return m_path; }
    bool isOpen() const { return m_db != nullptr; }
    bool isReadOnly() const { return m_readOnly; }
    // Whether this connection reads the file apart from its side files (openImage, openUntouched):
    // another connection opening the file by its path would not read what this one reads, and
    // would make side files beside it.
    bool readsApart() const { return m_apart; }
    void close(); // finalises every statement first; a closed handle throws ObjectClosed on use

    // Runs one statement whole or not at all; returns the rows this statement changed
    // (0 for table and index statements).
    int execute(const QString &sql, const QVariantList &params = {});
    // Runs a script of several statements (schema files); no parameters.
    void executeScript(const QString &sql);

    // The reading calls (openQuery, scalar) refuse a statement that would change the database
    // (ReadOnly, 3027, before it runs; a PRAGMA passes): rows are written only through
    // execute, executeScript, a prepared statement's run and a table cursor's edits.
    // Materialised result of a query: the caller may change the tables it walks.
    std::shared_ptr<Recordset> openQuery(const QString &sql, const QVariantList &params = {});
    // Live table cursor in stored order; setIndex() picks an index.
    std::shared_ptr<Recordset> openTable(const QString &table);

    // First column of the first row, or an invalid QVariant when there is no row.
    QVariant scalar(const QString &sql, const QVariantList &params = {});

    bool tableExists(const QString &table);
    bool columnExists(const QString &table, const QString &column);
    bool indexExists(const QString &table, const QString &indexName);
    // SQLite name of one of a table's indexes: "<Table>_<Index>".
    static QString sqliteIndexName(const QString &table, const QString &indexName);

    void attach(const QString &filePath, const QString &alias);
    // The same, the file opened read-only: nothing done through alias can change it.
    void attachReadOnly(const QString &filePath, const QString &alias);
    void detach(const QString &alias);
    void vacuumInto(const QString &targetPath);

    // Transactions nest: the outermost level is the transaction, each inner level a savepoint;
    // an inner commit keeps its changes for the outer one, an inner rollback undoes only its own.
    void beginTransaction();
    void commit();
    void rollback();
    bool inTransaction() const;

    // Puts the file in write-ahead-log mode, in which readers in other programs never hold a
    // writer up (the album database; never a file on removable or read-only media). True when
    // the file is in that mode now.
    bool useWriteAheadLog();
    // Back to the rollback journal, the log folded into the file and gone; this needs the only
    // connection to the file, and is false while another program has it open.
    bool useRollbackJournal();

    // The file's name now names another file than the one this connection reads (the file was
    // compacted and replaced, or moved away): a reader that wants the new file opens it anew.
    bool replacedOnDisk() const;
    // The bytes of a file (a database, its log) read through the engine's own file layer, which
    // keeps the locks this program's connections hold on it (a handle of our own, once closed,
    // would drop them). Throws the engine's error (naming the file) when it cannot be read.
    static QByteArray readFile(const QString &path);
    // What tells a change of the file by anyone, any program: its header (change counter,
    // journal kind, size in pages; read through this connection's own handle, without a lock),
    // and the identity, size and modification time of the file, its log and its journal. Two
    // stamps that differ: someone wrote the file in between.
    QByteArray changeStamp() const;
    // Keeps what the caller hands over (a lock beside the file, a check of the file) until the
    // database is closed; what was handed over last goes first.
    void holdUntilClosed(std::shared_ptr<void> held);

    // From now on this connection's writes wait for the verdict (see WriteVerdict): every
    // statement that would change the main file is held at its preparation, and a writing
    // transaction at its beginning (refused, the transaction only reads). Temporary tables and
    // attached files are not held.
    void holdWritesFor(std::shared_ptr<WriteVerdict> verdict);
    // How the window's thread waits for a verdict: wait(done, limitMs) returns true once done()
    // is true, false once limitMs have passed first. The windows set one that keeps the window
    // painting meanwhile; none: the thread blocks. The window's thread never waits inside the
    // engine, only where nothing has run yet (a statement's preparation, a transaction's
    // beginning), and never past verdictWaitLimitMs(): then the statement or transaction fails
    // (Busy, saying the album's check has not finished) with nothing done.
    static void setWindowWait(std::function<bool(const std::function<bool()> &done, int limitMs)> wait);
    static constexpr int DefaultVerdictWaitLimitMs = 20000;
    static int verdictWaitLimitMs();
    static void setVerdictWaitLimitMs(int ms); // tests; 0 or below puts the default back
    std::shared_ptr<WriteVerdict> writeVerdict() const;
    // Throws the refusal (3027) once this connection's writes are refused; for statements kept
    // across calls, which the gate at their preparation no longer sees.
    void checkWritable() const;

    // The engine's own check of the whole file: its structure, its free list and, unless
    // quick, every index against its table. Empty when the file is sound, otherwise the first
    // problems found, at most max. A file too damaged to be walked gives the engine's error as
    // its one problem. Long on a big file (the quick one reads every page once, the full one
    // looks every row up in every index): meant for a thread of its own, which interrupt() may
    // stop (then it throws).
    QStringList integrityProblems(bool quick = false, int max = 10);
    // Stops the statement under way on this connection from any thread (it fails at once).
    void interrupt();
    // Copies the named columns of the rows of `table` of source (another connection, on a
    // damaged file, say) into the same table of this one, reading the source in stored order
    // and without its indexes (a damaged file's indexes may be what is damaged); rows this file
    // refuses by its keys are passed over. Where a part of the source cannot be read (a damaged
    // page), the reading goes on from the first row past it that can be read (as a reader around
    // damage reads, see readReadableRows); complete is then false. Returns the rows copied.
    // The source is read on a connection of its own: an error read within this connection's
    // transaction would end its writing.
    qint64 copyReadableRows(Database &source, const QString &table, const QStringList &columns, bool &complete);

    // A connection that may not write (opened read-only, or its writes refused by a verdict)
    // and meets a damaged page reads on around it: from then on it reads every table as far as
    // it can still be read (the rows on a damaged page are lost to it), and nothing is written.
    // The damage it met, in the words of the error it met; empty while it met none.
    QString damageReadAround() const;

    // Whether a file lies on a local disk, where the write-ahead log's shared index works; tests
    // give their own rule. An empty rule restores the file system's answer.
    static void setLocalFileRule(std::function<bool(const QString &path)> rule);
    static bool onLocalDisk(const QString &path);

    sqlite3 *handle() const; // throws ObjectClosed when closed

    // Runs on every connection opened or created, e.g. to register SQL functions.
    static void addConnectionHook(std::function<void(sqlite3 *)> hook);

private:
    Database() = default;
    void configure(bool exclusive);
    // Lets the schema be read where a part of it does not parse (see openImage).
    void readDamagedSchema();
    // The end of a read-only opening: takes the connection db over (closed, and the error
    // thrown, when a step here fails), with the file's device and inode numbers (0 when not
    // known), reads a damaged schema with schemaWritable, then sets it up as every connection.
    void takeReadOnly(sqlite3 *db, quint64 device, quint64 inode, bool schemaWritable);
    sqlite3 *checkedHandle() const;

    sqlite3 *m_db = nullptr;
    QString m_path;
    bool m_readOnly = false;
    bool m_apart = false;
    // Shared with the recordsets so that they see the close and so that every statement
    // kept across calls is finalised with the connection.
    std::shared_ptr<DbConnection> m_conn;
    int m_txDepth = 0; // nested BeginTrans levels; inner ones are savepoints
    // The file opened, as its device and inode numbers, to see it replaced.
    quint64 m_device = 0;
    quint64 m_inode = 0;
    std::vector<std::shared_ptr<void>> m_held;
    std::mutex m_interruptMutex; // interrupt() against close()
};

using DatabasePtr = std::shared_ptr<Database>;

// Rolls back unless commit() was called.
class Transaction
{
public:
    explicit Transaction(Database &db);
    ~Transaction();
    void commit();

private:
    Database &m_db;
    bool m_done = false;
};

// The workspace: opens databases.
class Workspace
{
public:
    DatabasePtr openDatabase(const QString &path, bool exclusive, bool readOnly,
                             const QString &connect = QString())
    {
        return Database::open(path, exclusive, readOnly, connect);
    }
};

using WorkspacePtr = std::shared_ptr<Workspace>;

// Binds one value as the stored form: QDate "YYYY-MM-DD", QTime "HH:MM:SS",
// QDateTime "YYYY-MM-DD HH:MM:SS" (SQLite's own date-time text), bool -1/0, integers as
// 64-bit, a null/invalid QVariant as NULL.
QVariant toStoredValue(const QVariant &v);

// The stored date and time read back: a date from "YYYY-MM-DD" (a date-time text gives its
// date), a time of day from "HH:MM:SS" (a date-time text gives its time; parts of a second are
// dropped). NULL or an unreadable text gives an invalid value.
QDate storedDate(const QVariant &v);
QTime storedTime(const QVariant &v);
