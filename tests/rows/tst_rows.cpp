// Folder rows, adding albums, subjects and files, and the sequence-number counter.

#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "data/AlbumRows.h"
#include "runtime/Global.h"

#include <QHash>
#include <QStringList>
#include <QTest>

namespace {

// Stands for the fixture's album folder in data rows. A _data function runs before the test body
// creates its AlbumFixture, so the real folder isn't known yet and expand() fills it in later.
const QString AlbumDirMark = QStringLiteral("<dir>");

// Swaps the mark for the fixture's folder and leaves text without the mark as it was. With a
// folder /tmp/x, "<dir>2/x" becomes "/tmp/x2/x", a neighbour of the album folder and not something
// inside it.
QString expand(const QString &text, const AlbumFixture &fx)
{
    QString out = text;
    return out.replace(AlbumDirMark, fx.dir());
}

// Reads the first value of a query as an int, so it serves for single fields such as SeqNo as well
// as for COUNT(*). A query that finds no row gives 0, which some checks below rely on.
int count(Database &db, const QString &sql, const QVariantList &params = {})
{
    return db.scalar(sql, params).toInt();
}

// The number that the next photo row will take, not the last one used. It gives 0 when the counter
// row is gone, so tests that remove the row or its table don't compare it.
qint32 nextID(Database &db)
{
    return db.scalar(QStringLiteral("SELECT NextID FROM IDs WHERE KeyName = 'Next_Seq_No'")).toInt();
}

} // namespace

// Each test body builds its own AlbumFixture, so rows left by one data row can't reach the next.
// The functions under test take no database argument, while the results are read through fx.db();
// the fixture therefore has to be alive before they are called. Output variables start at values
// such as -1, 77 or "before", so a check can tell "written" from "left alone".
class TestRows : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs slots by name: X_data fills the table, then X runs once for each of its rows.
    // Both have to stay in this private slots section, and a renamed test needs its _data slot
    // renamed too, or QFETCH finds no data.
    void getOrAddPathID_data();
    void getOrAddPathID();
    void getAlbumPath_data();
    void getAlbumPath();
    void getPathIDComparesExactly();
    void getDefaultPath_data();
    void getDefaultPath();
    void setDefaultPathIfEmpty_data();
    void setDefaultPathIfEmpty();
    void changeAlbumPath_data();
    void changeAlbumPath();
    void addAlbum_data();
    void addAlbum();
    void addSubject_data();
    void addSubject();
    void blankNamesRefused_data();
    void blankNamesRefused();
    void photoTableAddsRowsWithConsecutiveNumbers();
    void photoTableWithoutCounterAddsNothing();
    void photoTableDuplicateNameLeavesGap();
    void photoTableOtherActionDoesNothing();
    void photoTableSubjectText_data();
    void photoTableSubjectText();
    void nextSeqNo_data();
    void nextSeqNo();
    void rowAdderTakesSeqNumbers_data();
    void rowAdderTakesSeqNumbers();
    void rowAdderStoresAsPhotoTable_data();
    void rowAdderStoresAsPhotoTable();
    void rowAdderGoesOnAfterFailures();
};

// ---- folder rows ----

void TestRows::getOrAddPathID_data()
{
    QTest::addColumn<QStringList>("stored"); // rows present before the call
    QTest::addColumn<QString>("given");
    QTest::addColumn<int>("foundRow");       // index into stored, -1 when a row is added
    QTest::addColumn<QString>("addedText");

    // All the "Holiday" rows share this one stored form, relative to the album folder and ending
    // in a separator. Four spellings of the folder have to lead back to it.
    const QStringList holiday{QStringLiteral("Holiday/")};
    QTest::newRow("relative, no trailing separator") << holiday << "Holiday" << 0 << QString();
    QTest::newRow("stored form") << holiday << "Holiday/" << 0 << QString();
    QTest::newRow("full path, trailing separator") << holiday << "<dir>/Holiday/" << 0 << QString();
    QTest::newRow("full path, no trailing separator") << holiday << "<dir>/Holiday" << 0 << QString();
    QTest::newRow("nested full path") << QStringList{"Trips/2004/"} << "<dir>/Trips/2004/" << 0 << QString();
    // The lookup has to accept a stored row that lacks the final separator: "Old/" finds "Old" and
    // doesn't add a second row for the same folder.
    QTest::newRow("row stored without separator") << QStringList{"Old"} << "Old/" << 0 << QString();
    // The album folder itself is stored as an empty relative path. The expected text is an empty
    // string here, while rows that find an existing folder pass QString(), which the test doesn't
    // look at.
    QTest::newRow("album folder, new") << QStringList{} << "<dir>" << -1 << QString("");
    QTest::newRow("album folder with separator") << QStringList{""} << "<dir>/" << 0 << QString();
    // The empty path must match the row that is empty, at index 1, and not simply the first row.
    QTest::newRow("album folder, row exists") << QStringList{"Holiday/", ""} << "<dir>" << 1 << QString();
    // A folder outside the album folder can't be made relative, so its full path is stored, with a
    // separator added at the end.
    QTest::newRow("outside folder, new") << QStringList{} << "/mnt/pics" << -1 << QString("/mnt/pics/");
    QTest::newRow("outside folder, row exists") << QStringList{"/mnt/pics/"} << "/mnt/pics" << 0 << QString();
    // Folder names are compared with letter case, so "holiday" gets a row of its own beside
    // "Holiday/".
    QTest::newRow("letter case differs") << holiday << "holiday" << -1 << QString("holiday/");
    QTest::newRow("apostrophe") << QStringList{} << "Tom's Party" << -1 << QString("Tom's Party/");
    // This path starts with the same characters as the album folder but lies beside it. A plain
    // prefix test would cut it to "2/x/"; the full path has to be kept.
    QTest::newRow("sibling named like the album folder") << QStringList{} << "<dir>2/x" << -1 << QString("<dir>2/x/");
}

