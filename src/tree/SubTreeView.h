#pragma once

// The album tree routines: filling a tree view from the album database, clicks and right-clicks
// on its nodes, and finding a node by its tag. Every routine takes the AlbumTreeState of the
// window it works for. The routines reach other windows only by name (OwnerForm, PhotoForm)
// and through hooks, so they serve the explorer and the album page's outline alike, in both
// programs.

#include "data/AlbumTreeState.h"

#include <QPointF>
#include <QString>
#include <QVariantList>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

// ---- filling ----------------------------------------------------------------------------

// Empties tree and fills it with a list from OpenSearchList: "AS" the collection (the root, the
// albums and their subjects), "S" subjects (each with a "." child), "P" files; any other type
// leaves it empty. where is a condition on the list query ("" for none) whose values are bound
// from params. owner shows the hourglass meanwhile and carries error messages.
void FillTree(QTreeWidget *tree, const QString &listType, const QString &where, QWidget *owner,
              const QVariantList &params = {});

// The children of the node tagged tag: an album's subjects or a subject's files. Other tags
// leave tree as it is.
void FillChildTree(const QString &tag, QTreeWidget *tree, QWidget *owner);

// A file node's text: its name framed by blanks, after the date or sequence number of the
// album view's order unless the explorer is open. seqNo and picDate may be null.
QString FileNodeText(const QString &picName, const QVariant &seqNo, const QVariant &picDate);

// A date written by the program's date patterns: d, dd, m, mm, mmm, mmmm, yy, yyyy; "/" and
// every other character stand as they are.
QString FormatDatePattern(const QDate &date, const QString &pattern);

// ---- clicks ---------------------------------------------------------------------------

// A mouse press on tree index (0 or 1; -1 is tree 0 without the highlight step) at x, y twips
// within the tree. Selects the node there; the right button (2) sets the tree popup's states
// for it and shows the popup.
void TreeMouseDown(AlbumTreeState &state, qint16 index, qint16 button, qint16 shift, float x, float y);

// The point of a mouse event on a tree's viewport, in twips within the tree: the one place the
// trees' pixels become twips.
QPointF TreeMouseTwips(const QTreeWidget *tree, const QPoint &viewportPixels);

// The node at x, y twips within the tree, or nullptr.
QTreeWidgetItem *TreeHitTest(const QTreeWidget *tree, float x, float y);

// A click on node in tree index (0 or 1), or the outline's forced click (-2). A click that
// refills the right tree takes its nodes away, the clicked one too when it stood there:
// SelNode(1) is then empty. (A host that refills a tree itself clears that tree's SelNode.)
void TreeNodeClick(AlbumTreeState &state, qint16 index, QTreeWidgetItem *node);

// Clicks the first node of tree index whose tag is tag; nothing when no node has it.
void SelectNodeByKey(const QString &tag, AlbumTreeState &state, qint16 index);

// The tree popup's enabled states for a right-click on the node tagged tag.
void SetTreePopupStates(const AlbumTreeState &state, const QString &tag);

// A form's Left and Top (its frame on the screen, or its place in its parent), and a control's
// Left and Top within its form, in twips.
QPoint FormLeftTopTwips(const QWidget *form);
QPoint ControlLeftTopTwips(const QWidget *control);

// Empties the host's preview box: picture view, plain picture and player.
void ClearPreview(PhotoSlot &preview);

// A file node's file name: its text after the first blank, blanks trimmed.
QString FileNameOfNode(const QString &nodeText);

// Every node of tree in order (each node before its children).
QList<QTreeWidgetItem *> TreeNodes(const QTreeWidget *tree);
