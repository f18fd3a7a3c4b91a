#pragma once

// The state the tree routines keep for one window that hosts a pair of album trees
// (0 the left tree, 1 the right tree), and the node tag kept as item data.

#include "runtime/PhotoSlot.h"

#include <QPointer>
#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

// A node's identity is its tag ("C0/0", "A12", "S12/34", "P12/34/56/7"), kept as data of
// column 0; nodes carry no other key.
inline constexpr int NodeTagRole = Qt::UserRole;

inline QString NodeTag(const QTreeWidgetItem *node)
{
    return node ? node->data(0, NodeTagRole).toString() : QString();
}

inline void SetNodeTag(QTreeWidgetItem *node, const QString &tag)
{
    if (node)
        node->setData(0, NodeTagRole, tag);
}

// True when `node` is still one of the nodes of `tree` (a held pointer may outlive a refill).
inline bool IsNodeInTree(const QTreeWidget *tree, const QTreeWidgetItem *node)
{
    if (!tree || !node)
        return false;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QList<const QTreeWidgetItem *> pending{tree->topLevelItem(i)};
        while (!pending.isEmpty()) {
            const QTreeWidgetItem *item = pending.takeLast();
            if (item == node)
                return true;
            for (int c = 0; c < item->childCount(); ++c)
                pending.append(item->child(c));
        }
    }
    return false;
}

// A node held for a later paste: the tag and text are copies taken when it was cut or copied,
// so they stay readable after the node has left its tree (or the tree has been refilled).
// `node` is only safe to use after IsNodeInTree, or while its holder keeps it alive.
struct HeldNode
{
    QTreeWidgetItem *node = nullptr;
    QString tag;
    QString text;

    void hold(QTreeWidgetItem *item)
    {
        node = item;
        tag = NodeTag(item);
        text = item ? item->text(0) : QString();
    }
    void clear() { *this = HeldNode(); }
    bool isEmpty() const { return node == nullptr && tag.isEmpty(); }
};

struct AlbumTreeState
{
    QPointer<QTreeWidget> Tree[2];
    qint16 SuppressClick = 0;       // not 0: the next click only selects its node
    QString LastKey[2];             // tag last acted on in each tree; "" makes the next click act
    QTreeWidgetItem *SelNode[2] = {nullptr, nullptr}; // node last clicked or right-clicked
    PhotoSlot Preview;              // the host's preview box
    qint16 MenuTree = 0;            // tree last right-clicked
    qint16 DragTree = -1;           // tree a drag started in; -1 no drag
    qint16 ClipMode = 0;            // last cut (0) or copy (-1)
    HeldNode ClipNode[2];           // node last cut or copied in each tree
    qint16 ClipTree = -1;           // tree whose ClipNode is the clipboard; -1 empty
    bool CutPending = false;        // the clipboard holds a cut not pasted yet: it is put back, never lost
    bool CutTookAlbum = false;      // that cut deleted its subject's album too
};
