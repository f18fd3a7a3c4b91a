#include "tree/ExplorerTree.h"

#include "data/AlbumTreeState.h"
#include "data/FormRuntime.h"
#include "data/Global.h"
#include "tree/SubTreeView.h"
#include "tree/frmSelect.h"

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

qint16 shiftCode(Qt::KeyboardModifiers modifiers)
{
    qint16 code = 0;
    if (modifiers & Qt::ShiftModifier)
        code |= 1;
    if (modifiers & Qt::ControlModifier)
        code |= 2;
    if (modifiers & Qt::AltModifier)
        code |= 4;
    return code;
}

} // namespace

ExplorerTree::ExplorerTree(frmSelect *form, qint16 index, QWidget *parent)
    : QTreeWidget(parent)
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
    const qint16 button = buttonCode(event->button());
    const qint16 shift = shiftCode(event->modifiers());
    RunGuarded(m_form, [this, button, shift, twips] {
        m_form->tvPhoto_MouseDown(m_index, button, shift, float(twips.x()), float(twips.y()));
    });
}

void ExplorerTree::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete && state() != EditingState) {
        const qint16 shift = shiftCode(event->modifiers());
        RunGuarded(m_form, [this, shift] { m_form->tvPhoto_KeyDown(m_index, 46, shift); });
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

bool ExplorerTree::startLabelEdit(QTreeWidgetItem *node)
{
    if (!node || node->treeWidget() != this)
        return false;
    scrollToItem(node);
    return edit(indexFromItem(node), AllEditTriggers, nullptr);
}

bool ExplorerTree::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    QTreeWidgetItem *node = itemFromIndex(index);
    const bool wanted = trigger == AllEditTriggers || (editTriggers() & trigger);
    if (!node || !wanted || trigger == NoEditTriggers || state() == EditingState)
        return QTreeWidget::edit(index, trigger, event);
    // The edit is of the node the user acts on: it is the tree's current node from here on.
    ExplorerTrees.SelNode[m_index] = node;
    bool cancel = false;
    RunGuarded(m_form, [this, &cancel] { m_form->tvPhoto_BeforeLabelEdit(m_index, cancel); });
    if (cancel || !IsNodeInTree(this, node))
        return false;
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    m_editing = QPersistentModelIndex(index);
    return QTreeWidget::edit(index, trigger, event);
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

void ExplorerTree::commitData(QWidget *editor)
{
    // The text reaches the node only through AfterLabelEdit, after the editor has gone, so the
    // handler's messages never run inside the editor's own close.
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line || !m_editing.isValid())
        return;
    const QString text = line->text();
    const QPersistentModelIndex edited = m_editing;
    m_editing = QPersistentModelIndex();
    QPointer<ExplorerTree> self(this);
    QTimer::singleShot(0, this, [self, edited, text] {
        if (!self || !edited.isValid())
            return;
        QTreeWidgetItem *node = self->itemFromIndex(edited);
        if (!node)
            return;
        ExplorerTrees.SelNode[self->m_index] = node;
        RunGuarded(self->m_form, [&] {
            bool cancel = false;
            self->m_form->tvPhoto_AfterLabelEdit(self->m_index, cancel, text);
        });
    });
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
