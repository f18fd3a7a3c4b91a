// Every way to change a protected album or subject, over one album folder: a subject dragged in
// the outline and in the explorer, one dragged into a protected album, cut and paste, copy and
// paste, a paste of open rows into the protected album or subject, delete, rename, a new album
// password over a subject's own, and the Details of a protected photo. Album Secret (subject Private, three pictures) has a password, on the album
// or on the subject alone; album Beach (subject Sand) has none. The password dialog is the real
// one, answered as the user answers it. Cancelled, nothing changes; given, the step works and
// what was protected stays protected, in this run and the next.

#include "CurrentItemWrites.h"
#include "DbDump.h"
#include "FixturePermit.h"
#include "MediaFixtures.h"
#include "FormTesting.h"
#include "PageFixture.h"
#include "ProtectionCheck.h"
#include "WindowHookDoubles.h"

#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "data/AlbumPageModel.h"
#include "data/Commands.h"
#include "data/Navigator.h"
#include "data/NodeKey.h"
#include "data/PhotoDetailsRow.h"
#include "organise/OrganiseForms.h"
#include "organise/frmPassword.h"
#include "platform/base/PasswordHash.h"
#include "platform/forms/ModalSeam.h"
#include "platform/media/MediaView.h"
#include "platform/db/PreparedStatement.h"
#include "runtime/AlbumTreeState.h"
#include "runtime/Global.h"
#include "runtime/Posting.h"
#include "runtime/WindowHooks.h"
#include "shell/FormMakers.h"
#include "tree/SubTreeView.h"
#include "tree/TreeImages.h"
#include "tree/frmSelect.h"
#include "viewer/frmPhoto.h"

#include <QCoreApplication>
#include <QCheckBox>
#include <QLabel>
#include <QScopeGuard>
#include <QLineEdit>
#include <QRegularExpression>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>

#include <thread>

#include <memory>

namespace {

// The password openAlbum stores for Secret or for Private, and the one answerPasswords hands over
// to be typed. Passwords typed elsewhere differ from it on purpose ("other", "newer", "sand"), so
// an answer meant for one lock cannot open another by chance.
const QString Password = QStringLiteral("sesame");

// Gives the first node whose tag matches exactly, or nullptr, so callers check the result before
// they use it. The tags used here are "A" and the album, "S" and album/subject, and "P" and
// album/subject/photo/path: album 2 is "A2", its subject 5 is "S2/5".
QTreeWidgetItem *nodeTagged(const QTreeWidget *tree, const QString &tag)
{
    for (QTreeWidgetItem *node : TreeNodes(tree)) {
        if (NodeTag(node) == tag)
            return node;
    }
    return nullptr;
}

// Where a drop on the node lands, in the tree's twips (15 a pixel here).
QPointF twipsOf(QTreeWidget *tree, QTreeWidgetItem *node)
{
    // Scrolling comes first because visualItemRect depends on the scroll position: the centre of a
    // row out of view would lie outside the viewport, and a drop there would miss the node.
    tree->scrollToItem(node);
    // The rectangle is in the viewport's coordinates, and mapTo adds the offset of the viewport
    // inside the tree. A centre at (40, 30) with an offset of one pixel each way is (41, 31),
    // which gives (615, 465) twips.
    const QPoint at = tree->viewport()->mapTo(tree, tree->visualItemRect(node).center());
    return QPointF(at.x() * 15.0, at.y() * 15.0);
}

// The texts of the boxes shown since the seam's history held `from` requests.
QString saidSince(qsizetype from)
{
    // Callers note the size of the history before a step and pass it here: with 4 requests noted,
    // reading starts at index 4, the fifth. If no box was shown since, the result is an empty
    // string, which the callers' contains() checks then report as a failure.
    QStringList out;
    const QList<ModalRequest> all = ModalSeam::history();
    for (qsizetype i = from; i < all.size(); ++i)
        out << all.at(i).text;
    return out.join(QLatin1Char('|'));
}

} // namespace

// Drives the real outline, explorer, page and dialogs against a small album database and reads the
// result back from its rows. Most tests run in one order: openAlbum builds the folder and shows
// Beach's Sand, answerPasswords decides how password questions end, then a step is made through
// the same entry points the windows use. The windows share global state (AlbumView, ExplorerTrees,
// OutlineTrees, SelNodeKey, the page model's list of given passwords), so a step sets the selected
// node there first. Commands are posted and then run by firing a form's timer by hand.
class TestChangeGate : public QObject, public PageFixture
{
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around every row of a data-driven test, not once per
    // function, so each row starts from its own album folder.
    void init();
    void cleanup();

    void changeDoors_data();
    void changeDoors();
    void protectedPictureStaysProtected_data();
    void protectedPictureStaysProtected();
    void deletedOrMovedAwayLeavesNoPasswordBehind();
    void findSaysTheSameForClosedAsForNothing_data();
    void findSaysTheSameForClosedAsForNothing();
    void outlineAsksBeforeOpeningAClosedAlbum_data();
    void outlineAsksBeforeOpeningAClosedAlbum();
    void outlinePopupOnlyOnceOpened_data();
    void outlinePopupOnlyOnceOpened();
    void keptPrivateByTheFile_data();
    void keptPrivateByTheFile();
    void newPasswordOpensNothing_data();
    void newPasswordOpensNothing();
    void rowWritesNeedThePermit_data();
    void rowWritesNeedThePermit();
    void keptStatementsNeedThePermitToo();

private:
    // Fires the pending timers of the page and the main window until they are quiet, so a test
    // reads the page in its final state.
    void settlePage();
    QString pageShows();
    // movie: Sand's first file (first by name) is a movie, sea0.avi.
    void openAlbum(bool subjectOnly, bool movie = false);
    void answerPasswords(bool give);
    std::unique_ptr<frmSelect> openExplorer();
    void explorerCommand(frmSelect *form, qint16 command, const QString &tag);
    // The rows of the pictures given, by album and subject: "album/subject" each.
    QStringList placesOf(const QString &picPrefix);
    QString subjectAlbum(qint32 subjectID);

    // Row numbers of the albums, subjects and picture folder, set by openAlbum. They are not set
    // in the tests that call makeAlbumFolder themselves, which keep their own local numbers.
    qint32 m_beach = 0, m_sand = 0, m_secret = 0, m_private = 0, m_picsPath = 0;
    // The PhotoIDs of HiddenPic1 to HiddenPic3, in that order. openAlbum appends to the list, so
    // cleanup has to empty it, or first() would give a photo number from an earlier row's
    // database.
    QList<qint32> m_hidden;
    int m_asked = 0;
};

void TestChangeGate::init()
{
    startPageTest();
    setCellDefaults();
    // A function-local static runs its initialiser once per process, so the form makers are
    // registered a single time although init runs before every row.
    static const bool registered = [] {
        RegisterOrganiseForms(&RegisterFormMaker);
        return true;
    }();
    Q_UNUSED(registered);
}

// Puts back what a test may have changed in global state. The password hook matters most: one test
// installs a lambda that captures the test object and types Vault's password, and the next row
// must not inherit it.
void TestChangeGate::cleanup()
{
    WindowHooks::showPasswordDialog = [] { return 1; };
    PickerMode = false;
    ExplorerMode = false;
    endPageTest();
    m_hidden.clear();
}

