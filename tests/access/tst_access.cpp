// The database access routines, the laid-down schema and the read-only fallback.

#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "ThreadClock.h"

#include "data/AccessAdr.h"
#include "data/AccessCommon.h"
#include "data/AlbumCheck.h"
#include "runtime/Global.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// The message expected with the status for "no row". executeSqlStatus compares it in full, so the
// joined literals must match ExecuteSQL's text to the letter, the single space between "affected"
// and "row(s)" included.
const QString kNoRowText = QStringLiteral(
    "Update, Delete or Insert is not successful: The record is not found or there is no affected "
    "row(s)");

// What lies in the folder besides the album database's own write-ahead log and its index
// ("-wal", "-shm"), which stay while a connection has the file open.
QStringList entries(const QString &folder)
{
    // Hidden entries are listed as well, so a stray dot file shows up in a comparison. Sorting by
    // name lets the tests compare with a fixed list whatever order the file system returns.
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    // The album program's log and the lock that keeps the compaction out while it writes
    // belong to the open album.
    names.removeIf([](const QString &name) {
        // The names are matched in full and belong to PhotoDB.mdb alone. A "-journal" file, or a
        // log beside the help database or a database of another name, stays in the list and makes
        // the comparing test fail.
        return name == QLatin1String("PhotoDB.mdb-wal") || name == QLatin1String("PhotoDB.mdb-shm")
            || name == QLatin1String("PhotoDB.mdb-lock");
    });
    return names;
}

// Reads one column of every row from the cursor's current position to its end.
QStringList walk(const RecordsetPtr &rs, const QString &field)
{
    QStringList values;
    // Starts at the row the cursor is on, so the caller decides where the list begins:
    // openTableOrder calls moveFirst before it, cursorSeesLaterInsert goes on from a.jpg. A cursor
    // already at its end gives an empty list, and afterwards the cursor is at its end.
    while (!rs->eof()) {
        values << rs->field(field).toString();
        rs->moveNext();
    }
    return values;
}

// COUNT(*) gives one row even when nothing matches, so a subject without photos reads 0 and the
// callers can compare counts before and after an insert without a special case.
int photoCount(Database &db, qint32 subjectID)
{
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE SubjectID = ?"), {subjectID})
        .toInt();
}

// Every table with its columns (in order, with type, NOT NULL, default, key and collation),
// every index with its key columns and collations, and every row of every table, as text.
QStringList describeSchema(Database &db)
{
    // Every row as stored, the password rows included.
    const ChangePermit permit = FixturePermit();
    // Each piece of the schema becomes one line of text. Two databases can then be compared as
    // plain lists, and a difference can be reported by naming the line.
    QStringList out;
    // Copies the whole result into memory and lets the recordset go before returning. The loops
    // below nest one query inside another, and the caller drops tables afterwards; neither meets a
    // cursor that is still open.
    const auto list = [&db](const QString &sql, const QVariantList &params = {}) {
        QList<QVariantList> rows;
        RecordsetPtr rs = db.openQuery(sql, params);
        for (; !rs->eof(); rs->moveNext()) {
            QVariantList row;
            for (int i = 0; i < rs->fieldNames().size(); ++i)
                row << rs->field(i);
            rows << row;
        }
        return rows;
    };
    // A null is written as <null> so that a column without a default differs from one whose
    // default is an empty text. A plain nullable integer column A, for example, reads
    // "A|INTEGER|0|<null>|0": name, type, NOT NULL, default, key.
    const auto text = [](const QVariantList &row) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
        return cells.join(QLatin1Char('|'));
    };
    // SQLite's internal tables are left out because they depend on how the database was built up.
    // Sorting by name keeps the order in which tables were created out of the comparison; the
    // columns below keep their stored order, which does count.
    for (const QVariantList &t : list(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                     "AND name NOT LIKE 'sqlite_%' ORDER BY name"))) {
        const QString table = t.at(0).toString();
        for (const QVariantList &c :
             list(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) "
                                 "ORDER BY cid"),
                  {table})) {
            const char *collation = nullptr;
            sqlite3_table_column_metadata(db.handle(), "main", table.toUtf8().constData(),
                                          c.at(0).toString().toUtf8().constData(), nullptr, &collation,
                                          nullptr, nullptr, nullptr);
            out << QStringLiteral("column %1.%2 %3").arg(table, text(c), QLatin1String(collation));
        }
        for (const QVariantList &i :
             list(QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?) ORDER BY name"), {table})) {
            QStringList keys;
            for (const QVariantList &k :
                 list(QStringLiteral("SELECT name, coll, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 "
                                     "ORDER BY seqno"),
                      {i.at(0)}))
                keys << text(k);
            out << QStringLiteral("index %1 on %2 unique %3: %4")
                       .arg(i.at(0).toString(), table, i.at(1).toString(), keys.join(QLatin1Char(',')));
        }
        // Sorting by rowid gives the rows a fixed order, so equal contents give equal lines. It
        // needs tables that have a rowid; one made WITHOUT ROWID would make this query fail.
        for (const QVariantList &r : list(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(table)))
            out << QStringLiteral("row %1: %2").arg(table, text(r));
    }
    return out;
}

} // namespace

// Qt Test runs the private slots as tests and calls a test once per row laid down by the slot of
// the same name with "_data" added, so the two must be renamed together. The databases under test
// live in the program's globals (AlbumView, AlbumDir, DBName, ScreenSaverRun), so these tests
// cannot run side by side in one process. The class is declared in a .cpp file, which is why the
// .moc file is included at the end.
class TestAccess : public QObject
{
    Q_OBJECT

private slots:
    void schemaHasEveryTable_data();
    void schemaHasEveryTable();
    void schemaIndexes_data();
    void schemaIndexes();
    void schemaSeedRows();
    void laidDownSchemaEqualsUpgradedSchema();
    void helpDatabase();
    void layDownRefusesExistingFile_data();
    void layDownRefusesExistingFile();
    void layDownUsesDBName();

    void executeSqlStatus_data();
    void executeSqlStatus();
    void duplicatePicName_data();
    void duplicatePicName();
    void duplicateSubjectName_data();
    void duplicateSubjectName();
    void insertSelectAppliesWholeOrNotAtAll();
    void openSqlRecordset();

    void openTableOrder_data();
    void openTableOrder();
    void openTableErrors_data();
    void openTableErrors();
    void seekGreaterOnPicName_data();
    void seekGreaterOnPicName();
    void bookmarkSurvivesIndexChange();
    void cursorSeesLaterInsert();
    void getDayPhotos();

    void trailingSeparatorOpensSameFiles_data();
    void trailingSeparatorOpensSameFiles();
    void missingDatabaseIsNotCreated_data();
    void missingDatabaseIsNotCreated();
    void unusableDatabaseFileKept_data();
    void unusableDatabaseFileKept();
    void unwritableAlbumFallsBackToReadOnly_data();
    void unwritableAlbumFallsBackToReadOnly();
    void screenSaverOpensReadOnly();
    void onlyRegularFileOpens_data();
    void onlyRegularFileOpens();
    void albumKeptWithLogOnLocalDisk();
    void networkShareKeepsRollbackJournal_data();
    void networkShareKeepsRollbackJournal();
    void leftoverProbeFolderKeepsAlbumWritable();
    void closeKeepsCallersStatus_data();
    void closeKeepsCallersStatus();
    void setDbErrorKeepsNumbersIn16Bits_data();
    void setDbErrorKeepsNumbersIn16Bits();
};

// --- schema ------------------------------------------------------------------------------

void TestAccess::schemaHasEveryTable_data()
{
    QTest::addColumn<QString>("table");
    // The table's name serves both as the row's name and as its value, so a failure report names
    // the missing table.
    for (const char *t : {"AlbumID", "AlbumSubjectID", "Photo", "PathID", "IDs", "CutCopyPhoto",
                          "CutCopySubjectID", "ProtectedAlbumSubject", "ProductStyle",
                          "SharedFolders", "Address", "FolderName", "Diary", "Download_Log",
                          "PagewrightProfile", "PagewrightProfile_DS", "AlbumID_DS", "SubjectID_DS",
                          "PhotoID_DS", "Lang_DS", "Style"})
        QTest::newRow(t) << QString::fromLatin1(t);
}

// Looks for each table in two ways: in the schema through tableExists, and by a query through
// OpenSQLRecordset. A new database has no photos, for instance, so the query must give status 0
// for an empty table too, not the status for "no row".
void TestAccess::schemaHasEveryTable()
{
    QFETCH(QString, table);
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    QVERIFY(f.db().tableExists(table));
    // The probe the upgrade runs on every table must find it.
    qint16 errNo = -1;
    QString errMsg;
    RecordsetPtr rs;
    const ChangePermit permit = FixturePermit(); // the upgrade holds its own while it probes
    OpenSQLRecordset(errNo, QStringLiteral("select * from ") + table + QStringLiteral(" limit 1"),
                     rs, errMsg);
    QCOMPARE(errNo, qint16(0));
}

