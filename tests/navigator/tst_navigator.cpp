// The photo navigator over the live cursors, filtered navigation with the search filter and the
// album passwords, and repositioning the album view.
//
// Fixture (albums and subjects in name order; ids are given in another order on purpose, so
// that id order and name order disagree; "-" marks a subject without files):
//   Alpha: "A empty" -, Beach {A.jpg, b.jpg, c.jpg}, "C empty1" -, "D empty2" -, Forest {f1.png, f2.png}
//   Beta:  Long {a.jpg, zzz...z.jpg (70 z, beyond any 64-character sentinel)}
//   Middle: Nothing -
//   Zoo:   Cats {Tiger.jpg, tom.jpg, zebra.jpg (13 Dec 9999 is no limit: 31 Dec 9999, SeqNo 2e9)}, "Z empty" -
// Names, dates and sequence numbers sort differently inside each subject.

#include "CurrentItemWrites.h"
#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "StandInPhotoForm.h"

#include "runtime/Global.h"
#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/ModalSeam.h"

#include <QListWidget>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <memory>

namespace {

// The name is 74 characters, 70 z and ".jpg". By name it sorts after a.jpg in the same subject,
// but its date (1 Jan 2010 against 2 Jan) and its number (5 against 6) are the lower ones, so the
// two photos of Long change places between the name rows and the other rows.
const QString kLong = QString(70, QLatin1Char('z')) + QStringLiteral(".jpg");

// Picks the texts of one kind out of the modal history in the order they were raised. The history
// grows until ModalSeam::reset(), so comparing the result with a one-element list checks both the
// wording and that the box came up once since the last reset.
QStringList requestsOf(const QString &kind)
{
    QStringList texts;
    for (const ModalRequest &r : ModalSeam::history()) {
        if (r.kind == kind)
            texts << r.text;
    }
    return texts;
}

} // namespace

namespace {
// What a failed first or locate says: in the user's words, never the routine's name.
const QString NotFoundWords = QStringLiteral("The photo to be shown was not found in the album: it may have been "
                                             "deleted meanwhile, or the album's file may be damaged where it lies.");
} // namespace

// Qt Test calls init() before and cleanup() after each test function and each of its data rows, so
// a row starts with a new database, form and password list. The tests drive the navigator through
// nav(), which works on the cursors shared in PageRows(). The usual order is NavOpen, then
// NavFirst, NavLast or NavLocate to gain a row, then steps. Filtered tests also set
// AlbumView.Filter and the password entries, and the last group calls GotoPhotoRec, which takes
// its position from AlbumView.Pos.
class TestNavigator : public QObject
{
    Q_OBJECT

private:
    // Owns the test database. It is built first in init() and released last in cleanup(), so the
    // form and the hooks are gone before the data is.
    std::unique_ptr<AlbumFixture> m_fx;
    std::unique_ptr<QWidget> m_photoForm;
    QHash<QString, qint32> m_album;       // album name -> id
    // The album is part of the key because makePos() and addPhoto() look a subject up by both
    // names. A pair that is not there yields 0 from value(), which the position reads as no
    // particular subject.
    QHash<QString, qint32> m_subject;     // "Album/Subject" -> id
    QHash<qint32, QString> m_subjectName; // id -> subject name
    // The key leaves out the album, so two albums must not hold a subject of the same name with a
    // photo of the same name: the later insert would replace the earlier id.
    QHash<QString, qint32> m_photo;       // "Subject/PicName" -> id
    // Counts the password prompts since init(). A test that installs its own prompt hook has to
    // count for itself, as protectedAccepted() does.
    int m_dialogs = 0;
    // What SelNodeKey held at each prompt. The navigator changes that global only while the prompt
    // is up, so it has to be caught inside the hook and can't be read afterwards.
    QStringList m_dialogKeys;

    void addSubject(const QString &album, const QString &subject);
    void addPhoto(const QString &album, const QString &subject, const QString &name,
                  const QDate &date, qint32 seq, const QString &notes = QString());
    PhotoPos makePos(const QString &level, int order, const QString &album,
                     const QString &subject = QString(), const QString &pic = QString());
    qint16 nav(qint16 action, PhotoPos &pos, bool filtered = false, QString *message = nullptr);
    QString here() const;
    QStringList walk(PhotoPos &pos, qint16 first, qint16 step, bool filtered, qint16 &endStatus);
    void protect(const QString &album, const QString &subject);
    void addWalkRows();

private slots:
    void init();
    void cleanup();

    void navFirst_data();
    void navFirst();
    void walkForward_data();
    void walkForward();
    void walkBackward_data();
    void walkBackward();
    void crossingFromLastPhoto_data();
    void crossingFromLastPhoto();
    void notAnAction_data();
    void notAnAction();
    void nextSubjectAndAlbum_data();
    void nextSubjectAndAlbum();
    void locate_data();
    void locate();
    void locateFromEmptyFirstSubjectVisitsEachPhotoOnce_data();
    void locateFromEmptyFirstSubjectVisitsEachPhotoOnce();
    void searchWalkGoesFromMatchToMatch_data();
    void searchWalkGoesFromMatchToMatch();
    void protectedCancelledBeforeAnyCell_data();
    void protectedCancelledBeforeAnyCell();
    void locateInEmptyTable_data();
    void locateInEmptyTable();
    void openCopiesDateAndTime();
    void openFailureReportsEngineError();
    void engineErrorsReachTheCaller();

    void filteredWalk_data();
    void filteredWalk();
    void searchThatNothingPasses();
    void noFilterEqualsNavigator();
    void protectedCancelledSkips_data();
    void protectedCancelledSkips();
    void protectedAccepted();
    void protectedCancelledReturnsToCell();
    void failedSearchIsNotAsked();

    void gotoDeletedSubject();
    void gotoLocatesAndRecordsBookmarks();
    void gotoRedisplayKeepsCursors();
    void gotoOpenDocPath_data();
    void gotoOpenDocPath();
};

// The album must already be in m_album, or the subject would be filed under id 0. The id is stored
// in both directions: names to id for building positions, id to name for here().
void TestNavigator::addSubject(const QString &album, const QString &subject)
{
    const qint32 id = m_fx->addSubject(m_album.value(album), subject);
    m_subject.insert(album + QLatin1Char('/') + subject, id);
    m_subjectName.insert(id, subject);
}

// The subject has to be added first, since its id is looked up by "Album/Subject". Each photo gets
// the time 10:00, which openCopiesDateAndTime() relies on.
void TestNavigator::addPhoto(const QString &album, const QString &subject, const QString &name,
                             const QDate &date, qint32 seq, const QString &notes)
{
    const qint32 id = m_fx->addPhoto(m_album.value(album),
                                     m_subject.value(album + QLatin1Char('/') + subject), name, date,
                                     QTime(10, 0), 0, seq, notes);
    m_photo.insert(subject + QLatin1Char('/') + name, id);
}

