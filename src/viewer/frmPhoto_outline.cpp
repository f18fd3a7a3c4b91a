// The outline panel's events, the routines that keep it in step with the page, and the search
// switch.

#include "viewer/frmPhoto.h"
#include "platform/forms/ItemViewEnter.h"

#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "runtime/AlbumTreeState.h"
#include "data/Commands.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "data/NodeKey.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/base/PathRules.h"
#include "platform/picture/PlainImage.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/media/MediaView.h"
#include "platform/media/VoicePlayer.h"
#include "tree/SubTreeView.h"
#include "tree/TreeImages.h"
#include "tree/frmDropMenu.h"
#include "viewer/OutlineIndex.h"
#include "viewer/OutlineTree.h"
#include "viewer/PageSettings.h"
#include "viewer/PhotoInfo.h"
#include "platform/forms/PlainText.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QTimer>
#include <QTreeWidget>

#include <utility>

namespace {

// A TargetAlbum that starts with this names an album whose node the next rebuild clicks.
const QString AlbumMarker = QStringLiteral("#@@@@#");
const QString SearchCaption = QStringLiteral("SEARCH OFF");

void enableTimer(QWidget *form, const char *name)
{
    if (form)
        Control<FormTimer>(form, QLatin1String(name))->setEnabled(true);
}

QString searchCaption()
{
    return AlbumView.XMargin >= 2900 ? QStringLiteral("TURN ") + SearchCaption : SearchCaption;
}

bool isOpenIcon(const QString &image)
{
    return image == QLatin1String("open") || image == QLatin1String("Sopen") || image == QLatin1String("ShrOpen");
}

// The first subject node of album node whose icon shows it open.
QTreeWidgetItem *openSubjectOf(QTreeWidget *tree, const QTreeWidgetItem *album)
{
    const QString prefix = QStringLiteral("S") + NodeTag(album).mid(1) + QLatin1Char('/');
    for (QTreeWidgetItem *node : TreeNodes(tree)) {
        if (NodeTag(node).startsWith(prefix) && isOpenIcon(NodeImage(node)))
            return node;
    }
    return nullptr;
}

void selectNode(QTreeWidget *tree, QTreeWidgetItem *node)
{
    if (tree && node && node->treeWidget() == tree) {
        tree->setCurrentItem(node);
        node->setSelected(true);
    }
}

// The subject an album node opens at: its first subject open in this run, else its first.
QTreeWidgetItem *albumOpensAt(const QTreeWidgetItem *album)
{
    for (int i = 0; i < album->childCount(); ++i) {
        NodeKey key;
        ParseNodeKey(NodeTag(album->child(i)), key);
        if (key.Level == QLatin1String("S") && IsOpenInRun(key.AlbumID, key.SubjectID))
            return album->child(i);
    }
    return album->child(0);
}

// A protected album or subject asks for its password before anything of it is listed or shown;
// Cancel leaves the outline's selection, its file list and the page where they were.
bool outlineNodeMayOpen(QTreeWidget *outline, QTreeWidgetItem *node, const QString &outlineKey)
{
    NodeKey key;
    ParseNodeKey(NodeTag(node), key);
    if (key.Level == QLatin1String("A")) {
        QTreeWidgetItem *firstSubject = albumOpensAt(node);
        if (!firstSubject)
            return true;
        ParseNodeKey(NodeTag(firstSubject), key);
    }
    if (key.Level != QLatin1String("S") && key.Level != QLatin1String("P"))
        return true;
    if (OpenOrAsk(key.AlbumID, key.SubjectID, GateAsk::Ask))
        return true;
    QTreeWidgetItem *was = outlineKey.isEmpty() ? nullptr : FirstNodeTagged(outline, outlineKey);
    if (!was)
        was = FirstNodeTagged(outline, QStringLiteral("S%1/%2").arg(AlbumView.Pos.SelAlbumID).arg(AlbumView.Pos.SelSubjectID));
    const QSignalBlocker quiet(outline);
    if (was)
        selectNode(outline, was);
    else
        outline->setCurrentItem(nullptr);
    OutlineTrees.SelNode[0] = was;
    return false;
}


// A file node's text: the order's date or number before the name, the name framed by blanks.
QString fileNodePrefix(const QString &text)
{
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    return blank <= 0 ? QString() : text.left(blank);
}

} // namespace

// ---- wiring -----------------------------------------------------------------------------