// Builds the album folder, stores the one password row, then opens the page on Beach's Sand. The
// rows are complete before the navigator and page open, so the windows first load with the
// protection already in place. A failed check in here returns from this function alone, which is
// why callers look at currentTestFailed() straight afterwards.
void TestChangeGate::openAlbum(bool subjectOnly, bool movie)
{
    makeAlbumFolder();
    if (QTest::currentTestFailed())
        return;
    const qint32 path = m_fx->addPath(QStringLiteral("Pics/"));
    m_picsPath = path;
    m_beach = m_fx->addAlbum(QStringLiteral("Beach"));
    m_sand = m_fx->addSubject(m_beach, QStringLiteral("Sand"), path);
    m_secret = m_fx->addAlbum(QStringLiteral("Secret"));
    m_private = m_fx->addSubject(m_secret, QStringLiteral("Private"), path);
    // Sand's pictures sea1.jpg and sea2.jpg are real files, taken at 9:01 and 9:02 with sequence
    // numbers 1 and 2. Their names share the prefix "sea" and nothing in Secret does, so a search
    // for that text tells the two albums apart.
    for (int i = 1; i <= 2; ++i) {
        const QString name = QStringLiteral("sea%1.jpg").arg(i);
        m_fx->writePicture(QStringLiteral("Pics/") + name, 64, 48);
        m_fx->addPhoto(m_beach, m_sand, name, QDate(2010, 7, 7), QTime(9, i), path, i, QStringLiteral("sea note"));
    }
    // The movie gets sequence 0 and the time 9:00, and its name sorts before sea1.jpg, so it comes
    // first in the page's order by picture name and is what the page shows on opening.
    if (movie) {
        QString error;
        QVERIFY2(MakeTestMovie(m_fx->path(QStringLiteral("Pics/sea0.avi")), false, error, 3), qPrintable(error));
        m_fx->addPhoto(m_beach, m_sand, QStringLiteral("sea0.avi"), QDate(2010, 7, 7), QTime(9, 0), path, 0);
    }
    // The pictures to protect lie in the same folder as Beach's, so the folder alone cannot tell
    // what is protected. Their note holds the word "hushed", which no other note has; the Find
    // test relies on that.
    for (int i = 1; i <= 3; ++i) {
        const QString name = QStringLiteral("HiddenPic%1.jpg").arg(i);
        m_fx->writePicture(QStringLiteral("Pics/") + name, 64, 48);
        m_hidden << m_fx->addPhoto(m_secret, m_private, name, QDate(2010, 7, 9), QTime(9, i), path, 10 + i,
                                   QStringLiteral("a hushed word"));
    }
    // A password row with SubjectID 0 covers the album as a whole; otherwise it names the one
    // subject. With Secret 2 and Private 2 the row is (2, 0) or (2, 2). The password is stored as
    // a hash, never as plain text.
    FixtureExecute(m_fx->db(), QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) VALUES (?, ?, ?)"),
                       {m_secret, subjectOnly ? m_private : 0, PasswordHash::hash(Password, 1000)});

    // The page starts in the album without a password, so opening it needs no question and any
    // later one comes from the step under test.
    PhotoPos &pos = AlbumView.Pos;
    pos.SelLevel = QStringLiteral("C");
    pos.AlbumName = StoredName(QStringLiteral("Beach"));
    pos.SubjectName = StoredName(QStringLiteral("Sand"));
    pos.SelAlbumID = m_beach;
    pos.SelSubjectID = m_sand;
    pos.VwSequence = OrderByPicName;
    pos.VwFitting = 1;
    SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Beach"));
    SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("Sand"));
    AlbumView.UserName = QStringLiteral("ann");
    AlbumView.DateFormat = QStringLiteral("mmmm dd, yyyy");
    AlbumView.XMargin = 3000; // the outline shown beside the page
    openNavigator();
    pageStartsAt(1);
    openPageWindow(1);
    if (QTest::currentTestFailed())
        return;
    runPage(PageRedisplay, LoaderStart::Unchecked);
    // The key of the node taken as selected, in the same form as the tree tags: album 1 and
    // subject 1 give "S1/1". Tests that work on another node overwrite it before their step.
    SelNodeKey = QStringLiteral("S%1/%2").arg(m_beach).arg(m_sand);
}

// Sets how later password dialogs end: the right password typed, or the dialog cancelled. m_asked
// is passed along to count the dialogs, so a test can prove that a question came, or that none
// did.
void TestChangeGate::answerPasswords(bool give)
{
    AnswerPasswordDialogs(Password, give, m_asked);
}

// The two mode flags are set before the form is made, so it starts as the explorer and not as a
// picker. Form_Activate is called directly instead of waiting for the window system to activate
// the window. The caller owns the form, and its end of scope closes the explorer.
std::unique_ptr<frmSelect> TestChangeGate::openExplorer()
{
    PickerMode = false;
    ExplorerMode = true;
    auto form = std::make_unique<frmSelect>(m_main.get());
    form->show();
    form->Form_Activate();
    return form;
}

// Runs a menu command on a node of the left tree: selects the node as the menu would, posts the
// command, then fires the timer that carries it out, so the work is done on return. It always uses
// tree 0; a command on a file in the right tree has to set MenuTree and SelNode[1] itself.
void TestChangeGate::explorerCommand(frmSelect *form, qint16 command, const QString &tag)
{
    QTreeWidget *left = Control<QTreeWidget>(form, QStringLiteral("tvPhoto_0"));
    ExplorerTrees.MenuTree = 0;
    ExplorerTrees.SelNode[0] = nodeTagged(left, tag);
    // A failure here leaves only this helper, and the caller goes on; changeDoors therefore checks
    // currentTestFailed() after its step.
    QVERIFY2(ExplorerTrees.SelNode[0], qPrintable(tag));
    form->postCommand(command);
    FireTimer(form, QStringLiteral("Timer1"));
}

// Gives one entry per Photo row, not per place: three pictures in subject 2/2 give "2/2" three
// times, and a copy elsewhere adds entries. Ordering by PhotoID keeps lists from before and after
// a step comparable.
QStringList TestChangeGate::placesOf(const QString &picPrefix)
{
    QStringList out;
    const RecordsetPtr rows = m_fx->db().openQuery(
        QStringLiteral("SELECT AlbumID, SubjectID FROM Photo WHERE PicName LIKE ? ORDER BY PhotoID"),
        {picPrefix + QLatin1Char('%')});
    for (; !rows->eof(); rows->moveNext())
        out << QStringLiteral("%1/%2").arg(rows->field(0).toInt()).arg(rows->field(1).toInt());
    return out;
}

// Returns the album's number as text, or "gone" when the subject has no row, so a deleted subject
// can be compared like any other result.
QString TestChangeGate::subjectAlbum(qint32 subjectID)
{
    const QVariant album =
        m_fx->db().scalar(QStringLiteral("SELECT AlbumID FROM AlbumSubjectID WHERE SubjectID = ?"), {subjectID});
    return album.isValid() ? album.toString() : QStringLiteral("gone");
}

// ---- the doors --------------------------------------------------------------------------------

