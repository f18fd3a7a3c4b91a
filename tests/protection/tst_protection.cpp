// Album and subject passwords (stored as salted hashes), the password list and its lookup,
// and the product-style lines of sales mode.

#include "FixturePermit.h"
#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "AlbumFixture.h"
#include "StandInPhotoForm.h"

#include "data/AlbumRows.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "platform/base/PasswordHash.h"

#include <QCoreApplication>
#include <QListWidget>
#include <QTest>

namespace {

// Builds the key by which a test names an album ("A") or a subject ("S"). PhotoID is -1 because no
// file is meant; a field not set here keeps the value NodeKey starts with.
NodeKey keyOf(const QString &level, qint32 albumID, qint32 subjectID)
{
    NodeKey key;
    key.Level = level;
    key.AlbumID = albumID;
    key.SubjectID = subjectID;
    key.PhotoID = -1;
    return key;
}

// "AlbumID/SubjectID" of every password row, in list order.
QStringList passwordRows(Database &db)
{
    QStringList rows;
    // The fixed order lets a test compare the rows as a list. A password for a whole album is
    // stored under subject 0, so it comes before the rows of that album's subjects, as in "4/0",
    // "4/9".
    RecordsetPtr rs = FixtureQuery(db, QStringLiteral("SELECT AlbumID, SubjectID FROM ProtectedAlbumSubject ORDER BY AlbumID, SubjectID"));
    for (; !rs->eof(); rs->moveNext())
        rows << rs->field(0).toString() + QLatin1Char('/') + rs->field(1).toString();
    return rows;
}

// Gives the column's text just as it is stored, so that a test can tell a hash from typed text and
// can hand the value to PasswordMatches itself.
QString storedPassword(Database &db, qint32 albumID, qint32 subjectID)
{
    return FixtureScalar(db, QStringLiteral("SELECT Password FROM ProtectedAlbumSubject "
                                    "WHERE AlbumID = ? AND SubjectID = ?"),
                     {albumID, subjectID})
        .toString();
}

// "StyleID/SeqNo/LangID/StyleDS" of every style row of a file, in key order.
QStringList styleRows(Database &db, qint32 photoID)
{
    QStringList rows;
    // LangID leads the sort, so the lines of language 10 come before those of language 11 whatever
    // their style: "2/1/10/Red" stands before "1/1/11/Groß". The expected lists below are written
    // in this order.
    RecordsetPtr rs = db.openQuery(QStringLiteral("SELECT StyleID, SeqNo, LangID, StyleDS FROM ProductStyle "
                                                  "WHERE PhotoID = ? ORDER BY LangID, StyleID, SeqNo"),
                                   {photoID});
    // The line's own text goes in with the last arg(). A percent sign in it is therefore not taken
    // for a marker by a later replacement.
    for (; !rs->eof(); rs->moveNext())
        rows << QStringLiteral("%1/%2/%3/%4")
                    .arg(rs->field(0).toInt())
                    .arg(rs->field(1).toInt())
                    .arg(rs->field(2).toInt())
                    .arg(rs->field(3).toString());
    return rows;
}

// Writes straight to the table, past SetProtection, which would store a hash. The row keeps the
// typed text, which is the starting point plainRowsAreHashedWhenRead needs.
void addPlainPassword(Database &db, qint32 albumID, qint32 subjectID, const QString &password)
{
    FixtureExecute(db, QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) "
                              "VALUES (?, ?, ?)"),
               {albumID, subjectID, password});
}

// Makes the engine refuse inserts of one album's passwords or of one style, as a full disk
// or a lock would, after the deletes before them went through.
// Every password of the album given in this run, as the user gives them.
void giveEveryPassword()
{
    qint16 err = 0;
    // Reading comes first so that the loop below covers the rows the test has stored by now. Call
    // this after the last password is added: the loop marks just the entries that are in the list
    // at that moment.
    err = qint16(ReadRunPasswords().number());
    QCOMPARE(err, qint16(0));
    // Taken by reference, and entry(i) can be written to, so the marks land in the run's own list.
    // Marks set on a copy would leave SetProtection refusing the album password.
    AlbumPasswords &list = RunPasswords();
    for (int i = 0; i < list.count(); ++i)
        list.entry(i).RunState = AlbumPassword::Given;
}