// The index column holds the name the program uses, and columns holds the key columns in order,
// joined by commas without spaces, just as group_concat returns them in schemaIndexes. A space
// after a comma would make the row fail.
void TestAccess::schemaIndexes_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("index");
    QTest::addColumn<QString>("columns");
    QTest::addColumn<bool>("unique");
    QTest::newRow("AlbumID PrimaryKey") << "AlbumID" << "PrimaryKey" << "AlbumID" << true;
    // The key is made of the two names, not of the ids. That is why duplicateSubjectName gets a
    // duplicate key for a repeated subject name whatever ids the rows carry.
    QTest::newRow("AlbumSubjectID PrimaryKey")
        << "AlbumSubjectID" << "PrimaryKey" << "AlbumName,SubjectName" << true;
    QTest::newRow("AlbumSubjectID ID") << "AlbumSubjectID" << "ID" << "AlbumID,SubjectID" << false;
    // "Photo PhotoID" has no index of its own: the photo key stands for it.
    QTest::newRow("Photo PicName") << "Photo" << "PicName" << "AlbumID,SubjectID,PicName" << true;
    // PhotoID closes the date and number indexes. Photos with the same date and time, or the same
    // SeqNo, thus have one definite order, and a cursor can step through them without ambiguity.
    QTest::newRow("Photo PicDate")
        << "Photo" << "PicDate" << "AlbumID,SubjectID,PicDate,PicTime,PhotoID" << false;
    QTest::newRow("Photo SeqNo") << "Photo" << "SeqNo" << "AlbumID,SubjectID,SeqNo,PhotoID" << false;
    QTest::newRow("Photo PhotoDate") << "Photo" << "PhotoDate" << "PicDate,PicTime,PhotoID" << false;
    QTest::newRow("PathID PrimaryKey") << "PathID" << "PrimaryKey" << "PathID" << true;
    QTest::newRow("CutCopyPhoto PrimaryKey")
        << "CutCopyPhoto" << "PrimaryKey" << "UserName,AlbumID,SubjectID,PicName" << true;
    QTest::newRow("ProductStyle PrimaryKey")
        << "ProductStyle" << "PrimaryKey" << "PhotoID,StyleID,SeqNo,LangID" << true;
    QTest::newRow("SharedFolders PrimaryKey")
        << "SharedFolders" << "PrimaryKey" << "AlbumID,SubjectID,AdrID" << true;
    QTest::newRow("FolderName PrimaryKey") << "FolderName" << "PrimaryKey" << "FolderID" << true;
    // This one is called PrimaryKey but is not unique, unlike the others of that name in this
    // list: it serves for sorting, and nothing here may rely on it to refuse a repeated entry.
    QTest::newRow("Address PrimaryKey")
        << "Address" << "PrimaryKey" << "FolderName,LastName,FirstName,AdrID" << false;
    QTest::newRow("Diary Diary") << "Diary" << "Diary" << "DiaryDate" << true;
}

void TestAccess::schemaIndexes()
{
    QFETCH(QString, table);
    QFETCH(QString, index);
    QFETCH(QString, columns);
    QFETCH(bool, unique);
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    QVERIFY(f.db().indexExists(table, index));
    const QString name = Database::sqliteIndexName(table, index);
    // The inner query sorts by position in the key before the names are joined, so the order of
    // the columns is tested too. An index on SubjectID, AlbumID would give "SubjectID,AlbumID" and
    // fail against "AlbumID,SubjectID".
    QCOMPARE(f.db()
                 .scalar(QStringLiteral("SELECT group_concat(name, ',') FROM "
                                        "(SELECT name FROM pragma_index_info(?) ORDER BY seqno)"),
                         {name})
                 .toString(),
             columns);
    QCOMPARE(f.db()
                 .scalar(QStringLiteral("SELECT \"unique\" FROM pragma_index_list(?) WHERE name = ?"),
                         {table, name})
                 .toInt(),
             unique ? 1 : 0);
}

// Checks the rows a new database starts with. The languages and styles are each joined into one
// text, sorted by id, so that a missing, additional or altered row shows in a single comparison.
// The counter gets a count as well, which proves that Next_Seq_No is the only row in IDs.
void TestAccess::schemaSeedRows()
{
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    QCOMPARE(f.db().scalar(QStringLiteral("SELECT NextID FROM IDs WHERE KeyName = ?"),
                           {QStringLiteral("Next_Seq_No")}),
             QVariant(1));
    QCOMPARE(f.db().scalar(QStringLiteral("SELECT COUNT(*) FROM IDs")).toInt(), 1);
    QCOMPARE(f.db()
                 .scalar(QStringLiteral("SELECT group_concat(LangID || ':' || LangDesc_Eng || ':' "
                                        "|| LangDesc, '|') FROM (SELECT * FROM Lang_DS ORDER BY LangID)"))
                 .toString(),
             QStringLiteral("10:English:English|20:Simplified Chinese:中文简体|"
                            "30:Traditional Chinese:中文繁體"));
    QCOMPARE(f.db()
                 .scalar(QStringLiteral("SELECT group_concat(StyleID || ':' || LangID || ':' || "
                                        "StyleName, '|') FROM (SELECT * FROM Style ORDER BY StyleID)"))
                 .toString(),
             QStringLiteral("1:10:Size|2:10:Color|3:10:Weight"));
    // Nothing else is in the new database.
    QCOMPARE(f.db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo")).toInt(), 0);
    QCOMPARE(f.db().scalar(QStringLiteral("SELECT COUNT(*) FROM AlbumID")).toInt(), 0);
}

// A new album folder's database is the one the upgrade makes of the oldest release's in
// sales mode: the same tables, columns, types, indexes and seeded rows.
void TestAccess::laidDownSchemaEqualsUpgradedSchema()
{
    // With false the fixture lays down the files but leaves the databases closed, so the test can
    // change them on a connection of its own before OpenDatabases runs.
    AlbumFixture f(false);
    QVERIFY2(f.ok(), qPrintable(f.error()));
    QStringList laidDown;
    {
        // Covers the DROP and ALTER statements below. describeSchema takes a second permit while
        // this one is held, so permits may nest. The block ends both the permit and the connection
        // before the album is opened.
        const ChangePermit permit = FixturePermit();
        DatabasePtr db = Database::open(f.path(QStringLiteral("PhotoDB.mdb")), false, false);
        // Taken before anything is dropped; this is the list that the upgraded database has to
        // match at the end.
        laidDown = describeSchema(*db);
        // Back to what the oldest installer laid down: every piece the upgrade adds goes.
        for (const char *table : {"SharedFolders", "Download_Log", "PagewrightProfile", "ProtectedAlbumSubject",
                                  "IDs", "AlbumID_DS", "SubjectID_DS", "PhotoID_DS", "PagewrightProfile_DS",
                                  "Lang_DS", "ProductStyle", "Style"})
            db->execute(QStringLiteral("DROP TABLE %1").arg(QLatin1String(table)));
        // Photo keeps its SeqNo column and loses just the index on it, whereas CutCopyPhoto below
        // loses the column itself. The upgrade thus has to deal with both cases: a missing index
        // on an existing column and a missing column.
        db->execute(QStringLiteral("DROP INDEX Photo_SeqNo"));
        for (const char *column : {"Playspeed", "BGMusicFile", "UnitPrice", "SalesPrice"})
            db->execute(QStringLiteral("ALTER TABLE Photo DROP COLUMN %1").arg(QLatin1String(column)));
        for (const char *column : {"SeqNo", "Playspeed", "BGMusicFile", "UnitPrice", "SalesPrice"})
            db->execute(QStringLiteral("ALTER TABLE CutCopyPhoto DROP COLUMN %1").arg(QLatin1String(column)));
        db->execute(QStringLiteral("ALTER TABLE Address DROP COLUMN Company"));
        // Guards the test itself: if the statements above had changed nothing, the upgrade would
        // have nothing to add and the comparison at the end would pass without proving anything.
        QVERIFY(describeSchema(*db) != laidDown);
        db->close();
    }
    // The control file has to be in the folder before OpenDatabases is called, because the upgrade
    // runs inside that call and adds the sales tables and columns in this mode.
    f.writeFile(QStringLiteral("Sales.ctl"));
    // Starts at -1, which is not the success status, so a routine that forgot to set it could not
    // pass the check for 0. Many tests below start the same way.
    qint16 no = -1;
    QString msg;
    OpenDatabases(no, msg);
    QCOMPARE(no, qint16(0));
    QVERIFY2(!AlbumView.ReadOnlyDB, qPrintable(ReadOnlyReason));
    const QStringList upgraded = describeSchema(f.db());
    // The lines are compared one by one in both directions first, so that a failure names the
    // piece that is missing or too many. The comparison of the whole lists then catches what these
    // loops cannot see, such as columns added in another order or a line that occurs twice.
    for (const QString &line : laidDown)
        QVERIFY2(upgraded.contains(line), qPrintable(QStringLiteral("upgrade lacks ") + line));
    for (const QString &line : upgraded)
        QVERIFY2(laidDown.contains(line), qPrintable(QStringLiteral("laid-down schema lacks ") + line));
    QCOMPARE(upgraded, laidDown);
}

// In a normal opening the help database is read-only while the album database is not. Both flags
// are checked because after a fallback the help would be read-only as well, and its flag alone
// could not tell the two cases apart.
void TestAccess::helpDatabase()
{
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    QVERIFY(AlbumView.DbHelp);
    QVERIFY(AlbumView.DbHelp->isReadOnly());
    QVERIFY(AlbumView.DbHelp->tableExists(QStringLiteral("Help")));
    QVERIFY(AlbumView.DbHelp->indexExists(QStringLiteral("Help"), QStringLiteral("Help")));
    QVERIFY(AlbumView.DbHelp->columnExists(QStringLiteral("Help"), QStringLiteral("HelpText")));
    QVERIFY(!AlbumView.DbPhoto->isReadOnly());
}

void TestAccess::layDownRefusesExistingFile_data()
{
    QTest::addColumn<QString>("existing");
    QTest::addColumn<QString>("other");
    QTest::newRow("album database there") << "PhotoDB.mdb" << "PhoHlpDB.MDB";
    QTest::newRow("help database there") << "PhoHlpDB.MDB" << "PhotoDB.mdb";
}

// Puts a small file in the place of one database and expects a refusal with a reason, the file's
// bytes unchanged and the other database absent. One name already taken must stop the whole job,
// so that a folder never ends up with one old and one new database.
void TestAccess::layDownRefusesExistingFile()
{
    QFETCH(QString, existing);
    QFETCH(QString, other);
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // LayDownDatabases takes the album database's name from this global. No fixture is used here,
    // so the test sets it and clears it again at the end.
    DBName = QStringLiteral("PhotoDB.mdb");
    {
        // The inner block closes the file, so the four bytes are on the disk before
        // LayDownDatabases looks at the folder.
        QFile file(tmp.filePath(existing));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep");
    }
    QString reason;
    QVERIFY(!LayDownDatabases(tmp.path(), reason));
    QVERIFY(!reason.isEmpty());
    QFile file(tmp.filePath(existing));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("keep"));
    QVERIFY(!QFileInfo::exists(tmp.filePath(other)));
    QCOMPARE(entries(tmp.path()), QStringList{existing});
    DBName.clear();
}

