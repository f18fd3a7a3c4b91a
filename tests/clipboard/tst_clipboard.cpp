// Deleting node rows and the per-user tree clipboard: copy, paste, reset, clear.

#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "DbDump.h"

#include "data/AlbumRows.h"
#include "runtime/Global.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace {

// Compared whole in pasteOneFile with the message of a paste that finds no rows for its user. A
// change of one character in the message on either side fails that test.
const QString NothingPastedText =
    QStringLiteral("Cannot the paste Picture file. The target file may already existed");

// Builds the key that names a tree node. Ids left out stay 0, so an "A" key carries just the
// album, an "S" key adds the subject and a "P" key gives all three. The "C" keys in these tests
// pass 0 as the album too.
NodeKey makeKey(const QString &level, qint32 albumID, qint32 subjectID = 0, qint32 photoID = 0)
{
    NodeKey key;
    key.Level = level;
    key.AlbumID = albumID;
    key.SubjectID = subjectID;
    key.PhotoID = photoID;
    return key;
}

// Runs a query that yields one value and turns it into an int, so it serves for reading a single
// id as well as for COUNT(*). A NULL or empty result also converts to 0; where 0 is the expected
// id, another check has to show that the row exists.
int count(Database &db, const QString &sql, const QVariantList &params = {})
{
    return db.scalar(sql, params).toInt();
}

} // namespace

// Qt Test runs the private slots one by one and calls a slot once per row of its "_data" partner.
// Each test builds its own AlbumFixture, so no rows carry over and the order of the tests does not
// matter. A test fills the tables through the fixture, asks fx.ok() again, calls the copy, paste,
// delete or clear function, and then reads the tables directly through fx.db(). The functions
// under test take no database argument, so the fixture has to exist before they are called.
class TestClipboard : public QObject
{
    Q_OBJECT

private slots:
    void deleteNodeRows_data();
    void deleteNodeRows();
    void copyEmptySubject();
    void pasteSubjectNaming_data();
    void pasteSubjectNaming();
    void pasteAlbum();
    void twoUsersPasteTheirOwnRows();
    void failedPasteChangesNothing_data();
    void failedPasteChangesNothing();
    void pasteOneFile();
    void clearClipboardKeepsOtherUsers();
    void subjectOfCaseVariantAlbum_data();
    void subjectOfCaseVariantAlbum();
    void leftCutAtStart_data();
    void leftCutAtStart();
};

// Each row gives a key and what must be left of album 7, which starts with two subjects and three
// files. The values after << must follow the order of the addColumn calls, and the column types
// must match those in QFETCH.
void TestClipboard::deleteNodeRows_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<qint32>("albumID");
    QTest::addColumn<bool>("firstSubject"); // key names subject 1 of album 7 (else 0)
    QTest::addColumn<bool>("firstPhoto");   // key names the first file of subject 1 (else 0)
    QTest::addColumn<qint32>("keyAlbumAfter");
    QTest::addColumn<int>("album7Rows");
    QTest::addColumn<int>("subjects7");
    QTest::addColumn<int>("photos7");

    // A negative album id means "empty this album": the subjects and files of 7 go, its AlbumID
    // row stays, and the key comes back holding 7 instead of -7.
    QTest::newRow("negated album id empties album 7, keeps its row") << "A" << -7 << false << false << 7 << 1 << 0 << 0;
    QTest::newRow("album id deletes album 7 whole") << "A" << 7 << false << false << 7 << 0 << 0 << 0;
    // Subject 1 holds a.jpg and b.jpg, so deleting it leaves one subject with the single file
    // c.jpg.
    QTest::newRow("subject deletes it and its files") << "S" << 7 << true << false << 7 << 1 << 1 << 1;
    // Taking a.jpg out leaves b.jpg and c.jpg, and both subjects stay, since a file key must not
    // remove its subject.
    QTest::newRow("file deletes that file only") << "P" << 7 << true << true << 7 << 1 << 2 << 2;
    // The collection key has no album to work on, so the full starting counts of 1, 2 and 3 must
    // survive.
    QTest::newRow("collection key deletes nothing") << "C" << 0 << false << false << 0 << 1 << 2 << 3;
}

