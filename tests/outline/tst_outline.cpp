// The album page's outline panel: node clicks open the page, the tree popup, albums opened and
// closed, the order box and width buttons, label edits, the outline kept in step, picture and
// subject moves by drag and drop, the search switch and the camera watch.

#include "FatCard.h"
#include "CurrentItemWrites.h"
#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "HostileNames.h"
#include "PageFixture.h"
#include "PagePosts.h"
#include "ThreadClock.h"
#include "WindowHookDoubles.h"

#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "data/AccessCommon.h"
#include "runtime/AlbumTreeState.h"
#include "data/Commands.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "runtime/frmMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/CutLabel.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/MenuItems.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/PasswordHash.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "platform/base/Units.h"
#include "organise/OrganiseForms.h"
#include "organise/FolderExport.h"
#include "organise/frmSearch.h"
#include "organise/frmAddPhoto.h"
#include "organise/frmPassword.h"
#include "organise/frmCopyImages.h"
#include "platform/devices/BrowseLists.h"
#include "data/AlbumRows.h"
#include "shell/FormMakers.h"
#include "shell/frmMain.h"
#include "tree/SubTreeView.h"
#include "tree/TreeImages.h"
#include "tree/frmDropMenu.h"
#include "tree/frmSelect.h"
#include "viewer/PageSettings.h"
#include "viewer/PageWindowHooks.h"
#include "viewer/frmPhoto.h"

#include <QAction>
#include <QToolBar>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDrag>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QDirIterator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTreeWidget>

#include <memory>
#include <optional>

class TestOutline : public QObject, private PageFixture
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void nodeClick_data();
    void nodeClick();
    void nodeClickOpensEmptyPage();
    void nodeOpensOnEnter_data();
    void nodeOpensOnEnter();
    void styleChangeKeepsSubjectAndFile_data();
    void styleChangeKeepsSubjectAndFile();
    void autoPlayGoesOnPastEmptiedSubject_data();
    void autoPlayGoesOnPastEmptiedSubject();
    void autoPlayPassesPhotoDeletedElsewhere();
    void protectedShowsNothingBeforeItsPassword_data();
    void protectedShowsNothingBeforeItsPassword();
    void popupStates_data();
    void popupStates();
    void popupKeysOnTheOutline_data();
    void popupKeysOnTheOutline();
    void popupCommandActsOnThePressedNode_data();
    void popupCommandActsOnThePressedNode();
    void deletingTheLastAlbumFromThePopup();
    void expandCollapse();
    void spaceKey();
    void orderBoxAndWidth_data();
    void orderBoxAndWidth();
    void rename_data();
    void rename();
    void renameThroughEditor();
    void explorerChangesShowInTheFileList_data();
    void explorerChangesShowInTheFileList();
    void explorerAdditionsShowInTheFileList_data();
    void explorerAdditionsShowInTheFileList();
    void pageFollowsRename_data();
    void pageFollowsRename();
    void pageFollowsTurn();
    void refusedRenameOnAFatCard_data();
    void refusedRenameOnAFatCard();
    void outlineFollowsPagesAcrossSubjects();
    void reselect();
    void reselectCommand_data();
    void reselectCommand();
    void movePicture_data();
    void movePicture();
    void moveOntoClosedEmptySubjectAsksFirst_data();
    void moveOntoClosedEmptySubjectAsksFirst();
    void popupRenameEditsThePressedNode();
    void pressStartsDrag_data();
    void pressStartsDrag();
    void dropCursor();
    void moveSubject();
    void movedSubjectPageFollows();
    void search_data();
    void search();
    void findStartsAtFirstHit_data();
    void findStartsAtFirstHit();
    void searchOutlineOfALargeAlbum_data();
    void searchOutlineOfALargeAlbum();
    void camera();
    void cameraQuiet_data();
    void cameraQuiet();
    void passwordGivenHoldsForTheRun_data();
    void passwordGivenHoldsForTheRun();
    void cameraQuietAfterAMessageInsideADialog_data();
    void cameraQuietAfterAMessageInsideADialog();
    void cameraRoad();
    void namesShowAsTheyStand_data();
    void namesShowAsTheyStand();
    void longNamesCutOnTheTitle_data();
    void longNamesCutOnTheTitle();
    void twoCardsOfTheSameNames_data();
    void twoCardsOfTheSameNames();
    void screenshots();

private:
    // Albums Beach (S1: p01-p03, S2: p04-p05, Fresh: no files, no folder) and Winter (Snow: p06),
    // all files in "Pics/"; the page window with perPage cells and the outline shown, its first
    // page loaded from p01 at level "S".
    void openPage(qint16 perPage = 1, int pictureWidth = 64, int pictureHeight = 48,
                  const QString &level = QStringLiteral("S"), int startAt = 1);
    QTreeWidget *tree(int index) const { return Control<QTreeWidget>(m_page, ArrayMemberName(QStringLiteral("tvPhoto"), index)); }
    QTreeWidgetItem *node(int index, const QString &tag) const;
    QPointF twipsOf(int index, QTreeWidgetItem *item) const;
    FormTimer *timer(QWidget *form, const QString &name) const { return Control<FormTimer>(form, name); }
    QStringList fileList() const;
    int displays() const { return int(WindowHookCalls().count(QStringLiteral("applyDisplaySize"))); }
    // Fires the windows' timers until none is left running (the page step, the cell loader,
    // the commands and the main window's).
    void settle();

    qint32 m_beach = 0;
    qint32 m_winter = 0;
    qint32 m_s1 = 0;
    qint32 m_s2 = 0;
    qint32 m_fresh = 0;
    qint32 m_snow = 0;
    QList<qint32> m_photos;
    std::unique_ptr<FatCard> m_card; // unmounted once the album on it has gone
};

void TestOutline::init()
{
    startPageTest();
    setCellDefaults();
}

void TestOutline::cleanup()
{
    endPageTest();
    m_card.reset();
    m_photos.clear();
    frmPhoto::runCellDrag = [](QDrag *drag) { drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction); };
}

void TestOutline::openPage(qint16 perPage, int pictureWidth, int pictureHeight, const QString &level, int startAt)
{
    makeAlbumFolder();
    if (QTest::currentTestFailed())
        return;
    m_beach = m_fx->addAlbum(QStringLiteral("Beach"));
    m_winter = m_fx->addAlbum(QStringLiteral("Winter"));
    m_path = m_fx->addPath(QStringLiteral("Pics/"));
    m_s1 = m_fx->addSubject(m_beach, QStringLiteral("S1"), m_path);
    m_s2 = m_fx->addSubject(m_beach, QStringLiteral("S2"), m_path);
    m_fresh = m_fx->addSubject(m_beach, QStringLiteral("Fresh"), 0);
    m_snow = m_fx->addSubject(m_winter, QStringLiteral("Snow"), m_path);
    const QList<QPair<qint32, qint32>> where{{m_beach, m_s1}, {m_beach, m_s1}, {m_beach, m_s1},
                                             {m_beach, m_s2}, {m_beach, m_s2}, {m_winter, m_snow}};
    for (int i = 0; i < where.size(); ++i) {
        const QString name = QStringLiteral("p%1.jpg").arg(i + 1, 2, 10, QLatin1Char('0'));
        m_fx->writePicture(QStringLiteral("Pics/") + name, pictureWidth, pictureHeight);
        m_photos << m_fx->addPhoto(where[i].first, where[i].second, name, QDate(2004, 3, 5), QTime(12, 0), m_path,
                                   i + 1);
    }
    PhotoPos &pos = AlbumView.Pos;
    pos.SelLevel = level;
    pos.AlbumName = StoredName(QStringLiteral("Beach"));
    pos.SubjectName = StoredName(QStringLiteral("S1"));
    pos.SelAlbumID = m_beach;
    pos.SelSubjectID = m_s1;
    pos.VwSequence = OrderByPicName;
    pos.VwFitting = 1;
    SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Beach"));
    SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("S1"));
    AlbumView.DateFormat = QStringLiteral("mmmm dd, yyyy");
    AlbumView.XMargin = 3000;
    openNavigator();
    pageStartsAt(startAt);

    openPageWindow(perPage);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(!tree(0)->isHidden());
    runPage(PageRedisplay, LoaderStart::Unchecked);
    tree(0)->expandAll();
    ClearWindowHookCalls();
}

QTreeWidgetItem *TestOutline::node(int index, const QString &tag) const
{
    for (QTreeWidgetItem *each : TreeNodes(tree(index))) {
        if (NodeTag(each) == tag)
            return each;
    }
    return nullptr;
}

QPointF TestOutline::twipsOf(int index, QTreeWidgetItem *item) const
{
    QTreeWidget *view = tree(index);
    const QRect r = view->visualItemRect(item);
    return TreeMouseTwips(view, r.center());
}

QStringList TestOutline::fileList() const
{
    QStringList names;
    for (QTreeWidgetItem *each : TreeNodes(tree(1)))
        names << FileNameOfNode(each->text(0));
    return names;
}

// ---- node clicks ------------------------------------------------------------------------

void TestOutline::nodeClick_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("photo");
    QTest::addColumn<QStringList>("files");

    const QStringList s1{QStringLiteral("p01.jpg"), QStringLiteral("p02.jpg"), QStringLiteral("p03.jpg")};
    QTest::newRow("album lists its first subject") << "album" << "A" << "p01.jpg" << QStringList{QStringLiteral("p06.jpg")};
    QTest::newRow("subject opens at its first file") << "subject" << "S" << "p04.jpg"
                                                     << QStringList{QStringLiteral("p04.jpg"), QStringLiteral("p05.jpg")};
    QTest::newRow("file starts the page there") << "file" << "S" << "p02.jpg" << s1;
    QTest::newRow("collection keeps the file list") << "collection" << "C" << "p01.jpg" << s1;
}

void TestOutline::nodeClick()
{
    QFETCH(QString, what);
    QFETCH(QString, level);
    QFETCH(QString, photo);
    QFETCH(QStringList, files);
    openPage();
    QCOMPARE(fileList(), QStringList({QStringLiteral("p01.jpg"), QStringLiteral("p02.jpg"), QStringLiteral("p03.jpg")}));

    QTreeWidgetItem *clicked = nullptr;
    int index = 0;
    QString tag;
    if (what == QLatin1String("album")) {
        tag = QStringLiteral("A%1").arg(m_winter);
    } else if (what == QLatin1String("subject")) {
        tag = QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2);
    } else if (what == QLatin1String("collection")) {
        tag = QStringLiteral("C0/0");
    } else {
        index = 1;
        clicked = tree(1)->topLevelItem(1);
        tag = NodeTag(clicked);
    }
    if (!clicked)
        clicked = node(0, tag);
    QVERIFY(clicked);
    m_page->tvPhoto_NodeClick(index, clicked);

    QCOMPARE(AlbumView.Pos.SelLevel, level);
    if (what == QLatin1String("album"))
        QCOMPARE(currentPhoto(), QStringLiteral("p06.jpg"));
    else
        QCOMPARE(currentPhoto(), photo);
    QCOMPARE(fileList(), files);
    QCOMPARE(NodeTag(clicked), tag); // the album keeps its own tag
    QCOMPARE(m_page->OutlineKey, tag);
    QCOMPARE(displays(), 1);

    // The same node again is not opened again.
    if (index == 0) {
        m_page->tvPhoto_NodeClick(index, clicked);
        QCOMPARE(displays(), 1);
    }
}

void TestOutline::nodeClickOpensEmptyPage()
{
    openPage();
    auto *title = Control<QLabel>(m_page, QStringLiteral("lblTitle"));

    // A subject emptied since the tree was filled.
    FixtureExecute(m_fx->db(), QStringLiteral("DELETE FROM Photo WHERE SubjectID = ?"), {m_s2});
    m_page->tvPhoto_NodeClick(0, node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2)));
    QCOMPARE(title->text(), QStringLiteral("Beach - S2"));
    QVERIFY(fileList().isEmpty());
    QCOMPARE(AlbumView.Pos.SelSubjectID, m_s2);
    QCOMPARE(AlbumView.Pos.SelPhotoID, -1);
    QCOMPARE(displays(), 0);
    QVERIFY(m_page->Image1().at(0)->property("Tag").toString().isEmpty());

    // An album node without subject nodes: an empty page under the album's name, no message.
    QTreeWidgetItem *winter = node(0, QStringLiteral("A%1").arg(m_winter));
    qDeleteAll(winter->takeChildren());
    const int boxes = int(ModalRequestsOf(QStringLiteral("msg")).size());
    m_page->tvPhoto_NodeClick(0, winter);
    QCOMPARE(title->text(), QStringLiteral("Winter"));
    QCOMPARE(int(ModalRequestsOf(QStringLiteral("msg")).size()), boxes);
    QCOMPARE(NodeTag(winter), QStringLiteral("A%1").arg(m_winter));
    QVERIFY(fileList().isEmpty());
}

// Enter on a node opens it as a click does, with the keys alone: the arrows move the highlight
// and Enter opens the album, subject or file highlighted, once.
void TestOutline::nodeOpensOnEnter_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("downs"); // Down presses from the current node
    QTest::addColumn<QString>("opened");
    QTest::addColumn<int>("shown"); // the picture the page shows then: p01 is 0
    QTest::newRow("subject") << 0 << 1 << "S2" << 3;
    QTest::newRow("album") << 0 << 2 << "Winter" << 5;
    QTest::newRow("file") << 1 << 1 << "p02.jpg" << 1;
}

void TestOutline::nodeOpensOnEnter()
{
    QFETCH(int, index);
    QFETCH(int, downs);
    QFETCH(QString, opened);
    QFETCH(int, shown);
    openPage();
    // The page's own display size rule, counted: the recording stand-in lays the page out again
    // at every call, and a new layout reselects the outline at the subject the page shows
    // before the node opened has loaded.
    int displaysApplied = 0;
    const auto displayBack = qScopeGuard([was = WindowHooks::applyDisplaySize] { WindowHooks::applyDisplaySize = was; });
    WindowHooks::applyDisplaySize = [&displaysApplied] {
        ++displaysApplied;
        ApplyDisplaySize();
    };
    QTreeWidget *view = tree(index);
    // The keys in the tree, as the user leaves them there: the page's window active, the tree
    // with the focus (whatever window an earlier test left in front).
    QWidget *window = view->window();
    window->activateWindow();
    QTRY_VERIFY(window->isActiveWindow());
    view->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(view->hasFocus());
    // What the window's activation started and what the arrows start (they also go to the page
    // as its keys) runs before the next key, as it does while the user moves on.
    settle();
    for (int i = 0; i < downs; ++i) {
        QTest::keyClick(view, Qt::Key_Down);
        settle();
    }
    QTreeWidgetItem *current = view->currentItem();
    QVERIFY(current);
    QVERIFY2(current->text(0).contains(opened), qPrintable(current->text(0)));
    const QString tag = NodeTag(current);
    QVERIFY(m_page->OutlineKey != tag);
    displaysApplied = 0;

    QTest::keyClick(view, Qt::Key_Return);
    QTRY_COMPARE(m_page->OutlineKey, tag);
    settle();
    QCOMPARE(m_page->OutlineKey, tag);
    const QString shownTag = m_page->Image1().at(0)->property("Tag").toString();
    QVERIFY2(shownTag.endsWith(QStringLiteral("/%1/").arg(m_photos[shown])), qPrintable(shownTag));
    QCOMPARE(displaysApplied, 1);
    // The key went no further than the tree.
    QVERIFY(view->hasFocus());
}

void TestOutline::settle()
{
    for (int turn = 0; turn < 200; ++turn) {
        bool fired = false;
        for (const char *name : {"Timer1", "Timer2", "Timer4"})
            fired = FireTimer(m_page, QLatin1String(name)) || fired;
        fired = FireTimer(m_main.get(), QStringLiteral("Timer1")) || fired;
        if (!fired)
            return;
    }
    QFAIL("the timers never came to rest");
}

// View > Display Style and Size from the second file of a subject that is not the album's
// first: the page shows the same subject and file in the new layout, whatever the layouts.
// Before, once the computer-wide scan had built an album, every later rebuild of the outline
// (a new layout's among them) went to that album's first subject again.
void TestOutline::styleChangeKeepsSubjectAndFile_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    for (int to = 0; to <= 9; ++to)
        QTest::addRow("style %d to %d", (to + 2) % 10, to) << (to + 2) % 10 << to;
}

void TestOutline::styleChangeKeepsSubjectAndFile()
{
    QFETCH(int, from);
    QFETCH(int, to);
    openPage();
    InstallPageWindowHooks();
    // The computer-wide scan (offered at the first start) built album Winter: the outline's
    // rebuild after it goes there, as the scan asks.
    TargetAlbum = QStringLiteral("#@@@@#Winter");
    PostViewerCommand(VcRebuildOutline, m_page);
    settle();
    QCOMPARE(Control<QLabel>(m_page, QStringLiteral("lblTitle"))->text(), QStringLiteral("Winter - Snow"));
    const auto style = [this](int index) { ArrayControl<QAction>(m_main.get(), QStringLiteral("Vw_Style"), index)->trigger(); };
    style(from);
    settle();
    m_page->tvPhoto_NodeClick(0, node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2)));
    settle();
    if (!fileLine()->text().contains(QLatin1String("p05.jpg"))) {
        Control<QAction>(m_main.get(), QStringLiteral("Vw_Next"))->trigger();
        settle();
    }
    QVERIFY2(fileLine()->text().contains(QLatin1String("p05.jpg")), qPrintable(fileLine()->text()));

    style(to);
    settle();
    QCOMPARE(AlbumView.Pos.VwStyleIdx, qint16(to));
    QCOMPARE(Control<QLabel>(m_page, QStringLiteral("lblTitle"))->text(), QStringLiteral("Beach - S2"));
    QVERIFY2(fileLine()->text().contains(QLatin1String("p05.jpg")), qPrintable(fileLine()->text()));
    QCOMPARE(AlbumView.Pos.SelLevel, QStringLiteral("S"));
    QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList());
}

