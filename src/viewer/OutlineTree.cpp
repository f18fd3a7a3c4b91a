#include "viewer/OutlineTree.h"

#include "data/AlbumTreeState.h"
#include "data/FormRuntime.h"
#include "data/Global.h"
#include "platform/KeyCodes.h"
#include "tree/SubTreeView.h"
#include "viewer/frmPhoto.h"

#include <QDrag>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace {

qint16 buttonCode(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

bool ownDrag(const QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    return data
        && (data->hasFormat(QLatin1String(CellPictureMime)) || data->hasFormat(QLatin1String(OutlineNodeMime)));
}

} // namespace

OutlineTree::OutlineTree(frmPhoto *form, qint16 index, QWidget *parent)
    : QTreeWidget(parent)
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
    const qint16 button = buttonCode(event->button());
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

bool OutlineTree::startLabelEdit(QTreeWidgetItem *node)
{
    if (!node || node->treeWidget() != this)
        return false;
    scrollToItem(node);
    return edit(indexFromItem(node), AllEditTriggers, nullptr);
}

bool OutlineTree::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    QTreeWidgetItem *node = itemFromIndex(index);
    const bool wanted = trigger == AllEditTriggers || (editTriggers() & trigger);
    if (!node || !wanted || trigger == NoEditTriggers || state() == EditingState)
        return QTreeWidget::edit(index, trigger, event);
    OutlineTrees.SelNode[m_index] = node;
    bool cancel = false;
    RunGuarded(m_form, [this, &cancel] { m_form->tvPhoto_BeforeLabelEdit(m_index, cancel); });
    if (cancel || !IsNodeInTree(this, node))
        return false;
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    m_editing = QPersistentModelIndex(index);
    return QTreeWidget::edit(index, trigger, event);
}

void OutlineTree::commitData(QWidget *editor)
{
    // The text reaches the node only through AfterLabelEdit, once the editor has gone, so that
    // the handler's messages never run inside the editor's own close.
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line || !m_editing.isValid())
        return;
    const QString text = line->text();
    const QPersistentModelIndex edited = m_editing;
    m_editing = QPersistentModelIndex();
    QPointer<OutlineTree> self(this);
    QTimer::singleShot(0, this, [self, edited, text] {
        if (!self || !edited.isValid())
            return;
        QTreeWidgetItem *node = self->itemFromIndex(edited);
        if (!node)
            return;
        OutlineTrees.SelNode[self->m_index] = node;
        RunGuarded(self->m_form, [&] {
            bool cancel = false;
            self->m_form->tvPhoto_AfterLabelEdit(self->m_index, cancel, text);
        });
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