void TestAccess::layDownUsesDBName()
{
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // The folder does not exist yet, so LayDownDatabases has to create it too, here with a space
    // in its name.
    const QString folder = tmp.filePath(QStringLiteral("new album"));
    DBName = QStringLiteral("Other.mdb");
    QString reason;
    // The result is kept and checked only after DBName has been cleared: a failing QVERIFY2
    // returns from the test at once and would leave the name set for the tests that follow.
    const bool laid = LayDownDatabases(folder, reason);
    DBName.clear();
    QVERIFY2(laid, qPrintable(reason));
    // Both files and nothing else: no working copy is left behind.
    QCOMPARE(entries(folder), (QStringList{QStringLiteral("Other.mdb"), QStringLiteral("PhoHlpDB.MDB")}));
    DatabasePtr db = Database::open(folder + QStringLiteral("/Other.mdb"), false, true);
    QVERIFY(db->tableExists(QStringLiteral("Photo")));
    db->close();
    // A second run refuses, the files stay.
    QVERIFY(!LayDownDatabases(folder, reason));
}

// --- statements and queries --------------------------------------------------------------

void TestAccess::executeSqlStatus_data()
{
    QTest::addColumn<QString>("before"); // run first, must succeed
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::addColumn<int>("errNo");      // -1 = an engine error (neither 0 nor 3)
    QTest::addColumn<QString>("errMsg"); // "" = the engine's own text (not checked exactly)

    // Status 3 means that the statement ran and changed no row. It differs from an engine error,
    // and its message is the fixed text, not one from the engine.
    QTest::newRow("update matching no row")
        << "" << "Update Photo Set PicDesc = ? Where PicName = ?"
        << QVariantList{"n", "none.jpg"} << 3 << kNoRowText;
    QTest::newRow("delete matching no row")
        << "" << "Delete From Photo Where PhotoID = ?" << QVariantList{9999} << 3 << kNoRowText;
    // CREATE statements change no rows, so they give status 3 although they succeeded. A caller
    // that creates a table or index through ExecuteSQL has to accept 3 as well as 0.
    QTest::newRow("create table") << "" << "CREATE TABLE Extra (A INTEGER)" << QVariantList{} << 3
                                  << kNoRowText;
    QTest::newRow("create index") << "" << "CREATE INDEX Photo_Extra ON Photo (PicDesc)"
                                  << QVariantList{} << 3 << kNoRowText;
    // SQLite's change count keeps the value of the last INSERT, UPDATE or DELETE on the
    // connection. The update run first leaves it at 1, so a routine that simply read the count
    // after CREATE TABLE would give 0; the expected 3 rules that out.
    QTest::newRow("create table after an update that changed a row")
        << "Update Photo Set PicDesc = 'x'" << "CREATE TABLE Extra (A INTEGER)" << QVariantList{}
        << 3 << kNoRowText;
    QTest::newRow("update one row") << "" << "Update Photo Set PicDesc = ? Where PicName = ?"
                                    << QVariantList{"n", "a.jpg"} << 0 << "untouched";
    // The apostrophe travels as a bound value. Pasted into the statement's text it would end the
    // string and turn the insert into a syntax error.
    QTest::newRow("insert one row")
        << "" << "Insert Into PathID (AlbumPath) Values (?)" << QVariantList{"It's/"} << 0
        << "untouched";
    QTest::newRow("table missing") << "" << "Update NoSuchTable Set A = 1" << QVariantList{} << 3078
                                   << "";
    QTest::newRow("table exists") << "" << "CREATE TABLE Photo (A INTEGER)" << QVariantList{}
                                  << -1 << "";
}

// Makes one photo, a.jpg, runs the preparing statement if there is one, and then the statement
// under test on the same connection. The message starts as "untouched", so the rows that expect
// this word prove that a success leaves the caller's text alone.
void TestAccess::executeSqlStatus()
{
    QFETCH(QString, before);
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    QFETCH(int, errNo);
    QFETCH(QString, errMsg);
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const qint32 album = f.addAlbum(QStringLiteral("Trip"));
    const qint32 subject = f.addSubject(album, QStringLiteral("Beach"));
    f.addPhoto(album, subject, QStringLiteral("a.jpg"));

    qint16 no = -1;
    QString msg = QStringLiteral("untouched");
    // The statuses the routine gives, of statements the gate has allowed.
    const ChangePermit permit = FixturePermit();
    if (!before.isEmpty()) {
        ExecuteSQL(no, before, msg);
        QCOMPARE(no, qint16(0));
    }
    ExecuteSQL(no, sql, msg, params);
    if (errNo == -1)
        QVERIFY2(no != 0 && no != DbNotFound, qPrintable(QString::number(no)));
    else
        QCOMPARE(int(no), errNo);
    if (errMsg.isEmpty()) {
        // The engine's wording is not fixed here; it is enough that some text replaced
        // "untouched". For a missing table the message must also say that the table cannot be
        // found.
        QVERIFY(!msg.isEmpty() && msg != QStringLiteral("untouched"));
        if (errNo == 3078)
            QVERIFY2(msg.contains(QStringLiteral("cannot find")), qPrintable(msg));
    } else {
        QCOMPARE(msg, errMsg);
    }
}

void TestAccess::duplicatePicName_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("sameSubject");
    QTest::addColumn<int>("errNo");
    QTest::newRow("same name, same subject") << "a.jpg" << true << 3022;
    QTest::newRow("name differing in case") << "A.JPG" << true << 3022;
    QTest::newRow("same name, other subject") << "a.jpg" << false << 0;
    QTest::newRow("other name") << "b.jpg" << true << 0;
}

// Subject s1 starts with a.jpg and s2 with nothing. The unique key covers album, subject and file
// name and ignores case: A.JPG into s1 gives 3022 and the count stays 1, while a.jpg into s2 gives
// 0 and the count goes from 0 to 1.
void TestAccess::duplicatePicName()
{
    // The routines and keys of the album database, under a permit the gate gave.
    const ChangePermit permit = FixturePermit();
    QFETCH(QString, second);
    QFETCH(bool, sameSubject);
    QFETCH(int, errNo);
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const qint32 album = f.addAlbum(QStringLiteral("Trip"));
    const qint32 s1 = f.addSubject(album, QStringLiteral("Beach"));
    const qint32 s2 = f.addSubject(album, QStringLiteral("Hills"));
    f.addPhoto(album, s1, QStringLiteral("a.jpg"), QDate(2004, 3, 5), QTime(9, 0), 0, 0,
               QStringLiteral("first"));
    const qint32 target = sameSubject ? s1 : s2;
    const int countBefore = photoCount(f.db(), target);

    qint16 no = -1;
    QString msg;
    ExecuteSQL(no, QStringLiteral("Insert Into Photo (AlbumID, SubjectID, PicName, PicDesc) "
                                  "Values (?, ?, ?, ?)"),
               msg, {album, target, second, QStringLiteral("second")});
    QCOMPARE(int(no), errNo);
    QCOMPARE(photoCount(f.db(), target), countBefore + (errNo == 0 ? 1 : 0));
    // The first row is untouched either way.
    QCOMPARE(f.db().scalar(QStringLiteral("SELECT PicDesc FROM Photo WHERE SubjectID = ? "
                                          "ORDER BY PhotoID LIMIT 1"),
                           {s1}),
             QVariant(QStringLiteral("first")));
}