// Auto play, one a page; Edit > Delete Photo or Movie (answered Yes) on the one item left in a
// subject while it shows. Where the view's scope has items left, the page goes to its neighbour
// as a delete outside auto play does; where the scope ran empty, to the first item of the next
// subject that holds one (after the last, the first of the collection). Either way the title
// names the item's own subject and auto play goes on, its toolbar button saying "Stop". Before,
// an emptied scope left a blank page under the emptied subject's title, and auto play stood
// still under "Stop" (or ended with the engine's "No current record.").
void TestOutline::autoPlayGoesOnPastEmptiedSubject_data()
{
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("title");
    // Beach: S1 p01 p02 p03, S2 p04 (p05 deleted before), Fresh (no files); Winter: Snow p06.
    QTest::newRow("album: its scope goes on") << "A" << "S2" << "p04.jpg" << "p03.jpg" << "Beach - S1";
    QTest::newRow("subject emptied") << "S" << "S2" << "p04.jpg" << "p06.jpg" << "Winter - Snow";
    QTest::newRow("last subject emptied") << "S" << "Snow" << "p06.jpg" << "p01.jpg" << "Beach - S1";
    QTest::newRow("last album emptied") << "A" << "Snow" << "p06.jpg" << "p01.jpg" << "Beach - S1";
}

void TestOutline::autoPlayGoesOnPastEmptiedSubject()
{
    QFETCH(QString, level);
    QFETCH(QString, subject);
    QFETCH(QString, deleted);
    QFETCH(QString, shown);
    QFETCH(QString, title);
    openPage();
    InstallPageWindowHooks();
    FixtureExecute(m_fx->db(), QStringLiteral("DELETE FROM Photo WHERE PicName = 'p05.jpg'"));
    const QString tag = subject == QLatin1String("S2") ? QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2)
                                                        : QStringLiteral("S%1/%2").arg(m_winter).arg(m_snow);
    m_page->tvPhoto_NodeClick(0, node(0, tag));
    settle();
    AlbumView.Pos.SelLevel = level;
    QAction *stop = ToolbarButton(Control<QToolBar>(m_main.get(), QStringLiteral("Toolbar1")), 19);
    const auto pageOn = [this] {
        FireTimer(m_page, QStringLiteral("Timer1"));
        loadToEnd();
        FireTimer(m_page, QStringLiteral("Timer4"));
    };
    m_main->Ply_AutoPlay_Click(0);
    for (int page = 0; page < 8 && !fileLine()->text().contains(deleted); ++page)
        pageOn();
    QVERIFY2(fileLine()->text().contains(deleted), qPrintable(fileLine()->text()));
    ClearWindowHookCalls();
    const int boxes = int(ModalRequestsOf(QStringLiteral("msg")).size());

    Control<QAction>(m_main.get(), QStringLiteral("Edit_Delete"))->trigger();
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
    QCOMPARE(int(ModalRequestsOf(QStringLiteral("msg")).size()), boxes + 1);
    // The page the delete asks for, and the command it posts.
    QVERIFY(timer(m_page, QStringLiteral("Timer1"))->isEnabled());
    pageOn();
    QVERIFY2(fileLine()->text().contains(shown), qPrintable(fileLine()->text()));
    QCOMPARE(Control<QLabel>(m_page, QStringLiteral("lblTitle"))->text(), title);
    QVERIFY(AlbumView.AutoPlayOn);
    QVERIFY(stop->isVisible());
    // On to the next page, with nothing more said.
    QVERIFY(timer(m_page, QStringLiteral("Timer1"))->isEnabled());
    pageOn();
    QVERIFY(!fileLine()->text().isEmpty());
    QVERIFY(AlbumView.AutoPlayOn);
    QVERIFY(timer(m_page, QStringLiteral("Timer1"))->isEnabled());
    QCOMPARE(int(ModalRequestsOf(QStringLiteral("msg")).size()), boxes + 1);
    // Round the whole collection and more: the deleted item never comes back (no page read ahead
    // or kept decoded brings it again).
    for (int page = 0; page < 8; ++page) {
        pageOn();
        QVERIFY2(!fileLine()->text().contains(deleted), qPrintable(fileLine()->text()));
        QVERIFY(m_page->cellItem(0).PicName.raw() != deleted);
    }
    QVERIFY(AlbumView.AutoPlayOn);
}

// Auto play, one a page, over album Beach; while p02 shows (the page after it read ahead), p03's
// row is deleted elsewhere (the outline or the explorer). The show goes on to p04 and never shows
// p03 again.
void TestOutline::autoPlayPassesPhotoDeletedElsewhere()
{
    openPage();
    InstallPageWindowHooks();
    AlbumView.Pos.SelLevel = QStringLiteral("A");
    const auto pageOn = [this] {
        FireTimer(m_page, QStringLiteral("Timer1"));
        loadToEnd();
        FireTimer(m_page, QStringLiteral("Timer4"));
    };
    m_main->Ply_AutoPlay_Click(0);
    for (int page = 0; page < 8 && !fileLine()->text().contains(QLatin1String("p02.jpg")); ++page)
        pageOn();
    QVERIFY2(fileLine()->text().contains(QLatin1String("p02.jpg")), qPrintable(fileLine()->text()));
    NodeKey key;
    key.Level = QStringLiteral("P");
    key.AlbumID = m_beach;
    key.SubjectID = m_s1;
    key.PhotoID = m_photos.at(2);
    qint16 err = 0;
    QString message;
    DeleteNodeRows(err, key, message);
    QCOMPARE(err, qint16(0));
    pageOn();
    QVERIFY2(fileLine()->text().contains(QLatin1String("p04.jpg")), qPrintable(fileLine()->text()));
    for (int page = 0; page < 8; ++page) {
        pageOn();
        QVERIFY2(!fileLine()->text().contains(QLatin1String("p03.jpg")), qPrintable(fileLine()->text()));
    }
    QVERIFY(AlbumView.AutoPlayOn);
}

// A protected subject or album shows nothing (file list, picture, file line, caption) while its
// password is asked, whichever way the page comes to it; Cancel leaves the page, its item and
// the outline where they were.
void TestOutline::protectedShowsNothingBeforeItsPassword_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("startAt");
    QTest::addColumn<bool>("album"); // Winter protected as an album, else subject S2 of Beach
    QTest::newRow("outline subject") << "outline" << "S" << 2 << false;
    QTest::newRow("outline album") << "outline" << "S" << 2 << true;
    QTest::newRow("paging into it") << "paging" << "A" << 3 << false;
    QTest::newRow("auto play") << "autoplay" << "A" << 3 << false;
    // Find with a file name only the protected subject or album holds: found nowhere, as a name
    // nothing holds, and nothing asked.
    QTest::newRow("search result in a subject") << "search" << "S" << 1 << false;
    QTest::newRow("search result in an album") << "search" << "S" << 1 << true;
}

void TestOutline::protectedShowsNothingBeforeItsPassword()
{
    QFETCH(QString, route);
    QFETCH(QString, level);
    QFETCH(int, startAt);
    QFETCH(bool, album);
    openPage(1, 64, 48, level, startAt);
    if (QTest::currentTestFailed())
        return;
    const QString protectedTag = album ? QStringLiteral("A%1").arg(m_winter) : QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2);
    PageModel().passwords().append({album ? m_winter : m_beach, album ? 0 : m_s2,
                                    PasswordHash::hash(QStringLiteral("secret"), 1000)});
    auto *title = Control<QLabel>(m_page, QStringLiteral("lblTitle"));
    QTreeWidgetItem *at = node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(m_s1));
    tree(0)->setCurrentItem(at);
    OutlineTrees.SelNode[0] = at;
    const auto state = [&] {
        return QStringList{title->text(), fileLine()->text(), fileList().join(QLatin1Char(',')),
                           m_page->Image1().at(0)->property("Tag").toString(),
                           tree(0)->currentItem() ? NodeTag(tree(0)->currentItem()) : QString()};
    };
    // The first picture's header comes on a worker, and the lines are drawn again with it.
    QTRY_VERIFY(!m_page->Image1().at(0)->loading());
    QCoreApplication::processEvents();
    const QStringList before = state();
    QVERIFY2(before.at(2).contains(QStringLiteral("p01.jpg")), qPrintable(before.join(QLatin1Char('|'))));

    QStringList shownWhileAsked;
    int asked = 0;
    WindowHooks::showPasswordDialog = [&] {
        ++asked;
        shownWhileAsked = state();
        return 1; // Cancel
    };
    const auto hookBack = qScopeGuard([] { WindowHooks::showPasswordDialog = [] { return 1; }; });
    if (route == QLatin1String("outline")) {
        m_page->tvPhoto_NodeClick(0, node(0, protectedTag));
        for (int i = 0; i < 5 && timer(m_page, QStringLiteral("Timer1"))->isEnabled(); ++i)
            FireTimer(m_page, QStringLiteral("Timer1"));
        loadToEnd();
    } else if (route == QLatin1String("paging")) {
        runPage(PageNext, LoaderStart::Unchecked);
    } else if (route == QLatin1String("search")) {
        // Edit > Find, the file name ticked and typed, Find pressed; then the page and the
        // outline take the search up as their timers come.
        static const bool registered = [] {
            RegisterOrganiseForms(&RegisterFormMaker);
            return true;
        }();
        Q_UNUSED(registered);
        const auto formsBack = qScopeGuard([was = WindowHooks::showForm] { WindowHooks::showForm = was; });
        WindowHooks::showForm = [](const QString &name, QWidget *owner) { return ShowFormModal(name, owner); };
        const QString sought = album ? QStringLiteral("p06") : QStringLiteral("p04");
        DialogDriver driver(QStringLiteral("frmSearch"),
                            {[&](QWidget *dialog) {
                                 Control<QCheckBox>(dialog, QStringLiteral("chkPicName"))->setChecked(true);
                                 Control<QLineEdit>(dialog, QStringLiteral("txtPicNameStr"))->setText(sought);
                                 Control<QPushButton>(dialog, QStringLiteral("cmdOK"))->click();
                                 // "No records found": the dialog stays, and Cancel leaves it.
                                 if (dialog->isVisible())
                                     Control<QPushButton>(dialog, QStringLiteral("cmdCancel"))->click();
                             }});
        const qsizetype said = ModalSeam::history().size();
        PostViewerCommand(VcSearch);
        QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
        QVERIFY(driver.done());
        QVERIFY(!AlbumView.SearchOn);
        QStringList texts;
        for (const ModalRequest &request : ModalSeam::history().mid(said))
            texts << request.text;
        QVERIFY2(texts.join(QLatin1Char('|')).contains(QLatin1String("No records found")),
                 qPrintable(texts.join(QLatin1Char('|'))));
        for (int i = 0; i < 20; ++i) {
            bool fired = false;
            for (const char *name : {"Timer4", "Timer1"})
                fired = FireTimer(m_page, QLatin1String(name)) || fired;
            fired = FireTimer(m_main.get(), QStringLiteral("Timer1")) || fired;
            if (!fired)
                break;
        }
        loadToEnd();
    } else {
        AlbumView.AutoPlayOn = true;
        runPage(PageNext, LoaderStart::Unchecked);
        AlbumView.AutoPlayOn = false;
    }
    QCOMPARE(asked, route == QLatin1String("search") ? 0 : 1);
    // Nothing of p04/p05 (S2) or p06 (Winter) while the password was asked.
    for (const QString &name : {QStringLiteral("p04"), QStringLiteral("p05"), QStringLiteral("p06"),
                                QStringLiteral("Beach - S2"), QStringLiteral("Winter")}) {
        QVERIFY2(!shownWhileAsked.join(QLatin1Char('|')).contains(name),
                 qPrintable(name + QStringLiteral(" in ") + shownWhileAsked.join(QLatin1Char('|'))));
    }
    if (route == QLatin1String("search")) {
        // Nothing found: the page and the outline stay as they were.
        QCOMPARE(state().mid(0, 4), before.mid(0, 4));
        return;
    }
    QCOMPARE(state(), before);
    if (route == QLatin1String("outline"))
        return;
    // Cancelled once: the page's next step passes the subject by without asking again.
    runPage(PageNext, LoaderStart::Unchecked);
    QCOMPARE(asked, 1);
    QVERIFY2(fileLine()->text().contains(QStringLiteral("p06.jpg")), qPrintable(fileLine()->text()));
}

// ---- the tree popup -----------------------------------------------------------------------

void TestOutline::popupStates_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QStringList>("enabled");
    QTest::addColumn<QStringList>("disabled");

    const QStringList whenNotCollection{QStringLiteral("Sel_Cut"),  QStringLiteral("Sel_Copy"),   QStringLiteral("Sel_Del"),
                                        QStringLiteral("Sel_Ren"),  QStringLiteral("new_Photo"),  QStringLiteral("Send_CD"),
                                        QStringLiteral("Alb_WebPage"), QStringLiteral("Send_Dir"), QStringLiteral("Sel_Open_1")};
    QTest::newRow("collection") << "collection" << true << QStringList{}
                                << (whenNotCollection + QStringList{QStringLiteral("Sel_Paste")});
    QTest::newRow("collection after a copy") << "copied" << true
                                             << QStringList{QStringLiteral("Sel_Paste")} << whenNotCollection;
    QTest::newRow("collection after a cut") << "cut" << true << QStringList{} << QStringList{QStringLiteral("Sel_Paste")};
    QTest::newRow("subject") << "subject" << true
                             << (whenNotCollection + QStringList{QStringLiteral("Sel_Paste"), QStringLiteral("New_Album")})
                             << QStringList{};
    // The press opens the album's first subject in the page, yet the popup is the album's own.
    QTest::newRow("album") << "album" << true
                           << QStringList{QStringLiteral("Sel_Cut"), QStringLiteral("Send_Dir")}
                           << QStringList{QStringLiteral("Sel_Open_1"), QStringLiteral("new_Photo")};
    QTest::newRow("album already open") << "openAlbum" << true
                                        << QStringList{QStringLiteral("Sel_Cut"), QStringLiteral("Send_Dir")}
                                        << QStringList{QStringLiteral("Sel_Open_1"), QStringLiteral("new_Photo")};
    QTest::newRow("file list") << "file" << false << QStringList{} << QStringList{};
}

void TestOutline::popupStates()
{
    QFETCH(QString, what);
    QFETCH(bool, shown);
    QFETCH(QStringList, enabled);
    QFETCH(QStringList, disabled);
    openPage();
    frmDropMenu *menu = DropMenu();
    // Every item starts the other way, so the press must set it.
    for (const QString &name : enabled + disabled) {
        QAction *item = menu->findChild<QAction *>(name);
        QVERIFY2(item, qPrintable(name));
        item->setEnabled(!enabled.contains(name));
    }
    OutlineTrees.ClipMode = what == QLatin1String("copied") ? -1 : 0;
    QMap<QString, bool> states;
    ModalSeam::setHandler(QStringLiteral("Sel_Menu"), [&](const ModalRequest &, const std::function<int()> &) {
        for (const QString &name : enabled + disabled)
            states[name] = menu->findChild<QAction *>(name)->isEnabled();
        return 0;
    });

    int index = 0;
    QTreeWidgetItem *pressed = nullptr;
    if (what == QLatin1String("subject"))
        pressed = node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2));
    else if (what == QLatin1String("album") || what == QLatin1String("openAlbum"))
        pressed = node(0, QStringLiteral("A%1").arg(m_winter));
    else if (what == QLatin1String("file"))
        index = 1, pressed = tree(1)->topLevelItem(0);
    else
        pressed = node(0, QStringLiteral("C0/0"));
    if (what == QLatin1String("openAlbum"))
        m_page->OutlineKey = NodeTag(pressed);
    QVERIFY(pressed);
    const QPointF at = twipsOf(index, pressed);
    m_page->tvPhoto_MouseDown(index, 2, 0, float(at.x()), float(at.y()));

    QCOMPARE(ModalRequestsOf(QStringLiteral("Sel_Menu")).size(), shown ? 1 : 0);
    if (!shown)
        return;
    QCOMPARE(OutlineTrees.SelNode[0], pressed);
    for (const QString &name : enabled)
        QVERIFY2(states.value(name), qPrintable(name + QStringLiteral(" should be enabled")));
    for (const QString &name : disabled)
        QVERIFY2(!states.value(name, true), qPrintable(name + QStringLiteral(" should be disabled")));
}

// The outline's popup from the keyboard, as in every desktop program: the arrows to a node, then
// the Menu key or Shift+F10. The popup is the node's, where a right press on it opens it, and its
// password item (the way to the album password) works on that node. The file list has no popup.
void TestOutline::popupKeysOnTheOutline_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QList<int>>("arrows"); // from the page's subject, S1
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("node");      // "" no popup

    QTest::newRow("Menu on a subject") << 0 << QList<int>{Qt::Key_Down} << int(Qt::Key_Menu) << int(Qt::NoModifier)
                                       << "S2";
    QTest::newRow("Shift+F10 on an album") << 0 << QList<int>{Qt::Key_Down, Qt::Key_Down} << int(Qt::Key_F10)
                                           << int(Qt::ShiftModifier) << "Winter";
    QTest::newRow("F10 alone") << 0 << QList<int>{Qt::Key_Down} << int(Qt::Key_F10) << int(Qt::NoModifier) << "";
    QTest::newRow("Menu in the file list") << 1 << QList<int>{Qt::Key_Down} << int(Qt::Key_Menu)
                                           << int(Qt::NoModifier) << "";
}