void TestChangeGate::changeDoors_data()
{
    QTest::addColumn<QString>("door");
    QTest::addColumn<bool>("subjectOnly");
    QTest::addColumn<bool>("give");

    const QStringList doors{QStringLiteral("outline drag"), QStringLiteral("explorer drag"),
                            QStringLiteral("drag into protected album"), QStringLiteral("cut and paste"),
                            QStringLiteral("copy and paste"), QStringLiteral("delete subject"),
                            QStringLiteral("delete album"), QStringLiteral("rename"),
                            QStringLiteral("new album password"), QStringLiteral("details"),
                            QStringLiteral("paste into protected album"), QStringLiteral("paste into protected subject")};
    // Twelve doors, each with two kinds of password and two answers, would be 48 rows. The two
    // steps into the protected album drop the subject password (4 rows) and the new album password
    // drops the album password (2 rows), which leaves 42.
    for (const QString &door : doors) {
        for (const bool subjectOnly : {false, true}) {
            // Only an album protected as a whole guards what comes into it; only a subject's own
            // password is replaced by a new album password.
            if ((door == QLatin1String("drag into protected album") || door == QLatin1String("paste into protected album"))
                && subjectOnly)
                continue;
            if (door == QLatin1String("new album password") && !subjectOnly)
                continue;
            for (const bool give : {false, true}) {
                QTest::addRow("%s, %s, %s", qPrintable(door), subjectOnly ? "subject password" : "album password",
                              give ? "given" : "cancelled")
                    << door << subjectOnly << give;
            }
        }
    }
}

// Takes each door through the same course: record the rows, make the step, require that the
// password was asked for, then compare. A cancelled step must leave the rows as they were; a given
// one must have its effect and keep the three pictures protected.
void TestChangeGate::changeDoors()
{
    QFETCH(QString, door);
    QFETCH(bool, subjectOnly);
    QFETCH(bool, give);
    openAlbum(subjectOnly);
    if (QTest::currentTestFailed())
        return;
    QStringList before = dumpAll(m_fx->db());
    // Noted before the step, because the step may move or copy the pictures;
    // ProtectionCheck::problems later compares the new state with this. It holds three pictures
    // whether the password is on Secret or on Private.
    const ProtectionCheck::Guarded guarded = ProtectionCheck::guarded(m_fx->db());
    QCOMPARE(guarded.size(), 3);
    answerPasswords(give);
    const QString privateTag = QStringLiteral("S%1/%2").arg(m_secret).arg(m_private);
    const QString sandTag = QStringLiteral("S%1/%2").arg(m_beach).arg(m_sand);

    if (door == QLatin1String("outline drag") || door == QLatin1String("drag into protected album")) {
        QTreeWidget *outline = Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0"));
        // One branch serves both directions. Out of the album, Private is dragged onto Beach and
        // the source is protected; into it, Sand is dragged onto Secret and only the target is.
        const bool in = door == QLatin1String("drag into protected album");
        QTreeWidgetItem *dragged =
            nodeTagged(outline, in ? QStringLiteral("S%1/%2").arg(m_beach).arg(m_sand) : privateTag);
        QTreeWidgetItem *target = nodeTagged(outline, QStringLiteral("A%1").arg(in ? m_secret : m_beach));
        QStringList tags;
        for (QTreeWidgetItem *node : TreeNodes(outline))
            tags << NodeTag(node);
        QVERIFY2(dragged && target, qPrintable(tags.join(QLatin1Char(','))));
        // The dragged node comes from the shared tree state, as after a mouse press, while the
        // target is found from the drop point. That is why the point is worked out from the target
        // node.
        OutlineTrees.SelNode[0] = dragged;
        const QPointF at = twipsOf(outline, target);
        m_page->MoveOutlineNode(0, float(at.x()), float(at.y()));
    } else if (door == QLatin1String("explorer drag")) {
        auto form = openExplorer();
        QTreeWidget *left = Control<QTreeWidget>(form.get(), QStringLiteral("tvPhoto_0"));
        // DragTree names the tree the drag began in, and the handler's first argument the tree it
        // ends on; here both are the left one.
        ExplorerTrees.DragTree = 0;
        ExplorerTrees.SelNode[0] = nodeTagged(left, privateTag);
        QTreeWidgetItem *target = nodeTagged(left, QStringLiteral("A%1").arg(m_beach));
        QVERIFY(ExplorerTrees.SelNode[0] && target);
        const QPointF at = twipsOf(left, target);
        form->tvPhoto_OLEDragDrop(0, float(at.x()), float(at.y()));
    } else if (door == QLatin1String("cut and paste") || door == QLatin1String("copy and paste")) {
        // One explorer stays open for both commands, because its clipboard is let go when it
        // closes: a paste from a second explorer would find nothing to paste.
        auto form = openExplorer();
        explorerCommand(form.get(), door.startsWith(QLatin1String("cut")) ? ExCut : ExCopy, privateTag);
        explorerCommand(form.get(), ExPaste, QStringLiteral("A%1").arg(m_beach));
    } else if (door == QLatin1String("paste into protected album") || door == QLatin1String("paste into protected subject")) {
        // What is copied comes from the open album; only where it goes is closed. The copy
        // itself fills the clipboard: the paste is what must change nothing when cancelled.
        auto form = openExplorer();
        if (door == QLatin1String("paste into protected album")) {
            explorerCommand(form.get(), ExCopy, sandTag);
        } else {
            // A subject takes files, so here one picture is copied from the right tree. That tree
            // is filled with Sand's files first, as the file node does not exist before.
            // explorerCommand cannot make this copy since it selects in the left tree.
            QTreeWidget *right = Control<QTreeWidget>(form.get(), QStringLiteral("tvPhoto_1"));
            const qint32 sea = m_fx->db().scalar(QStringLiteral("SELECT PhotoID FROM Photo WHERE PicName = 'sea1.jpg'")).toInt();
            const QString fileTag = QStringLiteral("P%1/%2/%3/%4").arg(m_beach).arg(m_sand).arg(sea).arg(m_picsPath);
            FillChildTree(sandTag, right, form.get());
            ExplorerTrees.MenuTree = 1;
            ExplorerTrees.SelNode[1] = nodeTagged(right, fileTag);
            QVERIFY2(ExplorerTrees.SelNode[1], qPrintable(fileTag));
            form->postCommand(ExCopy);
            FireTimer(form.get(), QStringLiteral("Timer1"));
        }
        // Copying from the open album must not ask. This also ties the later check that a password
        // was asked for to the paste alone.
        QCOMPARE(m_asked, 0);
        // Taken again because the copy has written clipboard rows; compared with the first dump, a
        // cancelled paste would seem to have changed something.
        before = dumpAll(m_fx->db());
        explorerCommand(form.get(), ExPaste,
                        door.endsWith(QLatin1String("album")) ? QStringLiteral("A%1").arg(m_secret) : privateTag);
    } else if (door == QLatin1String("delete subject") || door == QLatin1String("delete album")) {
        auto form = openExplorer();
        explorerCommand(form.get(), ExDelete,
                        door.endsWith(QLatin1String("album")) ? QStringLiteral("A%1").arg(m_secret) : privateTag);
    } else if (door == QLatin1String("rename")) {
        auto form = openExplorer();
        QTreeWidget *left = Control<QTreeWidget>(form.get(), QStringLiteral("tvPhoto_0"));
        ExplorerTrees.SelNode[0] = nodeTagged(left, privateTag);
        // The edit must be allowed to start with either answer, and the flag is then handed on to
        // the handler that ends it. What a cancelled question prevents is judged from the stored
        // rows.
        bool cancel = false;
        form->tvPhoto_BeforeLabelEdit(0, cancel);
        QVERIFY(!cancel);
        form->tvPhoto_AfterLabelEdit(0, cancel, QStringLiteral("Renamed"));
    } else if (door == QLatin1String("new album password")) {
        // Set and Unset Password Protection on album Secret, from the explorer's node.
        auto form = openExplorer();
        SelNodeKey = QStringLiteral("A%1").arg(m_secret);
        // The driver is set up before the dialog opens, as the call that shows it does not return
        // until it is closed. It types the new password twice and presses OK. All its steps must
        // have run in both rows, also where the question for Private's own password is cancelled.
        DialogDriver driver(QStringLiteral("frmPassword"),
                            {[](QWidget *f) { Control<QLineEdit>(f, QStringLiteral("txtPswd_0"))->setText(QStringLiteral("newer")); },
                             [](QWidget *f) { Control<QLineEdit>(f, QStringLiteral("txtPswd_1"))->setText(QStringLiteral("newer")); },
                             [](QWidget *f) { Control<QPushButton>(f, QStringLiteral("cmdOK"))->click(); }});
        ShowPasswordDialog(false);
        QVERIFY(driver.done());
    } else if (door == QLatin1String("details")) {
        PhotoDetailsChange change;
        change.photoID = m_hidden.first();
        change.picName = QStringLiteral("HiddenPic1.jpg");
        change.columns = {{QStringLiteral("PicDesc"), QStringLiteral("changed")}};
        // The outcome starts as a failure with a text of its own, so a callback that never comes
        // fails both rows: ok() is false where the password was given, and "no outcome" lacks the
        // word "protected" where it was cancelled.
        StepResult outcome = StepResult::failure(QStringLiteral("no outcome"));
        QObject receiver;
        QVERIFY(SavePhotoDetailsAside(&receiver, change, [&outcome](StepResult r) { outcome = r; }));
        // Saving runs aside, so the test first waits for the work to end; the result then still
        // has to be delivered as a posted event before it can be read.
        WaitForPhotoDetailsSaves();
        // What it tells comes at the next turn of the event loop.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(outcome.ok(), give);
        if (!give)
            QVERIFY2(outcome.text().contains(QLatin1String("protected")), qPrintable(outcome.text()));
    }
    if (QTest::currentTestFailed())
        return;

    // Without this check a cancelled row would pass when the step did nothing at all, for example
    // because a drop missed its node.
    QVERIFY2(m_asked >= 1, "the password was never asked for");
    if (!give) {
        // A paste's clipboard rows go when the explorer closes; the album's own rows stay.
        const auto albumRows = [&door](QStringList rows) {
            if (door.startsWith(QLatin1String("paste")))
                rows.removeIf([](const QString &row) { return row.startsWith(QLatin1String("CutCopy")); });
            return rows;
        };
        QCOMPARE(albumRows(dumpAll(m_fx->db())), albumRows(before));
        // A cancelled question must not count as an answer: the subject is still closed for the
        // rest of the run.
        QVERIFY(!IsOpenInRun(m_secret, m_private));
        return;
    }

    const QString secret = QString::number(m_secret);
    const QString beach = QString::number(m_beach);
    // Each door is checked by the row it should have changed. After a cut and paste, three
    // pictures must be in Beach; the slash in the pattern keeps album 1 from matching "12/5". A
    // copy gives six, three that stayed and three new. For a new album password the list of
    // SubjectIDs must be exactly "0": the album's row is there and Private's own is gone.
    if (door == QLatin1String("outline drag") || door == QLatin1String("explorer drag"))
        QCOMPARE(subjectAlbum(m_private), beach);
    else if (door == QLatin1String("drag into protected album"))
        QCOMPARE(subjectAlbum(m_sand), secret);
    else if (door == QLatin1String("cut and paste"))
        QCOMPARE(placesOf(QStringLiteral("HiddenPic")).filter(QRegularExpression(QStringLiteral("^") + beach + QLatin1Char('/'))).size(), 3);
    else if (door == QLatin1String("copy and paste"))
        QCOMPARE(placesOf(QStringLiteral("HiddenPic")).size(), 6);
    else if (door == QLatin1String("delete subject"))
        QCOMPARE(subjectAlbum(m_private), QStringLiteral("gone"));
    else if (door == QLatin1String("delete album"))
        QVERIFY(!m_fx->db().scalar(QStringLiteral("SELECT 1 FROM AlbumID WHERE AlbumID = ?"), {m_secret}).isValid());
    else if (door == QLatin1String("rename"))
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT SubjectName FROM AlbumSubjectID WHERE SubjectID = ?"), {m_private}).toString(),
                 QStringLiteral("Renamed"));
    else if (door == QLatin1String("new album password"))
        QCOMPARE(FixtureScalar(m_fx->db(), QStringLiteral("SELECT group_concat(SubjectID) FROM ProtectedAlbumSubject WHERE AlbumID = ?"),
                                   {m_secret}).toString(),
                 QStringLiteral("0"));
    else if (door == QLatin1String("details"))
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT PicDesc FROM Photo WHERE PhotoID = ?"), {m_hidden.first()}).toString(),
                 QStringLiteral("changed"));
    else if (door == QLatin1String("paste into protected album"))
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT group_concat(SubjectName) FROM AlbumSubjectID WHERE AlbumID = ?"),
                                   {m_secret}).toString().split(QLatin1Char(',')).size(), 2);
    else if (door == QLatin1String("paste into protected subject"))
        QVERIFY(placesOf(QStringLiteral("sea1")).contains(QStringLiteral("%1/%2").arg(m_secret).arg(m_private)));

    // The effect alone is not enough: a moved or copied picture must not have lost its protection
    // on the way, so the state is compared with the pictures noted before the step.
    const QString problems = ProtectionCheck::problems(m_fx->db(), guarded);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    // A new run: every protected picture, wherever it went, is closed until its password is given.
    PageModel().passwords().clear();
    // Sand's pictures join the list where Sand was dragged into Secret, as they are now protected
    // too. After a delete of the subject or album the list is empty and the loop has nothing to
    // check.
    const QStringList moved = placesOf(QStringLiteral("HiddenPic"))
        + (door == QLatin1String("drag into protected album") ? placesOf(QStringLiteral("sea")) : QStringList());
    for (const QString &place : moved) {
        const QStringList ids = place.split(QLatin1Char('/'));
        QVERIFY2(!IsOpenInRun(ids.at(0).toInt(), ids.at(1).toInt()), qPrintable(place));
    }
}