// Runs the lookup against prepared rows and checks the returned id, the row count and, for an
// added row, the stored text. It then repeats the call to show that a row just added is found
// again in the form in which it was stored.
void TestRows::getOrAddPathID()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, given);
    QFETCH(int, foundRow);
    QFETCH(QString, addedText);
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    QList<qint32> ids;
    // Ids are collected in the order of the stored list, so foundRow can index both lists.
    for (const QString &s : stored)
        ids << fx.addPath(s);
    given = expand(given, fx);
    addedText = expand(addedText, fx);

    qint16 errNo = -1;
    qint32 pathID = -1;
    // Success must leave the message alone, so callers can't use an empty message as the sign that
    // all went well.
    QString errMsg = QStringLiteral("untouched");
    GetOrAddPathID(errNo, given, pathID, errMsg);
    QCOMPARE(errNo, qint16(0));
    QCOMPARE(errMsg, QStringLiteral("untouched"));
    QVERIFY(pathID > 0);

    const int rows = count(fx.db(), QStringLiteral("SELECT COUNT(*) FROM PathID"));
    if (foundRow >= 0) {
        QCOMPARE(pathID, ids[foundRow]);
        QCOMPARE(rows, stored.size());
    } else {
        // A new id alone doesn't prove that a row was added, and a higher count alone doesn't
        // prove that the id belongs to it. Both are checked.
        QVERIFY(!ids.contains(pathID));
        QCOMPARE(rows, stored.size() + 1);
        QCOMPARE(fx.db().scalar(QStringLiteral("SELECT AlbumPath FROM PathID WHERE PathID = ?"), {pathID}).toString(),
                 addedText);
        // NULL read as a QString is empty too, so the comparison above would pass for the album
        // folder even if NULL had been stored. This line tells the two apart.
        QVERIFY(!fx.db().scalar(QStringLiteral("SELECT AlbumPath FROM PathID WHERE PathID = ?"), {pathID}).isNull());
    }

    // The same folder again finds the same row.
    qint32 again = -1;
    GetOrAddPathID(errNo, given, again, errMsg);
    QCOMPARE(errNo, qint16(0));
    QCOMPARE(again, pathID);
    QCOMPARE(count(fx.db(), QStringLiteral("SELECT COUNT(*) FROM PathID")), rows);
}

void TestRows::getAlbumPath_data()
{
    QTest::addColumn<bool>("known");
    QTest::addColumn<qint16>("errNo");
    QTest::addColumn<QString>("albumPath");
    QTest::addColumn<QString>("errMsg");
    // On success the path is replaced and the message stays "before"; on failure it is the other
    // way round. Each output is written in just one of the two cases.
    QTest::newRow("known") << true << qint16(0) << "Holiday/Beach/" << "before";
    QTest::newRow("unknown") << false << qint16(3) << "before" << "PathID is not found";
}

void TestRows::getAlbumPath()
{
    QFETCH(bool, known);
    QFETCH(qint16, errNo);
    QFETCH(QString, albumPath);
    QFETCH(QString, errMsg);
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    const qint32 id = fx.addPath(QStringLiteral("Holiday/Beach/"));

    qint16 gotErr = -1;
    QString gotPath = QStringLiteral("before");
    QString gotMsg = QStringLiteral("before");
    // The table holds one path row, so id + 100 is sure to be unknown.
    GetAlbumPath(gotErr, known ? id : id + 100, gotPath, gotMsg);
    QCOMPARE(gotErr, errNo);
    QCOMPARE(gotPath, albumPath);
    QCOMPARE(gotMsg, errMsg);
}

// GetPathID compares the text as given, unlike GetOrAddPathID, which adjusts separators and full
// paths first. A miss is not an error: errNo is 0 and pathID keeps the caller's value, so a caller
// has to preset pathID to notice it.
void TestRows::getPathIDComparesExactly()
{
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    const qint32 id = fx.addPath(QStringLiteral("Holiday/"));
    qint16 errNo = -1;
    QString errMsg;
    qint32 pathID = 77;
    // The three misses differ from the stored "Holiday/" in letter case, in the final separator
    // and in being a full path. GetOrAddPathID would accept the last two.
    for (const QString &miss : {QStringLiteral("holiday/"), QStringLiteral("Holiday"), fx.dir() + "/Holiday/"}) {
        GetPathID(errNo, miss, pathID, errMsg);
        QCOMPARE(errNo, qint16(0));
        QCOMPARE(pathID, 77);
    }
    GetPathID(errNo, QStringLiteral("Holiday/"), pathID, errMsg);
    QCOMPARE(errNo, qint16(0));
    QCOMPARE(pathID, id);
}

// All three cases end with errNo 0. Whether a default folder was found shows only in pathID and
// albumPath, which keep their old values when either the subject or its folder row is absent.
void TestRows::getDefaultPath_data()
{
    QTest::addColumn<QString>("defaultPath"); // "row", "no row"
    QTest::addColumn<bool>("subjectExists");
    QTest::newRow("default folder has its row") << "row" << true;
    QTest::newRow("default folder without row") << "no row" << true;
    QTest::newRow("no such subject") << "row" << false;
}

void TestRows::getDefaultPath()
{
    QFETCH(QString, defaultPath);
    QFETCH(bool, subjectExists);
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    const qint32 path = fx.addPath(QStringLiteral("Holiday/Beach/"));
    const qint32 album = fx.addAlbum(QStringLiteral("Holiday"));
    // path + 50 makes the subject point to a folder id with no row, which the database accepts.
    // The function therefore has to cope with such a reference.
    const qint32 subject = fx.addSubject(album, QStringLiteral("Beach"), defaultPath == "row" ? path : path + 50);

    qint16 errNo = -1;
    qint32 pathID = 77;
    QString albumPath = QStringLiteral("before");
    QString errMsg = QStringLiteral("before");
    // The subject just added is the only one, so subject + 1 doesn't exist.
    GetDefaultPath(errNo, album, subjectExists ? subject : subject + 1, pathID, albumPath, errMsg);
    QCOMPARE(errNo, qint16(0));
    QCOMPARE(errMsg, QStringLiteral("before"));
    if (defaultPath == "row" && subjectExists) {
        QCOMPARE(pathID, path);
        QCOMPARE(albumPath, QStringLiteral("Holiday/Beach/"));
    } else {
        QCOMPARE(pathID, 77);
        QCOMPARE(albumPath, QStringLiteral("before"));
    }
}

void TestRows::setDefaultPathIfEmpty_data()
{
    QTest::addColumn<QString>("target");   // subject the file is moved into
    QTest::addColumn<bool>("knownFile");
    QTest::addColumn<QString>("expected"); // its DefaultPathID afterwards: "old", "file", "zero"
    QTest::addColumn<qint16>("errNo");
    QTest::newRow("empty subject takes the file's folder") << "Empty" << true << "file" << qint16(0);
    // A subject that already holds files keeps its default folder, even when the incoming file
    // lies elsewhere.
    QTest::newRow("subject with files keeps its folder") << "Full" << true << "old" << qint16(0);
    // A file that isn't found doesn't stop the update: the empty subject's DefaultPathID becomes 0
    // and the call still reports success. Callers that want the old folder kept must pass a file
    // that exists.
    QTest::newRow("unknown file gives 0") << "Empty" << false << "zero" << qint16(0);
    // No row to change: the no-current-record error, and no subject changes.
    QTest::newRow("subject not there") << "Missing" << true << "none" << qint16(DbErr::NoCurrentRecord);
}

