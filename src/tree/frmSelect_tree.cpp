// The explorer's tree events: clicks, expanding and collapsing, presses, the Delete key, label
// edits and drag-and-drop moves. They keep ExplorerTrees, SelNodeKey and the level options in
// step with what the user does.

#include "tree/frmSelect.h"

#include "data/AccessCommon.h"
#include "data/AlbumPageModel.h"
#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "data/NodeKey.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/TrimBlanks.h"
#include "tree/AlbumTreeView.h"
#include "tree/SubTreeView.h"
#include "tree/TreeImages.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QPointer>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>

namespace {

// Takes node out of its tree; the places that hold it forget it.
void removeNode(QTreeWidgetItem *node)
{
    for (QTreeWidgetItem *&held : ExplorerTrees.SelNode) {
        if (held == node)
            held = nullptr;
    }
    if (QTreeWidgetItem *parent = node->parent())
        delete parent->takeChild(parent->indexOfChild(node));
    else if (QTreeWidget *tree = node->treeWidget())
        delete tree->takeTopLevelItem(tree->indexOfTopLevelItem(node));
}

void sayOk(const QString &text, QWidget *owner)
{
    ShowMsg(text, MsgOkOnly, owner);
}

} // namespace

void frmSelect::connectTreeEvents(qint16 index)
{
    AlbumTreeView *tree = m_tree[index];
    connect(tree, &QTreeWidget::itemClicked, this, [this, index](QTreeWidgetItem *node) {
        RunGuarded(this, [this, index, node] { tvPhoto_NodeClick(index, node); });
    });
    // The right tree's handlers refill the right tree, taking the node that was expanded or
    // collapsed with it: they run once the view has finished with that node.
    const auto later = [this, index, tree](void (frmSelect::*handler)(qint16, QTreeWidgetItem *)) {
        return [this, index, tree, handler](QTreeWidgetItem *node) {
            if (index == 0) {
                RunGuarded(this, [this, index, node, handler] { (this->*handler)(index, node); });
                return;
            }
            const QString tag = NodeTag(node);
            QPointer<QTreeWidget> view(tree);
            QTimer::singleShot(0, this, [this, view, node, tag, index, handler] {
                if (view && IsNodeInTree(view, node) && NodeTag(node) == tag)
                    RunGuarded(this, [this, index, node, handler] { (this->*handler)(index, node); });
            });
        };
    };
    connect(tree, &QTreeWidget::itemExpanded, this, later(&frmSelect::tvPhoto_Expand));
    connect(tree, &QTreeWidget::itemCollapsed, this, later(&frmSelect::tvPhoto_Collapse));
}

void frmSelect::tvPhoto_NodeClick(qint16 index, QTreeWidgetItem *node)
{
    if (index < 0 || index > 1 || !node)
        return;
    // A click that refills the right tree takes a right-tree node with it: keep its tag.
    // The user's click (by the mouse or a key) asks for the password of a closed album or
    // subject, and so do the clicks it brings with it; cancelled, it is shown closed.
    const QString tag = NodeTag(node);
    const bool open = TreeNodeClick(ExplorerTrees, index, node, GateAsk::Ask);
    SelNodeKey = tag;
    SetSelection();
    if (!open || index != 0 || tag.startsWith(QLatin1Char('C')))
        return;
    QTreeWidget *right = m_tree[1];
    const auto firstRight = [right]() { return right->topLevelItemCount() > 0 ? right->topLevelItem(0) : nullptr; };
    if (QTreeWidgetItem *first = firstRight(); first && NodeTag(first).startsWith(QLatin1Char('P')))
        TreeNodeClick(ExplorerTrees, 1, first, GateAsk::Ask);
    if (!tag.startsWith(QLatin1Char('A')))
        return;
    // An album lists the files of its first subject and previews the first of them.
    if (QTreeWidgetItem *first = firstRight(); first && NodeTag(first).startsWith(QLatin1Char('S'))) {
        if (TreeNodeClick(ExplorerTrees, 1, first, GateAsk::Ask)) {
            if (QTreeWidgetItem *file = firstRight(); file && NodeTag(file).startsWith(QLatin1Char('P')))
                TreeNodeClick(ExplorerTrees, 1, file, GateAsk::Ask);
        }
    }
    // The subject's click marked it in the left tree, inside the album, maybe closed: the album
    // the user is on stays the current node there, the one the keys move on from.
    if (IsNodeInTree(m_tree[0], node))
        m_tree[0]->setCurrentItem(node);
}