void TestAccess::duplicateSubjectName_data()
{
    QTest::addColumn<QString>("albumName");
    QTest::addColumn<QString>("subjectName");
    QTest::addColumn<int>("errNo");
    QTest::newRow("same album, same name") << "Trip" << "Beach" << 3022;
    QTest::newRow("same album, name differing in case") << "TRIP" << "beach" << 3022;
    QTest::newRow("other album, same name") << "Home" << "Beach" << 0;
}

// The three rows are inserted with the same AlbumID, so the names alone decide. TRIP with beach
// clashes with Trip and Beach because case is ignored, and the count stays 1; Home with Beach goes
// in even though it carries Trip's id, and the count becomes 2.
void TestAccess::duplicateSubjectName()
{
    // The routines and keys of the album database, under a permit the gate gave.
    const ChangePermit permit = FixturePermit();
    QFETCH(QString, albumName);
    QFETCH(QString, subjectName);
    QFETCH(int, errNo);
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const qint32 album = f.addAlbum(QStringLiteral("Trip"));
    f.addSubject(album, QStringLiteral("Beach"));
    qint16 no = -1;
    QString msg;
    ExecuteSQL(no, QStringLiteral("Insert Into AlbumSubjectID (AlbumID, AlbumName, SubjectName) "
                                  "Values (?, ?, ?)"),
               msg, {album, albumName, subjectName});
    QCOMPARE(int(no), errNo);
    QCOMPARE(f.db().scalar(QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID")).toInt(),
             errNo == 0 ? 2 : 1);
}

void TestAccess::insertSelectAppliesWholeOrNotAtAll()
{
    // The routines and keys of the album database, under a permit the gate gave.
    const ChangePermit permit = FixturePermit();
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const qint32 album = f.addAlbum(QStringLiteral("Trip"));
    const qint32 source = f.addSubject(album, QStringLiteral("Source"));
    const qint32 clash = f.addSubject(album, QStringLiteral("Clash"));
    const qint32 empty = f.addSubject(album, QStringLiteral("Empty"));
    f.addPhoto(album, source, QStringLiteral("a.jpg"));
    f.addPhoto(album, source, QStringLiteral("b.jpg"));
    f.addPhoto(album, source, QStringLiteral("c.jpg"));
    // The capital B is deliberate: the key ignores case, so this row stands in the way of b.jpg
    // from the source subject.
    f.addPhoto(album, clash, QStringLiteral("B.jpg"));

    // The sort order matters to the test. It sends a.jpg in first, so that one row has already
    // been written when b.jpg fails and there is something to take back. Without it the clash
    // might come first and prove nothing about undoing.
    const QString copy = QStringLiteral(
        "Insert Into Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID) "
        "Select AlbumID, ?, PicName, PicDate, PicTime, PathID From Photo Where SubjectID = ? "
        "Order by PicName");
    qint16 no = -1;
    QString msg;
    // "a.jpg" would go in before "b.jpg" meets the clash: nothing may stay.
    ExecuteSQL(no, copy, msg, {clash, source});
    QCOMPARE(no, qint16(DbErr::DuplicateKey));
    QCOMPARE(photoCount(f.db(), clash), 1);

    // The same statement into the empty subject copies all three photos. The status variable still
    // holds the duplicate key number of the first call, so the 0 expected here also shows that a
    // success resets it.
    ExecuteSQL(no, copy, msg, {empty, source});
    QCOMPARE(no, qint16(0));
    QCOMPARE(photoCount(f.db(), empty), 3);
}

void TestAccess::openSqlRecordset()
{
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    qint16 no = -1;
    QString msg = QStringLiteral("untouched");
    RecordsetPtr rs;
    OpenSQLRecordset(no, QStringLiteral("Select NextID From IDs Where KeyName = ?"), rs, msg,
                     {QStringLiteral("Next_Seq_No")});
    QCOMPARE(no, qint16(0));
    QCOMPARE(msg, QStringLiteral("untouched"));
    QVERIFY(rs);
    // The field is read without a moveFirst: a recordset from OpenSQLRecordset already stands on
    // its first row.
    QCOMPARE(rs->field(QStringLiteral("NextID")).toInt(), 1);

    // A failing query leaves the caller's result as it was.
    const RecordsetPtr kept = rs;
    OpenSQLRecordset(no, QStringLiteral("Select * From NoSuchTable"), rs, msg);
    QCOMPARE(no, qint16(DbErr::TableNotFound));
    QVERIFY2(msg.contains(QStringLiteral("cannot find")), qPrintable(msg));
    // The pointers are compared, not the contents: rs must still be the very recordset of the
    // first query, so OpenSQLRecordset may assign its result only after the query has succeeded.
    QCOMPARE(rs.get(), kept.get());
}

// --- table cursors -----------------------------------------------------------------------

void TestAccess::openTableOrder_data()
{
    QTest::addColumn<QString>("index");
    QTest::addColumn<QStringList>("order");
    // Without an index the rows come in the order in which openTableOrder inserts them. The
    // PhotoID order is the same because ids grow with each insert.
    QTest::newRow("stored order") << "" << QStringList{"c.jpg", "a.jpg", "B.jpg"};
    QTest::newRow("PhotoID") << "PhotoID" << QStringList{"c.jpg", "a.jpg", "B.jpg"};
    // A comparison by character code would put B.jpg first, since capitals come before small
    // letters. Ignoring case puts it between a.jpg and c.jpg.
    QTest::newRow("PicName, case ignored") << "PicName" << QStringList{"a.jpg", "B.jpg", "c.jpg"};
    // Two photos share 5 March 2004, so the time decides between them: c.jpg at 10:00 comes before
    // B.jpg at 11:00. The one of 7 March, a.jpg, comes last.
    QTest::newRow("PicDate") << "PicDate" << QStringList{"c.jpg", "B.jpg", "a.jpg"};
    QTest::newRow("SeqNo") << "SeqNo" << QStringList{"B.jpg", "c.jpg", "a.jpg"};
}

void TestAccess::openTableOrder()
{
    QFETCH(QString, index);
    QFETCH(QStringList, order);
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const qint32 album = f.addAlbum(QStringLiteral("Trip"));
    const qint32 subject = f.addSubject(album, QStringLiteral("Beach"));
    // The last two arguments are the path id, 0 here, and the SeqNo. The numbers 2, 3 and 1 for
    // c.jpg, a.jpg and B.jpg give the order B, c, a. Insertion, name, date and number all disagree
    // somewhere, so a wrong index cannot pass unnoticed.
    f.addPhoto(album, subject, QStringLiteral("c.jpg"), QDate(2004, 3, 5), QTime(10, 0), 0, 2);
    f.addPhoto(album, subject, QStringLiteral("a.jpg"), QDate(2004, 3, 7), QTime(10, 0), 0, 3);
    f.addPhoto(album, subject, QStringLiteral("B.jpg"), QDate(2004, 3, 5), QTime(11, 0), 0, 1);

    qint16 no = -1;
    QString msg = QStringLiteral("untouched");
    RecordsetPtr rs;
    OpenTable(no, QStringLiteral("Photo"), index, rs, msg);
    QCOMPARE(no, qint16(0));
    QCOMPARE(msg, QStringLiteral("untouched"));
    QVERIFY(rs);
    // walk reads from the current row on, so the cursor is put on the first one explicitly.
    rs->moveFirst();
    QCOMPARE(walk(rs, QStringLiteral("PicName")), order);
    CloseRecordset(no, rs, msg);
    QCOMPARE(no, qint16(0));
}

void TestAccess::openTableErrors_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("index");
    QTest::addColumn<int>("errNo");
    QTest::newRow("unknown index") << "Photo" << "NoSuchIndex" << int(DbErr::NotAnIndex);
    // An index called ID does exist, but on AlbumSubjectID. The name has to be looked up within
    // the table being opened, so for Photo it is as unknown as NoSuchIndex.
    QTest::newRow("index of another table") << "Photo" << "ID" << int(DbErr::NotAnIndex);
    QTest::newRow("unknown table") << "NoSuchTable" << "" << int(DbErr::TableNotFound);
}

void TestAccess::openTableErrors()
{
    QFETCH(QString, table);
    QFETCH(QString, index);
    QFETCH(int, errNo);
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    // Starts at 0, the opposite of the tests that expect success, so that OpenTable has to set the
    // error itself for the check to pass.
    qint16 no = 0;
    QString msg;
    RecordsetPtr rs;
    OpenTable(no, table, index, rs, msg);
    QCOMPARE(int(no), errNo);
    QVERIFY(!msg.isEmpty());
}