void TestNavigator::init()
{
    m_fx = std::make_unique<AlbumFixture>();
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    // The test object lives through the whole run while the database is new each time, so ids left
    // from the row before would point at other records or at none.
    m_album.clear();
    m_subject.clear();
    m_subjectName.clear();
    m_photo.clear();

    // Albums come first, as addSubject() takes their ids from m_album. Adding them from Zoo to
    // Alpha means that a walk in the order of adding would begin with the cats, where the expected
    // lists begin with Beach.
    for (const char *name : {"Zoo", "Middle", "Beta", "Alpha"})
        m_album.insert(QLatin1String(name), m_fx->addAlbum(QLatin1String(name)));
    addSubject("Zoo", "Z empty");
    addSubject("Zoo", "Cats");
    addSubject("Alpha", "Forest");
    addSubject("Alpha", "D empty2");
    addSubject("Alpha", "Beach");
    addSubject("Alpha", "C empty1");
    addSubject("Alpha", "A empty");
    addSubject("Middle", "Nothing");
    addSubject("Beta", "Long");

    // Beach: names A b c, dates c b A (opposite), numbers b A c.
    addPhoto("Alpha", "Beach", "b.jpg", QDate(2004, 1, 2), 1);
    // The notes are markup on purpose. A search for "sunny" has to find the text inside the tags,
    // and a search for "body" must not find the tag itself.
    addPhoto("Alpha", "Beach", "A.jpg", QDate(2004, 1, 3), 2,
             "<html><body><p>Sunny day</p></body></html>");
    addPhoto("Alpha", "Beach", "c.jpg", QDate(2004, 1, 1), 3);
    // Within Forest the names and numbers agree (f1 is 10, f2 is 11) and only the dates are
    // reversed, so a date walk gives f2, f1 and the other two orders give f1, f2.
    addPhoto("Alpha", "Forest", "f2.png", QDate(2005, 5, 4), 11);
    addPhoto("Alpha", "Forest", "f1.png", QDate(2005, 5, 5), 10, "<html><body>rain</body></html>");
    addPhoto("Beta", "Long", kLong, QDate(2010, 1, 1), 5);
    addPhoto("Beta", "Long", "a.jpg", QDate(2010, 1, 2), 6);
    addPhoto("Zoo", "Cats", "zebra.jpg", QDate(9999, 12, 31), 2000000000);
    // By name Tiger.jpg comes before tom.jpg, but tom.jpg has the earlier date and the lower
    // number (20 against 21), so the order of these two tells a name walk from the others.
    // zebra.jpg is last in all three.
    addPhoto("Zoo", "Cats", "tom.jpg", QDate(2003, 1, 1), 20);
    addPhoto("Zoo", "Cats", "Tiger.jpg", QDate(2003, 6, 1), 21);
    // The adding calls return ids and not a success flag, so errors raised while the tables were
    // filled are looked for here, before a test could mistake them for a navigator failure.
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));

    // The album page window; the passwords of the run are the page model's.
    auto *page = new StandInPhotoForm;
    // Ownership passes to m_photoForm before the global is set, so PhotoForm points at a form that
    // cleanup() will delete.
    m_photoForm.reset(page);
    PhotoForm = m_photoForm.get();

    // These globals outlive a test. A key left in SelNodeKey would count as a clicked tree node
    // and change what a cancelled password does, and a path left in OpenDocPath would be acted on
    // by GotoPhotoRec.
    PasswordAsked = false;
    SelNodeKey.clear();
    RetCode = 0;
    OpenDocPath.clear();
    m_dialogs = 0;
    m_dialogKeys.clear();
    // The default prompt stands for the user cancelling: 1 is cancelled, 0 is accepted. The lambda
    // keeps a pointer to this object, which is one reason cleanup() puts a plain one in its place.
    WindowHooks::showPasswordDialog = [this] {
        ++m_dialogs;
        m_dialogKeys << SelNodeKey;
        return 1;
    };
    // Clearing the history and switching on automatic answers go together. A test that empties the
    // history midway repeats both, so that a later box is still answered without a user.
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
}

// The hooks may hold this object or, in the goto tests, a reference to a local counter that has
// gone out of scope by now. They are replaced first, so nothing that runs during the teardown can
// write through them.
void TestNavigator::cleanup()
{
    WindowHooks::showPasswordDialog = [] { return 1; };
    WindowHooks::applyDisplaySize = [] {};
    // The global is cleared before the form is deleted, so at no moment does it point at a deleted
    // window.
    PhotoForm = nullptr;
    m_photoForm.reset();
    SelNodeKey.clear();
    OpenDocPath.clear();
    m_fx.reset();
}

// Builds a position from names and fills in the ids that belong to them. Names the fixture doesn't
// know give id 0: makePos("C", 0, "") has all three ids at 0, which stands for the start of the
// collection. A test that needs the id of a deleted record has to write one in afterwards.
PhotoPos TestNavigator::makePos(const QString &level, int order, const QString &album,
                                const QString &subject, const QString &pic)
{
    PhotoPos p;
    p.SelLevel = level;
    p.VwSequence = static_cast<qint16>(order);
    p.AlbumName = StoredName(album);
    p.SubjectName = StoredName(subject);
    p.PicName = StoredName(pic);
    p.SelAlbumID = m_album.value(album);
    p.SelSubjectID = m_subject.value(album + QLatin1Char('/') + subject);
    // With an empty pic the key is for instance "Beach/", which is never stored, so SelPhotoID
    // becomes 0 and the position asks for no particular photo.
    p.SelPhotoID = m_photo.value(subject + QLatin1Char('/') + pic);
    return p;
}

// The one way in for both navigators, so a test can run the same steps filtered and unfiltered.
// Both get the same shared cursor variables, which NavOpen fills and NavClose empties; a walk may
// therefore be begun by one navigator and carried on by the other. Errors thrown by the engine are
// not caught here.
qint16 TestNavigator::nav(qint16 action, PhotoPos &pos, bool filtered, QString *message)
{
    const StepResult moved = filtered ? get_PhotoRecFiltered(action, pos, PageRows().RsAlbum, PageRows().RsPhoto)
                                      : get_PhotoRec(action, pos, PageRows().RsAlbum, PageRows().RsPhoto);
    // A step with nothing to say leaves the caller's text as it was ("untouched").
    if (message && !moved.message().isEmpty())
        *message = moved.message();
    return static_cast<qint16>(moved.number());
}

// "Subject/PicName" of the photo under the photo cursor.
QString TestNavigator::here() const
{
    // The subject's name is looked up from the photo's own SubjectID and not from the subject
    // cursor, so a photo of a wrong subject shows up in the comparison. The cursor must be open
    // and stand on a row.
    const Recordset &photo = *PageRows().RsPhoto;
    return m_subjectName.value(photo.field(QStringLiteral("SubjectID")).toInt())
           + QLatin1Char('/') + photo.field(QStringLiteral("PicName")).toString();
}

// Makes the first move, notes the photo, and steps on until the status is no longer NavOk. The
// status that ended the walk goes out through endStatus, so the caller can tell the end from the
// start or from a failure. A first move that fails gives an empty list.
QStringList TestNavigator::walk(PhotoPos &pos, qint16 first, qint16 step, bool filtered,
                                qint16 &endStatus)
{
    QStringList seen;
    endStatus = nav(first, pos, filtered);
    // The fixture has ten photos, so 50 is reached only by a walk that goes round in circles. It
    // then stops with endStatus still NavOk and the comparison fails, where the test would
    // otherwise hang.
    while (endStatus == NavOk && seen.size() < 50) {
        seen << here();
        endStatus = nav(step, pos, filtered);
    }
    return seen;
}

void TestNavigator::protect(const QString &album, const QString &subject)
{
    // Subject id 0 marks an entry for the whole album. The check for an empty name is made here so
    // that the meaning is explicit and does not hang on a failed lookup.
    const qint32 subjectID = subject.isEmpty() ? 0 : m_subject.value(album + '/' + subject);
    PageModel().passwords().append({m_album.value(album), subjectID, QStringLiteral("secret-hash")});
}

// ---- the navigator ----

void TestNavigator::navFirst_data()
{
    // An expected status of 0 means a photo was reached and is compared by name. For 2 and 3 the
    // photo column stays empty and the test checks the words of the message instead.
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("photo");

    QTest::newRow("C, first subject empty, names") << "C" << 0 << "" << "" << 0 << "Beach/A.jpg";
    QTest::newRow("C, first subject empty, dates") << "C" << 1 << "" << "" << 0 << "Beach/c.jpg";
    QTest::newRow("C, first subject empty, numbers") << "C" << 2 << "" << "" << 0 << "Beach/b.jpg";
    QTest::newRow("A, first subject empty") << "A" << 0 << "Alpha" << "" << 0 << "Beach/A.jpg";
    // By date tom.jpg (1 Jan 2003) comes before Tiger.jpg (1 Jun 2003), while by name Tiger.jpg
    // would be first.
    QTest::newRow("A Zoo, dates") << "A" << 1 << "Zoo" << "" << 0 << "Cats/tom.jpg";
    QTest::newRow("A without any photo") << "A" << 0 << "Middle" << "" << 2 << "";
    // The lookup in m_album distinguishes letter case as well, so this position carries the name
    // "alpha" together with album id 0, and neither leads to Alpha.
    QTest::newRow("A name in other letter case") << "A" << 0 << "alpha" << "" << 2 << "";
    QTest::newRow("A unknown album") << "A" << 0 << "Nowhere" << "" << 2 << "";
    QTest::newRow("S") << "S" << 2 << "Alpha" << "Forest" << 0 << "Forest/f1.png";
    QTest::newRow("S empty, a later subject follows") << "S" << 0 << "Alpha" << "D empty2" << 2 << "";
    // "Follows" can't be meant by name here, since Beach comes right after "A empty" in name
    // order. It fits the order of adding: "A empty" was the last subject added to Alpha, and Alpha
    // the last album, while "D empty2" was added before Beach. The message is the same for 2 and
    // 3.
    QTest::newRow("S empty, nothing follows") << "S" << 0 << "Alpha" << "A empty" << 3 << "";
    QTest::newRow("S unknown subject") << "S" << 0 << "Alpha" << "Gone" << 2 << "";
    // "P" is not one of the scope letters C, A and S. Opening with it still succeeds, and the
    // first move is what refuses it.
    QTest::newRow("no scope") << "P" << 0 << "Alpha" << "Beach" << 2 << "";
}

