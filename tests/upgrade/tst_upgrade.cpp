// Schema upgrade: probes, blocks, the sequence-number back-fill, sales mode, forced runs.

#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "data/AccessAdr.h"
#include "data/AccessCommon.h"
#include "runtime/Global.h"
#include "platform/forms/ModalSeam.h"

#include <QFile>
#include <QStringList>
#include <QTest>

#include <sqlite3.h>

// Lays album databases of several ages into a fixture folder, opens them through the program's own
// OpenDatabases() and checks what the schema upgrade made of them. Most tests take the same path:
// a script builds or alters PhotoDB.mdb while it is closed, openAlbum() runs the upgrade, and
// column(), indexColumns() or direct queries read the result from the global AlbumView.DbPhoto.
// Message boxes are not answered by hand; they collect in ModalSeam::history(), which the tests
// count. The order matters: the database and Sales.ctl have to be in place before the opening that
// is meant to see them.
struct PhotoSeed
{
    qint32 albumID;
    qint32 subjectID;
    QVariant seqNo; // invalid = empty
};
// Lets QList<PhotoSeed> travel through a test data column, since Qt handles a list of a declared
// type by itself. The macro has to stand outside any namespace, so it cannot move into the one
// below.
Q_DECLARE_METATYPE(PhotoSeed)

namespace {

// Compared with the whole text of a box, so a change of wording in the program makes
// backFillMessages() return 0.
const QString BackFillText = QStringLiteral(
    "The Sequence Number will be assigned to each photo. Please press OK and wait until it finished ...");

// The tables a new album folder received from the installer of an older release.
const char *const OldestSchema = R"(
CREATE TABLE AlbumID (AlbumID INTEGER PRIMARY KEY AUTOINCREMENT, AlbumName TEXT(64) COLLATE NOCASE);
CREATE UNIQUE INDEX AlbumID_PrimaryKey ON AlbumID (AlbumID);
CREATE TABLE AlbumSubjectID (AlbumID INTEGER, SubjectID INTEGER PRIMARY KEY AUTOINCREMENT,
    AlbumName TEXT(64) NOT NULL COLLATE NOCASE, SubjectName TEXT(64) NOT NULL COLLATE NOCASE,
    DefaultPathID INTEGER);
CREATE UNIQUE INDEX AlbumSubjectID_PrimaryKey ON AlbumSubjectID (AlbumName, SubjectName);
CREATE INDEX AlbumSubjectID_ID ON AlbumSubjectID (AlbumID, SubjectID);
CREATE TABLE Photo (PhotoID INTEGER PRIMARY KEY AUTOINCREMENT, AlbumID INTEGER, SubjectID INTEGER,
    PicName TEXT(255) COLLATE NOCASE, PicDate DATE, PicTime TIME, PathID INTEGER, PicDesc TEXT,
    Link_AdrID INTEGER, SeqNo INTEGER);
CREATE UNIQUE INDEX Photo_PhotoID ON Photo (PhotoID);
CREATE UNIQUE INDEX Photo_PicName ON Photo (AlbumID, SubjectID, PicName);
CREATE INDEX Photo_PicDate ON Photo (AlbumID, SubjectID, PicDate, PicTime, PhotoID);
CREATE INDEX Photo_PhotoDate ON Photo (PicDate, PicTime, PhotoID);
CREATE TABLE PathID (PathID INTEGER PRIMARY KEY AUTOINCREMENT, AlbumPath TEXT(255));
CREATE UNIQUE INDEX PathID_PrimaryKey ON PathID (PathID);
CREATE TABLE CutCopyPhoto (UserName TEXT(33) NOT NULL COLLATE NOCASE, PhotoID INTEGER,
    AlbumID INTEGER NOT NULL, SubjectID INTEGER NOT NULL, PicName TEXT(255) NOT NULL COLLATE NOCASE,
    PicDate DATE, PicTime TIME, AlbumName TEXT(64) COLLATE NOCASE, SubjectName TEXT(64) COLLATE NOCASE,
    PathID INTEGER, DefaultPathID INTEGER, PicDesc TEXT, Link_AdrID INTEGER);
CREATE UNIQUE INDEX CutCopyPhoto_PrimaryKey ON CutCopyPhoto (UserName, PhotoID);
CREATE TABLE CutCopySubjectID (UserName TEXT(33) COLLATE NOCASE, AlbumID INTEGER, OldAlbumID INTEGER,
    SubjectID INTEGER, OldSubjectID INTEGER, AlbumName TEXT(64) COLLATE NOCASE,
    SubjectName TEXT(64) COLLATE NOCASE, DefaultPathID INTEGER);
CREATE TABLE Address (AdrID INTEGER PRIMARY KEY AUTOINCREMENT, FolderName TEXT(64) COLLATE NOCASE,
    FirstName TEXT(30) COLLATE NOCASE, LastName TEXT(30) COLLATE NOCASE, Email TEXT(50));
CREATE UNIQUE INDEX Address_AdrID ON Address (AdrID);
CREATE TABLE FolderName (FolderID INTEGER PRIMARY KEY AUTOINCREMENT, FolderName TEXT(64) COLLATE NOCASE);
CREATE TABLE Diary (DiaryDate DATE, DiaryText TEXT);
CREATE UNIQUE INDEX Diary_Diary ON Diary (DiaryDate);
)";

