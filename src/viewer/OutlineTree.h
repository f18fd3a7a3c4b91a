#pragma once

// One of the album page's two outline trees (0 the albums and subjects, 1 the open subject's
// files). It hands presses, keys, label edits and drops to the page window's handlers: a label
// edit reaches the node only through the window's check after the editor has closed, a node
// dragged from the album tree is moved by the window's drop handler (never by the view's own
// item move), and a cell picture dropped on a tree is the window's picture move.

#include "platform/forms/LabelEditTree.h"

class frmPhoto;

// The drag data of a page cell's picture (its node tag as text) and of an album tree node.
inline constexpr char CellPictureMime[] = "application/x-mnemora-cell-picture";
inline constexpr char OutlineNodeMime[] = "application/x-mnemora-outline-node";

class OutlineTree : public LabelEditTree
{
public:
    OutlineTree(frmPhoto *form, qint16 index, QWidget *parent);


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
    frmPhoto *m_form;
    qint16 m_index;
};