void TestOutline::popupKeysOnTheOutline()
{
    QFETCH(int, index);
    QFETCH(QList<int>, arrows);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, node);
    openPage();
    QTreeWidget *view = tree(index);
    QCOMPARE(tree(0)->currentItem()->text(0), QStringLiteral("S1"));
    view->setFocus();
    for (int arrow : arrows)
        QTest::keyClick(view, Qt::Key(arrow));
    QTreeWidgetItem *current = view->currentItem();
    QVERIFY(current);
    const QString tag = NodeTag(current);
    const QString text = current->text(0);
    QStringList opened;
    QString nodeKeyAtOpen;
    // The stand-in names this test's locals: it goes with them.
    const auto formsBack = qScopeGuard([was = WindowHooks::showForm] { WindowHooks::showForm = was; });
    WindowHooks::showForm = [&](const QString &name, QWidget *) {
        opened << name;
        nodeKeyAtOpen = SelNodeKey;
        return 0;
    };
    QPoint menuAt;
    ModalSeam::setHandler(QStringLiteral("Sel_Menu"), [&](const ModalRequest &request, const std::function<int()> &) {
        menuAt = request.value.toPoint();
        auto *menu = qobject_cast<QMenu *>(request.form.data());
        return int(menu->actions().indexOf(DropMenu()->item(QStringLiteral("Sel_Pswd")))) + 1;
    });
    QTest::keyClick(view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    if (node.isEmpty()) {
        QVERIFY(ModalRequestsOf(QStringLiteral("Sel_Menu")).isEmpty());
        // Nor the picture popup: the key is no page key either.
        QVERIFY(ModalRequestsOf(QStringLiteral("SEL_PIC_DROP_MENU")).isEmpty());
        return;
    }
    QCOMPARE(ModalRequestsOf(QStringLiteral("Sel_Menu")).size(), 1);
    QCOMPARE(text, node);
    QVERIFY(OutlineTrees.SelNode[0]);
    QCOMPARE(NodeTag(OutlineTrees.SelNode[0]), tag);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
    QCOMPARE(opened, QStringList{QStringLiteral("frmPassword")});
    QCOMPARE(nodeKeyAtOpen, tag);
    // Where a right press on the node's label opens it: the same row, along the label.
    const QPoint keyMenuAt = menuAt;
    const QRect label = view->visualItemRect(FirstNodeTagged(view, tag));
    ModalSeam::setHandler(QStringLiteral("Sel_Menu"), [&](const ModalRequest &request, const std::function<int()> &) {
        menuAt = request.value.toPoint();
        return 0;
    });
    QTest::mousePress(view->viewport(), Qt::RightButton, Qt::NoModifier, label.topLeft() + QPoint(2, label.height() / 2));
    QVERIFY2(qAbs(keyMenuAt.y() - menuAt.y()) <= 1 && keyMenuAt.x() >= menuAt.x() && keyMenuAt.x() <= menuAt.x() + label.width(),
             qPrintable(QStringLiteral("keys %1,%2, mouse %3,%4").arg(keyMenuAt.x()).arg(keyMenuAt.y()).arg(menuAt.x()).arg(menuAt.y())));
}

// A real right-click on a node, then a command of its popup: the window the command opens works
// on the node pressed, at its level, not on the subject the press opened in the page.
void TestOutline::popupCommandActsOnThePressedNode_data()
{
    QTest::addColumn<QString>("pressed"); // "album" Beach, or "subject" Beach - S2
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("form");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("exported"); // files under the target, for the exports

    const QStringList beach{"Beach/S1/p01.jpg", "Beach/S1/p02.jpg", "Beach/S1/p03.jpg", "Beach/S2/p04.jpg",
                            "Beach/S2/p05.jpg"};
    const QStringList s2{"Beach/S2/p04.jpg", "Beach/S2/p05.jpg"};
    QTest::newRow("album, copy") << "album" << "Send_Dir" << "frmCopyImages" << "Copy: Beach" << beach;
    QTest::newRow("subject, copy") << "subject" << "Send_Dir" << "frmCopyImages" << "Copy: Beach - S2" << s2;
    QTest::newRow("album, CD") << "album" << "Send_CD" << "frmCreateCD" << "Install: Beach" << beach;
    QTest::newRow("subject, CD") << "subject" << "Send_CD" << "frmCreateCD" << "Install: Beach - S2" << s2;
    QTest::newRow("album, password") << "album" << "Sel_Pswd" << "frmPassword" << "Beach" << QStringList();
    QTest::newRow("subject, password") << "subject" << "Sel_Pswd" << "frmPassword" << "Beach - S2" << QStringList();
}

void TestOutline::popupCommandActsOnThePressedNode()
{
    QFETCH(QString, pressed);
    QFETCH(QString, item);
    QFETCH(QString, form);
    QFETCH(QString, title);
    QFETCH(QStringList, exported);
    openPage();
    static const bool registered = [] {
        RegisterOrganiseForms(&RegisterFormMaker);
        return true;
    }();
    Q_UNUSED(registered);
    WindowHooks::showForm = [](const QString &name, QWidget *owner) { return ShowFormModal(name, owner); };
    ViewerPackage::unpack = [](const QString &folder, QString &reason) { return LayDownDatabases(folder, reason); };
    const auto restore = qScopeGuard([] { ViewerPackage::restoreDefault(); });
    QTemporaryDir target;
    QVERIFY(target.isValid());
    // The page shows Beach - S1; a press on the album opens its first subject there too.
    QTreeWidgetItem *node0 = pressed == QLatin1String("album")
        ? node(0, QStringLiteral("A%1").arg(m_beach))
        : node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2));
    QVERIFY(node0);
    ModalSeam::setHandler(QStringLiteral("Sel_Menu"), [item](const ModalRequest &request, const std::function<int()> &) {
        auto *menu = qobject_cast<QMenu *>(request.form.data());
        return int(menu->actions().indexOf(DropMenu()->item(item))) + 1;
    });
    QTreeWidget *outline = tree(0);
    outline->scrollToItem(node0);
    const QPoint at = outline->visualItemRect(node0).center();
    QTest::mousePress(outline->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(outline->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QCOMPARE(ModalRequestsOf(QStringLiteral("Sel_Menu")).size(), 1);

    QString shownTitle;
    DialogDriver driver(form, {[&](QWidget *dialog) {
                                   shownTitle = Control<QLabel>(dialog, QStringLiteral("lblTitle"))->text();
                                   if (exported.isEmpty()) {
                                       dialog->close();
                                   } else {
                                       // The user picks the target and presses OK.
                                       if (form == QLatin1String("frmCreateCD"))
                                           Control<QLineEdit>(dialog, QStringLiteral("txtPath"))->setText(target.path());
                                       else
                                           Control<QLabel>(dialog, QStringLiteral("lblPath"))->setText(target.path());
                                       Control<QPushButton>(dialog, QStringLiteral("cmdOK"))->click();
                                   }
                               }});
    ModalSeam::setAutoAnswer(true, 1); // Yes to "Are you sure", OK to the end message
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
    QVERIFY2(driver.done(), qPrintable(form));
    QCOMPARE(shownTitle, title);
    if (exported.isEmpty())
        return;
    QStringList files;
    QDirIterator it(target.path(), {QStringLiteral("*.jpg")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(target.path()).relativeFilePath(it.next());
    files.sort();
    QCOMPARE(files, exported);
}

// The popup's Delete of every album in turn: after the last one the page, its caption, the file
// line and the file list show the empty collection, with no engine message.
void TestOutline::deletingTheLastAlbumFromThePopup()
{
    openPage();
    auto *title = Control<QLabel>(m_page, QStringLiteral("lblTitle"));
    QVERIFY(!title->text().isEmpty());
    ModalSeam::setAutoAnswer(true, 1); // Yes to "Are you sure"
    const auto deleteByPopup = [&](const QString &tag) {
        QTreeWidgetItem *pressed = node(0, tag);
        QVERIFY2(pressed, qPrintable(tag));
        ModalSeam::setHandler(QStringLiteral("Sel_Menu"), [](const ModalRequest &request, const std::function<int()> &) {
            auto *menu = qobject_cast<QMenu *>(request.form.data());
            return int(menu->actions().indexOf(DropMenu()->item(QStringLiteral("Sel_Del")))) + 1;
        });
        QTreeWidget *outline = tree(0);
        outline->scrollToItem(pressed);
        const QPoint at = outline->visualItemRect(pressed).center();
        QTest::mousePress(outline->viewport(), Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(outline->viewport(), Qt::RightButton, Qt::NoModifier, at);
        for (int i = 0; i < 5 && timer(m_page, QStringLiteral("Timer4"))->isEnabled(); ++i)
            QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
        for (int i = 0; i < 5 && timer(m_page, QStringLiteral("Timer1"))->isEnabled(); ++i)
            FireTimer(m_page, QStringLiteral("Timer1"));
        loadToEnd();
    };
    deleteByPopup(QStringLiteral("A%1").arg(m_winter));
    QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE AlbumID = ?"), {m_winter}).toInt(), 0);
    QVERIFY(!title->text().isEmpty());
    deleteByPopup(QStringLiteral("A%1").arg(m_beach));
    QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM AlbumSubjectID")).toInt(), 0);
    QStringList said = ModalTextsOf(QStringLiteral("msg")) + ModalTextsOf(QStringLiteral("system"));
    said.removeAll(QStringLiteral("Are you sure to delete the Album 'Winter'?"));
    said.removeAll(QStringLiteral("Are you sure to delete the Album 'Beach'?"));
    QVERIFY2(said.isEmpty(), qPrintable(said.join(QLatin1Char('|'))));
    QCOMPARE(title->text(), QString());
    QCOMPARE(fileLine()->text(), QString());
    QVERIFY(fileList().isEmpty());
    QVERIFY(!m_page->Image1().at(0)->hasPicture());
    for (QTreeWidgetItem *each : TreeNodes(tree(0)))
        QVERIFY2(!NodeTag(each).startsWith(QLatin1Char('A')) && !NodeTag(each).startsWith(QLatin1Char('S')),
                 qPrintable(NodeTag(each)));
}

// ---- expand and collapse ------------------------------------------------------------------

void TestOutline::expandCollapse()
{
    openPage();
    QTreeWidget *outline = tree(0);
    QTreeWidgetItem *collection = node(0, QStringLiteral("C0/0"));
    QTreeWidgetItem *beach = node(0, QStringLiteral("A%1").arg(m_beach));
    QTreeWidgetItem *winter = node(0, QStringLiteral("A%1").arg(m_winter));
    QTreeWidgetItem *s1 = node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(m_s1));
    SetNodeImage(s1, QStringLiteral("Sopen"));

    winter->setExpanded(false);
    QCOMPARE(NodeImage(winter), QStringLiteral("closed"));
    winter->setExpanded(true);
    QCOMPARE(NodeImage(winter), QStringLiteral("open"));

    // The collection cannot be closed.
    collection->setExpanded(false);
    QVERIFY(collection->isExpanded());
    QCOMPARE(NodeImage(collection), QStringLiteral("Copen"));

    // Closing the album of the open subject selects the album; opening it selects the subject.
    outline->setCurrentItem(winter);
    beach->setExpanded(false);
    QCOMPARE(NodeImage(beach), QStringLiteral("closed"));
    QCOMPARE(outline->currentItem(), beach);
    beach->setExpanded(true);
    QCOMPARE(outline->currentItem(), s1);
    // An album without an open subject leaves the selection.
    winter->setExpanded(false);
    QCOMPARE(outline->currentItem(), s1);
}

void TestOutline::spaceKey()
{
    openPage();
    QTreeWidget *files = tree(1);
    files->setCurrentItem(files->topLevelItem(2));
    FormTimer *pageStep = timer(m_page, QStringLiteral("Timer1"));

    // No key cell: the key does nothing.
    m_page->KeyCell = -1;
    int key = 32;
    m_page->tvPhoto_KeyDown(0, key, 0);
    QVERIFY(!pageStep->isEnabled());
    QCOMPARE(files->currentItem(), files->topLevelItem(2));

    // Space in the album tree: the file list's first file, then the next page.
    m_page->KeyCell = 0;
    AlbumView.Pos.PageCmd = 0;
    m_page->tvPhoto_KeyDown(0, key, 0);
    QCOMPARE(files->currentItem(), files->topLevelItem(0));
    QCOMPARE(AlbumView.Pos.PageCmd, qint16(PageNext));
    QVERIFY(pageStep->isEnabled());
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer1")));
    for (int ticks = 0; timer(m_page, QStringLiteral("Timer2"))->isEnabled() && ticks < 40; ++ticks)
        FireTimer(m_page, QStringLiteral("Timer2"));
    QCOMPARE(m_page->Image1().at(0)->property("Tag").toString(),
             QStringLiteral("P%1/%2/%3/").arg(m_beach).arg(m_s1).arg(m_photos[1]));
}

// ---- the order box and the width buttons ---------------------------------------------

void TestOutline::orderBoxAndWidth_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("margin");
    QTest::addColumn<QString>("caption");

    QTest::newRow("shorter") << 3500 << 0 << 3200 << "TURN SEARCH OFF";
    QTest::newRow("shorter below 2900") << 3100 << 0 << 2800 << "SEARCH OFF";
    QTest::newRow("never below 2300") << 2400 << 0 << 2300 << "SEARCH OFF";
    QTest::newRow("wider") << 2600 << 1 << 2900 << "TURN SEARCH OFF";
    QTest::newRow("never above 8000") << 7900 << 1 << 8000 << "TURN SEARCH OFF";
}

void TestOutline::orderBoxAndWidth()
{
    QFETCH(int, start);
    QFETCH(int, button);
    QFETCH(int, margin);
    QFETCH(QString, caption);
    openPage();

    auto *order = Control<QComboBox>(m_page, QStringLiteral("cobTVFile"));
    order->setCurrentIndex(1);
    m_page->cobTVFile_Click();
    QCOMPARE(AlbumView.Pos.VwSequence, qint16(1));
    QCOMPARE(PendingMainAction, qint16(15));
    QVERIFY(timer(m_main.get(), QStringLiteral("Timer1"))->isEnabled());

    AlbumView.XMargin = start;
    PageModel().clearCommands();
    auto *z = Control<QPushButton>(m_page, ArrayMemberName(QStringLiteral("cmdZ"), button));
    z->click();
    QCOMPARE(AlbumView.XMargin, margin);
    QCOMPARE(Control<QPushButton>(m_page, QStringLiteral("cmdSearch"))->text(), caption);
    QCOMPARE(PostedPageCodes(), QList<int>{VcApplyOutline});
    QVERIFY(timer(m_page, QStringLiteral("Timer4"))->isEnabled());
    // The page laid out at the new width puts the outline that wide.
    timer(m_page, QStringLiteral("Timer4"))->setEnabled(false);
    PageModel().clearCommands();
    m_page->ArrangePage();
    QVERIFY(qAbs(pixelsToTwips(tree(0)->x() + tree(0)->width()) - margin) < 600);
}

// ---- label edits --------------------------------------------------------------------------

void TestOutline::rename_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("label");

    QTest::newRow("dot") << "file" << "." << true << " p01.jpg ";
    QTest::newRow("line break") << "file" << "new\nname.jpg" << true << " p01.jpg ";
    QTest::newRow("separator in a subject") << "subject" << "a/b" << true << "S2";
    QTest::newRow("blanks") << "file" << "   " << true << " p01.jpg ";
    QTest::newRow("empty file name") << "file" << "" << true << " p01.jpg ";
    QTest::newRow("blank subject") << "subject" << " \t " << true << "S2";
    QTest::newRow("a name the folder holds") << "file" << "p02.jpg" << true << " p01.jpg ";
    QTest::newRow("a new file name") << "file" << "harbour.jpg" << false << " harbour.jpg ";
    QTest::newRow("a new subject name") << "subject" << "Dunes" << false << "Dunes";
}

void TestOutline::rename()
{
    QFETCH(QString, what);
    QFETCH(QString, typed);
    QFETCH(bool, refused);
    QFETCH(QString, label);
    openPage();
    m_fx->writeFile(QStringLiteral("Pics/p01.WAV"), "voice");
    const int index = what == QLatin1String("file") ? 1 : 0;
    QTreeWidgetItem *edited = index == 1 ? tree(1)->topLevelItem(0)
                                         : node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2));
    QVERIFY(edited);
    OutlineTrees.SelNode[index] = edited;
    bool cancel = false;
    m_page->tvPhoto_BeforeLabelEdit(index, cancel);
    QVERIFY(!cancel);
    const int boxes = int(ModalRequestsOf(QStringLiteral("msg")).size());
    m_page->tvPhoto_AfterLabelEdit(index, cancel, typed);

    QCOMPARE(cancel, refused);
    QCOMPARE(int(ModalRequestsOf(QStringLiteral("msg")).size()), boxes + (refused ? 1 : 0));
    QCOMPARE(edited->text(0), label);
    const QString picName =
        m_fx->db().scalar(QStringLiteral("SELECT PicName FROM Photo WHERE PhotoID = ?"), {m_photos[0]}).toString();
    const QString subject =
        m_fx->db().scalar(QStringLiteral("SELECT SubjectName FROM AlbumSubjectID WHERE SubjectID = ?"), {m_s2}).toString();
    if (refused) {
        QCOMPARE(picName, QStringLiteral("p01.jpg"));
        QCOMPARE(subject, QStringLiteral("S2"));
        QVERIFY(QFile::exists(m_fx->path(QStringLiteral("Pics/p01.jpg"))));
        QVERIFY(QFile::exists(m_fx->path(QStringLiteral("Pics/p02.jpg"))));
    } else if (index == 1) {
        QCOMPARE(picName, typed);
        QVERIFY(!QFile::exists(m_fx->path(QStringLiteral("Pics/p01.jpg"))));
        QVERIFY(QFile::exists(m_fx->path(QStringLiteral("Pics/harbour.jpg"))));
        QVERIFY(QFile::exists(m_fx->path(QStringLiteral("Pics/harbour.WAV"))));
    } else {
        QCOMPARE(subject, typed);
    }
    // The renamed node is still found by its tag.
    QCOMPARE(node(index, NodeTag(edited)), edited);
}

