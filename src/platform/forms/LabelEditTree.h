#pragma once

// A tree view whose label edits its owner checks: an edit starts only when the owner's
// beforeLabelEdit allows it, and the typed text never reaches the node by itself; it goes to
// afterLabelEdit once the editor has gone, so the owner's messages never run inside the
// editor's own close.

#include <QPersistentModelIndex>
#include <QTreeWidget>

class LabelEditTree : public QTreeWidget
{
public:
    explicit LabelEditTree(QWidget *parent);

    // Starts the label edit of node the tree's own way (through beforeLabelEdit); false when it
    // was refused.
    bool startLabelEdit(QTreeWidgetItem *node);

protected:
    // The user is about to edit node's label; false refuses the edit.
    virtual bool beforeLabelEdit(QTreeWidgetItem *node) = 0;
    // The edit of node's label has ended with text (the editor has closed already).
    virtual void afterLabelEdit(QTreeWidgetItem *node, const QString &text) = 0;

    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void commitData(QWidget *editor) override;

private:
    QPersistentModelIndex m_editing;
};
