// The SQLite access layer: opening, statements, errors, query results and live table cursors.

#include "FatCard.h"
#include "WriteProtected.h"
#include "platform/db/Database.h"
#include "platform/db/PreparedStatement.h"
#include "platform/db/Recordset.h"

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTime>

#include <sqlite3.h>

#include <cstring>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

namespace {

// A small table with an auto-number, a unique index with a case-insensitive name and a
// non-unique index whose key holds NULLs.
const char *const kSchema = R"(
CREATE TABLE Item (
    ItemID  INTEGER PRIMARY KEY AUTOINCREMENT,
    GroupID INTEGER,
    Name    TEXT COLLATE NOCASE,
    SeqNo   INTEGER,
    Note    TEXT DEFAULT 'none'
);
CREATE UNIQUE INDEX Item_Name ON Item (GroupID, Name);
CREATE INDEX Item_SeqNo ON Item (GroupID, SeqNo);
CREATE UNIQUE INDEX Item_ItemID ON Item (ItemID);
CREATE TABLE Empty (EmptyID INTEGER PRIMARY KEY AUTOINCREMENT, Label TEXT);
INSERT INTO Item (GroupID, Name, SeqNo) VALUES (1, 'beta', 2);
INSERT INTO Item (GroupID, Name, SeqNo) VALUES (1, 'Alpha', NULL);
INSERT INTO Item (GroupID, Name, SeqNo) VALUES (1, 'charlie', 1);
INSERT INTO Item (GroupID, Name, SeqNo) VALUES (2, 'delta', NULL);
INSERT INTO Item (GroupID, Name, SeqNo) VALUES (2, 'Echo', NULL);
INSERT INTO Item (GroupID, Name, SeqNo) VALUES (3, 'foxtrot', 5);
INSERT INTO Item (GroupID, Name, SeqNo) VALUES (5, 'golf', 3);
INSERT INTO Item (GroupID, Name, SeqNo) VALUES (5, 'Hotel', 3);
INSERT INTO Item (GroupID, Name, SeqNo) VALUES (NULL, 'india', NULL);
)";

// Runs f and returns the engine number it threw (0 when it did not throw).
int errorOf(const std::function<void()> &f, QString *description = nullptr)
{
    // Only DbError is caught here. Any other exception type passes through and fails the running
    // test instead of being turned into a number.
    try {
        f();
    } catch (const DbError &e) {
        // The text is written only when a DbError arrives. A QString reused for several calls
        // keeps the text of the last call that threw, so a test must look at it right after the
        // call it belongs to.
        if (description)
            *description = e.description();
        return e.number();
    }
    // Zero works as "no error" because engineNumbersStayBelow16Bits checks that engine codes turn
    // into numbers above zero.
    return 0;
}

// Turns the expected ItemIDs of a data row, which QFETCH delivers as variants, into the plain list
// type the two walk helpers return, so that QCOMPARE can set one against the other.
QList<int> ids(const QVariantList &list)
{
    QList<int> out;
    for (const QVariant &v : list)
        out << v.toInt();
    return out;
}

// Collects the ItemIDs from the first row to the end in the order of the current index. It starts
// with moveFirst, so where the cursor stood before has no influence, and it leaves the cursor past
// the last row. A caller that still needs its place has to seek again.
QList<int> walkForward(Recordset &rs)
{
    QList<int> out;
    rs.moveFirst();
    while (!rs.eof()) {
        out << rs.field(QStringLiteral("ItemID")).toInt();
        rs.moveNext();
    }
    return out;
}

// Walks from the last row to the start but prepends each number, so the result comes out in
// forward order. With the Name index it meets 8, 7, 6 and so on down to 9 and returns 9, 2, 1, 3,
// 4, 5, 6, 7, 8, which lets one expected list serve both directions.
QList<int> walkBackward(Recordset &rs)
{
    QList<int> out;
    rs.moveLast();
    while (!rs.bof()) {
        out.prepend(rs.field(QStringLiteral("ItemID")).toInt());
        rs.movePrevious();
    }
    return out;
}

} // namespace

// Qt Test calls init and cleanup around every test function, and around every data row of one, so
// each case starts with nine Item rows, an empty Empty table and m_db open for shared reading and
// writing. A test may close, replace or reset m_db; cleanup copes with each of these.
class TestDbLayer : public QObject
{
    Q_OBJECT

private:
    // One directory serves the whole run and is removed with the test object. Files of earlier
    // cases stay in it, so a case that needs a fresh file has to use a name no other case has
    // created.
    QTemporaryDir m_tmp;
    QString m_path;
    DatabasePtr m_db;

    // The table name is put into the SQL text because SQLite binds values only, not identifiers.
    // The count is read through m_db, so it includes changes of m_db's own open transaction and
    // fails once m_db is closed.
    int count(const QString &table = QStringLiteral("Item"))
    {
        return m_db->scalar(QStringLiteral("SELECT count(*) FROM ") + table).toInt();
    }

private slots:
    void init()
    {
        QVERIFY(m_tmp.isValid());
        // The counter gives items-1.db, items-2.db and so on. cleanup leaves the files in place
        // and Database::create refuses an existing file, so using a name twice would make the
        // setup of the second case fail.
        static int serial = 0;
        m_path = m_tmp.filePath(QStringLiteral("items-%1.db").arg(++serial));
        {
            // The creating handle lives only in this block. The tests then work on a connection
            // that came from Database::open, the call they are meant to exercise, and not on one
            // left over from Database::create.
            DatabasePtr created = Database::create(m_path);
            created->executeScript(QString::fromLatin1(kSchema));
        }
        // The fourth argument is a connect string with a password part. The file remains an
        // ordinary SQLite file all the same: later tests open it with the bare sqlite3 calls and
        // read or write it without giving any key.
        m_db = Database::open(m_path, false, false, QStringLiteral(";pwd=secret;"));
    }

    void cleanup()
    {
        // A test may already have reset m_db, hence the null check. It may also have closed it
        // without a reset, and then the second close does nothing, which
        // closedHandleThrowsInsteadOfCrashing verifies.
        if (m_db)
            m_db->close();
        m_db.reset();
    }

    // ------------------------------------------------------------ reads write nothing

