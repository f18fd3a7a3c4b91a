/*
 * Keeps a hash from cell tags to tree nodes that is filled on demand. Changes in the tree's model
 * only mark it stale, and the next find walks the tree once, so a burst of changes costs one
 * rebuild. The stored node pointers may dangle while the mark is off and must not be read then.
 */
#include "viewer/OutlineIndex.h"

#include "runtime/AlbumTreeState.h"

#include <QAbstractItemModel>
#include <QTreeWidget>

OutlineIndex::OutlineIndex(QTreeWidget *tree)
    : QObject(tree)
    , m_tree(tree)
{
    QAbstractItemModel *model = tree->model();
    const auto drop = [this] { m_valid = false; };
    connect(model, &QAbstractItemModel::rowsInserted, this, drop);
    connect(model, &QAbstractItemModel::rowsRemoved, this, drop);
    connect(model, &QAbstractItemModel::rowsMoved, this, drop);
    connect(model, &QAbstractItemModel::modelReset, this, drop);
    connect(model, &QAbstractItemModel::layoutChanged, this, drop);
    // A tag written after its node was inserted.
    connect(model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                // An empty role list means that any role may have changed, the tag included.
                if (roles.isEmpty() || roles.contains(NodeTagRole))
                    m_valid = false;
            });
}

QString OutlineIndex::cellTag(const QString &tag)
{
    // "P3/7/42/9" becomes "P3/7/42/", which passes through unchanged itself, so find takes either
    // form.
    if (!tag.startsWith(QLatin1Char('P')) || tag.count(QLatin1Char('/')) < 3)
        return tag;
    return tag.left(tag.lastIndexOf(QLatin1Char('/')) + 1);
}

void OutlineIndex::rebuild()
{
    m_nodes.clear();
    m_valid = true;
    if (!m_tree)
        return;
    QList<QTreeWidgetItem *> pending;
    for (int i = m_tree->topLevelItemCount() - 1; i >= 0; --i)
        pending.append(m_tree->topLevelItem(i));
    // In tree order, so the first node of a tag wins.
    while (!pending.isEmpty()) {
        QTreeWidgetItem *node = pending.takeLast();
        const QString tag = cellTag(NodeTag(node));
        if (!tag.isEmpty() && !m_nodes.contains(tag))
            m_nodes.insert(tag, node);
        // Children are added last to first because nodes are taken from the end of the list.
        for (int c = node->childCount() - 1; c >= 0; --c)
            pending.append(node->child(c));
    }
}

QTreeWidgetItem *OutlineIndex::find(const QString &tag)
{
    if (!m_valid)
        rebuild();
    return m_nodes.value(cellTag(tag), nullptr);
}
