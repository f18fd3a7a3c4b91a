// The explorer dialog and the tree edits over a small album: delete, cut, copy and the put-back
// of an unpasted cut, the dialog's opening in Open and Explorer modes, the Notes box, the
// attach picker's cover picture, the layout on resize and screenshots of the four modes; the
// explorer's command timer and its tree events (clicks, expand and collapse, the Delete key,
// label edits, drag-and-drop moves and the tree popup).

#include "CurrentItemWrites.h"
#include "ThreadClock.h"
#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "PagePosts.h"
#include "StandInMainWindow.h"
#include "StandInPhotoForm.h"
#include "WindowHookDoubles.h"
#include "WindowStretch.h"

#include "data/AlbumPageModel.h"
#include "data/Commands.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "data/NodeKey.h"
#include "runtime/Posting.h"
#include "runtime/WindowHooks.h"
#include "organise/frmCopyImages.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "shell/FormMakers.h"
#include "tree/SubTreeView.h"
#include "tree/TreeForms.h"
#include "tree/TreeImages.h"
#include "tree/frmDropMenu.h"
#include "tree/frmSelect.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTest>
#include <QTreeWidget>

#include <memory>

#include <sqlite3.h>

namespace {

// Keeps the texts of requests of kind "msg" from the seam's history, in the order they came, so
// menus, form dialogs and the "system" box are left out. Tests that judge one step call
// ModalSeam::reset() just before it, or they would also read the messages of their own
// preparation.
QStringList messages()
{
    QStringList out;
    for (const ModalRequest &request : ModalSeam::history()) {
        if (request.kind == QLatin1String("msg"))
            out << request.text;
    }
    return out;
}

// Walks the tree's nodes and returns the first whose tag equals the given one, or nullptr. Tests
// use nullptr as proof that a node has gone, and look a node up again after a refill, because a
// refilled tree has new items and the old pointers are dead.
QTreeWidgetItem *nodeTagged(const QTreeWidget *tree, const QString &tag)
{
    for (QTreeWidgetItem *node : TreeNodes(tree)) {
        if (NodeTag(node) == tag)
            return node;
    }
    return nullptr;
}

// For SQL that gives a single number, such as a COUNT. QVariant::toInt() yields 0 for anything
// that is not a number, so a query for text does not belong here.
int rows(AlbumFixture &album, const QString &sql)
{
    return album.db().scalar(sql).toInt();
}

// Index 0 is the left tree with the collection, its albums and their subjects; index 1 is the
// right list of subjects or files. The same index picks the entry in ExplorerTrees.SelNode and
// ClipNode and goes to the form's tvPhoto_ methods. It rests on the object names tvPhoto_0 and
// tvPhoto_1.
QTreeWidget *treeOf(QWidget *form, int index)
{
    return form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_%1").arg(index));
}

// Posts an explorer command as a popup item does and fires the timer once.
bool runCommand(frmSelect *form, qint16 code)
{
    // Posting only leaves the command pending; Timer1's tick carries it out. The node it works on
    // comes from ExplorerTrees.MenuTree and SelNode, so a test has to set those before it calls
    // this.
    form->postCommand(code);
    return FireTimer(form, QStringLiteral("Timer1"));
}

// Delivers a drag of data entering the tree and dropping onto node, in the middle of its row.
void dropOnto(QTreeWidget *tree, QTreeWidgetItem *node, const QMimeData &data)
{
    // visualItemRect answers in viewport coordinates, and both events go to the viewport, so no
    // mapping is needed. A node under a closed parent has no rectangle and the point would miss
    // it; that is why drop tests start from shownExplorer(), which opens all the albums.
    const QPoint at = tree->visualItemRect(node).center();
    // The drag enters the tree before it drops there, as a real drag does.
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers at once and leaves the event with the caller, which fits an event on the
    // stack. When this function returns the drop has been handled, and the caller can look at the
    // result straight away.
    QCoreApplication::sendEvent(tree->viewport(), &enter);
    QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &drop);
}

// Every node of a tree as "tag=text", in order.
QStringList treeText(const QTreeWidget *tree)
{
    // A snapshot to compare before and after an action: it shows a changed label, key, order or
    // number of nodes. For subject 3 of album 2 the entry would be "S2/3=Garden". Selection,
    // pictures and open or closed state are not in it.
    QStringList out;
    for (QTreeWidgetItem *node : TreeNodes(tree))
        out << NodeTag(node) + QLatin1Char('=') + node->text(0);
    return out;
}

// The label editor open on tree, or nullptr.
QLineEdit *openEditor(const QTreeWidget *tree)
{
    // The view keeps its editor as a child widget, and one that has been closed can linger hidden
    // until the event loop deletes it, hence the test for visibility. A widget in a window that
    // was never shown is not visible either, so callers need an explorer on the screen.
    for (QLineEdit *editor : tree->findChildren<QLineEdit *>()) {
        if (editor->isVisible())
            return editor;
    }
    return nullptr;
}

// Direct children only, in tree order. The loop condition accepts a null node and gives an empty
// list, so a node that was not found fails the comparison instead of crashing the test.
QStringList childTexts(const QTreeWidgetItem *node)
{
    QStringList out;
    for (int i = 0; node && i < node->childCount(); ++i)
        out << node->child(i)->text(0);
    return out;
}

} // namespace

// Each test runs between init() and cleanup() on a fresh album. It opens an explorer, points the
// shared ExplorerTrees at a node, and then calls a tree function, fires the command timer or sends
// real events. The outcome is read in up to three places: the nodes of the two trees, the rows of
// the database, and the requests and calls recorded by ModalSeam and the window hooks. The globals
// are shared by all the tests, so the order set up, act, check matters within a test.
class TestExplorer : public QObject
{
    Q_OBJECT

private:
    // Made anew by init() and dropped by cleanup(). The explorers are local to the test functions,
    // so they are gone before their album is.
    std::unique_ptr<AlbumFixture> m_album;
    // The keys the fixture gave out in init(), valid for the running test. Data functions run
    // before init(), so their rows cannot use these; they hold names or a "%1", which the test
    // body turns into tags.
    qint32 m_beach = 0, m_home = 0, m_sand = 0, m_garden = 0, m_shells = 0;

    // Calls the activation by hand, which fills the trees and takes over the page's position
    // without a window on the screen. Whatever steers the opening, such as ExplorerMode,
    // PickerMode or AlbumView.Pos, must therefore be set before this call.
    std::unique_ptr<frmSelect> openExplorer()
    {
        auto form = std::make_unique<frmSelect>();
        form->Form_Activate();
        return form;
    }

    // An explorer on the screen, every album opened, so that drops find their nodes.
    std::unique_ptr<frmSelect> shownExplorer()
    {
        auto form = openExplorer();
        form->show();
        const QSignalBlocker quiet(treeOf(form.get(), 0)); // no Expand events: the right tree stays
        // The blocker holds back the tree's own signals, not the expansion itself. It ends with
        // this function, so the returned explorer reacts to expanding and collapsing again.
        treeOf(form.get(), 0)->expandAll();
        return form;
    }

    // Turns a short name into a node's tag: C0/0 for the collection, A and the album's key, or S
    // with the album's and the subject's keys, as in "S1/2" for subject 2 of album 1. Any other
    // name comes back unchanged, so a data row can hold a file name such as "b.jpg"; that equals
    // no album's or subject's tag, and the caller finds the file by its text.
    QString tagOf(const QString &name) const
    {
        if (name == QLatin1String("root"))
            return QStringLiteral("C0/0");
        if (name == QLatin1String("beach"))
            return QStringLiteral("A%1").arg(m_beach);
        if (name == QLatin1String("home"))
            return QStringLiteral("A%1").arg(m_home);
        if (name == QLatin1String("sand"))
            return QStringLiteral("S%1/%2").arg(m_beach).arg(m_sand);
        if (name == QLatin1String("shells"))
            return QStringLiteral("S%1/%2").arg(m_beach).arg(m_shells);
        if (name == QLatin1String("garden"))
            return QStringLiteral("S%1/%2").arg(m_home).arg(m_garden);
        return name;
    }

    // The right tree listing Garden's files (a.jpg, b.jpg).
    QTreeWidget *listGarden(frmSelect *form)
    {
        // Clicking the subject is what fills the right tree, so file nodes must be looked up after
        // this call. The click also moves the selection and the preview, which matters to tests
        // that count hook calls.
        TreeNodeClick(ExplorerTrees, 0, nodeTagged(treeOf(form, 0), tagOf(QStringLiteral("garden"))));
        return treeOf(form, 1);
    }

    // A snapshot of the subject and photo rows as one string, used to show that a refused action
    // changed nothing. The inner ORDER BY fixes the order by key, so a row that was merely
    // rewritten compares equal. If keys count from 1, the first half reads
    // "1/1/Sand;1/2/Shells;2/3/Garden". Album names and a photo's AlbumID are not in it and need a
    // check of their own.
    QString layoutOfRows()
    {
        return m_album->db()
            .scalar(QStringLiteral("SELECT group_concat(AlbumID || '/' || SubjectID || '/' || SubjectName, ';') "
                                   "FROM (SELECT * FROM AlbumSubjectID ORDER BY SubjectID)"))
            .toString()
            + QLatin1Char('|')
            + m_album->db()
                  .scalar(QStringLiteral("SELECT group_concat(PhotoID || '/' || SubjectID || '/' || PicName, ';') "
                                         "FROM (SELECT * FROM Photo ORDER BY PhotoID)"))
                  .toString();
    }

private slots:
    // Gives each test the same album: Beach with Sand (a.jpg) and the empty Shells, and Home with
    // Garden (a.jpg and b.jpg). That makes 2 albums, 3 subjects and 3 photos over 2 picture files,
    // and the counts in the tests below are worked out from these numbers.
    void init()
    {
        ResetGlobals();
        ModalSeam::reset();
        // From here calls meant for the other windows are recorded instead of carried out, so a
        // test can read them with WindowHookCalls(). Some tests put their own function into a hook
        // afterwards; cleanup() restores the hooks for both cases.
        RecordWindowHooks();
        m_album = std::make_unique<AlbumFixture>();
        // A failure here ends init(), and Qt Test then skips the test function, so no test runs on
        // half an album.
        QVERIFY2(m_album->ok(), qPrintable(m_album->error()));
        AlbumView.UserName = QStringLiteral("tester");
        // Message boxes get the answer 1, which is Yes to a question, so no test stops at a box.
        // Tests that reset the seam and still expect a box set this again or queue a single
        // answer.
        ModalSeam::setAutoAnswer(true, 1);
        const qint32 path = m_album->addPath(QStringLiteral("Pics/"));
        m_album->writePicture(QStringLiteral("Pics/a.jpg"));
        m_album->writePicture(QStringLiteral("Pics/b.jpg"));
        m_beach = m_album->addAlbum(QStringLiteral("Beach"));
        m_sand = m_album->addSubject(m_beach, QStringLiteral("Sand"), path);
        m_shells = m_album->addSubject(m_beach, QStringLiteral("Shells"), path);
        m_home = m_album->addAlbum(QStringLiteral("Home"));
        m_garden = m_album->addSubject(m_home, QStringLiteral("Garden"), path);
        // a.jpg is listed in both Sand and Garden from one file on disk. This gives dragRules a
        // target that already holds the dragged name, while b.jpg stands in Garden alone and can
        // move freely.
        m_album->addPhoto(m_beach, m_sand, QStringLiteral("a.jpg"), QDate(2004, 3, 5), QTime(12, 0), path, 7, "sunny");
        m_album->addPhoto(m_home, m_garden, QStringLiteral("a.jpg"), QDate(2005, 6, 1), QTime(9, 30), path, 3,
                          QStringLiteral("roses"));
        m_album->addPhoto(m_home, m_garden, QStringLiteral("b.jpg"), QDate(2005, 6, 2), QTime(10, 0), path, 4,
                          QStringLiteral("tulips"));
    }

    // Runs after a failed test too. A failing QCOMPARE or QVERIFY returns from the test at once,
    // so flags that a test sets are put back here and not at its end, where the line might not be
    // reached.
    void cleanup()
    {
        ExplorerOpen = false;
        ExplorerMode = PickerMode = AttachPictureMode = false;
        RestoreWindowHooks();
        m_album.reset();
        ModalSeam::reset();
    }

    void deleteRefusalsAndQuestions_data()
    {
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("message");
        QTest::newRow("root") << "C0/0" << "You cannot delele this Collection Album.";
        // The album's key is not known yet when the rows are made, so the tag keeps its "%1" for
        // the test to fill in. The messages are compared letter for letter with what the dialog
        // shows.
        QTest::newRow("album with subjects") << "A%1" << "Are you sure you want to remove the Album Beach?";
    }

    void deleteRefusalsAndQuestions()
    {
        QFETCH(QString, tag);
        QFETCH(QString, message);
        auto form = openExplorer();
        QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
        // DeleteNode takes the node from SelNode of the given tree, so setting this stands for the
        // user's choice. arg() is applied only to a tag with a place for it; "C0/0" has none and
        // is used as it is.
        ExplorerTrees.SelNode[0] = nodeTagged(left, tag.contains(QLatin1Char('%')) ? tag.arg(m_beach) : tag);
        ModalSeam::reset();
        ModalSeam::queueAnswer(2); // No
        DeleteNode(ExplorerTrees, 0, -1);
        QCOMPARE(messages(), QStringList{message});
        // Holds for both rows: the collection is refused outright, and the album stays because the
        // question was answered with No.
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM AlbumID")), 2);
    }