// The condition is SQL over the new row, such as "NEW.SubjectID = 0", so inserts that don't meet
// it still pass. ABORT undoes the one statement but leaves an open transaction open: earlier
// deletes stay in force until the tested code rolls back, and that is what the callers check. The
// trigger is named after the table, so a second call for the same table in one database would
// clash.
void refuseInserts(Database &db, const QString &table, const QString &when)
{
    db.execute(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE INSERT ON %1 WHEN %2 "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                   .arg(table, when));
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data fills
// the table for the test of the same name. The tests that need a database open a fixture of their
// own, but the page model's password list and PhotoForm live outside the fixtures.
class TestProtection : public QObject
{
    Q_OBJECT

private slots:
    void hashForm();
    void passwordMatches_data();
    void passwordMatches();

    void albumPasswordReplacesSubjectPasswords();
    void subjectPasswords();
    void updateAndDelete();
    void failedAlbumPasswordKeepsOldRows();
    void plainRowsAreHashedWhenRead();

    void splitPswdItem_data();
    void splitPswdItem();
    void findAlbumPassword();

    void productStyleLines_data();
    void productStyleLines();
    void productStyleTwiceAndOtherLanguages();
    void productStyleFailureKeepsOldLines_data();
    void productStyleFailureKeepsOldLines();
    void blankStyleTextChangesNothing();
};

// Pins the stored form "pbkdf2$count$...$...". verify() is given no count, so it has to take it
// from the text; hashes made with 1000 rounds here can be checked beside ones made with the
// default count.
void TestProtection::hashForm()
{
    const QString h1 = PasswordHash::hash(QStringLiteral("secret"), 1000);
    const QString h2 = PasswordHash::hash(QStringLiteral("secret"), 1000);
    QVERIFY(h1.startsWith(QLatin1String("pbkdf2$1000$")));
    QCOMPARE(h1.split(QLatin1Char('$')).size(), 4);
    // isHash() is what separates a stored hash from a password kept as typed, so it must accept
    // what hash() has just made and refuse what a user could type.
    QVERIFY(PasswordHash::isHash(h1));
    // Salted: the same password never gives the same text twice.
    QVERIFY(h1 != h2);
    QVERIFY(!h1.contains(QLatin1String("secret")));
    QVERIFY(PasswordHash::verify(QStringLiteral("secret"), h1));
    // Two different texts both verify against the one password, so stored values can't be compared
    // with each other to find out whether two passwords are equal.
    QVERIFY(PasswordHash::verify(QStringLiteral("secret"), h2));
    QVERIFY(!PasswordHash::verify(QStringLiteral("Secret"), h1));
    // A typed password (at most 15 characters) never has the hash form.
    QVERIFY(!PasswordHash::isHash(QStringLiteral("pbkdf2$1$ab$cd")));
    // An empty column is no hash either; it stands for a row that protects nothing.
    QVERIFY(!PasswordHash::isHash(QString()));
    // The default count is the one new hashes get.
    QVERIFY(PasswordHash::hash(QStringLiteral("x"))
                .startsWith(QStringLiteral("pbkdf2$%1$").arg(PasswordHash::DefaultIterations)));
}

// The hash is made once and shared by the rows. The stored column takes three forms here: a hash,
// an empty text and a password kept as typed, and PasswordMatches has to tell them apart by the
// text alone.
void TestProtection::passwordMatches_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("matches");
    const QString h = PasswordHash::hash(QStringLiteral("Open Sesame"), 1000);
    QTest::newRow("right password") << "Open Sesame" << h << true;
    QTest::newRow("wrong password") << "open sesame" << h << false;
    QTest::newRow("empty typed") << "" << h << false;
    // Equal texts, yet no match: without this rule an empty entry would open a row that holds an
    // empty password.
    QTest::newRow("nothing stored protects nothing") << "" << "" << false;
    // Once the stored value is a hash, the typed text is not compared with it as text. The last
    // two rows show the other path, where a stored value that is no hash is compared as it stands.
    QTest::newRow("hash typed as text") << h << h << false;
    // The stored text asks for 2000000000 rounds. The answer has to come without running them, or
    // checking one password would hold up the program for a very long time.
    QTest::newRow("forged count refused") << "x" << "pbkdf2$2000000000$00$" + QString(64, '0') << false;
    QTest::newRow("value kept as typed (read-only database)") << "abc" << "abc" << true;
    QTest::newRow("value kept as typed, wrong") << "abd" << "abc" << false;
}

void TestProtection::passwordMatches()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    QFETCH(bool, matches);
    QCOMPARE(PasswordMatches(typed, stored), matches);
}