void TestOutline::renameThroughEditor()
{
    openPage();
    QTreeWidget *outline = tree(0);
    QTreeWidgetItem *s2 = node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2));
    QTreeWidgetItem *collection = node(0, QStringLiteral("C0/0"));
    // The collection's label cannot be edited.
    outline->setCurrentItem(collection);
    outline->editItem(collection);
    QVERIFY(!outline->findChild<QLineEdit *>());

    outline->setCurrentItem(s2);
    outline->editItem(s2);
    auto *editor = outline->findChild<QLineEdit *>();
    QVERIFY(editor);
    QCOMPARE(m_page->OldLabelText, QStringLiteral("S2"));
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Rocks"));
    SaveScreenshot(m_page, QStringLiteral("outline-rename"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(s2->text(0), QStringLiteral("Rocks"));
    QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT SubjectName FROM AlbumSubjectID WHERE SubjectID = ?"), {m_s2}).toString(),
             QStringLiteral("Rocks"));
}

// A file of the subject the page lists, renamed or cut in the explorer window through its popup:
// the page's file list shows the subject as it now is, not the name or the file of before.
void TestOutline::explorerChangesShowInTheFileList_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("rename") << "Sel_Ren"
                            << QStringList{QStringLiteral("p01.jpg"), QStringLiteral("p02b.jpg"), QStringLiteral("p03.jpg")};
    QTest::newRow("cut") << "Sel_Cut" << QStringList{QStringLiteral("p01.jpg"), QStringLiteral("p03.jpg")};
}

void TestOutline::explorerChangesShowInTheFileList()
{
    QFETCH(QString, command);
    QFETCH(QStringList, files);
    openPage();
    QCOMPARE(fileList(), QStringList({QStringLiteral("p01.jpg"), QStringLiteral("p02.jpg"), QStringLiteral("p03.jpg")}));

    frmSelect explorer;
    explorer.show();
    explorer.Form_Activate();
    QTreeWidget *left = Control<QTreeWidget>(&explorer, QStringLiteral("tvPhoto_0"));
    QTreeWidget *right = Control<QTreeWidget>(&explorer, QStringLiteral("tvPhoto_1"));
    QVERIFY(left && right);
    QTreeWidgetItem *s1 = FirstNodeTagged(left, QStringLiteral("S%1/%2").arg(m_beach).arg(m_s1));
    QVERIFY(s1);
    TreeNodeClick(ExplorerTrees, 0, s1);
    QTreeWidgetItem *p02 = nullptr;
    for (QTreeWidgetItem *each : TreeNodes(right)) {
        if (FileNameOfNode(each->text(0)) == QLatin1String("p02.jpg"))
            p02 = each;
    }
    QVERIFY(p02);
    ModalSeam::setHandler(QStringLiteral("Sel_Menu"), [command](const ModalRequest &request, const std::function<int()> &) {
        auto *menu = qobject_cast<QMenu *>(request.form.data());
        return int(menu->actions().indexOf(DropMenu()->item(command))) + 1;
    });
    ModalSeam::setAutoAnswer(true, 1);
    right->setFocus();
    right->setCurrentItem(p02);
    QTest::keyClick(right, Qt::Key_Menu);
    QCOMPARE(ModalRequestsOf(QStringLiteral("Sel_Menu")).size(), 1);
    QVERIFY(FireTimer(&explorer, QStringLiteral("Timer1")));
    if (command == QLatin1String("Sel_Ren")) {
        QLineEdit *editor = nullptr;
        for (QLineEdit *each : right->findChildren<QLineEdit *>()) {
            if (each->isVisible())
                editor = each;
        }
        QVERIFY(editor);
        editor->setText(QStringLiteral("p02b.jpg"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor commits on its next turn, the tree's check on the turn after.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT PicName FROM Photo WHERE PhotoID = ?"), {m_photos.at(1)})
                     .toString(),
                 QStringLiteral("p02b.jpg"));
    } else {
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT COUNT(*) FROM Photo WHERE PhotoID = ?"), {m_photos.at(1)}).toInt(),
                 0);
    }
    QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList());
    QCOMPARE(fileList(), files);
}

void TestOutline::explorerAdditionsShowInTheFileList_data()
{
    QTest::addColumn<QStringList>("steps"); // "<popup item> <file or subject>" or "drag <file> <subject>"
    QTest::addColumn<QStringList>("files");
    const QStringList four{QStringLiteral("p01.jpg"), QStringLiteral("p02.jpg"), QStringLiteral("p03.jpg"),
                           QStringLiteral("p04.jpg")};
    const QStringList three{QStringLiteral("p01.jpg"), QStringLiteral("p02.jpg"), QStringLiteral("p03.jpg")};
    QTest::newRow("a copy pasted into it") << QStringList{"Sel_Copy p04.jpg", "Sel_Paste S1"} << four;
    QTest::newRow("a cut pasted into it") << QStringList{"Sel_Cut p04.jpg", "Sel_Paste S1"} << four;
    QTest::newRow("its own cut pasted back") << QStringList{"Sel_Cut p02.jpg", "Sel_Paste S1"} << three;
    QTest::newRow("its own cut put back by the next copy") << QStringList{"Sel_Cut p02.jpg", "Sel_Copy p04.jpg"} << three;
    QTest::newRow("a file dragged onto it") << QStringList{"drag p04.jpg S1"} << four;
    QTest::newRow("its file dragged away") << QStringList{"drag p02.jpg S2"}
                                           << QStringList{QStringLiteral("p01.jpg"), QStringLiteral("p03.jpg")};
}

// Files that come into the subject the page lists, or leave it, by the explorer's popup (a paste
// of a copy or a cut, a cut put back) or by a drag in the explorer: the page's file list shows
// the subject as it now is, without the page being opened again.
void TestOutline::explorerAdditionsShowInTheFileList()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, files);
    openPage();
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(fileList(), QStringList({QStringLiteral("p01.jpg"), QStringLiteral("p02.jpg"), QStringLiteral("p03.jpg")}));

    frmSelect explorer;
    explorer.show();
    explorer.Form_Activate();
    QTreeWidget *left = Control<QTreeWidget>(&explorer, QStringLiteral("tvPhoto_0"));
    QTreeWidget *right = Control<QTreeWidget>(&explorer, QStringLiteral("tvPhoto_1"));
    QVERIFY(left && right);
    const auto subjectNode = [&](const QString &name) {
        return FirstNodeTagged(left, QStringLiteral("S%1/%2").arg(m_beach).arg(name == QLatin1String("S1") ? m_s1 : m_s2));
    };
    // A file's node in the explorer's file list, its subject clicked first.
    const auto fileNode = [&](const QString &name) -> QTreeWidgetItem * {
        QTreeWidgetItem *subject = subjectNode(name <= QLatin1String("p03.jpg") ? QStringLiteral("S1") : QStringLiteral("S2"));
        if (!subject)
            return nullptr;
        TreeNodeClick(ExplorerTrees, 0, subject);
        for (QTreeWidgetItem *each : TreeNodes(right)) {
            if (FileNameOfNode(each->text(0)) == name)
                return each;
        }
        return nullptr;
    };
    QString choose;
    ModalSeam::setHandler(QStringLiteral("Sel_Menu"), [&choose](const ModalRequest &request, const std::function<int()> &) {
        auto *menu = qobject_cast<QMenu *>(request.form.data());
        return int(menu->actions().indexOf(DropMenu()->item(choose))) + 1;
    });
    ModalSeam::setAutoAnswer(true, 1);
    for (const QString &step : std::as_const(steps)) {
        const QStringList words = step.split(QLatin1Char(' '));
        if (words.at(0) == QLatin1String("drag")) {
            QTreeWidgetItem *dragged = fileNode(words.at(1));
            QVERIFY2(dragged, qPrintable(step));
            ExplorerTrees.SelNode[1] = dragged;
            explorer.tvPhoto_OLEStartDrag(1);
            QMimeData data;
            data.setData(QLatin1String(ExplorerNodeMime), "1");
            QTreeWidgetItem *target = subjectNode(words.at(2));
            QVERIFY2(target, qPrintable(step));
            const QPoint at = left->visualItemRect(target).center();
            QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(left->viewport(), &enter);
            QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(left->viewport(), &drop);
            explorer.tvPhoto_OLECompleteDrag(1);
            continue;
        }
        QTreeWidget *view = words.at(1).startsWith(QLatin1Char('S')) ? left : right;
        QTreeWidgetItem *at = view == left ? subjectNode(words.at(1)) : fileNode(words.at(1));
        QVERIFY2(at, qPrintable(step));
        choose = words.at(0);
        view->setFocus();
        view->setCurrentItem(at);
        QTest::keyClick(view, Qt::Key_Menu);
        QVERIFY(FireTimer(&explorer, QStringLiteral("Timer1")));
    }
    QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList());
    QCOMPARE(m_fx->db()
                 .scalar(QStringLiteral("SELECT group_concat(PicName, ',') FROM (SELECT PicName FROM Photo "
                                        "WHERE SubjectID = ? ORDER BY PicName)"),
                         {m_s1})
                 .toString(),
             files.join(QLatin1Char(',')));
    // The page follows on its next turn.
    QTRY_COMPARE(fileList(), files);
}

// The popup's Rename on an album edits that album's label, though the press opened its first
// subject in the page and the tree's current item followed it there.
void TestOutline::popupRenameEditsThePressedNode()
{
    openPage();
    QTreeWidget *outline = tree(0);
    QTreeWidgetItem *album = node(0, QStringLiteral("A%1").arg(m_winter));
    QVERIFY(album);
    ModalSeam::setHandler(QStringLiteral("Sel_Menu"), [](const ModalRequest &request, const std::function<int()> &) {
        auto *menu = qobject_cast<QMenu *>(request.form.data());
        return int(menu->actions().indexOf(DropMenu()->item(QStringLiteral("Sel_Ren")))) + 1;
    });
    outline->scrollToItem(album);
    const QPoint at = outline->visualItemRect(album).center();
    QTest::mousePress(outline->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(outline->viewport(), Qt::RightButton, Qt::NoModifier, at);
    QCOMPARE(ModalRequestsOf(QStringLiteral("Sel_Menu")).size(), 1);
    // The page opens the album's first subject as its timers come.
    for (int i = 0; i < 5 && timer(m_page, QStringLiteral("Timer1"))->isEnabled(); ++i)
        FireTimer(m_page, QStringLiteral("Timer1"));
    outline->setCurrentItem(node(0, QStringLiteral("S%1/%2").arg(m_winter).arg(m_snow)));
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
    auto *editor = outline->findChild<QLineEdit *>();
    QVERIFY(editor);
    QCOMPARE(m_page->OldLabelText, QStringLiteral("Winter"));
    ModalSeam::setAutoAnswer(true, 1);
    editor->selectAll();
    QTest::keyClicks(editor, QStringLiteral("Frost"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(ModalTextsOf(QStringLiteral("msg")), QStringList());
    QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT AlbumName FROM AlbumID WHERE AlbumID = ?"), {m_winter}).toString(),
             QStringLiteral("Frost"));
    QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT SubjectName FROM AlbumSubjectID WHERE SubjectID = ?"), {m_snow})
                 .toString(),
             QStringLiteral("Snow"));
}

void TestOutline::pageFollowsRename_data()
{
    QTest::addColumn<int>("perPage");
    QTest::addColumn<QString>("what"); // "file", "subject", "album"
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("file"); // the file the lines and the next commands are about

    QTest::newRow("the selected file, 4 a page") << 4 << "file" << "harbour.jpg" << "Beach - S1" << "Pics/harbour.jpg";
    QTest::newRow("the file, 1 a page") << 1 << "file" << "harbour.jpg" << "Beach - S1" << "Pics/harbour.jpg";
    QTest::newRow("the subject shown") << 4 << "subject" << "Shore" << "Beach - Shore" << "Pics/p03.jpg";
    QTest::newRow("the album shown") << 4 << "album" << "Coast" << "Coast - S1" << "Pics/p03.jpg";
}

// A label edit in the outline or the file list renames what the page shows: the title, the file
// line, the cell's own name and the path later commands act on take the new name at once.
void TestOutline::pageFollowsRename()
{
    QFETCH(int, perPage);
    QFETCH(QString, what);
    QFETCH(QString, typed);
    QFETCH(QString, title);
    QFETCH(QString, file);
    openPage(qint16(perPage));
    if (QTest::currentTestFailed())
        return;
    // The lines are about the last loaded cell: p03 of a page of three, p01 alone.
    const int cell = perPage == 1 ? 0 : 2;
    const QString shown = perPage == 1 ? QStringLiteral("p01.jpg") : QStringLiteral("p03.jpg");
    QVERIFY2(fileLine()->text().contains(QStringLiteral("/Pics/") + shown), qPrintable(fileLine()->text()));

    const int index = what == QLatin1String("file") ? 1 : 0;
    QTreeWidgetItem *edited = nullptr;
    if (what == QLatin1String("file")) {
        for (QTreeWidgetItem *each : TreeNodes(tree(1))) {
            if (FileNameOfNode(each->text(0)) == shown)
                edited = each;
        }
    } else if (what == QLatin1String("subject")) {
        edited = node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(m_s1));
    } else {
        edited = node(0, QStringLiteral("A%1").arg(m_beach));
    }
    QVERIFY(edited);
    OutlineTrees.SelNode[index] = edited;
    bool cancel = false;
    m_page->tvPhoto_BeforeLabelEdit(index, cancel);
    m_page->tvPhoto_AfterLabelEdit(index, cancel, typed);
    QVERIFY(!cancel);
    QVERIFY(ModalRequestsOf(QStringLiteral("msg")).isEmpty());

    QCOMPARE(Control<QLabel>(m_page, QStringLiteral("lblTitle"))->text(), title);
    // The size once the picture's header has come.
    QTRY_VERIFY2(fileLine()->text().startsWith(m_fx->path(file) + QStringLiteral(" (64 x 48 x")), qPrintable(fileLine()->text()));
    QCOMPARE(AlbumView.SelFilePath, file);
    QCOMPARE(m_page->cellItem(cell).PicName.raw(), FileNameOf(file));
    QCOMPARE(AlbumView.CurFile, FileNameOf(file));
    QCOMPARE(AlbumView.CurAlbumName + QStringLiteral(" - ") + AlbumView.CurSubjectName, title);
}

void TestOutline::refusedRenameOnAFatCard_data()
{
    QTest::addColumn<QString>("refused");
    QTest::newRow("a character FAT forbids") << QStringLiteral("p01:1.jpg");
    QTest::newRow("a question mark") << QStringLiteral("p01?.jpg");
    QTest::newRow("a letter the card's driver will not write") << QStringLiteral("plage \u00e9t\u00e9.jpg");
}

// The album on a FAT card (the album folder and its database there, as a card is mounted through
// FUSE without root): a name the card refuses is said as the disk's refusal and the file keeps
// its name; the renames after it in the run, that file's own included, are done. Before, every
// later change of that photo said the album was damaged, though it was sound.
void TestOutline::refusedRenameOnAFatCard()
{
    QFETCH(QString, refused);
    m_card = std::make_unique<FatCard>();
    if (!m_card->ok())
        QSKIP(qPrintable(m_card->why()));
    {
        const QByteArray temp = qgetenv("TMPDIR");
        const auto tempBack = qScopeGuard([temp] {
            if (temp.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", temp);
        });
        qputenv("TMPDIR", QFile::encodeName(m_card->path()));
        openPage(1);
    }
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(m_fx->dir().startsWith(m_card->path()), qPrintable(m_fx->dir()));
    const auto renameInList = [this](const QString &file, const QString &typed) {
        QTreeWidgetItem *edited = nullptr;
        for (QTreeWidgetItem *each : TreeNodes(tree(1))) {
            if (FileNameOfNode(each->text(0)) == file)
                edited = each;
        }
        if (!edited)
            return QStringLiteral("no node for ") + file;
        OutlineTrees.SelNode[1] = edited;
        bool cancel = false;
        m_page->tvPhoto_BeforeLabelEdit(1, cancel);
        const qsizetype before = ModalSeam::history().size();
        m_page->tvPhoto_AfterLabelEdit(1, cancel, typed);
        QStringList said;
        for (qsizetype i = before; i < ModalSeam::history().size(); ++i)
            said << ModalSeam::history().at(i).text;
        settle();
        return said.join(QLatin1Char('|'));
    };
    const auto nameOf = [this](qint32 photo) {
        return m_fx->db().scalar(QStringLiteral("SELECT PicName FROM Photo WHERE PhotoID = ?"), {photo}).toString();
    };

    QString said = renameInList(QStringLiteral("p01.jpg"), refused);
    QVERIFY2(said.contains(QLatin1String("could not be renamed")) && said.contains(QLatin1String("keeps its old name")),
             qPrintable(said));
    QCOMPARE(nameOf(m_photos.at(0)), QStringLiteral("p01.jpg"));
    QVERIFY(QFileInfo(m_fx->path(QStringLiteral("Pics/p01.jpg"))).isFile());
    // The next renames of the run: another photo's, then the refused one's own.
    said = renameInList(QStringLiteral("p02.jpg"), QStringLiteral("pier.jpg"));
    QVERIFY2(said.isEmpty(), qPrintable(said));
    QCOMPARE(nameOf(m_photos.at(1)), QStringLiteral("pier.jpg"));
    said = renameInList(QStringLiteral("p01.jpg"), QStringLiteral("harbour.jpg"));
    QVERIFY2(said.isEmpty(), qPrintable(said));
    QCOMPARE(nameOf(m_photos.at(0)), QStringLiteral("harbour.jpg"));
    QVERIFY(QFileInfo(m_fx->path(QStringLiteral("Pics/harbour.jpg"))).isFile());
    QVERIFY(!QFileInfo::exists(m_fx->path(QStringLiteral("Pics/p01.jpg"))));
}

// Rotate on a page of four: the selection frame goes round the turned picture and the file line
// gives its turned size.
void TestOutline::pageFollowsTurn()
{
    openPage(4, 64, 48);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(m_page->SelectCell(1));
    auto *locator = Control<QFrame>(m_page, QStringLiteral("Locator"));
    ImageView *picture = m_page->Image1().at(1);
    // Selected before or after its picture's header came, the frame goes round the picture shown.
    QTRY_COMPARE(locator->geometry(), picture->geometry().adjusted(-2, -2, 2, 2));
    QVERIFY(locator->isVisibleTo(m_page));
    const QRect before = picture->geometry();
    QVERIFY2(fileLine()->text().contains(QStringLiteral("p02.jpg (64 x 48 x")), qPrintable(fileLine()->text()));

    m_page->RotatePicture();

    QVERIFY(picture->geometry() != before);
    QVERIFY(locator->isVisible());
    QCOMPARE(locator->geometry(), picture->geometry().adjusted(-2, -2, 2, 2));
    QVERIFY2(fileLine()->text().contains(QStringLiteral("p02.jpg (48 x 64 x")), qPrintable(fileLine()->text()));
}

// ---- the outline kept in step -------------------------------------------------------------

// Paging through the whole collection: within one subject the outline is left alone (no new
// current node, no selection change, no scroll); a subject's or an album's end moves it on.
void TestOutline::outlineFollowsPagesAcrossSubjects()
{
    openPage(1, 64, 48, QStringLiteral("C"));
    if (QTest::currentTestFailed())
        return;
    const QString s1 = QStringLiteral("S%1/%2").arg(m_beach).arg(m_s1);
    m_page->OutlineKey = s1;
    tree(0)->setCurrentItem(node(0, s1));
    QVERIFY2(fileLine()->text().contains(QStringLiteral("p01.jpg")), qPrintable(fileLine()->text()));

    QSignalSpy current(tree(0), &QTreeWidget::currentItemChanged);
    QSignalSpy selection(tree(0), &QTreeWidget::itemSelectionChanged);
    QSignalSpy scrolled(tree(0)->verticalScrollBar(), &QScrollBar::valueChanged);
    for (const QString &name : {QStringLiteral("p02.jpg"), QStringLiteral("p03.jpg")}) {
        runPage(PageNext);
        QVERIFY2(fileLine()->text().contains(name), qPrintable(fileLine()->text()));
    }
    QCOMPARE(NodeTag(tree(0)->currentItem()), s1);
    QCOMPARE(current.count(), 0);
    QCOMPARE(selection.count(), 0);
    QCOMPARE(scrolled.count(), 0);

    runPage(PageNext);
    QVERIFY2(fileLine()->text().contains(QStringLiteral("p04.jpg")), qPrintable(fileLine()->text()));
    QCOMPARE(NodeTag(tree(0)->currentItem()), QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2));
    QCOMPARE(current.count(), 1);

    runPage(PageNext);
    QCOMPARE(current.count(), 1);
    runPage(PageNext);
    QVERIFY2(fileLine()->text().contains(QStringLiteral("p06.jpg")), qPrintable(fileLine()->text()));
    QCOMPARE(NodeTag(tree(0)->currentItem()), QStringLiteral("S%1/%2").arg(m_winter).arg(m_snow));
    QCOMPARE(current.count(), 2);
}