// What the first three upgrade blocks of an earlier release left behind.
const char *const FirstBlocksDone = R"(
CREATE TABLE SharedFolders (AlbumID INTEGER NOT NULL, SubjectID INTEGER NOT NULL, AdrID INTEGER NOT NULL,
    AccessCode TEXT(20), VisitedDate DATETIME, TotalFiles INTEGER, TotalOut INTEGER, ShareFlag2 BOOLEAN);
CREATE UNIQUE INDEX SharedFolders_PrimaryKey ON SharedFolders (AlbumID, SubjectID, AdrID);
CREATE TABLE Download_Log (LogDate DATETIME, AlbumName TEXT(64) NOT NULL COLLATE NOCASE,
    SubjectName TEXT(64) COLLATE NOCASE, TotalFiles INTEGER, TotalIn INTEGER);
CREATE INDEX Photo_SeqNo ON Photo (AlbumID, SubjectID, SeqNo, PhotoID);
ALTER TABLE Address ADD COLUMN Company TEXT(50);
CREATE TABLE PagewrightProfile (ProfileID INTEGER NOT NULL, WebsiteTitle TEXT(100));
CREATE TABLE ProtectedAlbumSubject (AlbumID INTEGER, SubjectID INTEGER, Password TEXT(15));
ALTER TABLE Photo ADD COLUMN Playspeed INTEGER;
ALTER TABLE Photo ADD COLUMN BGMusicFile TEXT(255);
ALTER TABLE CutCopyPhoto ADD COLUMN SeqNo INTEGER;
ALTER TABLE CutCopyPhoto ADD COLUMN Playspeed INTEGER;
ALTER TABLE CutCopyPhoto ADD COLUMN BGMusicFile TEXT(255);
DROP INDEX CutCopyPhoto_PrimaryKey;
CREATE UNIQUE INDEX CutCopyPhoto_PrimaryKey ON CutCopyPhoto (UserName, AlbumID, SubjectID, PicName);
)";

// The notice is the platform's own box with a lone OK button, not the program's box.
int backFillMessages()
{
    // The count covers the whole history, across closing and reopening the album. A test that
    // opens twice therefore expects 1 if the second opening did not number, and 2 if it did.
    int n = 0;
    for (const ModalRequest &r : ModalSeam::history())
        n += r.text == BackFillText && r.kind == QLatin1String("system") && r.buttons == 1;
    return n;
}

// Replaces the fixture's album database by one made from a script, with a few files in it.
bool layOlderDatabase(AlbumFixture &fx, const QString &script, const QList<PhotoSeed> &photos = {})
{
    // The script runs on an empty file under the name the program opens, so the callers do this
    // before openAlbum(). A database error is logged and returned as false, which lets the
    // caller's QVERIFY stop the test.
    const QString path = fx.path(QStringLiteral("PhotoDB.mdb"));
    QFile::remove(path);
    try {
        DatabasePtr db = Database::create(path);
        db->executeScript(script);
        // Files are named p1.jpg, p2.jpg and so on in the order of the list. In the new table
        // PhotoID also counts from 1, so p2.jpg has PhotoID 2; the tests use both facts.
        int n = 0;
        for (const PhotoSeed &p : photos) {
            FixtureExecute(*db, QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, "
                                       "PathID, Link_AdrID, SeqNo) VALUES (?, ?, ?, '2004-03-05', '12:00:00', 1, 0, ?)"),
                        {p.albumID, p.subjectID, QStringLiteral("p%1.jpg").arg(++n), p.seqNo});
        }
        db->close();
    } catch (const DbError &e) {
        qWarning() << "older database:" << e.number() << e.description();
        return false;
    }
    return true;
}

// Changes the laid-down (current) album database before it is first opened.
bool alterAlbumDatabase(AlbumFixture &fx, const QString &script)
{
    try {
        // Declared before db, so it is destroyed after it and is held through opening, script and
        // closing.
        const ChangePermit permit = FixturePermit();
        DatabasePtr db = Database::open(fx.path(QStringLiteral("PhotoDB.mdb")), false, false);
        db->executeScript(script);
        db->close();
    } catch (const DbError &e) {
        qWarning() << "alter:" << e.number() << e.description();
        return false;
    }
    return true;
}

bool openAlbum()
{
    // Starts at -1 so that an OpenDatabases() that never sets it counts as a failure.
    qint16 errNo = -1;
    QString errMsg;
    OpenDatabases(errNo, errMsg);
    // The error number alone is not enough: an opening that falls back to read-only still reports
    // 0, as backFillQueryFailureOpensReadOnly() shows. Tests that go on to write or upgrade need
    // the album writable.
    if (errNo != 0 || AlbumView.ReadOnlyDB) {
        qWarning() << "OpenDatabases:" << errNo << errMsg << ReadOnlyReason;
        return false;
    }
    return true;
}

