// Album trees: filling them from the album database, clicks on the collection, albums, subjects
// and files with the host's preview, selection by tag, and the tree popup's states and position
// for a right-click. The host is a small form carrying two trees, a timer and a preview box.

#include "FixturePermit.h"
#include "AlbumFixture.h"
#include "FormTesting.h"
#include "PagePosts.h"
#include "data/AlbumPageModel.h"
#include "WindowHookDoubles.h"

#include "runtime/Global.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/picture/PlainImage.h"
#include "platform/base/Units.h"
#include "tree/SubTreeView.h"
#include "tree/TreeImages.h"
#include "tree/frmDropMenu.h"
#include "viewer/ViewerHooks.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

#include <memory>

namespace {

// A window that hosts a pair of album trees, as the explorer and the album page's outline do.
class TreeHost : public QWidget
{
public:
    // The widgets all have the host as parent, so deleting the host frees them. Their places
    // matter: popupPosition counts on the left tree lying at 10, 20 pixels, and pressOnEmptySpace
    // on its height leaving room below the last row. Move or shrink that tree and the numbers
    // there must change too.
    TreeHost()
    {
        setObjectName(QStringLiteral("frmTreeHost"));
        MarkAsForm(this);
        new FormTimer(this, QStringLiteral("Timer1"), 1, false);
        new FormTimer(this, QStringLiteral("Timer4"), 50, false);
        left = new QTreeWidget(this);
        left->setObjectName(QStringLiteral("tvPhoto_0"));
        right = new QTreeWidget(this);
        right->setObjectName(QStringLiteral("tvPhoto_1"));
        for (QTreeWidget *tree : {left, right})
            tree->setHeaderHidden(true);
        left->setGeometry(10, 20, 220, 300);
        right->setGeometry(240, 20, 220, 300);
        image = new ImageView(this);
        image->setObjectName(QStringLiteral("Image1"));
        image->setGeometry(470, 20, 160, 120);
        plain = new PlainImage(this);
        plain->setObjectName(QStringLiteral("Image2"));
        plain->setGeometry(470, 150, 160, 120);
        // The player takes the same rectangle as Image2 and, being made later, would lie on top of
        // it, hence the hide below.
        player = new MediaView(this);
        player->setObjectName(QStringLiteral("MP1"));
        player->setGeometry(470, 150, 160, 120);
        player->hide();
        resize(640, 340);
    }

    // Plain pointers to the host's children, good for as long as the host lives. init hands them
    // to the AlbumTreeState, through which the click and mouse functions reach the widgets.
    QTreeWidget *left = nullptr;
    QTreeWidget *right = nullptr;
    ImageView *image = nullptr;
    PlainImage *plain = nullptr;
    MediaView *player = nullptr;
};

// Works on whatever list it is given, so with TreeNodes it covers the nodes below the top as well,
// placeholders included.
QStringList texts(const QList<QTreeWidgetItem *> &nodes)
{
    QStringList out;
    for (const QTreeWidgetItem *node : nodes)
        out << node->text(0);
    return out;
}

// Reads the top level alone: the "." child that a subject carries in the right tree does not show
// up in the result.
QStringList topTexts(const QTreeWidget *tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0);
    return out;
}

// Tags tell what a node stands for: "C0/0" is the collection, "A" plus the album number an album,
// "S" plus album/subject a subject, and "P" plus album/subject/photo/path a file. The search gives
// null when no node has the tag; tests that pass the result straight to a click count on the rows
// that init has put in the database.
QTreeWidgetItem *nodeTagged(const QTreeWidget *tree, const QString &tag)
{
    for (QTreeWidgetItem *node : TreeNodes(tree)) {
        if (NodeTag(node) == tag)
            return node;
    }
    return nullptr;
}

// The items whose states the right-click sets, in the order of the expected state strings.
const char *const PopupItems[] = {"Sel_Open_1", "Sel_Cut",  "Sel_Copy", "Sel_Paste",   "Sel_Del",   "Sel_Ren",
                                  "New_Album",  "Send_Dir", "Send_CD",  "Alb_WebPage", "new_Photo", "Send_email"};

// Gives one character per entry of PopupItems, '+' for enabled and '-' for disabled, so a whole
// menu state is compared at once. "---+--+----+" means that Sel_Paste, New_Album and Send_email
// are on and the other nine off. A change to the order of PopupItems changes the meaning of every
// expected string.
QString currentPopupStates()
{
    QString states;
    for (const char *name : PopupItems)
        states += ItemEnabled(DropMenu()->item(QLatin1String(name))) ? QLatin1Char('+') : QLatin1Char('-');
    return states;
}

// Brings the items to a known state before a right-click. Run once with everything on and once
// with everything off, a test can tell an item that the right-click sets from one that it leaves
// alone.
void setPopupStates(bool on)
{
    for (const char *name : PopupItems)
        DropMenu()->item(QLatin1String(name))->setEnabled(on);
}

} // namespace

// Each test starts from the same small database and an empty pair of trees, both made by init.
// Most tests fill the left tree, act on a node through TreeNodeClick or TreeMouseDown, and then
// look at three things: the trees, the state in m_state, and globals such as SelNodeKey. Nodes are
// looked up again after a fill, because a fill replaces the nodes of its tree.
class TestTree : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // Filling
    void emptyListLeavesTreeEmpty_data();
    void emptyListLeavesTreeEmpty();
    void collection();
    void subjectsOfAnAlbum();
    void fileTexts_data();
    void fileTexts();
    void fileOrder();
    void attachModeListsPicturesOnly();
    void childTreeOfOtherTags_data();
    void childTreeOfOtherTags();
    void datePatterns_data();
    void datePatterns();

    // Clicks
    void rootClickEmptiesRightTreeKeepsPreview();
    void albumClickSwitchesImages();
    void repeatedAndForcedClicks();
    void subjectClickedInRightTree();
    void fileClickPreviewsWholeName();
    void fileWithoutFolderRow();
    void previewThroughCellDisplay();
    void selectNodeByKey();
    void suppressedClickOnlySelects();

    // Mouse and popup
    void popupStates_data();
    void popupStates();
    void popupPosition();
    void pressOnEmptySpace();
    void highlightApartFromSelection();
    void mousePressAtWidgetEdge();

    void screenshots();