// Builds album 7 and a second album, deletes by the row's key, and counts what remains in both. A
// wrong WHERE clause shows up either as a wrong count in album 7 or as a loss in the other album.
void TestClipboard::deleteNodeRows()
{
    QFETCH(QString, level);
    QFETCH(qint32, albumID);
    QFETCH(bool, firstSubject);
    QFETCH(bool, firstPhoto);
    QFETCH(qint32, keyAlbumAfter);
    QFETCH(int, album7Rows);
    QFETCH(int, subjects7);
    QFETCH(int, photos7);

    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    Database &db = fx.db();
    // Inserted with a fixed id because the data rows name 7 before any fixture exists. addAlbum
    // returns an id of its own, which those rows could not know.
    FixtureExecute(db, QStringLiteral("INSERT INTO AlbumID (AlbumID, AlbumName) VALUES (7, 'Seven')"));
    const qint32 s1 = fx.addSubject(7, QStringLiteral("Beach"));
    const qint32 s2 = fx.addSubject(7, QStringLiteral("Hills"));
    const qint32 p1 = fx.addPhoto(7, s1, QStringLiteral("a.jpg"));
    fx.addPhoto(7, s1, QStringLiteral("b.jpg"));
    fx.addPhoto(7, s2, QStringLiteral("c.jpg"));
    // The second album repeats the names "Beach" and "a.jpg" on purpose: a delete that matched by
    // name instead of by id would take these rows too.
    const qint32 other = fx.addAlbum(QStringLiteral("Other"));
    const qint32 os = fx.addSubject(other, QStringLiteral("Beach"));
    fx.addPhoto(other, os, QStringLiteral("a.jpg"));
    // The setup calls above are not checked one by one, so the fixture is asked once more before
    // the code under test runs.
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    // Subject and photo ids are known only after the inserts, so the data rows carry flags and the
    // real ids are filled in here.
    NodeKey key = makeKey(level, albumID, firstSubject ? s1 : 0, firstPhoto ? p1 : 0);
    // Starts at -1 so that the 0 expected below can only come from the call. The text in msg
    // serves the same end: a successful delete must leave it as it was.
    qint16 err = -1;
    QString msg = QStringLiteral("untouched");
    DeleteNodeRows(err, key, msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(msg, QStringLiteral("untouched"));
    // The key is an in-out argument. For the emptying case this checks that the sign was turned,
    // -7 to 7, so that a caller can go on using the key for the album that still exists.
    QCOMPARE(key.AlbumID, keyAlbumAfter);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM AlbumID WHERE AlbumID = 7")), album7Rows);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID WHERE AlbumID = 7")), subjects7);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM Photo WHERE AlbumID = 7")), photos7);
    // The other album is never touched.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID WHERE AlbumID = ?"), {other}), 1);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM Photo WHERE AlbumID = ?"), {other}), 1);
}

