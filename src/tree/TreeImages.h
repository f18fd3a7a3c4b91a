#pragma once

// The album trees' pictures and marks: the nine image keys of the trees' image list, each drawn
// by us, kept on a node beside its icon (routines read a node's key back, "Shr" marking a shared
// subject), and the drop highlight, a mark of its own drawn apart from the selection.

#include <QIcon>
#include <QString>
#include <QStringList>

class QTreeWidget;
class QTreeWidgetItem;

// The node's image key, kept as data of column 0 beside the tag.
inline constexpr int NodeImageRole = Qt::UserRole + 1;

// "Sclosed", "Sopen", "leaf", "open", "closed", "Copen", "ShrClosed", "ShrOpen", "lt".
QStringList TreeImageKeys();
// The picture of an image key; a null icon for a key the list does not hold.
QIcon TreeIcon(const QString &key);

// Sets the node's image key and its picture; "" takes both away.
void SetNodeImage(QTreeWidgetItem *node, const QString &key);
QString NodeImage(const QTreeWidgetItem *node);

// A drop-highlighted node is drawn framed on a light fill whether or not it is selected;
// nullptr takes the mark away. The mark goes with its node when the node is removed.
void SetDropHighlight(QTreeWidget *tree, QTreeWidgetItem *node);
QTreeWidgetItem *DropHighlight(const QTreeWidget *tree);