void closeAlbum()
{
    qint16 errNo = 0;
    QString errMsg;
    // The outcome is not looked at here. Callers open the album again straight afterwards and
    // check that opening instead.
    CloseDatabases(errNo, errMsg);
}

QList<QVariant> column(const QString &sql)
{
    // Takes only the first field of each row and keeps it as a QVariant, so NULL stays distinct
    // from 0 or an empty text. It reads the program's own connection, so the album has to be open.
    QList<QVariant> values;
    RecordsetPtr rs = AlbumView.DbPhoto->openQuery(sql);
    for (; !rs->eof(); rs->moveNext())
        values << rs->field(0);
    return values;
}

QStringList indexColumns(const QString &index)
{
    QStringList cols;
    // The seqno here is the position of a column within the index key, not the photo's sequence
    // number. Sorting by it makes the comparison check the key order as well. An unknown index
    // gives an empty list.
    for (const QVariant &v : column(QStringLiteral("SELECT name FROM pragma_index_info('%1') ORDER BY seqno").arg(index)))
        cols << v.toString();
    return cols;
}

// Every schema object (without storage pages) and every row of every table, as text.
QStringList snapshot()
{
    const ChangePermit permit = FixturePermit();
    QStringList out;
    // SQLite's internal tables are left out by name. The sql column holds the text of the CREATE
    // statement, so an object dropped and made again with a different definition shows up as a
    // difference.
    RecordsetPtr objects = AlbumView.DbPhoto->openQuery(
        QStringLiteral("SELECT type, name, sql FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name"));
    QStringList tables;
    for (; !objects->eof(); objects->moveNext()) {
        out << QStringLiteral("%1 %2: %3").arg(objects->field(0).toString(), objects->field(1).toString(),
                                              objects->field(2).toString());
        // Only tables are read row by row; indexes and views are covered by their definition
        // above.
        if (objects->field(0).toString() == QLatin1String("table"))
            tables << objects->field(1).toString();
    }
    for (const QString &t : tables) {
        RecordsetPtr rows = AlbumView.DbPhoto->openQuery(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(t));
        for (; !rows->eof(); rows->moveNext()) {
            QStringList cells;
            for (int i = 0; i < rows->fieldNames().size(); ++i) {
                const QVariant v = rows->field(i);
                // NULL gets a text of its own, because toString() would turn it into an empty
                // string and hide a change from NULL to empty text.
                cells << (v.isNull() ? QStringLiteral("<null>") : v.toString());
            }
            out << t + QStringLiteral(" | ") + cells.join(QStringLiteral(" | "));
        }
    }
    return out;
}

} // namespace

// Each test builds its own AlbumFixture, so the tests share no database. The fixture is made with
// false, and the test opens the album itself once the files are as it wants them.
class TestUpgrade : public QObject
{
    Q_OBJECT

private slots:
    void backFill_data();
    void backFill();
    void backFillQueryFailureOpensReadOnly();
    void backFillUpdateFailureEndsIt();
    void backFillBlockedCommitRunsAgain();
    void upgradedMatchesNewDatabase();
    void olderDatabaseGetsEveryPiece_data();
    void olderDatabaseGetsEveryPiece();
    void seqNoIndexOnlyOnForcedRun();
    void probeFailingOtherwiseSkipsBlock_data();
    void probeFailingOtherwiseSkipsBlock();
    void forcedRunOnCurrentDatabaseChangesNothing_data();
    void forcedRunOnCurrentDatabaseChangesNothing();
    void salesMode_data();
    void salesMode();
};

void TestUpgrade::backFill_data()
{
    QTest::addColumn<QList<PhotoSeed>>("photos");
    QTest::addColumn<QList<QVariant>>("expected"); // SeqNo by PhotoID
    QTest::addColumn<int>("nextID");

    // Only the 0 is a request for a number. The file with 5 keeps it, the empty one stays empty,
    // and the counter starts at 1 whatever numbers exist: one number is handed out, so the next is
    // 2.
    QTest::newRow("zero, five, empty")
        << QList<PhotoSeed>{{1, 1, 0}, {1, 1, 5}, {1, 1, QVariant()}} << QList<QVariant>{1, 5, QVariant()} << 2;
    // Numbered in album, subject, file order, not in the order the files were added.
    QTest::newRow("album, subject, file order")
        << QList<PhotoSeed>{{2, 1, 0}, {1, 2, 0}, {1, 1, 0}, {1, 1, 0}} << QList<QVariant>{4, 3, 1, 2} << 5;
    // Nothing needs a number, yet the notice is still expected once and the counter is still
    // created, at 1. The same holds for an album without files.
    QTest::newRow("every file numbered already") << QList<PhotoSeed>{{1, 1, 7}} << QList<QVariant>{7} << 1;
    QTest::newRow("no files") << QList<PhotoSeed>{} << QList<QVariant>{} << 1;
}