void frmSelect::tvPhoto_Expand(qint16 index, QTreeWidgetItem *node)
{
    if (index < 0 || index > 1 || !node)
        return;
    const QString tag = NodeTag(node);
    if (tag.startsWith(QLatin1Char('C')))
        SetNodeImage(node, QStringLiteral("Copen"));
    else if (tag.startsWith(QLatin1Char('A')))
        SetNodeImage(node, QStringLiteral("open"));
    NodeKey key;
    ParseNodeKey(tag, key);
    if (key.Level == QLatin1String("A") || key.Level == QLatin1String("S")) {
        // Opening a closed album or subject asks for its password; cancelled, it stays closed.
        if (!OpenOrAsk(key.AlbumID, key.Level == QLatin1String("A") ? 0 : key.SubjectID, GateAsk::Ask)) {
            if (IsNodeInTree(m_tree[index], node)) {
                const QSignalBlocker quiet(m_tree[index]);
                node->setExpanded(false);
                ShowNodeClosed(ExplorerTrees, index, node);
            }
            SelNodeKey = tag;
            SetSelection();
            return;
        }
        FillChildTree(tag, m_tree[1], this);
        // The refill took the right tree's nodes: nothing there is current or last clicked.
        ExplorerTrees.SelNode[1] = nullptr;
        ExplorerTrees.LastKey[1].clear();
    }
    if (IsNodeInTree(m_tree[index], node))
        SetDropHighlight(m_tree[index], node);
    SelNodeKey = tag;
    SetSelection();
}

void frmSelect::tvPhoto_Collapse(qint16 index, QTreeWidgetItem *node)
{
    if (index < 0 || index > 1 || !node)
        return;
    const QString tag = NodeTag(node);
    // Closing an album or subject that is closed in this run asks for nothing: it is shown
    // closed. Any other is clicked as it is closed.
    NodeKey key;
    ParseNodeKey(tag, key);
    const bool album = key.Level == QLatin1String("A");
    if ((album || key.Level == QLatin1String("S")) && !IsOpenInRun(key.AlbumID, album ? 0 : key.SubjectID)) {
        ShowNodeClosed(ExplorerTrees, index, node);
        SelNodeKey = tag;
        SetSelection();
    } else {
        tvPhoto_NodeClick(index, node);
    }
    if (!IsNodeInTree(m_tree[index], node))
        return;
    if (tag.startsWith(QLatin1Char('C')))
        node->setExpanded(true); // the collection cannot be collapsed
    else if (tag.startsWith(QLatin1Char('A')))
        SetNodeImage(node, QStringLiteral("closed"));
}

void frmSelect::tvPhoto_MouseDown(qint16 index, qint16 button, qint16 shift, float x, float y)
{
    // The screen saver has no tree popup, so no explorer command can be posted there.
    if (ScreenSaverRun)
        return;
    // The popup's choice is the explorer's only command pending (the page's posted commands
    // each run in turn on what they named).
    if (button == 2)
        m_command = CmdNone;
    TreeMouseDown(ExplorerTrees, this, index, button, shift, x, y);
}

void frmSelect::tvPhoto_KeyDown(qint16 index, qint16 keyCode, qint16 shift)
{
    Q_UNUSED(shift);
    if (keyCode != 46)
        return;
    SetScreenBusy(true);
    DeleteNode(ExplorerTrees, index, -1);
    SetScreenBusy(false);
}

