#pragma once

// Finds an outline node by its tag without walking the whole tree for every loaded cell: the
// tree's nodes are indexed once after each fill, and the index is dropped whenever the tree's
// nodes change. File nodes are found by their cell form ("P" AlbumID "/" SubjectID "/" PhotoID
// "/", the tag without its PathID).

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QTreeWidget;
class QTreeWidgetItem;

class OutlineIndex : public QObject
{
public:
    explicit OutlineIndex(QTreeWidget *tree);

    QTreeWidgetItem *find(const QString &tag);

    // The cell form of a file node's tag; other tags stay as they are.
    static QString cellTag(const QString &tag);

private:
    void rebuild();

    QPointer<QTreeWidget> m_tree;
    QHash<QString, QTreeWidgetItem *> m_nodes;
    bool m_valid = false;
};