private:
    // Lists the collection with its albums and their subjects, but no files; files turn up in the
    // right tree, through FillChildTree or a click. The host goes along as the form whose cursor
    // must not be left waiting.
    void fillLeft() { FillTree(m_host->left, QStringLiteral("AS"), QString(), m_host.get()); }

    std::unique_ptr<AlbumFixture> m_fx;
    std::unique_ptr<TreeHost> m_host;
    // Shared by the calls of one test: selected nodes, last keys, preview, drag and clipboard
    // mode. Index 0 is the left tree and index 1 the right one.
    AlbumTreeState m_state;
    // Numbers handed out by the fixture when init adds the rows. Tests build their tags from these
    // rather than from fixed numbers, so a change in the order of adding does not break them.
    qint32 m_holiday = 0;
    qint32 m_work = 0;
    qint32 m_beach = 0;
    qint32 m_alps = 0;
    qint32 m_desk = 0;
    qint32 m_path = 0;
    qint32 m_sunset = 0;
};

// The order counts. Globals are reset before the test's own values go in, the hooks are set to
// record before any click can ask for a picture, and the host must be on screen before tests ask
// for the rectangles of rows. If a check fails here, Qt Test does not run the test function.
void TestTree::init()
{
    ResetForTest();
    // Fixes the scale at 15 twips to a pixel, so that 300 twips are 20 pixels whatever screen the
    // test runs on. The numbers in popupPosition rest on this.
    TwipsPerPixel = 15;
    RecordWindowHooks();
    m_fx = std::make_unique<AlbumFixture>();
    QVERIFY2(m_fx->ok(), qPrintable(m_fx->error()));
    // "Work" is added first: the list's order is by name, not by number.
    m_work = m_fx->addAlbum(QStringLiteral("Work"));
    m_desk = m_fx->addSubject(m_work, QStringLiteral("Desk"));
    m_holiday = m_fx->addAlbum(QStringLiteral("Holiday"));
    m_beach = m_fx->addSubject(m_holiday, QStringLiteral("Beach"));
    m_alps = m_fx->addSubject(m_holiday, QStringLiteral("Alps"));
    // Marks Beach as shared. This is why Beach gets the images ShrClosed and ShrOpen, while Alps,
    // which has no such row, gets Sclosed and Sopen.
    m_fx->db().execute(QStringLiteral("INSERT INTO SharedFolders (AlbumID, SubjectID, AdrID, ShareFlag2) "
                                      "VALUES (?, ?, 1, -1)"),
                       {m_holiday, m_beach});
    m_path = m_fx->addPath(QStringLiteral("Holiday/Beach/"));
    m_fx->writePicture(QStringLiteral("Holiday/Beach/sunset at sea.jpg"), 24, 16);
    m_fx->writePicture(QStringLiteral("Holiday/Beach/dunes.png"), 16, 24);
    // dunes.png comes before this photo in each of the three orders: by name, by date (1 March
    // before 5 March) and by sequence number (1 before 2). Tests can therefore take row 0 as dunes
    // and row 1 as sunset in any of them, but a test of the order itself has to change a value
    // first, as fileOrder does.
    m_sunset = m_fx->addPhoto(m_holiday, m_beach, QStringLiteral("sunset at sea.jpg"), QDate(2004, 3, 5),
                              QTime(18, 0), m_path, 2);
    m_fx->addPhoto(m_holiday, m_beach, QStringLiteral("dunes.png"), QDate(2004, 3, 1), QTime(9, 0), m_path, 1);

    m_host = std::make_unique<TreeHost>();
    // popupPosition checks this place and adds it to the expected menu position, 100 and 50 pixels
    // being 1500 and 750 twips.
    m_host->move(100, 50);
    m_host->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    // A fresh state, so that no node, key or drag of an earlier test is left in it. It comes after
    // the host is made because the lines below take the new host's widgets.
    m_state = AlbumTreeState();
    m_state.Tree[0] = m_host->left;
    m_state.Tree[1] = m_host->right;
    m_state.Preview.ImageView = m_host->image;
    m_state.Preview.PlainImage = m_host->plain;
    m_state.Preview.MediaView = m_host->player;
    AlbumView.DateFormat = QStringLiteral("dd.mm.yyyy");
}

// The drop menu is reached through a global function and is not a child of the host, so it is
// deleted by name. The host goes before the fixture, so its widgets are gone by the time the
// database and the picture folder are. m_state is left as it is; init replaces it whole.
void TestTree::cleanup()
{
    delete DropMenu();
    m_host.reset();
    m_fx.reset();
    RestoreWindowHooks();
    ResetGlobals();
}

// ---- filling ----------------------------------------------------------------------------

void TestTree::emptyListLeavesTreeEmpty_data()
{
    // Two ways to an empty list: no rows at all, or rows that a name filter holds back. Both must
    // end without even the collection's root node.
    QTest::addColumn<bool>("emptyDatabase");
    QTest::newRow("empty album database") << true;
    QTest::newRow("search filter passes nothing") << false;
}

void TestTree::emptyListLeavesTreeEmpty()
{
    QFETCH(bool, emptyDatabase);
    if (emptyDatabase) {
        for (const char *table : {"Photo", "AlbumSubjectID", "AlbumID", "SharedFolders"})
            FixtureExecute(m_fx->db(), QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    } else {
        AlbumView.Filter.F_AlbNameOn = true;
        AlbumView.Filter.F_AlbNameStr = QStringLiteral("no such name");
    }
    // A leftover node and a leftover key tell two effects apart: the fill must clear the tree even
    // with nothing to put in it, yet leave the selected key alone.
    m_host->left->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("old")}));
    SelNodeKey = QStringLiteral("A7");
    fillLeft();
    QCOMPARE(m_host->left->topLevelItemCount(), 0);
    QCOMPARE(SelNodeKey, QStringLiteral("A7")); // no root, so no root key either
    QVERIFY(m_host->cursor().shape() != Qt::WaitCursor);
}

