// Node tags: parsing into keys, tags kept on tree items, the tree state's start values.

#include "runtime/AlbumTreeState.h"
#include "runtime/Global.h"
#include "data/NodeKey.h"

#include <QTest>
#include <QTreeWidget>

class TestNodeKey : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void treeStateStartValues();
    void heldNodeOutlivesItsTree();
    void nodeInTree();
};

void TestNodeKey::parse_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("album");
    QTest::addColumn<int>("subject");
    QTest::addColumn<int>("photo");
    QTest::addColumn<int>("path"); // the caller presets 77: shorter forms leave it

    QTest::newRow("collection") << "C0/0" << "C" << 0 << 0 << -1 << 77;
    QTest::newRow("album") << "A12" << "A" << 12 << -1 << -1 << 77;
    QTest::newRow("subject") << "S12/34" << "S" << 12 << 34 << -1 << 77;
    QTest::newRow("file") << "P12/34/56/7" << "P" << 12 << 34 << 56 << 7;
    QTest::newRow("cell form") << "P12/34/56/" << "P" << 12 << 34 << 56 << 0;
    QTest::newRow("empty") << "" << "" << 0 << -1 << -1 << 77;
    QTest::newRow("negative id") << "A-5" << "A" << -5 << -1 << -1 << 77;
    QTest::newRow("leading blanks") << "S 12/ 34" << "S" << 12 << 34 << -1 << 77;
    QTest::newRow("not a number") << "Axy" << "A" << 0 << -1 << -1 << 77;
    QTest::newRow("large ids") << "P2147483647/1/2/3" << "P" << 2147483647 << 1 << 2 << 3;
}

void TestNodeKey::parse()
{
    QFETCH(QString, tag);
    QFETCH(QString, level);
    QFETCH(int, album);
    QFETCH(int, subject);
    QFETCH(int, photo);
    QFETCH(int, path);

    NodeKey key;
    key.AlbumID = 99;
    key.SubjectID = 99;
    key.PhotoID = 99;
    key.PathID = 77;
    ParseNodeKey(tag, key);
    QCOMPARE(key.Level, level);
    QCOMPARE(key.AlbumID, album);
    QCOMPARE(key.SubjectID, subject);
    QCOMPARE(key.PhotoID, photo);
    QCOMPARE(key.PathID, path);
}

void TestNodeKey::treeStateStartValues()
{
    for (const AlbumTreeState *state : {&ExplorerTrees, &OutlineTrees}) {
        QVERIFY(state->LastKey[0].isEmpty());
        QVERIFY(state->LastKey[1].isEmpty());
        QCOMPARE(state->ClipTree, qint16(-1)); // clipboard empty
        QCOMPARE(state->DragTree, qint16(-1)); // no drag
        QCOMPARE(state->SuppressClick, qint16(0));
        QVERIFY(state->ClipNode[0].isEmpty());
        QVERIFY(state->SelNode[0] == nullptr);
    }
}

void TestNodeKey::heldNodeOutlivesItsTree()
{
    QTreeWidget tree;
    auto *album = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("Holiday")});
    SetNodeTag(album, QStringLiteral("A12"));
    auto *subject = new QTreeWidgetItem(album, QStringList{QStringLiteral("Beach")});
    SetNodeTag(subject, QStringLiteral("S12/34"));

    AlbumTreeState state;
    state.ClipNode[0].hold(subject);
    state.ClipTree = 0;

    // A cut takes the node out of its tree; a refill deletes every item.
    delete album->takeChild(0);
    tree.clear();

    QCOMPARE(state.ClipNode[state.ClipTree].tag, QStringLiteral("S12/34"));
    QCOMPARE(state.ClipNode[state.ClipTree].text, QStringLiteral("Beach"));
    state.ClipNode[0].clear();
    QVERIFY(state.ClipNode[0].isEmpty());
}

void TestNodeKey::nodeInTree()
{
    QTreeWidget tree;
    QTreeWidget other;
    auto *root = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("All Album Collection")});
    auto *album = new QTreeWidgetItem(root);
    auto *subject = new QTreeWidgetItem(album);
    auto *stranger = new QTreeWidgetItem(&other);
    QVERIFY(IsNodeInTree(&tree, subject));
    QVERIFY(IsNodeInTree(&tree, root));
    QVERIFY(!IsNodeInTree(&tree, stranger));
    QVERIFY(!IsNodeInTree(&tree, nullptr));
    QTreeWidgetItem *taken = album->takeChild(0);
    QVERIFY(!IsNodeInTree(&tree, taken));
    delete taken;
}

QTEST_MAIN(TestNodeKey)
#include "tst_nodekey.moc"
