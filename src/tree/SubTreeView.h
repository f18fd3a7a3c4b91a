#pragma once

// The album tree routines: filling a tree view from the album database, clicks and right-clicks
// on its nodes, and finding a node by its tag. Every routine takes the AlbumTreeState of the
// window it works for; what they say or open is owned by the form the trees are on. They reach
// other windows only by name (PhotoForm) and through hooks, so they serve the explorer and the album page's outline alike, in both
// programs.

#include "data/AlbumGate.h"
#include "runtime/AlbumTreeState.h"

#include <QPointF>
#include <QString>
#include <QVariantList>

#include <functional>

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

// The collection ("AS" without a condition, while no search is on) read and built on a worker,
// from a connection of its own, while the window that shows it is being made: the window's
// thread neither reads the album for it nor makes its nodes. FillTreePrepared puts it into a
// tree: Filled at once (also when the tree holds it already and the album has not changed
// since), Pending (the tree is emptied and filled when it arrives, then then() runs, unless the
// tree has been filled otherwise meanwhile), or None: the album has changed since, or nothing
// was prepared (the caller fills the tree itself). EndPreparedCollection() ends its use once
// the window has started: a fill waiting for it is still served.
enum class PreparedFill { None, Filled, Pending };
void PrepareCollectionTree();
PreparedFill FillTreePrepared(QTreeWidget *tree, QWidget *owner, std::function<void()> then);
void EndPreparedCollection();

// The collection under the search ("AS" while a search is on) in a large album (one whose walk
// under the search would hold the window's thread: SearchWalksManyPhotos), read on a worker from
// a connection of its own, a stretch of subjects at a time, and put into tree piece by piece as
// the stretches that hold a match arrive: the window's thread neither walks the photos for it
// nor makes its nodes, and only asks the gate of each subject that arrives (one closed in this
// run is left out, as FillTree leaves it out). The tree is emptied at once; arrived(whole) runs
// after each piece put in, with whole at the last (also when nothing matched: the tree is then
// left empty). Any newer fill of the tree ends the reading, and so does the album's close.
// False, and the tree untouched, where the album is small, can only be read on the window's
// thread (read apart from its file) or is closed: the caller fills the tree itself.
bool FillSearchTreeAside(QTreeWidget *tree, std::function<void(bool whole)> arrived);
// Whether such a reading for tree is under way (its last piece not yet put in).
bool SearchTreeFilling(const QTreeWidget *tree);

// The children of the node tagged tag: an album's subjects or a subject's files. Other tags
// leave tree as it is.
void FillChildTree(const QString &tag, QTreeWidget *tree, QWidget *owner);
// The tag FillChildTree last filled tree with; "" once the tree was emptied or filled otherwise.
QString ListedTag(const QTreeWidget *tree);
// Empties tree: it lists nothing (ListedTag "").
void EmptyTree(QTreeWidget *tree);
// Puts the collection's root node ("All Album Collection", "C0/0") into an empty tree, as a
// collection without albums still shows it where new albums are made.
void AddCollectionRoot(QTreeWidget *tree);

// A file node's text: its name framed by blanks, after the date or sequence number of the
// album view's order unless the explorer is open. seqNo and picDate may be null.
QString FileNodeText(const QString &picName, const QVariant &seqNo, const QVariant &picDate);

// A date written by the program's date patterns: d, dd, m, mm, mmm, mmmm, yy, yyyy; "/" and
// every other character stand as they are.
QString FormatDatePattern(const QDate &date, const QString &pattern);

// ---- clicks ---------------------------------------------------------------------------

// A mouse press on tree index (0 or 1; -1 is tree 0 without the highlight step) at x, y twips
// within the tree of window owner. Selects the node there; the right button (2) sets the tree
// popup's states for it and shows the popup for owner.
void TreeMouseDown(AlbumTreeState &state, QWidget *owner, qint16 index, qint16 button, qint16 shift, float x, float y);

// The point of a mouse event on a tree's viewport, in twips within the tree: the one place the
// trees' pixels become twips.
QPointF TreeMouseTwips(const QTreeWidget *tree, const QPoint &viewportPixels);

// The node at x, y twips within the tree, or nullptr.
QTreeWidgetItem *TreeHitTest(const QTreeWidget *tree, float x, float y);

// Where a popup key acts in a tree: the middle of the tree's current node's label, scrolled into
// view first, in twips within the tree as a mouse press gives them. False without a current node.
bool CurrentNodeTwips(QTreeWidget *tree, QPointF &twips);