void frmPhoto::wireOutline()
{
    for (int i = 0; i < 2; ++i) {
        QTreeWidget *tree = m_tree[i];
        // The handlers may refill the trees: they run once the view has finished with the node.
        const auto later = [this, i, tree](void (frmPhoto::*handler)(int, QTreeWidgetItem *)) {
            return [this, i, tree, handler](QTreeWidgetItem *node) {
                const QString tag = NodeTag(node);
                QPointer<QTreeWidget> view(tree);
                QTimer::singleShot(0, this, [this, view, node, tag, i, handler] {
                    if (view && IsNodeInTree(view, node) && NodeTag(node) == tag)
                        RunGuarded(this, [this, i, node, handler] { (this->*handler)(i, node); });
                });
            };
        };
        connect(tree, &QTreeWidget::itemClicked, this, later(&frmPhoto::tvPhoto_NodeClick));
        // Enter opens the node with the keys as a click opens it.
        OpenItemsOnEnter(tree);
        connect(tree, &QTreeWidget::itemActivated, this, later(&frmPhoto::tvPhoto_NodeClick));
        connect(tree, &QTreeWidget::itemExpanded, this, [this, i](QTreeWidgetItem *node) {
            RunGuarded(this, [this, i, node] { tvPhoto_Expand(i, node); });
        });
        connect(tree, &QTreeWidget::itemCollapsed, this, [this, i](QTreeWidgetItem *node) {
            RunGuarded(this, [this, i, node] { tvPhoto_Collapse(i, node); });
        });
    }
    connect(m_cobTVFile, &QComboBox::activated, this, Guarded(this, [this] { cobTVFile_Click(); }));
    for (int i = 0; i < 2; ++i)
        connect(m_cmdZ[i], &QPushButton::clicked, this, Guarded(this, [this, i] { cmdZ_Click(i); }));
    connect(m_cmdSearch, &QPushButton::clicked, this, Guarded(this, [this] { cmdSearch_Click(); }));
}

// ---- tree events ------------------------------------------------------------------------

void frmPhoto::tvPhoto_KeyDown(int index, int &keyCode, int shift)
{
    if (KeyCell == -1)
        return;
    if (keyCode == 32) {
        QTreeWidget *files = m_tree[1];
        if (index == 0 && files->topLevelItemCount() >= 2)
            selectNode(files, files->topLevelItem(0));
        SetScreenBusy(true);
        AlbumView.Pos.PageCmd = PageNext;
        enableTimer(PhotoForm.data(), "Timer1");
        return;
    }
    CellKeyDown(KeyCell, keyCode, shift);
}