void frmSelect::tvPhoto_BeforeLabelEdit(qint16 index, bool &cancel)
{
    if (index < 0 || index > 1)
        return;
    QTreeWidgetItem *node = ExplorerTrees.SelNode[index];
    if (!node) {
        cancel = true;
        return;
    }
    m_oldLabel = node->text(0);
    if (NodeTag(node).startsWith(QLatin1Char('C')))
        cancel = true;
}

void frmSelect::tvPhoto_AfterLabelEdit(qint16 index, bool &cancel, const QString &newText)
{
    if (index < 0 || index > 1)
        return;
    QTreeWidgetItem *node = ExplorerTrees.SelNode[index];
    if (!node || !IsNodeInTree(m_tree[index], node)) {
        cancel = true;
        return;
    }
    const QString text = TrimBlanks(newText);
    if (CheckNodeName(QStringLiteral("Album"), text, NameRule::NotEmpty).failed()) {
        cancel = true;
        sayOk(QStringLiteral("The name of the Album or Subject or Picture cannot be SPACE"), this);
        return;
    }
    if (text == TrimBlanks(m_oldLabel))
        return;
    m_oldLabel = text;
    const QString tag = NodeTag(node);
    NodeKey key;
    ParseNodeKey(tag, key);
    // A file that is not the album's own is renamed only after a question naming its place.
    QPointer<frmSelect> self(this);
    const StepResult renamed = RenameNode(
        key, text, [self](const QString &question) { return self && ShowMsg(question, MsgYesNo, self) == 1; });
    if (!self)
        return;
    if (renamed.failed()) {
        cancel = true;
        sayOk(renamed.text(), this);
        return;
    }
    // The album page follows at once (its lines name the album and subject it shows).
    PageModel().followRename(key, text);
    // The question let events run: the node is found again by its tag.
    if (!IsNodeInTree(m_tree[index], node))
        node = FirstNodeTagged(m_tree[index], tag);
    if (!node)
        return;
    // A file node keeps the list's form, so that a later click reads its name right.
    node->setText(0, key.Level == QLatin1String("P") ? QLatin1Char(' ') + text + QLatin1Char(' ') : text);
    if (key.Level == QLatin1String("S") && index == 1) {
        if (QTreeWidgetItem *left = FirstNodeTagged(m_tree[0], tag))
            left->setText(0, text);
    }
}

void frmSelect::tvPhoto_OLEStartDrag(qint16 index)
{
    ExplorerTrees.DragTree = index;
}

void frmSelect::tvPhoto_OLECompleteDrag(qint16 index)
{
    Q_UNUSED(index);
    ExplorerTrees.DragTree = -1;
}