    void deleteOnlySubjectTakesAlbumAndClicksNext()
    {
        auto form = openExplorer();
        QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
        // Home holds one subject only; Beach stands before it.
        ExplorerTrees.SelNode[0] = nodeTagged(left, QStringLiteral("S%1/%2").arg(m_home).arg(m_garden));
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        DeleteNode(ExplorerTrees, 0, -1);
        // A single question covers the subject and the album that goes with it. Garden was Home's
        // last subject, and an album without subjects does not stay behind in the tree or in the
        // table.
        QCOMPARE(messages().size(), 1);
        QVERIFY(!nodeTagged(left, QStringLiteral("A%1").arg(m_home)));
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM AlbumID WHERE AlbumName = 'Home'")), 0);
        QCOMPARE(SelNodeKey, QStringLiteral("A%1").arg(m_beach)); // the previous album was clicked
    }

    void deleteLastFileClearsPreview()
    {
        auto form = openExplorer();
        QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
        QTreeWidget *right = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_1"));
        TreeNodeClick(ExplorerTrees, 0, nodeTagged(left, QStringLiteral("S%1/%2").arg(m_beach).arg(m_sand)));
        QCOMPARE(right->topLevelItemCount(), 1);
        // The right tree has its own entry in SelNode, separate from the one for the left tree.
        // Sand lists a single file, so deleting this node empties the list and leaves no neighbour
        // to move to.
        ExplorerTrees.SelNode[1] = right->topLevelItem(0);
        DeleteNode(ExplorerTrees, 1, 0);
        QCOMPARE(right->topLevelItemCount(), 0);
        QVERIFY(!right->currentItem());
        // The tree item was destroyed with the deletion, so the pointer kept in SelNode has to be
        // cleared; otherwise the next command would use a dead node.
        QVERIFY(!ExplorerTrees.SelNode[1]);
    }

    void cutAndCopyOfAnAlbum()
    {
        auto form = openExplorer();
        QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
        // MenuTree tells CutCopyNode which tree the command came from, and so which entry of
        // SelNode it acts on. In the calls below the first argument is 1 for a cut and 2 for a
        // copy.
        ExplorerTrees.MenuTree = 0;
        ExplorerTrees.SelNode[0] = nodeTagged(left, QStringLiteral("A%1").arg(m_beach));
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        CutCopyNode(1, ExplorerTrees, AlbumView.UserName);
        QCOMPARE(messages(), QStringList{QStringLiteral("An Album cannot be CUT. You may COPY it")});
        // -1 means that nothing is on the clipboard. The refused cut must not claim the clipboard,
        // or a later paste would believe it had something to insert.
        QCOMPARE(ExplorerTrees.ClipTree, qint16(-1));
        CutCopyNode(2, ExplorerTrees, AlbumView.UserName);
        QCOMPARE(ExplorerTrees.ClipTree, qint16(0));
        // Copying an album puts a row for each of its subjects on the clipboard table: Sand and
        // Shells make 2.
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM CutCopySubjectID")), 2);
        ExplorerTrees.SelNode[0] = left->topLevelItem(0);
        CutCopyNode(2, ExplorerTrees, AlbumView.UserName);
        // The history still holds the message about the cut from above, so the newest one is
        // taken.
        QCOMPARE(messages().last(),
                 QStringLiteral("CUT and COPY function cannot be performed in this Collection Album."));
    }

    // Another program holds the album's write lock: a Copy in the tree waits for it only
    // briefly on the window's thread, then says so; the clipboard is as it was.
    void copyWhileAnotherProgramHoldsTheAlbum()
    {
        REQUIRE_OWN_TIME();
        auto form = openExplorer();
        QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
        ExplorerTrees.MenuTree = 0;
        ExplorerTrees.SelNode[0] = nodeTagged(left, QStringLiteral("S%1/%2").arg(m_home).arg(m_garden));
        sqlite3 *other = nullptr;
        // A second connection opened directly through SQLite plays the other program, since
        // SQLite's locks work between connections. encodeName gives the path in the form the file
        // system uses.
        QCOMPARE(sqlite3_open(QFile::encodeName(m_album->path(QStringLiteral("PhotoDB.mdb"))).constData(), &other),
                 SQLITE_OK);
        // Closes the connection on each way out of the test from here on, including a failed
        // check. Closing it also rolls back a transaction that is still open.
        const auto closeOther = qScopeGuard([other] { sqlite3_close(other); });
        // BEGIN IMMEDIATE takes the write lock at once. A plain BEGIN would take none until the
        // first write, and the copy below would meet no obstacle.
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        WindowStretch stretch;
        stretch.begin();
        CutCopyNode(2, ExplorerTrees, AlbumView.UserName);
        const qint64 stood = stretch.end();
        // The lock is given back before the checks, so a check that fails does not leave the album
        // locked while the test unwinds. Only the copy itself lies within the measured stretch.
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        // The window's own time: the short wait (one second) with margin.
        QVERIFY2(stood < 2500, qPrintable(QString::number(stood)));
        QCOMPARE(messages().size(), 1);
        QVERIFY2(messages().first().contains(QStringLiteral("is in use")), qPrintable(messages().first()));
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM CutCopySubjectID")), 0);
        QCOMPARE(ExplorerTrees.ClipTree, qint16(-1));
    }

    void cutPutBackWhenTheExplorerCloses()
    {
        // All of Garden's photos as one string, compared again after the put-back. With the ||
        // operator a single NULL makes the whole photo NULL, and group_concat passes over it, so
        // this relies on the columns being filled.
        const QString before = m_album->db()
                                   .scalar(QStringLiteral("SELECT group_concat(PhotoID || PicName || PicDate || "
                                                          "PicDesc || SeqNo, ';') FROM Photo WHERE SubjectID = ?"),
                                           {m_garden})
                                   .toString();
        {
            auto form = openExplorer();
            QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
            ExplorerTrees.MenuTree = 0;
            ExplorerTrees.SelNode[0] = nodeTagged(left, QStringLiteral("S%1/%2").arg(m_home).arg(m_garden));
            CutCopyNode(1, ExplorerTrees, AlbumView.UserName);
            // Garden was Home's only subject, so the cut took the album's row away as well. The
            // put-back therefore has to restore the album, the subject and both photos.
            QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM AlbumID WHERE AlbumName = 'Home'")), 0);
            // Closing with Cancel is what triggers the put-back here. The block around it also
            // destroys the explorer before the checks, so they see the final state of the
            // database.
            form->findChild<QPushButton *>(QStringLiteral("cmdCancel"))->click();
        }
        // Looked up by the old key and not by name: album and subject must return under the same
        // AlbumID and SubjectID, since the photo rows and the tree tags refer to these.
        QCOMPARE(m_album->db().scalar(QStringLiteral("SELECT AlbumName FROM AlbumID WHERE AlbumID = ?"), {m_home}),
                 QVariant(QStringLiteral("Home")));
        QCOMPARE(m_album->db().scalar(QStringLiteral("SELECT SubjectName FROM AlbumSubjectID WHERE SubjectID = ?"),
                                      {m_garden}),
                 QVariant(QStringLiteral("Garden")));
        const QString after = m_album->db()
                                  .scalar(QStringLiteral("SELECT group_concat(PhotoID || PicName || PicDate || "
                                                         "PicDesc || SeqNo, ';') FROM Photo WHERE SubjectID = ?"),
                                          {m_garden})
                                  .toString();
        QCOMPARE(after, before);
        // Both clipboard tables must be empty afterwards. Rows left in them would look like a cut
        // still waiting to be pasted or put back.
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM CutCopyPhoto")), 0);
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM CutCopySubjectID")), 0);
    }

    void cutFilePutBackBeforeACopy()
    {
        auto form = openExplorer();
        QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
        QTreeWidget *right = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_1"));
        TreeNodeClick(ExplorerTrees, 0, nodeTagged(left, QStringLiteral("S%1/%2").arg(m_home).arg(m_garden)));
        ExplorerTrees.MenuTree = 1;
        ExplorerTrees.SelNode[1] = right->topLevelItem(0);
        CutCopyNode(1, ExplorerTrees, AlbumView.UserName);
        // The fixture has 3 photos; cutting one from Garden leaves 2 until it is pasted or put
        // back.
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM Photo")), 2);
        ExplorerTrees.MenuTree = 0;
        ExplorerTrees.SelNode[0] = nodeTagged(left, QStringLiteral("S%1/%2").arg(m_beach).arg(m_sand));
        CutCopyNode(2, ExplorerTrees, AlbumView.UserName);
        // The clipboard holds one thing at a time, so the new copy first sends the cut file home:
        // 2 + 1 = 3 photos in all, of which Garden has its 2 again. The copy itself adds nothing
        // to the Photo table.
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM Photo")), 3);
        QCOMPARE(m_album->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE SubjectID = ?"), {m_garden}).toInt(), 2);
    }

    // The user cuts one file of a list, then copies another of the same list, by the popup: the
    // cut goes home (the list is filled anew) and the copy still takes the file the user chose,
    // which a paste into another subject then adds there.
    void copyAfterACutInTheSameListTakesTheChosenFile()
    {
        auto form = shownExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        QTreeWidget *right = listGarden(form.get());
        QString choose;
        // Stands in for the user at the popup. The answer is the chosen action's position counted
        // from 1; an item that is not in the menu gives -1 + 1 = 0, which means nothing chosen.
        // The name to choose is read when the popup opens, so one handler serves all three popups.
        ModalSeam::setHandler(QStringLiteral("Sel_Menu"), [&](const ModalRequest &request, const std::function<int()> &) {
            auto *menu = qobject_cast<QMenu *>(request.form.data());
            return int(menu->actions().indexOf(DropMenu()->item(choose))) + 1;
        });
        // Searches anew at each call. The put-back refills the list, so an item found before it
        // may no longer exist.
        const auto fileNode = [&](const QString &name) -> QTreeWidgetItem * {
            for (QTreeWidgetItem *each : TreeNodes(right)) {
                if (FileNameOfNode(each->text(0)) == name)
                    return each;
            }
            return nullptr;
        };
        // The name must be set before the key press, because the popup opens and is answered while
        // the key is being delivered. The command then waits for Timer1, which is fired here so
        // that its effect is complete when the lambda returns.
        const auto popupOn = [&](QTreeWidget *view, QTreeWidgetItem *at, const QString &item) {
            QVERIFY(at);
            choose = item;
            view->setFocus();
            view->setCurrentItem(at);
            QTest::keyClick(view, Qt::Key_Menu);
            QVERIFY(FireTimer(form.get(), QStringLiteral("Timer1")));
        };
        popupOn(right, fileNode(QStringLiteral("a.jpg")), QStringLiteral("Sel_Cut"));
        QVERIFY(!fileNode(QStringLiteral("a.jpg")));
        popupOn(right, fileNode(QStringLiteral("b.jpg")), QStringLiteral("Sel_Copy"));
        QVERIFY(fileNode(QStringLiteral("a.jpg"))); // the cut went home
        popupOn(left, nodeTagged(left, tagOf(QStringLiteral("shells"))), QStringLiteral("Sel_Paste"));
        QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList());
        // Shells was empty before, so the list of its photos is exactly what the paste brought:
        // the file chosen second, without the one that was cut.
        QCOMPARE(m_album->db()
                     .scalar(QStringLiteral("SELECT group_concat(PicName) FROM Photo WHERE SubjectID = ?"), {m_shells})
                     .toString(),
                 QStringLiteral("b.jpg"));
        // Garden keeps both files: a.jpg came back from the cut, and b.jpg was copied, not moved.
        QCOMPARE(m_album->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE SubjectID = ?"), {m_garden}).toInt(), 2);
    }

    void pastedCutIsNotPutBack()
    {
        {
            auto form = openExplorer();
            QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
            ExplorerTrees.MenuTree = 0;
            ExplorerTrees.SelNode[0] = nodeTagged(left, QStringLiteral("S%1/%2").arg(m_beach).arg(m_shells));
            CutCopyNode(1, ExplorerTrees, AlbumView.UserName);
            ExplorerTrees.SelNode[0] = nodeTagged(left, QStringLiteral("A%1").arg(m_home));
            PasteNode(ExplorerTrees, AlbumView.UserName);
            // Home had Garden alone; with the pasted Shells it has 2 children. This is checked
            // while the explorer is open, the rows below after it has closed.
            QVERIFY(nodeTagged(left, QStringLiteral("A%1").arg(m_home))->childCount() == 2);
        }
        // The subject must exist exactly once after the explorer has closed. A put-back of a cut
        // already pasted would give 2, one in Beach and one in Home.
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID WHERE SubjectName = 'Shells'")), 1);
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM CutCopySubjectID")), 0);
    }

    void openModeShowsThePagePosition()
    {
        // The position is set before the explorer opens, because the activation reads it to choose
        // the node on the left and the file on the right. The names are stored names, as a page
        // would hold them.
        AlbumView.Pos.SelLevel = QStringLiteral("S");
        AlbumView.Pos.AlbumName = StoredName(QStringLiteral("Home"));
        AlbumView.Pos.SubjectName = StoredName(QStringLiteral("Garden"));
        AlbumView.Pos.PicName = StoredName(QStringLiteral("b.jpg"));
        auto form = openExplorer();
        QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
        QTreeWidget *right = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_1"));
        QCOMPARE(NodeTag(left->currentItem()), QStringLiteral("S%1/%2").arg(m_home).arg(m_garden));
        QCOMPARE(right->topLevelItemCount(), 2);
        QCOMPARE(FileNameOfNode(right->currentItem()->text(0)), QStringLiteral("b.jpg"));
        // The newest recorded call is the preview, whose text ends with the file's name. This
        // shows that b.jpg was previewed after the list was filled, not the first file a.jpg.
        QVERIFY(WindowHookCalls().last().endsWith(QStringLiteral("|b.jpg)")));
        QVERIFY(form->findChild<QRadioButton *>(QStringLiteral("OptSubject"))->isChecked());
        QVERIFY(!form->activatePending());
        SaveScreenshot(form.get(), QStringLiteral("open"));
    }

    void notesBox_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("Thumbnail") << "Thumbnail" << false;
        QTest::newRow("typed 32") << "32" << false;
        QTest::newRow("1.5 x Thumbnail") << "1.5 x Thumbnail" << true;
    }

