// The explorer's command timer: the tree popup's items post an explorer command to the explorer
// the popup was opened in (postCommand), which enables Timer1; once the popup has closed, the
// command runs here on the node the popup was opened on.

#include "tree/frmSelect.h"

#include "data/AccessCommon.h"
#include "data/AlbumPageModel.h"
#include "data/Commands.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "tree/AlbumTreeView.h"
#include "tree/SubTreeView.h"
#include "tree/frmDropMenu.h"

#include <utility>

namespace {

// The album view moves on to the subject row after the deleted node (the last row when it
// passes the end) and opens its first page. A navigator failure leaves it where it stopped.
void moveAlbumViewOn()
{
    RecordsetPtr &subjects = PageRows().RsAlbum;
    if (!subjects || !subjects->isOpen())
        return;
    try {
        if (!subjects->eof())
            subjects->moveNext();
        if (subjects->eof()) {
            if (subjects->bof())
                return;
            subjects->moveLast();
            if (subjects->eof())
                return; // no row left at all
        }
        PhotoPos &pos = AlbumView.Pos;
        pos.SelLevel = QStringLiteral("S");
        pos.AlbumName = StoredName::fromField(subjects->field(QStringLiteral("AlbumName")));
        pos.SubjectName = StoredName::fromField(subjects->field(QStringLiteral("SubjectName")));
        if (get_PhotoRecFiltered(NavFirst, pos, PageRows().RsAlbum, PageRows().RsPhoto).failed())
            return;
        AlbumView.SelCell = 0;
        PageRows().BmPhotoPage = PageRows().BmPhoto = PageRows().RsPhoto->bookmark();
        PageRows().BmAlbumPage = PageRows().BmAlbum = PageRows().RsAlbum->bookmark();
    } catch (const DbError &) {
        return; // as a navigator failure: no message
    }
    WindowHooks::applyDisplaySize();
}

} // namespace

void frmSelect::postCommand(qint16 code)
{
    m_command = code;
    m_timer1->setEnabled(true);
}

void frmSelect::RunExplorerCommand()
{
    m_timer1->setEnabled(false);
    const qint16 command = std::exchange(m_command, qint16(CmdNone));
    AlbumTreeState &trees = ExplorerTrees;
    const qint16 menuTree = trees.MenuTree;
    if (menuTree < 0 || menuTree > 1)
        return;
    QTreeWidgetItem *node = trees.SelNode[menuTree];
    if (node && !IsNodeInTree(m_tree[menuTree], node))
        node = nullptr;
    // The node the popup's item was chosen on, whatever has named another node since.
    if (const QString popupNode = DropMenu()->takeCommandNode(); !popupNode.isEmpty())
        SelNodeKey = popupNode;

    switch (static_cast<ExplorerCommand>(command)) {
    case ExOpenAlbumFromSubject:
        if (!node)
            return;
        trees.SuppressClick = 0;
        // A closed subject whose password is not given now is not opened.
        if (!TreeNodeClick(trees, menuTree, node, GateAsk::Ask))
            return;
        cmdOK_Click();
        // Paging then runs through the whole album, starting at the chosen subject.
        AlbumView.Pos.SelLevel = QStringLiteral("A");
        return;
    case ExCopyToFolder:
        // The node the popup was opened on is what gets copied, at its level.
        if (CopyImagesForm) {
            FormMode = DmCopyNode;
            ShowModal(CopyImagesForm, this);
        }
        return;
    case ExInstallToCD:
        if (CreateCDForm) {
            const qint16 mode = FormMode;
            FormMode = DmCDNode;
            ShowModal(CreateCDForm, this);
            FormMode = mode;
        }
        return;
    case ExCut:
    case ExCopy:
        CutCopyNode(command == ExCut ? 1 : 2, trees, AlbumView.UserName);
        return;
    case ExPaste: {
        if (!node)
            return;
        const QString tag = NodeTag(node);
        const QString text = node->text(0);
        // An album pasted into the collection changed the album list: the explorer's trees are
        // refilled.
        bool refill = PasteNode(trees, AlbumView.UserName);
        // An album node: the left tree is refilled and the pasted subject looked up in it, also
        // after a refused paste. With an empty clipboard there is no subject to look up.
        if (!tag.contains(QLatin1Char('/')) && trees.ClipTree >= 0 && trees.ClipTree <= 1) {
            PickPos.SelLevel = tag.left(1);
            PickPos.AlbumName = StoredName(text);
            PickPos.SubjectName = StoredName(trees.ClipNode[trees.ClipTree].text);
            PickPos.PicName.clear();
            refill = true;
        }
        if (refill) {
            OpenFileListMode = true;
            m_activatePending = true;
            Form_Activate();
        }
        return;
    }
    case ExDelete:
        DeleteNode(trees, menuTree, -1);
        if (!PickerMode)
            moveAlbumViewOn();
        return;
    case ExRename:
        if (node)
            m_tree[menuTree]->startLabelEdit(node);
        return;
    case ExNewAlbum:
        if (!node)
            return;
        NewAlbumFromNode(node);
        m_activatePending = true;
        Form_Activate();
        return;
    case ExAddPhotos: {
        if (!node)
            return;
        if (const StepResult added = AddPhotosToNode(node); added.ok())
            SetSelection();
        else
            ShowMsg(added.message(), MsgOkOnly, this);
        return;
    }
    case ExWebPages:
        // The album page window's own timer makes the web pages; the explorer stays open.
        PostViewerCommand(VcWebPages, PhotoForm);
        return;
    }
    // Codes without an item (0, 4, 11, 13 to 16) and any other value only stop the timer.
}