// A subject without files has no photo row to carry it, so it must travel through CutCopySubjectID
// alone. The test checks the clipboard row after the copy and then the subject the paste makes
// from it.
void TestClipboard::copyEmptySubject()
{
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    Database &db = fx.db();
    const qint32 trip = fx.addAlbum(QStringLiteral("Trip"));
    const qint32 path = fx.addPath(QStringLiteral("Trip/Empty/"));
    const qint32 empty = fx.addSubject(trip, QStringLiteral("Empty"), path);
    const qint32 home = fx.addAlbum(QStringLiteral("Home"));
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    qint16 err = -1;
    QString msg;
    CopyToClipboard(err, 2, QStringLiteral("tester"), makeKey(QStringLiteral("S"), trip, empty), msg);
    QCOMPARE(err, qint16(0));
    // One subject row and no photo rows: the copy must not depend on finding a file.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM CutCopySubjectID")), 1);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto")), 0);
    const RecordsetPtr row = db.openQuery(QStringLiteral("SELECT * FROM CutCopySubjectID"));
    QCOMPARE(row->field(QStringLiteral("UserName")).toString(), QStringLiteral("tester"));
    QCOMPARE(row->field(QStringLiteral("AlbumID")).toInt(), trip);
    QCOMPARE(row->field(QStringLiteral("OldAlbumID")).toInt(), trip);
    // SubjectID 0 marks a copy that has not been placed yet, while OldSubjectID keeps the id of
    // the source. The album differs: for a subject copy AlbumID starts out as the source album's
    // id, not 0.
    QCOMPARE(row->field(QStringLiteral("SubjectID")).toInt(), 0);
    QCOMPARE(row->field(QStringLiteral("OldSubjectID")).toInt(), empty);
    QCOMPARE(row->field(QStringLiteral("AlbumName")).toString(), QStringLiteral("Trip"));
    QCOMPARE(row->field(QStringLiteral("SubjectName")).toString(), QStringLiteral("Empty"));
    QCOMPARE(row->field(QStringLiteral("DefaultPathID")).toInt(), path);

    QString newName;
    qint32 albumID = 0;
    qint32 subjectID = 0;
    PasteClipboard(err, QStringLiteral("tester"), makeKey(QStringLiteral("S"), trip, empty),
                   QStringLiteral("Home"), makeKey(QStringLiteral("A"), home), newName, albumID, subjectID, msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(albumID, home);
    // Looks the new subject up by album and name rather than by the returned id, so that the id
    // can be compared with what was really stored.
    const RecordsetPtr made = db.openQuery(
        QStringLiteral("SELECT SubjectID, AlbumName, DefaultPathID FROM AlbumSubjectID WHERE AlbumID = ? "
                       "AND SubjectName = 'Empty'"),
        {home});
    // Must come before the field reads, since without a row there is nothing for them to read.
    QVERIFY(!made->eof());
    QCOMPARE(made->field(QStringLiteral("SubjectID")).toInt(), subjectID);
    // The subject row repeats its album's name, so a paste has to write the target's "Home" there
    // and not carry over "Trip" from the clipboard row.
    QCOMPARE(made->field(QStringLiteral("AlbumName")).toString(), QStringLiteral("Home"));
    // The copy goes on pointing to the source's path: pasting changes which album lists the
    // subject, not the folder it refers to.
    QCOMPARE(made->field(QStringLiteral("DefaultPathID")).toInt(), path);
}

// The name depends on what the target holds: "Beach" is kept where it is free, and gets the prefix
// "Copy of " where the target already has a subject of that name or is the source's own album.
void TestClipboard::pasteSubjectNaming_data()
{
    QTest::addColumn<bool>("intoOwnAlbum");
    QTest::addColumn<bool>("targetHasName");
    QTest::addColumn<QString>("expected");

    QTest::newRow("own album: Copy of") << true << false << "Copy of Beach";
    QTest::newRow("other album: own name") << false << false << "Beach";
    QTest::newRow("other album holding the name: Copy of") << false << true << "Copy of Beach";
}

// Copies a subject with two files and pastes it into the album the row chooses. It then checks the
// name, the columns of the new photo rows, the ids left in the clipboard and that the source is
// intact.
void TestClipboard::pasteSubjectNaming()
{
    QFETCH(bool, intoOwnAlbum);
    QFETCH(bool, targetHasName);
    QFETCH(QString, expected);

    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    Database &db = fx.db();
    const qint32 path = fx.addPath(QStringLiteral("Trip/"));
    const qint32 trip = fx.addAlbum(QStringLiteral("Trip"));
    const qint32 beach = fx.addSubject(trip, QStringLiteral("Beach"), path);
    // Date, time, path, number and description are given values that can be recognised again, so a
    // column the paste failed to carry would show up in the comparisons below.
    const qint32 a = fx.addPhoto(trip, beach, QStringLiteral("a.jpg"), QDate(2004, 3, 5), QTime(9, 1, 2), path, 4,
                                 QStringLiteral("<p>sunny</p>"));
    fx.addPhoto(trip, beach, QStringLiteral("b.jpg"), QDate(2004, 3, 6), QTime(10, 0), path, 5);
    // A pasted copy names the files of its sources: they are there.
    fx.writeFile(QStringLiteral("Trip/a.jpg"));
    fx.writeFile(QStringLiteral("Trip/b.jpg"));
    // The addPhoto calls give no values for these columns, so they are set by SQL, and only on
    // a.jpg, which is the row examined later.
    FixtureExecute(db, QStringLiteral("UPDATE Photo SET Playspeed = 25, BGMusicFile = 'song.mp3', UnitPrice = 1.5, "
                              "SalesPrice = 2.5, Link_AdrID = 3 WHERE PhotoID = ?"),
               {a});
    const qint32 home = fx.addAlbum(QStringLiteral("Home"));
    if (targetHasName)
        fx.addSubject(home, QStringLiteral("Beach"));
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    qint16 err = -1;
    QString msg;
    const NodeKey source = makeKey(QStringLiteral("S"), trip, beach);
    CopyToClipboard(err, 2, QStringLiteral("tester"), source, msg);
    QCOMPARE(err, qint16(0));
    // One row for each of the two files. The clipboard must be full before the paste, or the later
    // count of 2 would say nothing about the paste.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto")), 2);

    const qint32 targetID = intoOwnAlbum ? trip : home;
    // The tree passes the subject's name when a copy goes into its own album.
    QString newName = intoOwnAlbum ? QStringLiteral("Beach") : QString();
    qint32 albumID = 0;
    qint32 subjectID = 0;
    PasteClipboard(err, QStringLiteral("tester"), source, intoOwnAlbum ? QStringLiteral("Trip") : QStringLiteral("Home"),
                   makeKey(QStringLiteral("A"), targetID), newName, albumID, subjectID, msg);
    QVERIFY2(err == 0, qPrintable(msg));
    QCOMPARE(albumID, targetID);
    // newName is checked only where a prefix is expected. In the plain case the stored
    // SubjectName, compared next, is what settles the result.
    if (expected != QLatin1String("Beach"))
        QCOMPARE(newName, expected);
    QCOMPARE(db.scalar(QStringLiteral("SELECT SubjectName FROM AlbumSubjectID WHERE SubjectID = ?"), {subjectID})
                 .toString(),
             expected);
    QCOMPARE(db.scalar(QStringLiteral("SELECT AlbumID FROM AlbumSubjectID WHERE SubjectID = ?"), {subjectID}).toInt(),
             targetID);

    // The new file rows carry every column of their sources, the prices included.
    const RecordsetPtr pasted = db.openQuery(
        QStringLiteral("SELECT * FROM Photo WHERE SubjectID = ? ORDER BY PicName"), {subjectID});
    QCOMPARE(pasted->recordCount(), 2);
    // Ordering by PicName puts a.jpg first, the one photo that was given the additional values.
    pasted->moveFirst();
    QCOMPARE(pasted->field(QStringLiteral("AlbumID")).toInt(), targetID);
    QCOMPARE(pasted->field(QStringLiteral("PicName")).toString(), QStringLiteral("a.jpg"));
    // Date and time read back as text in ISO form with leading zeros, so 5 March 2004 is
    // "2004-03-05" and 9:01:02 is "09:01:02".
    QCOMPARE(pasted->field(QStringLiteral("PicDate")).toString(), QStringLiteral("2004-03-05"));
    QCOMPARE(pasted->field(QStringLiteral("PicTime")).toString(), QStringLiteral("09:01:02"));
    QCOMPARE(pasted->field(QStringLiteral("PathID")).toInt(), path);
    QCOMPARE(pasted->field(QStringLiteral("PicDesc")).toString(), QStringLiteral("<p>sunny</p>"));
    QCOMPARE(pasted->field(QStringLiteral("Link_AdrID")).toInt(), 3);
    QCOMPARE(pasted->field(QStringLiteral("SeqNo")).toInt(), 4);
    QCOMPARE(pasted->field(QStringLiteral("Playspeed")).toInt(), 25);
    QCOMPARE(pasted->field(QStringLiteral("BGMusicFile")).toString(), QStringLiteral("song.mp3"));
    QCOMPARE(pasted->field(QStringLiteral("UnitPrice")).toDouble(), 1.5);
    QCOMPARE(pasted->field(QStringLiteral("SalesPrice")).toDouble(), 2.5);

    // A subject copy goes back to SubjectID 0 so that the next paste places it again.
    QCOMPARE(count(db, QStringLiteral("SELECT SubjectID FROM CutCopySubjectID")), 0);
    // AlbumID now names the album pasted into. Being non-zero, it also proves that the clipboard
    // row still exists, which the 0 read for SubjectID could not show alone.
    QCOMPARE(count(db, QStringLiteral("SELECT AlbumID FROM CutCopySubjectID")), targetID);
    // The source keeps its rows.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM Photo WHERE SubjectID = ?"), {beach}), 2);
}

// Pastes a whole album into the collection, which makes a new album with new subjects, and then
// repeats the paste to see it refused without a trace.
void TestClipboard::pasteAlbum()
{
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    Database &db = fx.db();
    const qint32 trip = fx.addAlbum(QStringLiteral("Trip"));
    const qint32 beach = fx.addSubject(trip, QStringLiteral("Beach"));
    const qint32 hills = fx.addSubject(trip, QStringLiteral("Hills"));
    fx.addSubject(trip, QStringLiteral("Empty"));
    fx.addPhoto(trip, beach, QStringLiteral("a.jpg"));
    // "a.jpg" now stands in two subjects of one album. The paste must accept this, because a file
    // name has to be unique only within its subject.
    fx.addPhoto(trip, hills, QStringLiteral("a.jpg"));
    fx.addPhoto(trip, hills, QStringLiteral("b.jpg"));
    fx.writeFile(QStringLiteral("a.jpg")); // the files the copy's rows name
    fx.writeFile(QStringLiteral("b.jpg"));
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    qint16 err = -1;
    QString msg;
    const NodeKey source = makeKey(QStringLiteral("A"), trip);
    CopyToClipboard(err, 2, QStringLiteral("tester"), source, msg);
    QCOMPARE(err, qint16(0));
    // Three subject rows, the empty one included, and three photo rows for the two subjects that
    // have files.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM CutCopySubjectID")), 3);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto")), 3);

    QString newName;
    qint32 albumID = 0;
    qint32 subjectID = 0;
    PasteClipboard(err, QStringLiteral("tester"), source, QStringLiteral("ALL Album Collection"),
                   makeKey(QStringLiteral("C"), 0), newName, albumID, subjectID, msg);
    QVERIFY2(err == 0, qPrintable(msg));
    // The source album is still there under its name, so the new one is called "Copy of Trip", and
    // newName hands that name back to the caller.
    QCOMPARE(newName, QStringLiteral("Copy of Trip"));
    QCOMPARE(db.scalar(QStringLiteral("SELECT AlbumName FROM AlbumID WHERE AlbumID = ?"), {albumID}).toString(),
             newName);
    // Matches on the album name as well as the id, so a subject row still carrying "Trip" would
    // bring the count below 3.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID WHERE AlbumID = ? AND AlbumName = ?"),
                   {albumID, newName}),
             3);
    // The join counts a photo only if its subject exists in the new album. A photo row that got
    // the new AlbumID but kept the source's SubjectID would drop out of the 3.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM Photo P, AlbumSubjectID S WHERE P.AlbumID = ? "
                                      "AND S.AlbumID = P.AlbumID AND S.SubjectID = P.SubjectID"),
                   {albumID}),
             3);
    // An album copy goes back to AlbumID 0 and keeps the subjects it made.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM CutCopySubjectID WHERE AlbumID = 0 AND SubjectID > 0")),
             3);

    // The same copy again finds that album and its subjects, and its files are there already.
    const QStringList before = dumpAll(db);
    PasteClipboard(err, QStringLiteral("tester"), source, QStringLiteral("ALL Album Collection"),
                   makeKey(QStringLiteral("C"), 0), newName, albumID, subjectID, msg);
    QCOMPARE(err, qint16(DbErr::DuplicateKey));
    // Comparing the dumps taken before and after shows that the refused paste left no rows behind,
    // whatever it had begun.
    QCOMPARE(dumpAll(db), before);
}