// ---- a picture moved or pasted out of a protected subject -----------------------------------

void TestChangeGate::protectedPictureStaysProtected_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("moved") << "moved";
    QTest::newRow("copied and pasted") << "copied and pasted";
    QTest::newRow("cut and pasted") << "cut and pasted";
}

// Tries to bring one picture out of Private twice, first into open Sand, which must be refused
// with a message, then into Vault, which has a password of its own and must accept it. Both tries
// go through dropOn and the same explorer.
void TestChangeGate::protectedPictureStaysProtected()
{
    // The password is given: the user may see the picture, but it does not come out into the
    // open subject Sand; it may go into another protected subject.
    QFETCH(QString, how);
    openAlbum(true);
    if (QTest::currentTestFailed())
        return;
    answerPasswords(true);
    const qint32 path = m_picsPath;
    // Vault is added after openAlbum has opened the page, so the list of passwords has to be
    // filled again below before the program can know of this one.
    const qint32 vault = m_fx->addSubject(m_secret, QStringLiteral("Vault"), path);
    FixtureExecute(m_fx->db(), QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) VALUES (?, ?, ?)"),
                       {m_secret, vault, PasswordHash::hash(QStringLiteral("other"), 1000)});
    QVERIFY(FillPswdList(PageModel().passwords(), FixturePermit()).ok());
    // Opens Private for this run, so a refusal later cannot be put down to a password not given.
    // Vault is then tested with NoAsk, which shows no dialog, to be sure that it is still closed.
    QVERIFY(OpenOrAsk(m_secret, m_private));
    QVERIFY(OpenOrAsk(m_secret, vault, GateAsk::NoAsk) == false);

    auto form = openExplorer();
    QTreeWidget *left = Control<QTreeWidget>(form.get(), QStringLiteral("tvPhoto_0"));
    QTreeWidget *right = Control<QTreeWidget>(form.get(), QStringLiteral("tvPhoto_1"));
    const QString fileTag = QStringLiteral("P%1/%2/%3/%4").arg(m_secret).arg(m_private).arg(m_hidden.first()).arg(path);
    FillChildTree(QStringLiteral("S%1/%2").arg(m_secret).arg(m_private), right, form.get());
    QTreeWidgetItem *file = nodeTagged(right, fileTag);
    // The tags are gathered only for the failure message, so a missing file node shows what the
    // right tree held instead.
    QStringList tags;
    for (QTreeWidgetItem *node : TreeNodes(right))
        tags << NodeTag(node);
    QVERIFY2(file, qPrintable(fileTag + QLatin1Char(' ') + tags.join(QLatin1Char(','))));
    const QStringList before = placesOf(QStringLiteral("HiddenPic"));
    const ProtectionCheck::Guarded guarded = ProtectionCheck::guarded(m_fx->db());
    const qsizetype said0 = ModalSeam::history().size();
    // Brings HiddenPic1 to the subject with the given tag, by a drag or by the clipboard,
    // depending on the data row. A failed check inside leaves only this lambda.
    const auto dropOn = [&](const QString &subjectTag) {
        if (how == QLatin1String("moved")) {
            // The target shown first (its album opened, which lists it on the right), then the
            // file's subject listed again and the file dragged from there.
            QTreeWidgetItem *goal = nodeTagged(left, subjectTag);
            QVERIFY2(goal, qPrintable(subjectTag));
            const QPointF at = twipsOf(left, goal);
            FillChildTree(QStringLiteral("S%1/%2").arg(m_secret).arg(m_private), right, form.get());
            ExplorerTrees.DragTree = 1;
            // The file node is looked up again after each filling of the right tree; a node
            // pointer kept from an earlier filling may no longer exist.
            ExplorerTrees.SelNode[1] = nodeTagged(right, fileTag);
            QVERIFY(ExplorerTrees.SelNode[1]);
            // The drag began in the right tree (DragTree is 1) and ends on the left one, index 0,
            // at the point worked out before the right tree was filled again.
            form->tvPhoto_OLEDragDrop(0, float(at.x()), float(at.y()));
            return;
        }
        FillChildTree(QStringLiteral("S%1/%2").arg(m_secret).arg(m_private), right, form.get());
        // The copy or cut starts from the right tree. explorerCommand then sets MenuTree back to 0
        // for the paste onto the subject in the left tree.
        ExplorerTrees.MenuTree = 1;
        ExplorerTrees.SelNode[1] = nodeTagged(right, fileTag);
        form->postCommand(how.startsWith(QLatin1String("cut")) ? ExCut : ExCopy);
        FireTimer(form.get(), QStringLiteral("Timer1"));
        explorerCommand(form.get(), ExPaste, subjectTag);
    };
    dropOn(QStringLiteral("S%1/%2").arg(m_beach).arg(m_sand));
    const QString said = saidSince(said0);
    // The refusal has to be told to the user. If the drop had simply missed, the picture would be
    // in its place too, and the checks on the rows alone would not notice.
    QVERIFY2(said.contains(QLatin1String("protected by a password")), qPrintable(said));
    QString problems = ProtectionCheck::problems(m_fx->db(), guarded);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
    if (how.startsWith(QLatin1String("cut"))) {
        // The cut stays on the clipboard, and goes back when it is let go.
        QVERIFY(PutBackCut(ExplorerTrees, AlbumView.UserName, form.get()));
    }
    // All three pictures are in Private before, so equal lists mean that there are again three
    // rows and each names Private: no copy was added and the cut one came back.
    QCOMPARE(placesOf(QStringLiteral("HiddenPic")), before);

    // Into Vault, protected by another password, once that one is given too.
    WindowHooks::showPasswordDialog = [vault, this] {
        // This replaces the hook, so Vault's question is answered with "other" while Private stays
        // open from before. The driver is made inside the hook because it must be alive while the
        // modal dialog runs.
        ++m_asked;
        DialogDriver driver(QStringLiteral("frmPassword"),
                            {[](QWidget *f) { Control<QLineEdit>(f, QStringLiteral("txtPswd_0"))->setText(QStringLiteral("other")); },
                             [](QWidget *f) { Control<QPushButton>(f, QStringLiteral("cmdOK"))->click(); }});
        return ShowPasswordDialog(true);
    };
    const qsizetype said1 = ModalSeam::history().size();
    dropOn(QStringLiteral("S%1/%2").arg(m_secret).arg(vault));
    // Checked with contains and not by equal lists, as the data rows end differently: after a copy
    // the picture is in both Private and Vault, after a move or cut in Vault.
    QVERIFY2(placesOf(QStringLiteral("HiddenPic")).contains(QStringLiteral("%1/%2").arg(m_secret).arg(vault)),
             qPrintable(saidSince(said1)));
    problems = ProtectionCheck::problems(m_fx->db(), guarded);
    QVERIFY2(problems.isEmpty(), qPrintable(problems));
}

