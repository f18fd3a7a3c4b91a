#include "viewer/OutlineTree.h"

#include "runtime/AlbumTreeState.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "platform/forms/KeyCodes.h"
#include "tree/SubTreeView.h"
#include "viewer/frmPhoto.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace {

bool ownDrag(const QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    return data
        && (data->hasFormat(QLatin1String(CellPictureMime)) || data->hasFormat(QLatin1String(OutlineNodeMime)));
}

} // namespace

OutlineTree::OutlineTree(frmPhoto *form, qint16 index, QWidget *parent)
    : LabelEditTree(parent)
    , m_form(form)
    , m_index(index)
{
    setHeaderHidden(true);
    setIconSize(QSize(16, 16));
    // A click on the selected node edits its label, as the tree control allowed.
    setEditTriggers(SelectedClicked);
    // Only album tree nodes are dragged (a subject onto an album); both trees take drops.
    setDragEnabled(index == 0);
    setAcceptDrops(true);
    setDragDropMode(index == 0 ? DragDrop : DropOnly);
    setDefaultDropAction(Qt::MoveAction);
}

void OutlineTree::mousePressEvent(QMouseEvent *event)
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

void OutlineTree::keyPressEvent(QKeyEvent *event)
{
    if (state() == EditingState) {
        QTreeWidget::keyPressEvent(event);
        return;
    }
    int key = SystemKeyCode(event);
    const int shift = SystemShiftState(event->modifiers());
    if (IsPopupMenuKey(key, shift)) {
        // The popup of the current node, as a right press on it gives it (the file list has none).
        QPointF twips;
        if (CurrentNodeTwips(this, twips)) {
            RunGuarded(m_form, [this, shift, twips] {
                m_form->tvPhoto_MouseDown(m_index, 2, shift, float(twips.x()), float(twips.y()));
            });
        }
        event->accept();
        return;
    }
    RunGuarded(m_form, [this, &key, shift] { m_form->tvPhoto_KeyDown(m_index, key, shift); });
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

void OutlineTree::contextMenuEvent(QContextMenuEvent *event)
{
    // The window system's event for the Menu key: the key's own press opens the popup.
    if (event->reason() == QContextMenuEvent::Keyboard)
        event->accept();
    else
        LabelEditTree::contextMenuEvent(event);
}

bool OutlineTree::beforeLabelEdit(QTreeWidgetItem *node)
{
    OutlineTrees.SelNode[m_index] = node;
    bool cancel = false;
    RunGuarded(m_form, [this, &cancel] { m_form->tvPhoto_BeforeLabelEdit(m_index, cancel); });
    return !cancel && IsNodeInTree(this, node);
}

void OutlineTree::afterLabelEdit(QTreeWidgetItem *node, const QString &text)
{
    OutlineTrees.SelNode[m_index] = node;
    RunGuarded(m_form, [&] {
        bool cancel = false;
        m_form->tvPhoto_AfterLabelEdit(m_index, cancel, text);
    });
}

void OutlineTree::startDrag(Qt::DropActions supportedActions)
{
    Q_UNUSED(supportedActions);
    QTreeWidgetItem *node = OutlineTrees.SelNode[m_index];
    if (!node || !IsNodeInTree(this, node))
        return;
    auto *data = new QMimeData;
    data->setData(QLatin1String(OutlineNodeMime), NodeTag(node).toUtf8());
    data->setText(node->text(0).trimmed());
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
}

void OutlineTree::dragEnterEvent(QDragEnterEvent *event)
{
    if (ownDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void OutlineTree::dragMoveEvent(QDragMoveEvent *event)
{
    if (ownDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void OutlineTree::dropEvent(QDropEvent *event)
{
    if (!ownDrag(event)) {
        event->ignore();
        return;
    }
    const QPointF twips = TreeMouseTwips(this, event->position().toPoint());
    const bool picture = event->mimeData()->hasFormat(QLatin1String(CellPictureMime));
    QWidget *source = qobject_cast<QWidget *>(event->source());
    // The handlers move the rows and the nodes; the drag's source removes nothing.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    const float x = float(twips.x());
    const float y = float(twips.y());
    if (picture) {
        RunGuarded(m_form, [this, source, x, y] { m_form->MovePicture(m_index, source, x, y); });
        return;
    }
    try {
        m_form->MoveOutlineNode(m_index, x, y);
    } catch (...) {
        // Refusals are shown by the handler; any other failure ends the drop silently.
    }
}