// Clipboard rows belong to a user name. Two users copy the same subject and paste into different
// albums, and neither paste may use up or move the other's rows.
void TestClipboard::twoUsersPasteTheirOwnRows()
{
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    Database &db = fx.db();
    const qint32 trip = fx.addAlbum(QStringLiteral("Trip"));
    const qint32 beach = fx.addSubject(trip, QStringLiteral("Beach"));
    fx.addPhoto(trip, beach, QStringLiteral("a.jpg"));
    fx.addPhoto(trip, beach, QStringLiteral("b.jpg"));
    fx.writeFile(QStringLiteral("a.jpg")); // the files the copies' rows name
    fx.writeFile(QStringLiteral("b.jpg"));
    const qint32 home = fx.addAlbum(QStringLiteral("Home"));
    const qint32 work = fx.addAlbum(QStringLiteral("Work"));
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    const NodeKey source = makeKey(QStringLiteral("S"), trip, beach);
    qint16 err = -1;
    QString msg;
    for (const QString &user : {QStringLiteral("alice"), QStringLiteral("bob")}) {
        CopyToClipboard(err, 2, user, source, msg);
        QCOMPARE(err, qint16(0));
    }
    // Two files for each of two users: the second copy adds its rows beside the first user's
    // instead of replacing them.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto")), 4);

    // Returns the new subject's id and leaves err and msg to the caller through the captured
    // references. The checks stay outside because QCOMPARE and QVERIFY leave a function with a
    // plain return, which does not fit a lambda that returns a value.
    const auto paste = [&](const QString &user, qint32 target, const QString &targetName) {
        QString newName;
        qint32 albumID = 0;
        qint32 subjectID = 0;
        PasteClipboard(err, user, source, targetName, makeKey(QStringLiteral("A"), target), newName, albumID,
                       subjectID, msg);
        return subjectID;
    };
    const qint32 aliceSubject = paste(QStringLiteral("alice"), home, QStringLiteral("Home"));
    QVERIFY2(err == 0, qPrintable(msg));
    // Bob's rows still wait for his own paste.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM CutCopySubjectID WHERE UserName = 'bob' "
                                      "AND AlbumID = ? AND SubjectID = 0"),
                   {trip}),
             1);
    const qint32 bobSubject = paste(QStringLiteral("bob"), work, QStringLiteral("Work"));
    QVERIFY2(err == 0, qPrintable(msg));

    // Each paste must have made a subject of its own; a shared id would mean that one user's paste
    // landed in the other's subject.
    QVERIFY(aliceSubject != bobSubject);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM Photo WHERE AlbumID = ? AND SubjectID = ?"),
                   {home, aliceSubject}),
             2);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM Photo WHERE AlbumID = ? AND SubjectID = ?"),
                   {work, bobSubject}),
             2);
    // Two source files and two more from each paste, 2 + 2 + 2 = 6.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM Photo")), 6);
}