// ---- password rows go with their rows ---------------------------------------------------------

void TestChangeGate::deletedOrMovedAwayLeavesNoPasswordBehind()
{
    // A subject protected on its own is cut (its password given), the cut pasted into Beach,
    // then the clipboard let go: one password row is left, naming the pasted subject.
    openAlbum(true);
    if (QTest::currentTestFailed())
        return;
    // The password is given, since this test is about what the cut and the paste do with the
    // password row, not about the question.
    answerPasswords(true);
    auto form = openExplorer();
    explorerCommand(form.get(), ExCut, QStringLiteral("S%1/%2").arg(m_secret).arg(m_private));
    // While the cut waits, its password row waits with it.
    QCOMPARE(FixtureScalar(m_fx->db(), QStringLiteral("SELECT COUNT(*) FROM ProtectedAlbumSubject")).toInt(), 1);
    explorerCommand(form.get(), ExPaste, QStringLiteral("A%1").arg(m_beach));
    // Two steps let the clipboard go: the explorer's own record of it first, then the stored
    // clipboard rows of the user.
    ForgetTreeClipboard(ExplorerTrees, AlbumView.UserName, form.get());
    qint16 err = 0;
    QString message;
    ClearClipboard(err, AlbumView.UserName, message);
    QCOMPARE(err, qint16(0));
    const RecordsetPtr rows = FixtureQuery(m_fx->db(), QStringLiteral("SELECT AlbumID, SubjectID FROM ProtectedAlbumSubject"));
    QStringList left;
    for (; !rows->eof(); rows->moveNext())
        left << QStringLiteral("%1/%2").arg(rows->field(0).toInt()).arg(rows->field(1).toInt());
    const QStringList places = placesOf(QStringLiteral("HiddenPic"));
    // All three pictures must have come through; they are in the one pasted subject, so the first
    // entry stands for the place of all.
    QCOMPARE(places.size(), 3);
    // Comparing the whole list proves two things at once: the pasted subject has its password row,
    // and no row is left that names the old place in Secret.
    QCOMPARE(left, QStringList{places.first()});
    // The pasted subject opens with the password that was given for it in this run.
    const QStringList ids = places.first().split(QLatin1Char('/'));
    QVERIFY(IsOpenInRun(ids.at(0).toInt(), ids.at(1).toInt()));
}

// ---- Find -------------------------------------------------------------------------------------