// The file lies in the subject "Source" and is about to go into the target, so an empty target is
// still empty at the time of the call. Besides the target, the test checks that subjects which
// weren't named keep their folders.
void TestRows::setDefaultPathIfEmpty()
{
    QFETCH(QString, target);
    QFETCH(bool, knownFile);
    QFETCH(QString, expected);
    QFETCH(qint16, errNo);
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    const qint32 oldPath = fx.addPath(QStringLiteral("Old/"));
    const qint32 filePath = fx.addPath(QStringLiteral("Source/"));
    const qint32 album = fx.addAlbum(QStringLiteral("Holiday"));
    const qint32 source = fx.addSubject(album, QStringLiteral("Source"), filePath);
    const qint32 full = fx.addSubject(album, QStringLiteral("Full"), oldPath);
    const qint32 empty = fx.addSubject(album, QStringLiteral("Empty"), oldPath);
    // A later subject of the same album has files: they are not the empty subject's.
    const qint32 later = fx.addSubject(album, QStringLiteral("Later"), oldPath);
    // This file's folder is Source/ while the targets start with Old/, so a change of
    // DefaultPathID can be traced to this file.
    const qint32 photo = fx.addPhoto(album, source, QStringLiteral("a.jpg"), QDate(2004, 3, 5), QTime(9, 0), filePath);
    fx.addPhoto(album, full, QStringLiteral("b.jpg"), QDate(2004, 3, 5), QTime(9, 0), oldPath);
    fx.addPhoto(album, later, QStringLiteral("c.jpg"), QDate(2004, 3, 5), QTime(9, 0), oldPath);
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    NodeKey key;
    key.Level = QStringLiteral("S");
    key.AlbumID = album;
    // "Missing" falls through to later + 10. "Later" is the last subject added, so no subject has
    // that id.
    key.SubjectID = target == "Empty" ? empty : target == "Full" ? full : later + 10;
    qint16 gotErr = -1;
    QString errMsg = QStringLiteral("before");
    SetDefaultPathIfEmpty(gotErr, key, knownFile ? photo : photo + 100, errMsg);
    QCOMPARE(gotErr, errNo);
    // The message stays untouched even when the subject is missing and errNo reports a failure.
    // Callers have to look at the number here; ChangeAlbumPath, in contrast, also writes a message
    // when it fails.
    QCOMPARE(errMsg, QStringLiteral("before"));
    const auto defaultOf = [&fx](qint32 subject) {
        return fx.db().scalar(QStringLiteral("SELECT DefaultPathID FROM AlbumSubjectID WHERE SubjectID = ?"),
                              {subject}).toInt();
    };
    // With "none" there is no target row to read, so the test checks that the two possible targets
    // kept their old folder.
    if (expected != "none") {
        const qint32 want = expected == "file" ? filePath : expected == "old" ? oldPath : 0;
        QCOMPARE(defaultOf(key.SubjectID), want);
    } else {
        QCOMPARE(defaultOf(empty), oldPath);
        QCOMPARE(defaultOf(full), oldPath);
    }
    // "Later" and "Source" are never the target, so their folders must stay the same in every data
    // row.
    QCOMPARE(defaultOf(later), oldPath);
    QCOMPARE(defaultOf(source), filePath);
}

// Covers two modes. With different folders, the subject's files in the old folder move to the new
// one and its default folder stays. With the same folder given twice, all files of the subject and
// its default folder are set to that folder, wherever they were before.
void TestRows::changeAlbumPath_data()
{
    QTest::addColumn<QString>("newFolder");
    QTest::addColumn<QString>("oldFolder");
    QTest::addColumn<qint16>("errNo");
    // Folder names of the subject's files a, b (both in Old), c (in Other), of the other
    // subject's file d (in Old), and of the subject's default folder, afterwards.
    QTest::addColumn<QStringList>("after");

    const QStringList unchanged{"Old", "Old", "Other", "Old", "Old"};
    // A new folder that has no row is not added: the call reports success, moves nothing, and the
    // count of path rows stays the same.
    QTest::newRow("new folder without row") << "Fresh" << "Old" << qint16(0) << unchanged;
    // Files a and b move from Old to New. File c is in Other and d belongs to another subject, so
    // both stay, and so does the default folder.
    QTest::newRow("files of the old folder move")
        << "New" << "Old/" << qint16(0) << QStringList{"New", "New", "Other", "Old", "Old"};
    QTest::newRow("full paths") << "<dir>/New/" << "<dir>/Old" << qint16(0)
                                << QStringList{"New", "New", "Other", "Old", "Old"};
    // An apostrophe would end an SQL string early if the name were pasted into a statement.
    QTest::newRow("apostrophe in the folder name")
        << "Tom's" << "Old" << qint16(0) << QStringList{"Tom's", "Tom's", "Other", "Old", "Old"};
    // Both arguments name one folder, although one has a separator. All three files of the subject
    // go to Other, including a and b from Old, and the default folder follows; d in the other
    // subject stays.
    QTest::newRow("same folder, row with separator")
        << "Other" << "Other/" << qint16(0) << QStringList{"Other", "Other", "Other", "Old", "Other"};
    // The row is stored as "Bare" without a separator while the argument is a full path with one,
    // so the same-folder mode has to find either stored form.
    QTest::newRow("same folder, row without separator")
        << "Bare" << "<dir>/Bare/" << qint16(0) << QStringList{"Bare", "Bare", "Bare", "Old", "Bare"};
    // Without a row there is no id to write, so this mode fails with error 3. That differs from
    // the first row, where a missing new folder passes as success.
    QTest::newRow("same folder without row") << "Nowhere" << "Nowhere" << qint16(3) << unchanged;
}

void TestRows::changeAlbumPath()
{
    QFETCH(QString, newFolder);
    QFETCH(QString, oldFolder);
    QFETCH(qint16, errNo);
    QFETCH(QStringList, after);
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    // Keyed by short names without separators so that an id read back can be turned into a name
    // with paths.key(). That needs a different id for each folder; an id that isn't in the table
    // would show up as an empty string in the comparison.
    QHash<QString, qint32> paths;
    paths["Old"] = fx.addPath(QStringLiteral("Old/"));
    paths["New"] = fx.addPath(QStringLiteral("New/"));
    paths["Other"] = fx.addPath(QStringLiteral("Other/"));
    paths["Bare"] = fx.addPath(QStringLiteral("Bare"));
    paths["Tom's"] = fx.addPath(QStringLiteral("Tom's/"));
    const qint32 album = fx.addAlbum(QStringLiteral("Holiday"));
    const qint32 subject = fx.addSubject(album, QStringLiteral("Beach"), paths["Old"]);
    const qint32 other = fx.addSubject(album, QStringLiteral("Hills"), paths["Old"]);
    const QDate day(2004, 3, 5);
    const QList<qint32> files{
        fx.addPhoto(album, subject, QStringLiteral("a.jpg"), day, QTime(9, 0), paths["Old"]),
        fx.addPhoto(album, subject, QStringLiteral("b.jpg"), day, QTime(9, 0), paths["Old"]),
        fx.addPhoto(album, subject, QStringLiteral("c.jpg"), day, QTime(9, 0), paths["Other"]),
        fx.addPhoto(album, other, QStringLiteral("d.jpg"), day, QTime(9, 0), paths["Old"]),
    };
    QVERIFY2(fx.ok(), qPrintable(fx.error()));

    NodeKey key;
    key.Level = QStringLiteral("S");
    key.AlbumID = album;
    key.SubjectID = subject;
    qint16 gotErr = -1;
    QString errMsg = QStringLiteral("before");
    ChangeAlbumPath(gotErr, key, expand(newFolder, fx), expand(oldFolder, fx), errMsg);
    QCOMPARE(gotErr, errNo);
    // The message is written only with a failure.
    if (errNo == 0)
        QCOMPARE(errMsg, QStringLiteral("before"));
    else
        QVERIFY(errMsg != QStringLiteral("before"));

    // Built in the order the data rows use: files a, b, c and d, then the subject's default
    // folder. One comparison then covers what moved and what had to stay.
    QStringList got;
    for (qint32 id : files)
        got << paths.key(fx.db().scalar(QStringLiteral("SELECT PathID FROM Photo WHERE PhotoID = ?"), {id}).toInt());
    got << paths.key(fx.db().scalar(QStringLiteral("SELECT DefaultPathID FROM AlbumSubjectID WHERE SubjectID = ?"),
                                    {subject}).toInt());
    QCOMPARE(got, after);
    // Changing folders must neither add nor remove path rows, in any of the cases.
    QCOMPARE(count(fx.db(), QStringLiteral("SELECT COUNT(*) FROM PathID")), paths.size());
}