void frmPhoto::tvPhoto_NodeClick(int index, QTreeWidgetItem *node)
{
    if (!node || index < 0 || index > 1)
        return;
    if (ClosingDown)
        ClosingDown = false;
    const QString tag = NodeTag(node);
    if (tag == OutlineKey)
        return;
    if (index == 0 && !outlineNodeMayOpen(m_tree[0], node, OutlineKey))
        return;
    OutlineKey = tag;
    SelNodeKey = tag;

    // An album lists the files of its first subject: its node carries that subject's tag for
    // the shared click routine.
    const bool album = tag.startsWith(QLatin1Char('A'));
    // An album whose first subject is closed opens at its first open one.
    QTreeWidgetItem *firstSubject = album ? albumOpensAt(node) : nullptr;
    if (album && !firstSubject) {
        // An album without subjects: an empty page under the album's name.
        EmptyTree(m_tree[1]);
        OutlineTrees.SelNode[1] = nullptr;
        selectNode(m_tree[0], node);
        OpenOutlineItem(OutlineKey);
        return;
    }
    if (firstSubject)
        SetNodeTag(node, NodeTag(firstSubject));

    NodeKey clicked;
    ParseNodeKey(OutlineKey, clicked);
    NodeKey key = clicked;
    if (firstSubject && firstSubject != node->child(0)) {
        NodeKey opensAt;
        ParseNodeKey(NodeTag(firstSubject), opensAt);
        key.SubjectID = opensAt.SubjectID;
    }
    PickPos.SelAlbumID = key.AlbumID;
    PickPos.SelSubjectID = key.SubjectID;
    PickPos.SelPhotoID = key.PhotoID;
    if (index == 0)
        PickPos.SelLevel = key.Level;
    PickPos.PicName.clear();
    LocatePhoto(NavResult, key, PickPos.AlbumName, PickPos.SubjectName, PickPos.PicName, PickPos.PicDate,
                PickPos.PicTime, NavErrText);
    if (NavResult != 0) {
        EmptyTree(m_tree[1]);
        OutlineTrees.SelNode[1] = nullptr;
    } else if (index == 0) {
        TreeNodeClick(OutlineTrees, -2, node);
    }
    if (album)
        SetNodeTag(node, tag);

    const bool holds = (clicked.Level == QLatin1String("A") && key.AlbumID == clicked.AlbumID)
        || PickPos.SelAlbumID == 0
        || (key.AlbumID == clicked.AlbumID && key.SubjectID == clicked.SubjectID);
    if (!holds) {
        OpenOutlineItem(OutlineKey);
        return;
    }

    SetScreenBusy(true);
    m_voice->setCommand(QStringLiteral("Close"));
    PhotoPos &pos = AlbumView.Pos;
    pos.SelAlbumID = PickPos.SelAlbumID;
    pos.SelSubjectID = PickPos.SelSubjectID;
    pos.SelPhotoID = PickPos.SelPhotoID;
    AlbumView.MediaBusy = false;
    AlbumView.PageLoading = false;
    if (index == 0)
        pos.SelLevel = PickPos.SelLevel;
    pos.PosValid = true;
    LocatePhoto(NavResult, key, pos.AlbumName, pos.SubjectName, pos.PicName, pos.PicDate, pos.PicTime,
                NavErrText);
    AlbumView.SelCell = 0;
    keepNavOutcome(GotoPhotoRec(AlbumView, true));
    if (NavResult != 0) {
        SetScreenBusy(false);
        if (NavResult == NavNotFound)
            OpenOutlineItem(OutlineKey);
        else
            ShowMsg(NavErrText, MsgOkOnly, this);
    }
}

void frmPhoto::tvPhoto_MouseDown(int index, int button, int shift, float x, float y)
{
    Q_UNUSED(shift);
    if (index < 0 || index > 1)
        return;
    // Errors end the handler silently.
    try {
        if (button == 2 && index == 1)
            return;
        QTreeWidget *tree = m_tree[index];
        OutlineTrees.SelNode[index] = TreeHitTest(tree, x, y);
        if (button != 2)
            return;
        QTreeWidgetItem *node = OutlineTrees.SelNode[index];
        if (!node)
            return;
        const QString pressedTag = NodeTag(node);
        SelNodeKey = pressedTag;
        tvPhoto_NodeClick(index, node);
        // A closed album or subject whose question was cancelled stays closed: no popup.
        NodeKey pressed;
        ParseNodeKey(pressedTag, pressed);
        if ((pressed.Level == QLatin1String("A") || pressed.Level == QLatin1String("S"))
            && !IsOpenInRun(pressed.AlbumID, pressed.Level == QLatin1String("A") ? 0 : pressed.SubjectID))
            return;
        // The click opens an album's first subject in the page and names that subject in
        // SelNodeKey; the popup's commands are for the node pressed, at its own level.
        SelNodeKey = pressedTag;
        if (IsNodeInTree(tree, node))
            OutlineTrees.SelNode[index] = node;
        OutlineTrees.MenuTree = qint16(index);

        const QPoint treeAt = ControlLeftTopTwips(tree);
        const QPoint formAt = FormLeftTopTwips(this);
        const QPoint mainAt = MainForm ? FormLeftTopTwips(MainForm.data()) : QPoint();
        const float popupX = float(treeAt.x()) + x + float(formAt.x()) + float(mainAt.x()) + 140;
        const float popupY =
            float(treeAt.y()) + y + float(formAt.y()) + float(mainAt.y()) + NonClientHeight - 35;

        frmDropMenu *menu = DropMenu();
        using Item = frmDropMenu::Item;
        const auto set = [menu](Item which, bool on) { menu->item(which)->setEnabled(on); };
        const QString level = SelNodeKey.left(1);
        if (level == QLatin1String("C")) {
            menu->item(Item::Open)->setEnabled(false);
            set(Item::Cut, false);
            set(Item::Copy, false);
            set(Item::Paste, OutlineTrees.ClipMode == -1);
            set(Item::Delete, false);
            set(Item::Rename, false);
            set(Item::NewPhoto, false);
            set(Item::SendToCD, false);
            set(Item::WebPage, false);
            set(Item::SendToFolder, false);
        } else {
            menu->item(Item::Open)->setEnabled(level != QLatin1String("A"));
            set(Item::Cut, true);
            set(Item::Copy, true);
            set(Item::Paste, true);
            set(Item::Delete, true);
            set(Item::Rename, true);
            set(Item::NewAlbum, true);
            set(Item::NewPhoto, SelNodeKey.contains(QLatin1Char('/')));
            set(Item::SendToCD, true);
            set(Item::WebPage, true);
            set(Item::SendToFolder, true);
        }
        PopupDropMenu(popupX, popupY, 0, this);
    } catch (...) {
    }
}