void TestNavigator::navFirst()
{
    QFETCH(QString, level);
    QFETCH(int, order);
    QFETCH(QString, album);
    QFETCH(QString, subject);
    QFETCH(int, status);
    QFETCH(QString, photo);

    PhotoPos pos = makePos(level, order, album, subject);
    QCOMPARE(nav(NavOpen, pos), 0);
    // A marker that no result would contain. As nav() overwrites it only with a non-empty text,
    // finding it unchanged proves that the step had nothing to say.
    QString message = QStringLiteral("untouched");
    QCOMPARE(nav(NavFirst, pos, false, &message), status);
    if (status == 0) {
        QCOMPARE(here(), photo);
        QCOMPARE(message, QStringLiteral("untouched"));
    } else {
        QCOMPARE(message, NotFoundWords);
    }
}

// The forward and the backward test share these rows, so a backward walk has to be the exact
// mirror of the forward one. A new row must therefore hold all photos of its scope in walking
// order.
void TestNavigator::addWalkRows()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QStringList>("photos");

    const QString z = QStringLiteral("Long/") + kLong;
    QTest::newRow("C names") << "C" << 0 << "" << ""
                             << QStringList{"Beach/A.jpg", "Beach/b.jpg", "Beach/c.jpg",
                                            "Forest/f1.png", "Forest/f2.png", "Long/a.jpg", z,
                                            "Cats/Tiger.jpg", "Cats/tom.jpg", "Cats/zebra.jpg"};
    // The order sorts photos inside their subject only; the subjects stay in name order. Long,
    // with dates in 2010, still comes before Cats, where tom.jpg is from 2003.
    QTest::newRow("C dates") << "C" << 1 << "" << ""
                             << QStringList{"Beach/c.jpg", "Beach/b.jpg", "Beach/A.jpg",
                                            "Forest/f2.png", "Forest/f1.png", z, "Long/a.jpg",
                                            "Cats/tom.jpg", "Cats/Tiger.jpg", "Cats/zebra.jpg"};
    // In Beach the numbers are b 1, A 2, c 3, and in Long the z name has 5 and a.jpg 6, which
    // gives the order listed.
    QTest::newRow("C numbers") << "C" << 2 << "" << ""
                               << QStringList{"Beach/b.jpg", "Beach/A.jpg", "Beach/c.jpg",
                                              "Forest/f1.png", "Forest/f2.png", z, "Long/a.jpg",
                                              "Cats/tom.jpg", "Cats/Tiger.jpg", "Cats/zebra.jpg"};
    QTest::newRow("A Alpha names") << "A" << 0 << "Alpha" << ""
                                   << QStringList{"Beach/A.jpg", "Beach/b.jpg", "Beach/c.jpg",
                                                  "Forest/f1.png", "Forest/f2.png"};
    QTest::newRow("A Zoo numbers") << "A" << 2 << "Zoo" << ""
                                   << QStringList{"Cats/tom.jpg", "Cats/Tiger.jpg", "Cats/zebra.jpg"};
    QTest::newRow("S Beach numbers") << "S" << 2 << "Alpha" << "Beach"
                                     << QStringList{"Beach/b.jpg", "Beach/A.jpg", "Beach/c.jpg"};
    QTest::newRow("S Long names") << "S" << 0 << "Beta" << "Long" << QStringList{"Long/a.jpg", z};
    QTest::newRow("S Cats dates") << "S" << 1 << "Zoo" << "Cats"
                                  << QStringList{"Cats/tom.jpg", "Cats/Tiger.jpg", "Cats/zebra.jpg"};
}

void TestNavigator::walkForward_data()
{
    addWalkRows();
}

void TestNavigator::walkForward()
{
    QFETCH(QString, level);
    QFETCH(int, order);
    QFETCH(QString, album);
    QFETCH(QString, subject);
    QFETCH(QStringList, photos);

    PhotoPos pos = makePos(level, order, album, subject);
    QCOMPARE(nav(NavOpen, pos), 0);
    // Starts at -1, which is not an expected end, so the value compared below has to come from the
    // walk.
    qint16 end = -1;
    QCOMPARE(walk(pos, NavFirst, NavNext, false, end), photos);
    QCOMPARE(end, qint16(NavAtEnd));
}

void TestNavigator::walkBackward_data()
{
    addWalkRows();
}

void TestNavigator::walkBackward()
{
    QFETCH(QString, level);
    QFETCH(int, order);
    QFETCH(QString, album);
    QFETCH(QString, subject);
    QFETCH(QStringList, photos);

    // The expected list is turned round in place. NavLast then has to land on its first element,
    // the last photo of the scope.
    std::reverse(photos.begin(), photos.end());
    PhotoPos pos = makePos(level, order, album, subject);
    QCOMPARE(nav(NavOpen, pos), 0);
    if (level == QLatin1String("S"))
        QCOMPARE(nav(NavFirst, pos), 0); // NavLast keeps the subject row where it stands
    qint16 end = -1;
    QCOMPARE(walk(pos, NavLast, NavPrevious, false, end), photos);
    QCOMPARE(end, qint16(NavAtStart));
}

void TestNavigator::crossingFromLastPhoto_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("photo");

    // Beach is followed by two empty subjects, then Forest.
    QTest::newRow("S stays in its subject") << "S" << 0 << "c.jpg" << 4 << "";
    // C empty1 and D empty2 lie between the two photos. A single NavNext has to pass over both and
    // must not stop or report an end at a subject without photos.
    QTest::newRow("C passes two empty subjects") << "C" << 0 << "c.jpg" << 0 << "Forest/f1.png";
    // By date A.jpg is the last of Beach (3 Jan 2004), and f2.png (4 May 2005) is the first of
    // Forest. Starting from c.jpg would only step inside Beach here.
    QTest::newRow("A passes two empty subjects") << "A" << 1 << "A.jpg" << 0 << "Forest/f2.png";
    QTest::newRow("C numbers") << "C" << 2 << "c.jpg" << 0 << "Forest/f1.png";
}

void TestNavigator::crossingFromLastPhoto()
{
    QFETCH(QString, level);
    QFETCH(int, order);
    QFETCH(QString, from);
    QFETCH(int, status);
    QFETCH(QString, photo);

    PhotoPos pos = makePos(level, order, "Alpha", "Beach", from);
    QCOMPARE(nav(NavOpen, pos), 0);
    // Locating puts the subject cursor on Beach and the photo cursor on its last photo in this
    // order. The check of here() after it makes sure that the step below really starts from the
    // edge.
    QCOMPARE(nav(NavLocate, pos), 0);
    QCOMPARE(here(), QStringLiteral("Beach/") + from);
    QCOMPARE(nav(NavNext, pos), status);
    if (status == 0) {
        QCOMPARE(here(), photo);
        // A crossing leaves the position's names as they were.
        QCOMPARE(pos.SubjectName.raw(), QStringLiteral("Beach"));
    }
}

void TestNavigator::notAnAction_data()
{
    // The numbers are none of the navigator's actions. Such a call has to answer 0 and change
    // nothing, in the filtered navigator too.
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("filtered");
    QTest::newRow("6") << 6 << false;
    QTest::newRow("8") << 8 << false;
    QTest::newRow("6 filtered") << 6 << true;
    QTest::newRow("8 filtered") << 8 << true;
    QTest::newRow("-1") << -1 << false;
}

void TestNavigator::notAnAction()
{
    QFETCH(int, action);
    QFETCH(bool, filtered);

    // The photo is located before the filter is switched on, so the start does not depend on the
    // filter. A filtered call that tested the current photo anyway would then move off it and
    // change the bookmarks.
    PhotoPos pos = makePos("C", 0, "Alpha", "Forest", "f2.png");
    QCOMPARE(nav(NavOpen, pos), 0);
    QCOMPARE(nav(NavLocate, pos), 0);
    AlbumView.Filter.F_PicNameOn = true; // a filter that the photo there fails
    AlbumView.Filter.F_PicNameStr = QStringLiteral("nothing like it");
    const Bookmark photoMark = PageRows().RsPhoto->bookmark();
    const Bookmark subjectMark = PageRows().RsAlbum->bookmark();
    // A copy of the position, since the navigator may write to pos. Together with the two
    // bookmarks it shows that neither the cursors nor the caller's position moved.
    const PhotoPos before = pos;
    QString message = QStringLiteral("untouched");
    QCOMPARE(nav(static_cast<qint16>(action), pos, filtered, &message), 0);
    QCOMPARE(PageRows().RsPhoto->bookmark(), photoMark);
    QCOMPARE(PageRows().RsAlbum->bookmark(), subjectMark);
    QCOMPARE(pos.SubjectName.raw(), before.SubjectName.raw());
    QCOMPARE(pos.SelPhotoID, before.SelPhotoID);
    QCOMPARE(message, QStringLiteral("untouched"));
}