void TestUpgrade::backFill()
{
    QFETCH(QList<PhotoSeed>, photos);
    QFETCH(QList<QVariant>, expected);
    QFETCH(int, nextID);

    AlbumFixture fx(false);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    QVERIFY(layOlderDatabase(fx, QString::fromLatin1(OldestSchema), photos));
    QVERIFY(openAlbum());

    QCOMPARE(backFillMessages(), 1);
    // In the row with four files, PhotoIDs 3 and 4 lie in album 1, subject 1 and get 1 and 2;
    // PhotoID 2 in subject 2 gets 3; PhotoID 1 in album 2 gets 4. Read by PhotoID that is 4, 3, 1,
    // 2, and the counter stands at 5.
    const QList<QVariant> seqs = column(QStringLiteral("SELECT SeqNo FROM Photo ORDER BY PhotoID"));
    QCOMPARE(seqs.size(), expected.size());
    for (int i = 0; i < seqs.size(); ++i) {
        // NULL is compared on its own first, because toInt() of a NULL is 0 and would pass for a
        // file waiting for its number.
        QCOMPARE(seqs[i].isNull(), expected[i].isNull());
        if (!expected[i].isNull())
            QCOMPARE(seqs[i].toInt(), expected[i].toInt());
    }
    QCOMPARE(column(QStringLiteral("SELECT NextID FROM IDs WHERE KeyName = 'Next_Seq_No'")),
             QList<QVariant>{nextID});
    QCOMPARE(column(QStringLiteral("SELECT COUNT(*) FROM IDs")).value(0).toInt(), 1);

    // The back-fill runs once per database: the next opening numbers nothing.
    FixtureExecute(*AlbumView.DbPhoto, QStringLiteral("UPDATE Photo SET SeqNo = 0 WHERE SeqNo IS NULL"));
    closeAlbum();
    QVERIFY(openAlbum());
    QCOMPARE(backFillMessages(), 1);
    // The files just set to 0 would have been candidates for a number. An unchanged counter,
    // together with the unchanged count of notices, shows that the second opening left them alone.
    QCOMPARE(column(QStringLiteral("SELECT NextID FROM IDs")), QList<QVariant>{nextID});
}

// The back-fill's own query failing is the one error the upgrade passes on: the opening
// falls back to read-only.
// Another program reads the album while the back-fill stores its numbers, past the busy
// timeout: the failure is shown, nothing of the back-fill stays, and the next opening numbers
// every file.
void TestUpgrade::backFillBlockedCommitRunsAgain()
{
    AlbumFixture fx(false);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    // The current schema without table IDs: the back-fill is the one write of the opening.
    QVERIFY(alterAlbumDatabase(fx, QStringLiteral(
        "DROP TABLE IDs;"
        "INSERT INTO Photo (AlbumID, SubjectID, PicName, PathID, SeqNo) VALUES (1, 1, 'a.jpg', 1, 0);"
        "INSERT INTO Photo (AlbumID, SubjectID, PicName, PathID, SeqNo) VALUES (1, 1, 'b.jpg', 1, 0);"
        "INSERT INTO Photo (AlbumID, SubjectID, PicName, PathID, SeqNo) VALUES (1, 2, 'c.jpg', 1, 0);")));

    // A second connection, separate from the one the program opens, so that its lock stands in the
    // program's way.
    DatabasePtr reader = Database::open(fx.path(QStringLiteral("PhotoDB.mdb")), false, true);
    // BEGIN by itself takes no lock in SQLite; the SELECT does, and the open transaction keeps it
    // after the query has ended. Without the SELECT nothing would block the commit.
    QCOMPARE(sqlite3_exec(reader->handle(), "BEGIN; SELECT count(*) FROM Photo;", nullptr, nullptr, nullptr),
             SQLITE_OK);
    // The blocked commit must not turn the album read-only, which openAlbum() would report as
    // false.
    QVERIFY(openAlbum());
    QCOMPARE(backFillMessages(), 1);
    bool failureShown = false;
    for (const ModalRequest &r : ModalSeam::history())
        failureShown = failureShown || (r.kind == QLatin1String("system") && r.text.contains(QLatin1String("could not be saved")));
    QVERIFY(failureShown);
    // The numbers and the table IDs have to vanish together. If IDs stayed, the next opening would
    // take the back-fill as done and these files would keep 0. The extra parentheses keep the
    // commas in the braces from splitting the macro's arguments.
    QCOMPARE(column(QStringLiteral("SELECT SeqNo FROM Photo ORDER BY PhotoID")), (QList<QVariant>{0, 0, 0}));
    QVERIFY(!AlbumView.DbPhoto->tableExists(QStringLiteral("IDs")));
    closeAlbum();
    // The read lock has to be gone before the second opening, or its commit would be blocked in
    // the same way.
    sqlite3_exec(reader->handle(), "COMMIT", nullptr, nullptr, nullptr);
    reader->close();

    QVERIFY(openAlbum());
    QCOMPARE(backFillMessages(), 2);
    // Two files in subject 1 and one in subject 2 get 1, 2 and 3, so the counter ends at 4. The
    // earlier attempt used up no numbers, unlike a refused update, because its counter was undone
    // as well.
    QCOMPARE(column(QStringLiteral("SELECT SeqNo FROM Photo ORDER BY PhotoID")), (QList<QVariant>{1, 2, 3}));
    QCOMPARE(column(QStringLiteral("SELECT NextID FROM IDs")), QList<QVariant>{4});
}