void frmPhoto::tvPhoto_Expand(int index, QTreeWidgetItem *node)
{
    Q_UNUSED(index);
    const QString tag = NodeTag(node);
    if (tag.startsWith(QLatin1Char('C'))) {
        SetNodeImage(node, QStringLiteral("Copen"));
        return;
    }
    if (!tag.startsWith(QLatin1Char('A')))
        return;
    // An album protected as a whole lists its subjects only once its password is given;
    // cancelled, it stays closed.
    NodeKey key;
    ParseNodeKey(tag, key);
    if (!OpenOrAsk(key.AlbumID, 0, GateAsk::Ask, QStringLiteral("A"))) {
        if (IsNodeInTree(m_tree[0], node)) {
            const QSignalBlocker quiet(m_tree[0]);
            node->setExpanded(false);
            SetNodeImage(node, QStringLiteral("closed"));
        }
        return;
    }
    SetNodeImage(node, QStringLiteral("open"));
    selectNode(m_tree[0], openSubjectOf(m_tree[0], node));
}

void frmPhoto::tvPhoto_Collapse(int index, QTreeWidgetItem *node)
{
    Q_UNUSED(index);
    const QString tag = NodeTag(node);
    if (tag.startsWith(QLatin1Char('C'))) {
        // The collection cannot be closed.
        node->setExpanded(true);
        return;
    }
    if (!tag.startsWith(QLatin1Char('A')))
        return;
    SetNodeImage(node, QStringLiteral("closed"));
    if (openSubjectOf(m_tree[0], node))
        selectNode(m_tree[0], node);
}

void frmPhoto::tvPhoto_BeforeLabelEdit(int index, bool &cancel)
{
    if (index < 0 || index > 1)
        return;
    QTreeWidgetItem *node = OutlineTrees.SelNode[index];
    OldLabelText = node ? node->text(0) : QString();
    LabelEditTag[index] = node ? NodeTag(node) : QString();
    if (!node || NodeTag(node).startsWith(QLatin1Char('C')))
        cancel = true;
}

void frmPhoto::tvPhoto_AfterLabelEdit(int index, bool &cancel, const QString &newText)
{
    if (index < 0 || index > 1)
        return;
    QTreeWidgetItem *node = OutlineTrees.SelNode[index];
    // The node the edit began on, wherever the selection has gone since.
    const QString editTag = std::exchange(LabelEditTag[index], QString());
    if (!editTag.isEmpty() && (!node || NodeTag(node) != editTag))
        node = FirstNodeTagged(m_tree[index], editTag);
    if (!node || !IsNodeInTree(m_tree[index], node)) {
        cancel = true;
        return;
    }
    QString text = newText.trimmed();
    if (CheckNodeName(QStringLiteral("Album"), text, NameRule::NotEmpty).failed()) {
        cancel = true;
        ShowMsg(QStringLiteral("The name of the Album or Subject or Picture cannot be SPACE"), MsgOkOnly, this);
        return;
    }
    if (text == OldLabelText)
        return;
    const QString tag = NodeTag(node);
    NodeKey key;
    ParseNodeKey(tag, key);
    // A file node shows the order's date or number before its name; the name is what is renamed.
    const bool file = key.Level == QLatin1String("P");
    const QString prefix = file ? fileNodePrefix(OldLabelText) : QString();
    if (!prefix.isEmpty() && text.startsWith(prefix + QLatin1Char(' ')))
        text = text.mid(prefix.size()).trimmed();
    if (file && text == FileNameOfNode(OldLabelText))
        return;
    if (PathRules::nameTooLong(text)) {
        cancel = true;
        ShowMsg(PathRules::nameTooLongText(text), MsgOkOnly, this);
        return;
    }
    if (!PathRules::isSafeName(text)) {
        cancel = true;
        ShowMsg(QStringLiteral("The name \"%1\" cannot be used: a name must not be \".\" or \"..\" and must not hold "
                               "\"/\", \"\\\" or a line break.")
                    .arg(text.simplified()),
                MsgOkOnly, this);
        return;
    }
    OldLabelText = text;
    // A file that is not the album's own is renamed only after a question naming its place.
    QPointer<frmPhoto> self(this);
    const StepResult renamed = RenameNode(
        key, text, [self](const QString &question) { return self && ShowMsg(question, MsgYesNo, self) == 1; });
    if (!self)
        return;
    if (renamed.failed()) {
        cancel = true;
        ShowMsg(renamed.text(), MsgOkOnly, this);
        return;
    }
    // The question let events run: the node is found again by its tag.
    if (!IsNodeInTree(m_tree[index], node))
        node = FirstNodeTagged(m_tree[index], tag);
    if (!node)
        return;
    if (file)
        node->setText(0, prefix + QLatin1Char(' ') + text + QLatin1Char(' '));
    else
        node->setText(0, text);
    followRename(key, text);
}