void TestNavigator::nextSubjectAndAlbum_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("pic");
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("photo");

    // Action 11 goes to the next subject that has photos and 12 to the next album that has some.
    // Both disregard the scope: at level "S" the walk with NavNext would end in Beach, but 11 goes
    // on to Forest.
    QTest::newRow("subject: past two empty ones") << "S" << "Beach" << "b.jpg" << 11 << 0 << "Forest/f1.png";
    QTest::newRow("subject: into the next album") << "A" << "Forest" << "f1.png" << 11 << 0 << "Long/a.jpg";
    // Beta is followed by Middle, whose one subject has no photo, so the move has to go on through
    // it to Zoo.
    QTest::newRow("subject: past an empty album") << "S" << "Long" << "a.jpg" << 11 << 0 << "Cats/Tiger.jpg";
    QTest::newRow("subject: past the last") << "C" << "Cats" << "tom.jpg" << 11 << 4 << "";
    // Forest still follows Beach inside Alpha. Landing on Long/a.jpg shows that the rest of the
    // album is left out, where action 11 would have stopped at Forest/f1.png.
    QTest::newRow("album: from its first subject") << "S" << "Beach" << "c.jpg" << 12 << 0 << "Long/a.jpg";
    QTest::newRow("album: past an album without photos") << "C" << "Long" << "a.jpg" << 12 << 0 << "Cats/Tiger.jpg";
    QTest::newRow("album: past the last") << "A" << "Cats" << "zebra.jpg" << 12 << 4 << "";
}

void TestNavigator::nextSubjectAndAlbum()
{
    QFETCH(QString, level);
    QFETCH(QString, subject);
    QFETCH(QString, pic);
    QFETCH(int, action);
    QFETCH(int, status);
    QFETCH(QString, photo);

    QString album;
    // Finds the album from the subject's name, which works because no two albums of the fixture
    // share one. The slash in front makes the whole name match, so "Alpha/Beach" answers to
    // "Beach" but not to "each".
    for (auto it = m_subject.cbegin(); it != m_subject.cend(); ++it) {
        if (it.key().endsWith(QLatin1Char('/') + subject))
            album = it.key().section(QLatin1Char('/'), 0, 0);
    }
    PhotoPos pos = makePos(level, 0, album, subject, pic);
    QCOMPARE(nav(NavOpen, pos), 0);
    QCOMPARE(nav(NavLocate, pos), 0);
    QCOMPARE(nav(static_cast<qint16>(action), pos), status);
    // When no further subject has a photo, the subject cursor is left past its last row. From
    // there it has no current row, as engineErrorsReachTheCaller() shows.
    if (status == 0)
        QCOMPARE(here(), photo);
    else
        QVERIFY(PageRows().RsAlbum->eof());
}

void TestNavigator::locate_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("pic");
    QTest::addColumn<int>("photoID"); // -1: the fixture's id of subject/pic; else as given
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("photos"); // the photo located, then NavNext, NavNext

    QTest::newRow("by name, names") << "S" << 0 << "Alpha" << "Beach" << "b.jpg" << -1 << 0
                                    << QStringList{"Beach/b.jpg", "Beach/c.jpg"};
    QTest::newRow("by id, dates") << "S" << 1 << "Alpha" << "Beach" << "c.jpg" << -1 << 0
                                  << QStringList{"Beach/c.jpg", "Beach/b.jpg", "Beach/A.jpg"};
    QTest::newRow("by id, numbers") << "S" << 2 << "Alpha" << "Beach" << "A.jpg" << -1 << 0
                                    << QStringList{"Beach/A.jpg", "Beach/c.jpg"};
    // Number 2000000000 and the date 31 Dec 9999 are ordinary values. A search that used a large
    // number or a late date as its upper limit would lose this photo.
    QTest::newRow("by id beyond the old sentinels") << "S" << 2 << "Zoo" << "Cats" << "zebra.jpg" << -1 << 0
                                                    << QStringList{"Cats/zebra.jpg"};
    // No name and id 0 ask for the first photo in the view's order, which by date is f2.png (4
    // May) and not f1.png (5 May).
    QTest::newRow("subject's first photo") << "S" << 1 << "Alpha" << "Forest" << "" << 0 << 0
                                           << QStringList{"Forest/f2.png", "Forest/f1.png"};
    QTest::newRow("album's first subject") << "A" << 0 << "Zoo" << "" << "" << 0 << 0
                                           << QStringList{"Cats/Tiger.jpg", "Cats/tom.jpg", "Cats/zebra.jpg"};
    // An empty first subject: the first photo of the album's first subject that has one.
    QTest::newRow("album whose first subject is empty") << "A" << 0 << "Alpha" << "" << "" << 0 << 0
                                                        << QStringList{"Beach/A.jpg", "Beach/b.jpg", "Beach/c.jpg"};
    // At "C" the next subject in name order that has a photo, and the walk goes on from there.
    QTest::newRow("empty subject at C takes what follows") << "C" << 0 << "Alpha" << "D empty2" << "" << 0 << 0
                                                           << QStringList{"Forest/f1.png", "Forest/f2.png",
                                                                          "Long/a.jpg"};
    // At "S" the scope is the one subject, so the navigator may not take a photo from Forest as it
    // does at "C". It reports 3.
    QTest::newRow("empty subject at S") << "S" << 0 << "Alpha" << "D empty2" << "" << 0 << 3
                                        << QStringList{};
    // Both the name and the id lead nowhere, so neither of them can rescue the search. The result
    // must be a failure and not the nearest photo of Beach.
    QTest::newRow("name not in the subject") << "S" << 0 << "Alpha" << "Beach" << "gone.jpg" << 999 << 3
                                             << QStringList{};
    QTest::newRow("id gone") << "S" << 1 << "Alpha" << "Beach" << "" << 99999 << 3 << QStringList{};
    QTest::newRow("subject gone") << "S" << 0 << "Alpha" << "Gone" << "" << 0 << 3 << QStringList{};
}

void TestNavigator::locate()
{
    QFETCH(QString, level);
    QFETCH(int, order);
    QFETCH(QString, album);
    QFETCH(QString, subject);
    QFETCH(QString, pic);
    QFETCH(int, photoID);
    QFETCH(int, status);
    QFETCH(QStringList, photos);

    PhotoPos pos = makePos(level, order, album, subject, pic);
    // Only -1 keeps the id that makePos() looked up. 0 has to be passed on as it is, since it asks
    // for the first photo.
    if (photoID >= 0)
        pos.SelPhotoID = photoID;
    // For an unknown subject makePos() leaves 0, which would ask for the first subject. An id that
    // is in no table is needed to stand for a subject deleted meanwhile.
    if (subject == QLatin1String("Gone"))
        pos.SelSubjectID = 12345;
    QCOMPARE(nav(NavOpen, pos), 0);
    QString message = QStringLiteral("untouched");
    QCOMPARE(nav(NavLocate, pos, false, &message), status);
    if (status != 0) {
        QCOMPARE(message, NotFoundWords);
        return;
    }
    QCOMPARE(message, QStringLiteral("untouched"));
    QStringList seen{here()};
    // The length of the expected list decides how many steps are made, so a row may end before its
    // scope does: the Alpha row stops at Beach/c.jpg although Forest follows. The end of a walk is
    // tested elsewhere.
    while (seen.size() < photos.size()) {
        QCOMPARE(nav(NavNext, pos), 0);
        seen << here();
    }
    QCOMPARE(seen, photos);
}

// A walk that starts by locating a scope whose first subject (by name) is empty passes each
// photo of the scope once, in subject name order.
void TestNavigator::locateFromEmptyFirstSubjectVisitsEachPhotoOnce_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QStringList>("photos");
    QTest::newRow("whole collection") << "C" << ""
                                      << QStringList{"Beach/A.jpg", "Beach/b.jpg", "Beach/c.jpg", "Forest/f1.png",
                                                     "Forest/f2.png", "Long/a.jpg", "Long/" + kLong,
                                                     "Cats/Tiger.jpg", "Cats/tom.jpg", "Cats/zebra.jpg"};
    QTest::newRow("album") << "A" << "Alpha"
                           << QStringList{"Beach/A.jpg", "Beach/b.jpg", "Beach/c.jpg", "Forest/f1.png",
                                          "Forest/f2.png"};
}

void TestNavigator::locateFromEmptyFirstSubjectVisitsEachPhotoOnce()
{
    QFETCH(QString, level);
    QFETCH(QString, album);
    QFETCH(QStringList, photos);
    PhotoPos pos = makePos(level, 0, album); // "C": no album, the first subject row ("A empty")
    QCOMPARE(nav(NavOpen, pos), 0);
    qint16 end = 0;
    // The walk starts with NavLocate in place of NavFirst. If locating took a photo from a later
    // subject without moving the subject cursor along, the steps after it would show some photos
    // twice or leave some out.
    QCOMPARE(walk(pos, NavLocate, NavNext, false, end), photos);
    QCOMPARE(end, qint16(NavAtEnd));
}