void TestAccess::seekGreaterOnPicName_data()
{
    QTest::addColumn<int>("subject"); // 1..3 as made below; 9 = past the last subject
    QTest::addColumn<QString>("picName"); // "" = key of two values
    QTest::addColumn<QString>("found");   // "" = no match
    // With a key of two values, rows that begin with exactly these values count as greater.
    // Seeking album and subject 1 therefore stops at that subject's first photo, A.jpg, and does
    // not skip the subject. This gives a caller the first photo of a subject without knowing its
    // name.
    QTest::newRow("subject with files") << 1 << "" << "A.jpg";
    QTest::newRow("empty subject: next subject's first") << 2 << "" << "w.jpg";
    QTest::newRow("last subject") << 3 << "" << "w.jpg";
    QTest::newRow("full key") << 1 << "a.jpg" << "b.jpg";
    // The seek does not stop at the end of a subject: after c.jpg, the last one of subject 1, it
    // passes the empty subject 2 and lands on w.jpg of subject 3. A caller that wants to stay
    // within one subject has to compare the ids of the row it reached.
    QTest::newRow("full key, last of subject") << 1 << "c.jpg" << "w.jpg";
    QTest::newRow("past the end") << 9 << "" << "";
}

void TestAccess::seekGreaterOnPicName()
{
    QFETCH(int, subject);
    QFETCH(QString, picName);
    QFETCH(QString, found);
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const qint32 album = f.addAlbum(QStringLiteral("Trip"));
    // The leading 0 fills position 0, so that ids[1] to ids[3] match the numbers 1 to 3 used in
    // the data rows.
    QList<qint32> ids{0};
    for (const char *name : {"One", "Two", "Three"})
        ids << f.addSubject(album, QString::fromLatin1(name));
    for (const char *name : {"b.jpg", "A.jpg", "c.jpg"})
        f.addPhoto(album, ids[1], QString::fromLatin1(name));
    for (const char *name : {"x.jpg", "w.jpg"})
        f.addPhoto(album, ids[3], QString::fromLatin1(name));

    qint16 no = -1;
    QString msg;
    RecordsetPtr rs;
    OpenTable(no, QStringLiteral("Photo"), QStringLiteral("PicName"), rs, msg);
    QCOMPARE(no, qint16(0));
    // The list has four entries, so the 9 of the last data row is out of range and becomes the
    // last subject's id plus 100. No photo has a key beyond that, so the seek must report no
    // match.
    QVariantList keys{album, subject < ids.size() ? ids[subject] : ids.last() + 100};
    if (!picName.isEmpty())
        keys << picName;
    rs->seek(QStringLiteral(">"), keys);
    QCOMPARE(rs->noMatch(), found.isEmpty());
    // After a failed seek there is no row to read, so the name is compared only when one is
    // expected.
    if (!found.isEmpty())
        QCOMPARE(rs->field(QStringLiteral("PicName")).toString(), found);
}

// A bookmark has to name the row and not its position. The stored order is b, A, c and the mark is
// taken on the second row, A.jpg; in name order the second row is b.jpg, so a remembered position
// would lead to the wrong photo.
void TestAccess::bookmarkSurvivesIndexChange()
{
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const qint32 album = f.addAlbum(QStringLiteral("Trip"));
    const qint32 subject = f.addSubject(album, QStringLiteral("Beach"));
    for (const char *name : {"b.jpg", "A.jpg", "c.jpg"})
        f.addPhoto(album, subject, QString::fromLatin1(name));

    qint16 no = -1;
    QString msg;
    RecordsetPtr rs;
    OpenTable(no, QStringLiteral("Photo"), QStringLiteral("PhotoID"), rs, msg);
    QCOMPARE(no, qint16(0));
    rs->moveFirst();
    rs->moveNext();
    QCOMPARE(rs->field(QStringLiteral("PicName")).toString(), QStringLiteral("A.jpg"));
    const Bookmark mark = rs->bookmark();
    const QVariant photoID = rs->field(QStringLiteral("PhotoID"));

    rs->setIndex(QStringLiteral("PicName"));
    // Moves the cursor away to c.jpg first. If it still stood on A.jpg, setBookmark could do
    // nothing and the checks would pass all the same.
    rs->moveLast();
    rs->setBookmark(mark);
    QCOMPARE(rs->field(QStringLiteral("PhotoID")), photoID);
    QCOMPARE(rs->field(QStringLiteral("PicName")).toString(), QStringLiteral("A.jpg"));
    // Moving on follows the new index from the bookmarked row.
    rs->moveNext();
    QCOMPARE(rs->field(QStringLiteral("PicName")).toString(), QStringLiteral("b.jpg"));
}

// Two cursors stand on a.jpg when b.jpg is inserted through another statement. In name order the
// new row comes next, and in stored order it comes last, after c.jpg. Cursors that had read their
// rows when they were opened would miss it in both.
void TestAccess::cursorSeesLaterInsert()
{
    // The routines and keys of the album database, under a permit the gate gave.
    const ChangePermit permit = FixturePermit();
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const qint32 album = f.addAlbum(QStringLiteral("Trip"));
    const qint32 subject = f.addSubject(album, QStringLiteral("Beach"));
    f.addPhoto(album, subject, QStringLiteral("a.jpg"));
    f.addPhoto(album, subject, QStringLiteral("c.jpg"));

    qint16 no = -1;
    QString msg;
    RecordsetPtr byName;
    RecordsetPtr stored;
    OpenTable(no, QStringLiteral("Photo"), QStringLiteral("PicName"), byName, msg);
    QCOMPARE(no, qint16(0));
    OpenTable(no, QStringLiteral("Photo"), QString(), stored, msg);
    QCOMPARE(no, qint16(0));
    byName->moveFirst();
    stored->moveFirst();
    QCOMPARE(byName->field(QStringLiteral("PicName")).toString(), QStringLiteral("a.jpg"));

    ExecuteSQL(no, QStringLiteral("Insert Into Photo (AlbumID, SubjectID, PicName) Values (?, ?, ?)"),
               msg, {album, subject, QStringLiteral("b.jpg")});
    QCOMPARE(no, qint16(0));

    byName->moveNext();
    QCOMPARE(byName->field(QStringLiteral("PicName")).toString(), QStringLiteral("b.jpg"));
    // walk begins at a.jpg, where moveFirst left this cursor before the insert, so the list holds
    // all three rows.
    QCOMPARE(walk(stored, QStringLiteral("PicName")),
             (QStringList{QStringLiteral("a.jpg"), QStringLiteral("c.jpg"), QStringLiteral("b.jpg")}));
}

void TestAccess::getDayPhotos()
{
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    // Beach is created before apple, so it has the lower id, and its capital also comes first by
    // character code. The expected order, apple first, can therefore come only from comparing the
    // names without case.
    const qint32 beach = f.addAlbum(QStringLiteral("Beach"));
    const qint32 apple = f.addAlbum(QStringLiteral("apple"));
    const qint32 sun = f.addSubject(beach, QStringLiteral("Sun"));
    const qint32 rain = f.addSubject(beach, QStringLiteral("Rain"));
    const qint32 core = f.addSubject(apple, QStringLiteral("Core"));
    // The folder comes from a photo's path id and not from its album: k.jpg belongs to apple, yet
    // its row must show Beach/Sun/. The second path is an absolute one, which has to come back
    // unchanged.
    const qint32 inside = f.addPath(QStringLiteral("Beach/Sun/"));
    const qint32 outside = f.addPath(QStringLiteral("/mnt/photos/"));
    const QDate day(2004, 3, 5);
    // z.jpg goes in before b.jpg and has the earlier time, but the expected list puts b.jpg first.
    // Within a subject it is the file name that decides, neither the time nor the order of
    // insertion.
    const qint32 z = f.addPhoto(beach, sun, QStringLiteral("z.jpg"), day, QTime(8, 0), inside);
    const qint32 b = f.addPhoto(beach, sun, QStringLiteral("b.jpg"), day, QTime(23, 59), inside);
    // Midnight is the first moment of the day and b.jpg's 23:59 the last minute; both must be
    // found, whereas 23:59 of the day before and 0:00 of the day after must not.
    const qint32 m = f.addPhoto(beach, rain, QStringLiteral("m.jpg"), day, QTime(0, 0), outside);
    const qint32 k = f.addPhoto(apple, core, QStringLiteral("k.jpg"), day, QTime(12, 0), inside);
    // Neighbouring days, the day with month and day swapped, the same day a year later.
    f.addPhoto(beach, sun, QStringLiteral("x.jpg"), QDate(2004, 3, 4), QTime(23, 59), inside);
    f.addPhoto(beach, sun, QStringLiteral("y.jpg"), QDate(2004, 5, 3), QTime(12, 0), inside);
    f.addPhoto(apple, core, QStringLiteral("q.jpg"), QDate(2004, 3, 6), QTime(0, 0), inside);
    f.addPhoto(beach, rain, QStringLiteral("n.jpg"), QDate(2005, 3, 5), QTime(12, 0), outside);
    // The add calls return ids without a status of their own, so the fixture is asked once more
    // whether all the rows above went in.
    QVERIFY2(f.ok(), qPrintable(f.error()));

    qint16 no = -1;
    QString msg = QStringLiteral("untouched");
    RecordsetPtr rs;
    ::GetDayPhotos(no, day, rs, msg);
    QCOMPARE(no, qint16(0));
    QCOMPARE(msg, QStringLiteral("untouched"));
    QVERIFY(rs);

    // Each row is turned into one line with its columns in a fixed order, so that content and
    // order are tested by a single comparison with the expected lines below.
    QStringList rows;
    while (!rs->eof()) {
        QStringList cells;
        for (const char *c : {"AlbumName", "SubjectName", "AlbumID", "SubjectID", "PhotoID",
                              "PicName", "AlbumPath"})
            cells << rs->field(QString::fromLatin1(c)).toString();
        rows << cells.join(QLatin1Char('|'));
        rs->moveNext();
    }
    const auto row = [](const char *album, const char *subject, qint32 a, qint32 s, qint32 p,
                        const char *name, const char *path) {
        return QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
            .arg(QLatin1String(album), QLatin1String(subject))
            .arg(a)
            .arg(s)
            .arg(p)
            .arg(QLatin1String(name), QLatin1String(path));
    };
    // Album names compare without regard to case: "apple" before "Beach".
    QCOMPARE(rows, (QStringList{
                       row("apple", "Core", apple, core, k, "k.jpg", "Beach/Sun/"),
                       row("Beach", "Rain", beach, rain, m, "m.jpg", "/mnt/photos/"),
                       row("Beach", "Sun", beach, sun, b, "b.jpg", "Beach/Sun/"),
                       row("Beach", "Sun", beach, sun, z, "z.jpg", "Beach/Sun/"),
                   }));

    ::GetDayPhotos(no, QDate(2004, 3, 3), rs, msg);
    // A day without photos is not a failure: the status is 0 and the recordset is simply at its
    // end, unlike a statement that changes no row, which ExecuteSQL reports as not found.
    QCOMPARE(no, qint16(0));
    QVERIFY(rs->eof());
}