// Walks the whole left tree once after a fill. Holiday comes before Work although it was added
// later, and Alps before Beach for the same reason: the names decide. The fill also opens the root
// and makes its tag the selected key.
void TestTree::collection()
{
    fillLeft();
    QCOMPARE(m_host->left->topLevelItemCount(), 1);
    QTreeWidgetItem *root = m_host->left->topLevelItem(0);
    QCOMPARE(root->text(0), QStringLiteral("All Album Collection"));
    QCOMPARE(NodeTag(root), QStringLiteral("C0/0"));
    QCOMPARE(NodeImage(root), QStringLiteral("Copen"));
    QVERIFY(root->isExpanded());
    QCOMPARE(SelNodeKey, QStringLiteral("C0/0"));

    QCOMPARE(root->childCount(), 2);
    QTreeWidgetItem *holiday = root->child(0);
    QTreeWidgetItem *work = root->child(1);
    QCOMPARE(holiday->text(0), QStringLiteral("Holiday"));
    QCOMPARE(NodeTag(holiday), QStringLiteral("A%1").arg(m_holiday));
    QCOMPARE(NodeImage(holiday), QStringLiteral("closed"));
    QCOMPARE(NodeImage(work), QStringLiteral("closed"));
    QCOMPARE(texts({holiday->child(0), holiday->child(1)}), (QStringList{QStringLiteral("Alps"), QStringLiteral("Beach")}));
    QCOMPARE(NodeTag(holiday->child(1)), QStringLiteral("S%1/%2").arg(m_holiday).arg(m_beach));
    QCOMPARE(NodeImage(holiday->child(0)), QStringLiteral("Sclosed"));
    QCOMPARE(NodeImage(holiday->child(1)), QStringLiteral("ShrClosed"));
    QVERIFY(!holiday->child(1)->icon(0).isNull());
    QCOMPARE(work->childCount(), 1);
    QCOMPARE(NodeTag(work->child(0)), QStringLiteral("S%1/%2").arg(m_work).arg(m_desk));

    // A fill after an album was opened starts every album closed again.
    SetNodeImage(holiday, QStringLiteral("open"));
    fillLeft();
    QCOMPARE(NodeImage(m_host->left->topLevelItem(0)->child(0)), QStringLiteral("closed"));
}

void TestTree::subjectsOfAnAlbum()
{
    // An album's tag lists that album's subjects at the top level of the right tree, without a
    // node for the album itself.
    FillChildTree(QStringLiteral("A%1").arg(m_holiday), m_host->right, m_host.get());
    QCOMPARE(topTexts(m_host->right), (QStringList{QStringLiteral("Alps"), QStringLiteral("Beach")}));
    for (int i = 0; i < 2; ++i) {
        QTreeWidgetItem *subject = m_host->right->topLevelItem(i);
        // The placeholder child makes Qt draw an expander beside the subject before its files have
        // been read. Having neither tag nor image, it cannot be taken for a file or a subject.
        QCOMPARE(subject->childCount(), 1);
        QCOMPARE(subject->child(0)->text(0), QStringLiteral("."));
        QVERIFY(NodeTag(subject->child(0)).isEmpty());
        QVERIFY(NodeImage(subject->child(0)).isEmpty());
    }
    QCOMPARE(NodeImage(m_host->right->topLevelItem(1)), QStringLiteral("ShrClosed"));
}

void TestTree::fileTexts_data()
{
    QTest::addColumn<qint16>("order");
    QTest::addColumn<QString>("dateFormat");
    QTest::addColumn<bool>("explorerOpen");
    QTest::addColumn<bool>("seqEmpty");
    QTest::addColumn<QString>("text");

    // The blanks inside the name are on purpose. A node's text is an optional prefix, a blank, the
    // name and a closing blank, so code that splits at the wrong blank would return "sea.jpg" or
    // "sunset".
    const QString name = QStringLiteral("sunset at sea.jpg");
    QTest::newRow("name order") << qint16(OrderByPicName) << "dd.mm.yyyy" << false << false << " " + name + " ";
    QTest::newRow("date, day first") << qint16(OrderByPicDate) << "dd.mm.yyyy" << false << false
                                     << "05.03.04 " + name + " ";
    // The pattern does not reach the prefix as it stands: one that spells out the month still
    // yields the short 05/03/04, with slashes in place of dots.
    QTest::newRow("date, month name") << qint16(OrderByPicDate) << "mmmm dd, yyyy" << false << false
                                      << "05/03/04 " + name + " ";
    QTest::newRow("sequence") << qint16(OrderBySeqNo) << "dd.mm.yyyy" << false << false << "2 " + name + " ";
    // An empty sequence number leaves out the number but keeps the blank before the name, so the
    // name can be cut out the same way in all rows.
    QTest::newRow("sequence, none") << qint16(OrderBySeqNo) << "dd.mm.yyyy" << false << true << " " + name + " ";
    // With the explorer open the prefix is dropped in date and sequence order as well, which makes
    // the text the same in all three orders.
    QTest::newRow("explorer, date") << qint16(OrderByPicDate) << "dd.mm.yyyy" << true << false << " " + name + " ";
    QTest::newRow("explorer, sequence") << qint16(OrderBySeqNo) << "dd.mm.yyyy" << true << false << " " + name + " ";
    QTest::newRow("explorer, name") << qint16(OrderByPicName) << "dd.mm.yyyy" << true << false << " " + name + " ";
}

void TestTree::fileTexts()
{
    QFETCH(qint16, order);
    QFETCH(QString, dateFormat);
    QFETCH(bool, explorerOpen);
    QFETCH(bool, seqEmpty);
    QFETCH(QString, text);
    if (seqEmpty)
        FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET SeqNo = NULL WHERE PhotoID = ?"), {m_sunset});
    AlbumView.Pos.VwSequence = order;
    AlbumView.DateFormat = dateFormat;
    ExplorerOpen = explorerOpen;
    FillChildTree(QStringLiteral("S%1/%2").arg(m_holiday).arg(m_beach), m_host->right, m_host.get());
    QTreeWidgetItem *node = nodeTagged(m_host->right, QStringLiteral("P%1/%2/%3/%4").arg(m_holiday).arg(m_beach).arg(m_sunset).arg(m_path));
    QVERIFY(node);
    QCOMPARE(node->text(0), text);
    QCOMPARE(NodeImage(node), QStringLiteral("leaf"));
    QCOMPARE(node->childCount(), 0);
    // The way back from text to file name must work for each kind of prefix: "05.03.04 sunset at
    // sea.jpg " and " sunset at sea.jpg " both have to give the bare name.
    QCOMPARE(FileNameOfNode(node->text(0)), QStringLiteral("sunset at sea.jpg"));
}