// ---- albums, subjects, files ----

void TestRows::addAlbum_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("foundRow"); // index into existing, -1 when an album is added
    QTest::newRow("empty table") << QStringList{} << "Holiday" << -1;
    QTest::newRow("same name") << QStringList{"Work", "Holiday"} << "Holiday" << 1;
    // Album names are matched with letter case, so "holiday" becomes a second album beside
    // "Holiday". Subject lookup behaves differently, as addSubject_data shows.
    QTest::newRow("differs in letter case") << QStringList{"Holiday"} << "holiday" << -1;
    // A search that ignores case would stop at "holiday", index 0. The expected index 1 shows that
    // it goes on to the exact name.
    QTest::newRow("exact match after a case variant") << QStringList{"holiday", "Holiday"} << "Holiday" << 1;
    QTest::newRow("apostrophe") << QStringList{"Tom's"} << "Tom's" << 0;
}

// AddAlbum either returns the id of an album with the same name or adds one. Finding an album is a
// plain success with no sign of it in errNo or errMsg, so the test tells the cases apart by id and
// row count.
void TestRows::addAlbum()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(int, foundRow);
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    QList<qint32> ids;
    for (const QString &n : existing)
        ids << fx.addAlbum(n);

    qint16 errNo = -1;
    qint32 albumID = -1;
    QString errMsg = QStringLiteral("before");
    AddAlbum(errNo, name, albumID, errMsg, FixturePermit());
    QCOMPARE(errNo, qint16(0));
    QCOMPARE(errMsg, QStringLiteral("before"));
    if (foundRow >= 0) {
        QCOMPARE(albumID, ids[foundRow]);
        QCOMPARE(count(fx.db(), QStringLiteral("SELECT COUNT(*) FROM AlbumID")), existing.size());
    } else {
        QVERIFY(albumID > 0 && !ids.contains(albumID));
        QCOMPARE(count(fx.db(), QStringLiteral("SELECT COUNT(*) FROM AlbumID")), existing.size() + 1);
        QCOMPARE(fx.db().scalar(QStringLiteral("SELECT AlbumName FROM AlbumID WHERE AlbumID = ?"), {albumID}).toString(),
                 name);
    }
}

void TestRows::addSubject_data()
{
    QTest::addColumn<bool>("emptyTable");
    QTest::addColumn<QString>("albumName");
    QTest::addColumn<QString>("subjectName");
    QTest::addColumn<bool>("existed");
    QTest::newRow("empty table") << true << "Holiday" << "Beach" << false;
    QTest::newRow("new pair") << false << "Holiday" << "Hills" << false;
    QTest::newRow("existing pair") << false << "Holiday" << "Beach" << true;
    // Album and subject names are matched here without regard to letter case, so "HOLIDAY" and
    // "beach" lead to the stored "Holiday" and "Beach".
    QTest::newRow("existing pair, other letter case") << false << "HOLIDAY" << "beach" << true;
    // The pair of names decides, not the subject name alone: "Beach" may appear once under each
    // album.
    QTest::newRow("same subject in another album") << false << "Work" << "Beach" << false;
}