// --- opening and closing -----------------------------------------------------------------

void TestAccess::trailingSeparatorOpensSameFiles_data()
{
    QTest::addColumn<QString>("suffix");
    QTest::newRow("without separator") << "";
    QTest::newRow("with separator") << "/";
}

void TestAccess::trailingSeparatorOpensSameFiles()
{
    // The routines and keys of the album database, under a permit the gate gave.
    const ChangePermit permit = FixturePermit();
    QFETCH(QString, suffix);
    AlbumFixture f(false);
    QVERIFY2(f.ok(), qPrintable(f.error()));
    // The fixture works with its plain folder name, and AlbumDir is replaced afterwards, so the
    // two rows open the same files with and without a slash at the end of the folder.
    AlbumDir = f.dir() + suffix;
    qint16 no = -1;
    QString msg;
    OpenDatabases(no, msg);
    QCOMPARE(no, qint16(0));
    QVERIFY(!AlbumView.ReadOnlyDB);
    // Canonical paths are compared because a joined path may contain a doubled slash or a link and
    // still mean the same file.
    QCOMPARE(QFileInfo(AlbumView.DbPhoto->path()).canonicalFilePath(),
             QFileInfo(f.path(QStringLiteral("PhotoDB.mdb"))).canonicalFilePath());
    QCOMPARE(QFileInfo(AlbumView.DbHelp->path()).canonicalFilePath(),
             QFileInfo(f.path(QStringLiteral("PhoHlpDB.MDB"))).canonicalFilePath());
    ExecuteSQL(no, QStringLiteral("Insert Into AlbumID (AlbumName) Values (?)"), msg,
               {QStringLiteral("Written")});
    QCOMPARE(no, qint16(0));
    CloseDatabases(no, msg);
    QCOMPARE(no, qint16(0));

    // Opened anew after CloseDatabases and by the plain path, this connection shows that the
    // insert above reached the expected file and not another one under a similar name.
    DatabasePtr check = Database::open(f.path(QStringLiteral("PhotoDB.mdb")), false, true);
    QCOMPARE(check->scalar(QStringLiteral("SELECT AlbumName FROM AlbumID")),
             QVariant(QStringLiteral("Written")));
    check->close();
    // Nothing but the two databases: no probe folder, no stray file.
    QCOMPARE(entries(f.dir()),
             (QStringList{QStringLiteral("PhoHlpDB.MDB"), QStringLiteral("PhotoDB.mdb")}));
}

// A database file of no bytes, another program's file or a damaged one: the start-up's
// message names the file in a plain sentence, with the engine's words after it, and the file
// is left byte for byte as it was (nothing written into it, no journal beside it).
void TestAccess::unusableDatabaseFileKept_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("sentence");
    QTest::newRow("empty album database") << "PhotoDB.mdb" << QByteArray() << "is empty";
    // The text makes 8800 bytes, far more than the 100 of a SQLite header. The file is thus turned
    // down for what it contains and not for being too short.
    QTest::newRow("text in the album database's place")
        << "PhotoDB.mdb" << QByteArray("These are my holiday notes, not a database.\n").repeated(200)
        << "is not a database";
    QTest::newRow("empty help database") << "PhoHlpDB.MDB" << QByteArray() << "is empty";
    // The bytes here are a marker, not the contents: the test recognises them and builds a spoilt
    // copy of the real database in their place.
    QTest::newRow("damaged album database") << "PhotoDB.mdb" << QByteArray("damaged") << "is damaged";
}

void TestAccess::unusableDatabaseFileKept()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, sentence);
    AlbumFixture f(false);
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const QString path = f.path(file);
    if (bytes == "damaged") {
        // A real database whose pages past the header are spoilt.
        QFile db(path);
        QVERIFY(db.open(QIODevice::ReadWrite));
        QByteArray whole = db.readAll();
        // Makes sure that there is something past the first page to spoil; a tiny file would make
        // this case the same as the others.
        QVERIFY(whole.size() > 4096);
        // The first 100 bytes are SQLite's file header and stay as they are. The file still
        // presents itself as a database, and the damage is met only when its pages are read, which
        // has to give a different sentence from "is not a database".
        for (qsizetype i = 100; i < whole.size(); ++i)
            whole[i] = char(0x5a);
        db.seek(0);
        db.write(whole);
        db.close();
        // From here on bytes holds what is really on the disk, so that the comparison at the end
        // works for this case as for the others.
        bytes = whole;
    } else {
        QFile db(path);
        QVERIFY(db.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(db.write(bytes), bytes.size());
    }
    qint16 no = 0;
    QString msg;
    OpenDatabases(no, msg);
    if (file.startsWith(QLatin1String("PhoHlpDB"))) {
        // The help is not the album: the album opens, and the help names the file and why.
        QVERIFY2(no == 0, qPrintable(msg));
        QVERIFY(!AlbumView.DbHelp);
        // The text about the help goes into msg, so that the same checks on file name and sentence
        // serve both databases.
        msg = AlbumView.HelpUnusable;
    } else {
        QVERIFY(no != 0);
    }
    QVERIFY2(msg.contains(QDir::toNativeSeparators(path)), qPrintable(msg));
    QVERIFY2(msg.contains(sentence), qPrintable(msg));
    // The engine's own words follow in brackets, where the engine had any.
    if (!bytes.isEmpty())
        QVERIFY2(msg.contains(QLatin1Char('(')) && msg.endsWith(QLatin1Char(')')), qPrintable(msg));
    // Closed before the file is read again, so that anything the closing itself might write would
    // show in the comparison too.
    CloseDatabases(no, msg);
    QFile after(path);
    QVERIFY(after.open(QIODevice::ReadOnly));
    QVERIFY(after.readAll() == bytes);
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-journal")));
    QVERIFY(!QFileInfo::exists(path + QStringLiteral("-wal")));
}

void TestAccess::missingDatabaseIsNotCreated_data()
{
    QTest::addColumn<QString>("missing");
    QTest::newRow("help database") << "PhoHlpDB.MDB";
    QTest::newRow("album database") << "PhotoDB.mdb";
}

void TestAccess::missingDatabaseIsNotCreated()
{
    QFETCH(QString, missing);
    AlbumFixture f(false);
    QVERIFY2(f.ok(), qPrintable(f.error()));
    // The fixture lays down both databases, so one is removed to make the case.
    QVERIFY(QFile::remove(f.path(missing)));
    qint16 no = 0;
    QString msg;
    OpenDatabases(no, msg);
    if (missing.startsWith(QLatin1String("PhoHlpDB"))) {
        // The help is not the album: the album opens as ever, the help says why it cannot be
        // shown.
        QVERIFY2(no == 0, qPrintable(msg));
        QVERIFY(!AlbumView.ReadOnlyDB);
        QVERIFY(!AlbumView.DbHelp);
        QVERIFY(AlbumView.HelpUnusable.contains(f.path(missing)));
    } else {
        // The normal opening failed, so did the read-only one: the engine's error comes back.
        QVERIFY(AlbumView.ReadOnlyDB);
        QVERIFY(!ReadOnlyReason.isEmpty());
        QVERIFY(no != 0);
        QVERIFY(!msg.isEmpty());
    }
    // SQLite creates a missing file if it is opened with the flag for that. The opening must not
    // do so: an empty new database in the folder would hide that the real one is gone. Both
    // attempts, for writing and read-only, are covered by this check.
    QVERIFY(!QFileInfo::exists(f.path(missing)));
    QVERIFY(!QFileInfo::exists(f.path(missing + QStringLiteral("-journal"))));
}

void TestAccess::unwritableAlbumFallsBackToReadOnly_data()
{
    QTest::addColumn<QString>("protect"); // "" = the album folder itself
    QTest::newRow("folder write-protected") << "";
    QTest::newRow("album database write-protected") << "PhotoDB.mdb";
}