// A search walk goes from one photo that passes to the next in the walk's order (subjects by
// name, photos in the view's order), across subjects, within the scope, and ends at its end.
void TestNavigator::searchWalkGoesFromMatchToMatch_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("which"); // pic, alb, seq
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("photos");
    // The letter may stand anywhere in the name and in either case: A.jpg, a.jpg and the last
    // letter of "zebra" match, while Tiger.jpg, tom.jpg and the z name hold no "a".
    QTest::newRow("file name, collection") << "C" << 0 << "" << "" << "pic" << "A"
                                           << QStringList{"Beach/A.jpg", "Long/a.jpg", "Cats/zebra.jpg"};
    QTest::newRow("file name, album") << "A" << 0 << "Alpha" << "" << "pic" << "a" << QStringList{"Beach/A.jpg"};
    QTest::newRow("file name, subject") << "S" << 0 << "Zoo" << "Cats" << "pic" << "A"
                                        << QStringList{"Cats/zebra.jpg"};
    QTest::newRow("file name, dates order") << "C" << 1 << "" << "" << "pic" << "JPG"
                                            << QStringList{"Beach/c.jpg", "Beach/b.jpg", "Beach/A.jpg",
                                                           "Long/" + kLong, "Long/a.jpg", "Cats/tom.jpg",
                                                           "Cats/Tiger.jpg", "Cats/zebra.jpg"};
    // One match in either name is enough. Beach and Forest contain an "e" themselves, Long passes
    // because its album is Beta, and Zoo with Cats has none.
    QTest::newRow("album or subject name") << "C" << 0 << "" << "" << "alb" << "E"
                                           << QStringList{"Beach/A.jpg", "Beach/b.jpg", "Beach/c.jpg",
                                                          "Forest/f1.png", "Forest/f2.png", "Long/a.jpg",
                                                          "Long/" + kLong};
    // Both limits belong to the range: A.jpg with 2 and f2.png with 11 are in, b.jpg with 1 and
    // tom.jpg with 20 are out.
    QTest::newRow("numbers, numbers order") << "C" << 2 << "" << "" << "seq" << "2..11"
                                            << QStringList{"Beach/A.jpg", "Beach/c.jpg", "Forest/f1.png",
                                                           "Forest/f2.png", "Long/" + kLong, "Long/a.jpg"};
    QTest::newRow("nothing passes") << "C" << 0 << "" << "" << "pic" << "nowhere" << QStringList{};
}

void TestNavigator::searchWalkGoesFromMatchToMatch()
{
    QFETCH(QString, level);
    QFETCH(int, order);
    QFETCH(QString, album);
    QFETCH(QString, subject);
    QFETCH(QString, which);
    QFETCH(QString, text);
    QFETCH(QStringList, photos);
    SearchFilter &f = AlbumView.Filter;
    if (which == QLatin1String("pic")) {
        f.F_PicNameOn = true;
        f.F_PicNameStr = text;
    } else if (which == QLatin1String("alb")) {
        f.F_AlbNameOn = true;
        f.F_AlbNameStr = text;
    } else {
        f.F_SeqNoOn = true;
        // The text "2..11" is split at the dots: part 0 gives the lower number 2 and part 1 the
        // upper number 11.
        f.F_SSeqNo = text.section(QStringLiteral(".."), 0, 0).toInt();
        f.F_ESeqNo = text.section(QStringLiteral(".."), 1, 1).toInt();
    }
    AlbumView.SearchOn = true;
    PhotoPos pos = makePos(level, order, album, subject);
    QCOMPARE(nav(NavOpen, pos, true), 0);
    qint16 end = 0;
    QCOMPARE(walk(pos, NavFirst, NavNext, true, end), photos);
    QCOMPARE(end, qint16(NavAtEnd));
    // Backwards from the end the walk passes the same photos.
    if (!photos.isEmpty()) {
        QStringList back;
        // The forward walk has run past the end, so NavLast has to bring the cursors back to the
        // last photo that passes. Each photo is put in front of the list, which leaves it in
        // forward order. With no match at all NavLast would fail, so that row is left out.
        QCOMPARE(nav(NavLast, pos, true), 0);
        do
            back.prepend(here());
        while (nav(NavPrevious, pos, true) == NavOk && back.size() < 50);
        QCOMPARE(back, photos);
    }
}

// The password of a protected subject cancelled before the page has loaded any cell: there is
// no cell to go back to, and the walk never stops on the protected photo; it goes on to the
// first photo that passes, or reports that none does.
void TestNavigator::protectedCancelledBeforeAnyCell_data()
{
    QTest::addColumn<QString>("fromSubject");
    QTest::addColumn<QString>("fromPic");
    QTest::addColumn<QString>("protectedAlbum");
    QTest::addColumn<QString>("protectedSubject");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("photo");
    // Beach/c.jpg is the last of its subject, so the step crosses the empty subjects into Forest.
    // Cancelling there passes over both of its photos, and the walk lands in Beta.
    QTest::newRow("a photo follows") << "Beach" << "c.jpg" << "Alpha" << "Forest" << 0 << "Long/a.jpg";
    QTest::newRow("nothing follows") << "Long" << kLong << "Zoo" << "Cats" << int(NavAtEnd) << "";
}

void TestNavigator::protectedCancelledBeforeAnyCell()
{
    QFETCH(QString, fromSubject);
    QFETCH(QString, fromPic);
    QFETCH(QString, protectedAlbum);
    QFETCH(QString, protectedSubject);
    QFETCH(int, status);
    QFETCH(QString, photo);
    protect(protectedAlbum, protectedSubject);
    const QString fromAlbum = fromSubject == QLatin1String("Long") ? QStringLiteral("Beta") : QStringLiteral("Alpha");
    // A filled key means that a tree node was clicked. Together with the empty cell tag set below
    // this is the special case: the walk would go back to the page's cell, but there is none.
    SelNodeKey = QStringLiteral("S%1/%2").arg(m_album.value(fromAlbum)).arg(m_subject.value(fromAlbum + '/' + fromSubject));
    SetViewCurrent(AlbumView.CurPicTag, QString()); // no cell loaded yet

    PhotoPos pos = makePos("C", 0, fromAlbum, fromSubject, fromPic);
    QCOMPARE(nav(NavOpen, pos, true), 0);
    QCOMPARE(nav(NavLocate, pos, true), 0);
    QCOMPARE(here(), fromSubject + '/' + fromPic);
    QCOMPARE(nav(NavNext, pos, true), status);
    // One prompt is made for the protected subject and not one for each photo, though Forest has
    // two photos and Cats three.
    QCOMPARE(m_dialogs, 1);
    if (status == 0)
        QCOMPARE(here(), photo);
    else
        QVERIFY(PageRows().RsAlbum->eof()); // the crossing ran past the last subject
}

void TestNavigator::locateInEmptyTable_data()
{
    QTest::addColumn<bool>("emptiedPastTheEnd");
    QTest::newRow("empty when opened") << false;
    // Another window deletes every subject while the cursor stands past its last row.
    QTest::newRow("emptied with the cursor past its end") << true;
}

void TestNavigator::locateInEmptyTable()
{
    QFETCH(bool, emptiedPastTheEnd);

    PhotoPos pos = makePos("C", 0, "");
    if (emptiedPastTheEnd) {
        // NavLast and NavNext bring the subject cursor past its end before the rows are deleted.
        // The order matters: the cursor has to find out about the empty table while it has no
        // current row.
        QCOMPARE(nav(NavOpen, pos), 0);
        QCOMPARE(nav(NavLast, pos), 0);
        QCOMPARE(nav(NavNext, pos), 4);
        QVERIFY(PageRows().RsAlbum->eof());
        FixtureExecute(m_fx->db(), QStringLiteral("DELETE FROM AlbumSubjectID"));
    } else {
        FixtureExecute(m_fx->db(), QStringLiteral("DELETE FROM AlbumSubjectID"));
        QCOMPARE(nav(NavOpen, pos), 0);
    }
    QString message = QStringLiteral("untouched");
    // Each move names the failure in its own way on an empty table: 3 for locating, 2 for the
    // first photo, 4 for the last. None of them may throw, although there is no row to read.
    QCOMPARE(nav(NavLocate, pos, false, &message), 3);
    QCOMPARE(message, QStringLiteral("untouched")); // an empty table is no failure to report
    QCOMPARE(nav(NavFirst, pos, false, &message), 2);
    QCOMPARE(nav(NavLast, pos), 4);

    // SelAlbumID 0 takes the ids of the first subject row in name order.
    const qint32 album = m_fx->addAlbum(QStringLiteral("New"));
    const qint32 subject = m_fx->addSubject(album, QStringLiteral("One"));
    m_fx->addPhoto(album, subject, QStringLiteral("one.jpg"));
    QCOMPARE(nav(NavLocate, pos), 0);
    // The ids were 0 before the call. The navigator writes those of the row it took into the
    // position, so the caller knows where it stands.
    QCOMPARE(pos.SelAlbumID, album);
    QCOMPARE(pos.SelSubjectID, subject);
    QCOMPARE(PageRows().RsPhoto->field(QStringLiteral("PicName")).toString(), QStringLiteral("one.jpg"));
}