void TestChangeGate::findSaysTheSameForClosedAsForNothing_data()
{
    QTest::addColumn<QString>("word");
    QTest::newRow("a word only closed notes hold") << "hushed";
    QTest::newRow("a word nothing holds") << "zebra";
}

// Both words must end in the same way. "hushed" stands in the notes of the closed pictures and
// "zebra" in none, and a different message or a password question would tell the user that closed
// notes hold the word.
void TestChangeGate::findSaysTheSameForClosedAsForNothing()
{
    QFETCH(QString, word);
    openAlbum(false);
    if (QTest::currentTestFailed())
        return;
    // No question is expected. Should one come, it is cancelled and counted, and the last check
    // fails.
    answerPasswords(false);
    // Restores the form hook. It is called before the first check below, because a failed check
    // leaves the function at once.
    const auto formsBack = [was = WindowHooks::showForm] { WindowHooks::showForm = was; };
    WindowHooks::showForm = [](const QString &name, QWidget *owner) { return ShowFormModal(name, owner); };
    const qsizetype said0 = ModalSeam::history().size();
    // The whole dialog is one step: once OK is clicked, the dialog either closes with a result or
    // stays. The visibility test keeps Cancel from being pressed on a dialog that has already
    // closed.
    DialogDriver driver(QStringLiteral("frmSearch"), {[word](QWidget *dialog) {
                            Control<QCheckBox>(dialog, QStringLiteral("chkNotes"))->setChecked(true);
                            Control<QLineEdit>(dialog, QStringLiteral("txtNoteStr"))->setText(word);
                            Control<QPushButton>(dialog, QStringLiteral("cmdOK"))->click();
                            // "No records found": the dialog stays; Cancel ends the search.
                            if (dialog->isVisible())
                                Control<QPushButton>(dialog, QStringLiteral("cmdCancel"))->click();
                        }});
    // Posting only queues the command; firing Timer4 runs it, and that call returns once the
    // dialog is closed. The driver therefore has to exist before this point.
    PostViewerCommand(VcSearch);
    FireTimer(m_page, QStringLiteral("Timer4"));
    formsBack();
    const QString said = saidSince(said0);
    QVERIFY2(said.contains(QLatin1String("No records found")), qPrintable(said));
    QCOMPARE(m_asked, 0);
}

// ---- the outline --------------------------------------------------------------------------------

void TestChangeGate::outlineAsksBeforeOpeningAClosedAlbum_data()
{
    QTest::addColumn<bool>("give");
    QTest::newRow("cancelled") << false;
    QTest::newRow("given") << true;
}

void TestChangeGate::outlineAsksBeforeOpeningAClosedAlbum()
{
    // The user opens album Secret's node in the outline (its button, or the Right key): its
    // subjects are listed only once its password is given.
    QFETCH(bool, give);
    openAlbum(false);
    if (QTest::currentTestFailed())
        return;
    answerPasswords(give);
    QTreeWidget *outline = Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0"));
    QTreeWidgetItem *secret = nodeTagged(outline, QStringLiteral("A%1").arg(m_secret));
    // The node must start closed, since expanding a node that is already open sends no signal and
    // so would ask nothing.
    QVERIFY(secret && !secret->isExpanded());
    // Expanding the node asks at once, within this call. With the question cancelled the node must
    // be closed again afterwards, and its picture has to agree with that state.
    secret->setExpanded(true);
    QCOMPARE(m_asked, 1);
    QCOMPARE(secret->isExpanded(), give);
    QCOMPARE(NodeImage(secret), give ? QStringLiteral("open") : QStringLiteral("closed"));
}

void TestChangeGate::outlinePopupOnlyOnceOpened_data()
{
    QTest::addColumn<bool>("give");
    QTest::newRow("question cancelled: no popup") << false;
    QTest::newRow("password given: the popup") << true;
}

void TestChangeGate::outlinePopupOnlyOnceOpened()
{
    // The right button on subject Private in the outline asks for its password first.
    QFETCH(bool, give);
    // The password is on Private alone, so opening Secret's node to reach the subject asks
    // nothing, and the single question counted below belongs to the right click.
    openAlbum(true);
    if (QTest::currentTestFailed())
        return;
    answerPasswords(give);
    QTreeWidget *outline = Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_0"));
    QTreeWidgetItem *secret = nodeTagged(outline, QStringLiteral("A%1").arg(m_secret));
    QVERIFY(secret);
    secret->setExpanded(true);
    QTreeWidgetItem *node = nodeTagged(outline, QStringLiteral("S%1/%2").arg(m_secret).arg(m_private));
    QVERIFY(node);
    // Answers the menu with 0 instead of showing it, so the test does not wait for a choice. The
    // request is still recorded, and that is what is counted.
    ModalSeam::setHandler(QStringLiteral("Sel_Menu"), [](const ModalRequest &, const std::function<int()> &) { return 0; });
    const QPointF at = twipsOf(outline, node);
    m_page->tvPhoto_MouseDown(0, 2, 0, float(at.x()), float(at.y()));
    // One question in both rows, no matter the answer. The menu is requested once after the
    // password and not at all after a cancel.
    QCOMPARE(m_asked, 1);
    QCOMPARE(ModalRequestsOf(QStringLiteral("Sel_Menu")).size(), give ? 1 : 0);
}

// ---- what is kept private ---------------------------------------------------------------------

void TestChangeGate::keptPrivateByTheFile_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("openRow"); // shown through Beach's row (else without a row)
    QTest::addColumn<bool>("kept");
    QTest::newRow("a file only Beach names") << "sea1.jpg" << true << false;
    QTest::newRow("a file Private names too, shown through Beach") << "HiddenPic1.jpg" << true << true;
    QTest::newRow("a protected file shown by its path alone") << "HiddenPic2.jpg" << false << true;
    QTest::newRow("an open file shown by its path alone") << "sea2.jpg" << false << false;
}

void TestChangeGate::keptPrivateByTheFile()
{
    // One answer for one file, whichever window shows it and through whichever row: a picture
    // that a protected subject holds is kept private wherever it is shown, its password given or not.
    QFETCH(QString, file);
    QFETCH(bool, openRow);
    QFETCH(bool, kept);
    openAlbum(true);
    if (QTest::currentTestFailed())
        return;
    // Gives HiddenPic1.jpg a second row, in Beach, so that one file is named by an open subject
    // and a protected one. The protected one must decide, even when the file is reached through
    // the open row.
    if (openRow && file.startsWith(QLatin1String("Hidden")))
        m_fx->addPhoto(m_beach, m_sand, file, QDate(2010, 7, 9), QTime(10, 0), m_picsPath, 30);
    // Empties the passwords given in this run, so the first pass starts with Private closed; the
    // second gives the password and must get the same answer.
    PageModel().passwords().clear();
    for (const bool given : {false, true}) {
        if (given) {
            answerPasswords(true);
            QVERIFY(OpenOrAsk(m_secret, m_private));
        }
        // The file is named in two ways: by folder and name, with a row or with 0/0 for none, and
        // by its full path alone. Both must give the same answer, or a file could be private in
        // one window and not in another.
        QCOMPARE(IsKeptPrivate(openRow ? m_beach : 0, openRow ? m_sand : 0, QStringLiteral("Pics/"), file), kept);
        QCOMPARE(IsKeptPrivate(0, 0, QString(), m_fx->path(QStringLiteral("Pics/") + file)), kept);
    }
}

// ---- a new password -----------------------------------------------------------------------------