void TestOutline::reselect()
{
    openPage();
    // The album name marker clicks that album at the next rebuild instead of reselecting.
    TargetAlbum = QStringLiteral("#@@@@#Winter");
    m_page->RebuildOutline();
    QCOMPARE(m_page->OutlineKey, QStringLiteral("A%1").arg(m_winter));
    QCOMPARE(AlbumView.Pos.SelAlbumID, m_winter);
    QCOMPARE(currentPhoto(), QStringLiteral("p06.jpg"));
    QCOMPARE(fileList(), QStringList{QStringLiteral("p06.jpg")});
    QCOMPARE(NodeTag(tree(0)->currentItem()), QStringLiteral("A%1").arg(m_winter));

    // Without the marker the open subject is reselected and its files listed.
    TargetAlbum.clear();
    SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Beach"));
    SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("S2"));
    m_page->RebuildOutline();
    QCOMPARE(m_page->OutlineKey, QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2));
    QCOMPARE(NodeTag(tree(0)->currentItem()), m_page->OutlineKey);
    QCOMPARE(fileList(), QStringList({QStringLiteral("p04.jpg"), QStringLiteral("p05.jpg")}));

    // A search that hides the open subject: node 3 opens the whole collection.
    AlbumView.SearchOn = true;
    SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("Gone"));
    m_page->RebuildOutline();
    QCOMPARE(tree(0)->currentItem(), TreeNodes(tree(0)).at(2));
    QCOMPARE(AlbumView.Pos.SelLevel, QStringLiteral("C"));
}

void TestOutline::reselectCommand_data()
{
    QTest::addColumn<QString>("selected"); // the outline node the user left selected: "S1", "S2", ""
    QTest::addColumn<bool>("searchOn");    // with the open subject hidden by the search
    QTest::addColumn<bool>("outlineShown");
    QTest::addColumn<QStringList>("files"); // the file list afterwards
    const QStringList s1{QStringLiteral("p01.jpg"), QStringLiteral("p02.jpg"), QStringLiteral("p03.jpg")};
    const QStringList s2{QStringLiteral("p04.jpg"), QStringLiteral("p05.jpg")};
    QTest::newRow("selected subject listed again") << "S1" << false << true << s1;
    QTest::newRow("another selected subject") << "S2" << false << true << s2;
    // The selected node is clicked again: the view stays in it, never the whole collection.
    QTest::newRow("search hides the open subject") << "S2" << true << true << s2;
    QTest::newRow("nothing selected") << "" << true << true << QStringList();
    QTest::newRow("outline hidden") << "S2" << false << false << QStringList();
}

// Code 42, as the order change and the rebuild post it: the outline's selected node is clicked
// again, listing its files without touching the open view.
void TestOutline::reselectCommand()
{
    QFETCH(QString, selected);
    QFETCH(bool, searchOn);
    QFETCH(bool, outlineShown);
    QFETCH(QStringList, files);
    openPage();
    if (QTest::currentTestFailed())
        return;
    tree(0)->clearSelection();
    tree(0)->setCurrentItem(nullptr);
    if (!selected.isEmpty()) {
        const qint32 subject = selected == QLatin1String("S1") ? m_s1 : m_s2;
        QTreeWidgetItem *chosen = node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(subject));
        QVERIFY(chosen);
        chosen->setSelected(true);
    }
    tree(1)->clear();
    AlbumView.SearchOn = searchOn;
    SetViewCurrent(AlbumView.CurAlbumName, QStringLiteral("Beach"));
    SetViewCurrent(AlbumView.CurSubjectName, searchOn ? QStringLiteral("Gone") : QStringLiteral("S1"));
    tree(0)->setVisible(outlineShown);
    const PhotoPos before = AlbumView.Pos;
    const QString currentBefore = currentPhoto();

    PostViewerCommand(VcReselect, m_page);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));

    QCOMPARE(fileList(), files);
    QCOMPARE(AlbumView.Pos.SelLevel, before.SelLevel);
    QCOMPARE(AlbumView.Pos.SelAlbumID, before.SelAlbumID);
    QCOMPARE(AlbumView.Pos.SelSubjectID, before.SelSubjectID);
    QCOMPARE(currentPhoto(), currentBefore);
}

// ---- picture moves ----------------------------------------------------------------------

void TestOutline::movePicture_data()
{
    QTest::addColumn<int>("shown");      // the photo on the one-cell page, 1-based
    QTest::addColumn<QString>("target"); // "fresh", "s2", "winter", "repeat", "repeatSame"
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QString>("after");  // the page's photo afterwards
    QTest::addColumn<QString>("message");

    QTest::newRow("middle photo") << 2 << "fresh" << true << "p01.jpg" << "";
    QTest::newRow("last photo of the view") << 3 << "s2" << true << "p02.jpg" << "";
    QTest::newRow("onto an album") << 2 << "winter" << false << "p02.jpg" << "This file can only moved to a subject";
    QTest::newRow("repeated") << 2 << "repeat" << true << "p01.jpg" << "";
    QTest::newRow("repeated onto its own subject") << 2 << "repeatSame" << false << "p02.jpg"
                                                   << "Cannot move image to the same subject ...";
}

void TestOutline::movePicture()
{
    QFETCH(int, shown);
    QFETCH(QString, target);
    QFETCH(bool, moved);
    QFETCH(QString, after);
    QFETCH(QString, message);
    openPage();
    for (int i = 1; i < shown; ++i)
        runPage(PageNext, LoaderStart::Unchecked);
    ImageView *picture = m_page->Image1().at(0);
    // The press that starts a drag (or selects the cell for F2) selects the cell.
    m_page->SelectCell(0);
    QCOMPARE(currentPhoto(), QStringLiteral("p%1.jpg").arg(shown, 2, 10, QLatin1Char('0')));
    const qint32 photo = m_photos[shown - 1];
    QCOMPARE(picture->property("Tag").toString(), QStringLiteral("P%1/%2/%3/").arg(m_beach).arg(m_s1).arg(photo));
    ClearWindowHookCalls();

    qint32 goal = m_s2;
    if (target == QLatin1String("repeat") || target == QLatin1String("repeatSame")) {
        goal = target == QLatin1String("repeat") ? m_fresh : m_s1;
        m_page->LastDropTag = QStringLiteral("S%1/%2").arg(m_beach).arg(goal);
        m_page->MovePicture(0, picture, -1, -1);
    } else {
        QString tag = QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2);
        if (target == QLatin1String("fresh"))
            goal = m_fresh, tag = QStringLiteral("S%1/%2").arg(m_beach).arg(m_fresh);
        else if (target == QLatin1String("winter"))
            tag = QStringLiteral("A%1").arg(m_winter);
        const QPointF at = twipsOf(0, node(0, tag));
        m_page->MovePicture(0, picture, float(at.x()), float(at.y()));
        QCOMPARE(m_page->LastDropTag, tag);
        if (target == QLatin1String("fresh"))
            QCOMPARE(m_page->LastDropText, QStringLiteral("subject Fresh in album Beach"));
    }

    const qint32 subject =
        m_fx->db().scalar(QStringLiteral("SELECT SubjectID FROM Photo WHERE PhotoID = ?"), {photo}).toInt();
    QCOMPARE(subject, moved ? goal : m_s1);
    QCOMPARE(currentPhoto(), after);
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("msg"));
    if (message.isEmpty()) {
        QVERIFY(boxes.isEmpty());
        QCOMPARE(displays(), 1);
        QVERIFY(!m_page->DragActive);
    } else {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes.first().text, message);
        QCOMPARE(displays(), 0);
    }
    // The file list shows the subject as it now is: the moved file is no longer in it.
    const QString movedName = QStringLiteral("p%1.jpg").arg(shown, 2, 10, QLatin1Char('0'));
    QCOMPARE(fileList().contains(movedName), !moved);
    if (moved && goal == m_fresh) {
        // The subject without files takes the moved photo's folder.
        QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT DefaultPathID FROM AlbumSubjectID WHERE SubjectID = ?"), {m_fresh}).toInt(),
                 m_path);
    }
}

// A picture dragged onto an empty subject that a password closes changes nothing before the
// password is given: Cancel leaves the subject's folder as it was and says so truly; the right
// password moves the picture and gives the subject its folder.
void TestOutline::moveOntoClosedEmptySubjectAsksFirst_data()
{
    QTest::addColumn<bool>("given");
    QTest::newRow("cancelled") << false;
    QTest::newRow("password given") << true;
}

void TestOutline::moveOntoClosedEmptySubjectAsksFirst()
{
    QFETCH(bool, given);
    openPage();
    if (QTest::currentTestFailed())
        return;
    const QString hash = PasswordHash::hash(QStringLiteral("secret"), 1000);
    FixtureExecute(m_fx->db(), QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) VALUES (?, ?, ?)"),
                       {m_beach, m_fresh, hash});
    PageModel().passwords().append({m_beach, m_fresh, hash});
    runPage(PageNext, LoaderStart::Unchecked);
    m_page->SelectCell(0);
    QCOMPARE(currentPhoto(), QStringLiteral("p02.jpg"));
    const auto freshFolder = [this] {
        return m_fx->db().scalar(QStringLiteral("SELECT DefaultPathID FROM AlbumSubjectID WHERE SubjectID = ?"), {m_fresh})
            .toInt();
    };
    const int folderBefore = freshFolder();
    QVERIFY(folderBefore != m_path);
    int asked = 0;
    int folderWhileAsked = -1;
    WindowHooks::showPasswordDialog = [&] {
        ++asked;
        folderWhileAsked = freshFolder();
        if (!given)
            return 1; // Cancel
        DialogDriver driver(QStringLiteral("frmPassword"),
                            {[](QWidget *form) { Control<QLineEdit>(form, QStringLiteral("txtPswd_0"))->setText(QStringLiteral("secret")); },
                             [](QWidget *form) { Control<QPushButton>(form, QStringLiteral("cmdOK"))->click(); }});
        const int answer = ShowPasswordDialog(true);
        [&] { QVERIFY(driver.done()); }();
        return answer;
    };
    const auto hookBack = qScopeGuard([] { WindowHooks::showPasswordDialog = [] { return 1; }; });
    const QPointF at = twipsOf(0, node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(m_fresh)));
    m_page->MovePicture(0, m_page->Image1().at(0), float(at.x()), float(at.y()));
    QCOMPARE(asked, 1);
    // Nothing was written before the answer.
    QCOMPARE(folderWhileAsked, folderBefore);
    const qint32 subject =
        m_fx->db().scalar(QStringLiteral("SELECT SubjectID FROM Photo WHERE PhotoID = ?"), {m_photos[1]}).toInt();
    const QList<ModalRequest> boxes = ModalRequestsOf(QStringLiteral("msg"));
    if (given) {
        QCOMPARE(subject, m_fresh);
        QCOMPARE(freshFolder(), m_path);
        QVERIFY(boxes.isEmpty());
    } else {
        QCOMPARE(subject, m_s1);
        QCOMPARE(freshFolder(), folderBefore);
        QCOMPARE(boxes.size(), 1);
        QVERIFY2(boxes.first().text.contains(QStringLiteral("nothing was changed")), qPrintable(boxes.first().text));
    }
}

void TestOutline::pressStartsDrag_data()
{
    QTest::addColumn<int>("perPage");
    QTest::addColumn<int>("fitting");
    QTest::addColumn<QString>("where"); // "bottom", "right", "middle"
    QTest::addColumn<bool>("drags");

    QTest::newRow("bottom strip of an oversize picture") << 1 << 0 << "bottom" << false;
    QTest::newRow("right strip of an oversize picture") << 1 << 0 << "right" << false;
    QTest::newRow("middle of an oversize picture") << 1 << 0 << "middle" << true;
    QTest::newRow("bottom strip, fitted") << 1 << 1 << "bottom" << true;
    QTest::newRow("four per page") << 4 << 1 << "middle" << false;
}

void TestOutline::pressStartsDrag()
{
    QFETCH(int, perPage);
    QFETCH(int, fitting);
    QFETCH(QString, where);
    QFETCH(bool, drags);
    openPage(qint16(perPage), 3000, 2400);
    AlbumView.Pos.VwFitting = qint16(fitting);
    QStringList dragged;
    frmPhoto::runCellDrag = [&dragged](QDrag *drag) {
        dragged << QString::fromUtf8(drag->mimeData()->data(QStringLiteral("application/x-mnemora-cell-picture")));
    };
    ImageView *picture = m_page->Image1().at(0);
    picture->setDragMode(1);
    m_page->DragIconCell = -1;
    QVERIFY(picture->pixelWidth() * 15 > pixelsToTwips(picture->width()) || perPage > 1);
    QWidget *surface = picture->viewport();
    const QPoint inControl = where == QLatin1String("bottom") ? QPoint(picture->width() / 2, picture->height() - 5)
                             : where == QLatin1String("right") ? QPoint(picture->width() - 5, picture->height() / 2)
                                                               : QPoint(picture->width() / 2, picture->height() / 2);
    QTest::mousePress(surface, Qt::LeftButton, {}, surface->mapFrom(picture, inControl));
    QTest::mouseRelease(surface, Qt::LeftButton, {}, surface->mapFrom(picture, inControl));

    QCOMPARE(dragged.size(), drags ? 1 : 0);
    if (drags) {
        QCOMPARE(dragged.first(), picture->property("Tag").toString());
        QVERIFY(timer(m_page, QStringLiteral("Timer3"))->isEnabled());
    } else if (perPage == 1) {
        QCOMPARE(picture->DragMode(), 0);
        QVERIFY(!timer(m_page, QStringLiteral("Timer3"))->isEnabled());
    }
}

void TestOutline::dropCursor()
{
    openPage();
    frmPhoto::runCellDrag = [](QDrag *) {};
    ImageView *picture = m_page->Image1().at(0);
    m_page->Image1_DragOver(0, 100, 100);
    QCOMPARE(m_page->DragIconCell, qint16(0));
    QVERIFY(timer(m_page, QStringLiteral("Timer3"))->isEnabled());
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer3")));
    QVERIFY(!timer(m_page, QStringLiteral("Timer3"))->isEnabled());
    QVERIFY(m_page->DragActive);
    QCOMPARE(picture->property("DragIcon").toString(), QStringLiteral("DropPic.cur"));

    m_page->Image1_DragDrop(0);
    QCOMPARE(picture->property("DragIcon").toString(), QStringLiteral("Normal02.cur"));
    QVERIFY(!m_page->DragActive);
    QCOMPARE(m_page->DragIconCell, qint16(-1));
    QVERIFY(!timer(m_page, QStringLiteral("Timer3"))->isEnabled());
}