void TestNavigator::openCopiesDateAndTime()
{
    PhotoPos pos = makePos("S", 1, "Alpha", "Forest", "f1.png");
    QCOMPARE(nav(NavOpen, pos), 0);
    // The test never sets the date or the time, so they must have come from the photo's record
    // during NavOpen. A view in date order needs them to find the photo again.
    QCOMPARE(pos.PicDate, QDate(2005, 5, 5));
    QCOMPARE(pos.PicTime, QTime(10, 0));
    QCOMPARE(nav(NavLocate, pos), 0);
    QCOMPARE(here(), QStringLiteral("Forest/f1.png"));
    QCOMPARE(PageRows().RsPhoto->index(), QStringLiteral("PicDate"));

    // Closing empties both shared cursor variables. Closing a second time must answer 0 as well,
    // so a caller need not know whether anything is open.
    QCOMPARE(nav(NavClose, pos), 0);
    QVERIFY(!PageRows().RsAlbum);
    QVERIFY(!PageRows().RsPhoto);
    QCOMPARE(nav(NavClose, pos), 0); // nothing left to close
}

void TestNavigator::openFailureReportsEngineError()
{
    // The connection is kept in a local variable and put back before the first comparison. A
    // failed QCOMPARE returns from the function at once and would otherwise leave the view without
    // its database.
    const DatabasePtr db = AlbumView.DbPhoto;
    AlbumView.DbPhoto.reset();
    PhotoPos pos = makePos("C", 0, "");
    QString message;
    const qint16 status = nav(NavOpen, pos, true, &message);
    AlbumView.DbPhoto = db;
    // A failure to open comes back as a status and a text, whereas the steps in
    // engineErrorsReachTheCaller() throw. Callers have to deal with both ways.
    QCOMPARE(status, qint16(DbErr::ObjectClosed));
    QVERIFY(!message.isEmpty());
}

void TestNavigator::engineErrorsReachTheCaller()
{
    PhotoPos pos = makePos("C", 0, "");
    QCOMPARE(nav(NavOpen, pos), 0);
    // With the cursors closed, a step has nothing to work on and the engine's error must come
    // through both the plain and the filtered navigator, not turn into an end of the walk.
    QCOMPARE(nav(NavClose, pos), 0);
    QVERIFY_THROWS_EXCEPTION(DbError, nav(NavNext, pos));
    QVERIFY_THROWS_EXCEPTION(DbError, nav(NavFirst, pos, true));

    // Past the end, the subject cursor has no row to read.
    QCOMPARE(nav(NavOpen, pos), 0);
    QCOMPARE(nav(NavLast, pos), 0);
    QCOMPARE(nav(NavNext, pos), 4);
    QVERIFY(PageRows().RsAlbum->eof());
    // To find the next album the navigator needs the album of the current row. NavNext has just
    // left the cursor without one, so this throws and does not report the end a second time.
    QVERIFY_THROWS_EXCEPTION(DbError, nav(NavNextAlbum, pos));

    AlbumView.Pos = pos;
    // Command 6 without reopening asks for a redisplay at the place where the cursors stand. They
    // are past the end, so there is no row to take a bookmark from and the error has to reach the
    // caller.
    AlbumView.Pos.PageCmd = 6;
    QVERIFY_THROWS_EXCEPTION(DbError, (void)GotoPhotoRec(AlbumView, false));
}

// ---- filtered navigation ----

void TestNavigator::filteredWalk_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("photos"); // level C, names

    const QString z = QStringLiteral("Long/") + kLong;
    QTest::newRow("file name, any letter case") << "name" << "t" << QStringList{"Cats/Tiger.jpg", "Cats/tom.jpg"};
    QTest::newRow("album name") << "album" << "LPH"
                                << QStringList{"Beach/A.jpg", "Beach/b.jpg", "Beach/c.jpg",
                                               "Forest/f1.png", "Forest/f2.png"};
    // Only Forest contains "ores". Beach lies in the same album and must fail, which shows that
    // the subject's name is tested for itself.
    QTest::newRow("subject name, not album name") << "album" << "ores"
                                                  << QStringList{"Forest/f1.png", "Forest/f2.png"};
    QTest::newRow("notes text") << "notes" << "sunny" << QStringList{"Beach/A.jpg"};
    QTest::newRow("notes text inside markup") << "notes" << "RAIN" << QStringList{"Forest/f1.png"};
    // Each note in the fixture has a body tag, so a search over the raw markup would find two
    // photos here.
    QTest::newRow("notes markup is not text") << "notes" << "body" << QStringList{};
    // The limits are 2 Jan 2004 and 4 May 2005, both included: b.jpg and f2.png lie exactly on
    // them. c.jpg is one day too early and f1.png one day too late.
    QTest::newRow("date range") << "date" << "" << QStringList{"Beach/A.jpg", "Beach/b.jpg", "Forest/f2.png"};
    // The limits are 5 and 20, both included: the z name has 5 and tom.jpg 20. Tiger.jpg with 21
    // falls just outside, and Beach with 1 to 3 lies below.
    QTest::newRow("number range") << "seq" << ""
                                  << QStringList{"Forest/f1.png", "Forest/f2.png", "Long/a.jpg", z,
                                                 "Cats/tom.jpg"};
    // A photo must pass all filters that are on. Beach has the album name but numbers below 5, and
    // Long has the numbers but not the name.
    QTest::newRow("album and numbers") << "album+seq" << "alpha" << QStringList{"Forest/f1.png", "Forest/f2.png"};
}

void TestNavigator::filteredWalk()
{
    QFETCH(QString, filter);
    QFETCH(QString, text);
    QFETCH(QStringList, photos);

    SearchFilter &f = AlbumView.Filter;
    // Limits and texts are filled in for each row, and only the flags say which of them count. A
    // filter that is switched off has to ignore its values.
    f.F_Sdate = QDate(2004, 1, 2);
    f.F_Edate = QDate(2005, 5, 4);
    f.F_SSeqNo = 5;
    f.F_ESeqNo = 20;
    f.F_DateOn = filter == QLatin1String("date");
    // "album+seq" has to switch on two filters. That is why the number flag looks for a part of
    // the word and the album flag for its beginning, while the other flags compare the whole word.
    f.F_SeqNoOn = filter.contains(QLatin1String("seq"));
    f.F_NotesOn = filter == QLatin1String("notes");
    f.F_PicNameOn = filter == QLatin1String("name");
    f.F_AlbNameOn = filter.startsWith(QLatin1String("album"));
    f.F_NoteStr = f.F_PicNameStr = f.F_AlbNameStr = text;
    AlbumView.SearchOn = true;

    PhotoPos pos = makePos("C", 0, "");
    QCOMPARE(nav(NavOpen, pos, true), 0);
    qint16 end = -1;
    QCOMPARE(walk(pos, NavFirst, NavNext, true, end), photos);
    QCOMPARE(end, qint16(NavAtEnd));

    std::reverse(photos.begin(), photos.end());
    // Goes on with the same position and cursors from past the end, so this also checks that
    // NavLast works without opening again.
    QCOMPARE(walk(pos, NavLast, NavPrevious, true, end), photos);
    QCOMPARE(end, qint16(NavAtStart));
}

void TestNavigator::searchThatNothingPasses()
{
    AlbumView.Filter.F_PicNameOn = true;
    AlbumView.Filter.F_PicNameStr = QStringLiteral("no such picture");
    AlbumView.SearchOn = true;
    for (const char *level : {"C", "A", "S"}) {
        PhotoPos pos = makePos(QLatin1String(level), 0, "Alpha", "Beach");
        QCOMPARE(nav(NavOpen, pos, true), 0);
        // The filtered first move reports NavAtEnd, not the failure that the plain navigator gives
        // for a scope without photos: photos are there, and the search has run through them.
        QCOMPARE(nav(NavFirst, pos, true), qint16(NavAtEnd));
        pos = makePos(QLatin1String(level), 0, "Alpha", "Beach"); // stepping renamed its subject
        // Beach exists and can be located, but none of its photos passes. The search then goes on
        // to the end of the scope, with the same status at all three levels.
        QCOMPARE(nav(NavLocate, pos, true), qint16(NavAtEnd));
        // The plain navigator ignores the filter and finds a photo. This puts the subject cursor
        // back on a row, which NavLast needs at level "S".
        QCOMPARE(nav(NavFirst, pos), 0); // the unfiltered subject row again
        QCOMPARE(nav(NavLast, pos, true), qint16(NavAtStart));
    }
}