void TestProtection::albumPasswordReplacesSubjectPasswords()
{
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const qint32 a = f.addAlbum(QStringLiteral("Family"));
    const qint32 other = f.addAlbum(QStringLiteral("Work"));
    const qint32 s1 = f.addSubject(a, QStringLiteral("Kids"));
    const qint32 s2 = f.addSubject(a, QStringLiteral("Party"));
    const qint32 s3 = f.addSubject(other, QStringLiteral("Office"));

    // err starts at -1 and the message at a marker text. A 0 afterwards was therefore written by
    // the call, and an unchanged message shows that success leaves it alone.
    qint16 err = -1;
    QString msg = QStringLiteral("untouched");
    SetProtection(err, RowAdd, keyOf(QStringLiteral("S"), a, s1), QStringLiteral("one"), msg);
    QCOMPARE(err, qint16(0));
    SetProtection(err, RowAdd, keyOf(QStringLiteral("S"), a, s2), QStringLiteral("two"), msg);
    QCOMPARE(err, qint16(0));
    // The row of the second album is the control: it must outlive the change made to the first
    // one.
    SetProtection(err, RowAdd, keyOf(QStringLiteral("S"), other, s3), QStringLiteral("three"), msg);
    QCOMPARE(passwordRows(f.db()).size(), 3);

    // The subjects' own passwords are asked for first (here the stand-in cancels): nothing
    // changes while one stays closed.
    NodeKey albumKey = keyOf(QStringLiteral("A"), a, s1);
    // Refused while the passwords of Kids and Party have not been given in this run. The message
    // has to name a subject that is still closed, and the three rows must all remain.
    SetProtection(err, RowAdd, albumKey, QStringLiteral("family!"), msg);
    QCOMPARE(err, qint16(DbRefused));
    QVERIFY2(msg.contains(QLatin1String("Kids")), qPrintable(msg));
    QCOMPARE(passwordRows(f.db()).size(), 3);
    giveEveryPassword();

    // An album key protects the whole album: subject number 0, the album's subject rows gone.
    msg = QStringLiteral("untouched");
    SetProtection(err, RowAdd, albumKey, QStringLiteral("family!"), msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(msg, QStringLiteral("untouched"));
    // albumKey was built with subject s1, yet the new row is "a/0": level "A" decides, and the
    // key's subject number is not used. The rows of s1 and s2 are gone, and the other album's row
    // stays.
    QCOMPARE(passwordRows(f.db()),
             QStringList({QStringLiteral("%1/0").arg(a), QStringLiteral("%1/%2").arg(other).arg(s3)}));

    const QString stored = storedPassword(f.db(), a, 0);
    // Three checks on the form: not the typed text, no part of it readable, and recognised as a
    // hash. The last one matters most, as an unrecognised value would be compared as plain text.
    QVERIFY(stored != QLatin1String("family!"));
    QVERIFY(!stored.contains(QLatin1String("family")));
    QVERIFY(PasswordHash::isHash(stored));
    QVERIFY(PasswordMatches(QStringLiteral("family!"), stored));
    QVERIFY(!PasswordMatches(QStringLiteral("family"), stored));
    QVERIFY(PasswordMatches(QStringLiteral("three"), storedPassword(f.db(), other, s3)));
}

// The order is the reverse of the test before: the album's password comes first and the subjects'
// follow. Adding a subject password deletes nothing, so all three rows stand side by side.
void TestProtection::subjectPasswords()
{
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const qint32 a = f.addAlbum(QStringLiteral("Family"));
    const qint32 s1 = f.addSubject(a, QStringLiteral("Kids"));
    const qint32 s2 = f.addSubject(a, QStringLiteral("Party"));
    qint16 err = -1;
    QString msg;
    SetProtection(err, RowAdd, keyOf(QStringLiteral("A"), a, -1), QStringLiteral("album"), msg);
    // A subject password is added beside the album's.
    SetProtection(err, RowAdd, keyOf(QStringLiteral("S"), a, s1), QStringLiteral("kids"), msg);
    SetProtection(err, RowAdd, keyOf(QStringLiteral("S"), a, s2), QStringLiteral("party"), msg);
    // This err belongs to the last of the three calls; the row count that follows covers the two
    // before it.
    QCOMPARE(err, qint16(0));
    QCOMPARE(passwordRows(f.db()).size(), 3);

    // Removing a subject password leaves the album's and the other subject's.
    SetProtection(err, RowDelete, keyOf(QStringLiteral("S"), a, s1), QString(), msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(passwordRows(f.db()),
             QStringList({QStringLiteral("%1/0").arg(a), QStringLiteral("%1/%2").arg(a).arg(s2)}));

    // A password with an apostrophe is simply a password.
    SetProtection(err, RowAdd, keyOf(QStringLiteral("S"), a, s1), QStringLiteral("it's me"), msg);
    QCOMPARE(err, qint16(0));
    // An apostrophe would end a text literal if the password were pasted into an SQL statement, so
    // this row shows that it reaches the table whole.
    QVERIFY(PasswordMatches(QStringLiteral("it's me"), storedPassword(f.db(), a, s1)));
}

void TestProtection::updateAndDelete()
{
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const qint32 a = f.addAlbum(QStringLiteral("Family"));
    const qint32 s1 = f.addSubject(a, QStringLiteral("Kids"));
    const qint32 s2 = f.addSubject(a, QStringLiteral("Party"));
    qint16 err = -1;
    QString msg = QStringLiteral("untouched");

    // Changing a password that has no row: success, nothing stored.
    SetProtection(err, RowUpdate, keyOf(QStringLiteral("S"), a, s1), QStringLiteral("new"), msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(msg, QStringLiteral("untouched"));
    QVERIFY(passwordRows(f.db()).isEmpty());

    SetProtection(err, RowAdd, keyOf(QStringLiteral("S"), a, s1), QStringLiteral("old"), msg);
    SetProtection(err, RowAdd, keyOf(QStringLiteral("S"), a, s2), QStringLiteral("other"), msg);
    SetProtection(err, RowUpdate, keyOf(QStringLiteral("S"), a, s1), QStringLiteral("new"), msg);
    QCOMPARE(err, qint16(0));
    QVERIFY(PasswordMatches(QStringLiteral("new"), storedPassword(f.db(), a, s1)));
    // The old password must stop working. Checking the new one alone would not show whether the
    // row had been replaced or a second one added.
    QVERIFY(!PasswordMatches(QStringLiteral("old"), storedPassword(f.db(), a, s1)));

    // A hash made by the caller (for its own list) is stored as it is.
    const QString made = PasswordHash::hash(QStringLiteral("mine"), 1000);
    // Hashing it again would store the hash of a hash, and "mine" would no longer match. Kept as
    // it is, the row and the caller's list hold the very same text, salt included.
    SetProtection(err, RowUpdate, keyOf(QStringLiteral("S"), a, s2), made, msg);
    QCOMPARE(storedPassword(f.db(), a, s2), made);

    // Removing an album's password removes its subjects' passwords too.
    SetProtection(err, RowDelete, keyOf(QStringLiteral("A"), a, s1), QString(), msg);
    QCOMPARE(err, qint16(0));
    QVERIFY(passwordRows(f.db()).isEmpty());
    // Nothing left to remove is no failure either.
    SetProtection(err, RowDelete, keyOf(QStringLiteral("A"), a, -1), QString(), msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(msg, QStringLiteral("untouched"));
}

// Setting an album password deletes the subjects' rows and then inserts the album's. This test
// breaks the second step and expects the first to be taken back.
void TestProtection::failedAlbumPasswordKeepsOldRows()
{
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    const qint32 a = f.addAlbum(QStringLiteral("Family"));
    const qint32 s1 = f.addSubject(a, QStringLiteral("Kids"));
    const qint32 s2 = f.addSubject(a, QStringLiteral("Party"));
    qint16 err = -1;
    QString msg;
    SetProtection(err, RowAdd, keyOf(QStringLiteral("S"), a, s1), QStringLiteral("one"), msg);
    SetProtection(err, RowAdd, keyOf(QStringLiteral("S"), a, s2), QStringLiteral("two"), msg);
    const QStringList before = passwordRows(f.db());
    QCOMPARE(before.size(), 2);

    // Without this the call would be refused for the closed subjects before it deleted or inserted
    // a thing, and the rollback would not be tested at all.
    giveEveryPassword();
    refuseInserts(f.db(), QStringLiteral("ProtectedAlbumSubject"), QStringLiteral("NEW.SubjectID = 0"));
    msg.clear();
    SetProtection(err, RowAdd, keyOf(QStringLiteral("A"), a, -1), QStringLiteral("album"), msg);
    QVERIFY(err != 0);
    // "refused" is the trigger's own text. It shows that the failure came from the insert and that
    // the engine's message reached the caller.
    QVERIFY(msg.contains(QLatin1String("refused")));
    // The delete before the failed insert was undone.
    QCOMPARE(passwordRows(f.db()), before);
    QVERIFY(PasswordMatches(QStringLiteral("one"), storedPassword(f.db(), a, s1)));
    // A transaction left open would take in whatever the connection writes next, so the failure
    // path has to end it.
    QVERIFY(!f.db().inTransaction());
}

void TestProtection::plainRowsAreHashedWhenRead()
{
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    // The rows cover three cases: an album-wide password, one for a single subject, and an empty
    // one. The numbers 1, 2 and 3 need no albums behind them, as the table is filled directly.
    addPlainPassword(f.db(), 1, 0, QStringLiteral("plain1"));
    addPlainPassword(f.db(), 2, 5, QStringLiteral("plain2"));
    addPlainPassword(f.db(), 3, 0, QString()); // protects nothing and stays empty

    // The run's passwords, read as the album holds them: the plain ones take their typed text
    // at once, before their hashes are made.
    qint16 err = -1;
    QString msg;
    err = qint16(ReadRunPasswords().number());
    QCOMPARE(err, qint16(0));
    // The reference is kept to the end of the test, so the checks further down see the hashes once
    // they have replaced the typed texts.
    const AlbumPasswords &list = PageModel().passwords();
    QCOMPARE(list.count(), 3);
    QVERIFY(PasswordMatches(QStringLiteral("plain1"), list.at(0).Hash));
    QVERIFY(!PasswordMatches(QStringLiteral("plain2"), list.at(0).Hash));
    // Subject 7 has no row of its own; the row 1/0 covers every subject of album 1. The row 2/5
    // protects but is not given yet, and the empty password of 3/0 leaves its subjects open.
    QVERIFY(IsProtected(1, 7));
    QVERIFY(!IsOpenInRun(2, 5));
    QVERIFY(IsOpenInRun(3, 1));

    // Hashed off the window's thread; the album's rows and the list take the hashes.
    WaitForPasswordHashing();
    // What it tells comes at the next turn of the event loop.
    QCoreApplication::sendPostedEvents();
    RecordsetPtr rs;
    OpenProtectedList(err, rs, msg, FixturePermit());
    QCOMPARE(err, qint16(0));
    QStringList order;
    for (; !rs->eof(); rs->moveNext()) {
        const QString pw = rs->field(QStringLiteral("Password")).toString();
        order << rs->field(QStringLiteral("AlbumID")).toString();
        // The empty password must stay empty. Hashed, it would look like a real password and close
        // album 3.
        if (rs->field(QStringLiteral("AlbumID")).toInt() == 3)
            QCOMPARE(pw, QString());
        else
            QVERIFY2(PasswordHash::isHash(pw), qPrintable(pw));
    }
    rs->close();
    QCOMPARE(order, QStringList({"1", "2", "3"}));
    const QString h1 = storedPassword(f.db(), 1, 0);
    QVERIFY(PasswordMatches(QStringLiteral("plain1"), h1));
    QVERIFY(PasswordMatches(QStringLiteral("plain2"), storedPassword(f.db(), 2, 5)));
    // Row and list must carry the same hash. Two hashes made separately from "plain1" would differ
    // by their salt, though both would match.
    QCOMPARE(list.at(0).Hash, h1);
    QCOMPARE(list.at(1).Hash, storedPassword(f.db(), 2, 5));
    // Read again: nothing left to hash, the rows stay as they are.
    err = qint16(ReadRunPasswords().number());
    WaitForPasswordHashing();
    // What it tells comes at the next turn of the event loop.
    QCoreApplication::sendPostedEvents();
    // Equal text shows that the row was left alone, since hashing "plain1" again would give
    // another salt and so another text.
    QCOMPARE(storedPassword(f.db(), 1, 0), h1);

    // The list filler puts the stored values into a list, none given yet.
    AlbumPasswords other;
    // FillPswdList has to empty the list first: the count is 3 afterwards, not 4.
    other.append({9, 9, QStringLiteral("left over")});
    err = qint16(FillPswdList(other, FixturePermit()).number());
    QCOMPARE(err, qint16(0));
    QCOMPARE(other.count(), 3);
    QCOMPARE(other.at(0).AlbumID, 1);
    QCOMPARE(other.at(0).SubjectID, 0);
    QCOMPARE(other.at(0).Hash, h1);
    // Filling a list from the table opens nothing; an entry becomes Given in a separate step.
    QCOMPARE(other.at(0).RunState, int(AlbumPassword::NotGiven));
    QCOMPARE(other.at(1).AlbumID, 2);
    QCOMPARE(other.at(1).SubjectID, 5);
    QVERIFY(other.at(1).Hash.startsWith(QLatin1String("pbkdf2$")));
    QCOMPARE(other.at(2).AlbumID, 3);
    QCOMPARE(other.at(2).Hash, QString());
}

// An item reads album, "#@,", subject, "#@,", password. The first two separators cut it, and what
// follows is the password whole, so "1#@,2#@,a#@,b" gives 1, 2 and "a#@,b".
void TestProtection::splitPswdItem_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<int>("albumID");
    QTest::addColumn<int>("subjectID");
    QTest::addColumn<QString>("password");
    QTest::newRow("album and subject") << "12#@,3#@,pbkdf2$1$aa$bb" << 12 << 3 << "pbkdf2$1$aa$bb";
    QTest::newRow("whole album") << "7#@,0#@,x" << 7 << 0 << "x";
    QTest::newRow("separator inside the password") << "1#@,2#@,a#@,b" << 1 << 2 << "a#@,b";
    QTest::newRow("empty password") << "1#@,2#@," << 1 << 2 << "";
    // Without two separators the album id is 0 and the rest stays as it was (-5, "prev").
    QTest::newRow("one separator") << "12#@,3" << 0 << -5 << "prev";
    QTest::newRow("no separator") << "12" << 0 << -5 << "prev";
    // Ids that are no numbers become 0 instead of failing, while the password is still taken over.
    QTest::newRow("ids not numbers never match") << "x#@,y#@,pw" << 0 << 0 << "pw";
}

void TestProtection::splitPswdItem()
{
    QFETCH(QString, item);
    QFETCH(int, albumID);
    QFETCH(int, subjectID);
    QFETCH(QString, password);
    // The start values 99, -5 and "prev" are told apart from results: an album id of 0 was written
    // by the call, while -5 and "prev" mean the argument was left alone.
    qint32 a = 99;
    qint32 s = -5;
    QString pw = QStringLiteral("prev");
    SplitPswdItem(item, a, s, pw);
    QCOMPARE(a, albumID);
    QCOMPARE(s, subjectID);
    QCOMPARE(pw, password);
}

void TestProtection::findAlbumPassword()
{
    const QString hAlbum = PasswordHash::hash(QStringLiteral("album"), 1000);
    const QString hSubject = PasswordHash::hash(QStringLiteral("subject"), 1000);

    // No album page window: nothing is protected.
    PhotoForm = nullptr;
    NodeKey key = keyOf(QStringLiteral("S"), 4, 9);
    // Set to true beforehand, so that the false checked below must have been written by the
    // lookup.
    bool opened = true;
    QCOMPARE(FindAlbumPassword(key, opened), QString());
    QCOMPARE(opened, false);

    StandInPhotoForm page;
    // The test counts on an empty list here: entry(2) further down is meant to be the third one
    // appended, that of album 6.
    AlbumPasswords &list = PageModel().passwords();
    list.append({4, 0, hAlbum});
    list.append({4, 9, hSubject});
    list.append({6, 2, hSubject});
    PhotoForm = &page;

    // The album-wide entry comes first and wins; the key becomes an album key.
    key = keyOf(QStringLiteral("S"), 4, 9);
    // Key 4/9 fits two entries, 4/0 and 4/9. The result is the hash of 4/0, and the caller's key
    // is changed to level "A", so the password asked for is the album's; the subject's own does
    // not match it.
    QString found = FindAlbumPassword(key, opened);
    QCOMPARE(found, hAlbum);
    QCOMPARE(opened, false);
    QCOMPARE(key.Level, QStringLiteral("A"));
    QVERIFY(PasswordMatches(QStringLiteral("album"), found));
    QVERIFY(!PasswordMatches(QStringLiteral("subject"), found));

    // A subject entry; opened once the dialog has marked it.
    list.entry(2).RunState = AlbumPassword::Given;
    key = keyOf(QStringLiteral("S"), 6, 2);
    found = FindAlbumPassword(key, opened);
    QCOMPARE(found, hSubject);
    QCOMPARE(opened, true);
    QCOMPARE(key.Level, QStringLiteral("S"));

    // Another subject of album 6, and an album without entries: not protected.
    key = keyOf(QStringLiteral("S"), 6, 3);
    // An empty result stands for "not protected". Album 6 has an entry for subject 2 alone, and
    // that one must not cover subject 3.
    QCOMPARE(FindAlbumPassword(key, opened), QString());
    QCOMPARE(opened, false);
    key = keyOf(QStringLiteral("S"), 5, 9);
    QCOMPARE(FindAlbumPassword(key, opened), QString());
    QCOMPARE(key.Level, QStringLiteral("S"));
    // page is a local object, so the global pointer has to be cleared before it goes out of scope.
    PhotoForm = nullptr;
}

// StyleID is 1 for size, 2 for colour and 3 for weight, and the language is 10. SeqNo counts the
// lines kept, not the lines typed: in "L1", blank, "L3" the last one gets number 2.
void TestProtection::productStyleLines_data()
{
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("weight");
    QTest::addColumn<QStringList>("rows"); // StyleID/SeqNo/LangID/StyleDS

    QTest::newRow("empty middle line, no break after the last")
        << "L1\r\n\r\nL3" << "" << "" << QStringList({"1/1/10/L1", "1/2/10/L3"});
    QTest::newRow("empty size, one-line colour and weight")
        << "" << "Red" << "2 kg" << QStringList({"2/1/10/Red", "3/1/10/2 kg"});
    QTest::newRow("blank lines skipped, blanks kept, trailing break")
        << "  S  \r\n   \r\nM\r\n" << "" << "" << QStringList({"1/1/10/  S  ", "1/2/10/M"});
    QTest::newRow("lines ended by a lone line feed") << "" << "Blue\nGreen" << ""
                                                     << QStringList({"2/1/10/Blue", "2/2/10/Green"});
    QTest::newRow("apostrophes are text") << "" << "" << "o'clock" << QStringList({"3/1/10/o'clock"});
    // Text made of blanks alone is a success that stores no row.
    QTest::newRow("all blank") << " " << "\r\n" << "" << QStringList();
}

void TestProtection::productStyleLines()
{
    QFETCH(QString, size);
    QFETCH(QString, colour);
    QFETCH(QString, weight);
    QFETCH(QStringList, rows);
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    qint16 err = -1;
    QString msg = QStringLiteral("untouched");
    // No row for file 17 is made in Photo; the style lines are stored under the number alone.
    SaveProductStyle(err, 17, size, colour, weight, msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(msg, QStringLiteral("untouched"));
    QCOMPARE(styleRows(f.db(), 17), rows);

    // Read back by style, each style's lines in order.
    RecordsetPtr rs;
    OpenProductStyle(err, 17, rs, msg);
    QCOMPARE(err, qint16(0));
    QStringList read;
    for (; !rs->eof(); rs->moveNext())
        read << QStringLiteral("%1/%2/%3/%4")
                    .arg(rs->field(QStringLiteral("StyleID")).toInt())
                    .arg(rs->field(QStringLiteral("SeqNo")).toInt())
                    .arg(rs->field(QStringLiteral("LangID")).toInt())
                    .arg(rs->field(QStringLiteral("StyleDS")).toString());
    // styleRows sorts by language first and OpenProductStyle is expected to go by style. With one
    // language in the table the two orders agree, so one expected list serves both.
    QCOMPARE(read, rows);
}

void TestProtection::productStyleTwiceAndOtherLanguages()
{
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    // A line of another language, and another file's line.
    f.db().execute(QStringLiteral("INSERT INTO ProductStyle (PhotoID, StyleID, SeqNo, LangID, StyleDS) "
                                  "VALUES (5, 1, 1, 11, 'Groß'), (6, 1, 1, 10, 'other file')"));
    qint16 err = -1;
    QString msg;
    SaveProductStyle(err, 5, QStringLiteral("S\r\nM"), QStringLiteral("Red"), QString(), msg);
    QCOMPARE(err, qint16(0));
    const QStringList first = styleRows(f.db(), 5);
    // The same save again must replace its lines. If it merely added them, the file would have six
    // lines of language 10 instead of three.
    SaveProductStyle(err, 5, QStringLiteral("S\r\nM"), QStringLiteral("Red"), QString(), msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(styleRows(f.db(), 5), first);
    QCOMPARE(first, QStringList({"1/1/10/S", "1/2/10/M", "2/1/10/Red", "1/1/11/Groß"}));

    // Fewer lines replace more; language 11 is neither deleted nor read.
    SaveProductStyle(err, 5, QString(), QString(), QStringLiteral("1 kg"), msg);
    QCOMPARE(styleRows(f.db(), 5), QStringList({"3/1/10/1 kg", "1/1/11/Groß"}));
    RecordsetPtr rs;
    OpenProductStyle(err, 5, rs, msg);
    // The table still holds two lines for file 5, but the reader returns just the one of language
    // 10.
    QCOMPARE(rs->recordCount(), 1);
    QCOMPARE(styleRows(f.db(), 6), QStringList({"1/1/10/other file"}));
}

// Two ways for the last of the three texts to fail: the engine turns the row down, or the text is
// one character over the 50 allowed.
void TestProtection::productStyleFailureKeepsOldLines_data()
{
    QTest::addColumn<QString>("weight");
    QTest::addColumn<bool>("refuseWeight");
    QTest::newRow("engine refuses a weight line") << "heavy" << true;
    QTest::newRow("weight line longer than 50 characters") << QString(51, QLatin1Char('w')) << false;
}

void TestProtection::productStyleFailureKeepsOldLines()
{
    QFETCH(QString, weight);
    QFETCH(bool, refuseWeight);
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    qint16 err = -1;
    QString msg;
    SaveProductStyle(err, 8, QStringLiteral("old size"), QStringLiteral("old colour"), QString(), msg);
    QCOMPARE(err, qint16(0));
    const QStringList before = styleRows(f.db(), 8);
    // Installed after the old lines are stored. It stops style 3 alone, so the new size and colour
    // lines get in first and there is something to undo.
    if (refuseWeight)
        refuseInserts(f.db(), QStringLiteral("ProductStyle"), QStringLiteral("NEW.StyleID = 3"));

    msg.clear();
    SaveProductStyle(err, 8, QStringLiteral("new size"), QStringLiteral("new colour"), weight, msg);
    QVERIFY(err != 0);
    QVERIFY(!msg.isEmpty());
    // The new size and colour lines went in before the failure; all of it was undone.
    QCOMPARE(styleRows(f.db(), 8), before);
    QVERIFY(!f.db().inTransaction());

    // Exactly 50 characters fit.
    if (!refuseWeight) {
        SaveProductStyle(err, 8, QString(), QString(), QString(50, QLatin1Char('w')), msg);
        QCOMPARE(err, qint16(0));
        QCOMPARE(styleRows(f.db(), 8), QStringList({"3/1/10/" + QString(50, QLatin1Char('w'))}));
    }
}

void TestProtection::blankStyleTextChangesNothing()
{
    AlbumFixture f;
    QVERIFY2(f.ok(), qPrintable(f.error()));
    // 77 is a value the call would not produce by itself. It must survive: with nothing to write,
    // AddStyleLines touches neither err nor the message, so a caller has to set err beforehand.
    qint16 err = 77;
    QString msg = QStringLiteral("untouched");
    AddStyleLines(err, 3, 1, QStringLiteral("  \r\n "), msg);
    QCOMPARE(err, qint16(77));
    QCOMPARE(msg, QStringLiteral("untouched"));
    QVERIFY(styleRows(f.db(), 3).isEmpty());

    AddStyleLines(err, 3, 2, QStringLiteral("a\r\nb"), msg);
    QCOMPARE(err, qint16(0));
    QCOMPARE(styleRows(f.db(), 3), QStringList({"2/1/10/a", "2/2/10/b"}));
}

QTEST_MAIN(TestProtection)
#include "tst_protection.moc"