void frmPhoto::followRename(const NodeKey &key, const QString &newName)
{
    // The cells' items, the current one and the view's names take the new name; the lines
    // follow the current one. The shown file's slot too.
    const PageItem &current = PageModel().current();
    const bool shownFile = key.Level == QLatin1String("P") && current.isValid() && current.AlbumID == key.AlbumID
                           && current.PhotoID == key.PhotoID;
    PageModel().followRename(key, newName);
    if (shownFile)
        CellSlot.PicName = newName;
}

namespace {

// Whether the node stands for the key: the same album, subject or file (file nodes carry their
// folder's PathID in their tag, which the key need not hold).
bool nodeOfKey(QTreeWidgetItem *node, const NodeKey &key)
{
    NodeKey its;
    ParseNodeKey(NodeTag(node), its);
    if (its.Level != key.Level || its.AlbumID != key.AlbumID)
        return false;
    if (key.Level == QLatin1String("S"))
        return its.SubjectID == key.SubjectID;
    if (key.Level == QLatin1String("P"))
        return its.SubjectID == key.SubjectID && its.PhotoID == key.PhotoID;
    return key.Level == QLatin1String("A");
}

} // namespace

void frmPhoto::showRenamedNode(const NodeKey &key, const QString &newName)
{
    const bool file = key.Level == QLatin1String("P");
    for (int i = 0; i < 2; ++i) {
        for (QTreeWidgetItem *node : TreeNodes(m_tree[i])) {
            if (!nodeOfKey(node, key))
                continue;
            // An album node of the outline carries its first subject's tag: not a subject's node.
            if (node->parent() && NodeTag(node->parent()).startsWith(QLatin1Char('C')) && !key.Level.startsWith(QLatin1Char('A')))
                continue;
            // A file node shows the order's date or number before its name, its name between blanks.
            if (file)
                node->setText(0, fileNodePrefix(node->text(0)) + QLatin1Char(' ') + newName + QLatin1Char(' '));
            else
                node->setText(0, newName);
        }
    }
}

void frmPhoto::dropRemovedNode(const NodeKey &key)
{
    // The file list lists one subject's files: a file gone leaves it, and so does every file
    // of a subject or album gone.
    QList<QTreeWidgetItem *> gone;
    for (QTreeWidgetItem *node : TreeNodes(m_tree[1])) {
        NodeKey its;
        ParseNodeKey(NodeTag(node), its);
        if (its.Level != QLatin1String("P") || its.AlbumID != key.AlbumID)
            continue;
        if (key.Level == QLatin1String("A") || (key.Level == QLatin1String("S") && its.SubjectID == key.SubjectID)
            || nodeOfKey(node, key))
            gone << node;
    }
    for (QTreeWidgetItem *node : std::as_const(gone)) {
        if (OutlineTrees.SelNode[1] == node)
            OutlineTrees.SelNode[1] = nullptr;
        delete node;
    }
}

void frmPhoto::noteAddedRows(qint32 albumID, qint32 subjectID)
{
    const QString tag = QStringLiteral("S%1/%2").arg(albumID).arg(subjectID);
    if (ListedTag(m_tree[1]) != tag)
        return;
    if (m_addedTo.isEmpty())
        QMetaObject::invokeMethod(this, Guarded(this, [this] { listAddedRows(); }), Qt::QueuedConnection);
    if (!m_addedTo.contains(tag))
        m_addedTo << tag;
}