    void notesBox()
    {
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        // No activation here: the link between the size box and the notes box works from
        // construction on and needs no trees.
        frmSelect form;
        auto *notes = form.findChild<QCheckBox *>(QStringLiteral("chkPicNote"));
        QVERIFY(!notes->isChecked());
        // Ticked before the text is entered, so that both outcomes can be told apart. A size too
        // small for notes must take the tick away as well as disable the box; a larger one must
        // leave the tick alone.
        notes->setChecked(true);
        form.findChild<QComboBox *>(QStringLiteral("cobNo"))->setEditText(text);
        QCOMPARE(notes->isEnabled(), enabled);
        QCOMPARE(notes->isChecked(), enabled);
    }

    // Album > Open with or without notes: View's notes items tick what the page shows, whatever
    // they ticked before.
    void openTicksViewNotes_data()
    {
        QTest::addColumn<bool>("notes");
        QTest::newRow("without notes") << false;
        QTest::newRow("with notes") << true;
    }

    void openTicksViewNotes()
    {
        QFETCH(bool, notes);
        StandInMainWindow main;
        MainForm = &main;
        const auto noMain = qScopeGuard([] { MainForm = nullptr; });
        WindowHooks::applyDisplaySize = [] {}; // the stand-in has no size items to tick
        QAction *hidden = main.menuItem(MainWindow::Item::NotesHidden);
        QAction *shown = main.menuItem(MainWindow::Item::NotesShown);
        // The ticks and NotesOn start as the opposite of what is expected. If OK left any of them
        // as it was, the checks at the end would fail in both rows.
        SetTicked(hidden, notes);
        SetTicked(shown, !notes);
        AlbumView.NotesOn = !notes;

        auto form = openExplorer();
        TreeNodeClick(ExplorerTrees, 0,
                      nodeTagged(treeOf(form.get(), 0), QStringLiteral("S%1/%2").arg(m_beach).arg(m_sand)));
        // The size goes first: at sizes such as "Thumbnail" the notes box is disabled and loses
        // its tick, as notesBox shows, so a tick set before the size could be lost.
        form->findChild<QComboBox *>(QStringLiteral("cobNo"))->setEditText(QStringLiteral("1.5 x Thumbnail"));
        form->findChild<QCheckBox *>(QStringLiteral("chkPicNote"))->setChecked(notes);
        form->cmdOK_Click();
        QCOMPARE(AlbumView.NotesOn, notes);
        QCOMPARE(IsTicked(shown), notes);
        QCOMPARE(IsTicked(hidden), !notes);
    }

    void explorerModeHidesFrames()
    {
        ExplorerMode = true;
        auto form = openExplorer();
        QCOMPARE(form->windowTitle(), QStringLiteral("Photo and Movie Explorer"));
        // The form is not on the screen, so isVisible() would be false for any child.
        // isVisibleTo(form) tells whether the frame would show if the form did, and that is the
        // question here.
        QVERIFY(!form->findChild<QGroupBox *>(QStringLiteral("Frame1"))->isVisibleTo(form.get()));
        QVERIFY(!form->findChild<QGroupBox *>(QStringLiteral("Frame2"))->isVisibleTo(form.get()));
        SaveScreenshot(form.get(), QStringLiteral("explorer"));
        form->cmdHelp_Click();
        // The help button leaves its topic in a global, and the topic depends on the mode: 411 for
        // the explorer, 402 for the picker in the next test.
        QCOMPARE(HelpTopicNo, qint16(411));
    }

    void pickerScreenshot()
    {
        PickerMode = true;
        auto form = openExplorer();
        QVERIFY(!form->findChild<QGroupBox *>(QStringLiteral("Frame1"))->isVisibleTo(form.get()));
        SaveScreenshot(form.get(), QStringLiteral("picker"));
        form->cmdHelp_Click();
        QCOMPARE(HelpTopicNo, qint16(402));
    }