void frmSelect::tvPhoto_OLEDragDrop(qint16 index, float x, float y)
{
    AlbumTreeState &trees = ExplorerTrees;
    if (index < 0 || index > 1)
        return;
    // Without a node under the point or a drag from the trees the drop ends without a word.
    QTreeWidgetItem *target = TreeHitTest(m_tree[index], x, y);
    const qint16 from = trees.DragTree;
    if (!target || from < 0 || from > 1)
        return;
    QTreeWidgetItem *dragged = trees.SelNode[from];
    if (!dragged || !IsNodeInTree(m_tree[from], dragged))
        return;
    const QString draggedTag = NodeTag(dragged);
    const QString targetTag = NodeTag(target);
    if (draggedTag == targetTag)
        return;
    const QString level = draggedTag.left(1);
    const QString targetLevel = targetTag.left(1);
    if (level == QLatin1String("C")) {
        sayOk(QStringLiteral("This Collection Album cannot be moved."), this);
        return;
    }
    if (level == QLatin1String("A")) {
        sayOk(QStringLiteral("This Album cannot be moved."), this);
        return;
    }
    if (level == QLatin1String("S") && targetLevel != QLatin1String("A")) {
        sayOk(QStringLiteral("A Subject can only be moved to an Album."), this);
        return;
    }
    if (level == QLatin1String("P") && targetLevel != QLatin1String("S")) {
        sayOk(QStringLiteral("This file can only be moved to a Subject"), this);
        return;
    }
    if (level != QLatin1String("S") && level != QLatin1String("P"))
        return;

    NodeKey source;
    NodeKey goal;
    ParseNodeKey(draggedTag, source);
    ParseNodeKey(targetTag, goal);
    const StepResult moved = MoveNode(source, TrimBlanks(dragged->text(0)), goal, TrimBlanks(target->text(0)));
    if (moved.failed()) {
        sayOk(moved.text(), this);
        return;
    }
    trees.SuppressClick = 0;
    CopyNodeInto(trees, dragged, target, 0, 0);

    QTreeWidgetItem *next = SiblingNode(dragged, 1);
    QTreeWidgetItem *previous = SiblingNode(dragged, -1);
    QTreeWidgetItem *parent = dragged->parent();
    removeNode(dragged);

    if (level == QLatin1String("P")) {
        trees.SuppressClick = 0;
        if (QTreeWidgetItem *place = next ? next : (previous ? previous : parent))
            TreeNodeClick(trees, from, place);
        return;
    }
    if (index == 0 && from == 1) {
        // The subject also stood under its former album in the left tree.
        if (QTreeWidgetItem *old = FirstNodeTagged(m_tree[0], draggedTag))
            removeNode(old);
    }
    trees.SuppressClick = 0;
    if (from == 1 && trees.MenuTree == 0) {
        trees.DragTree = -1;
        return;
    }
    trees.DragTree = -1;
    if (IsNodeInTree(m_tree[index], target))
        TreeNodeClick(trees, index, target);
}

void frmSelect::tvPhoto_DragDrop(qint16 index, float x, float y)
{
    if (index < 0 || index > 1)
        return;
    if (QTreeWidgetItem *node = TreeHitTest(m_tree[index], x, y))
        SystemMsgBox(node->text(0), QCoreApplication::applicationName(), 1, this);
}

// --- the trees' events ---------------------------------------------------------------------

void frmSelect::treeMouseDown(qint16 index, qint16 button, qint16 shift, float x, float y)
{
    tvPhoto_MouseDown(index, button, shift, x, y);
}

void frmSelect::treeKeyDown(qint16 index, int &key, int shift)
{
    tvPhoto_KeyDown(index, qint16(key), qint16(shift));
}

void frmSelect::treeNodeClick(qint16 index, QTreeWidgetItem *node)
{
    tvPhoto_NodeClick(index, node);
}

void frmSelect::treeBeforeLabelEdit(qint16 index, bool &cancel)
{
    tvPhoto_BeforeLabelEdit(index, cancel);
}

void frmSelect::treeAfterLabelEdit(qint16 index, bool &cancel, const QString &text)
{
    tvPhoto_AfterLabelEdit(index, cancel, text);
}

QMimeData *frmSelect::treeDragData(qint16 index)
{
    RunGuarded(this, [this, index] { tvPhoto_OLEStartDrag(index); });
    auto *data = new QMimeData;
    data->setData(QLatin1String(ExplorerNodeMime), QByteArray::number(index));
    if (QTreeWidgetItem *node = m_tree[index]->currentItem())
        data->setText(node->text(0).trimmed());
    return data;
}

void frmSelect::treeDragEnded(qint16 index)
{
    tvPhoto_OLECompleteDrag(index);
}

bool frmSelect::treeTakesDrop(const QMimeData *)
{
    return true;
}

void frmSelect::treeDrop(qint16 index, const QMimeData *data, QWidget *, float x, float y)
{
    if (!data || !data->hasFormat(QLatin1String(ExplorerNodeMime))) {
        RunGuarded(this, [this, index, x, y] { tvPhoto_DragDrop(index, x, y); });
        return;
    }
    try {
        tvPhoto_OLEDragDrop(index, x, y);
    } catch (...) {
        // A move's own refusals are shown by the handler; any other failure ends the drop silently.
    }
}