void frmPhoto::listAddedRows()
{
    const QStringList addedTo = std::exchange(m_addedTo, {});
    QTreeWidget *files = m_tree[1];
    const QString listed = ListedTag(files);
    if (ClosingDown || listed.isEmpty() || !addedTo.contains(listed))
        return;
    // The list's nodes are made anew: its highlight and the node held for the popup are found
    // again by their tags.
    const QString current = files->currentItem() ? NodeTag(files->currentItem()) : QString();
    QTreeWidgetItem *&held = OutlineTrees.SelNode[1];
    const QString heldTag = held && IsNodeInTree(files, held) ? NodeTag(held) : QString();
    FillChildTree(listed, files, this);
    held = heldTag.isEmpty() ? nullptr : FirstNodeTagged(files, heldTag);
    if (QTreeWidgetItem *again = current.isEmpty() ? nullptr : FirstNodeTagged(files, current)) {
        const QSignalBlocker quiet(files);
        files->setCurrentItem(again);
    }
}

void frmPhoto::cobTVFile_Click()
{
    AlbumView.Pos.VwSequence = qint16(m_cobTVFile->currentIndex());
    PostMainAction(15);
}

void frmPhoto::cmdZ_Click(int index)
{
    if (index == 0)
        AlbumView.XMargin -= 300;
    else if (index >= 1)
        AlbumView.XMargin += 300;
    AlbumView.XMargin = qBound(2300, AlbumView.XMargin, 8000);
    m_cmdSearch->setText(searchCaption());
    PostViewerCommand(VcApplyOutline);
    m_tree[0]->setFocus();
}

// ---- keeping the outline in step ------------------------------------------------------

void frmPhoto::ReselectOutline()
{
    QTreeWidget *tree = m_tree[0];
    const QList<QTreeWidgetItem *> nodes = TreeNodes(tree);
    const bool marker = TargetAlbum.startsWith(AlbumMarker);
    const QString target = TargetAlbum.mid(AlbumMarker.size());
    bool inAlbum = false;
    bool found = false;
    const bool searchJustSet = std::exchange(SearchJustSet, false);
    // Nothing below changes the tree before the loop ends: every node listed is still in it.
    for (QTreeWidgetItem *node : nodes) {
        const QString tag = NodeTag(node);
        if (tag.startsWith(QLatin1Char('A')))
            inAlbum = node->text(0) == AlbumView.CurAlbumName;
        if (marker) {
            if (node->text(0) == target) {
                // The album the scan built is opened once, at the rebuild that follows the
                // scan; later rebuilds (a new layout, a rename) keep the page where it is.
                TargetAlbum = target;
                tvPhoto_NodeClick(0, node);
                break;
            }
            continue;
        }
        if (!searchJustSet && inAlbum && tag.startsWith(QLatin1Char('S')) && node->text(0) == AlbumView.CurSubjectName) {
            selectNode(tree, node);
            OutlineKey = tag;
            FillChildTree(tag, m_tree[1], this);
            OutlineTrees.SelNode[1] = nullptr;
            found = true;
            break;
        }
    }
    if (found || !AlbumView.SearchOn || nodes.isEmpty())
        return;
    QTreeWidgetItem *node = nodes.size() < 3 ? nodes.at(0) : nodes.at(2);
    if (searchJustSet) {
        OutlineKey.clear(); // opened again even when it is the subject the page was on
        // The page starts at the first hit, and the info line and the file list describe it:
        // its cell is the one selected when the page has loaded.
        AlbumView.PresetCell = 0;
    }
    selectNode(tree, node);
    tvPhoto_Expand(0, node);
    tvPhoto_NodeClick(0, node);
    AlbumView.Pos.SelLevel = QStringLiteral("C");
}

