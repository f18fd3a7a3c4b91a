#include "tree/AlbumTreeView.h"

#include "runtime/AlbumTreeState.h"
#include "runtime/FormRuntime.h"
#include "platform/forms/KeyCodes.h"
#include "tree/SubTreeView.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

void AlbumTreeHandler::treeNodeClick(qint16, QTreeWidgetItem *) {}

void AlbumTreeHandler::treeDragEnded(qint16) {}

AlbumTreeView::AlbumTreeView(QWidget *form, AlbumTreeHandler *handler, AlbumTreeState &trees, qint16 index,
                             const Options &options, QWidget *parent)
    : LabelEditTree(parent)
    , m_form(form)
    , m_handler(handler)
    , m_trees(trees)
    , m_index(index)
    , m_options(options)
{
    setHeaderHidden(true);
    setIconSize(QSize(16, 16));
    // A click on the selected node edits its label, as the tree control allowed.
    setEditTriggers(options.editKey ? SelectedClicked | EditKeyPressed : SelectedClicked);
    setDragEnabled(options.dragsNodes);
    setAcceptDrops(true);
    setDragDropMode(options.dragsNodes ? DragDrop : DropOnly);
    setDefaultDropAction(Qt::MoveAction);
}

void AlbumTreeView::mousePressEvent(QMouseEvent *event)
{
    // The view selects first, so that a press on a node not selected yet never starts an edit.
    QTreeWidget::mousePressEvent(event);
    const QPointF twips = TreeMouseTwips(this, event->position().toPoint());
    const qint16 button = qint16(SystemMouseButton(event->button()));
    const qint16 shift = qint16(SystemShiftState(event->modifiers()));
    RunGuarded(m_form, [this, button, shift, twips] {
        m_handler->treeMouseDown(m_index, button, shift, float(twips.x()), float(twips.y()));
    });
}

void AlbumTreeView::keyPressEvent(QKeyEvent *event)
{
    if (state() == EditingState) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    if (IsPopupMenuKey(event)) {
        // The popup of the current node, as a right press on it gives it.
        const qint16 shift = qint16(SystemShiftState(event->modifiers()));
        QPointF twips;
        if (CurrentNodeTwips(this, twips)) {
            RunGuarded(m_form, [this, shift, twips] {
                m_handler->treeMouseDown(m_index, 2, shift, float(twips.x()), float(twips.y()));
            });
        }
        event->accept();
        return;
    }
    if (m_options.windowTakesKeys)
        keyToWindow(event);
    else
        keyMovesNode(event);
}

void AlbumTreeView::keyToWindow(QKeyEvent *event)
{
    int key = SystemKeyCode(event);
    const int shift = SystemShiftState(event->modifiers());
    RunGuarded(m_form, [this, &key, shift] { m_handler->treeKeyDown(m_index, key, shift); });
    // The tree still moves its selection with the arrow keys.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (key != 0)
            QTreeWidget::keyPressEvent(event);
        break;
    default:
        event->accept();
    }
}

void AlbumTreeView::keyMovesNode(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete) {
        const int shift = SystemShiftState(event->modifiers());
        RunGuarded(m_form, [this, shift] {
            int key = 46;
            m_handler->treeKeyDown(m_index, key, shift);
        });
        event->accept();
        return;
    }
    // A key that moves the current node (arrows, Home, End, a page, a letter) clicks the node it
    // reaches, as the mouse does: the node the window lists, previews and opens is the one shown
    // current.
    QTreeWidgetItem *was = currentItem();
    QTreeWidget::keyPressEvent(event);
    QTreeWidgetItem *now = currentItem();
    if (now && now != was && state() != EditingState)
        RunGuarded(m_form, [this, now] { m_handler->treeNodeClick(m_index, now); });
}

void AlbumTreeView::contextMenuEvent(QContextMenuEvent *event)
{
    // The window system's event for the Menu key: the key's own press opens the popup.
    if (event->reason() == QContextMenuEvent::Keyboard)
        event->accept();
    else
        LabelEditTree::contextMenuEvent(event);
}

bool AlbumTreeView::beforeLabelEdit(QTreeWidgetItem *node)
{
    // The edit is of the node the user acts on: it is the tree's current node from here on.
    m_trees.SelNode[m_index] = node;
    bool cancel = false;
    RunGuarded(m_form, [this, &cancel] { m_handler->treeBeforeLabelEdit(m_index, cancel); });
    return !cancel && IsNodeInTree(this, node);
}

void AlbumTreeView::afterLabelEdit(QTreeWidgetItem *node, const QString &text)
{
    m_trees.SelNode[m_index] = node;
    RunGuarded(m_form, [&] {
        bool cancel = false;
        m_handler->treeAfterLabelEdit(m_index, cancel, text);
    });
}

void AlbumTreeView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (m_options.keepsClosedNodesClosed) {
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
            if (!isExpanded(parent))
                return;
        }
    }
    QTreeWidget::scrollTo(index, hint);
}

void AlbumTreeView::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions);
    QMimeData *data = m_handler->treeDragData(m_index);
    if (!data)
        return;
    QPointer<AlbumTreeView> self(this);
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    if (self)
        RunGuarded(m_form, [this] { m_handler->treeDragEnded(m_index); });
}

void AlbumTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_handler->treeTakesDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void AlbumTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_handler->treeTakesDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void AlbumTreeView::dropEvent(QDropEvent *event)
{
    if (!m_handler->treeTakesDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    const QPointF twips = TreeMouseTwips(this, event->position().toPoint());
    QWidget *source = qobject_cast<QWidget *>(event->source());
    // The window moves the rows and the nodes; the drag's source removes nothing.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    m_handler->treeDrop(m_index, event->mimeData(), source, float(twips.x()), float(twips.y()));
}