    void attachWritesTheCover()
    {
        m_album->writeFile(QStringLiteral("Music/song.mp3"), "ID3");
        const QByteArray userJpg = "not mine to touch";
        // A picture of the user's own with the same base name beside the song. Its contents need
        // not be an image; they serve to show byte for byte that the file was left alone.
        m_album->writeFile(QStringLiteral("Music/song.jpg"), userJpg);
        // The attach mode writes the cover beside the page's current file, so folder and file must
        // be set before OK. Here Music/ and song.mp3 lead to the cover Music/SONG.@@jpg.
        SetViewCurrent(AlbumView.CurFolder, QStringLiteral("Music/"));
        SetViewCurrent(AlbumView.CurFile, QStringLiteral("song.mp3"));
        PickerMode = AttachPictureMode = true;
        auto form = openExplorer();
        QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
        QTreeWidget *right = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_1"));
        // Two clicks are needed: the first lists Sand's files on the right, the second picks the
        // file that OK turns into the cover.
        TreeNodeClick(ExplorerTrees, 0, nodeTagged(left, QStringLiteral("S%1/%2").arg(m_beach).arg(m_sand)));
        TreeNodeClick(ExplorerTrees, 1, right->topLevelItem(0));
        SaveScreenshot(form.get(), QStringLiteral("attach"));
        form->cmdOK_Click();
        QVERIFY(!DlgCancelled);
        const QString cover = m_album->path(QStringLiteral("Music/SONG.@@jpg"));
        QVERIFY(QFile::exists(cover));
        // The suffix @@jpg names no image format, so the reader has to recognise the format from
        // the contents. Decoding the picture on the next line shows that the file was written
        // completely.
        QCOMPARE(QImageReader(cover).format(), QByteArray("jpeg"));
        QVERIFY(!QImageReader(cover).read().isNull());
        QFile kept(m_album->path(QStringLiteral("Music/song.jpg")));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), userJpg);
    }

    void attachIntoAProtectedFolder()
    {
        m_album->writeFile(QStringLiteral("Locked/song.mp3"), "ID3");
        SetViewCurrent(AlbumView.CurFolder, QStringLiteral("Locked/"));
        SetViewCurrent(AlbumView.CurFile, QStringLiteral("song.mp3"));
        WriteProtected lock(m_album->path(QStringLiteral("Locked")));
        // On some systems or for some users the folder can still be written to. The failure this
        // test needs cannot be produced then, so it is skipped and not counted as failed.
        if (!lock.active())
            QSKIP("no way to protect a folder here");
        PickerMode = AttachPictureMode = true;
        auto form = openExplorer();
        QTreeWidget *left = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_0"));
        QTreeWidget *right = form->findChild<QTreeWidget *>(QStringLiteral("tvPhoto_1"));
        TreeNodeClick(ExplorerTrees, 0, nodeTagged(left, QStringLiteral("S%1/%2").arg(m_beach).arg(m_sand)));
        TreeNodeClick(ExplorerTrees, 1, right->topLevelItem(0));
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        form->cmdOK_Click();
        // The save failed, so the dialog must not report success: DlgCancelled is set, the
        // explorer stays open for another try, and the user is told once.
        QVERIFY(DlgCancelled);
        QVERIFY(ExplorerOpen); // still open
        QCOMPARE(messages().size(), 1);
        QVERIFY(messages().at(0).contains(QStringLiteral("could not be saved")));
    }

    // ---- tree edits: the scan album, the only album --------------------------------------

    void copyNodeIntoPlacesTheScanAlbum()
    {
        auto form = openExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        QTreeWidget *right = treeOf(form.get(), 1);
        ScanAlbumName = QStringLiteral("Found on my PC");
        // The album is added after the explorer has filled its trees, so the left tree does not
        // know it yet and CopyNodeInto has to build its nodes from the database. Pictures is added
        // before Desktop, so the sorted order checked below cannot come from the order of
        // insertion.
        const qint32 scanned = m_album->addAlbum(ScanAlbumName);
        const qint32 pictures = m_album->addSubject(scanned, QStringLiteral("Pictures"));
        const qint32 desktop = m_album->addSubject(scanned, QStringLiteral("Desktop"));
        ExplorerTrees.MenuTree = 0;
        // No source node is given: the album is named by its key, and the collection's node is the
        // place to put it under.
        CopyNodeInto(ExplorerTrees, nullptr, left->topLevelItem(0), scanned, -1);
        QTreeWidgetItem *root = left->topLevelItem(0);
        // The new album goes to its alphabetic place between Beach and Home, not to the end.
        QCOMPARE(childTexts(root), (QStringList{QStringLiteral("Beach"), ScanAlbumName, QStringLiteral("Home")}));
        QTreeWidgetItem *album = root->child(1);
        QCOMPARE(NodeTag(album), QStringLiteral("A%1").arg(scanned));
        QCOMPARE(childTexts(album), (QStringList{QStringLiteral("Desktop"), QStringLiteral("Pictures")}));
        QCOMPARE(NodeTag(album->child(0)), QStringLiteral("S%1/%2").arg(scanned).arg(desktop));
        QCOMPARE(NodeTag(album->child(1)), QStringLiteral("S%1/%2").arg(scanned).arg(pictures));
        // Clicked: current, and its subjects listed on the right.
        QCOMPARE(left->currentItem(), album);
        QCOMPARE(SelNodeKey, QStringLiteral("A%1").arg(scanned));
        QCOMPARE(right->topLevelItemCount(), 2);
        QCOMPARE(right->topLevelItem(0)->text(0), QStringLiteral("Desktop"));
    }

    void deleteOnlyAlbumLeavesTheRoot()
    {
        // Home is removed directly in the database, photos first, then the subject, then the
        // album, so no row is left pointing at a missing parent. This happens before the explorer
        // opens, so the tree starts with Beach alone.
        FixtureExecute(m_album->db(), QStringLiteral("DELETE FROM Photo WHERE AlbumID = ?"), {m_home});
        FixtureExecute(m_album->db(), QStringLiteral("DELETE FROM AlbumSubjectID WHERE AlbumID = ?"), {m_home});
        FixtureExecute(m_album->db(), QStringLiteral("DELETE FROM AlbumID WHERE AlbumID = ?"), {m_home});
        auto form = openExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        QCOMPARE(left->topLevelItem(0)->childCount(), 1);
        ExplorerTrees.SelNode[0] = nodeTagged(left, tagOf(QStringLiteral("beach")));
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        DeleteNode(ExplorerTrees, 0, -1);
        QCOMPARE(messages(), QStringList{QStringLiteral("Are you sure you want to remove the Album Beach?")});
        QCOMPARE(left->topLevelItemCount(), 1);
        QCOMPARE(NodeTag(left->topLevelItem(0)), QStringLiteral("C0/0"));
        QCOMPARE(left->topLevelItem(0)->childCount(), 0);
        // No other album is left to move to, so the selection falls back to the collection, which
        // itself cannot be deleted.
        QCOMPARE(ExplorerTrees.SelNode[0], left->topLevelItem(0));
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM AlbumID")), 0);
    }

    void resizeMovesTheControls_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("minimum") << 8500 << 6900;
        QTest::newRow("wider") << 12000 << 6900;
        QTest::newRow("wider and taller") << 12000 << 9000;
        // Asks for less than the minimum of 8500 by 6900 twips; the form is expected to keep the
        // minimum and not follow the request.
        QTest::newRow("below the minimum") << 6000 << 5000;
    }

    void resizeMovesTheControls()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        auto form = openExplorer();
        form->show();
        form->resize(twipsToPixels(QSize(width, height)));
        // Delivers events that are already posted, so the geometry is read after the controls have
        // been moved.
        QCoreApplication::sendPostedEvents();
        const auto at = [&form](const char *name) {
            return form->findChild<QWidget *>(QLatin1String(name))->geometry();
        };
        // Never below the minimum, nor so narrow that the preview and the buttons would cover the
        // option boxes; the size is whole pixels, so within one pixel's twips of it.
        const qint32 framesRight = pixelsToTwips(qMax(at("Frame1").right(), at("Frame2").right()) + 1);
        const qint32 least = ComputeSelectLayout(width, height, framesRight).Width;
        QVERIFY(least >= qMax(width, 8500));
        // The form's size is whole pixels and the layout's width is in twips, so they agree within
        // one pixel. At 15 twips a pixel a width of 8500 needs 566.7 pixels; with 567 the form
        // measures 8505, which lies in the allowed range from 8500 to below 8515.
        QVERIFY2(form->widthTwips() >= least && form->widthTwips() < least + 15,
                 qPrintable(QStringLiteral("%1 for %2").arg(form->widthTwips()).arg(least)));
        QVERIFY(form->heightTwips() >= qMax(height, 6900) && form->heightTwips() < qMax(height, 6900) + 15);
        // Computed again from the size the form really has. The positions must fit the rounded
        // size, not the one the data row asked for.
        const SelectLayout l = ComputeSelectLayout(form->widthTwips(), form->heightTwips(), framesRight);
        QVERIFY(at("Shape1").left() > at("Frame1").right());
        QCOMPARE(at("tvPhoto_0"), twipsToPixels(l.LeftTree));
        QCOMPARE(at("tvPhoto_1"), twipsToPixels(l.RightTree));
        QCOMPARE(at("Shape1"), twipsToPixels(l.Shape));
        QCOMPARE(at("Frame1").top(), twipsToPixels(l.FrameTop));
        QCOMPARE(at("Frame2").top(), twipsToPixels(l.FrameTop));
        for (const char *button : {"cmdEnlarge", "cmdHelp", "cmdCancel", "cmdOK"})
            QCOMPARE(at(button).left(), twipsToPixels(l.ButtonLeft));
        QCOMPARE(at("cmdEnlarge").top(), twipsToPixels(l.EnlargeTop));
        QCOMPARE(at("cmdHelp").top(), twipsToPixels(l.HelpTop));
        QCOMPARE(at("cmdCancel").top(), twipsToPixels(l.CancelTop));
        QCOMPARE(at("cmdOK").top(), twipsToPixels(l.OkTop));
        // The controls follow the size: the right tree ends near the right edge.
        QVERIFY(at("tvPhoto_1").right() > form->width() - twipsToPixels(300));
        // The preview's cell has to move with the layout, or a picture would be drawn where the
        // frame used to be.
        QCOMPARE(ExplorerTrees.Preview.CellTop, l.CellTop);
    }

    void openCommandMakesTheExplorer()
    {
        RegisterTreeForms(&RegisterFormMaker);
        QPointer<QWidget> shown;
        bool loaded = false;
        // Takes the place of the dialog's modal loop. It notes the form and whether the explorer
        // counts as open at that moment, then ends the dialog with 0. The QPointer turns null when
        // the form is deleted, which shows below that it was released.
        ModalSeam::setHandler(QStringLiteral("frmSelect"), [&](const ModalRequest &request, const std::function<int()> &) {
            shown = request.form;
            loaded = ExplorerOpen;
            return 0;
        });
        ShowFormModal(QStringLiteral("frmSelect"), nullptr);
        // An empty maker replaces the registered one, so later tests do not find a maker for this
        // name left behind.
        RegisterFormMaker(QStringLiteral("frmSelect"), {});
        QVERIFY(loaded);
        QVERIFY(!shown); // released after the dialog
        QVERIFY(!ExplorerOpen);
    }

    // ---- the command timer ---------------------------------------------------------------

    void commandsThatOnlyStopTheTimer_data()
    {
        QTest::addColumn<int>("code");
        // A row for each code that must have no effect, 0 and values outside the commands
        // included.
        for (int code : {0, 4, 11, 13, 14, 15, 16, 99, -1})
            QTest::newRow(qPrintable(QString::number(code))) << code;
    }

    void commandsThatOnlyStopTheTimer()
    {
        QFETCH(int, code);
        auto form = openExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        ExplorerTrees.MenuTree = 0;
        // A real node is selected, so a code that did start a cut, a delete or a paste would leave
        // a trace in the tree, the rows or the recorded calls compared below.
        ExplorerTrees.SelNode[0] = nodeTagged(left, tagOf(QStringLiteral("sand")));
        const QStringList before = treeText(left);
        const QString data = layoutOfRows();
        ClearWindowHookCalls();
        ModalSeam::reset();
        QVERIFY(runCommand(form.get(), qint16(code)));
        QVERIFY(!form->findChild<FormTimer *>(QStringLiteral("Timer1"))->isEnabled());
        QCOMPARE(treeText(left), before);
        QCOMPARE(layoutOfRows(), data);
        QVERIFY(ModalSeam::history().isEmpty());
        QVERIFY(WindowHookCalls().isEmpty());
        QVERIFY(ExplorerOpen);
    }

    void webPagesGoToThePageWindow()
    {
        StandInPhotoForm page;
        FormTimer *timer4 = page.pageTimer(PhotoPage::Timer::Commands);
        PhotoForm = &page;
        auto form = openExplorer();
        ExplorerTrees.MenuTree = 0;
        ExplorerTrees.SelNode[0] = nodeTagged(treeOf(form.get(), 0), tagOf(QStringLiteral("beach")));
        QVERIFY(runCommand(form.get(), ExWebPages));
        // The explorer does not open the web pages itself. It posts the page window's own command
        // and starts that window's command timer, and it stays open while doing so.
        QCOMPARE(PostedPageCodes(), QList<int>{VcWebPages});
        QVERIFY(timer4->isEnabled());
        QVERIFY(ExplorerOpen);
        PhotoForm = nullptr;
    }

    void openAlbumFromSubject_data()
    {
        QTest::addColumn<bool>("picker");
        QTest::newRow("open") << false;
        QTest::newRow("picker") << true;
    }

    void openAlbumFromSubject()
    {
        QFETCH(bool, picker);
        PickerMode = picker;
        auto form = openExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        ExplorerTrees.MenuTree = 0;
        ExplorerTrees.SelNode[0] = nodeTagged(left, tagOf(QStringLiteral("garden")));
        QVERIFY(runCommand(form.get(), ExOpenAlbumFromSubject));
        QVERIFY(!ExplorerOpen); // OK unloaded it
        QCOMPARE(form->result(), int(QDialog::Accepted));
        // Both keys are handed over although the level is "A": the album is opened, and the
        // subject it was chosen from is still known. The picker gives the names through PickPos,
        // and an ordinary opening also writes the keys to the page's position.
        QCOMPARE(PickPos.SelAlbumID, m_home);
        QCOMPARE(PickPos.SelSubjectID, m_garden);
        QCOMPARE(AlbumView.Pos.SelLevel, QStringLiteral("A"));
        if (picker) {
            QVERIFY(!DlgCancelled);
            QCOMPARE(PickPos.SubjectName.raw(), QStringLiteral("Garden"));
        } else {
            QCOMPARE(AlbumView.Pos.SelAlbumID, m_home);
            QCOMPARE(AlbumView.Pos.SelSubjectID, m_garden);
            QCOMPARE(AlbumView.Pos.AlbumName.raw(), QStringLiteral("Home"));
        }
    }

    void addPhotosCommand_data()
    {
        QTest::addColumn<bool>("gone");
        QTest::newRow("folder table gone") << true;
        QTest::newRow("added") << false;
    }

    void addPhotosCommand()
    {
        QFETCH(bool, gone);
        auto form = openExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        auto *collection = form->findChild<QRadioButton *>(QStringLiteral("OptCollection"));
        auto *subject = form->findChild<QRadioButton *>(QStringLiteral("OptSubject"));
        // The option starts on the collection, so the change to the subject is visible when the
        // command succeeds, and its absence when it fails.
        collection->setChecked(true);
        if (gone) // a damaged album database: the folder table is missing
            m_album->db().execute(QStringLiteral("ALTER TABLE PathID RENAME TO PathGone"));
        ExplorerTrees.MenuTree = 0;
        ExplorerTrees.SelNode[0] = nodeTagged(left, tagOf(QStringLiteral("shells")));
        ClearWindowHookCalls();
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        QVERIFY(runCommand(form.get(), ExAddPhotos));
        if (gone) {
            // With the table missing the command must stop early: one message with some text, no
            // form for adding photos, and the level option as it was.
            QCOMPARE(messages().size(), 1);
            QVERIFY(!messages().at(0).isEmpty());
            QVERIFY(!WindowHookCalls().join(QLatin1Char(',')).contains(QStringLiteral("showAddPhoto")));
            QVERIFY(collection->isChecked());
        } else {
            QVERIFY(messages().isEmpty());
            // The recorded call carries the form mode, so this also checks that the photos go to
            // the chosen node. TargetSubjectID names that node, Shells.
            QVERIFY(WindowHookCalls().contains(QStringLiteral("showAddPhoto(FormMode=%1)").arg(int(DmAddToNode))));
            QCOMPARE(TargetSubjectID, m_shells);
            QVERIFY(subject->isChecked());
            QVERIFY(!collection->isChecked());
        }
    }

    void pasteOntoAnAlbumShowsThePastedSubject()
    {
        auto form = openExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        QTreeWidget *right = treeOf(form.get(), 1);
        ExplorerTrees.MenuTree = 0;
        ExplorerTrees.SelNode[0] = nodeTagged(left, tagOf(QStringLiteral("sand")));
        QVERIFY(runCommand(form.get(), ExCopy));
        QCOMPARE(ExplorerTrees.ClipTree, qint16(0));
        ExplorerTrees.SelNode[0] = nodeTagged(left, tagOf(QStringLiteral("home")));
        ClearWindowHookCalls();
        QVERIFY(runCommand(form.get(), ExPaste));
        QVERIFY(OpenFileListMode);
        QCOMPARE(PickPos.AlbumName.raw(), QStringLiteral("Home"));
        QCOMPARE(PickPos.SubjectName.raw(), QStringLiteral("Sand"));
        // The paste made a new subject with a key of its own. It is looked up by album and name,
        // because the original Sand still stands under Beach.
        const qint32 pasted = m_album->db()
                                  .scalar(QStringLiteral("SELECT SubjectID FROM AlbumSubjectID WHERE AlbumID = ? AND "
                                                         "SubjectName = 'Sand'"),
                                          {m_home})
                                  .toInt();
        QVERIFY(pasted > 0);
        // The left tree was made anew, the pasted subject selected in it.
        QCOMPARE(NodeTag(left->currentItem()), QStringLiteral("S%1/%2").arg(m_home).arg(pasted));
        QCOMPARE(right->topLevelItemCount(), 1);
        // The subject's files are listed as if it had been clicked, with the first one current
        // and, as the next checks show, previewed.
        QCOMPARE(FileNameOfNode(right->currentItem()->text(0)), QStringLiteral("a.jpg"));
        QVERIFY(WindowHookCalls().last().startsWith(QStringLiteral("showCellFile(")));
        QVERIFY(WindowHookCalls().last().endsWith(QStringLiteral("|a.jpg)")));
    }

    void pasteOntoAnAlbumWithAnEmptyClipboard()
    {
        auto form = openExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        ExplorerTrees.MenuTree = 0;
        ExplorerTrees.SelNode[0] = nodeTagged(left, tagOf(QStringLiteral("home")));
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        QVERIFY(runCommand(form.get(), ExPaste));
        QCOMPARE(messages(), QStringList{QStringLiteral("PASTE cannot be performed without CUT or COPY first")});
        // A refused paste must not switch the explorer to listing the pasted files, so the flag
        // stays as ResetGlobals() left it.
        QVERIFY(!OpenFileListMode);
    }

    // An album pasted onto the collection changes the album list: the explorer fills its trees
    // again, and the album page is asked to rebuild its outline.
    void pasteOfAnAlbumOntoTheCollectionRefillsTheTrees()
    {
        StandInPhotoForm page;
        PhotoForm = &page;
        const auto noPage = qScopeGuard([] { PhotoForm = nullptr; });
        auto form = openExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        ExplorerTrees.MenuTree = 0;
        ExplorerTrees.SelNode[0] = nodeTagged(left, tagOf(QStringLiteral("home")));
        QVERIFY(runCommand(form.get(), ExCopy));
        ExplorerTrees.SelNode[0] = nodeTagged(left, tagOf(QStringLiteral("root")));
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        QVERIFY(runCommand(form.get(), ExPaste));
        QVERIFY2(messages().isEmpty(), qPrintable(messages().join(QLatin1Char('|'))));
        // The copied album comes in addition to the original: 2 + 1 = 3, both in the table and, on
        // the next line, under the collection's node.
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM AlbumID")), 3);
        QCOMPARE(left->topLevelItem(0)->childCount(), 3);
        QVERIFY(OpenFileListMode);
        QCOMPARE(PostedPageCodes(), QList<int>{VcRebuildOutline});
    }

    void newAlbumCommandRefillsTheLeftTree()
    {
        auto form = openExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        // The album dialog makes the new album and its subject.
        WindowHooks::showForm = [this](const QString &name, QWidget *) {
            if (name != QLatin1String("frmAlbum"))
                return 0;
            const qint32 zoo = m_album->addAlbum(QStringLiteral("Zoo"));
            m_album->addSubject(zoo, QStringLiteral("Lions"));
            TargetAlbum = QStringLiteral("Zoo");
            TargetSubject = QStringLiteral("Lions");
            DlgCancelled = true;
            return 1;
        };
        ExplorerTrees.MenuTree = 0;
        ExplorerTrees.SelNode[0] = nodeTagged(left, tagOf(QStringLiteral("beach")));
        QVERIFY(runCommand(form.get(), ExNewAlbum));
        QCOMPARE(childTexts(left->topLevelItem(0)),
                 (QStringList{QStringLiteral("Beach"), QStringLiteral("Home"), QStringLiteral("Zoo")}));
        QCOMPARE(childTexts(left->topLevelItem(0)->child(2)), QStringList{QStringLiteral("Lions")});
        // The new subject is selected by the names left in TargetAlbum and TargetSubject, and not
        // the node that was current before the command.
        QCOMPARE(left->currentItem()->text(0), QStringLiteral("Lions"));
    }

    void deleteCommandMovesTheAlbumViewOn_data()
    {
        QTest::addColumn<bool>("picker");
        QTest::newRow("from the Album menu") << false;
        QTest::newRow("picker") << true;
    }

    void deleteCommandMovesTheAlbumViewOn()
    {
        QFETCH(bool, picker);
        // The album page stands on Beach/Sand, the first subject row.
        AlbumView.Pos.SelLevel = QStringLiteral("C");
        AlbumView.Pos.VwSequence = OrderByPicName;
        qint16 status = -1;
        // Opens the page's cursors over the whole collection and puts them on the first row,
        // Beach/Sand; a result number of 0 is success. The command's effect on the view is
        // measured from this row.
        status = qint16(get_PhotoRecFiltered(NavOpen, AlbumView.Pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
        QCOMPARE(status, qint16(0));
        QCOMPARE(PageRows().RsAlbum->field(QStringLiteral("SubjectName")).toString(), QStringLiteral("Sand"));
        PickerMode = picker;
        auto form = openExplorer();
        AlbumView.Pos.SubjectName = StoredName(QStringLiteral("Sand"));
        ExplorerTrees.MenuTree = 0;
        ExplorerTrees.SelNode[0] = nodeTagged(treeOf(form.get(), 0), tagOf(QStringLiteral("shells")));
        ClearWindowHookCalls();
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        QVERIFY(runCommand(form.get(), ExDelete));
        QCOMPARE(messages(), QStringList{QStringLiteral("Are you sure you want to remove the Subject Shells?")});
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID WHERE SubjectName = 'Shells'")), 0);
        if (picker) {
            // The picker chooses a node for another dialog, so deleting in it must leave the
            // page's position and display alone.
            QCOMPARE(AlbumView.Pos.SubjectName.raw(), QStringLiteral("Sand"));
            QVERIFY(!WindowHookCalls().contains(QStringLiteral("applyDisplaySize")));
            return;
        }
        // Shells went, so the row after Sand is Home/Garden.
        QCOMPARE(AlbumView.Pos.SelLevel, QStringLiteral("S"));
        QCOMPARE(AlbumView.Pos.AlbumName.raw(), QStringLiteral("Home"));
        QCOMPARE(AlbumView.Pos.SubjectName.raw(), QStringLiteral("Garden"));
        // The view starts again at its first cell, and the bookmarks of photo, page and album must
        // all match the rows the cursors stand on. One left at an earlier row would bring the page
        // back to the wrong photo.
        QCOMPARE(AlbumView.SelCell, qint16(0));
        QCOMPARE(PageRows().BmPhoto, std::optional<Bookmark>(PageRows().RsPhoto->bookmark()));
        QCOMPARE(PageRows().BmPhotoPage, PageRows().BmPhoto);
        QCOMPARE(PageRows().BmAlbum, std::optional<Bookmark>(PageRows().RsAlbum->bookmark()));
        QCOMPARE(PageRows().RsPhoto->field(QStringLiteral("PicName")).toString(), QStringLiteral("a.jpg"));
        QVERIFY(WindowHookCalls().contains(QStringLiteral("applyDisplaySize")));
    }

    void deleteCommandWithNoSubjectRowLeft()
    {
        // A page cursor that has no row: the delete happens, the view stays.
        AlbumView.Pos.SelLevel = QStringLiteral("C");
        AlbumView.Pos.VwSequence = OrderByPicName;
        qint16 status = -1;
        status = qint16(get_PhotoRecFiltered(NavOpen, AlbumView.Pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
        QCOMPARE(status, qint16(0));
        auto form = openExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        ExplorerTrees.MenuTree = 0;
        for (const char *album : {"beach", "home"}) {
            // The node is looked up within the loop, after the previous album has gone, because
            // the deletion changes the tree.
            ExplorerTrees.SelNode[0] = nodeTagged(left, tagOf(QLatin1String(album)));
            ClearWindowHookCalls();
            QVERIFY(runCommand(form.get(), ExDelete));
        }
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID")), 0);
        // The recorded calls are cleared before each deletion, so this judges the last one, Home.
        // After it no subject row is left for the page to move to.
        QVERIFY(!WindowHookCalls().contains(QStringLiteral("applyDisplaySize")));
        QCOMPARE(messages().size(), 2); // the two questions, nothing more
    }

    void copyAndCdDialogs_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("form");
        QTest::newRow("copy") << int(ExCopyToFolder) << "frmCopyImages";
        QTest::newRow("CD") << int(ExInstallToCD) << "frmCreateCD";
    }

    void copyAndCdDialogs()
    {
        QFETCH(int, code);
        QFETCH(QString, form);
        auto explorer = openExplorer();
        ExplorerTrees.MenuTree = 0;
        ExplorerTrees.SelNode[0] = nodeTagged(treeOf(explorer.get(), 0), tagOf(QStringLiteral("beach")));
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        // Opened from elsewhere than the Album menu: no instance held, nothing shown.
        QVERIFY(runCommand(explorer.get(), qint16(code)));
        QVERIFY(ModalRequestsOf(form).isEmpty());
        QWidget dialog;
        dialog.setObjectName(form);
        // A reference to the global itself, so the same lines serve both dialogs: setting held is
        // what makes the explorer believe it was opened from the Album menu.
        QPointer<QWidget> &held = code == ExCopyToFolder ? CopyImagesForm : CreateCDForm;
        held = &dialog;
        QVERIFY(runCommand(explorer.get(), qint16(code)));
        QCOMPARE(ModalRequestsOf(form).size(), 1);
        // The very instance that was held must be shown. A freshly made dialog of the same name
        // would pass the count but not this comparison.
        QCOMPARE(ModalRequestsOf(form).at(0).form.data(), &dialog);
        QVERIFY(ExplorerOpen);
        held = nullptr;
    }

    void renameCommandEditsTheLabel()
    {
        auto form = shownExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        ExplorerTrees.MenuTree = 0;
        QTreeWidgetItem *garden = nodeTagged(left, tagOf(QStringLiteral("garden")));
        ExplorerTrees.SelNode[0] = garden;
        QVERIFY(runCommand(form.get(), ExRename));
        QLineEdit *editor = openEditor(left);
        QVERIFY(editor);
        // The blanks around the name are there to be removed: "  Orchard " must end as "Orchard"
        // in the tree and in the table.
        editor->setText(QStringLiteral("  Orchard "));
        SaveScreenshot(form.get(), QStringLiteral("explorer-rename"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor commits on its next turn, the tree's check on the turn after.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(garden->text(0), QStringLiteral("Orchard"));
        QCOMPARE(m_album->db().scalar(QStringLiteral("SELECT SubjectName FROM AlbumSubjectID WHERE SubjectID = ?"),
                                      {m_garden}),
                 QVariant(QStringLiteral("Orchard")));

        // Escape: the old text stays, nothing renamed.
        ExplorerTrees.SelNode[0] = garden;
        QVERIFY(runCommand(form.get(), ExRename));
        editor = openEditor(left);
        QVERIFY(editor);
        editor->setText(QStringLiteral("Meadow"));
        QTest::keyClick(editor, Qt::Key_Escape);
        // Escape closes the editor without a commit. The typed "Meadow" must not reach the node,
        // which keeps the name from the first edit.
        QCoreApplication::processEvents();
        QCOMPARE(garden->text(0), QStringLiteral("Orchard"));

        // The collection's label cannot be edited.
        ExplorerTrees.SelNode[0] = left->topLevelItem(0);
        QVERIFY(runCommand(form.get(), ExRename));
        QVERIFY(!openEditor(left));
    }

    void f2EditsTheCurrentNode()
    {
        auto form = shownExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        left->setFocus();
        left->setCurrentItem(left->topLevelItem(0));
        QTest::keyClick(left, Qt::Key_F2);
        QVERIFY(!openEditor(left)); // the collection keeps its name
        QTreeWidgetItem *sand = nodeTagged(left, tagOf(QStringLiteral("sand")));
        left->setCurrentItem(sand);
        QTest::keyClick(left, Qt::Key_F2);
        QLineEdit *editor = openEditor(left);
        QVERIFY(editor);
        // F2 starts the edit in the view itself, so SelNode has to be brought into line with the
        // node being edited; the check after the edit works on SelNode.
        QCOMPARE(ExplorerTrees.SelNode[0], sand);
        editor->setText(QStringLiteral("Dunes"));
        QTest::keyClick(editor, Qt::Key_Return);
        // Two turns are needed here as well: one for the editor's commit, one for the tree's check
        // that stores the name.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(sand->text(0), QStringLiteral("Dunes"));
        QCOMPARE(m_album->db().scalar(QStringLiteral("SELECT SubjectName FROM AlbumSubjectID WHERE SubjectID = ?"),
                                      {m_sand}),
                 QVariant(QStringLiteral("Dunes")));
    }

    // ---- the tree popup ------------------------------------------------------------------

    void popupCommandRunsOnTheMenuNode()
    {
        auto form = shownExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        QTreeWidgetItem *shells = nodeTagged(left, tagOf(QStringLiteral("shells")));
        const QPoint at = left->visualItemRect(shells).center();
        QImage picture;
        QPoint menuAt;
        // Runs while the popup is up. It notes the place asked for, which is in screen
        // coordinates, takes a picture of the menu for the screenshot below, and answers with the
        // position of Sel_Copy counted from 1.
        ModalSeam::setHandler(QStringLiteral("Sel_Menu"), [&](const ModalRequest &request, const std::function<int()> &) {
            auto *menu = qobject_cast<QMenu *>(request.form.data());
            menuAt = request.value.toPoint();
            menu->adjustSize();
            picture = menu->grab().toImage();
            return int(menu->actions().indexOf(DropMenu()->item(QStringLiteral("Sel_Copy")))) + 1;
        });
        // The press alone opens the popup, and the handler answers it during this call. Afterwards
        // the command is pending and nothing has been copied until the timer is fired.
        QTest::mousePress(left->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QCOMPARE(ExplorerTrees.MenuTree, qint16(0));
        QCOMPARE(form->pendingCommand(), qint16(ExCopy));
        QVERIFY(DropMenu()->item(QStringLiteral("Sel_Cut"))->isEnabled());
        QVERIFY(FireTimer(form.get(), QStringLiteral("Timer1")));
        QCOMPARE(ExplorerTrees.ClipTree, qint16(0));
        QCOMPARE(ExplorerTrees.ClipNode[0].tag, tagOf(QStringLiteral("shells")));
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM CutCopySubjectID")), 1);

        // The explorer with its popup, as the user sees it.
        QVERIFY(!picture.isNull());
        // Grabbing the form does not include the popup, which is a window of its own. The menu's
        // picture is therefore painted over the form's at the place where it opened, and a label
        // carries the result to SaveScreenshot.
        QImage shot = form->grab().toImage();
        QPainter painter(&shot);
        painter.drawImage(form->mapFromGlobal(menuAt), picture);
        painter.end();
        QLabel view;
        view.setPixmap(QPixmap::fromImage(shot));
        view.resize(shot.size());
        SaveScreenshot(&view, QStringLiteral("explorer-popup"));
    }

    // The copy and CD dialogs the explorer holds were made when it opened, for the album the page
    // shows; chosen from a node's popup they work on that node, at its level.
    void copyAndCdFromThePopupActOnThePressedNode_data()
    {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("title");
        QTest::newRow("album, copy") << "home" << "Send_Dir" << "frmCopyImages" << "Copy: Home";
        QTest::newRow("subject, copy") << "shells" << "Send_Dir" << "frmCopyImages" << "Copy: Beach - Shells";
        QTest::newRow("album, CD") << "home" << "Send_CD" << "frmCreateCD" << "Install: Home";
        QTest::newRow("subject, CD") << "shells" << "Send_CD" << "frmCreateCD" << "Install: Beach - Shells";
    }

    void copyAndCdFromThePopupActOnThePressedNode()
    {
        QFETCH(QString, pressed);
        QFETCH(QString, item);
        QFETCH(QString, form);
        QFETCH(QString, title);
        // The page shows Beach - Sand.
        PhotoPos &pos = AlbumView.Pos;
        // The page is on a subject that none of the rows presses. A dialog that kept working on
        // the page's album would show "Beach - Sand" and fail the title check.
        pos.SelLevel = QStringLiteral("S");
        pos.SelAlbumID = m_beach;
        pos.SelSubjectID = m_sand;
        SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Beach"));
        SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("Sand"));
        FormMode = DmNormal;
        auto explorer = shownExplorer();
        // Made with the explorer as parent but held here. The pointer is declared after the
        // explorer, so the dialog is deleted first and takes itself off its parent's list, and it
        // is not deleted twice.
        std::unique_ptr<QWidget> held(form == QLatin1String("frmCopyImages")
                                          ? static_cast<QWidget *>(new frmCopyImages(explorer.get()))
                                          : static_cast<QWidget *>(new frmCreateCD(explorer.get())));
        (form == QLatin1String("frmCopyImages") ? CopyImagesForm : CreateCDForm) = held.get();

        QTreeWidget *left = treeOf(explorer.get(), 0);
        QTreeWidgetItem *target = nodeTagged(left, tagOf(pressed));
        QVERIFY(target);
        ModalSeam::setHandler(QStringLiteral("Sel_Menu"), [item](const ModalRequest &request, const std::function<int()> &) {
            auto *menu = qobject_cast<QMenu *>(request.form.data());
            return int(menu->actions().indexOf(DropMenu()->item(item))) + 1;
        });
        const QPoint at = left->visualItemRect(target).center();
        QTest::mousePress(left->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(left->viewport(), Qt::RightButton, Qt::NoModifier, at);

        QString shownTitle;
        NodeKey key;
        // The step runs while the dialog is open. It reads the title and the key an export would
        // use, then closes the dialog; without the close the modal loop would go on and FireTimer
        // would not return.
        DialogDriver driver(form, {[&](QWidget *dialog) {
                                       shownTitle = dialog->findChild<QLabel *>(QStringLiteral("lblTitle"))->text();
                                       // The argument is true when the form mode says that the
                                       // dialog works for a node of the tree and not for the page.
                                       // The key read here must be the pressed node's.
                                       key = ExportKey(FormMode == DmCopyNode || FormMode == DmCDNode);
                                       dialog->close();
                                   }});
        QVERIFY(FireTimer(explorer.get(), QStringLiteral("Timer1")));
        QVERIFY(driver.done());
        QCOMPARE(shownTitle, title);
        NodeKey expected;
        // The expected key comes from the pressed node's tag, so "S1/2" stands for level S, album
        // 1 and subject 2. Comparing the level too catches an export of the whole album where one
        // subject was pressed.
        ParseNodeKey(tagOf(pressed), expected);
        QCOMPARE(key.Level, expected.Level);
        QCOMPARE(key.AlbumID, expected.AlbumID);
        QCOMPARE(key.SubjectID, expected.SubjectID);
        CopyImagesForm = nullptr;
        CreateCDForm = nullptr;
    }

    // The popup keys, as in every desktop program: the popup of the tree's current node, at
    // that node, its command acting on it.
    void popupKeysOpenTheCurrentNodesMenu_data()
    {
        QTest::addColumn<int>("tree");
        QTest::addColumn<QString>("node");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("clicked"); // the node made current by a left click, else by the tree
        QTest::newRow("Menu on a subject") << 0 << "shells" << int(Qt::Key_Menu) << int(Qt::NoModifier) << false;
        QTest::newRow("Shift+F10 on an album") << 0 << "home" << int(Qt::Key_F10) << int(Qt::ShiftModifier) << false;
        QTest::newRow("Menu on a file") << 1 << "b.jpg" << int(Qt::Key_Menu) << int(Qt::NoModifier) << false;
        QTest::newRow("Shift+F10 on a subject after a click") << 0 << "shells" << int(Qt::Key_F10)
                                                             << int(Qt::ShiftModifier) << true;
        QTest::newRow("Menu on a file after a click") << 1 << "b.jpg" << int(Qt::Key_Menu) << int(Qt::NoModifier) << true;
    }

    void popupKeysOpenTheCurrentNodesMenu()
    {
        QFETCH(int, tree);
        QFETCH(QString, node);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, clicked);
        auto form = shownExplorer();
        QTreeWidget *view = tree == 0 ? treeOf(form.get(), 0) : listGarden(form.get());
        QTreeWidgetItem *target = nullptr;
        for (QTreeWidgetItem *each : TreeNodes(view)) {
            // A row names either an album or subject, found by its tag, or a file, found by its
            // text. tagOf() returns a file name unchanged, so the first comparison does not match
            // for files.
            if (NodeTag(each) == tagOf(node) || FileNameOfNode(each->text(0)) == node)
                target = each;
        }
        QVERIFY(target);
        view->setFocus();
        if (clicked) {
            // The click lists and previews the node; the keys stay in the tree clicked.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, view->visualItemRect(target).center());
            QCoreApplication::processEvents();
            QCOMPARE(view->window()->focusWidget(), view);
            QCOMPARE(view->currentItem(), target);
        } else {
            view->setCurrentItem(target);
        }
        QPoint menuAt;
        ModalSeam::setHandler(QStringLiteral("Sel_Menu"), [&](const ModalRequest &request, const std::function<int()> &) {
            menuAt = request.value.toPoint();
            auto *menu = qobject_cast<QMenu *>(request.form.data());
            return int(menu->actions().indexOf(DropMenu()->item(QStringLiteral("Sel_Copy")))) + 1;
        });
        QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(ModalRequestsOf(QStringLiteral("Sel_Menu")).size(), 1);
        const QPoint keyMenuAt = menuAt;
        QCOMPARE(ExplorerTrees.MenuTree, qint16(tree));
        // The popup keys must set the same things as a right press does, the tree and its node,
        // because the timer reads the command's target from there.
        QCOMPARE(ExplorerTrees.SelNode[tree], target);
        QCOMPARE(form->pendingCommand(), qint16(ExCopy));
        QVERIFY(FireTimer(form.get(), QStringLiteral("Timer1")));
        // Tells whether the command really took the current node, not merely a node of the right
        // tree.
        QCOMPARE(ExplorerTrees.ClipNode[tree].tag, NodeTag(target));
        // F10 alone is no popup key.
        QTest::keyClick(view, Qt::Key_F10);
        QCOMPARE(ModalRequestsOf(QStringLiteral("Sel_Menu")).size(), 1);
        // Where a right press on the node's label opens it (the same row, along the label).
        const QRect label = view->visualItemRect(target);
        QTest::mousePress(view->viewport(), Qt::RightButton, Qt::NoModifier, label.topLeft() + QPoint(2, label.height() / 2));
        QCOMPARE(ModalRequestsOf(QStringLiteral("Sel_Menu")).size(), 2);
        // The two popups must open on the same row, at most 1 pixel apart. Sideways the one from
        // the keys may start anywhere along the label, from the point pressed by the mouse up to
        // one label width further right.
        QVERIFY2(qAbs(keyMenuAt.y() - menuAt.y()) <= 1 && keyMenuAt.x() >= menuAt.x()
                     && keyMenuAt.x() <= menuAt.x() + label.width(),
                 qPrintable(QStringLiteral("keys %1,%2, mouse %3,%4")
                                .arg(keyMenuAt.x())
                                .arg(keyMenuAt.y())
                                .arg(menuAt.x())
                                .arg(menuAt.y())));
    }

    // A paste leaves the explorer open with the pasted subject's files listed; its popup then
    // offers, on every node, what it offered before the paste: a keyboard user walking it meets
    // the commands of the node, not a run of greyed items.
    void popupAfterAPaste_data()
    {
        QTest::addColumn<int>("tree");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");

        // The items that a file, a subject and an album have in common. The rows add what differs:
        // adding photos needs a subject or a file, opening needs an album or a subject.
        const QStringList edits{"Sel_Cut", "Sel_Copy", "Sel_Paste", "Sel_Del", "Sel_Ren", "New_Album",
                                "Send_Dir", "Send_CD"};
        QTest::newRow("album") << 0 << "beach" << (edits + QStringList{"Sel_Open_1"}) << QStringList{"new_Photo"};
        QTest::newRow("subject") << 0 << "shells" << (edits + QStringList{"new_Photo", "Sel_Open_1"}) << QStringList{};
        QTest::newRow("file of the pasted subject") << 1 << "a.jpg" << (edits + QStringList{"new_Photo"})
                                                    << QStringList{};
        QTest::newRow("collection, a copy on the clipboard")
            << 0 << "root" << QStringList{"Sel_Paste"}
            << QStringList{"Sel_Cut", "Sel_Copy", "Sel_Del", "Sel_Ren", "Send_Dir", "Send_CD", "new_Photo"};
    }

    void popupAfterAPaste()
    {
        QFETCH(int, tree);
        QFETCH(QString, node);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);
        auto form = shownExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        QString choose;
        QMap<QString, bool> states;
        ModalSeam::setHandler(QStringLiteral("Sel_Menu"), [&](const ModalRequest &request, const std::function<int()> &) {
            // The states are read while the popup opens, which is when the dialog has just set
            // them. A name that is not read leaves no entry in the map, and the checks at the end
            // count that as a failure.
            for (const QString &name : enabled + disabled)
                states[name] = DropMenu()->item(name)->isEnabled();
            auto *menu = qobject_cast<QMenu *>(request.form.data());
            return choose.isEmpty() ? 0 : int(menu->actions().indexOf(DropMenu()->item(choose))) + 1;
        });
        // The user's copy of Sand and its paste into Home, by the popup keys.
        const auto popupOn = [&](QTreeWidget *view, QTreeWidgetItem *at, const QString &item) {
            // This QVERIFY leaves the lambda, not the test. The name is set before the key press
            // because the popup is answered within it; an empty name closes the popup without a
            // choice.
            QVERIFY(at);
            choose = item;
            view->setFocus();
            view->setCurrentItem(at);
            QTest::keyClick(view, Qt::Key_Menu);
        };
        popupOn(left, nodeTagged(left, tagOf(QStringLiteral("sand"))), QStringLiteral("Sel_Copy"));
        QVERIFY(FireTimer(form.get(), QStringLiteral("Timer1")));
        popupOn(left, nodeTagged(left, tagOf(QStringLiteral("home"))), QStringLiteral("Sel_Paste"));
        QVERIFY(FireTimer(form.get(), QStringLiteral("Timer1")));
        QVERIFY(OpenFileListMode);

        QTreeWidget *view = treeOf(form.get(), tree);
        QTreeWidgetItem *target = nullptr;
        // Looked up after the paste, since the paste makes the trees anew. Nodes found before it
        // must not be used any more.
        for (QTreeWidgetItem *each : TreeNodes(view)) {
            if (NodeTag(each) == tagOf(node) || FileNameOfNode(each->text(0)) == node)
                target = each;
        }
        // Every item starts the other way, so the popup must set it.
        for (const QString &name : enabled + disabled)
            DropMenu()->item(name)->setEnabled(!enabled.contains(name));
        // The first two popups, for the copy and the paste, have filled the map too. It is emptied
        // so that the checks see the third popup alone.
        states.clear();
        popupOn(view, target, QString());
        // Copy, paste and the one under test make 3, so the last key press really opened a popup.
        QCOMPARE(ModalRequestsOf(QStringLiteral("Sel_Menu")).size(), 3);
        for (const QString &name : enabled)
            QVERIFY2(states.value(name), qPrintable(name + QStringLiteral(" should be enabled")));
        for (const QString &name : disabled)
            QVERIFY2(!states.value(name, true), qPrintable(name + QStringLiteral(" should be disabled")));
    }

    // The arrow keys move the current node; the node the dialog lists, previews, ticks the level
    // of and opens with Enter is that one, as if it had been clicked.
    void arrowKeysMoveTheDialogsNode_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("node");   // the current node afterwards
        QTest::addColumn<QStringList>("right");
        QTest::addColumn<QString>("level"); // the level option ticked, and the level Enter opens
        // The page stands on Beach/Sand: the dialog opens on Sand, Home closed.
        QTest::newRow("down to the next subject") << QList<int>{Qt::Key_Down} << "shells" << QStringList{} << "S";
        QTest::newRow("down to the next album") << QList<int>{Qt::Key_Down, Qt::Key_Down} << "home"
                                                << QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")} << "A";
        QTest::newRow("right opens the album, down into it")
            << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Down} << "garden"
            << QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")} << "S";
        // From Sand the first step up reaches Beach and the second the collection, for which no
        // files are listed.
        QTest::newRow("up to the collection") << QList<int>{Qt::Key_Up, Qt::Key_Up} << "root" << QStringList{} << "C";
    }

    void arrowKeysMoveTheDialogsNode()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, node);
        QFETCH(QStringList, right);
        QFETCH(QString, level);
        StandInPhotoForm page;
        PhotoForm = &page;
        const auto pageBack = qScopeGuard([] { PhotoForm = nullptr; });
        AlbumView.Pos.SelLevel = QStringLiteral("S");
        AlbumView.Pos.VwSequence = OrderByPicName;
        AlbumView.Pos.AlbumName = StoredName(QStringLiteral("Beach"));
        AlbumView.Pos.SubjectName = StoredName(QStringLiteral("Sand"));
        AlbumView.Pos.PicName = StoredName(QStringLiteral("a.jpg"));
        qint16 status = -1;
        status = qint16(get_PhotoRecFiltered(NavOpen, AlbumView.Pos, PageRows().RsAlbum, PageRows().RsPhoto).number());
        QCOMPARE(status, qint16(0));
        auto form = openExplorer();
        // Shown without opening all the albums. The rows count on Home being closed: two steps
        // down from Sand must land on Home, and the Right key must be what opens it.
        form->show();
        QTreeWidget *left = treeOf(form.get(), 0);
        QTreeWidget *files = treeOf(form.get(), 1);
        QCOMPARE(NodeTag(left->currentItem()), tagOf(QStringLiteral("sand")));
        QVERIFY(!nodeTagged(left, tagOf(QStringLiteral("home")))->isExpanded());
        // The keys go to the left tree from the start.
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(left));
        for (int key : keys)
            QTest::keyClick(left, Qt::Key(key));
        QCoreApplication::processEvents();

        QTreeWidgetItem *current = left->currentItem();
        QVERIFY(current);
        QCOMPARE(NodeTag(current), tagOf(node));
        QVERIFY(current->isSelected());
        QVERIFY(!DropHighlight(left) || DropHighlight(left) == current);
        // When a file is previewed, SelNodeKey holds that file's key, which starts with P. The
        // left tree's current node is compared in that case, and otherwise SelNodeKey itself.
        QCOMPARE(SelNodeKey.left(1) == QLatin1String("P") ? NodeTag(current) : SelNodeKey, tagOf(node));
        QStringList listed;
        for (QTreeWidgetItem *each : TreeNodes(files))
            listed << FileNameOfNode(each->text(0));
        QCOMPARE(listed, right);
        const char *option = level == QLatin1String("C") ? "OptCollection" : level == QLatin1String("A") ? "OptAlbum" : "OptSubject";
        QVERIFY2(form->findChild<QRadioButton *>(QLatin1String(option))->isChecked(), option);

        // Enter is OK: the page opens the current node.
        QTest::keyClick(left, Qt::Key_Return);
        QVERIFY(!ExplorerOpen);
        QCOMPARE(AlbumView.Pos.SelLevel, level);
        NodeKey key;
        ParseNodeKey(tagOf(node), key);
        // The collection has no album key and an album no subject key, so these are compared only
        // at the levels that have them.
        if (level != QLatin1String("C"))
            QCOMPARE(AlbumView.Pos.SelAlbumID, key.AlbumID);
        if (level == QLatin1String("S"))
            QCOMPARE(AlbumView.Pos.SelSubjectID, key.SubjectID);
    }

    void noPopupInTheScreenSaver()
    {
        ScreenSaverRun = true;
        auto form = shownExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        QTreeWidgetItem *shells = nodeTagged(left, tagOf(QStringLiteral("shells")));
        ModalSeam::reset();
        QTest::mousePress(left->viewport(), Qt::RightButton, Qt::NoModifier, left->visualItemRect(shells).center());
        QVERIFY(ModalRequestsOf(QStringLiteral("Sel_Menu")).isEmpty());
        // No popup means no command either: a running timer would show that one had been posted.
        QVERIFY(!form->findChild<FormTimer *>(QStringLiteral("Timer1"))->isEnabled());
        ScreenSaverRun = false;
    }

    // ---- tree events ---------------------------------------------------------------------

    void clickOnAnAlbumPreviewsItsFirstFile()
    {
        auto form = openExplorer();
        QTreeWidget *right = treeOf(form.get(), 1);
        ClearWindowHookCalls();
        // Goes through the form's own click method, whose ticking of the level option is checked
        // below.
        form->tvPhoto_NodeClick(0, nodeTagged(treeOf(form.get(), 0), tagOf(QStringLiteral("home"))));
        // Home's first subject, Garden, listed with its files, the first one previewed.
        QCOMPARE(right->topLevelItemCount(), 2);
        QCOMPARE(FileNameOfNode(right->currentItem()->text(0)), QStringLiteral("a.jpg"));
        QVERIFY(WindowHookCalls().last().endsWith(QStringLiteral("|a.jpg)")));
        QVERIFY(form->findChild<QRadioButton *>(QStringLiteral("OptAlbum"))->isChecked());
        // The preview moves the key on: after a click on an album SelNodeKey names the file shown,
        // not the album.
        QCOMPARE(SelNodeKey, NodeTag(right->currentItem()));
    }

    void expandAndCollapse()
    {
        auto form = shownExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        QTreeWidget *right = treeOf(form.get(), 1);
        QTreeWidgetItem *root = left->topLevelItem(0);
        // The collection must not stay closed. The tree opens it again and it keeps its open
        // picture, so the albums remain in reach.
        left->collapseItem(root);
        QVERIFY(root->isExpanded());
        QCOMPARE(NodeImage(root), QStringLiteral("Copen"));

        QTreeWidgetItem *beach = nodeTagged(left, tagOf(QStringLiteral("beach")));
        left->collapseItem(beach);
        QCOMPARE(NodeImage(beach), QStringLiteral("closed"));
        QVERIFY(!beach->isExpanded()); // its first subject was clicked, the album stays closed
        left->expandItem(beach);
        QCOMPARE(NodeImage(beach), QStringLiteral("open"));
        QCOMPARE(DropHighlight(left), beach);
        QVERIFY(form->findChild<QRadioButton *>(QStringLiteral("OptAlbum"))->isChecked());
        // The right tree lists Beach's subjects; expanding one lists its files there.
        QCOMPARE(right->topLevelItemCount(), 2);
        // This item belongs to the list of subjects. Expanding it replaces that list with its
        // files, so the pointer must not be used after the event loop has run.
        QTreeWidgetItem *sand = right->topLevelItem(0);
        QCOMPARE(sand->text(0), QStringLiteral("Sand"));
        right->expandItem(sand);
        QCoreApplication::processEvents();
        QCOMPARE(right->topLevelItemCount(), 1);
        QCOMPARE(FileNameOfNode(right->topLevelItem(0)->text(0)), QStringLiteral("a.jpg"));
        QCOMPARE(SelNodeKey, tagOf(QStringLiteral("sand")));
        QVERIFY(form->findChild<QRadioButton *>(QStringLiteral("OptSubject"))->isChecked());
    }

    void deleteKeyAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("No") << 2 << 1;
        QTest::newRow("Yes") << 1 << 0;
    }

    void deleteKeyAsksFirst()
    {
        QFETCH(int, answer);
        QFETCH(int, left);
        auto form = shownExplorer();
        QTreeWidget *tree = treeOf(form.get(), 0);
        // The Delete key works on the node in SelNode; the test does not make it the tree's
        // current item. The queued answer is then used for the one question that follows.
        ExplorerTrees.SelNode[0] = nodeTagged(tree, tagOf(QStringLiteral("shells")));
        ModalSeam::reset();
        ModalSeam::queueAnswer(answer);
        QTest::keyClick(tree, Qt::Key_Delete);
        QCOMPARE(messages(), QStringList{QStringLiteral("Are you sure you want to remove the Subject Shells?")});
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID WHERE SubjectName = 'Shells'")), left);
        // The tree has to agree with the table: the node stays after No and is gone after Yes.
        QCOMPARE(nodeTagged(tree, tagOf(QStringLiteral("shells"))) != nullptr, left == 1);
    }

    // An empty message means that none may come, and "refused" means exactly one of whatever
    // wording. File names stand in the tree with a blank on each side, so the shown text of a file
    // is " b.jpg " while a subject's is "Garden".
    void labelEdits_data()
    {
        QTest::addColumn<int>("tree");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("renamed");
        const QString space = QStringLiteral("The name of the Album or Subject or Picture cannot be SPACE");
        QTest::newRow("blank") << 0 << "garden" << "   " << space << "Garden" << false;
        QTest::newRow("empty") << 0 << "beach" << "" << space << "Beach" << false;
        QTest::newRow("subject unchanged") << 0 << "garden" << " Garden" << "" << "Garden" << false;
        QTest::newRow("file unchanged") << 1 << "b.jpg" << "b.jpg" << "" << " b.jpg " << false;
        QTest::newRow("file out of its folder") << 1 << "b.jpg" << "../x.jpg" << "refused" << " b.jpg " << false;
        QTest::newRow("file with a blank") << 1 << "b.jpg" << "my photo.jpg" << "" << " my photo.jpg " << true;
        QTest::newRow("album") << 0 << "beach" << " Seaside " << "" << "Seaside" << true;
        QTest::newRow("duplicate subject") << 0 << "garden" << "Lawn" << "refused" << "Garden" << false;
    }

    void labelEdits()
    {
        QFETCH(int, tree);
        QFETCH(QString, node);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QFETCH(bool, renamed);
        // Gives Home a second subject, so that renaming Garden to Lawn meets a name already taken
        // in the same album.
        m_album->addSubject(m_home, QStringLiteral("Lawn"));
        // The file is not on disk: a rename that reached it would fail with a message.
        if (typed == QLatin1String("b.jpg"))
            QVERIFY(QFile::remove(m_album->path(QStringLiteral("Pics/b.jpg"))));
        auto form = openExplorer();
        QTreeWidget *view = treeOf(form.get(), tree);
        QTreeWidgetItem *edited = nullptr;
        if (tree == 1) {
            listGarden(form.get());
            for (QTreeWidgetItem *file : TreeNodes(view)) {
                if (FileNameOfNode(file->text(0)) == node)
                    edited = file;
            }
        } else {
            edited = nodeTagged(view, tagOf(node));
        }
        QVERIFY(edited);
        const QString tag = NodeTag(edited);
        const QString rowsBefore = layoutOfRows();
        ExplorerTrees.SelNode[tree] = edited;
        bool cancel = false;
        // The two methods are called in the order a real edit uses them: the first may refuse the
        // edit before it starts, the second receives the typed text and sets cancel when the name
        // is not accepted.
        form->tvPhoto_BeforeLabelEdit(qint16(tree), cancel);
        QVERIFY(!cancel);
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        form->tvPhoto_AfterLabelEdit(qint16(tree), cancel, typed);
        QCOMPARE(edited->text(0), shown);
        if (message.isEmpty()) {
            QVERIFY(messages().isEmpty());
            QVERIFY(!cancel);
        } else {
            QCOMPARE(messages().size(), 1);
            QVERIFY(cancel);
            if (message != QLatin1String("refused"))
                QCOMPARE(messages().at(0), message);
        }
        if (!renamed)
            QCOMPARE(layoutOfRows(), rowsBefore);
        if (typed == QLatin1String("../x.jpg")) {
            QVERIFY(QFile::exists(m_album->path(QStringLiteral("Pics/b.jpg"))));
            // Pics/../x.jpg would be a file in the album's own folder, outside Pics. Neither the
            // move nor a copy may have happened, so the old file is looked for as well as the new
            // one.
            QVERIFY(!QFile::exists(m_album->path(QStringLiteral("x.jpg"))));
        }
        if (typed == QLatin1String("my photo.jpg")) {
            // A rename of a file reaches the disk, the tree and, through the tag that stays the
            // same, still the same photo row.
            QVERIFY(QFile::exists(m_album->path(QStringLiteral("Pics/my photo.jpg"))));
            QCOMPARE(FileNameOfNode(edited->text(0)), QStringLiteral("my photo.jpg"));
            QCOMPARE(NodeTag(edited), tag);
        }
        if (node == QLatin1String("beach") && renamed)
            QCOMPARE(m_album->db().scalar(QStringLiteral("SELECT AlbumName FROM AlbumID WHERE AlbumID = ?"), {m_beach}),
                     QVariant(QStringLiteral("Seaside")));
    }

    void labelEditOfTheRootIsRefused()
    {
        auto form = openExplorer();
        ExplorerTrees.SelNode[0] = treeOf(form.get(), 0)->topLevelItem(0);
        bool cancel = false;
        form->tvPhoto_BeforeLabelEdit(0, cancel);
        // The refusal comes before the editor opens, so there is no typed text to turn down and no
        // message to check.
        QVERIFY(cancel);
    }

    void subjectRenamedOnTheRightRenamesTheLeftNode()
    {
        auto form = openExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        QTreeWidget *right = treeOf(form.get(), 1);
        // Lists Beach's subjects on the right, so that Shells has a node in both trees. A rename
        // on the right has to reach the left one, as that tree is not refilled by it.
        TreeNodeClick(ExplorerTrees, 0, nodeTagged(left, tagOf(QStringLiteral("beach"))));
        QTreeWidgetItem *shells = nodeTagged(right, tagOf(QStringLiteral("shells")));
        QVERIFY(shells);
        ExplorerTrees.SelNode[1] = shells;
        bool cancel = false;
        form->tvPhoto_BeforeLabelEdit(1, cancel);
        form->tvPhoto_AfterLabelEdit(1, cancel, QStringLiteral("Pebbles"));
        QVERIFY(!cancel);
        QCOMPARE(shells->text(0), QStringLiteral("Pebbles"));
        QCOMPARE(nodeTagged(left, tagOf(QStringLiteral("shells")))->text(0), QStringLiteral("Pebbles"));
        // Renamed on the left, the right tree's text waits for its next refill.
        QTreeWidgetItem *sand = nodeTagged(left, tagOf(QStringLiteral("sand")));
        ExplorerTrees.SelNode[0] = sand;
        form->tvPhoto_BeforeLabelEdit(0, cancel);
        form->tvPhoto_AfterLabelEdit(0, cancel, QStringLiteral("Dunes"));
        QCOMPARE(sand->text(0), QStringLiteral("Dunes"));
        QCOMPARE(nodeTagged(right, tagOf(QStringLiteral("sand")))->text(0), QStringLiteral("Sand"));
    }

    // The album page shows subject Sand of album Beach: renamed in the explorer, the page's
    // lines and the view take the new name at once (not at the next page step); renaming the
    // album does the same for the album's name.
    void renameFollowedByThePage()
    {
        auto form = openExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        PageItem item;
        item.PhotoID = 99;
        item.AlbumID = m_beach;
        item.SubjectID = m_sand;
        item.AlbumName = StoredName(QStringLiteral("Beach"));
        item.SubjectName = StoredName(QStringLiteral("Sand"));
        item.PicName = StoredName(QStringLiteral("x.jpg"));
        // Puts Sand of album Beach on the page's model. The names on the page are copies, which is
        // why a rename must be carried over to them.
        PageModel().setCurrent(item, 0);
        AlbumView.Pos.AlbumName = StoredName(QStringLiteral("Beach"));
        AlbumView.Pos.SubjectName = StoredName(QStringLiteral("Sand"));
        // Created after setCurrent, so it counts the changes made by the renames and not the
        // preparation.
        QSignalSpy redrawn(&PageModel(), &AlbumPageModel::currentChanged);
        const auto rename = [&](const QString &name, const QString &to) {
            QTreeWidgetItem *node = nodeTagged(left, tagOf(name));
            ExplorerTrees.SelNode[0] = node;
            bool cancel = false;
            form->tvPhoto_BeforeLabelEdit(0, cancel);
            form->tvPhoto_AfterLabelEdit(0, cancel, to);
            return !cancel;
        };
        QVERIFY(rename(QStringLiteral("sand"), QStringLiteral("Dunes")));
        QCOMPARE(PageModel().current().SubjectName.raw(), QStringLiteral("Dunes"));
        QCOMPARE(AlbumView.CurSubjectName, QStringLiteral("Dunes"));
        QCOMPARE(AlbumView.Pos.SubjectName.raw(), QStringLiteral("Dunes"));
        QCOMPARE(redrawn.count(), 1);
        QVERIFY(rename(QStringLiteral("beach"), QStringLiteral("Coast")));
        QCOMPARE(PageModel().current().AlbumName.raw(), QStringLiteral("Coast"));
        QCOMPARE(AlbumView.CurAlbumName, QStringLiteral("Coast"));
        QCOMPARE(AlbumView.Pos.AlbumName.raw(), QStringLiteral("Coast"));
        // Another subject's rename leaves the page's names alone.
        QVERIFY(rename(QStringLiteral("garden"), QStringLiteral("Orchard")));
        QCOMPARE(PageModel().current().SubjectName.raw(), QStringLiteral("Dunes"));
        // Sand and Beach each caused one redraw and Garden none, so the count stays at 2. A redraw
        // for an unrelated subject would make it 3.
        QCOMPARE(redrawn.count(), 2);
        // The model is shared by all the tests, so its current item is taken out again.
        PageModel().clearCurrent();
    }

    void dragRules_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("collection") << 0 << "root" << 0 << "home" << "This Collection Album cannot be moved.";
        QTest::newRow("album") << 0 << "beach" << 0 << "home" << "This Album cannot be moved.";
        QTest::newRow("subject onto subject") << 0 << "sand" << 0 << "garden"
                                              << "A Subject can only be moved to an Album.";
        QTest::newRow("file onto album") << 1 << "file" << 0 << "beach" << "This file can only be moved to a Subject";
        QTest::newRow("onto itself") << 0 << "sand" << 0 << "sand" << "";
        QTest::newRow("file onto a subject holding its name") << 1 << "file" << 0 << "sand" << "refused";
    }

    void dragRules()
    {
        QFETCH(int, from);
        QFETCH(QString, dragged);
        QFETCH(int, to);
        QFETCH(QString, target);
        QFETCH(QString, message);
        auto form = shownExplorer();
        QTreeWidget *right = listGarden(form.get());
        QTreeWidget *source = treeOf(form.get(), from);
        QTreeWidget *goal = treeOf(form.get(), to);
        // "file" means the first file of Garden, a.jpg. It is taken by position because tagOf()
        // knows only the collection, albums and subjects.
        QTreeWidgetItem *draggedNode =
            dragged == QLatin1String("file") ? right->topLevelItem(0) : nodeTagged(source, tagOf(dragged));
        QTreeWidgetItem *targetNode = nodeTagged(goal, tagOf(target));
        QVERIFY(draggedNode && targetNode);
        const QStringList leftBefore = treeText(treeOf(form.get(), 0));
        const QStringList rightBefore = treeText(right);
        const QString rowsBefore = layoutOfRows();
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        // The drag follows the real order: SelNode names the dragged node, the start notes the
        // tree, the drop does the work, and the end clears the drag. The mime data carries just
        // the number of the source tree; the node itself comes from SelNode.
        ExplorerTrees.SelNode[from] = draggedNode;
        form->tvPhoto_OLEStartDrag(qint16(from));
        QMimeData data;
        data.setData(QLatin1String(ExplorerNodeMime), QByteArray::number(from));
        dropOnto(goal, targetNode, data);
        form->tvPhoto_OLECompleteDrag(qint16(from));
        QCOMPARE(ExplorerTrees.DragTree, qint16(-1));
        if (message.isEmpty())
            QVERIFY(messages().isEmpty());
        else if (message == QLatin1String("refused"))
            QCOMPARE(messages().size(), 1);
        else
            QCOMPARE(messages(), QStringList{message});
        // Whatever the reason for the refusal, the rows and both trees must be as before. This
        // holds for the drop of a node onto itself as well, which ends without a message.
        QCOMPARE(layoutOfRows(), rowsBefore);
        QCOMPARE(treeText(treeOf(form.get(), 0)), leftBefore);
        QCOMPARE(treeText(right), rightBefore);
    }

    void dropWithoutADragFromTheTrees()
    {
        auto form = shownExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        const QString rowsBefore = layoutOfRows();
        ModalSeam::reset();
        ModalSeam::setAutoAnswer(true, 1);
        // A node drop after the drag has ended (DragTree -1) ends quietly.
        ExplorerTrees.SelNode[0] = nodeTagged(left, tagOf(QStringLiteral("sand")));
        QMimeData nodeData;
        // The data looks like a node dragged from the left tree, but no tvPhoto_OLEStartDrag came
        // before it, so the drop finds no drag under way.
        nodeData.setData(QLatin1String(ExplorerNodeMime), "0");
        dropOnto(left, nodeTagged(left, tagOf(QStringLiteral("home"))), nodeData);
        QVERIFY(ModalSeam::history().isEmpty());
        QCOMPARE(layoutOfRows(), rowsBefore);
        // Anything else dropped shows the text of the node under the point in the system box.
        QMimeData other;
        other.setText(QStringLiteral("cell 3"));
        dropOnto(left, nodeTagged(left, tagOf(QStringLiteral("home"))), other);
        QCOMPARE(ModalRequestsOf(QStringLiteral("system")).size(), 1);
        QCOMPARE(ModalRequestsOf(QStringLiteral("system")).at(0).text, QStringLiteral("Home"));
        QCOMPARE(layoutOfRows(), rowsBefore);
    }

    void subjectMoves_data()
    {
        QTest::addColumn<int>("from");
        QTest::newRow("within the left tree") << 0;
        QTest::newRow("from the right tree") << 1;
    }

    void subjectMoves()
    {
        QFETCH(int, from);
        auto form = shownExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        QTreeWidget *right = treeOf(form.get(), 1);
        const QString oldTag = tagOf(QStringLiteral("sand"));
        // A move keeps the subject's key and changes the album part of the tag: with Beach 1, Home
        // 2 and Sand 1, "S1/1" becomes "S2/1". The old tag must therefore vanish from both trees.
        const QString newTag = QStringLiteral("S%1/%2").arg(m_home).arg(m_sand);
        if (from == 1) {
            // The right tree lists Beach's subjects after this, so the drag can start from Sand's
            // node there.
            form->tvPhoto_Expand(0, nodeTagged(left, tagOf(QStringLiteral("beach")))); // Beach's subjects on the right
            ExplorerTrees.MenuTree = 1;
        }
        QTreeWidgetItem *sand = nodeTagged(treeOf(form.get(), from), oldTag);
        QVERIFY(sand);
        ModalSeam::reset();
        ExplorerTrees.SelNode[from] = sand;
        form->tvPhoto_OLEStartDrag(qint16(from));
        QMimeData data;
        data.setData(QLatin1String(ExplorerNodeMime), QByteArray::number(from));
        dropOnto(left, nodeTagged(left, tagOf(QStringLiteral("home"))), data);
        form->tvPhoto_OLECompleteDrag(qint16(from));
        QVERIFY(ModalSeam::history().isEmpty());
        QCOMPARE(
            m_album->db().scalar(QStringLiteral("SELECT AlbumID FROM AlbumSubjectID WHERE SubjectID = ?"), {m_sand}).toInt(),
            m_home);
        // The photo rows carry the album's key too, so moving the subject must change it in them
        // as well; Sand's one photo is then found under Home.
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM Photo WHERE SubjectID = %1 AND AlbumID = %2")
                                    .arg(m_sand)
                                    .arg(m_home)),
                 1);
        // Under Home in alphabetic place with its new tag, gone from Beach and from both trees.
        QTreeWidgetItem *home = nodeTagged(left, tagOf(QStringLiteral("home")));
        QCOMPARE(childTexts(home), (QStringList{QStringLiteral("Garden"), QStringLiteral("Sand")}));
        QCOMPARE(NodeTag(home->child(1)), newTag);
        QCOMPARE(childTexts(nodeTagged(left, tagOf(QStringLiteral("beach")))), QStringList{QStringLiteral("Shells")});
        QVERIFY(!nodeTagged(left, oldTag));
        QVERIFY(!nodeTagged(right, oldTag));
        QCOMPARE(ExplorerTrees.DragTree, qint16(-1));
        // Home clicked: the right tree lists its subjects.
        QCOMPARE(SelNodeKey, tagOf(QStringLiteral("home")));
        QCOMPARE(right->topLevelItemCount(), 2);
        SaveScreenshot(form.get(), QStringLiteral("explorer-after-move-%1").arg(from));
    }

    void fileMoveSelectsTheNeighbour()
    {
        auto form = shownExplorer();
        QTreeWidget *left = treeOf(form.get(), 0);
        QTreeWidget *right = listGarden(form.get());
        QTreeWidgetItem *last = right->topLevelItem(1);
        QCOMPARE(FileNameOfNode(last->text(0)), QStringLiteral("b.jpg"));
        // Remembered as text before the move, since the nodes of the right list may be replaced
        // when the file leaves it.
        const QString firstTag = NodeTag(right->topLevelItem(0));
        ModalSeam::reset();
        ExplorerTrees.SelNode[1] = last;
        form->tvPhoto_OLEStartDrag(1);
        QMimeData data;
        data.setData(QLatin1String(ExplorerNodeMime), "1");
        ClearWindowHookCalls();
        dropOnto(left, nodeTagged(left, tagOf(QStringLiteral("shells"))), data);
        form->tvPhoto_OLECompleteDrag(1);
        QVERIFY(ModalSeam::history().isEmpty());
        // Shells is empty in the fixture, so no name stands in the way and the move needs no
        // question. The photo's row must now belong to Shells.
        QCOMPARE(rows(*m_album, QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PicName = 'b.jpg' AND SubjectID = %1")
                                    .arg(m_shells)),
                 1);
        // The file left the list; the one before it is selected and previewed.
        QCOMPARE(right->topLevelItemCount(), 1);
        QCOMPARE(SelNodeKey, firstTag);
        QCOMPARE(right->currentItem(), right->topLevelItem(0));
        QVERIFY(WindowHookCalls().last().endsWith(QStringLiteral("|a.jpg)")));
        QVERIFY(nodeTagged(left, tagOf(QStringLiteral("shells")))->childCount() == 0); // no file nodes on the left
    }

    void layout_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("leftWidth");
        QTest::addColumn<int>("rightLeft");
        QTest::addColumn<int>("rightWidth");
        QTest::addColumn<int>("treeHeight");
        QTest::addColumn<int>("shapeTop");
        QTest::addColumn<int>("buttonLeft");
        QTest::addColumn<int>("okTop");
        // Both sizes at or below 8500 by 6900 give the same numbers, because the layout is worked
        // out for the minimum.
        QTest::newRow("below the minimum") << 6000 << 5000 << 4515 << 4665 << 3655 << 4095 << 4245 << 7255 << 5741;
        QTest::newRow("minimum") << 8500 << 6900 << 4515 << 4665 << 3655 << 4095 << 4245 << 7255 << 5741;
        // The width grows by 3500, which the trees share in proportion to their widths: the left
        // gets 1934 (4515 to 6449), the right 1566 (3655 to 5221). The right tree starts 150 past
        // the left one, 6449 + 150 = 6599, and the buttons move by the same 1934. The height grows
        // by 2100, which goes to the trees (4095 to 6195) and pushes the frame and the OK button
        // down by as much.
        QTest::newRow("wider and taller") << 12000 << 9000 << 6449 << 6599 << 5221 << 6195 << 6345 << 9189 << 7841;
    }

    void layout()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        // Called without the right edge of the option boxes, so this checks the arithmetic alone,
        // without a form. resizeMovesTheControls passes that edge and covers the real controls.
        const SelectLayout l = ComputeSelectLayout(width, height);
        // QTEST compares with the column of that name in the current data row, so the names here
        // must match those given in layout_data().
        QTEST(int(l.LeftTree.Width), "leftWidth");
        QTEST(int(l.RightTree.Left), "rightLeft");
        QTEST(int(l.RightTree.Width), "rightWidth");
        QTEST(int(l.LeftTree.Height), "treeHeight");
        QTEST(int(l.Shape.Top), "shapeTop");
        QTEST(int(l.ButtonLeft), "buttonLeft");
        QTEST(int(l.OkTop), "okTop");
        QCOMPARE(l.Shape.Left, l.RightTree.Left);
        // The preview's cell starts 20 twips below the top of its frame; at the minimum size that
        // is 4245 + 20 = 4265.
        QCOMPARE(l.CellTop, l.Shape.Top + 20);
    }
};

// Supplies a main() with a QApplication, which the widgets need, and runs the private slots as
// tests. The class with Q_OBJECT stands in a source file, so the generated moc code has to be
// included after it.
QTEST_MAIN(TestExplorer)
#include "tst_explorer.moc"
