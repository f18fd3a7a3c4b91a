#include "tree/SubTreeView.h"

#include "data/AccessCommon.h"
#include "data/AlbumPageModel.h"
#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "runtime/Global.h"
#include "data/NodeKey.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/Forms.h"
#include "tree/TreeImages.h"

#include <QScopeGuard>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QTreeWidgetItem>

// The edit commands of the album trees: delete, cut, copy and paste, placing a node, a new
// album from a node and adding files to a subject. The rows change through the data routines;
// the trees are brought up to date here, so they need no refill.

namespace {

// The window whose trees the state holds: what an edit of them says and opens is its.
QWidget *owner(const AlbumTreeState &state)
{
    return FormOf(state.Tree[0] ? state.Tree[0].data() : state.Tree[1].data());
}

void say(const AlbumTreeState &state, const QString &text)
{
    ShowMsg(text, MsgOkOnly, owner(state));
}

QTreeWidgetItem *makeNode(const QString &text, const QString &tag, const QString &image)
{
    auto *node = new QTreeWidgetItem(QStringList{text});
    SetNodeTag(node, tag);
    SetNodeImage(node, image);
    return node;
}

void removeNode(QTreeWidgetItem *node)
{
    if (QTreeWidgetItem *parent = node->parent())
        delete parent->takeChild(parent->indexOfChild(node));
    else if (QTreeWidget *tree = node->treeWidget())
        delete tree->takeTopLevelItem(tree->indexOfTopLevelItem(node));
    else
        delete node;
}

// Inserts node under target before the first child whose text is greater by character codes.
void insertInOrder(QTreeWidgetItem *target, QTreeWidgetItem *node)
{
    const QString text = node->text(0);
    for (int i = 0; i < target->childCount(); ++i) {
        if (QString::compare(target->child(i)->text(0), text, Qt::CaseSensitive) > 0) {
            target->insertChild(i, node);
            return;
        }
    }
    target->addChild(node);
}

// The node click of the tree routines, or, outside the explorer, the neighbour left for the
// album window to click itself.
void leaveCurrent(AlbumTreeState &state, qint16 treeIndex, QTreeWidgetItem *node)
{
    if (ExplorerOpen)
        TreeNodeClick(state, treeIndex, node);
    else
        state.SelNode[0] = node;
}

// DeleteNode with the report of an album that went with its last subject.
void deleteNode(AlbumTreeState &state, qint16 index, qint16 ask, bool &tookAlbum)
{
    if (index < 0 || index > 1)
        return;
    QTreeWidgetItem *node = state.SelNode[index];
    if (!node)
        return;
    try {
        NodeKey key;
        ParseNodeKey(NodeTag(node), key);
        if (key.Level == QLatin1String("C")) {
            say(state, QStringLiteral("You cannot delele this Collection Album."));
            return;
        }
        QString noun;
        if (key.Level == QLatin1String("A"))
            noun = QStringLiteral("Album");
        else if (key.Level == QLatin1String("S"))
            noun = QStringLiteral("Subject");
        else if (key.Level == QLatin1String("P"))
            noun = QStringLiteral("Picture");
        if (ask != 0) {
            ShowMsg(QStringLiteral("Are you sure you want to remove the ") + noun + QLatin1Char(' ') + node->text(0)
                        + QLatin1Char('?'),
                    MsgYesNo, owner(state));
            if (MsgAnswer != 1)
                return;
        } else {
            MsgAnswer = 1;
        }
        qint16 err = 0;
        QString errMsg;
        DeleteNodeRows(err, key, errMsg);
        if (err != 0) {
            say(state, errMsg);
            return;
        }
        // The rows are gone: the album page drops the node too, once this tree is done with it
        // (the page's own file list may be this tree).
        const auto pageFollows = qScopeGuard([key] { PageModel().followRemoval(key); });

        QTreeWidgetItem *next = SiblingNode(node, 1);
        QTreeWidgetItem *previous = SiblingNode(node, -1);
        QTreeWidgetItem *parent = node->parent();
        qint16 changed = index;
        QTreeWidgetItem *removed = node;
        if (key.Level == QLatin1String("S")) {
            changed = 0;
            removed = FirstNodeTagged(state.Tree[0], NodeTag(node));
            if (!removed)
                return;
            QTreeWidgetItem *album = removed->parent();
            if (album && album->childCount() == 1)
                SetNodeImage(album, QStringLiteral("closed"));
        }
        // A node that goes also leaves the held places that point at it.
        for (QTreeWidgetItem *&held : state.SelNode) {
            if (held == removed)
                held = nullptr;
        }
        if (removed == next)
            next = nullptr;
        if (removed == previous)
            previous = nullptr;
        removeNode(removed);

        QTreeWidget *tree = state.Tree[changed];
        if (key.Level == QLatin1String("P") && tree && tree->topLevelItemCount() == 0) {
            tree->setCurrentItem(nullptr);
            ClearPreview(state.Preview);
            return;
        }
        state.SuppressClick = 0;
        if (next) {
            leaveCurrent(state, changed, next);
        } else if (previous) {
            leaveCurrent(state, changed, previous);
        } else {
            state.SelNode[index] = parent;
            if (parent && NodeTag(parent).startsWith(QLatin1Char('A'))) {
                tookAlbum = true;
                deleteNode(state, index, 0, tookAlbum);
            }
        }
    } catch (const DbError &) {
        // Ends quietly, as every other failure here.
    }
}

// Refreshes the trees for a put-back: a subject node under its album (an album node made
// again when the cut took it), or the right tree when it lists the file's subject.
void showPutBack(AlbumTreeState &state, const QString &tag, const QString &text, bool tookAlbum)
{
    NodeKey key;
    ParseNodeKey(tag, key);
    if (key.Level == QLatin1String("S")) {
        QTreeWidget *left = state.Tree[0];
        if (!left || left->topLevelItemCount() == 0)
            return;
        QTreeWidgetItem *album = FirstNodeTagged(left, QStringLiteral("A%1").arg(key.AlbumID));
        if (!album && tookAlbum) {
            StoredName albumName;
            StoredName subjectName;
            qint16 err = 0;
            QString errMsg;
            GetNodeNames(err, key, albumName, subjectName, errMsg);
            if (err != 0)
                return;
            // The tree's items hold the names as stored; its delegate shows them.
            album = makeNode(albumName.raw(), QStringLiteral("A%1").arg(key.AlbumID), QStringLiteral("closed"));
            insertInOrder(left->topLevelItem(0), album);
        }
        if (album && !FirstNodeTagged(left, tag))
            insertInOrder(album, makeNode(text, tag, QStringLiteral("Sclosed")));
    } else if (key.Level == QLatin1String("P")) {
        const QString subjectTag = QStringLiteral("S%1/%2").arg(key.AlbumID).arg(key.SubjectID);
        if (state.LastKey[0] == subjectTag && state.Tree[1]) {
            FillChildTree(subjectTag, state.Tree[1], owner(state));
            state.SelNode[1] = nullptr;
        }
    }
}

} // namespace

