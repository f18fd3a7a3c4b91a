/*
 * Takes a label edit from its start to the owner's answer. Both startLabelEdit and the view's own
 * triggers pass through edit(), which asks the owner and remembers the index; commitData picks up
 * the text and hands it over later.
 */
#include "platform/forms/LabelEditTree.h"

#include "platform/forms/PlainText.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

LabelEditTree::LabelEditTree(QWidget *parent)
    : QTreeWidget(parent)
{
    // Its nodes name albums, subjects, files and folders.
    ShowNamesAsTheyAre(this);
}

bool LabelEditTree::startLabelEdit(QTreeWidgetItem *node)
{
    if (!node || node->treeWidget() != this)
        return false;
    scrollToItem(node);
    // AllEditTriggers marks a request from code, which edit() accepts whatever triggers are set.
    return edit(indexFromItem(node), AllEditTriggers, nullptr);
}

bool LabelEditTree::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    QTreeWidgetItem *node = itemFromIndex(index);
    const bool wanted = trigger == AllEditTriggers || (editTriggers() & trigger);
    if (!node || !wanted || trigger == NoEditTriggers || state() == EditingState)
        return QTreeWidget::edit(index, trigger, event);
    if (!beforeLabelEdit(node))
        return false;
    // Qt opens no editor on an item without this flag, so it is set before the base call.
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    m_editing = QPersistentModelIndex(index);
    return QTreeWidget::edit(index, trigger, event);
}

void LabelEditTree::commitData(QWidget *editor)
{
    auto *line = qobject_cast<QLineEdit *>(editor);
    if (!line || !m_editing.isValid())
        return;
    const QString text = line->text();
    const QPersistentModelIndex edited = m_editing;
    // Cleared at once, so a second commit of the same edit does nothing.
    m_editing = QPersistentModelIndex();
    QPointer<LabelEditTree> self(this);
    QTimer::singleShot(0, this, [self, edited, text] {
        if (!self || !edited.isValid())
            return;
        if (QTreeWidgetItem *node = self->itemFromIndex(edited))
            self->afterLabelEdit(node, text);
    });
}
