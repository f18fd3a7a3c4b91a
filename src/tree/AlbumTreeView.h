#pragma once

// A tree view of a window's album trees (the explorer's two, the album page's outline and file
// list). It hands the user's presses, keys, label edits, drags and drops to its window through
// AlbumTreeHandler: a label edit is checked by the window when it is committed (the tree never
// writes the text itself), and a drag is a QDrag whose data the window makes and whose drop the
// window carries out, never the view's own item move. The Menu key and Shift+F10 open the
// current node's popup, as a right press on it does.

#include "platform/forms/LabelEditTree.h"

struct AlbumTreeState;
class QMimeData;

// What a window does with the events of its tree views; index is the tree's (0 or 1), x and y
// are twips within the tree. The tree runs each call under the window's handler guard, except
// the drop: the window guards its own.
class AlbumTreeHandler
{
public:
    // A press of a button (1 left, 2 right, 4 middle); also the popup key, as button 2 at the
    // current node.
    virtual void treeMouseDown(qint16 index, qint16 button, qint16 shift, float x, float y) = 0;
    // A key the window takes (its key code, which it may set to 0 to keep the tree still).
    virtual void treeKeyDown(qint16 index, int &key, int shift) = 0;
    // Another node made current by a key that the tree moved itself.
    virtual void treeNodeClick(qint16 index, QTreeWidgetItem *node);
    virtual void treeBeforeLabelEdit(qint16 index, bool &cancel) = 0;
    virtual void treeAfterLabelEdit(qint16 index, bool &cancel, const QString &text) = 0;
    // A drag from the tree begins: its data, or nullptr for no drag.
    virtual QMimeData *treeDragData(qint16 index) = 0;
    // The drag from the tree has ended (the tree still stands).
    virtual void treeDragEnded(qint16 index);
    // Whether the tree takes a drop of this data.
    virtual bool treeTakesDrop(const QMimeData *data) = 0;
    // A drop taken on the tree; source is the widget the drag began in, when it is one.
    virtual void treeDrop(qint16 index, const QMimeData *data, QWidget *source, float x, float y) = 0;

protected:
    ~AlbumTreeHandler() = default;
};

class AlbumTreeView : public LabelEditTree
{
public:
    struct Options
    {
        // F2 edits the current node's label (a click on the selected node always does).
        bool editKey = false;
        // Nodes are dragged from the tree; every tree takes drops.
        bool dragsNodes = false;
        // Every key goes to the window, and only the arrow keys then move the current node.
        // Otherwise Delete goes to the window, and the other keys move the current node as a
        // tree does, a node reached that way being clicked (treeNodeClick).
        bool windowTakesKeys = false;
        // A node the program selects inside a closed node leaves that node closed: only the
        // user's expand opens it (and runs the window's expand handler).
        bool keepsClosedNodesClosed = false;
    };

    // trees is the window's tree state, whose SelNode[index] a label edit makes its node.
    AlbumTreeView(QWidget *form, AlbumTreeHandler *handler, AlbumTreeState &trees, qint16 index,
                  const Options &options, QWidget *parent);

    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool beforeLabelEdit(QTreeWidgetItem *node) override;
    void afterLabelEdit(QTreeWidgetItem *node, const QString &text) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The keys of a tree whose window takes them all, and of one that moves by itself.
    void keyToWindow(QKeyEvent *event);
    void keyMovesNode(QKeyEvent *event);

    QWidget *m_form;
    AlbumTreeHandler *m_handler;
    AlbumTreeState &m_trees;
    qint16 m_index;
    Options m_options;
};