void TestNavigator::noFilterEqualsNavigator()
{
    PhotoPos plain = makePos("C", 2, "");
    // Copied before the opening, so this position is never opened itself. That is enough, as the
    // cursors are shared and the first move sets them anew.
    PhotoPos filtered = plain;
    QCOMPARE(nav(NavOpen, plain), 0);
    qint16 end = -1;
    const QStringList expected = walk(plain, NavFirst, NavNext, false, end);
    // Guards the comparison below: two empty lists would be equal too.
    QCOMPARE(expected.size(), 10);
    AlbumView.SearchOn = true; // the flags decide, not SearchOn
    QCOMPARE(walk(filtered, NavFirst, NavNext, true, end), expected);
    QCOMPARE(end, qint16(NavAtEnd));
}

void TestNavigator::protectedCancelledSkips_data()
{
    // The default prompt cancels, and no tree node is clicked. In that case a box names what is
    // protected, and the walk goes on to the next photo that is open.
    QTest::addColumn<QString>("level");
    QTest::addColumn<QStringList>("protectedSubjects"); // "Album/Subject" or "Album/" for all of it
    QTest::addColumn<QString>("from");                  // "Subject/PicName" to step from; "": NavFirst
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("photo");

    QTest::newRow("subject") << "S" << QStringList{"Alpha/Beach"} << ""
                             << "Alpha - Beach is protected, skip to next Album/Subject ..."
                             << "Forest/f1.png";
    // Cancelling in Beach leads straight into Forest, which is protected as well. It is passed
    // without asking again, so the one box speaks of Beach although the walk ends in Beta.
    QTest::newRow("two subjects in a row: one prompt, one box")
        << "S" << QStringList{"Alpha/Beach", "Alpha/Forest"} << ""
        << "Alpha - Beach is protected, skip to next Album/Subject ..." << "Long/a.jpg";
    // Beach matches both entries. The album's entry decides: the box names only Alpha, and Forest
    // is passed too, although it has no entry of its own.
    QTest::newRow("whole album wins over its subject entry")
        << "S" << QStringList{"Alpha/", "Alpha/Beach"} << ""
        << "Alpha is protected, skip to next Album/Subject ..." << "Long/a.jpg";
    // A subject's password at the album's or the collection's level passes that subject by, not
    // its open sisters; the album's own password passes the album.
    QTest::newRow("subject at level A passes only the subject")
        << "A" << QStringList{"Alpha/Beach"} << ""
        << "Alpha - Beach is protected, skip to next Album/Subject ..." << "Forest/f1.png";
    QTest::newRow("subject at level C passes only the subject")
        << "C" << QStringList{"Alpha/Beach"} << ""
        << "Alpha - Beach is protected, skip to next Album/Subject ..." << "Forest/f1.png";
    QTest::newRow("whole album at level A passes the album")
        << "A" << QStringList{"Alpha/"} << ""
        << "Alpha is protected, skip to next Album/Subject ..." << "Long/a.jpg";
    // NavPrevious from Forest crosses back (past two empty subjects) into Beach, and on past it
    // to Forest again.
    QTest::newRow("stepping backward into it skips forward")
        << "A" << QStringList{"Alpha/Beach"} << "Forest/f1.png"
        << "Alpha - Beach is protected, skip to next Album/Subject ..." << "Forest/f1.png";
}

void TestNavigator::protectedCancelledSkips()
{
    QFETCH(QString, level);
    QFETCH(QStringList, protectedSubjects);
    QFETCH(QString, from);
    QFETCH(QString, box);
    QFETCH(QString, photo);

    // An entry is cut at the slash. "Alpha/" gives an empty second part, which protect() turns
    // into an entry for the whole album.
    for (const QString &entry : protectedSubjects)
        protect(entry.section(QLatin1Char('/'), 0, 0), entry.section(QLatin1Char('/'), 1));
    QVERIFY(SelNodeKey.isEmpty()); // no tree node clicked yet

    PhotoPos pos = from.isEmpty()
                       ? makePos(level, 0, "Alpha", "Beach")
                       : makePos(level, 0, "Alpha", from.section(QLatin1Char('/'), 0, 0),
                                 from.section(QLatin1Char('/'), 1));
    // Locating Forest/f1.png is done with the filtered navigator too and asks nothing, since only
    // Beach is protected in that row. The prompt counted below therefore belongs to the move under
    // test.
    QCOMPARE(nav(NavOpen, pos, true), 0);
    QString message = QStringLiteral("untouched");
    if (from.isEmpty()) {
        QCOMPARE(nav(NavFirst, pos, true, &message), 0);
    } else {
        QCOMPARE(nav(NavLocate, pos, true), 0);
        QCOMPARE(here(), from);
        QCOMPARE(nav(NavPrevious, pos, true, &message), 0);
    }
    QCOMPARE(here(), photo);
    QCOMPARE(m_dialogs, 1);
    QCOMPARE(requestsOf(QStringLiteral("system")), QStringList{box});
    QVERIFY(requestsOf(QStringLiteral("msg")).isEmpty());
    // The box has said it: the result carries no words for the caller to show again.
    QCOMPARE(message, QStringLiteral("untouched"));
    // The prompt's answer and the key it used must not stay behind in the globals, where the next
    // action of the page would take them for its own.
    QCOMPARE(RetCode, qint16(0));
    QVERIFY(SelNodeKey.isEmpty());
    // The photo tested last was not protected: no dialog for it.
    QVERIFY(!PasswordAsked);
    // While the prompt was up, SelNodeKey named the scope letter and the photo's ids.
    QCOMPARE(m_dialogKeys,
             QStringList{level + QString::number(m_album.value("Alpha")) + '/'
                         + QString::number(m_subject.value("Alpha/Beach"))});
}

void TestNavigator::protectedAccepted()
{
    protect("Alpha", "Beach");
    // Replaces the cancelling prompt. Returning 0 is not enough: the entry must also be marked as
    // given, or the next photo of the same subject would ask again. Entry 0 is the one added just
    // above.
    WindowHooks::showPasswordDialog = [this] {
        ++m_dialogs;
        PageModel().passwords().entry(0).RunState = AlbumPassword::Given; // the dialog marks the entry given
        return 0;
    };
    PhotoPos pos = makePos("S", 0, "Alpha", "Beach");
    QCOMPARE(nav(NavOpen, pos, true), 0);
    QCOMPARE(nav(NavFirst, pos, true), 0);
    QCOMPARE(here(), QStringLiteral("Beach/A.jpg"));
    // True after the move that showed the prompt and false after the next one, so the flag tells
    // about the last move and not about the whole walk.
    QVERIFY(PasswordAsked);
    QCOMPARE(nav(NavNext, pos, true), 0);
    QCOMPARE(here(), QStringLiteral("Beach/b.jpg"));
    QVERIFY(!PasswordAsked);
    QCOMPARE(m_dialogs, 1);
    QVERIFY(ModalSeam::history().isEmpty());
}

void TestNavigator::protectedCancelledReturnsToCell()
{
    protect("Alpha", "Forest");
    // With a node clicked, cancelling doesn't skip ahead. The page goes back to the photo it last
    // showed, without a box.
    SelNodeKey = QStringLiteral("S%1/%2").arg(m_album.value("Alpha")).arg(m_subject.value("Alpha/Beach"));
    const QString entryKey = SelNodeKey;
    // The page last showed Long/a.jpg in a cell.
    SetViewCurrent(AlbumView.CurPicTag, QStringLiteral("P%1/%2/%3/")
                              .arg(m_album.value("Beta"))
                              .arg(m_subject.value("Beta/Long"))
                              .arg(m_photo.value("Long/a.jpg")));

    PhotoPos pos = makePos("C", 0, "Alpha", "Beach", "c.jpg");
    QCOMPARE(nav(NavOpen, pos, true), 0);
    QCOMPARE(nav(NavLocate, pos, true), 0);
    // The status is 0 although the password was refused, because the walk stands on a valid photo
    // again. That photo is the one of the cell and not Beach/c.jpg, where the step began.
    QCOMPARE(nav(NavNext, pos, true), 0); // into protected Forest: cancelled
    QCOMPARE(m_dialogs, 1);
    QVERIFY(ModalSeam::history().isEmpty()); // no box when a node was clicked
    QCOMPARE(here(), QStringLiteral("Long/a.jpg"));
    QCOMPARE(SelNodeKey, entryKey);
    QVERIFY(PasswordAsked); // the page's cell loader starts counting its cells again
    // The whole position is rewritten to the cell's photo: names, id and the valid mark. The level
    // is the exception: the cell's tag begins with "P", which the navigator refuses as a scope, so
    // "C" has to stay.
    QVERIFY(pos.PosValid);
    QCOMPARE(pos.SelLevel, QStringLiteral("C")); // still a scope the navigator accepts
    QCOMPARE(pos.AlbumName.raw(), QStringLiteral("Beta"));
    QCOMPARE(pos.SubjectName.raw(), QStringLiteral("Long"));
    QCOMPARE(pos.PicName.raw(), QStringLiteral("a.jpg"));
    QCOMPARE(pos.SelPhotoID, m_photo.value("Long/a.jpg"));

    // The position stays usable: NavFirst and stepping work from it.
    QCOMPARE(nav(NavNext, pos, true), 0);
    QCOMPARE(here(), QStringLiteral("Long/") + kLong);
    QCOMPARE(nav(NavFirst, pos, true), 0);
    QCOMPARE(here(), QStringLiteral("Beach/A.jpg"));
}