// An album copy and a subject copy find their target in different ways, so each gets a row and a
// setup of its own.
void TestClipboard::failedPasteChangesNothing_data()
{
    QTest::addColumn<QString>("level");
    QTest::newRow("album copy meets its file again") << "A";
    QTest::newRow("subject copy meets its file again") << "S";
}

// A paste that meets a file name already in its target subject leaves no album, subject or
// clipboard id behind.
void TestClipboard::failedPasteChangesNothing()
{
    QFETCH(QString, level);

    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    Database &db = fx.db();
    const qint32 trip = fx.addAlbum(QStringLiteral("Trip"));
    const qint32 beach = fx.addSubject(trip, QStringLiteral("Beach"));
    const qint32 hills = fx.addSubject(trip, QStringLiteral("Hills"));
    fx.addPhoto(trip, beach, QStringLiteral("a.jpg"));
    fx.addPhoto(trip, hills, QStringLiteral("h.jpg"));
    fx.writeFile(QStringLiteral("a.jpg")); // the files the copy's rows name
    fx.writeFile(QStringLiteral("h.jpg"));
    // The target already holds one of the files, under a subject the paste will find; the
    // paste would have to make the other subject (and for a subject copy, nothing else).
    qint32 targetAlbum = 0;
    // Pasting "Trip" into the collection leads to the name "Copy of Trip", so the paste finds this
    // album. Its "Hills" already holds h.jpg, which causes the clash, while "Beach" is missing and
    // would have to be made, which gives the paste something to undo.
    if (level == QLatin1String("A")) {
        targetAlbum = fx.addAlbum(QStringLiteral("Copy of Trip"));
        const qint32 s = fx.addSubject(targetAlbum, QStringLiteral("Hills"));
        fx.addPhoto(targetAlbum, s, QStringLiteral("h.jpg"));
    } else {
        // "Beach" is taken in Home, so the paste falls back to "Copy of Beach". That subject
        // exists too and holds the clashing file, so the name search ends at a subject where a.jpg
        // cannot be added.
        targetAlbum = fx.addAlbum(QStringLiteral("Home"));
        const qint32 s = fx.addSubject(targetAlbum, QStringLiteral("Copy of Beach"));
        fx.addSubject(targetAlbum, QStringLiteral("Beach"));
        fx.addPhoto(targetAlbum, s, QStringLiteral("A.JPG")); // names compare without case
    }
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    const NodeKey source =
        level == QLatin1String("A") ? makeKey(level, trip) : makeKey(level, trip, beach);
    const NodeKey target = level == QLatin1String("A") ? makeKey(QStringLiteral("C"), 0)
                                                       : makeKey(QStringLiteral("A"), targetAlbum);
    const QString targetName = level == QLatin1String("A") ? QStringLiteral("ALL") : QStringLiteral("Home");
    qint16 err = -1;
    QString msg;
    CopyToClipboard(err, 2, QStringLiteral("tester"), source, msg);
    QCOMPARE(err, qint16(0));

    // Taken after the copy, so the comparisons below judge only what the pastes do and include the
    // clipboard rows they could have altered.
    const QStringList before = dumpAll(db);
    // The second attempt starts from what the first one left. The same error and the same dump
    // show that a failed paste does not change the outcome of a retry.
    for (int attempt = 0; attempt < 2; ++attempt) {
        QString newName;
        // No id is ever -5, so finding it again proves that a failed paste does not write its
        // output ids.
        qint32 albumID = -5;
        qint32 subjectID = -5;
        PasteClipboard(err, QStringLiteral("tester"), source, targetName, target, newName, albumID, subjectID, msg);
        QCOMPARE(err, qint16(DbErr::DuplicateKey));
        QVERIFY(!msg.isEmpty());
        QCOMPARE(albumID, -5);
        QCOMPARE(subjectID, -5);
        QCOMPARE(dumpAll(db), before);
    }
}