void TestOutline::moveSubject()
{
    openPage();
    QTreeWidgetItem *s2 = node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2));
    QTreeWidgetItem *winter = node(0, QStringLiteral("A%1").arg(m_winter));
    // Refusals first: a subject onto a subject, the collection, an album.
    OutlineTrees.SelNode[0] = s2;
    QPointF at = twipsOf(0, node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(m_s1)));
    m_page->MoveOutlineNode(0, float(at.x()), float(at.y()));
    OutlineTrees.SelNode[0] = node(0, QStringLiteral("A%1").arg(m_beach));
    at = twipsOf(0, winter);
    m_page->MoveOutlineNode(0, float(at.x()), float(at.y()));
    QStringList texts;
    for (const ModalRequest &box : ModalRequestsOf(QStringLiteral("msg")))
        texts << box.text;
    QCOMPARE(texts, QStringList({QStringLiteral("A Subject cann only be moved to an Album."), QStringLiteral("Album canot be moved.")}));

    OutlineTrees.SelNode[0] = s2;
    at = twipsOf(0, winter);
    m_page->MoveOutlineNode(0, float(at.x()), float(at.y()));
    QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT AlbumID FROM AlbumSubjectID WHERE SubjectID = ?"), {m_s2}).toInt(), m_winter);
    QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT count(*) FROM Photo WHERE SubjectID = ? AND AlbumID = ?"), {m_s2, m_winter}).toInt(), 2);
    QTreeWidgetItem *moved = node(0, QStringLiteral("S%1/%2").arg(m_winter).arg(m_s2));
    QVERIFY(moved);
    QCOMPARE(moved->parent(), winter);
    QStringList under;
    for (int i = 0; i < winter->childCount(); ++i)
        under << winter->child(i)->text(0);
    QCOMPARE(under, QStringList({QStringLiteral("S2"), QStringLiteral("Snow")}));
    QVERIFY(!node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2)));
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 2);
}

// The page showing the subject that moves is titled with the album it is in now, and pages on
// in it: its cursors follow the subject's rows.
void TestOutline::movedSubjectPageFollows()
{
    openPage(2);
    auto *title = Control<QLabel>(m_page, QStringLiteral("lblTitle"));
    QCOMPARE(title->text(), QStringLiteral("Beach - S1"));
    const int before = displays();
    OutlineTrees.SelNode[0] = node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(m_s1));
    const QPointF at = twipsOf(0, node(0, QStringLiteral("A%1").arg(m_winter)));
    m_page->MoveOutlineNode(0, float(at.x()), float(at.y()));
    QVERIFY(ModalRequestsOf(QStringLiteral("msg")).isEmpty());
    QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT AlbumID FROM AlbumSubjectID WHERE SubjectID = ?"), {m_s1}).toInt(),
             m_winter);
    QCOMPARE(title->text(), QStringLiteral("Winter - S1"));
    QCOMPARE(AlbumView.Pos.AlbumName.raw(), QStringLiteral("Winter"));
    QCOMPARE(AlbumView.Pos.SelAlbumID, m_winter);
    // The page is shown again, from the file it started with.
    QCOMPARE(displays(), before + 1);
    runPage(PageRedisplay, LoaderStart::Unchecked);
    QCOMPARE(title->text(), QStringLiteral("Winter - S1"));
    QCOMPARE(m_page->Image1().at(0)->property("Tag").toString(),
             QStringLiteral("P%1/%2/%3/").arg(m_winter).arg(m_s1).arg(m_photos[0]));
    // The next page holds the subject's third file.
    runPage(PageNext, LoaderStart::Unchecked);
    QCOMPARE(title->text(), QStringLiteral("Winter - S1"));
    QCOMPARE(m_page->Image1().at(0)->property("Tag").toString(),
             QStringLiteral("P%1/%2/%3/").arg(m_winter).arg(m_s1).arg(m_photos[2]));
    QVERIFY(ModalRequestsOf(QStringLiteral("msg")).isEmpty());
}

// ---- the search switch ------------------------------------------------------------------

void TestOutline::search_data()
{
    QTest::addColumn<QString>("how");   // "cancel", "confirm", "button"
    QTest::addColumn<int>("margin");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("searchOn");
    QTest::addColumn<int>("code");

    QTest::newRow("dialog cancelled") << "cancel" << 4000 << "before" << false << int(CmdNone);
    QTest::newRow("confirmed, wide panel") << "confirm" << 4000 << "TURN SEARCH OFF" << true << int(VcApplyOutline);
    QTest::newRow("confirmed, narrow panel") << "confirm" << 2600 << "SEARCH OFF" << true << int(VcApplyOutline);
    QTest::newRow("button clicked") << "button" << 4000 << "before" << false << int(VcApplyOutline);
}

void TestOutline::search()
{
    QFETCH(QString, how);
    QFETCH(int, margin);
    QFETCH(QString, caption);
    QFETCH(bool, searchOn);
    QFETCH(int, code);
    openPage();
    AlbumView.XMargin = margin;
    auto *button = Control<QPushButton>(m_page, QStringLiteral("cmdSearch"));
    button->setText(QStringLiteral("before"));
    PageModel().clearCommands();
    AlbumView.Pos.SelLevel = QStringLiteral("S");
    AlbumView.SearchOn = how == QLatin1String("button");
    AlbumView.Filter.F_NoteStr = QStringLiteral("sand");
    AlbumView.Filter.F_NotesOn = AlbumView.SearchOn;
    AlbumView.Filter.F_DateOn = AlbumView.SearchOn;
    const QString outlineKey = m_page->OutlineKey;
    // The ticks the search was run with, as the search dialog stored them.
    for (const char *key : {"F_DateOn", "F_NotesOn"})
        SaveSetting(QStringLiteral("StartUp"), QLatin1String(key), AlbumView.SearchOn ? QStringLiteral("True") : QStringLiteral("False"));
    ModalSeam::setHandler(QStringLiteral("frmSearch"), [&](const ModalRequest &, const std::function<int()> &) {
        RetCode = how == QLatin1String("cancel") ? 1 : 0;
        if (how == QLatin1String("confirm")) {
            AlbumView.SearchOn = true;
            AlbumView.Filter.F_NotesOn = true;
        }
        return 1;
    });

    if (how == QLatin1String("button")) {
        button->click();
    } else {
        button->setProperty("Tag", QStringLiteral("ON"));
        m_page->ToggleSearch();
    }
    QCOMPARE(ModalRequestsOf(QStringLiteral("frmSearch")).size(), how == QLatin1String("button") ? 0 : 1);
    QCOMPARE(RetCode, qint16(0));
    QCOMPARE(button->text(), caption);
    QCOMPARE(AlbumView.SearchOn, searchOn);
    QCOMPARE(PostedPageCodes(), OnlyPosted(code));
    QCOMPARE(timer(m_page, QStringLiteral("Timer4"))->isEnabled(), code != CmdNone);
    QCOMPARE(m_page->OutlineKey, outlineKey);
    QCOMPARE(AlbumView.Filter.F_NoteStr, QStringLiteral("sand"));
    if (how == QLatin1String("confirm")) {
        QCOMPARE(AlbumView.Pos.SelLevel, QStringLiteral("C"));
        QVERIFY(AlbumView.Filter.F_NotesOn);
    } else if (how == QLatin1String("button")) {
        QVERIFY(!AlbumView.Filter.F_NotesOn && !AlbumView.Filter.F_DateOn);
        QVERIFY(!button->isHidden());
        // The search dialog opened next starts with its ticks off, as after its own button.
        frmSearch next;
        for (const char *tick : {"chkDate", "chkNotes"})
            QVERIFY2(!next.findChild<QCheckBox *>(QLatin1String(tick))->isChecked(), tick);
    } else {
        QCOMPARE(AlbumView.Pos.SelLevel, QStringLiteral("S"));
    }
}

// Edit > Find as the user runs it: the dialog's tick and text (or dates), Find, then the
// timers as they come. The page, its info line and the outline's file list show the first hit
// wherever the page stood, and N pages on through the hits only.
void TestOutline::findStartsAtFirstHit_data()
{
    QTest::addColumn<QString>("criterion"); // "name" or "date" (p02 and p05 dated 1 June 2010)
    QTest::addColumn<QString>("sought");
    QTest::addColumn<int>("startAt");       // the page's file before the search, p01 = 1
    QTest::addColumn<qint16>("perPage");
    QTest::addColumn<QStringList>("pages"); // the files shown after Find, then after each N
    QTest::addColumn<QString>("subject");   // the outline's subject after Find (of the first hit)

    QTest::newRow("name: the hit lies before the page, in its subject")
        << "name" << "p01" << 2 << qint16(1) << QStringList{QStringLiteral("p01"), QStringLiteral("p01")} << "S1";
    QTest::newRow("name: the hit lies in another album")
        << "name" << "p06" << 2 << qint16(1) << QStringList{QStringLiteral("p06"), QStringLiteral("p06")} << "Snow";
    QTest::newRow("date: the page on a file between the hits")
        << "date" << "" << 3 << qint16(1)
        << QStringList{QStringLiteral("p02"), QStringLiteral("p05"), QStringLiteral("p05")} << "S1";
    QTest::newRow("date: four a page")
        << "date" << "" << 3 << qint16(4) << QStringList{QStringLiteral("p02 p05")} << "S1";
}

void TestOutline::findStartsAtFirstHit()
{
    QFETCH(QString, criterion);
    QFETCH(QString, sought);
    QFETCH(int, startAt);
    QFETCH(qint16, perPage);
    QFETCH(QStringList, pages);
    QFETCH(QString, subject);
    openPage(perPage, 64, 48, QStringLiteral("S"), startAt);
    if (QTest::currentTestFailed())
        return;
    for (int i : {1, 4})
        FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PicDate = '2010-06-01' WHERE PhotoID = ?"), {m_photos.at(i)});
    static const bool registered = [] {
        RegisterOrganiseForms(&RegisterFormMaker);
        return true;
    }();
    Q_UNUSED(registered);
    const auto formsBack = qScopeGuard([was = WindowHooks::showForm] { WindowHooks::showForm = was; });
    WindowHooks::showForm = [](const QString &name, QWidget *owner) { return ShowFormModal(name, owner); };
    DialogDriver driver(QStringLiteral("frmSearch"), {[&](QWidget *dialog) {
                            if (criterion == QLatin1String("name")) {
                                Control<QCheckBox>(dialog, QStringLiteral("chkPicName"))->setChecked(true);
                                Control<QLineEdit>(dialog, QStringLiteral("txtPicNameStr"))->setText(sought);
                            } else {
                                Control<QCheckBox>(dialog, QStringLiteral("chkDate"))->setChecked(true);
                                for (int row : {0, 1}) {
                                    Control<QLineEdit>(dialog, QStringLiteral("txtY_%1").arg(row))->setText(QStringLiteral("2010"));
                                    Control<QLineEdit>(dialog, QStringLiteral("txtM_%1").arg(row))->setText(QStringLiteral("6"));
                                    Control<QLineEdit>(dialog, QStringLiteral("txtD_%1").arg(row))->setText(QStringLiteral("1"));
                                }
                            }
                            Control<QPushButton>(dialog, QStringLiteral("cmdOK"))->click();
                        }});
    // Edit > Find.
    QAction *find = Control<QAction>(m_main.get(), QStringLiteral("Edt_Search"));
    QVERIFY(find);
    find->trigger();
    const auto runTimers = [&] {
        for (int i = 0; i < 20; ++i) {
            bool fired = false;
            for (const char *name : {"Timer4", "Timer1"})
                fired = FireTimer(m_page, QLatin1String(name)) || fired;
            fired = FireTimer(m_main.get(), QStringLiteral("Timer1")) || fired;
            if (!fired)
                break;
        }
        loadToEnd();
    };
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
    QVERIFY(driver.done());
    QVERIFY(AlbumView.SearchOn);
    runTimers();

    // What the page shows: the files of its cells, by their tags.
    const auto shown = [&] {
        QStringList names;
        for (int i = 0; i < AlbumView.PicsPerPage; ++i) {
            const QString tag = m_page->Image1().at(i)->property("Tag").toString();
            for (int p = 0; p < m_photos.size(); ++p) {
                NodeKey key;
                ParseNodeKey(tag, key);
                if (!tag.isEmpty() && key.PhotoID == m_photos.at(p))
                    names << QStringLiteral("p%1").arg(p + 1, 2, 10, QLatin1Char('0'));
            }
        }
        return names.join(QLatin1Char(' '));
    };
    for (int step = 0; step < pages.size(); ++step) {
        if (step > 0) {
            // N, in the cell the keys go to.
            QTest::keyClick(m_page->Image1().at(qMax<int>(m_page->KeyCell, 0)), Qt::Key_N);
            loadToEnd();
        }
        const QString page = pages.at(step);
        QCOMPARE(shown(), page);
        // The info line and the file list's highlight describe the first hit the page shows,
        // the selected cell's.
        const QString first = page.section(QLatin1Char(' '), 0, 0);
        QVERIFY2(fileLine()->text().contains(first + QStringLiteral(".jpg")), qPrintable(fileLine()->text()));
        // The outline's file list holds the hits of the page's subject, the page's one current.
        QVERIFY2(fileList().contains(first + QStringLiteral(".jpg")), qPrintable(fileList().join(QLatin1Char(','))));
        QVERIFY(tree(1)->currentItem());
        QCOMPARE(FileNameOfNode(tree(1)->currentItem()->text(0)), first + QStringLiteral(".jpg"));
        if (step == 0) {
            QVERIFY(tree(0)->currentItem());
            QCOMPARE(tree(0)->currentItem()->text(0), subject);
            for (const QString &name : fileList())
                QVERIFY2(criterion == QLatin1String("date") || name.contains(sought), qPrintable(name));
        }
    }
}

// ---- the camera watch -------------------------------------------------------------------

// The outline under a search on an album of 300,000 photos, as the page rebuilds it: the photos
// are walked on a worker, the window's thread only putting in the subjects that hold a match
// (its own processor time stays small however many photos are walked), and the list is the one
// the collection's own reading gives: letter case and the forms of a letter ignored, accents
// kept, the notes' plain text searched, a closed subject left out, an empty text matching every
// file, the big album's subjects running over several stretches of the reading.
void TestOutline::searchOutlineOfALargeAlbum_data()
{
    QTest::addColumn<QString>("criterion"); // "name", "notes" or "album"
    QTest::addColumn<QString>("sought");
    QTest::addColumn<QStringList>("subjects"); // listed, as album/subject; "*": compared only

    QTest::newRow("name, case and composed forms ignored")
        << "name" << QStringLiteral("CAFE\u0301") << QStringList{QStringLiteral("Mass/M0100"), QStringLiteral("Mass/M2900")};
    QTest::newRow("name, accent kept: none found") << "name" << "cafe" << QStringList();
    QTest::newRow("notes, the rich text's plain words") << "notes" << "STRASSE am" << QStringList{QStringLiteral("Mass/M0100")};
    QTest::newRow("notes, markup is not text") << "notes" << "<b>" << QStringList();
    QTest::newRow("album name finds subject names") << "album" << "m299" << QStringList{
        QStringLiteral("Mass/M2990"), QStringLiteral("Mass/M2991"), QStringLiteral("Mass/M2992"), QStringLiteral("Mass/M2993"),
        QStringLiteral("Mass/M2994"), QStringLiteral("Mass/M2995"), QStringLiteral("Mass/M2996"), QStringLiteral("Mass/M2997"),
        QStringLiteral("Mass/M2998"), QStringLiteral("Mass/M2999")};
    QTest::newRow("empty name: every subject with files") << "name" << "" << QStringList{QStringLiteral("*")};
}

void TestOutline::searchOutlineOfALargeAlbum()
{
    QFETCH(QString, criterion);
    QFETCH(QString, sought);
    QFETCH(QStringList, subjects);
    REQUIRE_OWN_TIME();
    openPage();
    if (QTest::currentTestFailed())
        return;
    Database &db = m_fx->db();
    const qint32 mass = m_fx->addAlbum(QStringLiteral("Mass"));
    {
        Transaction tx(db);
        FixtureExecute(db, QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x + 1 < 3000) "
                                          "INSERT INTO AlbumSubjectID (AlbumID, AlbumName, SubjectName, DefaultPathID) "
                                          "SELECT ?, 'Mass', printf('M%04d', x), ? FROM c"),
                       {mass, m_path});
        FixtureExecute(db, QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x + 1 < 100) "
                                          "INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, PicDesc, "
                                          "Link_AdrID, SeqNo) SELECT S.AlbumID, S.SubjectID, printf('m%06d.jpg', S.SubjectID * 100 + x), "
                                          "'2004-03-05', '12:00:00', ?, '<p>plain notes</p>', 0, x + 1 "
                                          "FROM AlbumSubjectID S, c WHERE S.AlbumID = ?"),
                       {m_path, mass});
        tx.commit();
    }
    const auto subjectID = [&](const QString &name) {
        return db.scalar(QStringLiteral("SELECT SubjectID FROM AlbumSubjectID WHERE AlbumID = ? AND SubjectName = ?"), {mass, name}).toInt();
    };
    const QString richNotes = QStringLiteral("<!DOCTYPE HTML><html><head><style>p { margin: 0 }</style></head><body>"
                                             "<p>Die <b>Stra\u00dfe</b> am Meer</p></body></html>");
    m_fx->addPhoto(mass, subjectID(QStringLiteral("M0100")), QStringLiteral("Caf\u00e9 Noir.JPG"), QDate(2004, 3, 5), QTime(12, 0),
                   m_path, 1, richNotes);
    m_fx->addPhoto(mass, subjectID(QStringLiteral("M2900")), QStringLiteral("caf\u00c9 late.jpg"), QDate(2004, 3, 5), QTime(12, 0),
                   m_path, 1);
    // A closed subject holds matches of every row: it is listed by none.
    const qint32 closed = subjectID(QStringLiteral("M0150"));
    m_fx->addPhoto(mass, closed, QStringLiteral("caf\u00e9 secret.jpg"), QDate(2004, 3, 5), QTime(12, 0), m_path, 1,
                   QStringLiteral("Stra\u00dfe am Hafen"));
    const QString hash = PasswordHash::hash(QStringLiteral("secret"), 1000);
    FixtureExecute(db, QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) VALUES (?, ?, ?)"),
                   {mass, closed, hash});
    PageModel().passwords().append({mass, closed, hash});

    SearchFilter &filter = AlbumView.Filter;
    filter = SearchFilter();
    filter.F_PicNameOn = criterion == QLatin1String("name");
    filter.F_NotesOn = criterion == QLatin1String("notes");
    filter.F_AlbNameOn = criterion == QLatin1String("album");
    filter.F_PicNameStr = filter.F_NoteStr = filter.F_AlbNameStr = sought;
    AlbumView.SearchOn = true;
    m_page->SearchJustSet = true;

    // The rebuild, then the pieces as they come, on the window's thread. The windows' timers
    // (the page's cells loading from the first hit on) stand still meanwhile: that is the page's.
    std::optional<FormTimer::Hold> held;
    held.emplace();
    qint64 ownCpu = 0;
    qint64 before = ThreadClock::cpuNs();
    m_page->RebuildOutline();
    ownCpu += ThreadClock::cpuNs() - before;
    // Asleep between events; the bound wakes the loop should the list never come.
    bool timedOut = false;
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, this, [&] { timedOut = true; });
    bound.start(30000);
    QEventLoop loop;
    while (SearchTreeFilling(tree(0)) && !timedOut) {
        before = ThreadClock::cpuNs();
        loop.processEvents(QEventLoop::WaitForMoreEvents);
        ownCpu += ThreadClock::cpuNs() - before;
    }
    QVERIFY2(!SearchTreeFilling(tree(0)), "the list never came whole");
    held.reset();

    const auto listed = [](const QTreeWidget *view) {
        QStringList nodes;
        for (QTreeWidgetItem *each : TreeNodes(view))
            nodes << NodeTag(each) + QLatin1Char(' ') + each->text(0);
        return nodes;
    };
    const QStringList aside = listed(tree(0));
    // The same collection read whole by the window's thread, as every album was read before.
    QTreeWidget whole;
    before = ThreadClock::cpuNs();
    FillTree(&whole, QStringLiteral("AS"), QString(), nullptr);
    const qint64 wholeCpu = ThreadClock::cpuNs() - before;
    QCOMPARE(aside, listed(&whole));

    if (subjects != QStringList{QStringLiteral("*")}) {
        QStringList shown;
        for (QTreeWidgetItem *each : TreeNodes(tree(0))) {
            if (NodeTag(each).startsWith(QLatin1Char('S')))
                shown << each->parent()->text(0) + QLatin1Char('/') + each->text(0);
        }
        QCOMPARE(shown, subjects);
    } else {
        QCOMPARE(aside.size(), 1 + 3 + 3 + 2999); // the root, 3 albums, every subject with files
    }
    if (!subjects.isEmpty()) {
        // The search was just set: the page opens at its first hit, its subject selected.
        QVERIFY(tree(0)->currentItem());
        QVERIFY(NodeTag(tree(0)->currentItem()).startsWith(QLatin1Char('S')));
    }
    // Walking 300,000 photos takes the window's thread tens of milliseconds (the whole
    // reading's figure is printed beside it); putting in what matched takes a few.
    QVERIFY2(ownCpu < 25'000'000, qPrintable(QStringLiteral("the window's thread spent %1 ms on the outline (%2 ms read whole)")
                                                 .arg(ownCpu / 1e6).arg(wholeCpu / 1e6)));
}