void TestRows::addSubject()
{
    QFETCH(bool, emptyTable);
    QFETCH(QString, albumName);
    QFETCH(QString, subjectName);
    QFETCH(bool, existed);
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    const qint32 holiday = fx.addAlbum(QStringLiteral("Holiday"));
    // The folder id 7 differs from the 3 passed below, so a row that was overwritten would show
    // it. With an empty table beach is 0, and the later check subjectID > beach then means a
    // positive id.
    const qint32 beach = emptyTable ? 0 : fx.addSubject(holiday, QStringLiteral("Beach"), 7);
    const int before = emptyTable ? 0 : 1;

    // SubjectExisted is a global that the call sets. Starting it at the opposite of the expected
    // value keeps a leftover from an earlier test from passing as the answer.
    SubjectExisted = !existed;
    qint16 errNo = -1;
    qint32 subjectID = -1;
    QString errMsg = QStringLiteral("before");
    // An album id that differs from the existing row's: the row is left as it is.
    AddSubject(errNo, 99, albumName, subjectName, 3, subjectID, errMsg, FixturePermit());
    QCOMPARE(errNo, qint16(0));
    QCOMPARE(errMsg, QStringLiteral("before"));
    QCOMPARE(SubjectExisted, existed);

    // Reads the row through the returned id, so a wrong id fails here as well as a wrong field.
    RecordsetPtr row = fx.db().openQuery(
        QStringLiteral("SELECT AlbumID, AlbumName, SubjectName, DefaultPathID FROM AlbumSubjectID WHERE SubjectID = ?"),
        {subjectID});
    QVERIFY(!row->eof());
    if (existed) {
        QCOMPARE(subjectID, beach);
        // The call passed album 99, but the existing row keeps its own album. The match was made
        // by names, and the id argument counts only for a new row.
        QCOMPARE(row->field("AlbumID").toInt(), holiday);
        QCOMPARE(row->field("DefaultPathID").toInt(), 7);
        QCOMPARE(count(fx.db(), QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID")), before);
    } else {
        QVERIFY(subjectID > beach);
        QCOMPARE(row->field("AlbumID").toInt(), 99);
        QCOMPARE(row->field("AlbumName").toString(), albumName);
        QCOMPARE(row->field("SubjectName").toString(), subjectName);
        QCOMPARE(row->field("DefaultPathID").toInt(), 3);
        QCOMPARE(count(fx.db(), QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID")), before + 1);
    }
}

// Every way an album or subject comes into the file refuses an empty or blank name with the
// name rule's message, and makes nothing.
void TestRows::blankNamesRefused_data()
{
    // Seven ways in, times three kinds of blank name, give 21 data rows. The last kind mixes
    // blanks with a tab and a line break, so a check for plain spaces alone would not do.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("name");
    for (const char *entry : {"AddAlbum", "AddSubject: album", "AddSubject: subject", "batch subject",
                              "rule: new", "rule: kept", "rule: not empty"}) {
        QTest::addRow("%s, empty", entry) << entry << QString();
        QTest::addRow("%s, blanks", entry) << entry << QStringLiteral("   ");
        QTest::addRow("%s, tab and line break", entry) << entry << QStringLiteral(" \t\n ");
    }
}

// Sends one blank name through the chosen entry and maps each outcome onto the same errNo, errMsg
// and id, so a single set of checks serves functions that report in different ways.
void TestRows::blankNamesRefused()
{
    QFETCH(QString, entry);
    QFETCH(QString, name);
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    const qint32 holiday = fx.addAlbum(QStringLiteral("Holiday"));
    fx.addSubject(holiday, QStringLiteral("Beach"));
    const int albums = count(fx.db(), QStringLiteral("SELECT COUNT(*) FROM AlbumID"));
    const int subjects = count(fx.db(), QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID"));

    // errNo starts at 0 here, unlike in the tests that expect success, so a call that forgot to
    // report the refusal would fail the check.
    qint16 errNo = 0;
    QString errMsg;
    qint32 id = -1;
    bool usable = true;
    if (entry == QLatin1String("AddAlbum")) {
        AddAlbum(errNo, name, id, errMsg, FixturePermit());
    } else if (entry == QLatin1String("AddSubject: album")) {
        AddSubject(errNo, holiday, name, QStringLiteral("Hills"), 0, id, errMsg, FixturePermit());
    } else if (entry == QLatin1String("AddSubject: subject")) {
        AddSubject(errNo, holiday, QStringLiteral("Holiday"), name, 0, id, errMsg, FixturePermit());
    } else if (entry == QLatin1String("batch subject")) {
        RowAdder adder;
        const StepValue<qint32> added = adder.addSubject(holiday, QStringLiteral("Holiday"), name, 0, FixturePermit());
        errNo = qint16(added.result.number());
        errMsg = added.result.message();
        // The batch result carries its value separately. Copying it only on success keeps id at -1
        // after a refusal, which is what the other entries are held to.
        if (added.ok())
            id = added.value;
    } else {
        // The rule is picked by the end of the entry text. "rule: not empty" ends in neither "new"
        // nor "kept" and so takes the last branch; a new rule entry needs its own test here or it
        // would silently run as NotEmpty.
        const NameRule rule = entry.endsWith(QLatin1String("new"))    ? NameRule::New
                              : entry.endsWith(QLatin1String("kept")) ? NameRule::Kept
                                                                      : NameRule::NotEmpty;
        const StepResult named = CheckNodeName(QStringLiteral("Subject"), name, rule);
        usable = named.ok();
        errNo = static_cast<qint16>(named.number());
        errMsg = named.message();
    }
    // usable is set only by the rule entries, which must turn it false. The Add and batch entries
    // leave it true, so they are let through by their names.
    QVERIFY(!usable || entry.startsWith(QLatin1String("Add")) || entry.startsWith(QLatin1String("batch")));
    QCOMPARE(int(errNo), int(DbRefused));
    QCOMPARE(errMsg, QStringLiteral("The new name cannot be empty."));
    QCOMPARE(id, -1);
    QCOMPARE(count(fx.db(), QStringLiteral("SELECT COUNT(*) FROM AlbumID")), albums);
    QCOMPARE(count(fx.db(), QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID")), subjects);
}

// Follows one cursor through open, two additions and close, then reads the rows back field by
// field.
void TestRows::photoTableAddsRowsWithConsecutiveNumbers()
{
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    // A start of 41 keeps sequence numbers apart from row ids, so a mix-up of PhotoID and SeqNo
    // can't pass. The two files take 41 and 42, and the counter ends at 43.
    fx.db().execute(QStringLiteral("UPDATE IDs SET NextID = 41"));
    const qint32 album = fx.addAlbum(QStringLiteral("Holiday"));
    const qint32 subject = fx.addSubject(album, QStringLiteral("Beach"));
    const qint32 path = fx.addPath(QStringLiteral("Holiday/Beach/"));

    qint16 errNo = -1;
    QString errMsg = QStringLiteral("before");
    RecordsetPtr cursor;
    qint32 photoID = 0;
    // RowOpen creates the cursor that later calls reuse through the same variable. The row
    // arguments are blank because opening adds no row.
    PhotoTable(errNo, RowOpen, cursor, photoID, 0, QString(), QString(), QDate(), QTime(), 0, QString(), 0, errMsg, FixturePermit());
    QCOMPARE(errNo, qint16(0));
    QVERIFY(cursor);

    QList<qint32> ids;
    // The names are added in reverse alphabetical order, so the check below also shows that
    // numbers follow the order of adding.
    for (const QString &name : {QStringLiteral("b.jpg"), QStringLiteral("a.jpg")}) {
        PhotoTable(errNo, RowAdd, cursor, photoID, album, QString::number(subject), name, QDate(2004, 3, 5),
                   QTime(14, 30, 15), path, QStringLiteral("<p>notes</p>"), 0, errMsg, FixturePermit());
        QCOMPARE(errNo, qint16(0));
        ids << photoID;
    }
    PhotoTable(errNo, RowClose, cursor, photoID, 0, QString(), QString(), QDate(), QTime(), 0, QString(), 0, errMsg, FixturePermit());
    QCOMPARE(errNo, qint16(0));
    QCOMPARE(errMsg, QStringLiteral("before"));

    // Rising ids are needed by the next query: ORDER BY PhotoID returns the rows in the order they
    // were added.
    QVERIFY(ids[0] > 0 && ids[1] > ids[0]);
    RecordsetPtr rows = fx.db().openQuery(QStringLiteral(
        "SELECT PhotoID, AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, PicDesc, Link_AdrID, SeqNo "
        "FROM Photo ORDER BY PhotoID"));
    const QStringList names{"b.jpg", "a.jpg"};
    for (int i = 0; i < 2; ++i, rows->moveNext()) {
        QVERIFY(!rows->eof());
        QCOMPARE(rows->field("PhotoID").toInt(), ids[i]);
        QCOMPARE(rows->field("AlbumID").toInt(), album);
        QCOMPARE(rows->field("SubjectID").toInt(), subject);
        QCOMPARE(rows->field("PicName").toString(), names[i]);
        // Dates and times are stored as ISO text, so 5 March 2004 reads "2004-03-05" and the time
        // keeps its seconds.
        QCOMPARE(rows->field("PicDate").toString(), QStringLiteral("2004-03-05"));
        QCOMPARE(rows->field("PicTime").toString(), QStringLiteral("14:30:15"));
        QCOMPARE(rows->field("PathID").toInt(), path);
        QCOMPARE(rows->field("PicDesc").toString(), QStringLiteral("<p>notes</p>"));
        QCOMPARE(rows->field("Link_AdrID").toInt(), 0);
        QCOMPARE(rows->field("SeqNo").toInt(), 41 + i);
    }
    // Being at the end after two steps proves that there is no third row.
    QVERIFY(rows->eof());
    QCOMPARE(nextID(fx.db()), 43);
}

// Opening works without the counter row, because a number is first needed when a row is added. The
// addition then fails before anything is written: photoID keeps 77 and the table stays empty.
void TestRows::photoTableWithoutCounterAddsNothing()
{
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    fx.db().execute(QStringLiteral("DELETE FROM IDs"));
    qint16 errNo = -1;
    QString errMsg;
    RecordsetPtr cursor;
    qint32 photoID = 77;
    PhotoTable(errNo, RowOpen, cursor, photoID, 0, QString(), QString(), QDate(), QTime(), 0, QString(), 0, errMsg, FixturePermit());
    QCOMPARE(errNo, qint16(0));
    PhotoTable(errNo, RowAdd, cursor, photoID, 1, QStringLiteral("1"), QStringLiteral("a.jpg"), QDate(2004, 3, 5),
               QTime(9, 0), 1, QString(), 0, errMsg, FixturePermit());
    QCOMPARE(errNo, qint16(DbErr::NoCurrentRecord));
    QVERIFY(!errMsg.isEmpty());
    QCOMPARE(photoID, 77);
    QCOMPARE(count(fx.db(), QStringLiteral("SELECT COUNT(*) FROM Photo")), 0);
    // Closing still works after a failed addition and sets errNo back to 0, so an error has to be
    // looked at before the next call with the same variable.
    PhotoTable(errNo, RowClose, cursor, photoID, 0, QString(), QString(), QDate(), QTime(), 0, QString(), 0, errMsg, FixturePermit());
    QCOMPARE(errNo, qint16(0));
}

// A number taken for a row that cannot be written is not given back; the cursor goes on.
void TestRows::photoTableDuplicateNameLeavesGap()
{
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    qint16 errNo = -1;
    QString errMsg;
    RecordsetPtr cursor;
    qint32 photoID = 0;
    PhotoTable(errNo, RowOpen, cursor, photoID, 0, QString(), QString(), QDate(), QTime(), 0, QString(), 0, errMsg, FixturePermit());
    // "a.jpg" takes number 1. "A.JPG" takes 2 but clashes with it, as names in one subject are
    // compared without letter case. "b.jpg" then gets 3, which leaves two rows and a gap at 2.
    for (const QString &name : {QStringLiteral("a.jpg"), QStringLiteral("A.JPG"), QStringLiteral("b.jpg")}) {
        PhotoTable(errNo, RowAdd, cursor, photoID, 1, QStringLiteral("2"), name, QDate(2004, 3, 5), QTime(9, 0), 1,
                   QString(), 0, errMsg, FixturePermit());
        QCOMPARE(errNo, qint16(name == "A.JPG" ? DbErr::DuplicateKey : 0));
    }
    PhotoTable(errNo, RowClose, cursor, photoID, 0, QString(), QString(), QDate(), QTime(), 0, QString(), 0, errMsg, FixturePermit());
    QCOMPARE(count(fx.db(), QStringLiteral("SELECT COUNT(*) FROM Photo")), 2);
    QCOMPARE(count(fx.db(), QStringLiteral("SELECT SeqNo FROM Photo WHERE PicName = 'b.jpg'")), 3);
}

// An action other than open, add or close is accepted without an error and without effect: no
// cursor appears, photoID stays 77 and the counter is still at its starting value of 1.
void TestRows::photoTableOtherActionDoesNothing()
{
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    qint16 errNo = -1;
    QString errMsg;
    RecordsetPtr cursor;
    qint32 photoID = 77;
    PhotoTable(errNo, RowUpdate, cursor, photoID, 1, QStringLiteral("1"), QStringLiteral("a.jpg"), QDate(2004, 3, 5),
               QTime(9, 0), 1, QString(), 0, errMsg, FixturePermit());
    QCOMPARE(errNo, qint16(0));
    QCOMPARE(photoID, 77);
    QVERIFY(!cursor);
    QCOMPARE(nextID(fx.db()), 1);
}

// SubjectID comes as text; only decimal digits may become the row's number.
void TestRows::photoTableSubjectText_data()
{
    QTest::addColumn<QString>("subjectText");
    QTest::addColumn<qint16>("errNo");
    QTest::newRow("digits") << "12" << qint16(0);
    // Blanks around the digits are allowed, so " 12 " is stored as 12.
    QTest::newRow("digits with blanks") << " 12 " << qint16(0);
    QTest::newRow("empty") << "" << qint16(DbErr::TypeConversion);
    QTest::newRow("letters") << "abc" << qint16(DbErr::TypeConversion);
    // Text that merely begins with digits is refused as a whole and not cut to 12.
    QTest::newRow("digits then letters") << "12abc" << qint16(DbErr::TypeConversion);
    // These are all digits, but the value is above 2147483647, the largest qint32. It must be
    // refused and not wrapped round to another subject's number.
    QTest::newRow("too large") << "99999999999" << qint16(DbErr::TypeConversion);
}

void TestRows::photoTableSubjectText()
{
    QFETCH(QString, subjectText);
    QFETCH(qint16, errNo);
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    qint16 gotErr = -1;
    QString errMsg = QStringLiteral("before");
    RecordsetPtr cursor;
    qint32 photoID = 77;
    PhotoTable(gotErr, RowOpen, cursor, photoID, 0, QString(), QString(), QDate(), QTime(), 0, QString(), 0, errMsg, FixturePermit());
    QCOMPARE(gotErr, qint16(0));
    PhotoTable(gotErr, RowAdd, cursor, photoID, 1, subjectText, QStringLiteral("a.jpg"), QDate(2004, 3, 5),
               QTime(9, 0), 1, QString(), 0, errMsg, FixturePermit());
    QCOMPARE(gotErr, errNo);
    if (errNo == 0) {
        QCOMPARE(errMsg, QStringLiteral("before"));
        // toInt() would read the text "12" as 12 too, so the type is asked of SQLite itself: the
        // column has to hold an integer.
        QCOMPARE(fx.db().scalar(QStringLiteral("SELECT typeof(SubjectID) FROM Photo WHERE PhotoID = ?"), {photoID})
                     .toString(),
                 QStringLiteral("integer"));
        QCOMPARE(fx.db().scalar(QStringLiteral("SELECT SubjectID FROM Photo WHERE PhotoID = ?"), {photoID}).toInt(),
                 12);
    } else {
        // A refusal must put its own text in place of "before" and leave no row behind.
        QVERIFY(!errMsg.isEmpty() && errMsg != QStringLiteral("before"));
        QCOMPARE(count(fx.db(), QStringLiteral("SELECT COUNT(*) FROM Photo")), 0);
    }
    // The cursor carries on after a refused row.
    PhotoTable(gotErr, RowAdd, cursor, photoID, 1, QStringLiteral("3"), QStringLiteral("b.jpg"), QDate(2004, 3, 5),
               QTime(9, 0), 1, QString(), 0, errMsg, FixturePermit());
    QCOMPARE(gotErr, qint16(0));
    PhotoTable(gotErr, RowClose, cursor, photoID, 0, QString(), QString(), QDate(), QTime(), 0, QString(), 0, errMsg, FixturePermit());
    QCOMPARE(gotErr, qint16(0));
    // "b.jpg" is stored in each case, so the total is 2 when the first row was accepted and 1 when
    // it was refused.
    QCOMPARE(count(fx.db(), QStringLiteral("SELECT COUNT(*) FROM Photo")), errNo == 0 ? 2 : 1);
}

void TestRows::nextSeqNo_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint16>("errNo");
    QTest::addColumn<qint32>("seqNo");
    QTest::addColumn<qint32>("nextAfter");
    // The call hands out the stored value and moves the counter on by one: with NextID at 9 it
    // returns 9 and leaves 10.
    QTest::newRow("counter row") << "UPDATE IDs SET NextID = 9" << qint16(0) << 9 << 10;
    QTest::newRow("other counters untouched") << "INSERT INTO IDs VALUES ('Other', 5)" << qint16(0) << 1 << 2;
    // On failure seqNo keeps the caller's -1. The 0 for nextAfter is a filler, since the counter
    // is compared only after success.
    QTest::newRow("counter row missing") << "DELETE FROM IDs" << qint16(DbErr::NoCurrentRecord) << -1 << 0;
    QTest::newRow("counter table missing") << "DROP TABLE IDs" << qint16(DbErr::TableNotFound) << -1 << 0;
}

void TestRows::nextSeqNo()
{
    QFETCH(QString, setup);
    QFETCH(qint16, errNo);
    QFETCH(qint32, seqNo);
    QFETCH(qint32, nextAfter);
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    fx.db().execute(setup);

    qint16 gotErr = -1;
    qint32 got = -1;
    QString errMsg;
    NextSeqNo(gotErr, got, errMsg);
    QCOMPARE(gotErr, errNo);
    QCOMPARE(got, seqNo);
    if (errNo == 0) {
        QCOMPARE(nextID(fx.db()), nextAfter);
        // Where no "Other" row was set up, the query finds nothing and count() gives 0. Where it
        // exists, it must still hold 5, so the update has to name its own key.
        QCOMPARE(count(fx.db(), QStringLiteral("SELECT NextID FROM IDs WHERE KeyName = 'Other'")),
                 setup.contains("Other") ? 5 : 0);
    } else {
        QVERIFY(!errMsg.isEmpty());
    }
}

void TestRows::rowAdderTakesSeqNumbers_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint32>("count");
    QTest::addColumn<qint16>("errNo");
    QTest::addColumn<qint32>("first");
    QTest::addColumn<qint32>("nextAfter");
    // Taking 25 numbers from 9 covers 9 to 33. The call returns the first of them and leaves the
    // counter at 34.
    QTest::newRow("a folder of 25") << "UPDATE IDs SET NextID = 9" << 25 << qint16(0) << 9 << 34;
    QTest::newRow("a folder of one") << "UPDATE IDs SET NextID = 9" << 1 << qint16(0) << 9 << 10;
    QTest::newRow("other counters untouched") << "INSERT INTO IDs VALUES ('Other', 5)" << 3 << qint16(0) << 1 << 4;
    // For the two failing rows the last two values are not compared, because the test returns
    // after checking the error.
    QTest::newRow("counter row missing") << "DELETE FROM IDs" << 3 << qint16(DbErr::NoCurrentRecord) << -1 << 0;
    QTest::newRow("counter table missing") << "DROP TABLE IDs" << 3 << qint16(DbErr::TableNotFound) << -1 << 0;
}

// A block of numbers is what as many single additions would have taken, and the counter goes
// on after it.
void TestRows::rowAdderTakesSeqNumbers()
{
    // This local named count hides the helper of the same name, which is why the helper is called
    // as ::count below.
    QFETCH(QString, setup);
    QFETCH(qint32, count);
    QFETCH(qint16, errNo);
    QFETCH(qint32, first);
    QFETCH(qint32, nextAfter);
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    fx.db().execute(setup);

    RowAdder adder;
    const StepValue<qint32> taken = adder.takeSeqNumbers(count);
    QCOMPARE(qint16(taken.result.number()), errNo);
    // A failed result has no number to use, and the counter may not even exist, so the remaining
    // checks are skipped.
    if (errNo != 0) {
        QVERIFY(!taken.result.message().isEmpty());
        return;
    }
    QCOMPARE(taken.value, first);
    QCOMPARE(nextID(fx.db()), nextAfter);
    QCOMPARE(::count(fx.db(), QStringLiteral("SELECT NextID FROM IDs WHERE KeyName = 'Other'")),
             setup.contains("Other") ? 5 : 0);
    // Takes one more number through the single-step function. Getting exactly nextAfter shows that
    // both ways draw on the same counter and that the block left neither a gap nor an overlap.
    qint32 single = -1;
    qint16 gotErr = -1;
    QString errMsg;
    NextSeqNo(gotErr, single, errMsg);
    QCOMPARE(gotErr, qint16(0));
    QCOMPARE(single, nextAfter);
}

void TestRows::rowAdderStoresAsPhotoTable_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QTime>("time");
    QTest::newRow("camera name") << "IMG_0001.JPG" << QDate(2026, 12, 14) << QTime(15, 34, 28);
    // Characters of two and three UTF-8 bytes, to show that both ways of adding keep the name
    // whole.
    QTest::newRow("letters beyond ASCII") << QString::fromUtf8("Caf\u00e9 \u65e5\u672c \u2615.jpg")
                                          << QDate(2004, 1, 2) << QTime(0, 0, 0);
    QTest::newRow("apostrophe") << "Tom's party.png" << QDate(2004, 1, 2) << QTime(23, 59, 59);
    // A year of three digits would expose a difference in how the two ways pad the date text.
    QTest::newRow("year before 1000") << "old.bmp" << QDate(999, 5, 6) << QTime(1, 2, 3);
    // An invalid date and time have no text form, so both ways must agree on what they store in
    // their place.
    QTest::newRow("no date or time") << "undated.jpg" << QDate() << QTime();
}

// The rows of a long run are stored exactly as the one-at-a-time cursor stores them.
void TestRows::rowAdderStoresAsPhotoTable()
{
    QFETCH(QString, name);
    QFETCH(QDate, date);
    QFETCH(QTime, time);
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    const qint32 album = fx.addAlbum(QStringLiteral("PC"));
    // Two subjects are needed because one subject can't hold the same file name twice. SubjectID
    // is therefore left out of the comparison further down.
    const qint32 one = fx.addSubject(album, QStringLiteral("One"));
    const qint32 two = fx.addSubject(album, QStringLiteral("Two"));
    const qint32 path = fx.addPath(QStringLiteral("/mnt/pics/"));

    qint16 errNo = -1;
    QString errMsg;
    RecordsetPtr cursor;
    qint32 photoID = 0;
    PhotoTable(errNo, RowOpen, cursor, photoID, 0, QString(), QString(), QDate(), QTime(), 0, QString(), 0, errMsg, FixturePermit());
    QCOMPARE(errNo, qint16(0));
    PhotoTable(errNo, RowAdd, cursor, photoID, album, QString::number(one), name, date, time, path, QString(""), 0,
               errMsg, FixturePermit());
    QCOMPARE(errNo, qint16(0));
    PhotoTable(errNo, RowClose, cursor, photoID, 0, QString(), QString(), QDate(), QTime(), 0, QString(), 0, errMsg, FixturePermit());

    // addPhoto takes its sequence number from the caller. Passing the number of the first row
    // makes the two rows equal in SeqNo as well.
    const qint32 seqNo = fx.db().scalar(QStringLiteral("SELECT SeqNo FROM Photo WHERE SubjectID = ?"), {one}).toInt();
    RowAdder adder;
    const StepResult added = adder.addPhoto(album, two, name, date, time, path, seqNo, FixturePermit());
    QVERIFY2(added.ok(), qPrintable(added.message()));

    // quote() writes text in quotation marks and numbers without, so a difference in type shows
    // up, not just in value. It also turns NULL into the word NULL; joining a bare NULL with ||
    // would make the whole result NULL and hide the other fields.
    const QString stored = QStringLiteral(
        "SELECT quote(AlbumID) || quote(PicName) || quote(PicDate) || quote(PicTime) || quote(PathID) || "
        "quote(PicDesc) || quote(Link_AdrID) || quote(SeqNo) FROM Photo WHERE SubjectID = ?");
    const QString byCursor = fx.db().scalar(stored, {one}).toString();
    // If the query found nothing for either subject, two empty strings would compare as equal.
    QVERIFY(!byCursor.isEmpty());
    QCOMPARE(fx.db().scalar(stored, {two}).toString(), byCursor);
    // The comparison above would also pass if both ways damaged the name alike, so the name is
    // checked against the input itself.
    QCOMPARE(fx.db().scalar(QStringLiteral("SELECT PicName FROM Photo WHERE SubjectID = ?"), {two}).toString(), name);
}

// One adder serves a whole scan: a refused name or a clashing row spoils none of what follows.
void TestRows::rowAdderGoesOnAfterFailures()
{
    AlbumFixture fx;
    QVERIFY2(fx.ok(), qPrintable(fx.error()));
    const qint32 album = fx.addAlbum(QStringLiteral("PC"));
    RowAdder adder;

    // The adder may keep work from earlier calls, so the folder is asked for again without its
    // separator: it must give the same id, and two different folders must leave just two rows.
    const StepValue<qint32> first = adder.getOrAddPathID(QStringLiteral("/mnt/a/"));
    QVERIFY2(first.ok(), qPrintable(first.result.message()));
    QCOMPARE(adder.getOrAddPathID(QStringLiteral("/mnt/a")).value, first.value);
    const StepValue<qint32> other = adder.getOrAddPathID(QStringLiteral("/mnt/b/"));
    QVERIFY(other.value > first.value);
    QCOMPARE(::count(fx.db(), QStringLiteral("SELECT count(*) FROM PathID")), 2);

    // A subject name of 65 characters is refused with error 3163 and value 0. The very next call
    // on the same adder has to work as if this one had not been made.
    const StepValue<qint32> tooLong =
        adder.addSubject(album, QStringLiteral("PC"), QString(65, QLatin1Char('x')), first.value, FixturePermit());
    QCOMPARE(tooLong.result.number(), 3163);
    QCOMPARE(tooLong.value, 0);
    const StepValue<qint32> subject = adder.addSubject(album, QStringLiteral("PC"), QStringLiteral("Trip"), first.value, FixturePermit());
    QVERIFY2(subject.ok(), qPrintable(subject.result.message()));
    QVERIFY(!SubjectExisted);
    // Both names differ from the stored ones in letter case, yet the first subject is returned and
    // SubjectExisted switches to true. The adder sets the same global as AddSubject.
    const StepValue<qint32> same = adder.addSubject(album, QStringLiteral("pc"), QStringLiteral("TRIP"), other.value, FixturePermit());
    QVERIFY2(same.ok(), qPrintable(same.result.message()));
    QVERIFY(SubjectExisted);
    QCOMPARE(same.value, subject.value);

    // Sequence numbers 1, 2 and 3 are handed in by hand here, as addPhoto receives them and a scan
    // would take them as a block beforehand.
    StepResult added = adder.addPhoto(album, subject.value, QStringLiteral("a.jpg"), QDate(2004, 1, 2), QTime(), first.value, 1,
                                      FixturePermit());
    QVERIFY2(added.ok(), qPrintable(added.message()));
    added = adder.addPhoto(album, subject.value, QStringLiteral("A.JPG"), QDate(2004, 1, 2), QTime(), first.value, 2,
                           FixturePermit());
    QVERIFY(added.failed()); // the same name in the same subject
    QVERIFY(!added.message().isEmpty());
    // The clash just before must not leave its values or its error behind: this row goes in with
    // its own name and number.
    added = adder.addPhoto(album, subject.value, QStringLiteral("b.jpg"), QDate(2004, 1, 2), QTime(), first.value, 3,
                           FixturePermit());
    QVERIFY2(added.ok(), qPrintable(added.message()));
    // Of the three attempts, "a.jpg" and "b.jpg" remain.
    QCOMPARE(::count(fx.db(), QStringLiteral("SELECT count(*) FROM Photo WHERE SubjectID = ?"), {subject.value}), 2);
    // An invalid QTime is stored as NULL, not as an empty string or midnight. quote() makes that
    // visible, as the plain value would read as empty text in both of the first two cases.
    QCOMPARE(fx.db().scalar(QStringLiteral("SELECT quote(PicTime) FROM Photo WHERE PicName = 'b.jpg'")).toString(),
             QStringLiteral("NULL"));
}

// Supplies main() and runs the slots of TestRows. The moc output is included after it because a
// Q_OBJECT class defined in a .cpp file needs its generated code in the same translation unit.
QTEST_MAIN(TestRows)
#include "tst_rows.moc"