// A single file travels through CutCopyPhoto alone and needs a subject as its target. The test
// pastes it once, then again into the same subject, and finally as a user with nothing copied.
void TestClipboard::pasteOneFile()
{
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    Database &db = fx.db();
    const qint32 path = fx.addPath(QStringLiteral("Trip/"));
    const qint32 trip = fx.addAlbum(QStringLiteral("Trip"));
    const qint32 beach = fx.addSubject(trip, QStringLiteral("Beach"));
    const qint32 hills = fx.addSubject(trip, QStringLiteral("Hills"));
    const qint32 a = fx.addPhoto(trip, beach, QStringLiteral("a.jpg"), QDate(2004, 3, 5), QTime(12, 0), path, 9);
    fx.addPhoto(trip, beach, QStringLiteral("b.jpg"));
    fx.writeFile(QStringLiteral("Trip/a.jpg")); // the file the pasted copy names
    FixtureExecute(db, QStringLiteral("UPDATE Photo SET UnitPrice = 3.25, SalesPrice = 4.75 WHERE PhotoID = ?"), {a});
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    qint16 err = -1;
    QString msg;
    const NodeKey source = makeKey(QStringLiteral("P"), trip, beach, a);
    CopyToClipboard(err, 1, QStringLiteral("tester"), source, msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto")), 1);
    // No subject row, because a file copy creates no subject when it is pasted.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM CutCopySubjectID")), 0);

    QString newName;
    qint32 albumID = 0;
    qint32 subjectID = 0;
    const NodeKey target = makeKey(QStringLiteral("S"), trip, hills);
    PasteClipboard(err, QStringLiteral("tester"), source, QStringLiteral("Hills"), target, newName, albumID,
                   subjectID, msg);
    QVERIFY2(err == 0, qPrintable(msg));
    qint32 photoID = 0;
    // The paste hands back album and subject ids but no photo id, so the new row is found by
    // album, subject and file name.
    GetPhotoID(err, trip, hills, QStringLiteral("a.jpg"), photoID, msg);
    QCOMPARE(err, qint16(0));
    const RecordsetPtr row = db.openQuery(QStringLiteral("SELECT * FROM Photo WHERE PhotoID = ?"), {photoID});
    QCOMPARE(row->field(QStringLiteral("PathID")).toInt(), path);
    // SeqNo 9, the path and the prices are those given to the source a.jpg, so the new row is a
    // copy of that photo and not just a row with its name.
    QCOMPARE(row->field(QStringLiteral("SeqNo")).toInt(), 9);
    QCOMPARE(row->field(QStringLiteral("UnitPrice")).toDouble(), 3.25);
    QCOMPARE(row->field(QStringLiteral("SalesPrice")).toDouble(), 4.75);

    // Again into the same subject: the name is there now.
    PasteClipboard(err, QStringLiteral("tester"), source, QStringLiteral("Hills"), target, newName, albumID,
                   subjectID, msg);
    // Files are refused, not renamed: the "Copy of" prefix is for albums and subjects.
    QCOMPARE(err, qint16(DbErr::DuplicateKey));

    // A user whose clipboard holds no file pastes nothing.
    msg.clear();
    PasteClipboard(err, QStringLiteral("nobody"), source, QStringLiteral("Hills"), target, newName, albumID,
                   subjectID, msg);
    QCOMPARE(err, qint16(DbNothingPasted));
    QCOMPARE(msg, NothingPastedText);
    // a.jpg and b.jpg in "Beach" plus the one pasted into "Hills" make 3, so the two refused
    // pastes added nothing.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM Photo")), 3);
}

// Fills the clipboard for two users and clears it for one of them. On the way it checks that a
// user's new copy takes the place of the earlier one.
void TestClipboard::clearClipboardKeepsOtherUsers()
{
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    Database &db = fx.db();
    const qint32 trip = fx.addAlbum(QStringLiteral("Trip"));
    const qint32 beach = fx.addSubject(trip, QStringLiteral("Beach"));
    fx.addPhoto(trip, beach, QStringLiteral("a.jpg"));
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    qint16 err = -1;
    QString msg;
    // A user name with an apostrophe is only a value like any other.
    const QString odd = QStringLiteral("o'brien");
    for (const QString &user : {QStringLiteral("alice"), odd}) {
        CopyToClipboard(err, 2, user, makeKey(QStringLiteral("S"), trip, beach), msg);
        QCOMPARE(err, qint16(0));
    }
    // A new copy replaces the user's earlier rows.
    CopyToClipboard(err, 2, odd, makeKey(QStringLiteral("A"), trip), msg);
    QCOMPARE(err, qint16(0));
    // "Trip" has a single subject, so the album copy leaves one row. A count of 2 would mean that
    // the earlier subject copy was still there.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM CutCopySubjectID WHERE UserName = ?"), {odd}), 1);
    // An album copy waits with AlbumID 0, a subject copy with its source album's id, so 0 shows
    // that the remaining row is the newer one. The row count has to come first, since a missing
    // row would read as 0 as well.
    QCOMPARE(count(db, QStringLiteral("SELECT AlbumID FROM CutCopySubjectID WHERE UserName = ?"), {odd}), 0);

    ClearClipboard(err, odd, msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto WHERE UserName = ?"), {odd}), 0);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM CutCopySubjectID WHERE UserName = ?"), {odd}), 0);
    // The other user's one file and one subject must still be there; a clear without the user
    // condition would empty both tables.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto WHERE UserName = 'alice'")), 1);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM CutCopySubjectID WHERE UserName = 'alice'")), 1);
}