void TestOutline::camera()
{
    openPage();
    QTemporaryDir drives;
    QVERIFY(drives.isValid());
    const QString card = drives.filePath(QStringLiteral("CARD"));
    const QString usb = drives.filePath(QStringLiteral("USB"));
    QVERIFY(QDir().mkpath(card));
    QVERIFY(QDir().mkpath(usb + QStringLiteral("/dcim/100EMPTY")));
    QVERIFY(QDir().mkpath(usb + QStringLiteral("/dcim/101ABCDE")));
    const auto write = [&](const QString &name) {
        QFile file(usb + QStringLiteral("/dcim/101ABCDE/") + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("jpg");
    };
    write(QStringLiteral("DSC_0001.JPG"));
    write(QStringLiteral("DSC_0002.JPG"));
    frmPhoto::cameraVolumes = [card, usb] { return QStringList{card, usb}; };

    QStringList shown;
    for (const char *form : {"frmAlbum", "frmAddPhoto"}) {
        const QString name = QLatin1String(form);
        ModalSeam::setHandler(name, [&shown, name](const ModalRequest &, const std::function<int()> &) {
            shown << QStringLiteral("%1 FormMode=%2 CameraImport=%3").arg(name).arg(FormMode).arg(CameraImport);
            if (name == QLatin1String("frmAlbum")) {
                DlgCancelled = false;
                RetCode = 3;
            }
            return 1;
        });
    }
    PageModel().clearCommands();
    ModalSeam::queueAnswer(1);
    m_page->CheckCamera();
    const QList<ModalRequest> offers = ModalRequestsOf(QStringLiteral("msg"));
    QCOMPARE(offers.size(), 1);
    QCOMPARE(offers.first().text, QStringLiteral("The digital camera is ready. Please press YES to copy photos and movies "
                                                 "from the camera to your PC."));
    QCOMPARE(shown, QStringList({QStringLiteral("frmAlbum FormMode=10 CameraImport=1"),
                                 QStringLiteral("frmAddPhoto FormMode=10 CameraImport=1")}));
    QCOMPARE(FormMode, qint16(0));
    QCOMPARE(RetCode, qint16(0));
    QVERIFY(!CameraImport);
    QCOMPARE(PostedPageCodes(), QList<int>{VcRebuildOutline});
    QVERIFY(timer(m_page, QStringLiteral("Timer4"))->isEnabled());
    QCOMPARE(LastCameraFile, QStringLiteral("DSC_0002.JPG"));

    // The next tick is quiet; a new file is offered again (answered No: nothing imported).
    timer(m_page, QStringLiteral("Timer5"))->setEnabled(true);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer5")));
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 1);
    write(QStringLiteral("DSC_0003.JPG"));
    ModalSeam::queueAnswer(2);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer5")));
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 2);
    QCOMPARE(shown.size(), 2);
    QVERIFY(FireTimer(m_page, QStringLiteral("Timer5")));
    QCOMPARE(ModalRequestsOf(QStringLiteral("msg")).size(), 2);
    frmPhoto::cameraVolumes = [] { return QStringList(); };
}

void TestOutline::cameraQuiet_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("page loading") << "PageLoading";
    QTest::newRow("auto play") << "AutoPlayOn";
    QTest::newRow("dialog open") << "DialogOpen";
    QTest::newRow("show from the album") << "SlideFromAlbum";
    QTest::newRow("last volume without a camera folder") << "noDcim";
}

void TestOutline::cameraQuiet()
{
    QFETCH(QString, state);
    openPage();
    QTemporaryDir drives;
    const QString card = drives.filePath(QStringLiteral("CARD"));
    const QString usb = drives.filePath(QStringLiteral("USB"));
    QVERIFY(QDir().mkpath(card + QStringLiteral("/DCIM/100CAM")));
    QFile(card + QStringLiteral("/DCIM/100CAM/IMG_0001.JPG")).open(QIODevice::WriteOnly);
    QVERIFY(QDir().mkpath(state == QLatin1String("noDcim") ? usb : usb + QStringLiteral("/DCIM/100CAM")));
    if (state != QLatin1String("noDcim"))
        QFile(usb + QStringLiteral("/DCIM/100CAM/IMG_0001.JPG")).open(QIODevice::WriteOnly);
    frmPhoto::cameraVolumes = [card, usb] { return QStringList{card, usb}; };
    AlbumView.PageLoading = state == QLatin1String("PageLoading");
    AlbumView.AutoPlayOn = state == QLatin1String("AutoPlayOn");
    DialogOpen = state == QLatin1String("DialogOpen");
    SlideFromAlbum = state == QLatin1String("SlideFromAlbum");
    m_page->CheckCamera();
    QVERIFY(ModalRequestsOf(QStringLiteral("msg")).isEmpty());
    QVERIFY(LastCameraFile.isEmpty());
    AlbumView.PageLoading = false;
    AlbumView.AutoPlayOn = false;
    DialogOpen = false;
    SlideFromAlbum = false;
    frmPhoto::cameraVolumes = [] { return QStringList(); };
}

// A subject's password typed into the password dialog when paging into it holds for the rest
// of the run: paging out of it and back, its outline node and a window that shows one of its
// files do not ask again; the page model answers that it was given. A wrong password (then
// Cancel) shows nothing of it and gives nothing: the next way in asks again.
void TestOutline::passwordGivenHoldsForTheRun_data()
{
    QTest::addColumn<bool>("right");
    QTest::newRow("right password") << true;
    QTest::newRow("wrong password") << false;
}

void TestOutline::passwordGivenHoldsForTheRun()
{
    QFETCH(bool, right);
    openPage(1, 64, 48, QStringLiteral("A"), 3);
    if (QTest::currentTestFailed())
        return;
    const QString hash = PasswordHash::hash(QStringLiteral("secret"), 1000);
    FixtureExecute(m_fx->db(), QStringLiteral("INSERT INTO ProtectedAlbumSubject (AlbumID, SubjectID, Password) VALUES (?, ?, ?)"),
                       {m_beach, m_s2, hash});
    PageModel().passwords().append({m_beach, m_s2, hash});
    NodeKey s2;
    s2.Level = QStringLiteral("S");
    s2.AlbumID = m_beach;
    s2.SubjectID = m_s2;
    QVERIFY(!PageModel().passwords().givenInRun(s2));

    // The real dialog, the password typed and OK pressed as the user does; a wrong one is
    // answered by its message, then the user gives up with Cancel.
    int asked = 0;
    const QString typed = right ? QStringLiteral("secret") : QStringLiteral("wrong");
    WindowHooks::showPasswordDialog = [&] {
        ++asked;
        QList<DialogDriver::Step> steps{
            [&typed](QWidget *form) { Control<QLineEdit>(form, QStringLiteral("txtPswd_0"))->setText(typed); },
            [](QWidget *form) { Control<QPushButton>(form, QStringLiteral("cmdOK"))->click(); }};
        if (typed != QLatin1String("secret"))
            steps << [](QWidget *form) { Control<QPushButton>(form, QStringLiteral("cmdCancel"))->click(); };
        DialogDriver driver(QStringLiteral("frmPassword"), steps);
        const int answer = ShowPasswordDialog(true);
        [&] { QVERIFY(driver.done()); }();
        return answer;
    };
    const auto hookBack = qScopeGuard([] { WindowHooks::showPasswordDialog = [] { return 1; }; });
    const auto shows = [this](const char *name) { return fileLine()->text().contains(QLatin1String(name)); };
    QVERIFY2(shows("p03"), qPrintable(fileLine()->text()));

    // Paging into the protected subject.
    runPage(PageNext, LoaderStart::Unchecked);
    QCOMPARE(asked, 1);
    QCOMPARE(PageModel().passwords().givenInRun(s2), right);
    if (!right) {
        QVERIFY2(shows("p03"), qPrintable(fileLine()->text()));
        QVERIFY(!PageModel().current().PicName.raw().startsWith(QStringLiteral("p04")));
        // Its outline node asks again, and again nothing of it is shown.
        m_page->tvPhoto_NodeClick(0, node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2)));
        for (int i = 0; i < 5 && timer(m_page, QStringLiteral("Timer1"))->isEnabled(); ++i)
            FireTimer(m_page, QStringLiteral("Timer1"));
        loadToEnd();
        QCOMPARE(asked, 2);
        QVERIFY2(!fileList().join(QLatin1Char(',')).contains(QStringLiteral("p04")), qPrintable(fileList().join(QLatin1Char(','))));
        QVERIFY(!shows("p04") && !shows("p05"));
        QVERIFY(!PageModel().passwords().givenInRun(s2));
        return;
    }
    QVERIFY2(shows("p04"), qPrintable(fileLine()->text()));
    QCOMPARE(PageModel().current().PicName.raw(), QStringLiteral("p04.jpg"));
    // Through it, out of it into Winter, and back into it: never asked again.
    runPage(PageNext, LoaderStart::Unchecked);
    QVERIFY2(shows("p05"), qPrintable(fileLine()->text()));
    runPage(PageNext, LoaderStart::Unchecked);
    QVERIFY2(shows("p06"), qPrintable(fileLine()->text()));
    runPage(PagePrevious, LoaderStart::Unchecked);
    QVERIFY2(shows("p05"), qPrintable(fileLine()->text()));
    // Its outline node.
    m_page->tvPhoto_NodeClick(0, node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2)));
    for (int i = 0; i < 5 && timer(m_page, QStringLiteral("Timer1"))->isEnabled(); ++i)
        FireTimer(m_page, QStringLiteral("Timer1"));
    loadToEnd();
    QVERIFY2(fileList().join(QLatin1Char(',')).contains(QStringLiteral("p04")), qPrintable(fileList().join(QLatin1Char(','))));
    // A window showing one of its files alone.
    QVERIFY(OpenOrAsk(s2.AlbumID, s2.SubjectID, GateAsk::Ask));
    QCOMPARE(asked, 1);
    QVERIFY(PageModel().passwords().givenInRun(s2));
}

// A message box shown and closed inside the add or the copy dialog (a question or a note the
// dialog gives while it is still up) leaves the "a dialog is open" flag as the dialog set it, so
// the camera watch stays quiet until the dialog itself has closed.
void TestOutline::cameraQuietAfterAMessageInsideADialog_data()
{
    QTest::addColumn<QString>("form");
    QTest::addColumn<int>("buttons");
    for (const char *name : {"frmAddPhoto", "frmCopyImages"}) {
        QTest::addRow("%s, a note (OK)", name) << QString::fromLatin1(name) << int(MsgOkOnly);
        QTest::addRow("%s, a question (Yes)", name) << QString::fromLatin1(name) << int(MsgYesNo);
    }
}

void TestOutline::cameraQuietAfterAMessageInsideADialog()
{
    QFETCH(QString, form);
    QFETCH(int, buttons);
    openPage();
    QTemporaryDir drives;
    const QString card = drives.filePath(QStringLiteral("CARD"));
    QVERIFY(QDir().mkpath(card + QStringLiteral("/DCIM/100CAM")));
    QVERIFY(QFile(card + QStringLiteral("/DCIM/100CAM/IMG_0001.JPG")).open(QIODevice::WriteOnly));
    frmPhoto::cameraVolumes = [card] { return QStringList{card}; };
    const auto restore = qScopeGuard([] {
        frmPhoto::cameraVolumes = [] { return QStringList(); };
        DialogOpen = false;
    });
    const auto cameraOffers = [] {
        int n = 0;
        for (const ModalRequest &r : ModalRequestsOf(QStringLiteral("msg")))
            n += r.text.startsWith(QStringLiteral("The digital camera is ready."));
        return n;
    };
    AlbumView.PageLoading = false;
    AlbumView.AutoPlayOn = false;
    SlideFromAlbum = false;
    DialogOpen = false;
    timer(m_page, QStringLiteral("Timer5"))->setEnabled(true);

    bool openBeforeMessage = false;
    bool openAfterMessage = false;
    int offersInside = -1;
    bool fired = false;
    ModalSeam::setAutoAnswer(false); // the message inside is the real box
    ModalSeam::setHandler(form, [&](const ModalRequest &request, const std::function<int()> &) {
        openBeforeMessage = DialogOpen;
        // The real box, closed by its button as the user closes it.
        QTimer clicker;
        QObject::connect(&clicker, &QTimer::timeout, [&clicker] {
            if (auto *box = qobject_cast<frmMsg *>(QApplication::activeModalWidget())) {
                clicker.stop();
                box->findChild<QPushButton *>(QStringLiteral("cmd1"))->isVisible()
                    ? box->findChild<QPushButton *>(QStringLiteral("cmd1"))->click()
                    : box->findChild<QPushButton *>(QStringLiteral("cmd2"))->click();
            }
        });
        clicker.start(10);
        ShowMsg(QStringLiteral("A message inside the dialog."), qint16(buttons), request.form);
        openAfterMessage = DialogOpen;
        // The watch ticks while the dialog is still up.
        ModalSeam::queueAnswer(2); // No to an offer made inside, should the watch make one
        fired = FireTimer(m_page, QStringLiteral("Timer5"));
        offersInside = cameraOffers();
        request.form->close();
        return 0;
    });
    if (form == QLatin1String("frmAddPhoto"))
        ShowAddPhoto(m_page);
    else
        ShowCopyImages(m_page);
    QCOMPARE(ModalRequestsOf(form).size(), 1);
    QVERIFY(openBeforeMessage);
    QVERIFY(fired);
    QCOMPARE(offersInside, 0);
    QVERIFY(openAfterMessage);
    QVERIFY(LastCameraFile.isEmpty());
    QVERIFY(!DialogOpen); // down again once the dialog itself has closed
}

// ---- screenshots --------------------------------------------------------------------------

void TestOutline::namesShowAsTheyStand_data()
{
    AddHostileNameRows({QStringLiteral("page and outline")});
}

// An album, a subject and a folder of a received album named like markup: the page's title, the
// outline and the file line show the names as they stand, opened and clicked at once.
void TestOutline::namesShowAsTheyStand()
{
    QFETCH(QString, name);
    HostileName hostile(name);
    const QString shown = hostile.text();
    makeAlbumFolder();
    if (QTest::currentTestFailed())
        return;
    const QString folder = QStringLiteral("Pics/") + shown + QLatin1Char('/');
    m_path = m_fx->addPath(folder);
    const qint32 album = m_fx->addAlbum(shown);
    const qint32 subject = m_fx->addSubject(album, shown, m_path);
    const qint32 other = m_fx->addSubject(album, QStringLiteral("Other"), m_path);
    for (const qint32 in : {subject, other}) {
        const QString file = QStringLiteral("p%1.jpg").arg(in);
        QVERIFY(!m_fx->writePicture(folder + file, 64, 48).isEmpty());
        m_fx->addPhoto(album, in, file, QDate(2004, 3, 5), QTime(12, 0), m_path, 1);
    }
    PhotoPos &pos = AlbumView.Pos;
    pos.SelLevel = QStringLiteral("S");
    pos.AlbumName = StoredName(shown);
    pos.SubjectName = StoredName(QStringLiteral("Other"));
    pos.SelAlbumID = album;
    pos.SelSubjectID = other;
    pos.VwSequence = OrderByPicName;
    pos.VwFitting = 1;
    SetViewCurrent(AlbumView.CurAlbumName, shown);
    SetViewCurrent(AlbumView.CurSubjectName, QStringLiteral("Other"));
    AlbumView.DateFormat = QStringLiteral("mmmm dd, yyyy");
    AlbumView.XMargin = 3000;
    openNavigator();
    pageStartsAt(1);

    hostile.begin();
    openPageWindow(1);
    if (QTest::currentTestFailed())
        return;
    runPage(PageRedisplay, LoaderStart::Unchecked);
    tree(0)->expandAll();
    PaintAsShown(m_main.get());
    // The subject named like markup, clicked in the outline.
    QTreeWidgetItem *clicked = node(0, QStringLiteral("S%1/%2").arg(album).arg(subject));
    QVERIFY(clicked);
    m_page->tvPhoto_NodeClick(0, clicked);
    // The page shows the clicked subject (the main window's display routine is a stand-in here).
    runPage(PageRedisplay, LoaderStart::Unchecked);
    PaintAsShown(m_main.get());
    const QString time = hostile.end();

    QStringList wrong{NotLiteral(Control<QLabel>(m_page, QStringLiteral("lblTitle")), shown + QStringLiteral(" - ") + shown),
                      NotLiteral(tree(0), shown), NotLiteral(fileLine(), folder + QStringLiteral("p%1.jpg").arg(subject))};
    wrong.removeAll(QString());
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    // The bound on the window thread's own time, where the kernel counts it.
    REQUIRE_OWN_TIME();
    QVERIFY2(time.isEmpty(), qPrintable(time));
}