    // The reading calls run only statements that change nothing: a write handed to one, however
    // it is spelt, fails before it runs and leaves every row as it was, so that only the
    // writing calls (execute, a prepared statement's run, a cursor's edits) write rows.
    void readingCallsRefuseWrites_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("refused");
        QTest::newRow("update") << "UPDATE Item SET Note = 'x'" << true;
        // The leading comment and the lower-case verb defeat a check that only compares the first
        // word of the text with a list of writing verbs.
        QTest::newRow("delete, after a comment") << "/* only a look */ delete from Item" << true;
        QTest::newRow("insert returning a row") << "INSERT INTO Empty (Label) VALUES ('x') RETURNING EmptyID" << true;
        // The statement begins with WITH, as many plain queries do, and still deletes. Only what
        // the whole statement does can tell it from a read.
        QTest::newRow("delete under a common table") << "WITH gone AS (SELECT 1) DELETE FROM Item" << true;
        QTest::newRow("replace") << "REPLACE INTO Empty (EmptyID, Label) VALUES (1, 'x')" << true;
        // VACUUM INTO leaves the open database as it is but writes a new file, so it counts as a
        // write here. The target is a path inside the temporary directory, and the test looks
        // afterwards whether the file has appeared.
        QTest::newRow("a copy of the file") << "VACUUM INTO '" + m_tmp.filePath(QStringLiteral("copy.db")) + "'" << true;
        QTest::newRow("a select") << "SELECT count(*) FROM Item" << false;
        QTest::newRow("a pragma that reads") << "PRAGMA integrity_check" << false;
        QTest::newRow("the journal's mode read") << "PRAGMA journal_mode" << false;
    }

    void readingCallsRefuseWrites()
    {
        QFETCH(QString, sql);
        QFETCH(bool, refused);
        // The snapshot joins Name and Note of every row, for example "betanone" for the first. An
        // UPDATE of Note changes it just as a lost row does, which a bare row count would not
        // show.
        const QString before = m_db->scalar(QStringLiteral("SELECT group_concat(Name || Note, ',') FROM Item")).toString();
        const int expected = refused ? int(DbErr::ReadOnly) : 0;
        QCOMPARE(errorOf([&] { m_db->openQuery(sql); }), expected);
        QCOMPARE(errorOf([&] { m_db->scalar(sql); }), expected);
        // Preparing and running both happen inside the guarded function, so the refusal may come
        // from the constructor or from scalar; either way the number must be the same as for
        // openQuery and m_db->scalar.
        QCOMPARE(errorOf([&] {
                     PreparedStatement statement(*m_db, sql);
                     statement.scalar({});
                 }),
                 expected);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT group_concat(Name || Note, ',') FROM Item")).toString(), before);
        // The INSERT with RETURNING and the REPLACE aim at the table Empty, which the snapshot of
        // Item does not cover. Its count of zero proves that neither stored a row in any of the
        // three refused calls.
        QCOMPARE(count(QStringLiteral("Empty")), 0);
        QVERIFY(!QFileInfo::exists(m_tmp.filePath(QStringLiteral("copy.db"))));
        // The writing call runs it.
        if (refused && !sql.startsWith(QLatin1String("VACUUM")))
            QVERIFY(m_db->execute(sql) >= 1);
    }

    // ------------------------------------------------------------ opening

    void openMissingFileFailsAndCreatesNothing_data()
    {
        QTest::addColumn<bool>("exclusive");
        QTest::addColumn<bool>("readOnly");
        QTest::newRow("shared read-write") << false << false;
        QTest::newRow("shared read-only") << false << true;
        QTest::newRow("exclusive read-only") << true << true;
    }
    void openMissingFileFailsAndCreatesNothing()
    {
        QFETCH(bool, exclusive);
        QFETCH(bool, readOnly);
        const QString missing = m_tmp.filePath(QStringLiteral("missing.mdb"));
        QString text;
        // The message is checked for the file's name as well as the number, because the text is
        // what tells a user which file was missing.
        QCOMPARE(errorOf([&] { Database::open(missing, exclusive, readOnly); }, &text), DbErr::FileNotFound);
        QVERIFY(text.contains(QLatin1String("missing.mdb")));
        // Opening a missing path can create an empty file in SQLite when the create flag is given.
        // A leftover file would make the next attempt to open it look like a success, so the path
        // must still be free afterwards.
        QVERIFY(!QFileInfo::exists(missing));
    }

    void writeProtectedFileOpensOnlyReadOnly()
    {
        // The setup connection is closed before the protection goes on, so that no handle opened
        // for writing earlier is still in use when the file is opened again.
        m_db->close();
        WriteProtected guard(m_path);
        // Some file systems or accounts ignore write protection. The case is then skipped, since
        // an open that succeeds there would say nothing about this layer.
        if (!guard.active())
            QSKIP("this file system cannot write-protect the file");
        QString text;
        QCOMPARE(errorOf([&] { Database::open(m_path, false, false); }, &text), DbErr::CannotOpen);
        QVERIFY2(text.contains(QLatin1String("write-protected")), qPrintable(text));
        m_db = Database::open(m_path, true, true);
        QVERIFY(m_db->isReadOnly());
        QCOMPARE(count(), 9);
        // The handle is closed while the guard is still in scope. cleanup later closes the same
        // object once more, which does nothing.
        m_db->close();
    }

    void openFileThatIsNoDatabase()
    {
        const QString path = m_tmp.filePath(QStringLiteral("text.mdb"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The content matters. SQLite takes a file of zero length for a new, empty database,
        // whereas these 4096 bytes lack the header text a database file starts with, and so the
        // error is NotADatabase.
        f.write(QByteArray(4096, 'x'));
        f.close();
        QCOMPARE(errorOf([&] { Database::open(path, false, false); }), DbErr::NotADatabase);
    }

    void createRefusesExistingFile()
    {
        QCOMPARE(errorOf([&] { Database::create(m_path); }), DbErr::DatabaseExists);
        // The nine rows are still there through the connection that was open all along, so the
        // refused create neither emptied nor replaced the file.
        QCOMPARE(count(), 9);
    }

    void connectionHooksRunOnEveryOpen()
    {
        // The hook is registered on the class, not on one connection, and stays for the rest of
        // the run. The static flag keeps a repeated run of this test from registering it a second
        // time.
        static bool added = false;
        if (!added) {
            Database::addConnectionHook([](sqlite3 *db) {
                // The lambdas capture nothing, so they convert to the plain function pointers
                // SQLite's C interface asks for. The function exists only on the connection it is
                // registered on, which is why the registration has to happen anew for each opened
                // database.
                sqlite3_create_function(
                    db, "twice", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr,
                    [](sqlite3_context *ctx, int, sqlite3_value **argv) {
                        sqlite3_result_int64(ctx, 2 * sqlite3_value_int64(argv[0]));
                    },
                    nullptr, nullptr);
            });
            added = true;
        }
        // m_db was opened in init, before the hook was added, so a new connection is needed to see
        // the hook at work. Its query returns 2 * 21 = 42.
        DatabasePtr other = Database::open(m_path, false, true);
        QCOMPARE(other->scalar(QStringLiteral("SELECT twice(21)")).toInt(), 42);
    }

    void closedHandleThrowsInsteadOfCrashing()
    {
        // Both recordsets are opened before the database closes, because closing has to close them
        // too. That includes the query, although its rows are already in memory and could still be
        // read.
        RecordsetPtr cursor = m_db->openTable(QStringLiteral("Item"));
        RecordsetPtr query = m_db->openQuery(QStringLiteral("SELECT * FROM Item"));
        m_db->close();
        QVERIFY(!m_db->isOpen());
        m_db->close(); // a second close is harmless
        QCOMPARE(errorOf([&] { m_db->execute(QStringLiteral("DELETE FROM Item")); }), DbErr::ObjectClosed);
        QCOMPARE(errorOf([&] { m_db->openQuery(QStringLiteral("SELECT 1")); }), DbErr::ObjectClosed);
        QCOMPARE(errorOf([&] { m_db->openTable(QStringLiteral("Item")); }), DbErr::ObjectClosed);
        // The raw handle is refused as well, so no caller can pass a closed connection on to the
        // sqlite3 functions.
        QCOMPARE(errorOf([&] { m_db->handle(); }), DbErr::ObjectClosed);
        QCOMPARE(errorOf([&] { m_db->beginTransaction(); }), DbErr::ObjectClosed);
        QCOMPARE(errorOf([&] { cursor->moveNext(); }), DbErr::ObjectClosed);
        QCOMPARE(errorOf([&] { cursor->field(QStringLiteral("Name")); }), DbErr::ObjectClosed);
        QCOMPARE(errorOf([&] { cursor->seek(QStringLiteral("="), {1}); }), DbErr::ObjectClosed);
        QCOMPARE(errorOf([&] { query->field(0); }), DbErr::ObjectClosed);
        QCOMPARE(errorOf([&] { query->moveNext(); }), DbErr::ObjectClosed);
        QVERIFY(!cursor->isOpen());
        QVERIFY(!query->isOpen());
        // The database object going away first changes nothing for the recordsets.
        m_db.reset();
        // The cursor outlives the last use of m_db here. It must still answer with ObjectClosed
        // and not reach into a database object that is gone.
        QCOMPARE(errorOf([&] { cursor->eof(); }), DbErr::ObjectClosed);
    }

    void closedRecordsetThrows()
    {
        RecordsetPtr cursor = m_db->openTable(QStringLiteral("Item"));
        cursor->close();
        QVERIFY(!cursor->isOpen());
        QCOMPARE(errorOf([&] { cursor->moveNext(); }), DbErr::ObjectClosed);
        RecordsetPtr query = m_db->openQuery(QStringLiteral("SELECT * FROM Item"));
        query->close();
        QCOMPARE(errorOf([&] { query->field(0); }), DbErr::ObjectClosed);
    }

    void exclusiveReadOnlyRefusesWrites()
    {
        // The shared connection from init goes first, since the exclusive opening that follows
        // must not compete with a second connection on the same file.
        m_db->close();
        m_db = Database::open(m_path, true, true);
        QVERIFY(m_db->isReadOnly());
        QCOMPARE(count(), 9);
        QCOMPARE(errorOf([&] { m_db->execute(QStringLiteral("UPDATE Item SET Note = 'x'")); }), DbErr::ReadOnly);
        RecordsetPtr cursor = m_db->openTable(QStringLiteral("Item"));
        // addNew and setField succeed even on a read-only database, as they only fill a pending
        // row in memory. The refusal comes at update, the first step that would write.
        cursor->addNew();
        cursor->setField(QStringLiteral("Name"), QStringLiteral("new"));
        QCOMPARE(errorOf([&] { cursor->update(); }), DbErr::ReadOnly);
        QCOMPARE(count(), 9);

        // The lock is held from the opening on: another connection cannot write meanwhile.
        sqlite3 *other = nullptr;
        // Opening succeeds in spite of the lock, because SQLite touches the file's locks only when
        // a statement runs. No busy timeout is set on this bare connection, so the next call
        // returns SQLITE_BUSY at once instead of waiting.
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(m_path).constData(), &other, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "UPDATE Item SET Note = 'x'", nullptr, nullptr, nullptr), SQLITE_BUSY);
        m_db->close();
        // The same statement on the same connection now succeeds. That shows the lock was the only
        // obstacle, and that close gives it up.
        QCOMPARE(sqlite3_exec(other, "UPDATE Item SET Note = 'x'", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(other);
    }

    // A file kept with a write-ahead log stays in that mode when opened, so a reader in another
    // program never holds its writes up; others keep the rollback journal.
    void sharedOpeningKeepsTheFilesJournalMode()
    {
        // "delete" is SQLite's name for its default rollback journal, which is deleted at the end
        // of each transaction.
        QCOMPARE(m_db->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
        // SQLite switches a file to the write-ahead log only when it can lock the whole file for
        // itself, so the layer's connection is closed before the bare one makes the change.
        m_db->close();
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(m_path).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        QCOMPARE(sqlite3_exec(raw, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        // The log mode is recorded in the file itself, unlike the other journal modes. The new
        // connection therefore finds it without asking for it, provided that opening does not set
        // a mode of its own.
        m_db = Database::open(m_path, false, false);
        QCOMPARE(m_db->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    }

    // ------------------------------------------------------------ statements

    void executeReturnsTheStatementsOwnCount_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<int>("expected");
        // This statement changes all nine rows first, because SQLite's change counter is set only
        // by INSERT, UPDATE and DELETE. After it, a CREATE TABLE leaves the counter at 9, and a
        // layer that simply returned the counter would report 9 where 0 is right.
        const QString changeAll = QStringLiteral("UPDATE Item SET Note = 'y'");
        QTest::newRow("update matching none") << changeAll << "UPDATE Item SET Note = 'x' WHERE GroupID = 99"
                                              << QVariantList() << 0;
        QTest::newRow("update matching three") << QString() << "UPDATE Item SET Note = ? WHERE GroupID = ?"
                                               << QVariantList{QStringLiteral("x"), 1} << 3;
        QTest::newRow("create table after update") << changeAll << "CREATE TABLE Extra (A INTEGER)"
                                                   << QVariantList() << 0;
        QTest::newRow("create index after update") << changeAll << "CREATE INDEX Item_Note ON Item (Note)"
                                                   << QVariantList() << 0;
        QTest::newRow("add column after update") << changeAll << "ALTER TABLE Item ADD COLUMN Extra TEXT"
                                                 << QVariantList() << 0;
        QTest::newRow("delete two") << QString() << "DELETE FROM Item WHERE GroupID = ?" << QVariantList{2} << 2;
        // Group 9 is unused, so the three copied names cannot collide in the unique index over
        // group and name, and the count is that of the rows in group 1.
        QTest::newRow("insert select") << QString()
                                       << "INSERT INTO Item (GroupID, Name) SELECT 9, Name FROM Item WHERE GroupID = 1"
                                       << QVariantList() << 3;
        // Text after the semicolon is accepted as long as it holds no further statement. A second
        // statement is refused with TrailingText in failingStatementsChangeNothing.
        QTest::newRow("trailing semicolon and comment") << QString() << "DELETE FROM Item WHERE GroupID = 5; -- done"
                                                        << QVariantList() << 2;
        QTest::newRow("select runs and changes nothing") << changeAll << "SELECT * FROM Item" << QVariantList() << 0;
    }
    void executeReturnsTheStatementsOwnCount()
    {
        QFETCH(QString, before);
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(int, expected);
        // Rows without a preparing statement skip this step. For the others the count of 9
        // confirms that the change counter really holds a stale value before the statement under
        // test runs.
        if (!before.isEmpty())
            QCOMPARE(m_db->execute(before), 9);
        QCOMPARE(m_db->execute(sql, params), expected);
    }

    void failingStatementsChangeNothing_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("text");
        QTest::newRow("duplicate key, differing only in case")
            << "INSERT INTO Item (GroupID, Name) VALUES (1, 'ALPHA')" << int(DbErr::DuplicateKey) << "UNIQUE";
        // Group 7 with the name 'x' is free, so the only clash is the ItemID 3. The error must be
        // the same DuplicateKey as for a clash in an index over other columns.
        QTest::newRow("duplicate primary key") << "INSERT INTO Item (ItemID, GroupID, Name) VALUES (3, 7, 'x')"
                                               << int(DbErr::DuplicateKey) << "";
        // The names delta and Echo would be new in group 1, only charlie is taken. One duplicate
        // must undo the whole statement, whichever of the three rows was inserted first.
        QTest::newRow("insert-select meeting one duplicate")
            << "INSERT INTO Item (GroupID, Name) SELECT 1, Name FROM Item WHERE ItemID IN (4, 5, 3)"
            << int(DbErr::DuplicateKey) << "";
        // All three rows of group 1 would get the same name. Rows already renamed when the clash
        // is found have to go back to their old names.
        QTest::newRow("update making a duplicate") << "UPDATE Item SET Name = 'alpha' WHERE GroupID = 1"
                                                   << int(DbErr::DuplicateKey) << "";
        QTest::newRow("missing table in select") << "SELECT * FROM Nowhere" << int(DbErr::TableNotFound)
                                                 << "cannot find the input table or query 'Nowhere'";
        QTest::newRow("missing table in update") << "UPDATE Nowhere SET A = 1" << int(DbErr::TableNotFound)
                                                 << "cannot find";
        // Column names compare without case in SQLite, so "name" meets the existing Name. The next
        // row does the same with a table name.
        QTest::newRow("existing column") << "ALTER TABLE Item ADD COLUMN name TEXT" << int(DbErr::FieldExists)
                                         << "duplicate column";
        QTest::newRow("existing table") << "CREATE TABLE item (A)" << int(DbErr::TableExists) << "already exists";
        QTest::newRow("existing index") << "CREATE INDEX Item_Name ON Item (Note)" << int(DbErr::IndexExists)
                                        << "already exists";
        QTest::newRow("syntax") << "DELET FROM Item" << int(DbErr::SyntaxError) << "syntax error";
        QTest::newRow("unknown column") << "UPDATE Item SET Nowhere = 1" << int(DbErr::FieldNotFound) << "Nowhere";
        // The first statement is valid and would delete a row on its own. The text is refused as a
        // whole before anything runs, so the count must stay 9 and not fall to 8.
        QTest::newRow("two statements") << "DELETE FROM Item WHERE ItemID = 1; DELETE FROM Item"
                                        << int(DbErr::TrailingText) << "";
        // The placeholder gets no value, since the test calls execute without parameters. SQLite
        // itself would treat it as NULL, match no row and report success; the layer turns the
        // missing value into an error.
        QTest::newRow("values without placeholders") << "DELETE FROM Item WHERE ItemID = ?"
                                                     << int(DbErr::TooFewParameters) << "";
    }
    void failingStatementsChangeNothing()
    {
        QFETCH(QString, sql);
        QFETCH(int, number);
        QFETCH(QString, text);
        // ifnull is needed for the row of india. Joining text with a NULL group gives NULL, and
        // group_concat leaves NULLs out, so a change to that row would go unseen.
        const QString before = m_db->openQuery(QStringLiteral("SELECT group_concat(ItemID || Name || ifnull(GroupID, '-'), ',') FROM Item"))
                                   ->field(0)
                                   .toString();
        QString description;
        QCOMPARE(errorOf([&] { m_db->execute(sql); }, &description), number);
        QVERIFY(!description.isEmpty());
        QVERIFY2(description.contains(text), qPrintable(description));
        QCOMPARE(count(), 9);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT group_concat(ItemID || Name || ifnull(GroupID, '-'), ',') FROM Item")).toString(),
                 before);
    }

    void engineNumbersStayBelow16Bits()
    {
        // The second half of the list holds extended codes, which carry the primary code in the
        // low byte and the detail above it: SQLITE_IOERR_SHORT_READ is 10 + 2 * 256 = 522. They
        // have to stay in range as the primary codes do.
        for (int rc : {SQLITE_ERROR, SQLITE_INTERNAL, SQLITE_IOERR, SQLITE_CORRUPT, SQLITE_FULL, SQLITE_MISMATCH,
                       SQLITE_CONSTRAINT_CHECK, SQLITE_IOERR_SHORT_READ, SQLITE_BUSY_SNAPSHOT, SQLITE_LOCKED_SHAREDCACHE}) {
            const DbError e = DbError::fromSqlite(rc, QStringLiteral("message"));
            QVERIFY(e.number() > 0 && e.number() < 32768);
            QCOMPARE(e.description(), QStringLiteral("message"));
        }
        // A lock held by another connection and a conflict within a shared cache have different
        // codes in SQLite. Callers get one number for both, so they need only one test for "try
        // again later".
        QCOMPARE(DbError::fromSqlite(SQLITE_BUSY, QStringLiteral("database is locked")).number(), DbErr::Busy);
        QCOMPARE(DbError::fromSqlite(SQLITE_LOCKED, QStringLiteral("database table is locked")).number(), DbErr::Busy);
    }

    void storedValueForms_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("text");
        QTest::newRow("date") << QVariant(QDate(2004, 3, 5)) << "text" << "2004-03-05";
        QTest::newRow("time") << QVariant(QTime(8, 5, 9)) << "text" << "08:05:09";
        // Date and time are joined by a blank, not by the T that Qt's ISO format puts there. Text
        // in this form sorts in order of time, and SQLite's own date functions accept it.
        QTest::newRow("date-time") << QVariant(QDateTime(QDate(2004, 3, 5), QTime(23, 1, 2))) << "text"
                                   << "2004-03-05 23:01:02";
        // True is stored as -1, not as the 1 SQLite uses for its own comparisons. A condition that
        // compares such a column with 1 finds nothing; testing for "not 0" works for both.
        QTest::newRow("true") << QVariant(true) << "integer" << "-1";
        QTest::newRow("false") << QVariant(false) << "integer" << "0";
        QTest::newRow("int") << QVariant(7) << "integer" << "7";
        // The value is widened before the shift, as shifting a 32-bit int by 40 is undefined. The
        // result, 1099511627776, does not fit 32 bits and so shows whether the value is bound with
        // its full width.
        QTest::newRow("int64") << QVariant(qint64(1) << 40) << "integer" << "1099511627776";
        QTest::newRow("double") << QVariant(2.5) << "real" << "2.5";
        // The apostrophe would end a quoted literal and the ë is more than one byte in UTF-8. Both
        // must come back unchanged because the value is bound and never pasted into the SQL.
        QTest::newRow("text") << QVariant(QStringLiteral("Zoë's")) << "text" << "Zoë's";
        QTest::newRow("bytes") << QVariant(QByteArray("ab")) << "blob" << "ab";
        QTest::newRow("null") << QVariant() << "null" << "";
    }
    void storedValueForms()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, type);
        QFETCH(QString, text);
        // typeof reports the storage class the value was bound with, before any column could
        // convert it. The cast that follows then checks the content itself.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT typeof(?)"), {value}).toString(), type);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT CAST(? AS TEXT)"), {value}).toString(), text);
    }

    void catalogQueries()
    {
        QVERIFY(m_db->tableExists(QStringLiteral("ITEM")));
        QVERIFY(!m_db->tableExists(QStringLiteral("Nowhere")));
        QVERIFY(m_db->columnExists(QStringLiteral("Item"), QStringLiteral("seqno")));
        QVERIFY(!m_db->columnExists(QStringLiteral("Item"), QStringLiteral("Nowhere")));
        // The caller gives the short index name. The layer joins it to the table's name, as the
        // call to sqliteIndexName shows below, so "Name" on Item stands for the index Item_Name.
        QVERIFY(m_db->indexExists(QStringLiteral("Item"), QStringLiteral("Name")));
        QVERIFY(m_db->indexExists(QStringLiteral("Item"), QStringLiteral("PrimaryKey"))); // the auto-number
        QVERIFY(!m_db->indexExists(QStringLiteral("Item"), QStringLiteral("Note")));
        // Item has an index of this name and Empty has not, so the answer must depend on the table
        // and not only on the index name.
        QVERIFY(!m_db->indexExists(QStringLiteral("Empty"), QStringLiteral("Name")));
        QCOMPARE(Database::sqliteIndexName(QStringLiteral("Photo"), QStringLiteral("PicName")), QStringLiteral("Photo_PicName"));
        // A query without any row yields an invalid QVariant. That is how a caller tells "no such
        // row" from a row holding 0.
        QVERIFY(!m_db->scalar(QStringLiteral("SELECT 1 WHERE 0")).isValid());
    }

    void transactions()
    {
        m_db->beginTransaction();
        QVERIFY(m_db->inTransaction());
        m_db->execute(QStringLiteral("DELETE FROM Item WHERE GroupID = 1"));
        // SQLite has no nested BEGIN, so an inner transaction needs a means of its own to be
        // undone separately. The rollback below it undoes just the two rows of group 2: 9 - 3 = 6
        // rows are left, and the outer rollback brings back all nine.
        m_db->beginTransaction(); // nested
        m_db->execute(QStringLiteral("DELETE FROM Item WHERE GroupID = 2"));
        m_db->rollback();
        QCOMPARE(count(), 6);
        m_db->rollback();
        QVERIFY(!m_db->inTransaction());
        QCOMPARE(count(), 9);
        {
            // The guard rolls back when it goes out of scope without a commit. A step that throws
            // or returns early inside such a block therefore leaves the file as it was.
            Transaction tx(*m_db);
            m_db->execute(QStringLiteral("DELETE FROM Item"));
        } // not committed: rolled back
        QCOMPARE(count(), 9);
        {
            Transaction tx(*m_db);
            m_db->execute(QStringLiteral("DELETE FROM Item WHERE GroupID = 5"));
            tx.commit();
        }
        QCOMPARE(count(), 7);
        // A commit without an open transaction is an error and not a silent no-op, so an
        // unbalanced call shows up where it is made.
        QCOMPARE(errorOf([&] { m_db->commit(); }), DbErr::NoTransaction);
    }

    // Another program holds the write lock: every write, on the window's thread or a worker,
    // a transaction or a single statement, gives up within about a second and says the file is
    // in use, naming no program (which one holds it cannot be known).
    void writeWhileAnotherProgramHoldsTheLock_data()
    {
        QTest::addColumn<bool>("worker");
        QTest::addColumn<bool>("transaction");
        QTest::newRow("window thread, single statement") << false << false;
        QTest::newRow("window thread, transaction") << false << true;
        QTest::newRow("worker, single statement") << true << false;
        QTest::newRow("worker, transaction") << true << true;
    }

    void writeWhileAnotherProgramHoldsTheLock()
    {
        QFETCH(bool, worker);
        QFETCH(bool, transaction);
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(m_path).constData(), &other), SQLITE_OK);
        // The QCOMPARE and QVERIFY macros return from the function when they fail. The guard
        // releases the lock and the handle on those paths too; on the normal path its ROLLBACK
        // finds no transaction and the result is ignored.
        const auto closeOther = qScopeGuard([other] {
            sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
            sqlite3_close(other);
        });
        // IMMEDIATE takes the write lock at the start. A plain BEGIN would take it only at the
        // first write, and m_db could then get its delete through.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        int number = 0;
        QString said;
        qint64 stood = 0;
        // The lambda only records its results, and all checks are made after it has ended. It may
        // run on a worker, where a failing check could return only from the lambda and not from
        // the test; join makes the recorded values ready to read.
        const auto write = [&] {
            QElapsedTimer clock;
            clock.start();
            number = errorOf([&] {
                if (transaction) {
                    Transaction tx(*m_db);
                    m_db->execute(QStringLiteral("DELETE FROM Item WHERE GroupID = 5"));
                    tx.commit();
                } else {
                    m_db->execute(QStringLiteral("DELETE FROM Item WHERE GroupID = 5"));
                }
            }, &said);
            // The time is taken inside the lambda, so starting and joining the worker thread is
            // not counted against the limit.
            stood = clock.elapsed();
        };
        if (worker)
            std::thread(write).join();
        else
            write();
        QCOMPARE(number, DbErr::Busy);
        // The write's own time: the wait of a second, with margin.
        QVERIFY2(stood < 2500, qPrintable(QString::number(stood)));
        QVERIFY2(said.contains(QLatin1String("in use")), qPrintable(said));
        QVERIFY2(!said.contains(QLatin1String("album program")) && !said.contains(QLatin1String("screen saver")),
                 qPrintable(said));
        // The other program's transaction is ended before the count, so the check does not depend
        // on the lock. Nine rows remain: the delete that gave up has left nothing behind.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        QCOMPARE(count(), 9);
    }

    // Another of the program's own connections holds the write lock for its normal stretch (the
    // scan's cataloguing writes its rows together about every second, and finishes the folder
    // under way first): a write of ours begun meanwhile, on the window's thread or a worker, a
    // transaction or a single statement, waits for it and is done, never said to be blocked by
    // "another program".
    void writeWhileOurOwnWorkHoldsTheLock_data()
    {
        QTest::addColumn<bool>("worker");
        QTest::addColumn<bool>("transaction");
        QTest::addColumn<bool>("wal");
        QTest::newRow("window thread, single statement") << false << false << false;
        QTest::newRow("window thread, transaction") << false << true << false;
        QTest::newRow("worker, single statement") << true << false << false;
        QTest::newRow("worker, transaction") << true << true << false;
        QTest::newRow("worker, transaction, write-ahead log") << true << true << true;
        QTest::newRow("window thread, single statement, write-ahead log") << false << false << true;
    }

    void writeWhileOurOwnWorkHoldsTheLock()
    {
        QFETCH(bool, worker);
        QFETCH(bool, transaction);
        QFETCH(bool, wal);
        if (wal)
            QCOMPARE(m_db->scalar(QStringLiteral("PRAGMA journal_mode=WAL")).toString().toLower(), QStringLiteral("wal"));
        // Our other work: its own connection, a transaction held a stretch longer than a lock
        // another program holds is waited for.
        std::promise<void> holding;
        // The holder opens its own connection inside its thread, through Database::open. A bare
        // sqlite3 connection would count as another program, as in the test before, and the write
        // would give up after about a second.
        std::thread holder([this, &holding] {
            DatabasePtr own = Database::open(m_path, false, false);
            own->beginTransaction();
            own->execute(QStringLiteral("INSERT INTO Item (GroupID, Name, SeqNo) VALUES (7, 'catalogued', 1)"));
            // The promise is fulfilled only after the INSERT, when the write lock is certainly
            // held. Signalled any earlier, the main thread's write could come first and the test
            // would pass without any wait.
            holding.set_value();
            // 1800 ms is longer than the wait of about a second for another program, so the write
            // succeeds only if the layer grants its own connections more time.
            std::this_thread::sleep_for(std::chrono::milliseconds(1800));
            own->commit();
            own->close();
        });
        holding.get_future().wait();
        int number = 0;
        QString said;
        const auto write = [&] {
            number = errorOf([&] {
                if (transaction) {
                    Transaction tx(*m_db);
                    m_db->execute(QStringLiteral("DELETE FROM Item WHERE GroupID = 5"));
                    tx.commit();
                } else {
                    m_db->execute(QStringLiteral("DELETE FROM Item WHERE GroupID = 5"));
                }
            }, &said);
        };
        if (worker)
            std::thread(write).join();
        else
            write();
        // The thread is joined before the first check. A failing check returns at once, and
        // destroying a thread that can still be joined ends the whole process.
        holder.join();
        QVERIFY2(number == 0, qPrintable(QStringLiteral("%1: %2").arg(number).arg(said)));
        // The other work's row and this write's change are both in.
        QCOMPARE(count(), 8);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT COUNT(*) FROM Item WHERE GroupID = 7")).toInt(), 1);
    }

    // Our own work holding the write lock past the window's longer wait (seconds, not a stretch
    // of its normal work): the window's write gives up then, and says that another task of this
    // program is writing the file, not another program.
    void ownWorkHeldPastTheWindowsWait()
    {
        // One promise tells the test that the lock is held, the other tells the holder to let go.
        // The lock thus outlasts the write however long the layer waits, with no sleep to tune.
        std::promise<void> holding;
        std::promise<void> release;
        std::thread holder([this, &holding, &release] {
            DatabasePtr own = Database::open(m_path, false, false);
            own->beginTransaction();
            own->execute(QStringLiteral("INSERT INTO Item (GroupID, Name, SeqNo) VALUES (7, 'catalogued', 1)"));
            holding.set_value();
            release.get_future().wait();
            own->commit();
            own->close();
        });
        holding.get_future().wait();
        QString said;
        // The write runs on the main thread and returns only once the wait is used up. The holder
        // is released after that, so success is impossible and the number must be Busy.
        const int number = errorOf([&] { m_db->execute(QStringLiteral("DELETE FROM Item WHERE GroupID = 5")); }, &said);
        release.set_value();
        holder.join();
        QCOMPARE(number, DbErr::Busy);
        QVERIFY2(said.contains(QLatin1String("another task of this program")) && !said.contains(QLatin1String("another program")),
                 qPrintable(said));
        // The holder's row is committed and the write that gave up deleted nothing: 9 + 1 = 10.
        QCOMPARE(count(), 10);
    }

    // A file on a FAT camera card (FUSE) is kept with a rollback journal. A transaction rolled back
    // there, a step that failed after its first write (a name the card refused, say), leaves the
    // connection reading the rows as the file holds them: the card's driver does not give the
    // journal back as it was written, so the pages the rollback would put back are read from the
    // file again. Before, the connection went on reading its own undone change, and the next
    // change of that row found the file "damaged".
    void rolledBackOnAFatCard_data()
    {
        QTest::addColumn<bool>("copyBeside"); // a file written beside meanwhile, as a rename's copy
        QTest::newRow("transaction") << false;
        QTest::newRow("transaction, a copy written beside") << true;
    }

    void rolledBackOnAFatCard()
    {
        QFETCH(bool, copyBeside);
        FatCard card;
        // Without a FAT card to mount, the case is skipped with the reason the helper gives, since
        // a folder on an ordinary file system would not show the behaviour under test.
        if (!card.ok())
            QSKIP(qPrintable(card.why()));
        const QString path = card.path() + QStringLiteral("/items.db");
        {
            DatabasePtr created = Database::create(path);
            created->executeScript(QString::fromLatin1(kSchema));
        }
        DatabasePtr db = Database::open(path, false, false);
        // Locals are destroyed in reverse order, so the database is closed before the FatCard
        // object goes, also when a check returns early.
        const auto closed = qScopeGuard([&db] { db->close(); });
        const QString before = db->scalar(QStringLiteral("SELECT group_concat(Name) FROM Item")).toString();
        {
            Transaction tx(*db);
            // Three names change, so the transaction has really written before it is abandoned. A
            // transaction without a write would have nothing to put back.
            db->execute(QStringLiteral("UPDATE Item SET Name = Name || ' renamed' WHERE GroupID = 1"));
            if (copyBeside) {
                QFile copy(card.path() + QStringLiteral("/.mnemora-0badf00d.part"));
                QVERIFY(copy.open(QIODevice::WriteOnly));
                // The file is written and removed while the transaction is open, so the card sees
                // other traffic between the journal's writing and its reading back.
                copy.write(QByteArray(20000, 'x'));
                copy.close();
                QVERIFY(copy.remove());
            }
            // The step fails here: the transaction is rolled back.
        }
        // The comparison uses the same connection that did the change. A fresh one would read the
        // file anew and could not show pages wrongly kept in this connection's memory.
        QCOMPARE(db->scalar(QStringLiteral("SELECT group_concat(Name) FROM Item")).toString(), before);
        // The row's next change goes through.
        db->execute(QStringLiteral("UPDATE Item SET Name = 'alpha two' WHERE Name = 'Alpha'"));
        // The name column compares without case, but 'alpha two' is a new value, so the count of 1
        // proves that the update found the restored 'Alpha' and was stored.
        QCOMPARE(db->scalar(QStringLiteral("SELECT COUNT(*) FROM Item WHERE Name = 'alpha two'")).toInt(), 1);
    }

    void attachMissingFileIsRefusedAndNotCreated()
    {
        const QString missing = m_tmp.filePath(QStringLiteral("other.mdb"));
        // SQLite's ATTACH can create a missing file and report success, which would hide a wrong
        // path behind an empty database. The layer reports the missing file instead.
        QCOMPARE(errorOf([&] { m_db->attach(missing, QStringLiteral("other")); }), DbErr::FileNotFound);
        QVERIFY(!QFileInfo::exists(missing));
        // The schema name becomes part of the SQL text, as it cannot be bound, so only a plain
        // name is let through. The file does exist here, so the error can come only from the name.
        QCOMPARE(errorOf([&] { m_db->attach(m_path, QStringLiteral("x; DROP TABLE Item")); }), DbErr::InvalidName);
        QCOMPARE(count(), 9);
    }

    void attachedInsertAndCompaction()
    {
        // A second file whose name holds an apostrophe and a blank: it goes in as a bound value.
        const QString other = m_tmp.filePath(QStringLiteral("it's other.mdb"));
        DatabasePtr second = Database::create(other);
        second->executeScript(QString::fromLatin1(kSchema));
        // The second file gets the same tables and indexes but no Item rows, so the rows copied
        // into it keep their ItemIDs without a clash.
        second->execute(QStringLiteral("DELETE FROM Item"));
        second->close();

        m_db->attach(other, QStringLiteral("target"));
        // Without a prefix, Item means the table of the main file, and target.Item the attached
        // one. The star copies ItemID as well, so the rows arrive with the numbers 1 to 3.
        QCOMPARE(m_db->execute(QStringLiteral("INSERT INTO target.Item SELECT * FROM Item WHERE GroupID = 1")), 3);
        // The rows 1 to 3 are already in the target, so copying the whole table must fail, and
        // fail completely: the count taken after the detach is still 3 and not 9.
        QCOMPARE(errorOf([&] { m_db->execute(QStringLiteral("INSERT INTO target.Item SELECT * FROM Item")); }),
                 DbErr::DuplicateKey);
        m_db->detach(QStringLiteral("target"));
        QCOMPARE(Database::open(other, false, true)->scalar(QStringLiteral("SELECT count(*) FROM Item")).toInt(), 3);

        const QString compact = m_tmp.filePath(QStringLiteral("compact.mdb"));
        m_db->vacuumInto(compact);
        DatabasePtr copy = Database::open(compact, true, true);
        QCOMPARE(copy->scalar(QStringLiteral("SELECT group_concat(Name) FROM Item")).toString(),
                 m_db->scalar(QStringLiteral("SELECT group_concat(Name) FROM Item")).toString());
        // Any error number will do here. The check is only that a second run reports a failure and
        // does not replace the copy.
        QVERIFY(errorOf([&] { m_db->vacuumInto(compact); }) != 0); // never over an existing file
    }

    // ------------------------------------------------------------ query results

    void queryResultIsMaterialised()
    {
        // The query renames a column, so the recordset has to answer to the alias and not to the
        // name of the table's column.
        RecordsetPtr rs = m_db->openQuery(QStringLiteral("SELECT ItemID, Name AS Label FROM Item WHERE GroupID = ? ORDER BY Name"),
                                          {1});
        QVERIFY(!rs->isTable());
        QCOMPARE(rs->recordCount(), 3);
        QCOMPARE(rs->fieldNames(), QStringList({QStringLiteral("ItemID"), QStringLiteral("Label")}));
        QStringList names;
        while (!rs->eof()) {
            // Field names are matched without case: the alias was given as Label.
            names << rs->field(QStringLiteral("label")).toString();
            // Changing the walked table does not disturb the walk.
            m_db->execute(QStringLiteral("DELETE FROM Item WHERE ItemID = ?"), {rs->field(0)});
            // The new name, "Alpha2" for example, sorts directly behind the row just read. A
            // result read live from the table would come upon it at the next step; the list of
            // exactly three names shows that it does not.
            m_db->execute(QStringLiteral("INSERT INTO Item (GroupID, Name) VALUES (1, ?)"),
                          {rs->field(1).toString() + QLatin1String("2")});
            rs->moveNext();
        }
        QCOMPARE(names, QStringList({QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("charlie")}));
        QCOMPARE(errorOf([&] { rs->moveNext(); }), DbErr::NoCurrentRecord);
        QCOMPARE(errorOf([&] { rs->field(0); }), DbErr::NoCurrentRecord);
        // Past the end, one step back lands on the last row, so a loop that ran to eof can still
        // look at the row it ended on.
        rs->movePrevious();
        QCOMPARE(rs->field(1).toString(), QStringLiteral("charlie"));
        QCOMPARE(errorOf([&] { rs->field(QStringLiteral("Nowhere")); }), DbErr::FieldNotFound);
        // seek and addNew belong to table cursors. A query result has no index to search and no
        // single table to store into, and it says so instead of ignoring the call.
        QCOMPARE(errorOf([&] { rs->seek(QStringLiteral("="), {1}); }), DbErr::NotSupported);
        QCOMPARE(errorOf([&] { rs->addNew(); }), DbErr::NotSupported);

        // An empty result is at both ends at once. A loop that tests only eof, or only bof, ends
        // without reading a row.
        RecordsetPtr none = m_db->openQuery(QStringLiteral("SELECT * FROM Item WHERE 0"));
        QVERIFY(none->eof() && none->bof());
        QCOMPARE(none->recordCount(), 0);
    }

    // ------------------------------------------------------------ table cursors

    void openTableErrors()
    {
        QString text;
        QCOMPARE(errorOf([&] { m_db->openTable(QStringLiteral("Nowhere")); }, &text), DbErr::TableNotFound);
        QVERIFY(text.contains(QLatin1String("cannot find")));
        RecordsetPtr rs = m_db->openTable(QStringLiteral("item"));
        QVERIFY(rs->isTable());
        QCOMPARE(errorOf([&] { rs->setIndex(QStringLiteral("Nowhere")); }, &text), DbErr::NotAnIndex);
        QCOMPARE(text, QStringLiteral("'Nowhere' isn't an index in this table."));
        // The cursor opens without an index, and seek needs one to give its keys a meaning. The
        // check runs after a setIndex that failed, so the failure must not have left an index set.
        QCOMPARE(errorOf([&] { rs->seek(QStringLiteral("="), {1}); }), DbErr::NoCurrentIndex);
        rs->setIndex(QStringLiteral("Name"));
        QCOMPARE(rs->index(), QStringLiteral("Name"));
        // The index has two columns, and a third key value has nothing to compare with. Fewer
        // values than columns are allowed; seek_data covers what they mean.
        QCOMPARE(errorOf([&] { rs->seek(QStringLiteral("="), {1, QStringLiteral("a"), 3}); }), DbErr::InvalidArgument);
        QCOMPARE(errorOf([&] { rs->field(QStringLiteral("Nowhere")); }), DbErr::FieldNotFound);
        QCOMPARE(errorOf([&] { rs->update(); }), DbErr::UpdateWithoutEdit);
        QCOMPARE(errorOf([&] { rs->cancelUpdate(); }), DbErr::UpdateWithoutEdit);
        // A field can be set only between edit or addNew and update. Without this error the value
        // would be lost without notice.
        QCOMPARE(errorOf([&] { rs->setField(QStringLiteral("Name"), 1); }), DbErr::UpdateWithoutEdit);
        QCOMPARE(rs->recordCount(), 9);
    }

    void walkInIndexOrder_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QVariantList>("order");
        // The column holds the same order as SQL text. It always ends on the row's number, because
        // SQLite orders equal index keys by rowid and the cursor has to do likewise.
        QTest::addColumn<QString>("orderBy");
        QTest::newRow("stored order") << "" << QVariantList{1, 2, 3, 4, 5, 6, 7, 8, 9} << "rowid";
        // Names compare without case: delta before Echo, golf before Hotel. The NULL group first.
        QTest::newRow("unique name index") << "Name" << QVariantList{9, 2, 1, 3, 4, 5, 6, 7, 8}
                                           << "GroupID, Name, ItemID";
        // NULL sequence numbers first within a group; equal keys in stored order.
        QTest::newRow("index with NULL keys") << "SeqNo" << QVariantList{9, 2, 3, 1, 4, 5, 6, 7, 8}
                                              << "GroupID, SeqNo, ItemID";
        QTest::newRow("auto-number index") << "ItemID" << QVariantList{1, 2, 3, 4, 5, 6, 7, 8, 9} << "ItemID";
        // The schema has no index called Item_PrimaryKey. The name stands for the table's own key,
        // so the walk follows ItemID.
        QTest::newRow("primary key without an index of that name")
            << "PrimaryKey" << QVariantList{1, 2, 3, 4, 5, 6, 7, 8, 9} << "ItemID";
    }
    void walkInIndexOrder()
    {
        QFETCH(QString, index);
        QFETCH(QVariantList, order);
        RecordsetPtr rs = m_db->openTable(QStringLiteral("Item"));
        QCOMPARE(rs->field(QStringLiteral("ItemID")).toInt(), 1); // opens on the first stored row
        rs->setIndex(index);
        QCOMPARE(walkForward(*rs), ids(order));
        QCOMPARE(walkBackward(*rs), ids(order));
        // The same order as the engine's own ORDER BY over the index's columns.
        QFETCH(QString, orderBy);
        // The expected lists are written by hand; this query asks the engine for the same order.
        // If a change to the schema makes a list wrong, this comparison fails even where the
        // cursor is right.
        RecordsetPtr q = m_db->openQuery(QStringLiteral("SELECT ItemID FROM Item ORDER BY ") + orderBy);
        QList<int> engine;
        for (; !q->eof(); q->moveNext())
            engine << q->field(0).toInt();
        QCOMPARE(engine, ids(order));
    }

    void movesAtTheEnds()
    {
        RecordsetPtr empty = m_db->openTable(QStringLiteral("Empty"));
        QVERIFY(empty->eof() && empty->bof());
        QCOMPARE(errorOf([&] { empty->moveNext(); }), DbErr::NoCurrentRecord);
        QCOMPARE(errorOf([&] { empty->movePrevious(); }), DbErr::NoCurrentRecord);
        QCOMPARE(errorOf([&] { empty->field(0); }), DbErr::NoCurrentRecord);
        QCOMPARE(errorOf([&] { empty->bookmark(); }), DbErr::NoCurrentRecord);
        // moveLast on an empty table is no error, unlike a step in either direction. moveFirst
        // behaves alike, so a walk can begin without first asking whether there are rows.
        empty->moveLast();
        QVERIFY(empty->eof() && empty->bof());

        RecordsetPtr rs = m_db->openTable(QStringLiteral("Item"));
        rs->setIndex(QStringLiteral("Name"));
        rs->moveLast();
        QCOMPARE(rs->field(QStringLiteral("Name")).toString(), QStringLiteral("Hotel"));
        rs->moveNext();
        // Past the last row only eof holds. Both flags together mean an empty table, so the two
        // states must stay apart.
        QVERIFY(rs->eof());
        QVERIFY(!rs->bof());
        QCOMPARE(errorOf([&] { rs->field(0); }), DbErr::NoCurrentRecord);
        QCOMPARE(errorOf([&] { rs->moveNext(); }), DbErr::NoCurrentRecord);
        rs->movePrevious(); // from the end: the last row
        QCOMPARE(rs->field(QStringLiteral("Name")).toString(), QStringLiteral("Hotel"));
        rs->moveFirst();
        // The first row by name is india, whose group is NULL: SQLite sorts NULL below every
        // number.
        QCOMPARE(rs->field(QStringLiteral("Name")).toString(), QStringLiteral("india"));
        rs->movePrevious();
        QVERIFY(rs->bof());
        QVERIFY(!rs->eof());
        QCOMPARE(errorOf([&] { rs->movePrevious(); }), DbErr::NoCurrentRecord);
        rs->moveNext(); // from the start: the first row
        QCOMPARE(rs->field(QStringLiteral("Name")).toString(), QStringLiteral("india"));
    }

    void seek_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QVariantList>("keys");
        QTest::addColumn<int>("expected"); // ItemID, 0 for no match
        const QString name = QStringLiteral("Name");
        const QString seq = QStringLiteral("SeqNo");
        const QString id = QStringLiteral("ItemID");
        const auto s = [](const char *t) { return QVariant(QString::fromLatin1(t)); };
        // Group 1 by name: Alpha(2) beta(1) charlie(3); group 2: delta(4) Echo(5); group 3:
        // foxtrot(6); no group 4; group 5: golf(7) Hotel(8); the NULL group: india(9) first.
        QTest::newRow("= full, other case") << name << "=" << QVariantList{1, s("BETA")} << 1;
        QTest::newRow("= full, none") << name << "=" << QVariantList{1, s("bet")} << 0;
        QTest::newRow("= partial") << name << "=" << QVariantList{2} << 4;
        QTest::newRow("= partial, empty group") << name << "=" << QVariantList{4} << 0;
        // A key that gives only the group sorts below every full key of that group, so ">" with
        // group 1 finds Alpha(2), the first row of group 1, and not the first row of group 2.
        QTest::newRow("> partial: group's first") << name << ">" << QVariantList{1} << 2;
        QTest::newRow("> partial: next group's first") << name << ">" << QVariantList{4} << 7;
        QTest::newRow("> partial: past the end") << name << ">" << QVariantList{6} << 0;
        QTest::newRow("> full") << name << ">" << QVariantList{1, s("beta")} << 3;
        QTest::newRow("> full, into the next group") << name << ">" << QVariantList{1, s("charlie")} << 4;
        QTest::newRow(">= full, equal") << name << ">=" << QVariantList{1, s("Beta")} << 1;
        QTest::newRow(">= full, between") << name << ">=" << QVariantList{1, s("b")} << 1;
        QTest::newRow(">= partial") << name << ">=" << QVariantList{2} << 4;
        QTest::newRow("< full") << name << "<" << QVariantList{1, s("beta")} << 2;
        // Sixty-four letters Z serve as an end value above any name in the table. "<" with such a
        // key gives the last row of the group, here Hotel(8).
        QTest::newRow("< full, end value") << name << "<" << QVariantList{5, QVariant(QString(64, QLatin1Char('Z')))} << 8;
        // Group 4 has no rows, so "<" goes on down into the next lower group and gives foxtrot(6).
        // A caller who wants a row of group 4 has to check the group of the row found.
        QTest::newRow("< full, empty group: earlier group's last")
            << name << "<" << QVariantList{4, QVariant(QString(64, QLatin1Char('Z')))} << 6;
        QTest::newRow("< partial: previous group's last") << name << "<" << QVariantList{2} << 3;
        QTest::newRow("< partial: the NULL group is lower") << name << "<" << QVariantList{1} << 9;
        QTest::newRow("< full: nothing lower") << name << "<" << QVariantList{QVariant(), s("india")} << 0;
        QTest::newRow("<= full, equal") << name << "<=" << QVariantList{1, s("BETA")} << 1;
        // The short key sorts below all rows of group 2, so nothing equals it, and "<=" gives the
        // same row as "<": charlie(3), the last of group 1.
        QTest::newRow("<= partial: as <") << name << "<=" << QVariantList{2} << 3;
        // In SQL a comparison with NULL is never true. Here a NULL key value matches a NULL
        // column, as the index order treats NULL as a value of its own.
        QTest::newRow("= NULL key value") << name << "=" << QVariantList{QVariant()} << 9;
        // SeqNo: group 1: NULL(2) 1(3) 2(1); group 2: NULL(4) NULL(5); group 3: 5(6); group 5: 3(7) 3(8).
        QTest::newRow("seq = NULL") << seq << "=" << QVariantList{2, QVariant()} << 4;
        QTest::newRow("seq > full") << seq << ">" << QVariantList{1, 1} << 1;
        QTest::newRow("seq > full over the end of group") << seq << ">" << QVariantList{1, 2} << 4;
        // Both rows of group 2 have the key (2, NULL). ">" has to pass over both and lands on
        // foxtrot(6); going one row on from the first match would stop at 5.
        QTest::newRow("seq > NULL") << seq << ">" << QVariantList{2, QVariant()} << 6;
        QTest::newRow("seq >= NULL") << seq << ">=" << QVariantList{2, QVariant()} << 4;
        QTest::newRow("seq < full: NULL is lower") << seq << "<" << QVariantList{1, 1} << 2;
        // The NULLs of group 2 lie below 0, so "<" finds them, and of the two equal keys the later
        // one in walking order, row 5.
        QTest::newRow("seq < full: NULLs of the group") << seq << "<" << QVariantList{2, 0} << 5;
        // The key is a floating-point number while the column holds integers. They compare by
        // value, so 3 counts as lower and the last row of group 5 is found.
        QTest::newRow("seq < end value") << seq << "<" << QVariantList{5, 999999999.0} << 8;
        QTest::newRow("seq >= equal keys: first") << seq << ">=" << QVariantList{5, 3} << 7;
        // golf(7) and Hotel(8) share the key (5, 3). ">=" comes from below and stops at the first,
        // "<=" comes from above and stops at the last.
        QTest::newRow("seq <= equal keys: last") << seq << "<=" << QVariantList{5, 3} << 8;
        QTest::newRow("seq <= NULL") << seq << "<=" << QVariantList{2, QVariant()} << 5;
        // "<" must leave out both rows with the key (2, NULL). The next lower row is the last of
        // group 1 by SeqNo, beta(1) with the value 2.
        QTest::newRow("seq < NULL") << seq << "<" << QVariantList{2, QVariant()} << 1;
        QTest::newRow("seq < partial: NULL group") << seq << "<" << QVariantList{1} << 9;
        QTest::newRow("id =") << id << "=" << QVariantList{5} << 5;
        QTest::newRow("id = none") << id << "=" << QVariantList{99} << 0;
        QTest::newRow("id >") << id << ">" << QVariantList{8} << 9;
        QTest::newRow("id < none") << id << "<" << QVariantList{1} << 0;
        // The key is text while ItemID is an integer column. The value is converted as the column
        // would convert it, so "5" finds row 5.
        QTest::newRow("id as text") << id << "=" << QVariantList{s("5")} << 5;
    }
    void seek()
    {
        QFETCH(QString, index);
        QFETCH(QString, op);
        QFETCH(QVariantList, keys);
        QFETCH(int, expected);
        RecordsetPtr rs = m_db->openTable(QStringLiteral("Item"));
        rs->setIndex(index);
        rs->seek(op, keys);
        QCOMPARE(rs->noMatch(), expected == 0);
        if (expected == 0) {
            QCOMPARE(errorOf([&] { rs->field(0); }), DbErr::NoCurrentRecord);
            // A failed search leaves the cursor at the end towards which it was looking: "<" and
            // "<=" at the start, the others past the last row. The loops in the callers end there
            // by their usual test.
            QVERIFY(op.startsWith(QLatin1Char('<')) ? rs->bof() : rs->eof());
        } else {
            QCOMPARE(rs->field(QStringLiteral("ItemID")).toInt(), expected);
            // The walk goes on from the row found, in the index order.
            const QList<int> order = walkForward(*rs);
            // walkForward has left the cursor past the last row, so the same search is made again
            // before the rest of the walk is collected.
            rs->seek(op, keys);
            QList<int> rest;
            while (!rs->eof()) {
                rest << rs->field(QStringLiteral("itemid")).toInt();
                rs->moveNext();
            }
            // For a search that finds row 4 by name, the rest must be 4, 5, 6, 7, 8: the tail of
            // the full walk from that row on, with nothing skipped or repeated.
            QCOMPARE(rest, order.mid(order.indexOf(expected)));
        }
    }

    void bookmarksSurviveAChangeOfIndex()
    {
        RecordsetPtr rs = m_db->openTable(QStringLiteral("Item"));
        rs->setIndex(QStringLiteral("ItemID"));
        rs->seek(QStringLiteral("="), {5});
        // The bookmark stands for the row and not for a place in the index in force. It can
        // therefore be used again after setIndex has put the rows in another order.
        const Bookmark bm = rs->bookmark();
        rs->setIndex(QStringLiteral("Name"));
        QCOMPARE(rs->field(QStringLiteral("Name")).toString(), QStringLiteral("Echo")); // still on the row
        rs->moveFirst();
        rs->setBookmark(bm);
        QCOMPARE(rs->field(QStringLiteral("ItemID")).toInt(), 5);
        rs->moveNext(); // in name order from there
        QCOMPARE(rs->field(QStringLiteral("Name")).toString(), QStringLiteral("foxtrot"));
        rs->setBookmark(bm);
        rs->setIndex(QStringLiteral("SeqNo"));
        rs->movePrevious(); // (2, NULL, 5) -> (2, NULL, 4)
        QCOMPARE(rs->field(QStringLiteral("ItemID")).toInt(), 4);
        m_db->execute(QStringLiteral("DELETE FROM Item WHERE ItemID = 5"));
        QCOMPARE(errorOf([&] { rs->setBookmark(bm); }), DbErr::RecordDeleted);
        // A bookmark whose row is gone throws and leaves the cursor where it was, here on row 4,
        // so the caller still has a current record.
        QCOMPARE(rs->field(QStringLiteral("ItemID")).toInt(), 4);
    }

    void cursorSeesChangesMadeByStatements()
    {
        RecordsetPtr rs = m_db->openTable(QStringLiteral("Item"));
        rs->setIndex(QStringLiteral("Name"));
        rs->seek(QStringLiteral("="), {1, QStringLiteral("Alpha")});
        // The cursor stands on Alpha while both statements change rows ahead of it. The walk must
        // take in Bravo and leave out charlie, so rows read before the change cannot be used.
        QCOMPARE(m_db->execute(QStringLiteral("INSERT INTO Item (GroupID, Name) VALUES (1, 'Bravo')")), 1);
        QCOMPARE(m_db->execute(QStringLiteral("DELETE FROM Item WHERE Name = 'charlie'")), 1);
        QStringList names;
        // The walk stops by comparing the group as well as by eof, because the index runs on into
        // the following groups.
        for (rs->moveNext(); !rs->eof() && rs->field(QStringLiteral("GroupID")).toInt() == 1; rs->moveNext())
            names << rs->field(QStringLiteral("Name")).toString();
        QCOMPARE(names, QStringList({QStringLiteral("beta"), QStringLiteral("Bravo")}));
        // Nine rows, one added and one deleted: the count is taken from the table as it is now,
        // not from when the cursor was opened.
        QCOMPARE(rs->recordCount(), 9);
        m_db->execute(QStringLiteral("DELETE FROM Item"));
        rs->moveFirst();
        QVERIFY(rs->eof() && rs->bof());
    }

    void deletedRowLetsTheWalkGoOn_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<int>("next");     // 0: end
        QTest::addColumn<int>("previous"); // 0: start
        // By name, beta(1) lies between Alpha(2) and charlie(3). After its deletion a step forward
        // must give 3 and a step back 2, as if the cursor stood in the gap.
        QTest::newRow("name") << "Name" << 1 << 3 << 2;
        QTest::newRow("name, first row") << "Name" << 9 << 2 << 0;
        QTest::newRow("name, last row") << "Name" << 8 << 0 << 7;
        // Row 4 has the key (2, NULL), the same as row 5. The number of the deleted row is needed
        // along with the key to find the right neighbours: 5 after it and beta(1), the last of
        // group 1, before it.
        QTest::newRow("NULL key") << "SeqNo" << 4 << 5 << 1;
        QTest::newRow("NULL key between NULL keys") << "SeqNo" << 2 << 3 << 9;
        QTest::newRow("stored order") << "" << 5 << 6 << 4;
    }
    void deletedRowLetsTheWalkGoOn()
    {
        QFETCH(QString, index);
        QFETCH(int, deleted);
        QFETCH(int, next);
        QFETCH(int, previous);
        // After the first step the cursor stands on a living row again, so each direction needs a
        // deletion of its own. cleanup and init are called by hand to get a new file with all nine
        // rows.
        for (bool forward : {true, false}) {
            cleanup();
            init();
            RecordsetPtr rs = m_db->openTable(QStringLiteral("Item"));
            // A row number serves as the bookmark here. The row is chosen before the index is set,
            // which works because setIndex keeps the current row.
            rs->setBookmark(deleted);
            rs->setIndex(index);
            rs->deleteRow();
            // The deleted row remains the current position but can no longer be read or deleted.
            // The error is RecordDeleted and not NoCurrentRecord, which is kept for standing past
            // an end.
            QCOMPARE(errorOf([&] { rs->field(QStringLiteral("Name")); }), DbErr::RecordDeleted);
            QCOMPARE(errorOf([&] { rs->deleteRow(); }), DbErr::RecordDeleted);
            QCOMPARE(count(), 8);
            if (forward) {
                rs->moveNext();
                QCOMPARE(rs->eof(), next == 0);
                if (next)
                    QCOMPARE(rs->field(QStringLiteral("ItemID")).toInt(), next);
            } else {
                rs->movePrevious();
                QCOMPARE(rs->bof(), previous == 0);
                if (previous)
                    QCOMPARE(rs->field(QStringLiteral("ItemID")).toInt(), previous);
            }
        }
    }

    void addNewNumberIsKnownAtOnceAndNeverReused()
    {
        RecordsetPtr rs = m_db->openTable(QStringLiteral("Item"));
        rs->setIndex(QStringLiteral("Name"));
        rs->addNew();
        // The schema's nine rows used up the numbers 1 to 9, so the new row gets 10 before
        // anything is stored. Callers can use it for related rows or file names while the row is
        // still pending.
        QCOMPARE(rs->field(QStringLiteral("ItemID")).toInt(), 10);
        QCOMPARE(rs->field(QStringLiteral("Note")).toString(), QStringLiteral("none")); // the default
        rs->setField(QStringLiteral("GroupID"), 7);
        rs->setField(QStringLiteral("Name"), QStringLiteral("kilo"));
        // While a row is pending, field returns the values set so far, not those of the row the
        // cursor stood on before.
        QCOMPARE(rs->field(QStringLiteral("name")).toString(), QStringLiteral("kilo"));
        QCOMPARE(count(), 9); // nothing stored before update
        rs->update();
        QCOMPARE(count(), 10);
        QCOMPARE(rs->field(QStringLiteral("ItemID")).toInt(), 10); // sits on the new row
        QCOMPARE(rs->field(QStringLiteral("Note")).toString(), QStringLiteral("none"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Name FROM Item WHERE ItemID = 10")).toString(),
                 QStringLiteral("kilo"));

        // The last row goes; its number is not handed out again.
        rs->deleteRow();
        // The number 10 was used and its row deleted. AUTOINCREMENT remembers the highest number
        // ever given, so the next is 11, and old references to 10 cannot come to mean another row.
        rs->addNew();
        QCOMPARE(rs->field(QStringLiteral("ItemID")).toInt(), 11);
        rs->setField(QStringLiteral("GroupID"), 7);
        rs->setField(QStringLiteral("Name"), QStringLiteral("lima"));
        rs->update();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT ItemID FROM Item WHERE Name = 'lima'")).toInt(), 11);

        // A duplicate is refused with nothing stored; the pending row can be corrected.
        rs->addNew();
        QCOMPARE(rs->field(QStringLiteral("ItemID")).toInt(), 12);
        rs->setField(QStringLiteral("GroupID"), 1);
        rs->setField(QStringLiteral("Name"), QStringLiteral("ALPHA"));
        // 'ALPHA' equals the stored 'Alpha' under the column's NOCASE comparison, so the pair of
        // group and name is already taken.
        QCOMPARE(errorOf([&] { rs->update(); }), DbErr::DuplicateKey);
        QCOMPARE(count(), 10);
        // The pending row survives the refused update with its number and its other fields. Only
        // the name has to be set again, and the row is then stored as number 12.
        rs->setField(QStringLiteral("Name"), QStringLiteral("ALPHA2"));
        rs->update();
        QCOMPARE(rs->field(QStringLiteral("ItemID")).toInt(), 12);

        // A cancelled new row stores nothing.
        rs->addNew();
        rs->setField(QStringLiteral("Name"), QStringLiteral("never"));
        rs->cancelUpdate();
        QCOMPARE(count(), 11);
        // After a cancelled addNew the cursor is back on the row that was current before it,
        // number 12.
        QCOMPARE(rs->field(QStringLiteral("ItemID")).toInt(), 12);
    }

    // The number AddNew hands out is held for its row: whatever adds a row before this one is
    // stored (another connection's cursor, a statement, a second cursor of this connection)
    // gets another number, and both rows are stored.
    void newRowNumberIsHeldUntilUpdate_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("otherFirst"); // the other AddNew comes before this one's
        QTest::newRow("cursor of another connection, after") << "connection" << false;
        QTest::newRow("cursor of another connection, before") << "connection" << true;
        QTest::newRow("statement of another connection") << "statement" << false;
        QTest::newRow("statement of this connection") << "own statement" << false;
        QTest::newRow("second cursor of this connection") << "own cursor" << false;
        QTest::newRow("second cursor of this connection, before") << "own cursor" << true;
    }
    void newRowNumberIsHeldUntilUpdate()
    {
        QFETCH(QString, other);
        QFETCH(bool, otherFirst);
        DatabasePtr second = Database::open(m_path, false, false);
        // The "own" cases use m_db for both sides, the others a second connection. Both ways are
        // needed: numbers held only in one connection's memory would keep its own cursors apart
        // but not those of another connection.
        Database &otherDb = other.startsWith(QLatin1String("own")) ? *m_db : *second;
        RecordsetPtr mine = m_db->openTable(QStringLiteral("Item"));
        RecordsetPtr theirs = otherDb.openTable(QStringLiteral("Item"));

        qint64 theirNumber = 0;
        // A cursor adds its row in two calls, first taking the number and then storing it, so that
        // this test's own addNew can fall between them. A statement takes its number and stores
        // the row in one go, so it returns after the first call.
        auto otherAdds = [&](bool store) {
            if (other.endsWith(QLatin1String("statement"))) {
                otherDb.execute(QStringLiteral("INSERT INTO Item (GroupID, Name) VALUES (8, 'theirs')"));
                theirNumber = otherDb.scalar(QStringLiteral("SELECT ItemID FROM Item WHERE Name = 'theirs'")).toLongLong();
                return;
            }
            if (!store) {
                theirs->addNew();
                theirNumber = theirs->field(QStringLiteral("ItemID")).toLongLong();
                theirs->setField(QStringLiteral("GroupID"), 8);
                theirs->setField(QStringLiteral("Name"), QStringLiteral("theirs"));
            } else {
                theirs->update();
            }
        };

        if (otherFirst)
            otherAdds(false);
        mine->addNew();
        const qint64 myNumber = mine->field(QStringLiteral("ItemID")).toLongLong();
        // Both sides use group 8 but different names, so the unique index over group and name
        // cannot be what refuses a row; only the numbers could clash.
        mine->setField(QStringLiteral("GroupID"), 8);
        mine->setField(QStringLiteral("Name"), QStringLiteral("mine"));
        if (!otherFirst)
            otherAdds(false);
        // The other row is stored before this one in every case. That is the hard order: by the
        // time this row is updated, another has already been written after its number was given
        // out.
        if (!other.endsWith(QLatin1String("statement")))
            otherAdds(true);
        // The result is compared with 0 to show the error number in the test's output if the
        // update should fail.
        QCOMPARE(errorOf([&] { mine->update(); }), 0);

        QVERIFY(myNumber != theirNumber);
        QCOMPARE(mine->field(QStringLiteral("ItemID")).toLongLong(), myNumber);
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Name FROM Item WHERE ItemID = ?"), {myNumber}).toString(),
                 QStringLiteral("mine"));
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Name FROM Item WHERE ItemID = ?"), {theirNumber}).toString(),
                 QStringLiteral("theirs"));
        // Neither number comes again.
        mine->addNew();
        // The next number has to lie above both, whichever of the two was given out first.
        QVERIFY(mine->field(QStringLiteral("ItemID")).toLongLong() > std::max(myNumber, theirNumber));
        mine->cancelUpdate();
        second->close();
    }

    // Steps take rows read ahead only while nothing has changed: a row another connection
    // deletes, adds or moves after the rows were read, and a row of this connection's
    // transaction rolled back, are seen at the next step either way, with the file kept with
    // the rollback journal (whose header counts the changes) and with a write-ahead log (whose
    // header stays put while others commit).
    void steppingSeesChangesMadeMeanwhile_data()
    {
        QTest::addColumn<bool>("wal");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("expected"); // the names of the next steps
        for (const bool wal : {false, true}) {
            const char *journal = wal ? "log" : "journal";
            // The cursor stands on k2 with k3 already read. The other connection deletes k3 and
            // adds k3b, so the next steps must show k3b, k4 and k5.
            QTest::addRow("%s: next deleted, one added", journal)
                << wal << true << "other: replace k3 by k3b" << QStringList{"k3b", "k4", "k5"};
            QTest::addRow("%s: next moved away", journal) << wal << true << "other: move k4" << QStringList{"k3", "k5", "k6"};
            // The transaction adds k2a and k2b and the cursor steps onto k2a. After the rollback
            // its current row no longer exists, and k2b, which came next, is gone too, so the walk
            // goes on with k3.
            QTest::addRow("%s: rolled back", journal) << wal << true << "own: roll back k2a" << QStringList{"k3", "k4", "k5"};
            QTest::addRow("%s: previous deleted, one added", journal)
                << wal << false << "other: replace k4 by k4b" << QStringList{"k4b", "k3", "k2"};
            QTest::addRow("%s: previous moved away", journal)
                << wal << false << "other: move k3" << QStringList{"k4", "k2", "k1"};
        }
    }
    void steppingSeesChangesMadeMeanwhile()
    {
        QFETCH(bool, wal);
        QFETCH(bool, forward);
        QFETCH(QString, change);
        QFETCH(QStringList, expected);
        if (wal) {
            QVERIFY(m_db->useWriteAheadLog());
            QCOMPARE(m_db->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        }
        // Group 4 has no rows in the schema, so k1 to k6 stand together in the name index and the
        // expected names can be read straight from the row's description.
        for (int i = 1; i <= 6; ++i)
            m_db->execute(QStringLiteral("INSERT INTO Item (GroupID, Name, SeqNo) VALUES (4, ?, ?)"),
                          {QStringLiteral("k%1").arg(i), i});
        DatabasePtr second = Database::open(m_path, false, false);
        RecordsetPtr rs = m_db->openTable(QStringLiteral("Item"));
        rs->setIndex(QStringLiteral("Name"));
        // One step in, so that the following rows have been read ahead.
        if (forward) {
            rs->seek(QStringLiteral("="), {4, QStringLiteral("k1")});
            rs->moveNext();
            QCOMPARE(rs->field(QStringLiteral("Name")).toString(), QStringLiteral("k2"));
        } else {
            rs->seek(QStringLiteral("="), {4, QStringLiteral("k6")});
            rs->movePrevious();
            QCOMPARE(rs->field(QStringLiteral("Name")).toString(), QStringLiteral("k5"));
        }
        if (change.startsWith(QLatin1String("own"))) {
            m_db->beginTransaction();
            m_db->execute(QStringLiteral("INSERT INTO Item (GroupID, Name) VALUES (4, 'k2a')"));
            // This row is never stepped onto. It is there to be read ahead behind k2a, so that a
            // cursor that kept such rows across the rollback would show it.
            m_db->execute(QStringLiteral("INSERT INTO Item (GroupID, Name) VALUES (4, 'k2b')"));
            rs->moveNext();
            QCOMPARE(rs->field(QStringLiteral("Name")).toString(), QStringLiteral("k2a"));
            m_db->rollback();
        } else if (change.contains(QLatin1String("replace"))) {
            // The names are cut out of the description at its blanks, counting from 0: in "other:
            // replace k3 by k3b" part 2 is k3 and part 4 is k3b. The wording in the data rows
            // therefore has to keep this form.
            second->execute(QStringLiteral("DELETE FROM Item WHERE Name = ?"), {change.section(QLatin1Char(' '), 2, 2)});
            second->execute(QStringLiteral("INSERT INTO Item (GroupID, Name) VALUES (4, ?)"),
                            {change.section(QLatin1Char(' '), 4, 4)});
        } else {
            // Moving the row to group 9 takes it out of the walked stretch without deleting it. It
            // still exists under its number, so looking only for deleted rows would not be enough.
            second->execute(QStringLiteral("UPDATE Item SET GroupID = 9 WHERE Name = ?"),
                            {change.section(QLatin1Char(' '), 2, 2)});
        }
        QStringList names;
        for (int i = 0; i < expected.size(); ++i) {
            forward ? rs->moveNext() : rs->movePrevious();
            names << rs->field(QStringLiteral("Name")).toString();
        }
        QCOMPARE(names, expected);
        second->close();
    }

    // A connection whose writes wait for a verdict: reads go on meanwhile; once allowed, writes
    // go ahead, a cursor's and a kept statement's included; taken back, every write is refused
    // with the verdict's reason, also through the statements prepared while they were allowed,
    // and a transaction only reads.
    void writesWaitForTheVerdict()
    {
        auto verdict = std::make_shared<WriteVerdict>();
        m_db->holdWritesFor(verdict);
        // Reading does not wait: the verdict is still open here, and if the count waited for it,
        // the test would hang, as nothing has been set up yet to give one.
        QCOMPARE(count(), 9);
        // A write asked for meanwhile waits for the verdict, given from another thread.
        std::thread judge([verdict] { verdict->allow(); });
        // The verdict may come before or after this call gets to its wait, and the result is the
        // same either way. The lambda holds its own shared pointer, so the verdict object stays
        // alive for the thread.
        QCOMPARE(m_db->execute(QStringLiteral("UPDATE Item SET Note = 'a' WHERE Name = 'beta'")), 1);
        judge.join();
        RecordsetPtr rs = m_db->openTable(QStringLiteral("Item"));
        rs->setIndex(QStringLiteral("Name"));
        rs->seek(QStringLiteral("="), {1, QStringLiteral("beta")});
        rs->edit();
        rs->setField(QStringLiteral("Note"), QStringLiteral("b"));
        rs->update();
        // The statement is prepared while writes are allowed and used again after they are
        // refused. The permission must therefore be looked at on each run and not just when the
        // statement is prepared.
        PreparedStatement kept(*m_db, QStringLiteral("UPDATE Item SET Note = ? WHERE Name = 'beta'"));
        QCOMPARE(kept.run({QStringLiteral("c")}), 1);

        verdict->refuse(QStringLiteral("The file is damaged."));
        QString why;
        QCOMPARE(errorOf([&] { m_db->execute(QStringLiteral("UPDATE Item SET Note = 'd'")); }, &why), DbErr::ReadOnly);
        // The reason reaches the caller word for word, so whoever gives the verdict also words the
        // message a user may see.
        QCOMPARE(why, QStringLiteral("The file is damaged."));
        // edit and setField still work, as they change only the pending values in memory; the
        // refusal comes with update.
        rs->edit();
        rs->setField(QStringLiteral("Note"), QStringLiteral("e"));
        QCOMPARE(errorOf([&] { rs->update(); }, &why), DbErr::ReadOnly);
        QCOMPARE(errorOf([&] { rs->deleteRow(); }), DbErr::ReadOnly);
        QCOMPARE(errorOf([&] { kept.run({QStringLiteral("f")}); }), DbErr::ReadOnly);
        // A transaction may still be begun, so code that only reads inside one goes on working.
        // The delete in it is refused one statement at a time.
        m_db->beginTransaction();
        QCOMPARE(count(), 9);
        QCOMPARE(errorOf([&] { m_db->execute(QStringLiteral("DELETE FROM Item")); }), DbErr::ReadOnly);
        m_db->rollback();
        // Temporary tables are no change of the file.
        m_db->execute(QStringLiteral("CREATE TEMP TABLE Scratch (A INTEGER)"));
        QCOMPARE(m_db->execute(QStringLiteral("INSERT INTO temp.Scratch VALUES (1)")), 1);
        // "c" is the last value written while writes were allowed. The later attempts with d, e
        // and f have left no trace.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Note FROM Item WHERE Name = 'beta'")).toString(), QStringLiteral("c"));
        rs->close();
    }

    // A reader opened while the file kept its rollback journal (the screen saver) walks on
    // while another connection (the album program starting) puts the file in write-ahead-log
    // mode and then deletes rows: from then on commits leave the header's change counter as
    // it was, and a deleted row must not come back from rows read ahead. The same when the
    // log's shared index is of a format this layer does not know: its words are not trusted.
    void readerSeesChangesAfterAnotherSwitchesToTheLog_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("unknownIndex"); // the file in the mode from the start, its index of another format
        QTest::newRow("switched meanwhile, forward") << true << false;
        QTest::newRow("switched meanwhile, backward") << false << false;
        QTest::newRow("index of another format, forward") << true << true;
        QTest::newRow("index of another format, backward") << false << true;
    }
    void readerSeesChangesAfterAnotherSwitchesToTheLog()
    {
        QFETCH(bool, forward);
        QFETCH(bool, unknownIndex);
        for (int i = 1; i <= 9; ++i)
            m_db->execute(QStringLiteral("INSERT INTO Item (GroupID, Name, SeqNo) VALUES (4, ?, ?)"),
                          {QStringLiteral("k%1").arg(i), i});
        // The rows are stored and m_db is closed, so that only the reader and the album connection
        // have the file open from here on.
        m_db->close();
        DatabasePtr album;
        if (unknownIndex) {
            album = Database::open(m_path, false, false);
            QVERIFY(album->useWriteAheadLog());
        }
        DatabasePtr reader = Database::open(m_path, false, true);
        RecordsetPtr rs = reader->openTable(QStringLiteral("Item"));
        rs->setIndex(QStringLiteral("Name"));
        // Moves one row in the direction of the case and returns its name, so the expectations
        // below read the same for both directions.
        const auto step = [&] {
            forward ? rs->moveNext() : rs->movePrevious();
            return rs->field(QStringLiteral("Name")).toString();
        };
        // k1 k2 ... forward, k9 k8 ... backward: name(n) is the n-th row of the walk.
        const auto name = [&](int n) { return QStringLiteral("k%1").arg(forward ? n : 10 - n); };
        // The seek alone gives only the first row. The step after it makes the cursor read the
        // following rows ahead, and those are the rows that may go out of date.
        const auto startWalk = [&] {
            rs->seek(QStringLiteral("="), {4, name(1)});
            QCOMPARE(step(), name(2));
        };
        startWalk();
        if (unknownIndex) {
            // A second run read ahead, now from the log's index.
            startWalk();
            // SQLite keeps the shared index of a write-ahead log in a file beside the database
            // with -shm added to its name. The test changes that file directly, which works
            // because connections share it through mapped memory.
            QFile index(m_path + QStringLiteral("-shm"));
            QVERIFY(index.open(QIODevice::ReadWrite));
            const QByteArray header = index.read(96);
            QCOMPARE(header.size(), 96);
            // The delete comes after the header was read and before it is written back. The old
            // words then hide this commit, so a cursor that relied on them would still show the
            // deleted row.
            album->execute(QStringLiteral("DELETE FROM Item WHERE Name = ?"), {name(3)});
            // The index as a library of another version would keep it: its first word differs,
            // and the words this layer reads where it knows them stay as they were.
            QByteArray other = header;
            quint32 version = 0;
            std::memcpy(&version, other.constData(), 4);
            ++version;
            std::memcpy(other.data(), &version, 4);
            // SQLite keeps two copies of the index header, 48 bytes each. The changed first word
            // goes into both, so that the copies agree and the header looks complete, only of
            // another format.
            std::memcpy(other.data() + 48, &version, 4);
            QVERIFY(index.seek(0));
            QCOMPARE(index.write(other), qint64(96));
            index.close();
            // The deleted row name(3) had been read ahead and must not appear. Forward this means
            // k2 is followed by k4, backward k8 by k6.
            QCOMPARE(step(), name(4));
        } else {
            album = Database::open(m_path, false, false);
            // The switch needs the whole file for a moment. It succeeds with the reader's cursor
            // open only because the reader holds no lock on the file between its steps.
            QVERIFY(album->useWriteAheadLog());
            QCOMPARE(step(), name(3));
            // The cursor stands on name(3), so name(4) is still valid and name(5) is gone. The two
            // deletions check that the change is noticed again later and not only once, at the
            // switch.
            album->execute(QStringLiteral("DELETE FROM Item WHERE Name = ?"), {name(5)});
            QCOMPARE(step(), name(4));
            QCOMPARE(step(), name(6));
            album->execute(QStringLiteral("DELETE FROM Item WHERE Name = ?"), {name(7)});
            QCOMPARE(step(), name(8));
        }
        rs->close();
        reader->close();
        album->close();
    }

    // With the write-ahead log a step from rows read ahead looks at the log's shared index,
    // not at a statement of its own: a long walk runs a few statements per run of rows read,
    // none per step; and it still sees each change another connection commits on the way.
    void walkWithTheLogRunsNoStatementPerStep()
    {
        QVERIFY(m_db->useWriteAheadLog());
        // One transaction around the 2000 inserts saves a commit for each row. It has to be
        // committed before the second connection opens, which would otherwise not see the rows.
        Transaction tx(*m_db);
        for (int i = 0; i < 2000; ++i)
            m_db->execute(QStringLiteral("INSERT INTO Item (GroupID, Name) VALUES (7, ?)"),
                          {QStringLiteral("w%1").arg(i, 4, 10, QLatin1Char('0'))});
        tx.commit();
        DatabasePtr second = Database::open(m_path, false, false);
        RecordsetPtr rs = m_db->openTable(QStringLiteral("Item"));
        rs->setIndex(QStringLiteral("Name"));
        rs->seek(QStringLiteral("="), {7, QStringLiteral("w0000")});
        int started = 0;
        // SQLite calls the function each time a statement starts on this connection and hands it
        // the address of the counter. It is installed after the seek, so only the walk itself is
        // counted.
        sqlite3_trace_v2(
            m_db->handle(), SQLITE_TRACE_STMT,
            [](unsigned, void *counter, void *, void *) {
                ++*static_cast<int *>(counter);
                return 0;
            },
            &started);
        int steps = 0;
        bool changedSeen = true;
        for (rs->moveNext(); !rs->eof() && rs->field(QStringLiteral("GroupID")).toInt() == 7; rs->moveNext()) {
            ++steps;
            const QString name = rs->field(QStringLiteral("Name")).toString();
            // At step 500 the cursor stands on w0500 and w0502 becomes w0502x, which still sorts
            // before w0503. Two moves lead onto it, and steps is raised by two so that the number
            // in the next name fits again.
            if (steps % 500 == 0) {
                // The row two ahead is renamed by the other connection: the walk shows the new name.
                const QString ahead = QStringLiteral("w%1").arg(steps + 2, 4, 10, QLatin1Char('0'));
                second->execute(QStringLiteral("UPDATE Item SET Name = ? WHERE Name = ?"), {ahead + QStringLiteral("x"), ahead});
                rs->moveNext();
                rs->moveNext();
                ++steps;
                ++steps;
                changedSeen = changedSeen && rs->field(QStringLiteral("Name")).toString() == ahead + QStringLiteral("x");
            } else {
                // The names are padded to four digits, so their order as text is their order as
                // numbers and each step can be checked against the counter.
                QCOMPARE(name, QStringLiteral("w%1").arg(steps, 4, 10, QLatin1Char('0')));
            }
        }
        // The trace is taken off before the function ends, because the counter it writes to is a
        // local variable.
        sqlite3_trace_v2(m_db->handle(), 0, nullptr, nullptr);
        // The seek stood on w0000, so the walk covers w0001 to w1999. The renamed rows are counted
        // too, at the places the loop jumps over.
        QCOMPARE(steps, 1999);
        QVERIFY(changedSeen);
        // The limit is far below one statement per step, 1999 here, but leaves room for the runs
        // of rows and for reading anew after each of the three changes.
        QVERIFY2(started < 100, qPrintable(QStringLiteral("%1 statements over %2 steps").arg(started).arg(steps)));
        second->close();
    }

    // Long walks, which read ahead in growing runs, give the engine's own order both ways,
    // also where key columns hold NULLs.
    void longWalksMatchTheEngineOrder_data()
    {
        QTest::addColumn<QString>("index");
        QTest::addColumn<QString>("orderBy");
        QTest::newRow("stored order") << "" << "rowid";
        QTest::newRow("unique name index") << "Name" << "GroupID, Name, ItemID";
        QTest::newRow("index with NULL keys") << "SeqNo" << "GroupID, SeqNo, ItemID";
    }
    void longWalksMatchTheEngineOrder()
    {
        QFETCH(QString, index);
        QFETCH(QString, orderBy);
        Transaction tx(*m_db);
        for (int i = 0; i < 700; ++i) {
            // Every thirteenth row gets a NULL group, and the others spread over the groups 0 to
            // 6. Each group is long enough for the runs read ahead to begin and end inside it.
            const QVariant group = i % 13 == 0 ? QVariant() : QVariant(i % 7);
            // The numbers take only the values 0 to 10, and every third is NULL, so many rows
            // share a key. Their order then rests on ItemID alone, which a run that starts between
            // equal keys has to respect.
            const QVariant seq = i % 3 == 0 ? QVariant() : QVariant((i * 31) % 11);
            // 701 is a prime, so i * 17 modulo 701 gives a different name for each i below 700, 13
            // for i = 42 for instance. The unique index is never violated, and the names are
            // stored out of order.
            m_db->execute(QStringLiteral("INSERT INTO Item (GroupID, Name, SeqNo) VALUES (?, ?, ?)"),
                          {group, QStringLiteral("n%1").arg((i * 17) % 701), seq});
        }
        tx.commit();
        RecordsetPtr rs = m_db->openTable(QStringLiteral("Item"));
        rs->setIndex(index);
        RecordsetPtr q = m_db->openQuery(QStringLiteral("SELECT ItemID FROM Item ORDER BY ") + orderBy);
        QList<int> engine;
        for (; !q->eof(); q->moveNext())
            engine << q->field(0).toInt();
        QCOMPARE(walkForward(*rs), engine);
        QCOMPARE(walkBackward(*rs), engine);
    }

    void editAndUpdate()
    {
        RecordsetPtr rs = m_db->openTable(QStringLiteral("Item"));
        rs->setIndex(QStringLiteral("Name"));
        rs->seek(QStringLiteral("="), {2, QStringLiteral("delta")});
        rs->edit();
        rs->setField(QStringLiteral("Name"), QStringLiteral("Zulu"));
        rs->setField(QStringLiteral("SeqNo"), 4);
        // The stored row is unchanged until update, so another reader never sees an edit that is
        // only half made.
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Name FROM Item WHERE ItemID = 4")).toString(), QStringLiteral("delta"));
        rs->update();
        QCOMPARE(m_db->scalar(QStringLiteral("SELECT Name || SeqNo FROM Item WHERE ItemID = 4")).toString(),
                 QStringLiteral("Zulu4"));
        QCOMPARE(rs->field(QStringLiteral("Name")).toString(), QStringLiteral("Zulu"));
        // The row has moved from (2, delta) to (2, Zulu). The step back is taken from the new
        // place and finds Echo; from the old one it would have found charlie.
        rs->movePrevious(); // in the new key's place
        QCOMPARE(rs->field(QStringLiteral("Name")).toString(), QStringLiteral("Echo"));

        rs->edit();
        rs->setField(QStringLiteral("Name"), QStringLiteral("ZULU"));
        // The row of Echo would get the name just given to row 4, differing only in case. The edit
        // stays pending after the refusal, so cancelUpdate is still valid and brings the stored
        // name back.
        QCOMPARE(errorOf([&] { rs->update(); }), DbErr::DuplicateKey);
        rs->cancelUpdate();
        QCOMPARE(rs->field(QStringLiteral("Name")).toString(), QStringLiteral("Echo"));
    }
};

// The main function sets up a QCoreApplication only, so the tests run without a display. The rows
// called "window thread" run on this main thread.
QTEST_GUILESS_MAIN(TestDbLayer)
#include "tst_dblayer.moc"