void TestClipboard::subjectOfCaseVariantAlbum_data()
{
    QTest::addColumn<QString>("level");
    QTest::newRow("album copy") << "A";
    QTest::newRow("subject copy") << "S";
}

// Album names are matched exactly but subject pairs without letter case: a subject found
// under an album whose name differs only in case belongs to another album. Files pasted into
// it under the new album's id would belong to no subject; the paste is refused instead.
void TestClipboard::subjectOfCaseVariantAlbum()
{
    QFETCH(QString, level);

    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    Database &db = fx.db();
    const qint32 trip = fx.addAlbum(QStringLiteral("Trip"));
    const qint32 beach = fx.addSubject(trip, QStringLiteral("Beach"));
    fx.addPhoto(trip, beach, QStringLiteral("a.jpg"));
    qint32 target = 0;
    // The paste looks for "Copy of Trip", does not find it by exact match and would make it. Its
    // subject lookup ignores case, though, and so meets the "Beach" of "copy of trip", which has a
    // different album id.
    if (level == QLatin1String("A")) {
        const qint32 variant = fx.addAlbum(QStringLiteral("copy of trip"));
        fx.addSubject(variant, QStringLiteral("Beach"));
    } else {
        // The variant "HOME" holds both "Beach" and "Copy of Beach", so neither the plain name nor
        // the prefixed one is free for a subject pasted into "Home".
        target = fx.addAlbum(QStringLiteral("Home"));
        const qint32 variant = fx.addAlbum(QStringLiteral("HOME"));
        fx.addSubject(variant, QStringLiteral("Beach"));
        fx.addSubject(variant, QStringLiteral("Copy of Beach"));
    }
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    const NodeKey source = level == QLatin1String("A") ? makeKey(level, trip) : makeKey(level, trip, beach);
    qint16 err = -1;
    QString msg;
    CopyToClipboard(err, 2, QStringLiteral("tester"), source, msg);
    QCOMPARE(err, qint16(0));
    const QStringList before = dumpAll(db);

    QString newName;
    qint32 albumID = 0;
    qint32 subjectID = 0;
    PasteClipboard(err, QStringLiteral("tester"), source, QStringLiteral("Home"),
                   makeKey(target > 0 ? QStringLiteral("A") : QStringLiteral("C"), target), newName, albumID,
                   subjectID, msg);
    QCOMPARE(err, qint16(DbErr::DuplicateKey));
    // The message has to name the subject in the way, since the error code alone is the same as
    // for a file that already exists.
    QVERIFY2(msg.contains(QLatin1String("Beach")), qPrintable(msg));
    // In the album case the paste would have had to make a new album first, so equal dumps also
    // show that no such album stays behind.
    QCOMPARE(dumpAll(db), before);
}

