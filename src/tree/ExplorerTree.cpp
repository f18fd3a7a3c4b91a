#include "tree/ExplorerTree.h"

#include "runtime/AlbumTreeState.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "platform/forms/KeyCodes.h"
#include "tree/SubTreeView.h"
#include "tree/frmSelect.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>

ExplorerTree::ExplorerTree(frmSelect *form, qint16 index, QWidget *parent)
    : LabelEditTree(parent)
    , m_form(form)
    , m_index(index)
{
    setHeaderHidden(true);
    setIconSize(QSize(16, 16));
    // A click on the selected node or F2 edits its label, as the tree control allowed.
    setEditTriggers(SelectedClicked | EditKeyPressed);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(DragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void ExplorerTree::mousePressEvent(QMouseEvent *event)
{
    // The view selects first, so that a press on a node not selected yet never starts an edit.
    QTreeWidget::mousePressEvent(event);
    const QPointF twips = TreeMouseTwips(this, event->position().toPoint());
    const qint16 button = qint16(SystemMouseButton(event->button()));
    const qint16 shift = qint16(SystemShiftState(event->modifiers()));
    RunGuarded(m_form, [this, button, shift, twips] {
        m_form->tvPhoto_MouseDown(m_index, button, shift, float(twips.x()), float(twips.y()));
    });
}

void ExplorerTree::keyPressEvent(QKeyEvent *event)
{
    if (IsPopupMenuKey(event) && state() != EditingState) {
        // The tree popup of the current node, as a right press on it gives it.
        const qint16 shift = qint16(SystemShiftState(event->modifiers()));
        QPointF twips;
        if (CurrentNodeTwips(this, twips)) {
            RunGuarded(m_form, [this, shift, twips] {
                m_form->tvPhoto_MouseDown(m_index, 2, shift, float(twips.x()), float(twips.y()));
            });
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Delete && state() != EditingState) {
        const qint16 shift = qint16(SystemShiftState(event->modifiers()));
        RunGuarded(m_form, [this, shift] { m_form->tvPhoto_KeyDown(m_index, 46, shift); });
        event->accept();
        return;
    }
    // A key that moves the current node (arrows, Home, End, a page, a letter) clicks the node it
    // reaches, as the mouse does: the node the dialog lists, previews and opens is the one shown
    // current.
    QTreeWidgetItem *was = currentItem();
    QTreeWidget::keyPressEvent(event);
    QTreeWidgetItem *now = currentItem();
    if (now && now != was && state() != EditingState)
        RunGuarded(m_form, [this, now] { m_form->tvPhoto_NodeClick(m_index, now); });
}

void ExplorerTree::contextMenuEvent(QContextMenuEvent *event)
{
    // The window system's event for the Menu key: the key's own press opens the popup.
    if (event->reason() == QContextMenuEvent::Keyboard)
        event->accept();
    else
        LabelEditTree::contextMenuEvent(event);
}

bool ExplorerTree::beforeLabelEdit(QTreeWidgetItem *node)
{
    // The edit is of the node the user acts on: it is the tree's current node from here on.
    ExplorerTrees.SelNode[m_index] = node;
    bool cancel = false;
    RunGuarded(m_form, [this, &cancel] { m_form->tvPhoto_BeforeLabelEdit(m_index, cancel); });
    return !cancel && IsNodeInTree(this, node);
}

void ExplorerTree::afterLabelEdit(QTreeWidgetItem *node, const QString &text)
{
    ExplorerTrees.SelNode[m_index] = node;
    RunGuarded(m_form, [&] {
        bool cancel = false;
        m_form->tvPhoto_AfterLabelEdit(m_index, cancel, text);
    });
}

void ExplorerTree::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    // A node selected by the program inside a closed album leaves the album closed: only the
    // user's expand opens it (and runs the Expand event).
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
        if (!isExpanded(parent))
            return;
    }
    QTreeWidget::scrollTo(index, hint);
}

void ExplorerTree::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions);
    RunGuarded(m_form, [this] { m_form->tvPhoto_OLEStartDrag(m_index); });
    auto *data = new QMimeData;
    data->setData(QLatin1String(ExplorerNodeMime), QByteArray::number(m_index));
    if (QTreeWidgetItem *node = currentItem())
        data->setText(node->text(0).trimmed());
    QPointer<ExplorerTree> self(this);
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    if (self)
        RunGuarded(m_form, [this] { m_form->tvPhoto_OLECompleteDrag(m_index); });
}

void ExplorerTree::dragEnterEvent(QDragEnterEvent *event)
{
    event->acceptProposedAction();
}

void ExplorerTree::dragMoveEvent(QDragMoveEvent *event)
{
    event->acceptProposedAction();
}

void ExplorerTree::dropEvent(QDropEvent *event)
{
    const QPointF twips = TreeMouseTwips(this, event->position().toPoint());
    const bool fromTrees = event->mimeData() && event->mimeData()->hasFormat(QLatin1String(ExplorerNodeMime));
    // The drop handlers move the rows and the nodes; the drag's source removes nothing.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (!fromTrees) {
        RunGuarded(m_form, [this, twips] { m_form->tvPhoto_DragDrop(m_index, float(twips.x()), float(twips.y())); });
        return;
    }
    try {
        m_form->tvPhoto_OLEDragDrop(m_index, float(twips.x()), float(twips.y()));
    } catch (...) {
        // A move's own refusals are shown by the handler; any other failure ends the drop silently.
    }
}