void DeleteNode(AlbumTreeState &state, qint16 index, qint16 ask)
{
    bool tookAlbum = false;
    deleteNode(state, index, ask, tookAlbum);
}

bool PutBackCut(AlbumTreeState &state, const QString &userName, QWidget *owner)
{
    if (!state.CutPending)
        return true;
    if (const StepResult putBack = PutBackClipboard(userName, state.CutTookAlbum); putBack.failed()) {
        ShowMsg(putBack.message(), MsgOkOnly, owner);
        return false;
    }
    state.CutPending = false;
    state.CutTookAlbum = false;
    state.ClipTree = -1;
    MarkCutPending(userName, false);
    return true;
}

void ForgetTreeClipboard(AlbumTreeState &state, const QString &userName, QWidget *owner)
{
    if (state.CutPending) {
        PutBackCut(state, userName, owner);
        return;
    }
    if (state.ClipTree < 0)
        return;
    qint16 err = 0;
    QString errMsg;
    ClearClipboard(err, userName, errMsg);
    if (err == 0)
        state.ClipTree = -1;
    else
        ShowMsg(errMsg, MsgOkOnly, owner);
}

void CutCopyNode(qint16 mode, AlbumTreeState &state, const QString &userName)
{
    const qint16 i = state.MenuTree;
    if (i < 0 || i > 1)
        return;
    QTreeWidgetItem *node = state.SelNode[i];
    if (!node)
        return;
    NodeKey key;
    ParseNodeKey(NodeTag(node), key);
    if (key.Level == QLatin1String("C")) {
        say(state, QStringLiteral("CUT and COPY function cannot be performed in this Collection Album."));
        return;
    }
    // What is cut or copied is pasted where no password guards it: a closed album or subject
    // gives its rows to the clipboard only once its password is given.
    if (!OpenScopeOrAsk(key.AlbumID, key.Level == QLatin1String("A") ? 0 : key.SubjectID, GateAsk::Ask))
        return;
    if (state.CutPending) {
        // The earlier cut goes home before the clipboard takes this node.
        const qint16 cutTree = state.ClipTree;
        const HeldNode cut = cutTree >= 0 ? state.ClipNode[cutTree] : HeldNode();
        const bool tookAlbum = state.CutTookAlbum;
        const QString chosen = NodeTag(node);
        if (!PutBackCut(state, userName, owner(state)))
            return;
        showPutBack(state, cut.tag, cut.text, tookAlbum);
        if (!IsNodeInTree(state.Tree[i], node)) {
            // The put-back filled the list anew: the node the user chose is its new twin, found
            // by its tag, and stays highlighted.
            node = FirstNodeTagged(state.Tree[i], chosen);
            if (!node)
                return;
            state.SelNode[i] = node;
            const QSignalBlocker quiet(state.Tree[i]);
            state.Tree[i]->setCurrentItem(node);
        }
    }
    state.ClipNode[i].hold(node);
    state.ClipTree = i;
    if (mode == 1) {
        state.ClipMode = 0;
        if (key.Level == QLatin1String("A")) {
            state.ClipTree = -1;
            say(state, QStringLiteral("An Album cannot be CUT. You may COPY it"));
            return;
        }
    } else {
        state.ClipMode = -1;
    }
    qint16 err = 0;
    QString errMsg;
    CopyToClipboard(err, mode, userName, key, errMsg);
    if (err != 0) {
        state.ClipTree = -1;
        say(state, errMsg);
        return;
    }
    if (mode == 1) {
        // Marked before the rows leave the album: a run that ends without its exit from here on
        // has its cut put back at the next start.
        MarkCutPending(userName, true);
        state.CutPending = true;
        state.CutTookAlbum = false;
        bool tookAlbum = false;
        deleteNode(state, i, 0, tookAlbum);
        state.CutTookAlbum = tookAlbum;
    }
}