// A click on node in tree index (0 or 1), or the outline's forced click (-2). A click that
// refills the right tree takes its nodes away, the clicked one too when it stood there:
// SelNode(1) is then empty. (A host that refills a tree itself clears that tree's SelNode.)
// An album, subject or file that is closed in this run (AlbumGate.h) is opened by ask first
// (the user's own click asks for its password; the program's clicks and the forced one do not);
// one that stays closed is shown closed: nothing of it listed or previewed (ShowNodeClosed).
// Returns whether the node was acted on as open.
bool TreeNodeClick(AlbumTreeState &state, qint16 index, QTreeWidgetItem *node, GateAsk ask = GateAsk::NoAsk);

// Shows an album or subject node closed, as when its password was not given: its icon closed,
// the right tree emptied (for a click in a tree, index >= 0), the preview and CurPicPath
// emptied, and its tree's last key forgotten so that the next click on it acts (and asks) again.
void ShowNodeClosed(AlbumTreeState &state, qint16 index, QTreeWidgetItem *node);

// Clicks the first node of tree index whose tag is tag; nothing when no node has it.
void SelectNodeByKey(const QString &tag, AlbumTreeState &state, qint16 index);

// The tree popup's enabled states for a right-click on the node tagged tag.
void SetTreePopupStates(const AlbumTreeState &state, const QString &tag);

// A form's Left and Top (its frame on the screen, or its place in its parent), and a control's
// Left and Top within its form, in twips.
QPoint FormLeftTopTwips(const QWidget *form);
QPoint ControlLeftTopTwips(const QWidget *control);

// Empties the host's preview box: picture view, plain picture and player.
// Empties the preview; a protected picture it showed is forgotten from memory too.
void ClearPreview(PhotoSlot &preview);

// A file node's file name: its text after the first blank, blanks trimmed.
QString FileNameOfNode(const QString &nodeText);

// Every node of tree in order (each node before its children).
QList<QTreeWidgetItem *> TreeNodes(const QTreeWidget *tree);

// The first node of tree (in the order above) tagged tag; nullptr when none is.
QTreeWidgetItem *FirstNodeTagged(const QTreeWidget *tree, const QString &tag);

// The node after (step 1) or before (step -1) node among its siblings, top-level nodes counting
// as siblings; nullptr past either end or for a node in no tree.
QTreeWidgetItem *SiblingNode(QTreeWidgetItem *node, int step);

// ---- edits ----------------------------------------------------------------------------

// Deletes the rows of SelNode(index) and its node; ask not 0 (True is -1) asks first. Leaves a
// neighbour current; an album whose last subject goes from the left tree goes with it.
void DeleteNode(AlbumTreeState &state, qint16 index, qint16 ask);

// Puts SelNode(MenuTree) on the user's clipboard: mode 1 cut (the rows leave the album at once),
// 2 copy. An unpasted cut is put back before the clipboard takes something else.
void CutCopyNode(qint16 mode, AlbumTreeState &state, const QString &userName);

// Pastes the clipboard node onto SelNode(MenuTree). True when an album was pasted into the
// collection: the album list changed (the page's outline rebuild is posted).
bool PasteNode(AlbumTreeState &state, const QString &userName);

// Adds a node for source under target (a node of Tree(MenuTree)) in alphabetic place.
// newSubjectID -1: source is ignored and the album newAlbumID, named ScanAlbumName, is placed
// under the root with its subjects and clicked.
void CopyNodeInto(AlbumTreeState &state, QTreeWidgetItem *source, QTreeWidgetItem *target, qint32 newAlbumID,
                  qint32 newSubjectID);
// The same for a source known by its tag and text (a cut node has left its tree).
void CopyNodeInto(AlbumTreeState &state, const QString &sourceTag, const QString &sourceText,
                  QTreeWidgetItem *target, qint32 newAlbumID, qint32 newSubjectID);

// A new album and subject through the album dialog, preset from node; then the add dialog.
void NewAlbumFromNode(QTreeWidgetItem *node);

// Adds files to the subject of a subject or file node through the add dialog; a failure holds
// the data layer's words for the caller to show.
StepResult AddPhotosToNode(QTreeWidgetItem *node);

// Puts an unpasted cut of state back where it came from and clears the user's clipboard rows.
// True when nothing was pending or the put-back held; otherwise its message has been shown
// over owner and the clipboard is kept.
bool PutBackCut(AlbumTreeState &state, const QString &userName, QWidget *owner);

// What a window's close does with its tree clipboard: an unpasted cut is put back, any other
// clipboard rows of the user are cleared. A failure is shown and the clipboard kept.
void ForgetTreeClipboard(AlbumTreeState &state, const QString &userName, QWidget *owner);