void TestChangeGate::settlePage()
{
    // One timer's work may start another, so rounds repeat until one passes in which nothing
    // fires. Ten rounds are the limit, so timers that keep starting each other cannot hang the
    // test.
    for (int i = 0; i < 10; ++i) {
        bool fired = false;
        // FireTimer stands before the || on purpose: with fired in front, a timer that had fired
        // would keep the next ones from being called in that round.
        for (const char *name : {"Timer4", "Timer1"})
            fired = FireTimer(m_page, QLatin1String(name)) || fired;
        fired = FireTimer(m_main.get(), QStringLiteral("Timer1")) || fired;
        if (!fired)
            break;
    }
    loadToEnd();
}

// What the page shows: its title, file line, file list, its cells' files and its current item.
QString TestChangeGate::pageShows()
{
    // Everything is joined into one text, so a single search for a file name covers the title,
    // file line, list, cells and current item together. It shows where a name is still kept, not
    // only whether a picture is painted.
    QStringList out{Control<QLabel>(m_page, QStringLiteral("lblTitle"))->text(), fileLine()->text()};
    for (QTreeWidgetItem *node : TreeNodes(Control<QTreeWidget>(m_page, QStringLiteral("tvPhoto_1"))))
        out << node->text(0);
    for (int cell = 0; cell < AlbumView.PicsPerPage; ++cell) {
        // Cells without a loaded picture are skipped, because at() is only meant for those that
        // exist.
        if (m_page->Image1().isLoaded(cell))
            out << m_page->Image1().at(cell)->fileName();
    }
    out << PageModel().current().PicName.raw();
    return out.join(QLatin1Char('|'));
}

void TestChangeGate::newPasswordOpensNothing_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<bool>("movie"); // the page shows a movie playing
    QTest::newRow("the album the page shows") << "A" << false;
    QTest::newRow("the subject the page shows") << "S" << false;
    QTest::newRow("the album whose movie plays") << "A" << true;
    QTest::newRow("the subject whose movie plays") << "S" << true;
}

// Protects the album or subject on show by way of the real menu command and dialog, then requires
// that the page has let go of everything from it. The new password counts as not yet given, though
// the user has just typed it.
void TestChangeGate::newPasswordOpensNothing()
{
    // The page shows Beach's Sand; the user protects it (Album > Set and Unset Password
    // Protection). Nothing asks for the password just set, and nothing of Sand stays shown.
    QFETCH(QString, level);
    QFETCH(bool, movie);
    openAlbum(false, movie);
    if (QTest::currentTestFailed())
        return;
    // A question for the new password would be a failure. It would be cancelled and counted, and
    // m_asked is compared with 0 at the end.
    answerPasswords(false);
    settlePage();
    // The players of the page that show something: a file, or a play bar.
    const auto playersShown = [this] {
        QStringList shown;
        for (const int cell : m_page->MP1().indexes()) {
            const MediaView *player = m_page->MP1().at(cell);
            // A player counts as shown if it is visible within the page or still holds a file, so
            // one that is hidden but keeps its movie is found too. For cell 0 the entry is "0:",
            // the file and, where there is one, the note on its play bar.
            if (player->isVisibleTo(m_page) || !player->fileName().isEmpty())
                shown << QStringLiteral("%1:%2%3").arg(cell).arg(player->fileName(),
                                                           player->showControls() ? QStringLiteral(" with its play bar") : QString());
        }
        return shown.join(QLatin1Char(','));
    };
    // Makes sure that the page shows the file before the step. Otherwise the later check that
    // nothing is shown could pass on a page that was empty from the start.
    if (movie) {
        QVERIFY2(pageShows().contains(QLatin1String("sea0.avi")), qPrintable(pageShows()));
        QVERIFY2(playersShown().contains(QLatin1String("sea0.avi")), qPrintable(playersShown()));
    } else {
        QVERIFY2(pageShows().contains(QLatin1String("sea1.jpg")), qPrintable(pageShows()));
    }
    // The level and the node key have to agree, as together they tell the dialog whether it
    // protects Beach as a whole ("A") or Sand alone ("S").
    AlbumView.Pos.SelLevel = level;
    SelNodeKey = level == QLatin1String("A") ? QStringLiteral("A%1").arg(m_beach)
                                             : QStringLiteral("S%1/%2").arg(m_beach).arg(m_sand);
    // A guard restores the hook here because several checks follow, and each returns from the
    // function when it fails.
    const auto formsBack = qScopeGuard([was = WindowHooks::showForm] { WindowHooks::showForm = was; });
    WindowHooks::showForm = [](const QString &name, QWidget *owner) { return ShowFormModal(name, owner); };
    DialogDriver driver(QStringLiteral("frmPassword"),
                        {[](QWidget *f) { Control<QLineEdit>(f, QStringLiteral("txtPswd_0"))->setText(QStringLiteral("sand")); },
                         [](QWidget *f) { Control<QLineEdit>(f, QStringLiteral("txtPswd_1"))->setText(QStringLiteral("sand")); },
                         [](QWidget *f) { Control<QPushButton>(f, QStringLiteral("cmdOK"))->click(); }});
    PostViewerCommand(VcPasswords, m_page);
    FireTimer(m_page, QStringLiteral("Timer4"));
    QVERIFY(driver.done());
    // Subject 0 asks about the album as a whole, as in the password rows. This proves that the
    // dialog stored something before the page is looked at.
    QVERIFY(IsProtected(m_beach, level == QLatin1String("A") ? 0 : m_sand));
    // The page empties through posted work, so it has to settle before it is read; read earlier,
    // it could still name the old files.
    settlePage();
    QCOMPARE(m_asked, 0);
    const QString shown = pageShows();
    // The prefix "sea" covers the movie sea0.avi and both pictures, in whatever part of the page
    // one might remain.
    QVERIFY2(!shown.contains(QLatin1String("sea")), qPrintable(shown));
    // The movie stopped and its player, play bar and all, went with it.
    QVERIFY2(playersShown().isEmpty(), qPrintable(playersShown()));
}

// ---- the engine refuses a row write no gate allowed ------------------------------------------

// The table named as a program might name it: only the engine sees the name it resolves.
#define PICTURE_ROWS "Photo"

// The expected number depends on the kind of statement: 3108 for an update, 3107 for an insert or
// replace, 3109 for a delete and 3112 for reading the passwords. The spellings of the Photo update
// vary while the number stays the same, so a check that only searched the SQL text for the table's
// name would fail here.
void TestChangeGate::rowWritesNeedThePermit_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<int>("number");
    const QString table = QStringLiteral("Photo");
    QTest::newRow("plain update") << QStringLiteral("UPDATE Photo SET PicDesc = 'x'") << 3108;
    QTest::newRow("table through arg()") << QStringLiteral("UPDATE %1 SET PicDesc = 'x'").arg(table) << 3108;
    QTest::newRow("table through a macro") << QStringLiteral("UPDATE " PICTURE_ROWS " SET PicDesc = 'x'") << 3108;
    QTest::newRow("table in brackets") << QStringLiteral("UPDATE [Photo] SET PicDesc = 'x'") << 3108;
    QTest::newRow("schema named") << QStringLiteral("UPDATE main.Photo SET PicDesc = 'x'") << 3108;
    QTest::newRow("quoted, other case, next line") << QStringLiteral("UPDATE\n  \"pHoTo\"\n  SET PicDesc = 'x'") << 3108;
    QTest::newRow("pieces joined") << QStringLiteral("UPDATE Ph") + QStringLiteral("oto SET SeqNo = 2") << 3108;
    // The statement begins with WITH and not UPDATE, so its first word does not show that it
    // writes.
    QTest::newRow("behind a with clause") << QStringLiteral("WITH t AS (SELECT 1) UPDATE Photo SET SeqNo = 3") << 3108;
    QTest::newRow("subject added") << QStringLiteral("INSERT INTO AlbumSubjectID (AlbumID, AlbumName, SubjectName) "
                                                    "VALUES (1, 'Beach', 'New')")
                                   << 3107;
    QTest::newRow("album deleted") << QStringLiteral("DELETE FROM AlbumID") << 3109;
    QTest::newRow("password replaced") << QStringLiteral("REPLACE INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) "
                                                        "VALUES (1, 0, 'x')")
                                       << 3107;
    QTest::newRow("passwords read") << QStringLiteral("SELECT Password FROM ProtectedAlbumSubject") << 3112;
    // Counting the password rows gives no password away, yet it is refused as well, even when it
    // is nested inside a read of Photo, which is allowed by itself.
    QTest::newRow("passwords counted in a subquery")
        << QStringLiteral("SELECT (SELECT count(*) FROM ProtectedAlbumSubject) FROM Photo") << 3112;
}