bool PasteNode(AlbumTreeState &state, const QString &userName)
{
    if (state.ClipTree < 0 || state.ClipTree > 1) {
        say(state, QStringLiteral("PASTE cannot be performed without CUT or COPY first"));
        return false;
    }
    QTreeWidgetItem *targetNode = state.SelNode[state.MenuTree];
    if (!targetNode)
        return false;
    HeldNode &clip = state.ClipNode[state.ClipTree];
    NodeKey target;
    NodeKey source;
    ParseNodeKey(NodeTag(targetNode), target);
    ParseNodeKey(clip.tag, source);

    if (source.Level == QLatin1String("P") && target.Level != QLatin1String("S")) {
        say(state, QStringLiteral("This file must be paste to a Subject."));
        return false;
    }
    if (source.Level == QLatin1String("A") && target.Level != QLatin1String("C")) {
        say(state, QStringLiteral("An ALBUM can only be pasted to 'ALL Album Collection'."));
        return false;
    }
    if (source.Level == QLatin1String("S") && target.Level != QLatin1String("A")) {
        say(state, QStringLiteral("An Subject must be pasted to an Album."));
        return false;
    }
    const bool copy = state.ClipMode == -1;
    QString newName = source.AlbumID == target.AlbumID && copy ? clip.text : QString();
    qint32 newAlbumID = 0;
    qint32 newSubjectID = 0;
    qint16 err = 0;
    QString errMsg;
    PasteClipboard(err, userName, source, targetNode->text(0), target, newName, newAlbumID, newSubjectID, errMsg);
    if (err != 0) {
        say(state, errMsg);
        return false;
    }
    // Photos whose files were not there were left out of the paste: named.
    if (!errMsg.isEmpty())
        say(state, errMsg);
    // The cut now lives in the album again; closing the window has nothing to put back.
    if (state.CutPending)
        MarkCutPending(userName, false);
    state.CutPending = false;
    state.CutTookAlbum = false;

    if (target.Level == QLatin1String("C")) {
        PostViewerCommand(VcRebuildOutline, PhotoForm);
        return true;
    }
    if (target.Level == QLatin1String("A")) {
        QString text = clip.text;
        if ((source.AlbumID != target.AlbumID || copy) && !newName.isEmpty())
            text = newName;
        CopyNodeInto(state, clip.tag, text, targetNode, newAlbumID, newSubjectID);
    } else if (target.Level == QLatin1String("S") && state.MenuTree == 0) {
        state.SuppressClick = 0;
        TreeNodeClick(state, 0, state.SelNode[0]);
        QTreeWidgetItem *subject = state.SelNode[0];
        if (subject && NodeImage(subject) == QLatin1String("Sopen")) {
            FillChildTree(NodeTag(subject), state.Tree[1], owner(state));
            state.SelNode[1] = nullptr;
            qint32 newPhotoID = 0;
            GetPhotoID(err, target.AlbumID, target.SubjectID, FileNameOfNode(clip.text), newPhotoID, errMsg);
            SelectNodeByKey(QStringLiteral("P%1/%2/%3/%4")
                                .arg(target.AlbumID)
                                .arg(target.SubjectID)
                                .arg(newPhotoID)
                                .arg(source.PathID),
                            state, 1);
        }
    }
    return false;
}