void TestAccess::unwritableAlbumFallsBackToReadOnly()
{
    // The routines and keys of the album database, under a permit the gate gave.
    const ChangePermit permit = FixturePermit();
    QFETCH(QString, protect);
    AlbumFixture f(false);
    QVERIFY2(f.ok(), qPrintable(f.error()));
    {
        // The protection lives in a block inside the fixture's lifetime, so it ends before the
        // fixture is taken apart and its folder has to be removed.
        WriteProtected guard(protect.isEmpty() ? f.dir() : f.path(protect));
        // Where the protection does not take hold, the album can be written and an opening without
        // fallback would be right, so the test is skipped instead of failing.
        if (!guard.active())
            QSKIP("this file system cannot write-protect the album");
        qint16 no = -1;
        QString msg = QStringLiteral("untouched");
        OpenDatabases(no, msg);
        QCOMPARE(no, qint16(0));
        // The fallback is not an error for the caller: the status is 0 and the message stays as it
        // was. Why the album is read-only is told through ReadOnlyReason instead.
        QCOMPARE(msg, QStringLiteral("untouched"));
        QVERIFY(AlbumView.ReadOnlyDB);
        QVERIFY(!ReadOnlyReason.isEmpty());
        QVERIFY(AlbumView.DbPhoto && AlbumView.DbPhoto->isReadOnly());
        QVERIFY(AlbumView.DbHelp && AlbumView.DbHelp->isReadOnly());

        // Reading works; writing is refused by the engine, not counted as "no row".
        RecordsetPtr rs;
        OpenSQLRecordset(no, QStringLiteral("Select NextID From IDs"), rs, msg);
        QCOMPARE(no, qint16(0));
        QCOMPARE(rs->field(0).toInt(), 1);
        CloseRecordset(no, rs, msg);
        ExecuteSQL(no, QStringLiteral("Insert Into AlbumID (AlbumName) Values (?)"), msg,
                   {QStringLiteral("x")});
        QVERIFY(no != 0 && no != DbNotFound);
        // The status still holds the number of the refused insert, and CloseDatabases leaves a
        // caller's status alone, as closeKeepsCallersStatus shows. It has to be set to 0 here for
        // the check below to mean anything.
        no = 0;
        CloseDatabases(no, msg);
        QCOMPARE(no, qint16(0));
    }
}

void TestAccess::onlyRegularFileOpens_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("saver");
    // The screen saver opens the databases read-only while the album program first tries to write,
    // so each kind of file is tried in both ways: four cases for each program, eight rows in all.
    for (const bool saver : {false, true}) {
        const char *program = saver ? "screen saver" : "album program";
        QTest::addRow("%s: album database is a pipe", program) << "PhotoDB.mdb" << "pipe" << saver;
        QTest::addRow("%s: album database links to /dev/zero", program) << "PhotoDB.mdb" << "zero" << saver;
        QTest::addRow("%s: album database is a folder", program) << "PhotoDB.mdb" << "folder" << saver;
        QTest::addRow("%s: help database is a pipe", program) << "PhoHlpDB.MDB" << "pipe" << saver;
    }
}