void TestNavigator::failedSearchIsNotAsked()
{
    protect("Alpha", "Beach");
    // No file name in Beach contains an "f". The walk passes its three protected photos, and as
    // the filter is tested before the password nobody is asked about photos that would not be
    // shown.
    AlbumView.Filter.F_PicNameOn = true;
    AlbumView.Filter.F_PicNameStr = QStringLiteral("f");
    AlbumView.SearchOn = true;
    PhotoPos pos = makePos("C", 0, "");
    QCOMPARE(nav(NavOpen, pos, true), 0);
    QCOMPARE(nav(NavFirst, pos, true), 0);
    QCOMPARE(here(), QStringLiteral("Forest/f1.png"));
    QCOMPARE(m_dialogs, 0);
}

// ---- repositioning the album view ----

void TestNavigator::gotoDeletedSubject()
{
    // Counts how often the page is laid out. The hook refers to this local variable, so it may not
    // outlive the test.
    int layouts = 0;
    WindowHooks::applyDisplaySize = [&layouts] { ++layouts; };
    AlbumView.Pos = makePos("S", 0, "Alpha", "Beach", "b.jpg");
    QVERIFY(GotoPhotoRec(AlbumView, true).ok());
    QCOMPARE(layouts, 1);
    // A copy taken while the photo is still there. After the failed attempts the recorded bookmark
    // must be the same as before.
    const BookmarkVar before = PageRows().BmPhoto;

    FixtureExecute(m_fx->db(), QStringLiteral("DELETE FROM Photo WHERE SubjectID = ?"),
                       {m_subject.value("Alpha/Beach")});
    FixtureExecute(m_fx->db(), QStringLiteral("DELETE FROM AlbumSubjectID WHERE SubjectID = ?"),
                       {m_subject.value("Alpha/Beach")});
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    // The subject has to be reported as not found whether the cursors are opened again or the old
    // ones are used. Each attempt shows its message once, and the layout count stays at 1 because
    // nothing new is displayed.
    for (bool reopen : {true, false}) {
        const StepResult shown = GotoPhotoRec(AlbumView, reopen);
        QCOMPARE(shown.number(), int(NavNotFound));
        // The words shown are the result's own, for a caller that tells them again.
        QCOMPARE(shown.message(), NotFoundWords);
        QCOMPARE(requestsOf(QStringLiteral("msg")),
                 QStringList{NotFoundWords});
        QCOMPARE(layouts, 1);
        QCOMPARE(PageRows().BmPhoto, before);
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
    }
}

void TestNavigator::gotoLocatesAndRecordsBookmarks()
{
    int layouts = 0;
    WindowHooks::applyDisplaySize = [&layouts] { ++layouts; };
    AlbumView.Pos = makePos("A", 1, "Alpha", "Forest", "f1.png");
    qint16 status = -1;
    status = qint16(GotoPhotoRec(AlbumView, true).number());
    QCOMPARE(status, qint16(0));
    QCOMPARE(here(), QStringLiteral("Forest/f1.png"));
    // After success the bookmarks of the photo and of its subject are taken from the cursors, and
    // the page's own pair gets the same values.
    QCOMPARE(PageRows().BmPhoto, BookmarkVar(PageRows().RsPhoto->bookmark()));
    QCOMPARE(PageRows().BmPhotoPage, PageRows().BmPhoto);
    QCOMPARE(PageRows().BmAlbum, BookmarkVar(PageRows().RsAlbum->bookmark()));
    QCOMPARE(PageRows().BmAlbumPage, PageRows().BmAlbum);
    QCOMPARE(PageRows().RsAlbum->field(QStringLiteral("SubjectName")).toString(), QStringLiteral("Forest"));
    QCOMPARE(layouts, 1);
    QVERIFY(ModalSeam::history().isEmpty());

    // Without reopen and with no redisplay pending it locates on the open cursors.
    AlbumView.Pos = makePos("S", 1, "Zoo", "Cats", "zebra.jpg");
    // Any pending redisplay would keep the cursors where they are. With command 3 the new position
    // counts, and the view moves from Alpha to Zoo on the cursors opened before.
    AlbumView.Pos.PageCmd = 3;
    status = qint16(GotoPhotoRec(AlbumView, false).number());
    QCOMPARE(status, qint16(0));
    QCOMPARE(here(), QStringLiteral("Cats/zebra.jpg"));
    // A bookmark in this table is the photo's id, so the expected value can be built from the
    // fixture without asking the cursor.
    QCOMPARE(*PageRows().BmPhoto, Bookmark(m_photo.value("Cats/zebra.jpg")));
    QCOMPARE(layouts, 2);
}

void TestNavigator::gotoRedisplayKeepsCursors()
{
    int layouts = 0;
    WindowHooks::applyDisplaySize = [&layouts] { ++layouts; };
    AlbumView.Pos = makePos("C", 0, "Alpha", "Beach", "A.jpg");
    qint16 status = -1;
    status = qint16(GotoPhotoRec(AlbumView, true).number());
    QCOMPARE(status, qint16(0));
    // Moves the cursors on from A.jpg to b.jpg without recording it. The bookmarks still belong to
    // A.jpg, so the check below can tell whether they are taken again.
    QCOMPARE(nav(NavNext, AlbumView.Pos), 0);
    QCOMPARE(here(), QStringLiteral("Beach/b.jpg"));

    // A redisplay without reopen takes the bookmarks where the cursors stand.
    AlbumView.Pos = makePos("S", 0, "Zoo", "Cats", "tom.jpg");
    // The position names Zoo, but command 6 without reopening does not locate. The cursors stay on
    // Beach/b.jpg, and that is the photo recorded.
    AlbumView.Pos.PageCmd = 6;
    status = qint16(GotoPhotoRec(AlbumView, false).number());
    QCOMPARE(status, qint16(0));
    QCOMPARE(here(), QStringLiteral("Beach/b.jpg"));
    QCOMPARE(*PageRows().BmPhotoPage, Bookmark(m_photo.value("Beach/b.jpg")));
    QCOMPARE(*PageRows().BmAlbumPage, Bookmark(m_subject.value("Alpha/Beach")));
    QCOMPARE(layouts, 2); // the page is laid out again all the same
}

void TestNavigator::gotoOpenDocPath_data()
{
    // The path of an opened document is forgotten once the view has moved to another place. A
    // picture's path stays, and so does any path when the move fails.
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("success");
    QTest::addColumn<QString>("after");

    // The ending is recognised in any letter case.
    QTest::newRow("document, mixed case") << "/docs/report.DoC" << true << "";
    QTest::newRow("slides") << "/docs/show.pps" << true << "";
    QTest::newRow("picture kept") << "/docs/pic.jpg" << true << "/docs/pic.jpg";
    QTest::newRow("kept on failure") << "/docs/report.doc" << false << "/docs/report.doc";
}

void TestNavigator::gotoOpenDocPath()
{
    QFETCH(QString, path);
    QFETCH(bool, success);
    QFETCH(QString, after);

    OpenDocPath = path;
    // "Gone" is not in the fixture, and the id written below belongs to no subject, so the call
    // fails before it could clear the path.
    AlbumView.Pos = makePos("S", 0, "Alpha", success ? "Beach" : "Gone");
    if (!success)
        AlbumView.Pos.SelSubjectID = 12345; // a subject that was deleted
    qint16 status = -1;
    status = qint16(GotoPhotoRec(AlbumView, true).number());
    QCOMPARE(status == 0, success);
    QCOMPARE(OpenDocPath, after);
}

QTEST_MAIN(TestNavigator)
#include "tst_navigator.moc"
