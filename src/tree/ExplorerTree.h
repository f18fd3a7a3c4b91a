#pragma once

// One of the explorer's two tree views. It hands the user's presses, the Delete key, label
// edits and drags to the dialog's handlers: a label edit is checked by the dialog when it is
// committed (the tree never writes the text itself), and a drag between or within the trees is
// a QDrag whose data names the tree it started in, moved by the dialog's drop handler, never
// by the view's own item move.

#include "platform/forms/LabelEditTree.h"

class frmSelect;

// The drag data of a node dragged from an explorer tree: the tree's index as text.
inline constexpr char ExplorerNodeMime[] = "application/x-mnemora-explorer-node";

class ExplorerTree : public LabelEditTree
{
public:
    ExplorerTree(frmSelect *form, qint16 index, QWidget *parent);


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
    frmSelect *m_form;
    qint16 m_index;
};