// An album folder from someone else whose database is no regular file: the opening fails at
// once with a message naming the file (before, a pipe held the start for good and the endless
// zeros of a device were taken for an old album to upgrade). Nothing is written beside it.
void TestAccess::onlyRegularFileOpens()
{
    REQUIRE_OWN_TIME();
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(bool, saver);
    AlbumFixture f(false);
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const QString path = f.path(file);
    QVERIFY(QFile::remove(path));
    if (kind == QLatin1String("pipe"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    else if (kind == QLatin1String("zero"))
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else
        QVERIFY(QDir().mkdir(path));

    // Should the opening wait on the pipe after all, something is written into it now and
    // then, so that the test fails instead of hanging.
    std::atomic<bool> done{false};
    // Wakes every 50 ms and writes only to a pipe, and only after about three seconds. That is
    // later than the 2000 ms allowed below, so an opening that waits on the pipe is released but
    // still fails the test for taking too long.
    std::thread feeder([&] {
        // A write into a pipe nobody reads any more fails here instead of ending the test.
        sigset_t pipeSignal;
        // The mask applies to this thread alone, and SIGPIPE goes to the thread whose write caused
        // it. The rest of the program keeps its usual signal handling.
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        for (int waited = 0; !done; waited += 50) {
            QThread::msleep(50);
            if (kind != QLatin1String("pipe") || waited < 3000)
                continue;
            // Without O_NONBLOCK, opening a pipe for writing waits until someone reads from it,
            // and the feeder itself would hang. With it the call fails at once when there is no
            // reader, and the loop tries again at its next turn.
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                const QByteArray junk(4096, 'j');
                [[maybe_unused]] const ssize_t n = ::write(fd, junk.constData(), size_t(junk.size()));
                ::close(fd);
            }
        }
    });
    ScreenSaverRun = saver;
    OwnTimer took;
    qint16 no = 0;
    QString msg;
    OpenDatabases(no, msg);
    // Read before the feeder is joined; otherwise its last sleep, up to 50 ms, would count as part
    // of the opening.
    const qint64 elapsed = took.elapsed();
    // The thread is ended before the first check that could fail. A failing check returns from the
    // function, and destroying a std::thread that has not been joined terminates the whole
    // program.
    done = true;
    feeder.join();
    ScreenSaverRun = false;
    // The help is not the album: the album opens, and the help names the file and why.
    const bool help = file.startsWith(QLatin1String("PhoHlpDB"));
    if (help) {
        QVERIFY2(no == 0, qPrintable(msg));
        QVERIFY(!AlbumView.DbHelp);
        msg = AlbumView.HelpUnusable;
        // The album opened with status 0, so the failure of the help database is marked by hand
        // and the checks below can serve both files.
        no = 1;
    }
    // Closing gets variables of its own, so that the status and message of the opening are still
    // there for the checks below.
    qint16 closed = 0;
    QString closeMsg;
    CloseDatabases(closed, closeMsg);
    QVERIFY2(elapsed < 2000, qPrintable(QStringLiteral("the opening took %1 ms").arg(elapsed)));
    QVERIFY(no != 0);
    QVERIFY2(msg.contains(QDir::toNativeSeparators(path)), qPrintable(msg));
    QVERIFY2(msg.contains(QLatin1String("not a regular file")), qPrintable(msg));
    for (const char *companion : {"-journal", "-wal", "-shm"})
        QVERIFY(!QFileInfo::exists(path + QLatin1String(companion)));
    // The link must still lead to the device: a repair that put a new file in its place would show
    // here.
    if (kind == QLatin1String("zero"))
        QCOMPARE(QFileInfo(path).symLinkTarget(), QStringLiteral("/dev/zero"));
}

namespace {

// The journal the file's header declares: "wal" for write versions 2, "delete" otherwise.
QString headerJournal(const QString &path)
{
    // Reads the file directly and not through a database connection, so the answer is what the
    // file declares to the next program that opens it. A file that cannot be opened gives an empty
    // text, which matches neither journal name.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // In SQLite's file format the bytes at offsets 18 and 19 are the write and read versions: 2
    // stands for a write-ahead log, 1 for a rollback journal. Twenty bytes just reach both; a
    // shorter file counts as "delete".
    const QByteArray head = file.read(20);
    return head.size() == 20 && head.at(18) == 2 && head.at(19) == 2 ? QStringLiteral("wal") : QStringLiteral("delete");
}

} // namespace

// On a local disk the album program keeps the album with a write-ahead log, so that the screen
// saver reading the album never keeps the album program from saving.
void TestAccess::albumKeptWithLogOnLocalDisk()
{
    REQUIRE_OWN_TIME();
    AlbumFixture f(false);
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const QString album = f.path(QStringLiteral("PhotoDB.mdb"));
    // The fixture's file starts with a rollback journal, so the "wal" found further down must come
    // from the opening and its check.
    QCOMPARE(headerJournal(album), QStringLiteral("delete"));
    qint16 no = 0;
    QString msg;
    OpenDatabases(no, msg);
    QCOMPARE(no, qint16(0));
    // Switched once the album's check has found it sound.
    WaitForAlbumCheck();
    // The switch is made on a connection of the check's; the album's own sees it at its next read.
    QVERIFY(AlbumView.DbPhoto->scalar(QStringLiteral("SELECT COUNT(*) FROM AlbumID")).isValid());
    QCOMPARE(AlbumView.DbPhoto->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    QCOMPARE(headerJournal(album), QStringLiteral("wal"));

    // The saver in the middle of a read; the album program saves a note at once.
    DatabasePtr saver = Database::open(album, false, true);
    saver->beginTransaction();
    // Beginning a transaction does not yet lock anything in SQLite; it is the first read that
    // does. After this query the saver holds its view of the album until the rollback below.
    QVERIFY(saver->scalar(QStringLiteral("SELECT COUNT(*) FROM AlbumID")).isValid());
    OwnTimer took;
    // With a rollback journal this insert could not be committed while the saver is reading. With
    // the log the new row is added beside the database file, so it should take well under the
    // second allowed.
    FixtureExecute(*AlbumView.DbPhoto, QStringLiteral("INSERT INTO AlbumID (AlbumName) VALUES ('Saved while read')"));
    QVERIFY2(took.elapsed() < 1000, "the album program waited for the reader");
    saver->rollback();
    saver->close();
    CloseDatabases(no, msg);
}

void TestAccess::networkShareKeepsRollbackJournal_data()
{
    QTest::addColumn<bool>("keptWithLog"); // the file as a run on a local disk left it
    QTest::newRow("file kept with a log") << true;
    QTest::newRow("file kept with a journal") << false;
}

// The same album opened from a network share: the log's shared index is not shared between
// machines, so the album program keeps the file with the rollback journal there, and takes a
// file that an earlier run on a local disk left with a log back to it.
void TestAccess::networkShareKeepsRollbackJournal()
{
    QFETCH(bool, keptWithLog);
    AlbumFixture f(false);
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const QString album = f.path(QStringLiteral("PhotoDB.mdb"));
    qint16 no = 0;
    QString msg;
    // Lets an ordinary local opening put the file into log mode, and checks the header so that the
    // second half really starts from such a file.
    if (keptWithLog) {
        OpenDatabases(no, msg);
        QCOMPARE(no, qint16(0));
        WaitForAlbumCheck();
        CloseDatabases(no, msg);
        QCOMPARE(headerJournal(album), QStringLiteral("wal"));
    }
    const QString folder = f.dir();
    // The rule answers false for paths in the fixture's folder, which makes that folder count as a
    // network share while other paths stay local. The folder name is captured by value, as the
    // rule is stored outside this function.
    Database::setLocalFileRule([folder](const QString &path) { return !path.startsWith(folder); });
    OpenDatabases(no, msg);
    // The check must finish while the rule is still in force, because it decides on the journal on
    // a connection of its own. The rule is removed before the first check that could fail and
    // return.
    WaitForAlbumCheck();
    Database::setLocalFileRule({});
    QCOMPARE(no, qint16(0));
    QVERIFY(!AlbumView.ReadOnlyDB);
    QCOMPARE(AlbumView.DbPhoto->scalar(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    // A row is written before the log is looked for: SQLite creates its log file when the database
    // is used, so its absence would mean little before any write.
    FixtureExecute(*AlbumView.DbPhoto, QStringLiteral("INSERT INTO AlbumID (AlbumName) VALUES ('On the share')"));
    QVERIFY(!QFileInfo::exists(album + QStringLiteral("-wal")));
    CloseDatabases(no, msg);
    QCOMPARE(headerJournal(album), QStringLiteral("delete"));
}

void TestAccess::screenSaverOpensReadOnly()
{
    AlbumFixture f(false);
    QVERIFY2(f.ok(), qPrintable(f.error()));
    // A table the upgrade would put back, to show that none runs.
    {
        DatabasePtr db = Database::open(f.path(QStringLiteral("PhotoDB.mdb")), false, false);
        db->execute(QStringLiteral("DROP TABLE SharedFolders"));
        db->close();
    }
    // This flag alone makes the opening read-only here; the folder and both files can be written,
    // as the statements on a second connection show further down.
    ScreenSaverRun = true;
    qint16 no = -1;
    QString msg = QStringLiteral("untouched");
    OpenDatabases(no, msg);
    QCOMPARE(no, qint16(0));
    QCOMPARE(msg, QStringLiteral("untouched"));
    QVERIFY(AlbumView.ReadOnlyDB);
    QVERIFY(!ReadOnlyReason.isEmpty());
    QVERIFY(AlbumView.DbPhoto && AlbumView.DbPhoto->isOpen() && AlbumView.DbPhoto->isReadOnly());
    QVERIFY(AlbumView.DbHelp && AlbumView.DbHelp->isOpen() && AlbumView.DbHelp->isReadOnly());
    QVERIFY(!AlbumView.DbPhoto->tableExists(QStringLiteral("SharedFolders")));

    // Neither is held: the album program writes to both meanwhile, while the saver's
    // connection stays open, and the saver reads on.
    for (const char *file : {"PhotoDB.mdb", "PhoHlpDB.MDB"}) {
        // A plain SQLite connection plays the other program, so the result depends on the file's
        // locks alone and not on the program's own routines. It is opened without the flag to
        // create, so a missing file would be an error.
        sqlite3 *other = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(f.path(QString::fromLatin1(file))).constData(), &other,
                                 SQLITE_OPEN_READWRITE, nullptr),
                 SQLITE_OK);
        // The result is kept and the connection closed before it is checked, since a failing check
        // returns and would leave the connection open.
        const int rc = sqlite3_exec(other, "CREATE TABLE Probe (A INTEGER)", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QVERIFY2(rc == SQLITE_OK, file);
    }
    // The saver's connection was opened before this table existed; finding it shows that the
    // connection is still usable and sees what others have written since.
    QVERIFY(AlbumView.DbPhoto->tableExists(QStringLiteral("Probe")));
    // Nothing of the write probe is left.
    QCOMPARE(entries(f.dir()),
             (QStringList{QStringLiteral("PhoHlpDB.MDB"), QStringLiteral("PhotoDB.mdb")}));
}

void TestAccess::leftoverProbeFolderKeepsAlbumWritable()
{
    AlbumFixture f(false);
    QVERIFY2(f.ok(), qPrintable(f.error()));
    // A folder of this name, left by an earlier run, must not make the write probe fail: the album
    // would then open read-only although it can be written.
    QVERIFY(QDir(f.dir()).mkdir(QStringLiteral("tmp30")));
    qint16 no = -1;
    QString msg;
    OpenDatabases(no, msg);
    QCOMPARE(no, qint16(0));
    QVERIFY2(!AlbumView.ReadOnlyDB, qPrintable(ReadOnlyReason));
    QVERIFY(!AlbumView.DbPhoto->isReadOnly());
    // The probe leaves nothing of its own, and the old folder alone.
    QCOMPARE(entries(f.dir()), (QStringList{QStringLiteral("PhoHlpDB.MDB"),
                                            QStringLiteral("PhotoDB.mdb"), QStringLiteral("tmp30")}));
}

void TestAccess::closeKeepsCallersStatus_data()
{
    QTest::addColumn<int>("errNo");
    QTest::newRow("status 0") << 0;
    QTest::newRow("earlier failure") << 3022;
}

// The closing routines receive the status and message by reference but leave them alone when
// closing succeeds. A caller can therefore clean up after a failure and still report the first
// error; the row with 3022 shows that it is not replaced by 0.
void TestAccess::closeKeepsCallersStatus()
{
    // The routines and keys of the album database, under a permit the gate gave.
    const ChangePermit permit = FixturePermit();
    QFETCH(int, errNo);
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    qint16 no = -1;
    QString msg;
    RecordsetPtr rs;
    OpenTable(no, QStringLiteral("Photo"), QStringLiteral("PicName"), rs, msg);
    QCOMPARE(no, qint16(0));

    no = qint16(errNo);
    msg = QStringLiteral("caller's text");
    CloseRecordset(no, rs, msg);
    QCOMPARE(int(no), errNo);
    QCOMPARE(msg, QStringLiteral("caller's text"));
    QVERIFY(rs); // the caller's reference stays

    CloseDatabases(no, msg);
    QCOMPARE(int(no), errNo);
    QCOMPARE(msg, QStringLiteral("caller's text"));
    // The globals keep their references; using a closed one is an engine error, not a crash.
    QVERIFY(AlbumView.DbPhoto && AlbumView.DbHelp);
    QVERIFY(!AlbumView.DbPhoto->isOpen());
    // Photo is empty, so if this statement did run it would report "not found". Excluding that
    // status as well as 0 proves that the closed connection was noticed.
    ExecuteSQL(no, QStringLiteral("Delete From Photo"), msg);
    QVERIFY(no != 0 && no != DbNotFound);
    OpenTable(no, QStringLiteral("Photo"), QString(), rs, msg);
    QVERIFY(no != 0);
}

void TestAccess::setDbErrorKeepsNumbersIn16Bits_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("errNo");
    QTest::addColumn<bool>("numberInText");
    QTest::newRow("duplicate key") << 3022 << 3022 << false;
    QTest::newRow("largest status") << 32767 << 32767 << false;
    // A status has 16 bits, and 32767 is the largest. Merely cutting 70000 down would give 4464,
    // which looks like a different error, so the status becomes 32767 and the real number goes
    // into the text.
    QTest::newRow("too large") << 70000 << 32767 << true;
    QTest::newRow("negative") << -5 << 32767 << true;
    // An error numbered 0 would read as success, so it too becomes 32767, and so does a negative
    // number.
    QTest::newRow("zero") << 0 << 32767 << true;
}

void TestAccess::setDbErrorKeepsNumbersIn16Bits()
{
    QFETCH(int, number);
    QFETCH(int, errNo);
    QFETCH(bool, numberInText);
    qint16 no = 0;
    QString msg;
    SetDbError(no, msg, DbError(number, QStringLiteral("engine text")));
    QCOMPARE(int(no), errNo);
    QVERIFY(msg.startsWith(QStringLiteral("engine text")));
    // The words "engine text" contain no digits, so even the single 0 can be found only if the
    // number was added. For a number that fits, it must not be added.
    QCOMPARE(msg.contains(QString::number(number)), numberInText);
}

// Starts the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestAccess)
#include "tst_access.moc"