// Crosses the two kinds of cut with whether the paste took place. The value expected from
// PutBackLeftCut is simply the opposite of "pasted".
void TestClipboard::leftCutAtStart_data()
{
    QTest::addColumn<QString>("level"); // the cut: S a subject, P a file
    QTest::addColumn<bool>("pasted");
    QTest::newRow("subject cut, not pasted: put back") << QStringLiteral("S") << false;
    QTest::newRow("subject cut and pasted: not put back again") << QStringLiteral("S") << true;
    QTest::newRow("file cut, not pasted: put back") << QStringLiteral("P") << false;
    QTest::newRow("file cut and pasted: not put back again") << QStringLiteral("P") << true;
}

// A run that ended after its cut, or after pasting it but before its pending-cut mark went,
// leaves the mark; here one that names no holder, as a run killed while making it leaves it.
// The next start puts back the cut that was not pasted, and only that one.
void TestClipboard::leftCutAtStart()
{
    QFETCH(QString, level);
    QFETCH(bool, pasted);
    const QString user = QStringLiteral("tester");
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    Database &db = fx.db();
    const qint32 trip = fx.addAlbum(QStringLiteral("Trip"));
    const qint32 home = fx.addAlbum(QStringLiteral("Home"));
    const qint32 beach = fx.addSubject(trip, QStringLiteral("Beach"));
    fx.addSubject(home, QStringLiteral("Porch"));
    const qint32 garden = fx.addSubject(home, QStringLiteral("Garden"));
    const qint32 first = fx.addPhoto(home, garden, QStringLiteral("g1.jpg"));
    fx.addPhoto(home, garden, QStringLiteral("g2.jpg"));
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    // The mark's file, found by holding it once.
    MarkCutPending(user, true);
    // The file name is found by listing, not built here, so the test does not depend on how the
    // user name is turned into it. QDir::Hidden is needed because names with a leading dot are
    // hidden on Unix and would be left out.
    const QStringList marks = QDir(fx.dir()).entryList({QStringLiteral(".CutPending-*")}, QDir::Files | QDir::Hidden);
    QCOMPARE(marks.size(), 1);
    const QString mark = fx.path(marks.first());
    MarkCutPending(user, false);
    // Letting go must remove the file. Otherwise the mark written by hand further down could not
    // be told from a leftover of this step.
    QVERIFY(!QFileInfo::exists(mark));

    qint16 err = -1;
    QString msg;
    // Not const, unlike the keys in the other tests, because DeleteNodeRows takes its key by
    // reference and may change it.
    NodeKey source = level == QLatin1String("S") ? makeKey(level, home, garden) : makeKey(level, home, garden, first);
    // Copying and then deleting makes up the cut. The order matters: after the delete there would
    // be no rows left to copy, and the clipboard is all that PutBackLeftCut can restore them from.
    CopyToClipboard(err, 1, user, source, msg);
    QCOMPARE(err, qint16(0));
    DeleteNodeRows(err, source, msg);
    QCOMPARE(err, qint16(0));
    if (pasted) {
        QString newName;
        qint32 albumID = 0;
        qint32 subjectID = 0;
        // A cut subject goes into the album "Trip", a cut file into its subject "Beach", since
        // each kind needs a target one level above itself.
        const NodeKey target = level == QLatin1String("S") ? makeKey(QStringLiteral("A"), trip)
                                                           : makeKey(QStringLiteral("S"), trip, beach);
        PasteClipboard(err, user, source, QStringLiteral("Trip"), target, newName, albumID, subjectID, msg);
        QVERIFY2(err == 0, qPrintable(msg));
    }
    // An empty file with the mark's name stands in for a run that ended too early. It is made
    // after the cut and the paste, so those steps run without a mark and only the put-back meets
    // it.
    QFile left(mark);
    QVERIFY(left.open(QIODevice::WriteOnly));
    left.close();

    const StepValue<bool> back = PutBackLeftCut(user);
    // The value counts only if the step succeeded, so ok() is checked first.
    QVERIFY2(back.ok(), qPrintable(back.result.message()));
    QCOMPARE(back.value, !pasted);
    // One "Garden" is right in each case: put back into "Home", pasted into "Trip", or never
    // removed when only a file was cut. 0 would mean the subject was lost, 2 that it was put back
    // although it had been pasted.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID WHERE SubjectName = 'Garden'")), 1);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PicName = 'g1.jpg'")), 1);
    // g1.jpg and g2.jpg, each once. A subject cut takes both files along, so this also shows that
    // g2.jpg came back or was pasted with it.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM Photo")), 2);
    QVERIFY(!QFileInfo::exists(mark)); // taken over and let go
}

// Supplies main(). The include after it is needed because a Q_OBJECT class declared in a .cpp file
// has its moc code compiled as part of that same file.
QTEST_MAIN(TestClipboard)
#include "tst_clipboard.moc"