void TestUpgrade::backFillQueryFailureOpensReadOnly()
{
    AlbumFixture fx(false);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    QString script = QString::fromLatin1(OldestSchema);
    // Takes SeqNo out of table Photo, so the query for files to number names a column that does
    // not exist. The searched text must match OldestSchema to the letter, since replace() does
    // nothing when it finds no match.
    script.replace(QStringLiteral("Link_AdrID INTEGER, SeqNo INTEGER);"), QStringLiteral("Link_AdrID INTEGER);"));
    QVERIFY(layOlderDatabase(fx, script));

    qint16 errNo = -1;
    QString errMsg;
    // Called directly because openAlbum() treats a read-only album as a failure, and here that is
    // the wanted result.
    OpenDatabases(errNo, errMsg);
    QCOMPARE(errNo, qint16(0));
    QVERIFY(AlbumView.ReadOnlyDB);
    // The notice comes before the query, so it is seen even though the query then fails.
    QCOMPARE(backFillMessages(), 1);
}

// A refused update shows its message and ends the back-fill: files numbered so far keep
// their numbers, the rest keep 0, and the next opening does not number again.
void TestUpgrade::backFillUpdateFailureEndsIt()
{
    AlbumFixture fx(false);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    // RAISE(ABORT) undoes only the statement that fired the trigger and leaves the transaction
    // open. That is why the number of the first file can survive the refusal of the second.
    const QString script = QString::fromLatin1(OldestSchema)
        + QStringLiteral("CREATE TRIGGER RefuseSecond BEFORE UPDATE OF SeqNo ON Photo WHEN OLD.PhotoID = 2 "
                         "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
    QVERIFY(layOlderDatabase(fx, script, {{1, 1, 0}, {1, 1, 0}, {1, 1, 0}}));
    QVERIFY(openAlbum());

    const QList<ModalRequest> boxes = ModalSeam::history();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes[0].text, BackFillText);
    QCOMPARE(boxes[1].kind, QStringLiteral("system"));
    QCOMPARE(boxes[1].buttons, 1);
    QVERIFY2(boxes[1].text.contains(QLatin1String("refused by the test")), qPrintable(boxes[1].text));
    // The first file got 1, the second was refused, and the third was not tried at all. The
    // counter had already gone past 2 for the refused file, so it stands at 3.
    QCOMPARE(column(QStringLiteral("SELECT SeqNo FROM Photo ORDER BY PhotoID")), (QList<QVariant>{1, 0, 0}));
    // The number taken for the refused file is not given back.
    QCOMPARE(column(QStringLiteral("SELECT NextID FROM IDs")), QList<QVariant>{3});

    closeAlbum();
    QVERIFY(openAlbum());
    // Still two boxes: neither the notice nor the error came again. Table IDs was kept this time,
    // and its presence is what stops another back-fill.
    QCOMPARE(ModalSeam::history().size(), 2);
    QCOMPARE(column(QStringLiteral("SELECT SeqNo FROM Photo ORDER BY PhotoID")), (QList<QVariant>{1, 0, 0}));
}