void frmPhoto::OpenOutlineItem(const QString &tag)
{
    NodeKey key;
    ParseNodeKey(tag, key);
    PhotoPos &pos = AlbumView.Pos;
    pos.SelAlbumID = key.AlbumID;
    pos.SelSubjectID = key.SubjectID;
    pos.SelPhotoID = -1;
    pos.SelLevel = key.Level;
    qint16 status = 0;
    QString message;
    GetNodeNames(status, key, pos.AlbumName, pos.SubjectName, message);
    PageModel().openIn(pos.AlbumName.raw(), pos.SubjectName.raw());
    pos.PicNote = false;
    pos.PosValid = true;
    // The page shows no file: no item of it is current, and no cell keeps one.
    PageModel().forgetCells();
    m_mediaShown.clear();
    PageModel().clearCurrent();
    try {
        // Not examined: the page shows what the cursors give.
        (void)get_PhotoRecFiltered(NavFirst, pos, PageRows().RsAlbum, PageRows().RsPhoto);
    } catch (const DbError &) {
    }
    for (int i = 0; i < AlbumView.PicsPerPage; ++i) {
        if (!m_image1->isLoaded(i))
            continue;
        ImageView *image = m_image1->at(i);
        image->setFileName(QString());
        image->setProperty("Tag", QString());
        PlainImage *plain = m_image2->at(i);
        plain->loadPicture(QString());
        plain->setProperty("Tag", QString());
        m_notes->at(i)->clear();
    }
    // The page says why it is empty rather than showing a bare box.
    if (key.Level == QLatin1String("S") && AlbumView.PicsPerPage > 0 && m_image1->isLoaded(0))
        m_image1->at(0)->setEmptyText(QStringLiteral("This subject has no photos or movies"));
    // An album without subjects is titled with its own name.
    if (pos.SubjectName.isEmpty() && key.Level == QLatin1String("A"))
        m_lblTitle->setText(ShownName(pos.AlbumName));
    else
        ShowPageTitle(m_lblTitle, pos.AlbumName, pos.SubjectName);
    m_lblFileName->clear();
}

// ---- the search switch ------------------------------------------------------------------

void frmPhoto::cmdSearch_Click()
{
    m_cmdSearch->setProperty("Tag", QString());
    ToggleSearch();
}

void frmPhoto::ToggleSearch()
{
    if (!m_cmdSearch->property("Tag").toString().isEmpty()) {
        WindowHooks::showForm(QStringLiteral("frmSearch"), this);
        if (RetCode == 1) {
            RetCode = 0;
            return;
        }
        if (AlbumView.SearchOn) {
            m_cmdSearch->setText(searchCaption());
            m_cmdSearch->hide();
            AlbumView.ShowOutline = true;
        } else {
            m_cmdSearch->setProperty("Tag", QString());
        }
        AlbumView.Pos.SelLevel = QStringLiteral("C");
        // The page may stand on a file the search does not take: the outline's next reselection
        // opens the search's first subject, whose first hit the page then shows.
        SearchJustSet = AlbumView.SearchOn;
    }
    if (m_cmdSearch->property("Tag").toString().isEmpty()) {
        // Off as the search dialog's own button turns it off: the stored ticks go too, so the
        // dialog opens with none (texts, dates and numbers stay).
        ClearStoredSearchTicks();
        AlbumView.SearchOn = false;
        SearchJustSet = false;
        SearchFilter &filter = AlbumView.Filter;
        filter.F_DateOn = false;
        filter.F_NotesOn = false;
        filter.F_PicNameOn = false;
        filter.F_AlbNameOn = false;
        filter.F_SeqNoOn = false;
        m_cmdSearch->show();
    }
    m_cmdSearch->setProperty("Tag", QString());
    if (!m_tree[0]->isHidden())
        m_tree[0]->setFocus();
    AlbumView.ShowOutline = true;
    PostViewerCommand(VcApplyOutline);
}

// The outline's selected node clicked again (after a command that may have changed what it
// lists), and the keys back on the selected cell.
void frmPhoto::reselect()
{
    SetSeqCombo(this);
    if (m_tree[0]->isHidden())
        return;
    // The node the outline holds selected is clicked again (listing its files, node images left
    // alone); the view itself stays where it is.
    for (QTreeWidgetItem *node : TreeNodes(m_tree[0])) {
        if (node->isSelected()) {
            TreeNodeClick(OutlineTrees, -2, node);
            break;
        }
    }
    const qint16 selected = AlbumView.SelCell;
    if (selected == -1 || !cellMayTakeFocus())
        return;
    ImageView *image = m_image1->at(selected);
    if (image && image->isVisibleTo(this) && image->isEnabled())
        image->setFocus();
    MediaView *player = m_mp1->at(selected);
    if (player && player->isVisibleTo(this))
        player->setFocus();
}