void CopyNodeInto(AlbumTreeState &state, QTreeWidgetItem *source, QTreeWidgetItem *target, qint32 newAlbumID,
                  qint32 newSubjectID)
{
    CopyNodeInto(state, NodeTag(source), source ? source->text(0) : QString(), target, newAlbumID, newSubjectID);
}

void CopyNodeInto(AlbumTreeState &state, const QString &sourceTag, const QString &sourceText,
                  QTreeWidgetItem *target, qint32 newAlbumID, qint32 newSubjectID)
{
    const bool scan = newSubjectID == -1;
    if (!target || (!scan && !sourceTag.startsWith(QLatin1Char('S')) && !sourceTag.startsWith(QLatin1Char('A'))))
        return;
    const QString text = scan ? ScanAlbumName : sourceText;
    auto *node = new QTreeWidgetItem(QStringList{text});
    if (target->childCount() == 0)
        target->addChild(node);
    else
        insertInOrder(target, node);

    NodeKey sourceKey;
    if (scan)
        sourceKey.Level = QStringLiteral("A");
    else
        ParseNodeKey(sourceTag, sourceKey);
    NodeKey targetKey;
    ParseNodeKey(NodeTag(target), targetKey);
    if (newSubjectID > 0)
        sourceKey.SubjectID = newSubjectID;

    QTreeWidget *tree = state.Tree[state.MenuTree];
    if (sourceKey.Level == QLatin1String("S")) {
        SetNodeTag(node, QStringLiteral("S%1/%2").arg(targetKey.AlbumID).arg(sourceKey.SubjectID));
        SetNodeImage(node, QStringLiteral("Sclosed"));
        if (tree)
            tree->viewport()->update();
        return;
    }
    if (sourceKey.Level != QLatin1String("A"))
        return;
    SetNodeTag(node, QStringLiteral("A%1").arg(newAlbumID));
    SetNodeImage(node, QStringLiteral("closed"));
    qint16 err = 0;
    QString errMsg;
    RecordsetPtr rows;
    OpenSearchList(err, rows, QStringLiteral("S"), QStringLiteral(" A.AlbumID = ? "), errMsg, {newAlbumID});
    if (err != 0) {
        say(state, errMsg);
    } else {
        for (rows->moveFirst(); !rows->eof(); rows->moveNext()) {
            node->addChild(makeNode(rows->field(QStringLiteral("SubjectName")).toString(),
                                    QStringLiteral("S%1/%2")
                                        .arg(rows->field(QStringLiteral("AlbumID")).toLongLong())
                                        .arg(rows->field(QStringLiteral("SubjectID")).toLongLong()),
                                    QStringLiteral("Sclosed")));
        }
        CloseRecordset(err, rows, errMsg);
        if (QTreeWidget *left = state.Tree[0]) {
            left->setCurrentItem(node);
            SetDropHighlight(left, node);
        }
    }
    state.SuppressClick = 0;
    TreeNodeClick(state, 0, node);
}