// The oldest database, upgraded in sales mode, has every table, column (with its type) and
// index that a new album folder's database has, and the same seeded rows.
void TestUpgrade::upgradedMatchesNewDatabase()
{
    AlbumFixture fx(false);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    // Has to be there before the opening: the sales tables and their seeded rows are compared too,
    // and they are made only in sales mode.
    fx.writeFile(QStringLiteral("Sales.ctl"));

    const QStringList created{"SharedFolders", "Download_Log", "PagewrightProfile", "PagewrightProfile_DS",
                              "ProtectedAlbumSubject", "IDs", "AlbumID_DS", "SubjectID_DS", "PhotoID_DS",
                              "Lang_DS", "ProductStyle", "Style"};
    const QStringList tables = created + QStringList{"Photo", "CutCopyPhoto"};
    // Turns a database into a list of text lines, so two databases are equal if their lists are.
    // It takes the database as a parameter because the first one is read before the program opens
    // anything.
    const auto describe = [&](Database &db) {
        QStringList out;
        for (const QString &t : tables) {
            // The position cid is part of the line, so a column added in a different order counts
            // as a difference too. A missing table gives no rows and shows up as missing lines.
            RecordsetPtr cols = db.openQuery(
                QStringLiteral("SELECT cid, name, type, \"notnull\" FROM pragma_table_info(?) ORDER BY cid"), {t});
            for (; !cols->eof(); cols->moveNext())
                out << QStringLiteral("%1.%2 %3 %4 notnull=%5")
                           .arg(t, cols->field(0).toString(), cols->field(1).toString(), cols->field(2).toString(),
                                cols->field(3).toString());
            // Origin 'c' keeps the indexes made by CREATE INDEX and leaves out those SQLite makes
            // by itself for key and unique constraints.
            RecordsetPtr idx = db.openQuery(
                QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?) WHERE origin = 'c' ORDER BY name"),
                {t});
            for (; !idx->eof(); idx->moveNext()) {
                QStringList keyCols;
                RecordsetPtr ic = db.openQuery(
                    QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {idx->field(0)});
                for (; !ic->eof(); ic->moveNext())
                    keyCols << ic->field(0).toString();
                out << QStringLiteral("index %1 unique=%2 (%3)")
                           .arg(idx->field(0).toString(), idx->field(1).toString(), keyCols.join(u','));
            }
        }
        out << QStringLiteral("Address.Company ")
                   + db.scalar(QStringLiteral("SELECT type FROM pragma_table_info('Address') WHERE name = 'Company'"))
                         .toString();
        // Of IDs only the key name is compared. The upgraded album holds one file that gets a
        // number, which moves its NextID on, so the counters need not agree.
        for (const char *seeded : {"SELECT * FROM Lang_DS ORDER BY LangID", "SELECT * FROM Style ORDER BY StyleID",
                                   "SELECT KeyName FROM IDs"}) {
            RecordsetPtr rows = db.openQuery(QString::fromLatin1(seeded));
            for (; !rows->eof(); rows->moveNext()) {
                QStringList cells;
                for (int i = 0; i < rows->fieldNames().size(); ++i)
                    cells << rows->field(i).toString();
                out << cells.join(QStringLiteral(" | "));
            }
        }
        return out;
    };

    // The laid-down database must be described and closed before layOlderDatabase() replaces the
    // file under the same path.
    QStringList fresh;
    try {
        DatabasePtr db = Database::open(fx.path(QStringLiteral("PhotoDB.mdb")), false, false);
        fresh = describe(*db);
        db->close();
    } catch (const DbError &e) {
        QFAIL(qPrintable(e.description()));
    }
    QVERIFY(layOlderDatabase(fx, QString::fromLatin1(OldestSchema), {{1, 1, 0}}));
    QVERIFY(openAlbum());
    QCOMPARE(describe(*AlbumView.DbPhoto), fresh);
}

void TestUpgrade::olderDatabaseGetsEveryPiece_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("oldest") << QString::fromLatin1(OldestSchema);
    // Block 3 meets a column that is there already and carries on.
    QTest::newRow("Playspeed already there")
        << QString::fromLatin1(OldestSchema) + QStringLiteral("ALTER TABLE Photo ADD COLUMN Playspeed INTEGER;");
    // FirstBlocksDone alters tables and drops an index that OldestSchema creates, so the scripts
    // only work joined in this order.
    QTest::newRow("first three blocks done")
        << QString::fromLatin1(OldestSchema) + QString::fromLatin1(FirstBlocksDone);
}