// Runs each statement without a permit and expects the error number, a message and unchanged rows.
// It then repeats the statement on another thread while this one holds a permit.
void TestChangeGate::rowWritesNeedThePermit()
{
    QFETCH(QString, sql);
    QFETCH(int, number);
    makeAlbumFolder();
    if (QTest::currentTestFailed())
        return;
    const qint32 album = m_fx->addAlbum(QStringLiteral("Beach"));
    const qint32 subject = m_fx->addSubject(album, QStringLiteral("Sand"), 0);
    m_fx->addPhoto(album, subject, QStringLiteral("sea.jpg"), QDate(2010, 7, 7), QTime(9, 0), 0, 1);
    FixtureExecute(m_fx->db(), QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) VALUES (?, 0, ?)"),
                   {album, PasswordHash::hash(Password, 1000)});
    const QStringList before = dumpAll(m_fx->db());

    // Zero means that no error came, so a statement that is let through fails the comparison with
    // the expected number.
    int refused = 0;
    QString said;
    try {
        // Runs through PhotoDb(), the connection the program itself uses. The set-up above goes
        // through the fixture instead, as its insert into the password table would be refused
        // here.
        PhotoDb().execute(sql);
    } catch (const DbError &e) {
        refused = e.number();
        said = e.text();
    }
    QCOMPARE(refused, number);
    QVERIFY2(said.contains(QLatin1String("gate")) && said.contains(QLatin1String("Nothing was changed")), qPrintable(said));
    QCOMPARE(dumpAll(m_fx->db()), before);
    // Reading the album's rows needs nothing.
    QCOMPARE(PhotoDb().scalar(QStringLiteral("SELECT count(*) FROM Photo")).toInt(), 1);
    QCOMPARE(PhotoDb().scalar(QStringLiteral("SELECT PicName FROM main.[Photo] WHERE SubjectID = ?"), {subject}).toString(),
             QStringLiteral("sea.jpg"));
    // The permit is the thread's own: one held here lets no other thread's statement through.
    {
        // Held for the whole block, so it is still in force on this thread while the worker runs
        // its statement.
        const ChangePermit permit = FixturePermit();
        int elsewhere = 0;
        const QString path = PhotoDb().path();
        std::thread worker([&] {
            // The worker opens its own connection from a path read beforehand on this thread. The
            // error has to be caught inside, since an exception that leaves a thread's function
            // ends the program.
            try {
                const DatabasePtr own = Database::open(path, false, false);
                own->execute(sql);
            } catch (const DbError &e) {
                elsewhere = e.number();
            }
        });
        // Joining first means that the worker has finished writing elsewhere before it is read
        // here.
        worker.join();
        QCOMPARE(elsewhere, number);
    }
    QCOMPARE(dumpAll(m_fx->db()), before);
}

// A statement kept across calls (a cursor's, one prepared once for many runs) is checked when it
// runs as well: one prepared under a permit runs again only under one.
void TestChangeGate::keptStatementsNeedThePermitToo()
{
    makeAlbumFolder();
    if (QTest::currentTestFailed())
        return;
    const qint32 album = m_fx->addAlbum(QStringLiteral("Beach"));
    const qint32 subject = m_fx->addSubject(album, QStringLiteral("Sand"), 0);
    const qint32 photo = m_fx->addPhoto(album, subject, QStringLiteral("sea.jpg"), QDate(2010, 7, 7), QTime(9, 0), 0, 1);
    const auto noteOf = [&] {
        return PhotoDb().scalar(QStringLiteral("SELECT PicDesc FROM Photo WHERE PhotoID = ?"), {photo}).toString();
    };
    // Writes one note through an open cursor and returns 0, or the number of the error. It moves
    // to the first row each time, and as the table has a single row, that is the photo noteOf
    // reads.
    const auto writeThroughCursor = [&](const RecordsetPtr &cursor, const QString &note) {
        try {
            cursor->moveFirst();
            cursor->edit();
            cursor->setField(QStringLiteral("PicDesc"), note);
            cursor->update();
            return 0;
        } catch (const DbError &e) {
            // A refused update leaves the edit pending, so it is cancelled to let the same cursor
            // be used again later. An error from the cancel itself is dropped, and the number
            // returned stays that of the refusal.
            try {
                cursor->cancelUpdate();
            } catch (const DbError &) {
            }
            return e.number();
        }
    };
    // Opened without a permit, as opening and reading the table needs none; only the write is
    // checked.
    const RecordsetPtr cursor = PhotoDb().openTable(QStringLiteral("Photo"));
    {
        // The inner block ends the permit while the cursor lives on, which sets up the case under
        // test: the same cursor, now without a permit.
        const ChangePermit permit = FixturePermit();
        QCOMPARE(writeThroughCursor(cursor, QStringLiteral("allowed")), 0);
    }
    QCOMPARE(noteOf(), QStringLiteral("allowed"));
    QCOMPARE(writeThroughCursor(cursor, QStringLiteral("not allowed")), 3108);
    QCOMPARE(noteOf(), QStringLiteral("allowed"));

    // Declared outside the block so that the statement outlives the permit under which it was
    // prepared and first run.
    std::unique_ptr<PreparedStatement> kept;
    {
        const ChangePermit permit = FixturePermit();
        kept = std::make_unique<PreparedStatement>(PhotoDb(), QStringLiteral("UPDATE Photo SET PicDesc = ? WHERE PhotoID = ?"));
        QCOMPARE(kept->run({QStringLiteral("kept"), photo}), 1);
    }
    int refused = 0;
    try {
        kept->run({QStringLiteral("kept, not allowed"), photo});
    } catch (const DbError &e) {
        refused = e.number();
    }
    // Only the refusal is required here, not a certain number, unlike the cursor's 3108. The note
    // read next proves that the refused run changed nothing.
    QVERIFY(refused != 0);
    QCOMPARE(noteOf(), QStringLiteral("kept"));
    // Under a permit again, the same statement runs.
    const ChangePermit permit = FixturePermit();
    // A refusal must not spoil what was refused: the prepared statement and the cursor both work
    // again under this new permit, which lasts to the end of the function.
    QCOMPARE(kept->run({QStringLiteral("kept again"), photo}), 1);
    QCOMPARE(writeThroughCursor(cursor, QStringLiteral("cursor again")), 0);
    QCOMPARE(noteOf(), QStringLiteral("cursor again"));
}

// Supplies main() with an application object, which the real windows need. The moc file is
// included below because the class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TestChangeGate)
#include "tst_changegate.moc"
