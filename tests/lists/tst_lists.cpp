// Locating node keys, the names of a key, the tree lists with the search filter, the file list
// of an export, and the plain text of stored notes.

#include "FixturePermit.h"
#include "AlbumFixture.h"

#include "data/AlbumPageModel.h"
#include "data/AlbumRows.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "data/NodeLists.h"

#include <QTest>
#include <QTextDocument>

namespace {

// The collection every case starts from (ids in insertion order):
//   album 1 "Zoo":  subject 1 "Lions" (photo 1 "b.jpg", photo 2 "a.jpg"), subject 2 "Empty"
//   album 2 "Art":  subject 3 "Paint" (photo 3 "c.jpg"), subject 4 "Clay" (photo 4 "d.jpg",
//                   photo 5 "moved.jpg"); subject 5 "Gone" was added and deleted.
struct Collection
{
    // The insertion order matters: locatePhoto_data writes the ids as plain numbers, so adding an
    // album, subject or photo before the end shifts the keys it expects.
    explicit Collection(AlbumFixture &f)
    {
        zoo = f.addAlbum(QStringLiteral("Zoo"));
        art = f.addAlbum(QStringLiteral("Art"));
        lions = f.addSubject(zoo, QStringLiteral("Lions"));
        empty = f.addSubject(zoo, QStringLiteral("Empty"));
        paint = f.addSubject(art, QStringLiteral("Paint"));
        clay = f.addSubject(art, QStringLiteral("Clay"));
        gone = f.addSubject(art, QStringLiteral("Gone"));
        // The row is removed after its id was handed out, so gone holds an id (5) that has no row
        // in AlbumSubjectID. The cases for a deleted subject use it.
        FixtureExecute(f.db(), QStringLiteral("DELETE FROM AlbumSubjectID WHERE SubjectID = ?"), {gone});
        // b.jpg goes in before a.jpg so that id order and name order disagree: the lowest PhotoID
        // is b.jpg (1), the first name is a.jpg (2). A result then shows which of the two orders
        // was used.
        b = f.addPhoto(zoo, lions, QStringLiteral("b.jpg"), QDate(2004, 3, 5), QTime(12, 0));
        a = f.addPhoto(zoo, lions, QStringLiteral("a.jpg"), QDate(2003, 1, 2), QTime(8, 30, 15));
        c = f.addPhoto(art, paint, QStringLiteral("c.jpg"));
        d = f.addPhoto(art, clay, QStringLiteral("d.jpg"), QDate(2001, 7, 8), QTime(9, 10, 11));
        moved = f.addPhoto(art, clay, QStringLiteral("moved.jpg"));
    }
    qint32 zoo, art, lions, empty, paint, clay, gone, b, a, c, d, moved;
};

// Turns the remaining rows into strings such as "Art|Clay|-1", with the fields in the order asked
// for, so that a whole list can be compared at once. A null field gives an empty part.
QStringList rowsOf(RecordsetPtr rs, const QStringList &fields)
{
    QStringList rows;
    // The walk starts at the current row and ends at eof without going back, so a second call on
    // the same open recordset would return no rows.
    for (; !rs->eof(); rs->moveNext()) {
        QStringList values;
        for (const QString &f : fields)
            values << rs->field(f).toString();
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// The head of rich text notes as Qt writes them. Its style part holds words such as "white-space",
// which lets the search cases check that markup is not matched.
const QString QtNotesHead = QStringLiteral(
    "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0//EN\" \"http://www.w3.org/TR/REC-html40/strict.dtd\">\n"
    "<html><head><meta name=\"qrichtext\" content=\"1\" /><meta charset=\"utf-8\" />"
    "<style type=\"text/css\">\np, li { white-space: pre-wrap; }\nhr { height: 1px; border-width: 0; }\n"
    "</style></head><body style=\" font-family:'Sans Serif'; font-size:9pt; font-weight:400;\">\n");

// Takes only the inner HTML of the body; the head and the closing tags are added here. Entities
// must already be written as such by the caller, for example "&amp;".
QString richNotes(const QString &bodyHtml)
{
    return QtNotesHead + bodyHtml + QStringLiteral("</body></html>");
}

} // namespace

// Qt Test calls each private slot as a test, once for each row when a slot of the same name ending
// in _data exists. The cases share the global AlbumView, while each test builds its own
// AlbumFixture.
class TestLists : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void locatePhoto_data();
    void locatePhoto();
    void locatePhotoGivesDateAndTime();
    void nodeNames();
    void photoID();

    void searchListOff();
    void searchListFilters_data();
    void searchListFilters();
    void searchTextsFoldAlike_data();
    void searchTextsFoldAlike();
    void fileListOrders_data();
    void fileListOrders();
    void searchTextsAreValuesNotSql();

    void fileList();

    void notesPlainText_data();
    void notesPlainText();
};

// Runs before each test and each data row. A failed QCOMPARE leaves a test at once, so resetting
// the global view here, not at the end of the tests, keeps one case's filter or sort order out of
// the next.
void TestLists::init()
{
    AlbumView.Filter = SearchFilter();
    AlbumView.SearchOn = false;
    AlbumView.Pos.VwSequence = OrderByPicName;
}

void TestLists::locatePhoto_data()
{
    // One SQL statement that changes the collection before the key is located; empty means the
    // collection is used as built.
    QTest::addColumn<QString>("prep"); // run before the call
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("albumID");
    QTest::addColumn<int>("subjectID");
    QTest::addColumn<int>("photoID");
    QTest::addColumn<int>("errNo");
    // "*" accepts any new message that is not empty, for errors whose wording is not fixed by the
    // test.
    QTest::addColumn<QString>("errMsg");
    QTest::addColumn<int>("outAlbumID");
    QTest::addColumn<int>("outSubjectID");
    QTest::addColumn<int>("outPhotoID");
    // Compared only when errNo is 0; rows that expect an error carry "||" as a filler.
    QTest::addColumn<QString>("names"); // album|subject|file

    // ids: albums Zoo 1, Art 2; subjects Lions 1, Empty 2, Paint 3, Clay 4, Gone 5 (deleted);
    // photos b 1, a 2 (Lions), c 3 (Paint), d 4, moved 5 (Clay).
    QTest::newRow("deleted subject: first subject by ID, its first file by name")
        << "" << "S" << 2 << 5 << -1 << 0 << "" << 1 << 1 << -1 << "Zoo|Lions|a.jpg";
    // Without photos 1 and 2 Lions has no file, so the key moves on to Paint. PhotoID is then
    // filled in (3), whereas falling back to a subject that has files leaves it at -1.
    QTest::newRow("deleted subject, first subject has no file: next subject with files")
        << "DELETE FROM Photo WHERE SubjectID = 1" << "S" << 2 << 5 << -1 << 0 << "" << 2 << 3 << 3
        << "Art|Paint|c.jpg";
    // The key still says album 1, subject 1, but photo 1 now lies in album 2, subject 4. The
    // PhotoID decides, and the other two ids are corrected to match it.
    QTest::newRow("file moved to another subject: the key follows the file")
        << "UPDATE Photo SET AlbumID = 2, SubjectID = 4 WHERE PhotoID = 1" << "P" << 1 << 1 << 1 << 0
        << "" << 2 << 4 << 1 << "Art|Clay|b.jpg";
    // Names decide here, not ids: Art (2) comes before Zoo (1), Clay (4) before Paint (3), and
    // d.jpg before moved.jpg. PhotoID stays -1 although the name of the file is returned.
    QTest::newRow("AlbumID -1: first album by name, its first subject, its first file")
        << "" << "C" << -1 << -1 << -1 << 0 << "" << 2 << 4 << -1 << "Art|Clay|d.jpg";
    // Subject 2 exists but has no photo, so the key leaves album 1 altogether and ends at photo 3
    // in album 2.
    QTest::newRow("subject without files: next subject with files")
        << "" << "S" << 1 << 2 << -1 << 0 << "" << 2 << 3 << 3 << "Art|Paint|c.jpg";
    QTest::newRow("subject with files keeps PhotoID -1")
        << "" << "S" << 2 << 4 << -1 << 0 << "" << 2 << 4 << -1 << "Art|Clay|d.jpg";
    QTest::newRow("existing file stays") << "" << "P" << 1 << 1 << 1 << 0 << "" << 1 << 1 << 1
                                         << "Zoo|Lions|b.jpg";
    // The album and subject of the key do not help once the file is gone: the key asks for Clay in
    // Art and ends at photo 1 in Zoo. By name a.jpg would come first there, so the result b.jpg
    // shows that the id decides.
    QTest::newRow("deleted file: lowest PhotoID of the database")
        << "" << "P" << 2 << 4 << 999 << 0 << "" << 1 << 1 << 1 << "Zoo|Lions|b.jpg";
    // Clay is chosen over Paint by name although its id is higher (4 against 3).
    QTest::newRow("album key: the album's first subject by name")
        << "" << "A" << 2 << -1 << -1 << 0 << "" << 2 << 4 << -1 << "Art|Clay|d.jpg";
    QTest::newRow("missing album: first row's album, its first subject by name")
        << "" << "A" << 99 << -1 << -1 << 0 << "" << 2 << 3 << 3 << "Art|Paint|c.jpg";
    // Photos 1 and 2 stay in the table while their subject's row is gone. The key is still moved
    // to where the file says it lies, 1/1/1, even though the call reports error 3.
    QTest::newRow("first file has no subject row: not found")
        << "DELETE FROM AlbumSubjectID WHERE SubjectID = 1" << "P" << 2 << 3 << 1 << 3
        << "Picture file is not found" << 1 << 1 << 1 << "||";
    // With the Photo table empty there is nothing to fall back to. The out ids of this row are not
    // compared, because the test stops after checking the error, Level and PathID.
    QTest::newRow("no file at all: no current record")
        << "DELETE FROM Photo" << "S" << 2 << 4 << -1 << 3021 << "*" << 2 << 4 << -1 << "||";
}

// Runs one row of locatePhoto_data against a newly built collection, so a prep statement that
// deletes or moves rows cannot affect the next row.
void TestLists::locatePhoto()
{
    QFETCH(QString, prep);
    QFETCH(QString, level);
    QFETCH(int, albumID);
    QFETCH(int, subjectID);
    QFETCH(int, photoID);
    QFETCH(int, errNo);
    QFETCH(QString, errMsg);
    QFETCH(int, outAlbumID);
    QFETCH(int, outSubjectID);
    QFETCH(int, outPhotoID);
    QFETCH(QString, names);

    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    Collection c(f);
    // The statement must run after the collection is built and before the call, since it changes
    // rows by their fixed ids.
    if (!prep.isEmpty())
        FixtureExecute(f.db(), prep);

    NodeKey key;
    key.Level = level;
    key.AlbumID = albumID;
    key.SubjectID = subjectID;
    key.PhotoID = photoID;
    // An arbitrary value that must come back unchanged; a default could hide that the field was
    // overwritten.
    key.PathID = 77;
    StoredName album, subject, pic;
    QDate date;
    QTime time;
    // Starts at a value no row expects, so a call that fails to set err is noticed.
    qint16 err = -1;
    QString msg = QStringLiteral("untouched");
    LocatePhoto(err, key, album, subject, pic, date, time, msg);

    QCOMPARE(int(err), errNo);
    // On success the message must be left alone, not cleared, which is why it starts as
    // "untouched". On an error it must equal the given text, or merely be new when the row says
    // "*".
    if (errNo == 0)
        QCOMPARE(msg, QStringLiteral("untouched"));
    else if (errMsg != QLatin1String("*"))
        QCOMPARE(msg, errMsg);
    else
        QVERIFY(!msg.isEmpty() && msg != QLatin1String("untouched"));
    // Level and PathID are never touched.
    QCOMPARE(key.Level, level);
    QCOMPARE(key.PathID, 77);
    // When no record was found the ids of the key are left open, so they are not compared.
    if (errNo == 3021)
        return;
    QCOMPARE(key.AlbumID, outAlbumID);
    QCOMPARE(key.SubjectID, outSubjectID);
    QCOMPARE(key.PhotoID, outPhotoID);
    // The names are checked on success only; after error 3 the key counts but the names do not.
    if (errNo == 0)
        QCOMPARE(QStringList({album.raw(), subject.raw(), pic.raw()}).join(QLatin1Char('|')), names);
}

// The subject key finds a.jpg as the first file by name. Date and time must come from that same
// row, not from b.jpg (5 March 2004, 12:00), which has the lower id.
void TestLists::locatePhotoGivesDateAndTime()
{
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    Collection c(f);
    NodeKey key;
    key.Level = QStringLiteral("S");
    key.AlbumID = c.zoo;
    key.SubjectID = c.lions;
    key.PhotoID = -1;
    StoredName album, subject, pic;
    QDate date;
    QTime time;
    qint16 err = 0;
    QString msg;
    LocatePhoto(err, key, album, subject, pic, date, time, msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(pic.raw(), QStringLiteral("a.jpg"));
    QCOMPARE(date, QDate(2003, 1, 2));
    QCOMPARE(time, QTime(8, 30, 15));
}

void TestLists::nodeNames()
{
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    Collection c(f);
    qint16 err = -1;
    QString msg;
    NodeKey key;

    // The outputs start with marker texts so that a call which writes nothing can be told from one
    // that fills them.
    StoredName album(QStringLiteral("x")), subject(QStringLiteral("y"));
    key.AlbumID = c.art;
    key.SubjectID = c.clay;
    GetNodeNames(err, key, album, subject, msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(album.raw(), QStringLiteral("Art"));
    QCOMPARE(subject.raw(), QStringLiteral("Clay"));

    // An album key: the album's name and no subject.
    key.SubjectID = -1;
    // subject still holds "Clay" from the call before, so this also checks that it is cleared when
    // the key has no subject.
    GetNodeNames(err, key, album, subject, msg);
    QCOMPARE(album.raw(), QStringLiteral("Art"));
    QCOMPARE(subject.raw(), QString());

    // A key that finds nothing leaves both outputs.
    album = StoredName(QStringLiteral("x"));
    subject = StoredName(QStringLiteral("y"));
    // The album of the key exists, yet its name is not filled in either. Since err is 0 as well, a
    // caller can tell such a miss only by the outputs staying as they were.
    key.SubjectID = c.gone;
    GetNodeNames(err, key, album, subject, msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(album.raw(), QStringLiteral("x"));
    QCOMPARE(subject.raw(), QStringLiteral("y"));
}

void TestLists::photoID()
{
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    Collection c(f);
    qint16 err = -1;
    QString msg;
    qint32 id = 0;
    // The stored name is moved.jpg, so the lookup must ignore letter case.
    GetPhotoID(err, c.art, c.clay, QStringLiteral("MOVED.JPG"), id, msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(id, c.moved);

    // 42 is no id of the collection; it shows that a failed lookup leaves the output alone.
    id = 42;
    // d.jpg exists, but in Clay. The search is limited to the given album and subject, so asking
    // in Paint finds nothing.
    GetPhotoID(err, c.art, c.paint, QStringLiteral("d.jpg"), id, msg);
    QCOMPARE(err, qint16(3));
    QCOMPARE(msg, QStringLiteral("Picture file is not found"));
    QCOMPARE(id, 42);
}

// With no filter set the list must hold the subjects without files too, which the filtered lists
// leave out.
void TestLists::searchListOff()
{
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    Collection c(f);
    f.db().execute(QStringLiteral("INSERT INTO SharedFolders (AlbumID, SubjectID, AdrID, ShareFlag2) "
                                  "VALUES (?, ?, 1, -1)"),
                   {c.art, c.paint});
    // Lions has a row in SharedFolders with the mark off, Empty has no row at all; both must come
    // out as 0, not as null or a missing subject.
    f.db().execute(QStringLiteral("INSERT INTO SharedFolders (AlbumID, SubjectID, AdrID, ShareFlag2) "
                                  "VALUES (?, ?, 1, 0)"),
                   {c.zoo, c.lions});
    // Shared with two addresses, once marked and once not: still one row, marked.
    f.db().execute(QStringLiteral("INSERT INTO SharedFolders (AlbumID, SubjectID, AdrID, ShareFlag2) "
                                  "VALUES (?, ?, 1, 0), (?, ?, 2, -1)"),
                   {c.art, c.clay, c.art, c.clay});
    // A name in lower case sorts among the others regardless of case.
    f.addSubject(c.zoo, QStringLiteral("bears"));

    // Both list types are expected to give the same rows in the same order. Compared by character
    // code, "bears" would come after "Lions"; with case ignored it comes before "Empty".
    for (const QString &type : {QStringLiteral("AS"), QStringLiteral("S")}) {
        RecordsetPtr rs;
        qint16 err = -1;
        QString msg;
        OpenSearchList(err, rs, type, QString(), msg);
        QCOMPARE(err, qint16(0));
        QVERIFY(rs);
        // Every subject, with and without files, in album then subject name order.
        QCOMPARE(rowsOf(rs, {"AlbumName", "SubjectName", "ShareFlag"}),
                 QStringList({"Art|Clay|-1", "Art|Paint|-1", "Zoo|bears|0", "Zoo|Empty|0",
                              "Zoo|Lions|0"}));
    }

    // The subjects of one album.
    RecordsetPtr rs;
    qint16 err = -1;
    QString msg;
    // The condition is SQL text that refers to the alias A of the list's own statement. Its value
    // goes in as a bound parameter, and the number of values must match the question marks.
    OpenSearchList(err, rs, QStringLiteral("S"), QStringLiteral(" A.AlbumID = ?"), msg, {c.art});
    QCOMPARE(err, qint16(0));
    QCOMPARE(rowsOf(rs, {"SubjectName", "AlbumID", "SubjectID"}),
             QStringList({QStringLiteral("Clay|%1|%2").arg(c.art).arg(c.clay),
                          QStringLiteral("Paint|%1|%2").arg(c.art).arg(c.paint)}));
}

void TestLists::searchListFilters_data()
{
    // Picks the one filter flag that searchListFilters sets; a range for "date" or "seq" is
    // written as "from..to" in the text column.
    QTest::addColumn<QString>("which");  // flag set: date, notes, pic, alb, seq
    QTest::addColumn<QString>("text");   // the sought text of that flag
    QTest::addColumn<QStringList>("subjects");
    // Empty when the filter matches only files outside "Beach", even if the subjects column has
    // entries.
    QTest::addColumn<QStringList>("files"); // "P" list of subject "Beach" of album "Summer"

    // Album "Summer": subject "Beach" (3 files), "Sunset Hills" (1 file), "Sunrise" (no file);
    // album "Winter Sun": subject "Snow" (1 file); album "Autumn": subject "Leaves" (1 file).
    QTest::newRow("album name: subjects without files drop")
        << "alb" << "summ" << QStringList({"Summer|Beach", "Summer|Sunset Hills"})
        << QStringList({"crab.jpg", "O'Brien.jpg", "sand.png"});
    // "sun" is found in the subject name "Sunset Hills" and in the album name "Winter Sun".
    // "Sunrise" matches too but drops out because it has no file, and "Beach" fails because
    // "Summer" does not contain "sun".
    QTest::newRow("album name: a subject's own name counts")
        << "alb" << "SUN" << QStringList({"Summer|Sunset Hills", "Winter Sun|Snow"}) << QStringList();
    QTest::newRow("album name: subject name alone") << "alb" << "LEAV" << QStringList({"Autumn|Leaves"})
                                                    << QStringList();
    // The word stands inside a <b> element in the stored notes and is found all the same.
    QTest::newRow("notes: the plain text, not the markup")
        << "notes" << "shells" << QStringList({"Summer|Beach"}) << QStringList({"sand.png"});
    // The text occurs in the head that richNotes puts before the notes, so a search in the raw
    // column would return nearly every file.
    QTest::newRow("notes: markup words do not match")
        << "notes" << "white-space" << QStringList() << QStringList();
    QTest::newRow("notes: plain-text notes and letter case")
        << "notes" << "CRAB" << QStringList({"Summer|Beach"}) << QStringList({"crab.jpg"});
    // Stored as "fish &amp; chips"; the sought text is what a person reads, so the entity must be
    // decoded before comparing.
    QTest::newRow("notes: entities decoded") << "notes" << "fish & chips"
                                             << QStringList({"Winter Sun|Snow"}) << QStringList();
    // "ÉTÉ" must find "l'été", so the comparison has to fold letters beyond A to Z.
    QTest::newRow("notes: accented letters ignore case")
        << "notes" << "ÉTÉ" << QStringList({"Summer|Sunset Hills"}) << QStringList();
    QTest::newRow("file name with an apostrophe matches literally")
        << "pic" << "o'brien" << QStringList({"Summer|Beach"}) << QStringList({"O'Brien.jpg"});
    QTest::newRow("file name") << "pic" << ".PNG" << QStringList({"Summer|Beach"})
                               << QStringList({"sand.png"});
    // crab.jpg is dated 1 June and sand.png 30 June, the two ends of the range. O'Brien.jpg of 1
    // July is just outside; hill.jpg of 15 June brings in the second subject.
    QTest::newRow("dates, both ends included")
        << "date" << "2005-06-01..2005-06-30" << QStringList({"Summer|Beach", "Summer|Sunset Hills"})
        << QStringList({"crab.jpg", "sand.png"});
    // O'Brien.jpg has number 2 and sand.png 3, so both ends count; crab.jpg with 1 is left out, as
    // are the files of the other subjects with 7 to 9.
    QTest::newRow("sequence numbers, both ends included")
        << "seq" << "2..3" << QStringList({"Summer|Beach"}) << QStringList({"O'Brien.jpg", "sand.png"});
}

// Sets one filter flag and reads two lists with it: the subjects of the whole collection, then the
// files of "Beach". SearchOn stays false from init, so the flag in the filter alone must be enough
// for these lists.
void TestLists::searchListFilters()
{
    QFETCH(QString, which);
    QFETCH(QString, text);
    QFETCH(QStringList, subjects);
    QFETCH(QStringList, files);

    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const qint32 summer = f.addAlbum(QStringLiteral("Summer"));
    const qint32 winter = f.addAlbum(QStringLiteral("Winter Sun"));
    const qint32 autumn = f.addAlbum(QStringLiteral("Autumn"));
    const qint32 beach = f.addSubject(summer, QStringLiteral("Beach"));
    const qint32 hills = f.addSubject(summer, QStringLiteral("Sunset Hills"));
    f.addSubject(summer, QStringLiteral("Sunrise"));
    const qint32 snow = f.addSubject(winter, QStringLiteral("Snow"));
    const qint32 leaves = f.addSubject(autumn, QStringLiteral("Leaves"));
    // After the time come the path id, the sequence number and the notes. The values are chosen so
    // that each filter row separates these files.
    f.addPhoto(summer, beach, QStringLiteral("sand.png"), QDate(2005, 6, 30), QTime(10, 0), 0, 3,
               richNotes(QStringLiteral("<p style=\"margin:0px;\">Collecting <b>shells</b> all day</p>")));
    f.addPhoto(summer, beach, QStringLiteral("crab.jpg"), QDate(2005, 6, 1), QTime(11, 0), 0, 1,
               QStringLiteral("a crab on the rocks"));
    f.addPhoto(summer, beach, QStringLiteral("O'Brien.jpg"), QDate(2005, 7, 1), QTime(12, 0), 0, 2,
               richNotes(QStringLiteral("<p>with the O'Briens</p>")));
    f.addPhoto(summer, hills, QStringLiteral("hill.jpg"), QDate(2005, 6, 15), QTime(9, 0), 0, 7,
               richNotes(QStringLiteral("<p>l'été en montagne</p>")));
    f.addPhoto(winter, snow, QStringLiteral("snow.jpg"), QDate(2005, 1, 2), QTime(9, 0), 0, 8,
               richNotes(QStringLiteral("<p>fish &amp; chips</p>")));
    f.addPhoto(autumn, leaves, QStringLiteral("leaf.jpg"), QDate(2005, 10, 2), QTime(9, 0), 0, 9);

    // A reference, not a copy: OpenSearchList is given no filter and takes it from AlbumView.
    SearchFilter &flt = AlbumView.Filter;
    if (which == QLatin1String("alb")) {
        flt.F_AlbNameOn = true;
        flt.F_AlbNameStr = text;
    } else if (which == QLatin1String("notes")) {
        flt.F_NotesOn = true;
        flt.F_NoteStr = text;
    } else if (which == QLatin1String("pic")) {
        flt.F_PicNameOn = true;
        flt.F_PicNameStr = text;
    } else if (which == QLatin1String("date")) {
        flt.F_DateOn = true;
        // section splits at "..", so "2005-06-01..2005-06-30" gives 1 June as part 0 and 30 June
        // as part 1.
        flt.F_Sdate = QDate::fromString(text.section(QStringLiteral(".."), 0, 0), Qt::ISODate);
        flt.F_Edate = QDate::fromString(text.section(QStringLiteral(".."), 1, 1), Qt::ISODate);
    } else {
        flt.F_SeqNoOn = true;
        flt.F_SSeqNo = text.section(QStringLiteral(".."), 0, 0).toInt();
        flt.F_ESeqNo = text.section(QStringLiteral(".."), 1, 1).toInt();
    }

    RecordsetPtr rs;
    qint16 err = -1;
    QString msg;
    OpenSearchList(err, rs, QStringLiteral("AS"), QString(), msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(rowsOf(rs, {"AlbumName", "SubjectName"}), subjects);

    RecordsetPtr files_rs;
    // The condition is added to the filter, not used in place of it: a file must lie in "Beach"
    // and match the sought text.
    OpenSearchList(err, files_rs, QStringLiteral("P"),
                   QStringLiteral(" A.AlbumID = ? AND A.SubjectID = ?"), msg, {summer, beach});
    QCOMPARE(err, qint16(0));
    // The order counts as well: init chose the order by name and case is ignored, so "crab.jpg"
    // comes before "O'Brien.jpg".
    QCOMPARE(rowsOf(files_rs, {"PicName"}), files);
}

// The album page's walk and the explorer's lists fold letter case by one rule: what one finds,
// the other finds.
void TestLists::searchTextsFoldAlike_data()
{
    QTest::addColumn<QString>("which"); // pic or alb
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("found");
    // Album "Größe", subject "Straßen", files "Straße.jpg" and "plain.jpg".
    QTest::newRow("sharp s against SS") << "pic" << "STRASSE" << true;
    QTest::newRow("SS against sharp s, lower case") << "pic" << "straße" << true;
    // Needs full case folding, where ß becomes "ss"; changing the letters one by one to lower case
    // would leave "grösse" against "größe".
    QTest::newRow("album name, sharp s against SS") << "alb" << "GRÖSSE" << true;
    // The capital ẞ also folds to "ss", so it meets the small ß of the stored name.
    QTest::newRow("subject name, upper case sharp s") << "alb" << QStringLiteral("STRAẞEN") << true;
    // "STRASSEN" would match the subject "Straßen", but this filter looks at file names only, and
    // in "Straße.jpg" the e is followed by a dot.
    QTest::newRow("not there") << "pic" << "STRASSEN" << false;
}

void TestLists::searchTextsFoldAlike()
{
    QFETCH(QString, which);
    QFETCH(QString, text);
    QFETCH(bool, found);
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const qint32 album = f.addAlbum(QStringLiteral("Größe"));
    const qint32 subject = f.addSubject(album, QStringLiteral("Straßen"));
    f.addPhoto(album, subject, QStringLiteral("plain.jpg"));
    f.addPhoto(album, subject, QStringLiteral("Straße.jpg"));
    QVERIFY2(f.ok(), qPrintable(f.error()));
    // A match on the album or subject name lets both files through, and by name "plain.jpg" is the
    // first of them, which is where the walk should stop.
    const QString expected = which == QLatin1String("pic") ? QStringLiteral("Straße.jpg") : QStringLiteral("plain.jpg");

    SearchFilter &flt = AlbumView.Filter;
    flt = SearchFilter();
    if (which == QLatin1String("pic")) {
        flt.F_PicNameOn = true;
        flt.F_PicNameStr = text;
    } else {
        flt.F_AlbNameOn = true;
        flt.F_AlbNameStr = text;
    }
    AlbumView.SearchOn = true;

    // The explorer's list.
    RecordsetPtr rs;
    qint16 err = -1;
    QString msg;
    // No condition is passed, so the list covers the whole database and the filter alone decides.
    OpenSearchList(err, rs, QStringLiteral("P"), QString(), msg);
    QCOMPARE(err, qint16(0));
    const QStringList listed = rowsOf(rs, {"PicName"});
    QCOMPARE(listed.contains(expected), found);

    // The page's walk.
    PhotoPos pos;
    // The walk has its own position and is not tied to a subject, so like the list above it can
    // reach any file.
    pos.SelLevel = QStringLiteral("C");
    pos.VwSequence = OrderByPicName;
    qint16 status = -1;
    // The walk has to be opened before it can be moved, and it works on the recordsets shared
    // through PageRows.
    status = qint16(get_PhotoRecFiltered(NavOpen, pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
    QCOMPARE(status, qint16(0));
    status = qint16(get_PhotoRecFiltered(NavFirst, pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
    // Finding nothing may show as an error number, as eof or as another file, so each of these
    // counts as not walked to.
    const bool walked = status == 0 && !PageRows().RsPhoto->eof()
        && PageRows().RsPhoto->field(QStringLiteral("PicName")).toString() == expected;
    QCOMPARE(walked, found);
    // Closes the shared recordsets while the fixture's database still exists; f is destroyed at
    // the end of this function.
    status = qint16(get_PhotoRecFiltered(NavClose, pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
    flt = SearchFilter();
    AlbumView.SearchOn = false;
}

void TestLists::fileListOrders_data()
{
    // The number goes straight into Pos.VwSequence.
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("files");
    // name (seq, date, time): b.jpg (2, 2004-03-05 08:00), A.jpg (2, 2004-03-05 07:00),
    // c.jpg (1, 2003-01-01 12:00)
    QTest::newRow("by name, case ignored") << 0 << QStringList({"A.jpg", "b.jpg", "c.jpg"});
    // A.jpg and b.jpg have the same date, so the time decides: 07:00 comes before 08:00.
    QTest::newRow("by date and time") << 1 << QStringList({"c.jpg", "A.jpg", "b.jpg"});
    // A.jpg and b.jpg share number 2. b.jpg was added first and has the lower PhotoID, so it comes
    // first, the reverse of the order by name.
    QTest::newRow("by sequence number, then PhotoID") << 2 << QStringList({"c.jpg", "b.jpg", "A.jpg"});
}

void TestLists::fileListOrders()
{
    QFETCH(int, order);
    QFETCH(QStringList, files);
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const qint32 al = f.addAlbum(QStringLiteral("Album"));
    const qint32 su = f.addSubject(al, QStringLiteral("Subject"));
    const qint32 other = f.addSubject(al, QStringLiteral("Other"));
    f.addPhoto(al, su, QStringLiteral("b.jpg"), QDate(2004, 3, 5), QTime(8, 0), 0, 2);
    f.addPhoto(al, su, QStringLiteral("A.jpg"), QDate(2004, 3, 5), QTime(7, 0), 0, 2);
    f.addPhoto(al, su, QStringLiteral("c.jpg"), QDate(2003, 1, 1), QTime(12, 0), 0, 1);
    // A file in a second subject, which must not appear: it shows that the condition on the
    // subject is applied.
    f.addPhoto(al, other, QStringLiteral("x.jpg"));

    AlbumView.Pos.VwSequence = qint16(order);
    RecordsetPtr rs;
    qint16 err = -1;
    QString msg;
    OpenSearchList(err, rs, QStringLiteral("P"), QStringLiteral(" A.AlbumID = ? AND A.SubjectID = ?"),
                   msg, {al, su});
    QCOMPARE(err, qint16(0));
    QCOMPARE(rowsOf(rs, {"PicName"}), files);
    // The first seven columns must keep these names and this order; further columns may follow
    // them.
    QCOMPARE(rs->fieldNames().mid(0, 7), QStringList({"AlbumID", "SubjectID", "PicName", "PhotoID",
                                                      "PathID", "PicDate", "SeqNo"}));
}

void TestLists::searchTextsAreValuesNotSql()
{
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    Collection c(f);
    // Texts that would break or widen a statement built by joining strings.
    for (const QString &text : {QStringLiteral("') OR 1=1 --"), QStringLiteral("%"), QStringLiteral("_"),
                               QStringLiteral("'")}) {
        // A new filter for each text, so that nothing remains from the pass before.
        AlbumView.Filter = SearchFilter();
        AlbumView.Filter.F_AlbNameOn = true;
        AlbumView.Filter.F_AlbNameStr = text;
        RecordsetPtr rs;
        qint16 err = -1;
        QString msg;
        OpenSearchList(err, rs, QStringLiteral("AS"), QString(), msg);
        QCOMPARE(err, qint16(0));
        // None of the album or subject names contains these texts, so a literal search finds
        // nothing. Used as a LIKE pattern "%" would return every subject with files, and a lone
        // "'" would break a joined statement and give an error.
        QVERIFY2(rs->eof(), qPrintable(text));
    }
}

// Narrows the export list by the ids of the key: one subject, then one album, then everything.
// Level is not set, so the ids alone decide.
void TestLists::fileList()
{
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const qint32 p1 = f.addPath(QStringLiteral("Pics/"));
    const qint32 p2 = f.addPath(QStringLiteral("/mnt/share/"));
    const qint32 zoo = f.addAlbum(QStringLiteral("Zoo"));
    const qint32 art = f.addAlbum(QStringLiteral("Art"));
    const qint32 lions = f.addSubject(zoo, QStringLiteral("Lions"));
    const qint32 bears = f.addSubject(zoo, QStringLiteral("Bears"));
    const qint32 clay = f.addSubject(art, QStringLiteral("Clay"));
    f.addPhoto(zoo, lions, QStringLiteral("l.jpg"), QDate(2004, 3, 5), QTime(12, 0), p1);
    f.addPhoto(zoo, bears, QStringLiteral("b.jpg"), QDate(2004, 3, 5), QTime(12, 0), p2);
    f.addPhoto(art, clay, QStringLiteral("c.jpg"), QDate(2004, 3, 5), QTime(12, 0), p1);

    NodeKey key;
    key.AlbumID = zoo;
    key.SubjectID = lions;
    RecordsetPtr rs;
    qint16 err = -1;
    QString msg;
    OpenFileList(err, key, rs, msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(rowsOf(rs, {"AlbumName", "SubjectName", "AlbumPath", "PicName"}),
             QStringList({"Zoo|Lions|Pics/|l.jpg"}));

    // -1 widens the list to all subjects of the album. Bears comes before Lions by name although
    // it was added later, and each row carries the path of its own file.
    key.SubjectID = -1;
    OpenFileList(err, key, rs, msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(rowsOf(rs, {"AlbumName", "SubjectName", "AlbumPath", "PicName"}),
             QStringList({"Zoo|Bears|/mnt/share/|b.jpg", "Zoo|Lions|Pics/|l.jpg"}));

    // With both ids at -1 the whole database is listed, album name first: Clay belongs to Art and
    // so precedes the two subjects of Zoo.
    key.AlbumID = -1;
    OpenFileList(err, key, rs, msg);
    QCOMPARE(rowsOf(rs, {"SubjectName"}), QStringList({"Clay", "Bears", "Lions"}));
}

void TestLists::notesPlainText_data()
{
    // Only the input is given; the expected text is worked out by QTextDocument in the test
    // itself.
    QTest::addColumn<QString>("html");
    QTest::newRow("paragraphs and line breaks") << "<p>first line<br />second</p><p>third</p>";
    QTest::newRow("formatting and entities") << "<p><b>bold</b> &amp; <i>&lt;tag&gt;</i> \"quoted\"</p>";
    QTest::newRow("list items") << "<ul><li>one</li><li>two</li></ul>";
    QTest::newRow("accents and apostrophes") << "<p>l'été à Zürich</p>";
    // Even an empty document is stored with a full head and body, so the result must be empty
    // although the stored text is not.
    QTest::newRow("empty") << "";
}

void TestLists::notesPlainText()
{
    // What the notes editor stores is what QTextDocument writes; its plain text is what a
    // person reads.
    QFETCH(QString, html);
    QTextDocument doc;
    doc.setHtml(html);
    const QString stored = doc.toHtml();
    QString expected = doc.toPlainText();
    // simplified turns runs of white space, line breaks included, into one blank. The words and
    // their order are compared, but not whether a paragraph ends in one line break or two.
    QCOMPARE(NotesPlainText(stored).simplified(), expected.simplified());
    // Both words stand in the markup that toHtml writes, so finding one would mean that styles had
    // leaked into the text.
    QVERIFY(!NotesPlainText(stored).contains(QLatin1String("white-space")));
    QVERIFY(!NotesPlainText(stored).contains(QLatin1String("font-family")));

    // Text that is not rich text stays as it is.
    QCOMPARE(NotesPlainText(QStringLiteral("<3 plain & simple")), QStringLiteral("<3 plain & simple"));
    // Compared without simplified, so the line break itself must survive.
    QCOMPARE(NotesPlainText(QStringLiteral("line1\nline2")), QStringLiteral("line1\nline2"));
}

// Supplies main with an application object, which QTextDocument needs for its fonts. The moc file
// has to be included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TestLists)
#include "tst_lists.moc"