void NewAlbumFromNode(QTreeWidgetItem *node)
{
    FormMode = DmNewSubject;
    TargetAlbumID = 0;
    TargetAlbum.clear();
    TargetSubject.clear();
    NodeKey key;
    ParseNodeKey(NodeTag(node), key);
    if (key.Level == QLatin1String("A")) {
        TargetAlbum = node->text(0);
        TargetAlbumID = key.AlbumID;
    } else if (key.Level == QLatin1String("S")) {
        TargetAlbumID = key.AlbumID;
        if (node->parent()) {
            TargetAlbum = node->parent()->text(0);
        } else {
            // A subject listed in the right tree has no album node above it: its tag names it.
            qint16 err = 0;
            QString errMsg;
            StoredName albumName;
            StoredName subjectName;
            GetNodeNames(err, key, albumName, subjectName, errMsg);
            TargetAlbum = albumName.raw();
        }
    }
    WindowHooks::showForm(QStringLiteral("frmAlbum"), FormOf(node->treeWidget()));
    if (!DlgCancelled && !ScreenSaverRun)
        WindowHooks::showAddPhoto(FormOf(node->treeWidget()));
    PickPos.SelLevel = QStringLiteral("S");
    PickPos.AlbumName = StoredName(TargetAlbum);
    PickPos.SubjectName = StoredName(TargetSubject);
    PickPos.PicName.clear();
}

StepResult AddPhotosToNode(QTreeWidgetItem *node)
{
    FormMode = DmAddToNode;
    const QString tag = NodeTag(node);
    const qsizetype slash = tag.indexOf(QLatin1Char('/'));
    TargetAlbumID = tag.mid(1, slash < 0 ? -1 : slash - 1).toInt();
    QString rest = slash < 0 ? QString() : tag.mid(slash + 1);
    qsizetype digits = 0;
    while (digits < rest.size() && rest.at(digits).isDigit())
        ++digits;
    TargetSubjectID = rest.left(digits).toInt();

    NodeKey key;
    key.Level = QStringLiteral("S");
    key.AlbumID = TargetAlbumID;
    key.SubjectID = TargetSubjectID;
    qint16 err = 0;
    QString errMsg;
    StoredName albumName;
    StoredName subjectName;
    GetNodeNames(err, key, albumName, subjectName, errMsg);
    TargetAlbum = albumName.raw();
    TargetSubject = subjectName.raw();
    if (err == 0)
        GetDefaultPath(err, TargetAlbumID, TargetSubjectID, TargetPathID, TargetPath, errMsg);
    if (err != 0)
        return StepResult::failure(errMsg, QString(), err);
    if (!ScreenSaverRun)
        WindowHooks::showAddPhoto(FormOf(node->treeWidget()));
    ExplorerTrees.LastKey[ExplorerTrees.MenuTree].clear();
    if (ExplorerOpen)
        TreeNodeClick(ExplorerTrees, ExplorerTrees.MenuTree, node);
    SelNodeKey = tag;
    return StepResult::success();
}