void TestTree::fileOrder()
{
    const QString beach = QStringLiteral("S%1/%2").arg(m_holiday).arg(m_beach);
    ExplorerOpen = true;
    AlbumView.Pos.VwSequence = OrderByPicName;
    FillChildTree(beach, m_host->right, m_host.get());
    QCOMPARE(topTexts(m_host->right), (QStringList{QStringLiteral(" dunes.png "), QStringLiteral(" sunset at sea.jpg ")}));
    // The numbers from init, 1 for dunes and 2 for sunset, would give the same list as the names.
    // With 9 for dunes the sequence order turns round, 2 before 9, and the two orders can be told
    // apart.
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET SeqNo = 9 WHERE PicName = 'dunes.png'"));
    AlbumView.Pos.VwSequence = OrderBySeqNo;
    FillChildTree(beach, m_host->right, m_host.get());
    QCOMPARE(topTexts(m_host->right), (QStringList{QStringLiteral(" sunset at sea.jpg "), QStringLiteral(" dunes.png ")}));
}

// The same subject is listed twice, first with all three files and then in attach mode, where the
// sound file drops out and the two pictures stay in order. ExplorerOpen keeps the texts free of
// prefixes.
void TestTree::attachModeListsPicturesOnly()
{
    const qint32 song = m_fx->addSubject(m_work, QStringLiteral("Songs"));
    m_fx->writeFile(QStringLiteral("Work/Songs/a tune.wav"));
    m_fx->writePicture(QStringLiteral("Work/Songs/cover.jpg"));
    m_fx->writePicture(QStringLiteral("Work/Songs/disc.png"));
    const qint32 path = m_fx->addPath(QStringLiteral("Work/Songs/"));
    m_fx->addPhoto(m_work, song, QStringLiteral("a tune.wav"), QDate(2004, 1, 1), QTime(1, 0), path, 1);
    m_fx->addPhoto(m_work, song, QStringLiteral("cover.jpg"), QDate(2004, 1, 2), QTime(1, 0), path, 2);
    m_fx->addPhoto(m_work, song, QStringLiteral("disc.png"), QDate(2004, 1, 3), QTime(1, 0), path, 3);
    ExplorerOpen = true;
    const QString tag = QStringLiteral("S%1/%2").arg(m_work).arg(song);
    FillChildTree(tag, m_host->right, m_host.get());
    QCOMPARE(m_host->right->topLevelItemCount(), 3);
    AttachPictureMode = true;
    FillChildTree(tag, m_host->right, m_host.get());
    QCOMPARE(topTexts(m_host->right), (QStringList{QStringLiteral(" cover.jpg "), QStringLiteral(" disc.png ")}));
}

void TestTree::childTreeOfOtherTags_data()
{
    QTest::addColumn<QString>("tag");
    QTest::newRow("file") << QStringLiteral("P1/2/3/4");
    QTest::newRow("collection") << QStringLiteral("C0/0");
    QTest::newRow("empty") << QString();
}

// FillChildTree acts on album and subject tags; for the others it must return before it clears
// anything. Equal texts alone could also come from a clear and a new fill, so the first node's
// pointer is compared as well.
void TestTree::childTreeOfOtherTags()
{
    QFETCH(QString, tag);
    FillChildTree(QStringLiteral("A%1").arg(m_holiday), m_host->right, m_host.get());
    const QStringList before = texts(TreeNodes(m_host->right));
    QTreeWidgetItem *first = m_host->right->topLevelItem(0);
    FillChildTree(tag, m_host->right, m_host.get());
    QCOMPARE(texts(TreeNodes(m_host->right)), before);
    QCOMPARE(m_host->right->topLevelItem(0), first);
}

void TestTree::datePatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    // In these patterns small "mm" is the month, whereas in Qt's own date formats it means
    // minutes. Handing such a pattern to QDate::toString unchanged would therefore go wrong. A
    // single d or m is written without a leading zero, as in 5.3.2004.
    QTest::newRow("dd.mm.yy") << "dd.mm.yy" << "05.03.04";
    QTest::newRow("dd/mm/yy") << "dd/mm/yy" << "05/03/04";
    QTest::newRow("d.m.yyyy") << "d.m.yyyy" << "5.3.2004";
    QTest::newRow("mmmm dd, yyyy") << "mmmm dd, yyyy" << "March 05, 2004";
    QTest::newRow("mmm") << "dd mmm" << "05 Mar";
}

void TestTree::datePatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QCOMPARE(FormatDatePattern(QDate(2004, 3, 5), pattern), text);
}

// ---- clicks -----------------------------------------------------------------------------

void TestTree::rootClickEmptiesRightTreeKeepsPreview()
{
    // Gets a file into the preview first: the click on Beach lists its two files on the right, and
    // the click on the first of them shows dunes.png. The calls recorded so far are then cleared,
    // so that anything in the list afterwards comes from the click on the root.
    fillLeft();
    TreeNodeClick(m_state, 0, nodeTagged(m_host->left, QStringLiteral("S%1/%2").arg(m_holiday).arg(m_beach)));
    QCOMPARE(m_host->right->topLevelItemCount(), 2);
    TreeNodeClick(m_state, 1, m_host->right->topLevelItem(0));
    QCOMPARE(m_state.Preview.PicName, QStringLiteral("dunes.png"));
    ClearWindowHookCalls();

    TreeNodeClick(m_state, 0, m_host->left->topLevelItem(0));
    QCOMPARE(m_host->right->topLevelItemCount(), 0);
    QCOMPARE(m_state.Preview.PicName, QStringLiteral("dunes.png"));
    QCOMPARE(m_state.Preview.Folder, QStringLiteral("Holiday/Beach/"));
    QVERIFY(WindowHookCalls().isEmpty());
    QCOMPARE(SelNodeKey, QStringLiteral("C0/0"));
    QCOMPARE(m_state.LastKey[0], QStringLiteral("C0/0"));
    QCOMPARE(m_host->left->currentItem(), m_host->left->topLevelItem(0));

    // A forced click on the root only records it.
    m_host->right->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("kept")}));
    TreeNodeClick(m_state, -2, m_host->left->topLevelItem(0));
    // Tree -2 stands for a forced click on the left tree. An ordinary click on the root would have
    // emptied the right tree, so the surviving node shows that the forced one left it alone.
    QCOMPARE(m_host->right->topLevelItemCount(), 1);
}