void TestOutline::longNamesCutOnTheTitle_data()
{
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("subject");
    // 300 characters without a blank, its start and end told apart from its middle.
    const QString longName = QStringLiteral("Start") + QString(290, QLatin1Char('x')) + QStringLiteral("Close");
    const QString turning = QStringLiteral("K\u00f6ln\u202Egpj.exe") + QString(289, QLatin1Char('y'));
    QTest::newRow("long album name") << longName << QStringLiteral("S1");
    QTest::newRow("long subject name") << QStringLiteral("Beach") << longName;
    QTest::newRow("both long") << longName << longName;
    QTest::newRow("long name with an override") << turning << QStringLiteral("gpj.exe\u202E") + longName;
}

// An album and a subject whose names are longer than the page's title line: the title shows
// both cut in their middle within the line, the start of each and the words between in sight,
// and the pointer resting on it shows the whole title.
void TestOutline::longNamesCutOnTheTitle()
{
    QFETCH(QString, album);
    QFETCH(QString, subject);
    makeAlbumFolder();
    if (QTest::currentTestFailed())
        return;
    m_path = m_fx->addPath(QStringLiteral("Pics/"));
    const qint32 albumID = m_fx->addAlbum(album);
    const qint32 subjectID = m_fx->addSubject(albumID, subject, m_path);
    QVERIFY(!m_fx->writePicture(QStringLiteral("Pics/p01.jpg"), 64, 48).isEmpty());
    m_fx->addPhoto(albumID, subjectID, QStringLiteral("p01.jpg"), QDate(2004, 3, 5), QTime(12, 0), m_path, 1);
    viewSubject(album, subject, albumID, subjectID);
    AlbumView.DateFormat = QStringLiteral("mmmm dd, yyyy");
    AlbumView.XMargin = 3000;
    openNavigator();
    pageStartsAt(1);
    openPageWindow(1);
    if (QTest::currentTestFailed())
        return;
    runPage(PageRedisplay, LoaderStart::Unchecked);

    auto *title = Control<QLabel>(m_page, QStringLiteral("lblTitle"));
    const QString whole = ShownName(album) + QStringLiteral(" - ") + ShownName(subject);
    QCOMPARE(title->text(), whole);
    auto *cut = qobject_cast<CutLabel *>(title);
    const QString shown = cut ? cut->shownText() : title->text();
    QVERIFY2(title->fontMetrics().horizontalAdvance(shown) <= title->contentsRect().width(),
             qPrintable(QStringLiteral("%1 wide in %2: %3")
                            .arg(title->fontMetrics().horizontalAdvance(shown))
                            .arg(title->contentsRect().width())
                            .arg(shown)));
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    // Each name's start stays, and the words between; the marks that set a name apart stay.
    QVERIFY2(shown.startsWith(ShownName(album).left(4)), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral(" - ") + ShownName(subject).left(2)), qPrintable(shown));
    QCOMPARE(shown.count(QChar(0x2068)), whole.count(QChar(0x2068)));
    QCOMPARE(shown.count(QChar(0x2069)), whole.count(QChar(0x2069)));
    QVERIFY(!shown.contains(QChar(0x202E)));
    // The pointer resting on it shows the whole title.
    const QPoint at = title->rect().center();
    QHelpEvent rest(QEvent::ToolTip, at, title->mapToGlobal(at));
    QApplication::sendEvent(title, &rest);
    QCOMPARE(QToolTip::text(), PlainToolTip(whole));
    SaveScreenshot(m_page, QStringLiteral("title-long-names-") + QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
}

void TestOutline::screenshots()
{
    openPage();
    QTreeWidgetItem *s2 = node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2));
    m_page->tvPhoto_NodeClick(0, s2);
    PageRows().BmPhotoPage = PageRows().BmPhoto = PageRows().RsPhoto->bookmark();
    PageRows().BmAlbumPage = PageRows().BmAlbum = PageRows().RsAlbum->bookmark();
    runPage(PageRedisplay, LoaderStart::Unchecked);
    QCOMPARE(NodeTag(tree(0)->currentItem()), QStringLiteral("S%1/%2").arg(m_beach).arg(m_s2));
    QCOMPARE(fileList(), QStringList({QStringLiteral("p04.jpg"), QStringLiteral("p05.jpg")}));
    SaveScreenshot(m_page, QStringLiteral("outline-subject"));

    // The popup on the collection, drawn over the page where it opens.
    QImage withMenu;
    ModalSeam::setHandler(QStringLiteral("Sel_Menu"), [&](const ModalRequest &request, const std::function<int()> &) {
        auto *menu = qobject_cast<QMenu *>(request.form.data());
        if (!menu)
            return 0;
        menu->popup(request.value.toPoint());
        QCoreApplication::processEvents();
        withMenu = m_page->grab().toImage();
        QPainter painter(&withMenu);
        painter.drawPixmap(m_page->mapFromGlobal(menu->pos()), menu->grab());
        menu->hide();
        return 0;
    });
    const QPointF at = twipsOf(0, node(0, QStringLiteral("C0/0")));
    m_page->tvPhoto_MouseDown(0, 2, 0, float(at.x()), float(at.y()));
    QVERIFY(!withMenu.isNull());
    const QString file = QDir(ScreenshotFolder()).filePath(QStringLiteral("outline-popup.png"));
    QVERIFY(withMenu.save(file));

    // After a move of p01 into Fresh.
    runPage(PageFirst, LoaderStart::Unchecked);
    const QPointF fresh = twipsOf(0, node(0, QStringLiteral("S%1/%2").arg(m_beach).arg(m_fresh)));
    m_page->SelectCell(0);
    m_page->MovePicture(0, m_page->Image1().at(0), float(fresh.x()), float(fresh.y()));
    // The page shown again from where the move left it, the outline rebuilt with it.
    runPage(PageRedisplay, LoaderStart::Unchecked);
    QCOMPARE(m_fx->db().scalar(QStringLiteral("SELECT SubjectID FROM Photo WHERE PhotoID = ?"), {m_photos[0]}).toInt(), m_fresh);
    QTRY_VERIFY(!m_page->Image1().at(0)->decodePending());
    SaveScreenshot(m_page, QStringLiteral("outline-after-move"));
}


// The whole road of a camera import over the real dialogs: the watch offers the camera, the
// album dialog makes "My digital camera" with today's subject by itself, the add dialog locates
// the camera folder and links its files, the copy dialog copies them into the subject folder.
void TestOutline::cameraRoad()
{
    openPage();
    QTemporaryDir drives;
    QVERIFY(drives.isValid());
    const QString usb = drives.filePath(QStringLiteral("USB"));
    QVERIFY(QDir().mkpath(usb + QStringLiteral("/DCIM/100TEST")));
    for (const char *name : {"IMG_0001.JPG", "IMG_0002.JPG"}) {
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QVERIFY(picture.save(usb + QStringLiteral("/DCIM/100TEST/") + QLatin1String(name), "JPG"));
    }
    frmPhoto::cameraVolumes = [usb] { return QStringList{usb}; };
    DriveList::setSource([usb] { return QStringList{QStringLiteral("/"), usb}; });
    static const bool registered = [] {
        RegisterOrganiseForms(&RegisterFormMaker);
        return true;
    }();
    Q_UNUSED(registered);
    WindowHooks::showForm = [](const QString &name, QWidget *owner) { return ShowFormModal(name, owner); };
    ModalSeam::reset();
    QStringList shown;
    QString addCaption; // the add dialog's caption while it has the copy dialog copy
    for (const char *form : {"frmAlbum", "frmAddPhoto", "frmCopyImages"}) {
        const QString name = QLatin1String(form);
        ModalSeam::setHandler(name, [&shown, &addCaption, name](const ModalRequest &request,
                                                                const std::function<int()> &real) {
            shown << name + QLatin1Char(' ') + request.caption;
            if (name == QLatin1String("frmCopyImages")) {
                for (QWidget *w : QApplication::topLevelWidgets()) {
                    if (w->objectName() == QLatin1String("frmAddPhoto") && w->isVisible()) {
                        addCaption = w->windowTitle();
                        SaveScreenshot(w, QStringLiteral("camera-road"));
                    }
                }
            }
            return real();
        });
    }
    ModalSeam::setAutoAnswer(true, 1); // Yes to the camera offer, OK to every message
    // A dialog that waits for a person would hold the test: close every one after a while.
    bool stuck = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [&stuck] {
        stuck = true;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
                dialog->reject();
    });
    watchdog.start(60000);
    m_page->CheckCamera();
    watchdog.stop();
    QVERIFY2(!stuck, qPrintable(shown.join(QLatin1String(" | "))));

    const QString subject = QDate::currentDate().toString(QStringLiteral("yyyy MM dd"));
    const QString folder = m_fx->path(QStringLiteral("My digital camera/") + subject);
    QCOMPARE(shown, QStringList({QStringLiteral("frmAlbum Selecting Album"),
                                 QStringLiteral("frmAddPhoto Adding or changing Photos or Movies"),
                                 QStringLiteral("frmCopyImages Copy Photos/Movies to a Selected Directory")}));
    QCOMPARE(addCaption, QStringLiteral("Locate the directory for the Removeable Disk"));
    for (const char *name : {"IMG_0001.JPG", "IMG_0002.JPG"})
        QVERIFY2(QFile::exists(folder + QLatin1Char('/') + QLatin1String(name)), qPrintable(folder));
    QCOMPARE(m_fx->db()
                 .scalar(QStringLiteral("SELECT COUNT(*) FROM Photo p JOIN PathID f ON f.PathID = p.PathID "
                                        "WHERE p.PicName LIKE 'IMG_000_.JPG' AND f.AlbumPath LIKE '%%1%'")
                             .arg(subject))
                 .toInt(),
             2);
    QCOMPARE(FormMode, qint16(0));
    QCOMPARE(RetCode, qint16(0));
    frmPhoto::cameraVolumes = [] { return QStringList(); };
    DriveList::setSource({});
}

void TestOutline::twoCardsOfTheSameNames_data()
{
    QTest::addColumn<QString>("route");
    QTest::newRow("camera watch") << "camera watch";
    QTest::newRow("toolbar Add") << "toolbar Add";
}

// Two camera cards that number their files alike (DCIM/100CANON/IMG_0001.JPG ...), one after the
// other in the same reader, as the user brings them in: through the camera watch (the first card
// taken out for 15 s before the second goes in), or through the toolbar's Add on the page's
// subject with "USB Digital Camera". Every file of both cards lands in the subject's folder with
// its own bytes and a row of its own, and each end message counts the five files copied.
void TestOutline::twoCardsOfTheSameNames()
{
    QFETCH(QString, route);
    openPage();
    QTemporaryDir drives;
    QVERIFY(drives.isValid());
    const QString reader = drives.filePath(QStringLiteral("CANON"));
    const QString dcim = reader + QStringLiteral("/DCIM/100CANON/");
    const auto insertCard = [&](int card) {
        QVERIFY(QDir().mkpath(dcim));
        for (int i = 1; i <= 5; ++i) {
            QImage picture(8, 6, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(card * 120 + i * 20, 200, 100 + 25 * i));
            QVERIFY(picture.save(dcim + QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0')), "JPG", 100));
        }
    };
    bool mounted = false;
    frmPhoto::cameraVolumes = [&] { return mounted ? QStringList{reader} : QStringList(); };
    DriveList::setSource([&] { return mounted ? QStringList{QStringLiteral("/"), reader} : QStringList{QStringLiteral("/")}; });
    const auto restore = qScopeGuard([] {
        frmPhoto::cameraVolumes = [] { return QStringList(); };
        DriveList::setSource({});
    });
    static const bool registered = [] {
        RegisterOrganiseForms(&RegisterFormMaker);
        return true;
    }();
    Q_UNUSED(registered);
    WindowHooks::showForm = [](const QString &name, QWidget *owner) { return ShowFormModal(name, owner); };
    WindowHooks::showAddPhoto = [](QWidget *opener) { ShowAddPhoto(opener); };
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1); // Yes to the camera offer, OK to every message
    for (const char *form : {"frmAlbum", "frmAddPhoto", "frmCopyImages"})
        ModalSeam::setHandler(QLatin1String(form), [](const ModalRequest &, const std::function<int()> &real) { return real(); });
    bool stuck = false;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [&stuck] {
        stuck = true;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *dialog = qobject_cast<QDialog *>(w); dialog && dialog->isVisible())
                dialog->reject();
    });

    QMap<QString, QByteArray> cardFiles; // the bytes each card held, by name in the album
    const auto bytesOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QStringList offers;
    for (int card = 1; card <= 2; ++card) {
        insertCard(card);
        mounted = true;
        for (int i = 1; i <= 5; ++i)
            cardFiles.insert(QStringLiteral("IMG_%1%2.JPG").arg(i, 4, 10, QLatin1Char('0')).arg(card == 1 ? QString() : QStringLiteral("_1")),
                             bytesOf(dcim + QStringLiteral("IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'))));
        const int before = int(ModalRequestsOf(QStringLiteral("msg")).size());
        watchdog.start(60000);
        if (route == QLatin1String("camera watch")) {
            timer(m_page, QStringLiteral("Timer5"))->setEnabled(true);
            QVERIFY(FireTimer(m_page, QStringLiteral("Timer5")));
        } else {
            // The toolbar's Add on the page's subject, then "USB Digital Camera" and its button.
            DialogDriver driver(QStringLiteral("frmAddPhoto"),
                                {[](QWidget *form) { static_cast<frmAddPhoto *>(form)->Form_Activate(); },
                                 [](QWidget *form) { form->findChild<QRadioButton *>(QStringLiteral("Opt_camera"))->click(); },
                                 [](QWidget *form) { form->findChild<QPushButton *>(QStringLiteral("btnOpen"))->click(); }});
            PostViewerCommand(VcAddPhotos);
            // The commands queued before it (the last add's reselection) run first.
            for (int fired = 0; fired < 10 && !driver.done(); ++fired)
                QVERIFY(FireTimer(m_page, QStringLiteral("Timer4")));
            QVERIFY(driver.done());
        }
        watchdog.stop();
        QVERIFY2(!stuck, qPrintable(ModalTextsOf(QStringLiteral("msg")).join(QLatin1String(" | "))));
        const QStringList said = ModalTextsOf(QStringLiteral("msg")).mid(before);
        offers << said.filter(QStringLiteral("The digital camera is ready"));
        const QStringList ends = said.filter(QStringLiteral("file(s)"));
        QVERIFY2(ends.size() == 1, qPrintable(said.join(QLatin1String(" | "))));
        QVERIFY2(ends.first().contains(QStringLiteral("\r\n5 file(s) copied.")), qPrintable(ends.first().simplified()));
        QVERIFY2(!ends.first().contains(QStringLiteral("could not")), qPrintable(ends.first()));

        // The card taken out; the watch ticks on while the reader is empty.
        QVERIFY(QDir(reader).removeRecursively());
        mounted = false;
        for (int tick = 0; tick < 5; ++tick) {
            timer(m_page, QStringLiteral("Timer5"))->setEnabled(true);
            FireTimer(m_page, QStringLiteral("Timer5"));
        }
    }
    if (route == QLatin1String("camera watch"))
        QCOMPARE(offers.size(), 2);

    // Both cards' files, each with its own bytes, and a row naming each in the subject's folder.
    const QString subjectFolder = route == QLatin1String("camera watch")
        ? m_fx->path(QStringLiteral("My digital camera/") + QDate::currentDate().toString(QStringLiteral("yyyy MM dd")))
        : m_fx->path(QStringLiteral("Beach/S1"));
    QDir folder(subjectFolder);
    QCOMPARE(folder.entryList(QDir::Files, QDir::Name), QStringList(cardFiles.keys()));
    for (auto it = cardFiles.cbegin(); it != cardFiles.cend(); ++it)
        QVERIFY2(bytesOf(folder.filePath(it.key())) == it.value(), qPrintable(it.key()));
    const RecordsetPtr rows = m_fx->db().openQuery(QStringLiteral(
        "SELECT p.PicName, f.AlbumPath FROM Photo p JOIN PathID f ON f.PathID = p.PathID "
        "WHERE p.PicName LIKE 'IMG%' ORDER BY p.PicName"));
    QStringList names;
    for (; !rows->eof(); rows->moveNext()) {
        names << rows->field(0).toString();
        QVERIFY2(AbsFromAlbumDir(rows->field(1).toString()).startsWith(subjectFolder), qPrintable(rows->field(1).toString()));
    }
    QCOMPARE(names, QStringList(cardFiles.keys()));
}

QTEST_MAIN(TestOutline)
#include "tst_outline.moc"