void TestUpgrade::olderDatabaseGetsEveryPiece()
{
    QFETCH(QString, script);
    AlbumFixture fx(false);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    QVERIFY(layOlderDatabase(fx, script, {{1, 1, 0}}));
    QVERIFY(openAlbum());
    Database &db = *AlbumView.DbPhoto;

    for (const char *table : {"SharedFolders", "Download_Log", "PagewrightProfile", "ProtectedAlbumSubject", "IDs"})
        QVERIFY2(db.tableExists(QString::fromLatin1(table)), table);
    for (const char *col : {"Playspeed", "BGMusicFile", "UnitPrice", "SalesPrice"})
        QVERIFY2(db.columnExists(QStringLiteral("Photo"), QString::fromLatin1(col)), col);
    for (const char *col : {"SeqNo", "Playspeed", "BGMusicFile", "UnitPrice", "SalesPrice"})
        QVERIFY2(db.columnExists(QStringLiteral("CutCopyPhoto"), QString::fromLatin1(col)), col);
    QVERIFY(db.columnExists(QStringLiteral("Address"), QStringLiteral("Company")));
    QCOMPARE(indexColumns(QStringLiteral("Photo_SeqNo")),
             (QStringList{"AlbumID", "SubjectID", "SeqNo", "PhotoID"}));
    // OldestSchema has an index of this name on UserName and PhotoID. Checking only that the name
    // exists would pass without the upgrade; the four columns prove that it was rebuilt.
    QCOMPARE(indexColumns(QStringLiteral("CutCopyPhoto_PrimaryKey")),
             (QStringList{"UserName", "AlbumID", "SubjectID", "PicName"}));
    // Not in sales mode: no sales tables, prices left empty.
    QVERIFY(!db.tableExists(QStringLiteral("AlbumID_DS")));
    QVERIFY(db.scalar(QStringLiteral("SELECT UnitPrice FROM Photo")).isNull());
    // The file was numbered unless the counter was there before.
    QCOMPARE(db.scalar(QStringLiteral("SELECT SeqNo FROM Photo")).toInt(), 1);
    // The index that repeated the photo key is gone; a cursor asked for it seeks on the key.
    QVERIFY(!db.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'Photo_PhotoID'")).isValid());
    RecordsetPtr photo = db.openTable(QStringLiteral("Photo"));
    photo->setIndex(QStringLiteral("PhotoID"));
    const QVariant id = db.scalar(QStringLiteral("SELECT PhotoID FROM Photo"));
    photo->seek(SeekOp::Eq, {id});
    QVERIFY(!photo->noMatch());
    QCOMPARE(photo->field(QStringLiteral("PicName")).toString(), QStringLiteral("p1.jpg"));
    // There is just one photo, so the next id cannot exist. This shows that the seek wants an
    // exact match and does not settle for a near row.
    photo->seek(SeekOp::Eq, {id.toInt() + 1});
    QVERIFY(photo->noMatch());
}

void TestUpgrade::seqNoIndexOnlyOnForcedRun()
{
    AlbumFixture fx(false);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    QVERIFY(alterAlbumDatabase(fx, QStringLiteral("DROP INDEX Photo_SeqNo;")));
    QVERIFY(openAlbum());
    // indexExists() takes the short name SeqNo, while the schema calls the index Photo_SeqNo,
    // table name first. With table SharedFolders present, an ordinary opening does not make up for
    // the missing index.
    QVERIFY(!AlbumView.DbPhoto->indexExists(QStringLiteral("Photo"), QStringLiteral("SeqNo")));

    qint16 errNo = -1;
    QString errMsg;
    // The second argument forces the run, which also looks at pieces that an ordinary opening
    // passes over.
    UpgradeSchema(errNo, true, errMsg);
    QCOMPARE(errNo, qint16(0));
    QVERIFY(AlbumView.DbPhoto->indexExists(QStringLiteral("Photo"), QStringLiteral("SeqNo")));
    QCOMPARE(indexColumns(QStringLiteral("Photo_SeqNo")),
             (QStringList{"AlbumID", "SubjectID", "SeqNo", "PhotoID"}));
    QCOMPARE(ModalSeam::history().size(), 0);
}

// A probe that fails for a reason other than a missing table skips its block.
void TestUpgrade::probeFailingOtherwiseSkipsBlock_data()
{
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("blockRuns");
    QTest::newRow("table missing") << QString() << true;
    // The expression is the smallest 64-bit integer, and SQLite's abs() fails on it with an
    // overflow. Creating the view succeeds because nothing is calculated until it is read, so the
    // table name exists but the probe fails with an error other than a missing table.
    QTest::newRow("probe fails otherwise")
        << QStringLiteral("CREATE VIEW SharedFolders AS SELECT abs(-9223372036854775807 - 1) AS Broken;") << false;
}

void TestUpgrade::probeFailingOtherwiseSkipsBlock()
{
    QFETCH(QString, replacement);
    QFETCH(bool, blockRuns);
    AlbumFixture fx(false);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    // The old table has to go before the replacement runs, because a view cannot take a name still
    // in use.
    QVERIFY(alterAlbumDatabase(fx, QStringLiteral("DROP TABLE SharedFolders; DROP TABLE Download_Log; "
                                                  "DROP INDEX Photo_SeqNo;")
                                       + replacement));
    QVERIFY(openAlbum());
    // Download_Log and the index are made by the block that the SharedFolders probe guards, so
    // both appear or both stay away.
    QCOMPARE(AlbumView.DbPhoto->tableExists(QStringLiteral("Download_Log")), blockRuns);
    QCOMPARE(AlbumView.DbPhoto->indexExists(QStringLiteral("Photo"), QStringLiteral("SeqNo")), blockRuns);
}

void TestUpgrade::forcedRunOnCurrentDatabaseChangesNothing_data()
{
    QTest::addColumn<bool>("sales");
    QTest::newRow("normal mode") << false;
    QTest::newRow("sales mode") << true;
}

void TestUpgrade::forcedRunOnCurrentDatabaseChangesNothing()
{
    QFETCH(bool, sales);
    AlbumFixture fx(false);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    if (sales)
        fx.writeFile(QStringLiteral("Sales.ctl"));
    QVERIFY(openAlbum());
    const qint32 album = fx.addAlbum(QStringLiteral("Holiday"));
    const qint32 subject = fx.addSubject(album, QStringLiteral("Beach"));
    const qint32 path = fx.addPath(QStringLiteral("Holiday/Beach/"));
    fx.addPhoto(album, subject, QStringLiteral("a.jpg"), QDate(2004, 3, 5), QTime(9, 0), path, 0);
    fx.addPhoto(album, subject, QStringLiteral("b.jpg"), QDate(2004, 3, 6), QTime(9, 0), path, 3);
    // Sales mode keeps prices set; elsewhere they may stay empty.
    if (sales)
        FixtureExecute(fx.db(), QStringLiteral("UPDATE Photo SET UnitPrice = 1.5, SalesPrice = 2.5"));
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    // The reset comes after the first opening and before the forced run, so that the history
    // counted at the end holds only the boxes of that run.
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);

    // Taken after the last change the test makes itself; whatever differs later comes from the
    // forced run.
    const QStringList before = snapshot();
    qint16 errNo = -1;
    QString errMsg;
    UpgradeSchema(errNo, true, errMsg);
    QCOMPARE(errNo, qint16(0));
    QCOMPARE(snapshot(), before);
    QCOMPARE(ModalSeam::history().size(), 0);
}