void TestTree::albumClickSwitchesImages()
{
    fillLeft();
    QTreeWidgetItem *root = m_host->left->topLevelItem(0);
    QTreeWidgetItem *holiday = root->child(0);
    QTreeWidgetItem *work = root->child(1);
    QTreeWidgetItem *beach = holiday->child(1);
    // Images are set by hand to a mix that a single click has to sort out. The click on Holiday
    // must close the images of its subjects, keep its own open, and pass over Work because that
    // one is expanded.
    SetNodeImage(beach, QStringLiteral("ShrOpen"));
    SetNodeImage(holiday->child(0), QStringLiteral("Sopen"));
    SetNodeImage(holiday, QStringLiteral("open")); // open before, collapsed
    SetNodeImage(work, QStringLiteral("open"));
    work->setExpanded(true); // open and expanded with a child: keeps its image

    TreeNodeClick(m_state, 0, holiday);
    QCOMPARE(NodeImage(holiday), QStringLiteral("open"));
    QCOMPARE(NodeImage(beach), QStringLiteral("ShrClosed"));
    QCOMPARE(NodeImage(holiday->child(0)), QStringLiteral("Sclosed"));
    QCOMPARE(NodeImage(work), QStringLiteral("open"));
    QCOMPARE(topTexts(m_host->right), (QStringList{QStringLiteral("Alps"), QStringLiteral("Beach")}));

    // Once collapsed, Work has no claim to the open image other than being clicked. Holiday, no
    // longer the clicked album, falls back to closed, and the right tree changes from Holiday's
    // two subjects to Work's one.
    work->setExpanded(false);
    TreeNodeClick(m_state, 0, work);
    QCOMPARE(NodeImage(work), QStringLiteral("open"));
    QCOMPARE(NodeImage(holiday), QStringLiteral("closed"));
    QCOMPARE(topTexts(m_host->right), QStringList{QStringLiteral("Desk")});
    QCOMPARE(m_state.SelNode[0], work);
    QCOMPARE(SelNodeKey, QStringLiteral("A%1").arg(m_work));
}

// A click stores the node's tag in LastKey, and a second click with the same tag does nothing.
// That spares a refill but also hides changes made in between; the forced click, tree -2, gets
// past this check.
void TestTree::repeatedAndForcedClicks()
{
    fillLeft();
    const QString beachTag = QStringLiteral("S%1/%2").arg(m_holiday).arg(m_beach);
    QTreeWidgetItem *beach = nodeTagged(m_host->left, beachTag);
    TreeNodeClick(m_state, 0, beach);
    QCOMPARE(m_host->right->topLevelItemCount(), 2);
    QCOMPARE(NodeImage(beach), QStringLiteral("ShrOpen"));
    QCOMPARE(m_state.LastKey[0], beachTag);
    QVERIFY(m_state.LastKey[1].isEmpty());

    // A file added meanwhile shows only when the click acts again.
    m_fx->addPhoto(m_holiday, m_beach, QStringLiteral("another.jpg"), QDate(2004, 3, 2), QTime(1, 0), m_path, 3);
    TreeNodeClick(m_state, 0, beach);
    QCOMPARE(m_host->right->topLevelItemCount(), 2);

    // The outline's forced click refills, leaving the images and the preview alone.
    SetNodeImage(beach, QStringLiteral("ShrClosed"));
    m_state.Preview.PicName = QStringLiteral("shown.jpg");
    TreeNodeClick(m_state, -2, beach);
    // Three rows now, the added photo among them, although the key is still the same. The hand-set
    // ShrClosed would have become ShrOpen under an ordinary click.
    QCOMPARE(m_host->right->topLevelItemCount(), 3);
    QCOMPARE(NodeImage(beach), QStringLiteral("ShrClosed"));
    QCOMPARE(m_state.Preview.PicName, QStringLiteral("shown.jpg"));

    // ... and on an album it only switches the images.
    QTreeWidgetItem *work = nodeTagged(m_host->left, QStringLiteral("A%1").arg(m_work));
    TreeNodeClick(m_state, -2, work);
    QCOMPARE(NodeImage(work), QStringLiteral("open"));
    // A refill for Work would have left fewer rows here, its one subject Desk, so three rows mean
    // that Beach's files are still listed.
    QCOMPARE(m_host->right->topLevelItemCount(), 3);
}

void TestTree::subjectClickedInRightTree()
{
    fillLeft();
    TreeNodeClick(m_state, 0, nodeTagged(m_host->left, QStringLiteral("A%1").arg(m_holiday)));
    QTreeWidgetItem *rightBeach = m_host->right->topLevelItem(1);
    const QString beachTag = QStringLiteral("S%1/%2").arg(m_holiday).arg(m_beach);
    QCOMPARE(NodeTag(rightBeach), beachTag);
    // The click refills the very tree that the clicked node sits in, so rightBeach must not be
    // used after this call. The tag was copied beforehand for that reason, and the matching node
    // is looked up in the left tree.
    TreeNodeClick(m_state, 1, rightBeach);
    // The clicked node left with the refill; the state holds no pointer to it.
    QVERIFY(!m_state.SelNode[1]);
    QCOMPARE(SelNodeKey, beachTag);
    QTreeWidgetItem *leftBeach = nodeTagged(m_host->left, beachTag);
    QCOMPARE(NodeImage(leftBeach), QStringLiteral("ShrOpen"));
    QCOMPARE(m_host->left->currentItem(), leftBeach);
    QCOMPARE(topTexts(m_host->right), (QStringList{QStringLiteral(" dunes.png "), QStringLiteral(" sunset at sea.jpg ")}));
    // Both keys are empty after such a click, so a following click on the subject finds no equal
    // key and is not passed over as a repeat.
    QVERIFY(m_state.LastKey[0].isEmpty());
    QVERIFY(m_state.LastKey[1].isEmpty());
}

void TestTree::fileClickPreviewsWholeName()
{
    // Date order puts a prefix before the name, which makes this the harder case: the preview must
    // drop "05.03.04 " and the closing blank but keep the two blanks within the name.
    AlbumView.Pos.VwSequence = OrderByPicDate;
    fillLeft();
    TreeNodeClick(m_state, 0, nodeTagged(m_host->left, QStringLiteral("S%1/%2").arg(m_holiday).arg(m_beach)));
    QTreeWidgetItem *sunset = m_host->right->topLevelItem(1);
    QCOMPARE(sunset->text(0), QStringLiteral("05.03.04 sunset at sea.jpg "));
    ClearWindowHookCalls();
    TreeNodeClick(m_state, 1, sunset);
    QCOMPARE(m_state.Preview.PicName, QStringLiteral("sunset at sea.jpg"));
    QCOMPARE(m_state.Preview.Folder, QStringLiteral("Holiday/Beach/"));
    // CurPicPath holds folder and name in one string with four @ signs between them, while the
    // preview keeps the two apart. The recorded hook call shows that the picture was asked for
    // once, with both parts.
    QCOMPARE(CurPicPath, QStringLiteral("Holiday/Beach/@@@@sunset at sea.jpg"));
    QCOMPARE(WindowHookCalls(), QStringList{QStringLiteral("showCellFile(Holiday/Beach/|sunset at sea.jpg)")});
    QCOMPARE(m_state.SelNode[1], sunset);
    QCOMPARE(m_host->right->currentItem(), sunset);
}

void TestTree::fileWithoutFolderRow()
{
    // Path number 999 has no folder row. The file's tag ends in the path number, so the node now
    // has to be looked up with /999.
    FixtureExecute(m_fx->db(), QStringLiteral("UPDATE Photo SET PathID = 999 WHERE PhotoID = ?"), {m_sunset});
    fillLeft();
    TreeNodeClick(m_state, 0, nodeTagged(m_host->left, QStringLiteral("S%1/%2").arg(m_holiday).arg(m_beach)));
    m_state.Preview.Folder = QStringLiteral("Before/");
    ClearWindowHookCalls();
    ModalSeam::reset();
    // The click brings up a message; the automatic answer keeps the test from waiting for someone
    // to close it. The reset before it empties the history, so the count below is for this click
    // alone.
    ModalSeam::setAutoAnswer(true, 1);
    TreeNodeClick(m_state, 1, nodeTagged(m_host->right, QStringLiteral("P%1/%2/%3/999").arg(m_holiday).arg(m_beach).arg(m_sunset)));
    QCOMPARE(ModalSeam::history().size(), 1);
    QCOMPARE(ModalSeam::history().first().text, QStringLiteral("PathID is not found"));
    // The name is taken over before the folder is looked up, so after the failure the preview has
    // the new name beside the old folder. No picture is asked for in that state.
    QCOMPARE(m_state.Preview.PicName, QStringLiteral("sunset at sea.jpg"));
    QCOMPARE(m_state.Preview.Folder, QStringLiteral("Before/"));
    QVERIFY(WindowHookCalls().isEmpty());
}

void TestTree::previewThroughCellDisplay()
{
    // Puts the viewer's real hooks in place of the recording ones, so a click on a file loads its
    // picture into the host's ImageView instead of leaving a line in the call list.
    InstallViewerHooks();
    fillLeft();
    TreeNodeClick(m_state, 0, nodeTagged(m_host->left, QStringLiteral("S%1/%2").arg(m_holiday).arg(m_beach)));
    TreeNodeClick(m_state, 1, m_host->right->topLevelItem(1));
    QVERIFY(m_host->image->fileName().endsWith(QStringLiteral("Holiday/Beach/sunset at sea.jpg")));
    QTRY_VERIFY(!m_host->image->loading()); // the header comes on a worker
    QCOMPARE(m_host->image->pixelSize(), QSize(24, 16));
    // Set by hand so that the empty value after the album click can only come from the clearing.
    m_host->image->setProperty("Tag", QStringLiteral("shown"));

    // An album click empties the preview box.
    TreeNodeClick(m_state, 0, nodeTagged(m_host->left, QStringLiteral("A%1").arg(m_work)));
    QVERIFY(m_host->image->fileName().isEmpty());
    QVERIFY(m_host->image->property("Tag").toString().isEmpty());
    QVERIFY(m_host->plain->picture().isNull());
    QVERIFY(m_host->player->fileName().isEmpty());
    QVERIFY(m_host->player->isHidden());
}

void TestTree::selectNodeByKey()
{
    fillLeft();
    TreeNodeClick(m_state, 0, nodeTagged(m_host->left, QStringLiteral("A%1").arg(m_work)));
    const QList<QTreeWidgetItem *> rightBefore = TreeNodes(m_host->right);
    QTreeWidgetItem *current = m_host->left->currentItem();
    const QString lastKey = m_state.LastKey[0];
    // No node has this tag. The call must then change nothing, and so the current node, last key,
    // selected key and right-hand nodes are all compared with what they were before.
    SelectNodeByKey(QStringLiteral("S999/1"), m_state, 0);
    QCOMPARE(m_host->left->currentItem(), current);
    QCOMPARE(m_state.LastKey[0], lastKey);
    QCOMPARE(SelNodeKey, QStringLiteral("A%1").arg(m_work));
    QCOMPARE(TreeNodes(m_host->right), rightBefore);

    // A pending SuppressClick would make TreeNodeClick do no more than select, as
    // suppressedClickOnlySelects shows. SelectNodeByKey must have its full effect all the same and
    // leave the flag at 0. The right tree held Desk before, so its being empty shows that the
    // refill took place.
    m_state.SuppressClick = 1;
    SelectNodeByKey(QStringLiteral("S%1/%2").arg(m_holiday).arg(m_alps), m_state, 0);
    QCOMPARE(m_state.SuppressClick, qint16(0));
    QCOMPARE(SelNodeKey, QStringLiteral("S%1/%2").arg(m_holiday).arg(m_alps));
    QCOMPARE(NodeImage(m_host->left->currentItem()), QStringLiteral("Sopen"));
    QCOMPARE(m_host->right->topLevelItemCount(), 0); // Alps has no files
}

void TestTree::suppressedClickOnlySelects()
{
    fillLeft();
    QTreeWidgetItem *holiday = nodeTagged(m_host->left, QStringLiteral("A%1").arg(m_holiday));
    // The flag is good for one click: that click moves the selection and resets the flag, but does
    // not touch images, right tree or last key. With LastKey still empty, the next click on
    // Holiday is not held to be a repeat.
    m_state.SuppressClick = 1;
    TreeNodeClick(m_state, 0, holiday);
    QCOMPARE(m_state.SuppressClick, qint16(0));
    QCOMPARE(m_host->left->currentItem(), holiday);
    QCOMPARE(m_state.SelNode[0], holiday);
    QCOMPARE(NodeImage(holiday), QStringLiteral("closed"));
    QCOMPARE(m_host->right->topLevelItemCount(), 0);
    QVERIFY(m_state.LastKey[0].isEmpty());
}