void TestUpgrade::salesMode_data()
{
    QTest::addColumn<bool>("salesAtFirst");
    // Tells whether sales mode is on at the end, not whether it is switched on late; with sales
    // mode from the start both flags are true.
    QTest::addColumn<bool>("salesLater");
    QTest::newRow("sales mode") << true << true;
    QTest::newRow("no sales mode") << false << false;
    QTest::newRow("sales mode switched on later") << false << true;
}

void TestUpgrade::salesMode()
{
    QFETCH(bool, salesAtFirst);
    QFETCH(bool, salesLater);

    AlbumFixture fx(false);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    QVERIFY(layOlderDatabase(fx, QString::fromLatin1(OldestSchema), {{1, 1, 0}}));
    // Written after the old database is laid and before it is opened, since the upgrade looks for
    // the file during the opening.
    if (salesAtFirst)
        fx.writeFile(QStringLiteral("Sales.ctl"));
    QVERIFY(openAlbum());
    // Cut, copy, paste and export need the price columns whatever the mode.
    for (const char *table : {"Photo", "CutCopyPhoto"}) {
        QVERIFY(AlbumView.DbPhoto->columnExists(QString::fromLatin1(table), QStringLiteral("UnitPrice")));
        QVERIFY(AlbumView.DbPhoto->columnExists(QString::fromLatin1(table), QStringLiteral("SalesPrice")));
    }
    if (salesLater && !salesAtFirst) {
        // A file priced while sales mode was off keeps its price.
        fx.addPhoto(1, 1, QStringLiteral("priced.jpg"));
        FixtureExecute(fx.db(), QStringLiteral("UPDATE Photo SET UnitPrice = 2.5, SalesPrice = 3 WHERE PicName = ?"),
                        {QStringLiteral("priced.jpg")});
        closeAlbum();
        fx.writeFile(QStringLiteral("Sales.ctl"));
        QVERIFY(openAlbum());
    }
    Database &db = *AlbumView.DbPhoto;

    if (!salesLater) {
        QVERIFY(db.scalar(QStringLiteral("SELECT UnitPrice FROM Photo WHERE PhotoID = 1")).isNull());
        QVERIFY(!db.tableExists(QStringLiteral("Lang_DS")));
        QVERIFY(!db.tableExists(QStringLiteral("Style")));
        return;
    }
    QCOMPARE(column(QStringLiteral("SELECT UnitPrice FROM Photo WHERE PhotoID = 1")), QList<QVariant>{0.0});
    QCOMPARE(column(QStringLiteral("SELECT SalesPrice FROM Photo WHERE PhotoID = 1")), QList<QVariant>{0.0});
    // Only empty prices are filled with 0: the first file had none, while this one keeps its 2.5.
    if (!salesAtFirst)
        QCOMPARE(column(QStringLiteral("SELECT UnitPrice FROM Photo WHERE PicName = 'priced.jpg'")),
                 QList<QVariant>{2.5});
    QCOMPARE(column(QStringLiteral("SELECT LangID FROM Lang_DS ORDER BY LangID")), (QList<QVariant>{10, 20, 30}));
    // Sorted by LangID like the query before it, so the first name belongs to 10, the second to 20
    // and the third to 30.
    QCOMPARE(column(QStringLiteral("SELECT LangDesc FROM Lang_DS ORDER BY LangID")),
             (QList<QVariant>{QStringLiteral("English"), QStringLiteral("中文简体"), QStringLiteral("中文繁體")}));
    QCOMPARE(column(QStringLiteral("SELECT StyleName FROM Style ORDER BY StyleID")),
             (QList<QVariant>{QStringLiteral("Size"), QStringLiteral("Color"), QStringLiteral("Weight")}));
    for (const char *table : {"AlbumID_DS", "SubjectID_DS", "PhotoID_DS", "PagewrightProfile_DS", "ProductStyle"})
        QVERIFY2(db.tableExists(QString::fromLatin1(table)), table);
    QVERIFY(db.columnExists(QStringLiteral("PagewrightProfile"), QStringLiteral("AboutCompany")));
    QVERIFY(db.columnExists(QStringLiteral("PagewrightProfile"), QStringLiteral("ssPicPerRow")));
    // The total of 105 catches a column that is missing or added twice under another name, which
    // the two checks by name above would not notice.
    QCOMPARE(db.scalar(QStringLiteral("SELECT COUNT(*) FROM pragma_table_info('PagewrightProfile')")).toInt(),
             20 + 1 + 84);
}

QTEST_MAIN(TestUpgrade)
#include "tst_upgrade.moc"