// ---- mouse and popup --------------------------------------------------------------------

void TestTree::popupStates_data()
{
    QTest::addColumn<QString>("node");    // root, album, subject, file
    QTest::addColumn<qint16>("clipMode"); // 0 cut, -1 copy
    QTest::addColumn<bool>("picker");
    QTest::addColumn<bool>("openFileList");
    QTest::addColumn<bool>("before");     // every item enabled (true) or disabled before
    QTest::addColumn<QString>("states");  // Open Cut Copy Paste Del Ren NewAlbum Dir CD Web newPhoto email

    // On the root, paste follows the clipboard mode, on after a copy and off after a cut.
    // New_Album and Send_email keep what they had: with everything off before, the third row shows
    // them still off.
    QTest::newRow("root, copied") << "root" << qint16(-1) << false << false << true << "---+--+----+";
    QTest::newRow("root, cut") << "root" << qint16(0) << false << false << true << "------+----+";
    QTest::newRow("root keeps new album and mail") << "root" << qint16(-1) << false << false << false
                                                   << "---+--------";
    // After a paste in the explorer (file list mode) the items follow the node as before it.
    QTest::newRow("root, file list mode") << "root" << qint16(-1) << false << true << true << "---+--+----+";
    // With everything off before, a plus is an item that the right-click has turned on. An album
    // lacks new_Photo and Send_email, a subject lacks Send_email, and a file has all twelve.
    QTest::newRow("album") << "album" << qint16(0) << false << false << false << "++++++++++--";
    QTest::newRow("subject") << "subject" << qint16(0) << false << false << false << "+++++++++++-";
    QTest::newRow("file") << "file" << qint16(0) << false << false << false << "++++++++++++";
    // In picker mode the last five items keep their earlier state: they stay on in this row and
    // stay off in the two rows that start with everything off, where the first seven are turned
    // on.
    QTest::newRow("album, picker, before on") << "album" << qint16(0) << true << false << true << "++++++++++++";
    QTest::newRow("subject, picker, before off") << "subject" << qint16(0) << true << false << false
                                                 << "+++++++-----";
    QTest::newRow("file, picker, before off") << "file" << qint16(0) << true << false << false << "+++++++-----";
    QTest::newRow("file, file list mode") << "file" << qint16(-1) << false << true << true << "++++++++++++";
    QTest::newRow("album, file list mode") << "album" << qint16(-1) << false << true << false << "++++++++++--";
}

void TestTree::popupStates()
{
    QFETCH(QString, node);
    QFETCH(qint16, clipMode);
    QFETCH(bool, picker);
    QFETCH(bool, openFileList);
    QFETCH(bool, before);
    QFETCH(QString, states);

    fillLeft();
    // Fills the right tree with Beach's files, which the "file" rows need as their target. It has
    // to come before the modes and item states are set, so that those are in place just for the
    // right-click.
    TreeNodeClick(m_state, 0, nodeTagged(m_host->left, QStringLiteral("S%1/%2").arg(m_holiday).arg(m_beach)));
    QTreeWidget *tree = m_host->left;
    qint16 index = 0;
    QTreeWidgetItem *target = nullptr;
    if (node == QLatin1String("root")) {
        target = tree->topLevelItem(0);
    } else if (node == QLatin1String("album")) {
        target = nodeTagged(tree, QStringLiteral("A%1").arg(m_holiday));
    } else if (node == QLatin1String("subject")) {
        target = nodeTagged(tree, QStringLiteral("S%1/%2").arg(m_holiday).arg(m_alps));
    } else {
        tree = m_host->right;
        index = 1;
        target = tree->topLevelItem(0);
    }
    // Stops here when the target was not found, because its rectangle is asked for below.
    QVERIFY(target);
    m_state.ClipMode = clipMode;
    PickerMode = picker;
    OpenFileListMode = openFileList;
    setPopupStates(before);
    // A command posted to the album page before the right-click.
    PageModel().post(VcReselect);
    ModalSeam::reset();
    ModalSeam::queueAnswer(0); // the menu closes without a choice

    // The rectangle of a row is measured from the viewport, while TreeMouseDown expects a point
    // measured from the tree widget, frame included, and in twips. Hence the mapping first and the
    // factor of 15 after it. Button 2 is the right one, as in mousePressAtWidgetEdge.
    const QRect rect = tree->visualItemRect(target);
    const QPoint inTree = tree->viewport()->mapTo(tree, rect.center());
    TreeMouseDown(m_state, m_host.get(), index, 2, 0, float(pixelsToTwips(inTree.x())), float(pixelsToTwips(inTree.y())));

    QCOMPARE(currentPopupStates(), states);
    QCOMPARE(ModalSeam::history().size(), 1);
    QCOMPARE(ModalSeam::history().first().kind, QStringLiteral("Sel_Menu"));
    QCOMPARE(m_state.SelNode[index], target);
    QCOMPARE(m_state.MenuTree, index);
    QCOMPARE(SelNodeKey, NodeTag(target));
    // The page's posted command still runs on what it named.
    QCOMPARE(PostedPageCodes(), QList<int>{VcReselect});
    // The flag must not stay up once the menu has closed.
    QVERIFY(!DialogOpen);
    // The items nobody's right-click touches stay as they were.
    QVERIFY(!DropMenu()->item(QStringLiteral("Sel_Open"), 0)->isVisible());
    QVERIFY(ItemEnabled(DropMenu()->item(QStringLiteral("Sel_Pswd"))));
}

// Works out the menu's place from window, tree and mouse positions added up in twips. Divided by
// 15, 2040 twips are 136 pixels, and 1550 twips are 103.3, which becomes 103.
void TestTree::popupPosition()
{
    fillLeft();
    // The expected numbers hold just for a window that really sits where init moved it. If the
    // window system puts it elsewhere, the test stops here with a clear message rather than at the
    // sum below.
    QCOMPARE(m_host->frameGeometry().topLeft(), QPoint(100, 50));
    ModalSeam::reset();
    ModalSeam::queueAnswer(0);
    // 300, 150 twips within the left tree (at 10, 20 pixels in its window) is on the root.
    TreeMouseDown(m_state, m_host.get(), 0, 2, 0, 300, 150);
    QCOMPARE(m_state.SelNode[0], m_host->left->topLevelItem(0));
    QCOMPARE(ModalSeam::history().size(), 1);
    // X = 1500 + 300 + 150 + 90 = 2040 twips, Y = 750 + 150 + 300 + 260 + 90 = 1550 twips.
    QCOMPARE(ModalSeam::history().first().value.toPoint(), QPoint(136, 103));
}

void TestTree::pressOnEmptySpace()
{
    fillLeft();
    // A node, a posted command and a key are set up beforehand, so that each has something to
    // lose. The press below the last row clears the selected node, opens no menu, and leaves the
    // other two as they are.
    m_state.SelNode[0] = m_host->left->topLevelItem(0);
    PageModel().post(VcReselect);
    SelNodeKey = QStringLiteral("A1");
    ModalSeam::reset();
    TreeMouseDown(m_state, m_host.get(), 0, 2, 0, 1500, float(pixelsToTwips(280)));
    QVERIFY(!m_state.SelNode[0]);
    QVERIFY(ModalSeam::history().isEmpty());
    QCOMPARE(PostedPageCodes(), QList<int>{VcReselect});
    QCOMPARE(SelNodeKey, QStringLiteral("A1"));
    QVERIFY(!DropHighlight(m_host->left));
}

void TestTree::highlightApartFromSelection()
{
    fillLeft();
    QTreeWidgetItem *root = m_host->left->topLevelItem(0);
    QTreeWidgetItem *holiday = root->child(0);
    const QPoint inTree = m_host->left->viewport()->mapTo(m_host->left, m_host->left->visualItemRect(holiday).center());
    const float x = float(pixelsToTwips(inTree.x()));
    const float y = float(pixelsToTwips(inTree.y()));

    // The press both marks and selects Holiday, and uses up the pending SuppressClick. Mark and
    // selection are separate from here on: the next step moves one without the other.
    m_state.SuppressClick = 1;
    TreeMouseDown(m_state, m_host.get(), 0, 1, 0, x, y);
    QCOMPARE(DropHighlight(m_host->left), holiday);
    QCOMPARE(m_host->left->currentItem(), holiday);
    QCOMPARE(m_state.SuppressClick, qint16(0));
    // The mark stays when the selection moves on.
    m_host->left->setCurrentItem(root);
    QCOMPARE(DropHighlight(m_host->left), holiday);

    // Tree -1 and a drag in progress leave the mark where it is.
    SetDropHighlight(m_host->left, root);
    TreeMouseDown(m_state, m_host.get(), -1, 1, 0, x, y);
    QCOMPARE(DropHighlight(m_host->left), root);
    QCOMPARE(m_state.SelNode[0], holiday);
    // DragTree holds the tree a drag started from, with -1 for none. While it is 0, a press on
    // Holiday must not take the mark from the root.
    m_state.DragTree = 0;
    TreeMouseDown(m_state, m_host.get(), 0, 1, 0, x, y);
    QCOMPARE(DropHighlight(m_host->left), root);

    // A click takes the mark away; a removed node takes it along.
    m_state.DragTree = -1;
    TreeNodeClick(m_state, 0, holiday);
    QVERIFY(!DropHighlight(m_host->left));
    // Marks the node again just before the fill removes it. DropHighlight must then give null and
    // not the address of a deleted node.
    SetDropHighlight(m_host->left, holiday);
    fillLeft();
    QVERIFY(!DropHighlight(m_host->left));
}

// The other mouse tests call TreeMouseDown with computed numbers; this one sends a real Qt press
// through an event filter, so that TreeMouseTwips is tested along with it. An offset between
// viewport and tree that is left out or counted twice could pick the wrong row near an edge.
void TestTree::mousePressAtWidgetEdge()
{
    fillLeft();
    // The host's mouse-down, as the explorer's trees pass theirs on.
    struct Press : QObject
    {
        AlbumTreeState *state = nullptr;
        QTreeWidget *tree = nullptr;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::MouseButtonPress) {
                auto *mouse = static_cast<QMouseEvent *>(event);
                // The event's position is measured from the viewport, since the filter sits there.
                // TreeMouseTwips turns it into the twips that TreeMouseDown takes.
                const QPointF twips = TreeMouseTwips(tree, mouse->position().toPoint());
                TreeMouseDown(*state, tree->window(), 0, mouse->button() == Qt::RightButton ? 2 : 1, 0, float(twips.x()),
                              float(twips.y()));
            }
            // Returning false lets the tree handle the press as usual after the filter has seen
            // it.
            return false;
        }
    } press;
    press.state = &m_state;
    press.tree = m_host->left;
    // The filter goes on the viewport because that is the widget which receives a tree's mouse
    // events; on the tree itself it would not see the press.
    m_host->left->viewport()->installEventFilter(&press);
    QTreeWidgetItem *work = nodeTagged(m_host->left, QStringLiteral("A%1").arg(m_work));
    QTest::mousePress(m_host->left->viewport(), Qt::LeftButton, {}, m_host->left->visualItemRect(work).center());
    QCOMPARE(m_state.SelNode[0], work);
    QCOMPARE(DropHighlight(m_host->left), work);
    m_host->left->viewport()->removeEventFilter(&press);
}

void TestTree::screenshots()
{
    AlbumView.Pos.VwSequence = OrderByPicDate;
    fillLeft();
    // This pointer stays good over the clicks below, since a click in the left tree refills the
    // right one and not its own.
    QTreeWidgetItem *beach = nodeTagged(m_host->left, QStringLiteral("S%1/%2").arg(m_holiday).arg(m_beach));
    TreeNodeClick(m_state, 0, nodeTagged(m_host->left, QStringLiteral("A%1").arg(m_holiday)));
    m_host->left->expandAll();
    TreeNodeClick(m_state, 0, beach);
    QVERIFY(!SaveScreenshot(m_host.get(), QStringLiteral("trees-filled")).isEmpty());

    // Sets the item states directly, without a right-click. The menu is then opened with popup(),
    // which returns at once and leaves it on screen for the picture, where a modal menu would
    // block the test.
    SetTreePopupStates(m_state, NodeTag(beach));
    QMenu *menu = DropMenu()->menuAt(0);
    menu->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QVERIFY(!SaveScreenshot(menu, QStringLiteral("tree-popup")).isEmpty());
    menu->hide();
}

// QTEST_MAIN starts a QApplication, which the trees, the host window and the menu need. The moc
// file comes after it because the test class, with its Q_OBJECT, is declared in this source file
// and not in a header.
QTEST_MAIN(TestTree)
#include "tst_tree.moc"
