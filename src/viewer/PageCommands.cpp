// The album page's commands: every command posted to the page window, run after the current
// event has ended.

#include "viewer/PageCommands.h"

#include "viewer/frmPhoto.h"

#include "platform/forms/PlainText.h"
#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/AlbumRows.h"
#include "data/Commands.h"
#include "data/RowsWithFiles.h"
#include "runtime/Global.h"
#include "runtime/Posting.h"
#include "data/AlbumPageModel.h"
#include "runtime/MainWindow.h"
#include "data/Navigator.h"
#include "data/NodeKey.h"
#include "runtime/OutsideStart.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageOps.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/picture/PlainImage.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "viewer/CellDisplay.h"
#include "viewer/MainWindowItems.h"
#include "viewer/NotesBox.h"
#include "viewer/PhotoInfo.h"
#include "viewer/PageSettings.h"
#include "tree/SubTreeView.h"
#include "tree/frmDropMenu.h"

#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTextEdit>
#include <QToolBar>
#include <QTreeWidget>

namespace {

const QString StartUp = QStringLiteral("StartUp");

bool shown(const QWidget *control, const QWidget *form)
{
    return control && control->isVisibleTo(form);
}

void setToolbarButtonVisible(int position, bool visible)
{
    if (QToolBar *bar = MainWindowItems::toolbar())
        if (QAction *button = ToolbarButton(bar, position))
            button->setVisible(visible);
}

QString saveErrorDescription(int error)
{
    switch (error) {
    case ImageView::FileAccess:
        return QStringLiteral("Path/File access error");
    case ImageView::InvalidPicture:
        return QStringLiteral("Invalid picture");
    case ImageView::FileNotFound:
        return QStringLiteral("File not found");
    default:
        return QStringLiteral("Error %1").arg(error);
    }
}

} // namespace

int PageCommands::commandCell() const
{
    return AlbumView.SelCell < 0 ? 0 : AlbumView.SelCell;
}

int PageCommands::cellShowing(const PostedCommand &command) const
{
    const AlbumPageModel &model = PageModel();
    if (!command.Item.isValid())
        return commandCell();
    if (command.Cell >= 0 && model.cell(command.Cell).PhotoID == command.Item.PhotoID)
        return command.Cell;
    return model.cellOf(command.Item.PhotoID);
}

bool PageCommands::needCell(const PostedCommand &command, int cell)
{
    if (cell >= 0)
        return true;
    ShowMsg(QStringLiteral("The photo '%1' is no longer on the page; nothing was done.").arg(ShownName(command.Item.PicName)),
            MsgOkOnly, &m_page);
    return false;
}

PageCommands::PageCommands(frmPhoto &page, FormTimer *timer)
    : m_page(page)
    , m_timer4(timer)
{
}

TakenCommand::TakenCommand(PageCommands &commands, const PostedCommand &posted)
    : m_commands(commands)
    , m_posted(posted)
{
    m_commands.m_taken = this;
}

TakenCommand::~TakenCommand()
{
    m_commands.m_taken = nullptr;
}

qint16 PageCommands::running() const
{
    return m_taken ? m_taken->code() : qint16(CmdNone);
}

void PageCommands::takeNext()
{
    AlbumPageModel &model = PageModel();
    // One command at a time, and none while a cell opens its file: the next waits its turn.
    if (m_taken || m_page.m_inCell) {
        if (m_timer4) {
            m_timer4->setInterval(50);
            m_timer4->setEnabled(true);
        }
        return;
    }
    if (!model.hasCommands())
        return;
    {
        // The one place that takes a command, and so says which command runs.
        const TakenCommand taken(*this, model.takeCommand());
        run(taken);
    }
    if (model.hasCommands() && m_timer4)
        m_timer4->setEnabled(true);
}

// One row per cell command: the codes it takes, whether it needs the cell that shows its item
// (refused with a message when the item is no longer on the page), and its action on the cell.
struct PageCommands::CellCommand {
    ViewerCommand first;
    ViewerCommand last;
    bool needsShownCell;
    void (*run)(PageCommands &commands, const TakenCommand &taken, const PageItem &item, int cell, int shownIn);
};

const PageCommands::CellCommand *PageCommands::findCellCommand(qint16 code)
{
    using Taken = const TakenCommand &;
    using Item = const PageItem &;
    static const CellCommand table[] = {
        {VcBrighter, VcDarker, true,
         [](PageCommands &commands, Taken taken, Item, int cell, int) {
             commands.changeBrightness(cell, taken.code() == VcBrighter);
         }},
        {VcRedisplayCell, VcRedisplayCell, true,
         [](PageCommands &commands, Taken, Item item, int cell, int) { commands.redisplayCell(cell, item); }},
        {VcSavePicture, VcSavePicture, true,
         [](PageCommands &commands, Taken, Item item, int cell, int) { commands.savePicture(cell, item); }},
        {VcPhotoDetails, VcPhotoDetails, false,
         [](PageCommands &commands, Taken, Item item, int, int shownIn) {
             // The page names the photo whose details are shown; the cell is selected without
             // the enlarge window a press would open.
             if (shownIn >= 0 && PageModel().currentCell() != shownIn
                 && !commands.m_page.SelectCell(shownIn, frmPhoto::CellChoice::Select))
                 return;
             commands.showDetails(item);
         }},
        {VcCopyPicture, VcCopyPicture, true,
         [](PageCommands &commands, Taken, Item, int cell, int) {
             if (ImageView *image = commands.m_page.m_image1->at(cell))
                 image->ImageCopy();
         }},
        {VcSelectArea, VcSelectArea, true,
         [](PageCommands &commands, Taken, Item, int cell, int) {
             if (ImageView *image = commands.m_page.m_image1->at(cell)) {
                 image->setSelect(true);
                 image->setDragMode(0);
             }
             SystemMsgBox(QStringLiteral("Click and drag the left mouse button over the selected image area, that "
                                         "you want to copy to the clipboard"),
                          QString(), 1, &commands.m_page);
         }},
        {VcZoomIn, VcZoomOther, true,
         [](PageCommands &commands, Taken taken, Item, int cell, int) {
             commands.m_page.ZoomPicture(taken.code() - VcZoomIn, cell);
         }},
        {VcEnlarge, VcEnlarge, false,
         [](PageCommands &commands, Taken, Item item, int, int shownIn) { commands.enlargeCell(shownIn, item); }},
        {VcOriginalPicture, VcOriginalPicture, true,
         [](PageCommands &commands, Taken, Item item, int cell, int) {
             if (!shown(commands.m_page.m_image1->at(cell), &commands.m_page))
                 return;
             PhotoSlot slot;
             LayoutPhotoSlot(slot, qint16(cell));
             slot.KeepPicture = false;
             // The whole path, so the file is found whatever the current folder is.
             slot.PicName = item.isValid() ? item.path() : AbsFromAlbumDir(AlbumView.SelFilePath);
             ShowCellFile(slot);
         }},
        {VcRotate, VcRotate, true, [](PageCommands &commands, Taken, Item, int cell, int) { commands.m_page.RotatePicture(cell); }},
        {VcInvert, VcMirror, true,
         [](PageCommands &commands, Taken taken, Item, int cell, int) {
             commands.m_page.MirrorPicture(taken.code() - VcInvert, cell);
         }},
        // The filters take one code each, from VcFilter to VcFilterLast.
        {VcFilter, VcFilterLast, true,
         [](PageCommands &commands, Taken taken, Item, int cell, int) {
             commands.m_page.FilterPicture(taken.code() - VcFilter, cell);
         }},
        {VcRefreshInfo, VcRefreshInfo, false,
         [](PageCommands &commands, Taken, Item item, int cell, int shownIn) {
             if (item.isValid() && shown(commands.m_page.m_image1->at(cell), &commands.m_page))
                 commands.refreshCellItem(item, shownIn);
         }},
    };
    for (const CellCommand &row : table) {
        if (code >= row.first && code <= row.last)
            return &row;
    }
    return nullptr;
}

void PageCommands::run(const TakenCommand &taken)
{
    const PostedCommand &command = taken.posted();
    const qint16 code = command.Code;
    const PageItem &item = command.Item;
    const int shownIn = cellShowing(command);
    const int cell = shownIn < 0 ? commandCell() : shownIn;
    if (m_timer4) {
        m_timer4->setEnabled(false);
        m_timer4->setInterval(50);
    }
    selectPopupNode(command);
    // What the page's cells show of the item: the picture edits and the cell's own commands
    // act on the cell showing it, and those that need it refuse when it has gone from the page.
    if (const CellCommand *cellCommand = findCellCommand(code)) {
        if (cellCommand->needsShownCell && item.isValid() && !needCell(command, shownIn))
            return;
        cellCommand->run(*this, taken, item, cell, shownIn);
        return;
    }
    if (!runOutlineCommand(taken, cell))
        runWindowCommand(taken, item, cell, shownIn);
}

void PageCommands::selectPopupNode(const PostedCommand &command)
{
    // A tree popup's command works on the node it was chosen on, even when the outline has been
    // refilled since (which names the collection in SelNodeKey and makes new nodes).
    QString popupNode = DropMenu()->takeCommandNode();
    if (!command.Node.isEmpty())
        popupNode = command.Node;
    if (!popupNode.isEmpty()) {
        SelNodeKey = popupNode;
        if (QTreeWidgetItem *node = FirstNodeTagged(m_page.m_tree[0], popupNode))
            OutlineTrees.SelNode[0] = node;
    }
}

bool PageCommands::runOutlineCommand(const TakenCommand &taken, int cell)
{
    switch (static_cast<ViewerCommand>(taken.code())) {
    case VcRebuildOutline:
        if (!AlbumView.SearchOn)
            m_page.m_cmdSearch->hide();
        if (!m_page.m_tree[0]->isHidden())
            m_page.RebuildOutline();
        PostViewerCommand(VcReselect, &m_page);
        break;
    case VcApplyOutline:
        applyOutline(cell);
        break;
    case VcSearch:
        m_page.m_cmdSearch->setProperty("Tag", QStringLiteral("ON"));
        m_page.ToggleSearch();
        break;
    case VcReselect:
        m_page.reselect();
        break;
    case VcOpenNode:
        m_page.tvPhoto_NodeClick(0, OutlineTrees.SelNode[0]);
        break;
    case VcOpenAlbumFromSubject:
        openAlbumFromSubject();
        break;
    case VcCutNode:
        CutCopyNode(1, OutlineTrees, AlbumView.UserName);
        m_page.tvPhoto_NodeClick(0, OutlineTrees.SelNode[0]);
        break;
    case VcCopyNode:
        CutCopyNode(2, OutlineTrees, AlbumView.UserName);
        break;
    case VcPasteNode:
        PasteNode(OutlineTrees, AlbumView.UserName);
        break;
    case VcDeleteNode:
        deleteNode();
        break;
    case VcRenameNode:
        // The node the popup was opened on, wherever the tree's current item stands (opening an
        // album may have made its first subject current).
        if (QTreeWidgetItem *node = OutlineTrees.SelNode[0]; node && IsNodeInTree(m_page.m_tree[0], node))
            m_page.m_tree[0]->editItem(node);
        break;
    case VcNewAlbumNode:
        NewAlbumFromNode(OutlineTrees.SelNode[0]);
        m_page.RebuildOutline();
        break;
    case VcNewAlbumAndAdd:
        newAlbumAndAdd();
        break;
    case VcAddPhotosToNode: {
        if (const StepResult added = AddPhotosToNode(OutlineTrees.SelNode[0]); added.failed())
            ShowMsg(added.message(), MsgOkOnly, &m_page);
        break;
    }
    default:
        return false;
    }
    return true;
}

void PageCommands::refreshCellItem(const PageItem &item, int shownIn)
{
    // The item as its row stands now (a copy may have moved its file).
    const PageItem now = PageItem::fromRow(item.PhotoID);
    if (now.isValid() && shownIn >= 0) {
        PageModel().setCell(shownIn, now);
        if (PageModel().current().PhotoID == now.PhotoID)
            PageModel().setCurrent(now, shownIn);
    }
    m_page.drawCurrentLines();
}

void PageCommands::runWindowCommand(const TakenCommand &taken, const PageItem &item, int cell, int shownIn)
{
    const qint16 code = taken.code();
    MediaView *player = m_page.m_mp1->at(cell);
    switch (static_cast<ViewerCommand>(code)) {
    case VcEmailSelected:
        emailSelected(item);
        break;
    case VcEmailFile:
        WindowHooks::showMailDialog(&m_page);
        break;
    case VcRecordVoice:
        // The note belongs to the item the command was given on.
        if (item.isValid())
            PageModel().handToRecorder(item);
        WindowHooks::openRecorder(true);
        if (shownIn >= 0 && shown(player, &m_page))
            player->Play();
        break;
    case VcWallpaperTile:
    case VcWallpaperCenter:
    case VcWallpaperCover:
        WindowHooks::setWallpaper(code - VcWallpaperTile + 1);
        break;
    case VcWallpaperRemove:
        WindowHooks::setWallpaper(0);
        break;
    case VcAddPhotos:
        addPhotos(item);
        break;
    case VcDeletePhoto:
        m_page.deletePhoto(item);
        break;
    case VcDeleteFile:
        m_page.deletePhotoFile(item);
        break;
    case VcCopyToFolder:
        FormMode = DmCopyNode;
        WindowHooks::showForm(QStringLiteral("frmCopyImages"), &m_page);
        break;
    case VcInstallToCD:
        FormMode = DmCDNode;
        WindowHooks::showForm(QStringLiteral("frmCreateCD"), &m_page);
        break;
    case VcScanPC:
        WindowHooks::showForm(QStringLiteral("frmScanGraphics"), &m_page);
        if (RetCode == 0)
            m_page.RebuildOutline();
        break;
    case VcWebPages:
        startWebPages();
        break;
    case VcKeyMenu: {
        // As key M in the cell last clicked (cell 0 before the first click).
        int key = 77;
        m_page.CellKeyDown(m_page.KeyCell < 0 ? 0 : m_page.KeyCell, key, 2);
        break;
    }
    case VcPasswords:
        WindowHooks::showForm(QStringLiteral("frmPassword"), &m_page);
        leaveClosedItems();
        break;
    case VcNothingLeft:
        m_page.showNothingLeft();
        break;
    default:
        break;
    }
}

// A password set on what the page shows closes it at once: the page shows nothing of it and
// asks for nothing; the outline stays, where a click on it asks for the new password.
void PageCommands::leaveClosedItems()
{
    const auto closed = [](const PageItem &item) {
        return item.isValid() && !IsOpenInRun(item.AlbumID, item.SubjectID);
    };
    bool any = closed(PageModel().current());
    for (int i = 0; !any && i < AlbumView.PicsPerPage; ++i)
        any = PageModel().cellLoaded(i) && closed(PageModel().cell(i));
    if (any) {
        PageModel().clearCurrent();
        m_page.showNothingLeft();
    }
}

// ---- e-mail ----------------------------------------------------------------------------

void PageCommands::emailSelected(const PageItem &item)
{
    MailPhotoID = item.PhotoID;
    PageModel().handOver(item.storedPath().raw());
    FormMode = DmNormal;
    // The hook shows the mail dialog once more when it asks for a retry.
    WindowHooks::showMailDialog(&m_page);
}

void PageCommands::showDetails(const PageItem &item)
{
    // The details dialog reads the row the cursors stand on: the item's own, found by its key.
    QString why;
    if (!item.isValid() || m_page.m_lblFileName->text().isEmpty())
        return;
    if (!AlbumPageModel::reach(item, why)) {
        // The photo the command was given on is named: the page may show another one by now,
        // and asking again would open that one's details.
        while (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        ShowMsg(QStringLiteral("The details of the photo '%1' cannot be shown now (%2).").arg(ShownName(item.PicName), why),
                MsgOkOnly, &m_page);
        return;
    }
    WindowHooks::showForm(QStringLiteral("frmPhotoDetails"), &m_page);
}

// ---- the outline panel -----------------------------------------------------------------

void PageCommands::applyOutline(int cell)
{
    qint32 &margin = AlbumView.XMargin;
    if (AlbumView.ShowOutline) {
        if (margin == 0)
            margin = GetSetting(StartUp, QStringLiteral("xMargin2"), QStringLiteral("3500")).toInt();
        else if (m_page.m_tree[0]->isHidden())
            margin = GetSetting(StartUp, QStringLiteral("xMargin"), QStringLiteral("3500")).toInt();
        if (margin < 1000)
            margin = 1000;
    } else {
        SaveSetting(StartUp, QStringLiteral("xMargin2"), QString::number(margin));
        margin = 0;
    }
    MediaView *player = m_page.m_mp1->at(cell);
    if (margin == 0) {
        AlbumView.VideoStartIdx = qint16(cell);
        AlbumView.ResumeVideoPos = -AlbumView.LastVideoPos;
        m_page.m_tree[0]->hide();
        m_page.m_tree[1]->hide();
        m_page.m_cobTVFile->hide();
        AlbumView.Pos.RelayoutNeeded = true;
        setToolbarButtonVisible(2, true);
        setToolbarButtonVisible(3, false);
    } else {
        if (shown(player, &m_page)) {
            AlbumView.VideoStartIdx = qint16(cell);
            AlbumView.ResumeVideoPos = -float(player->currentPosition());
        }
        m_page.m_tree[0]->show();
        m_page.m_tree[1]->show();
        m_page.m_cobTVFile->show();
        setToolbarButtonVisible(2, false);
        setToolbarButtonVisible(3, true);
        AlbumView.Pos.RelayoutNeeded = true;
    }
    // The command running is VcApplyOutline: the selection opens no enlarge window.
    if (AlbumView.SelCell >= 0)
        m_page.SelectCell(0);
    m_page.m_timer1->setEnabled(true);
}

// ---- brightness, redisplay, save -------------------------------------------------------

void PageCommands::changeBrightness(int cell, bool brighter)
{
    if (brighter) {
        if (m_page.BrightStep < 0)
            m_page.BrightStep = 8;
        m_page.BrightStep = qint16(m_page.BrightStep + 4);
    } else {
        if (m_page.BrightStep > 0)
            m_page.BrightStep = -8;
        m_page.BrightStep = qint16(m_page.BrightStep - 4);
    }
    if (ImageView *image = m_page.m_image1->at(cell)) {
        image->Brightness(m_page.BrightStep);
        image->Refresh();
    }
}

void PageCommands::redisplayCell(int cell, const PageItem &item)
{
    if (FormMode == DmFullScreen) {
        PostViewerCommand(VcEnlarge, &m_page);
        return;
    }
    PhotoSlot slot;
    const auto ticked = [](int index) { return IsTicked(DropMenu()->movieZoomItem(index)); };
    if (ticked(1))
        slot.VideoZoom = 99;
    if (ticked(3))
        slot.VideoZoom = 2;
    if (ticked(4))
        slot.VideoZoom = 3;
    LayoutPhotoSlot(slot, qint16(cell));
    // The whole path, so the file is found whatever the current folder is.
    slot.PicName = item.isValid() ? item.path() : AbsFromAlbumDir(AlbumView.SelFilePath);
    slot.Folder.clear();
    slot.KeepPicture = false;
    slot.StartPos = AlbumView.LastVideoPos;
    ShowCellFile(slot);
    // The notes of the item's own row, wherever the cursors stand.
    QString notes;
    try {
        if (item.isValid())
            notes = PhotoDb().scalar(QStringLiteral("SELECT PicDesc FROM Photo WHERE PhotoID = ?"), {item.PhotoID}).toString();
    } catch (const DbError &) {
    }
    PlaceNotesBox(slot, m_page.m_notes->at(cell), m_page.m_frame->at(cell), notes, AlbumView.NotesPos,
                  AlbumView.NotesOn, RimSize);
    if (AlbumView.PicsPerPage > 1)
        m_page.ShowLocator(cell);
    // A zoom item's index left in FormMode would be read as the mode of the next window.
    FormMode = DmNormal;
}

void PageCommands::savePicture(int cell, const PageItem &item)
{
    ImageView *image = m_page.m_image1->at(cell);
    // Written beside the file on a worker and renamed over it only once complete: a failed save
    // leaves the file as it was. The end is told for the file the command named, while the page
    // and the view live.
    const QString path = item.isValid() ? item.path() : AbsFromAlbumDir(AlbumView.SelFilePath);
    if (image && image->saving()) {
        ShowMsg(QStringLiteral("%1 is still being saved; try again when it is done.").arg(QFileInfo(path).fileName()),
                MsgOkOnly, &m_page);
        return;
    }
    // Written over only as the rule for rows and files allows: never a file that other photos or
    // a pending cut name (their pictures would change too), and one that is not the album's own
    // only after a question naming its place.
    RowsWithFiles::Outside outside = RowsWithFiles::Outside::NotAgreed;
    if (const QString place = RowsWithFiles::outsideText(path); !place.isEmpty() && image) {
        QPointer<frmPhoto> self(&m_page);
        QPointer<ImageView> view(image);
        if (ShowMsg(place + QStringLiteral("\n\nSave the edited picture over it?"), MsgYesNo, &m_page) != 1 || !self || !view)
            return;
        outside = RowsWithFiles::Outside::Agreed;
    }
    if (image) {
        const StepResult may = RowsWithFiles::mayWriteOver(path, item.isValid() ? item.PhotoID : 0, outside);
        if (!may.ok()) {
            ShowMsg(may.text(), MsgOkOnly, &m_page);
            return;
        }
    }
    const int started = image ? image->startSaveOver(path) : int(ImageView::InvalidPicture);
    if (started != 0) {
        reportSave(&m_page, path, started);
        return;
    }
    QObject::connect(
        image, &ImageView::saved, &m_page,
        [page = &m_page, path](const QString &saved, int error) {
            if (saved == path)
                reportSave(page, path, error);
        },
        Qt::SingleShotConnection);
}

void PageCommands::reportSave(QWidget *parent, const QString &path, int error)
{
    if (error == ImageOps::DiskFull) {
        ShowMsg(QStringLiteral("The disk holding %1 is full: %2 could not be saved; the file is as it was.")
                    .arg(QFileInfo(path).absolutePath(), QFileInfo(path).fileName()),
                MsgOkOnly, parent);
    } else if (error != 0) {
        ShowMsg(QStringLiteral("Cannot save image. File may be read only. (") + saveErrorDescription(error)
                    + QStringLiteral(")"),
                MsgOkOnly, parent);
    }
}

// ---- enlarge, add, refresh -------------------------------------------------------------

void PageCommands::enlargeCell(int cell, const PageItem &item)
{
    ImageView *image = cell >= 0 ? m_page.m_image1->at(cell) : nullptr;
    MediaView *player = cell >= 0 ? m_page.m_mp1->at(cell) : nullptr;
    if (shown(player, &m_page) && shown(image, &m_page))
        return;
    bool wasPlaying = false;
    if (shown(player, &m_page)) {
        AlbumView.LastVideoPos = float(player->currentPosition());
        wasPlaying = player->PlayState() == 2;
        player->Stop();
    }
    const QString savedPath = CurPicPath;
    PageModel().handOver(item.isValid() ? FolderFilePath(item.Folder.raw(), item.PicName.raw())
                                        : FolderFilePath(AlbumView.CurFolder, AlbumView.CurFile));
    const int dragMode = image ? image->DragMode() : 0;
    if (image)
        image->setDragMode(0);
    WindowHooks::showForm(QStringLiteral("frmEnlarge"), &m_page);
    if (image)
        image->setDragMode(dragMode);
    AlbumView.VideoZoomIdx = 1;
    SetTicked(DropMenu()->movieZoomItem(1), true);
    FormMode = DmNormal;
    PageModel().handOver(savedPath);
    if (shown(player, &m_page)) {
        player->setCurrentPosition(AlbumView.LastVideoPos);
        if (wasPlaying)
            player->Play();
    }
}

void PageCommands::addPhotos(const PageItem &item)
{
    // Nothing shown yet (an empty collection): there is no subject to add to, so the files go
    // to an album and subject the user names first, as Album > New does.
    if (AlbumView.CurAlbumName->trimmed().isEmpty() || AlbumView.CurSubjectName->trimmed().isEmpty()) {
        if (QAction *newAlbum = MainMenuItem(MainWindow::Item::NewAlbum))
            newAlbum->trigger();
        return;
    }
    FormMode = DmQuickAdd;
    // The subject of the item the command was given on.
    const NodeKey key = item.isValid() ? NodeKey{QStringLiteral("P"), item.AlbumID, item.SubjectID, item.PhotoID, item.PathID}
                                       : AlbumView.CurKey;
    TargetAlbumID = key.AlbumID;
    TargetSubjectID = key.SubjectID;
    TargetPathID = key.PathID;
    TargetPath = item.isValid() ? item.Folder.raw() : AlbumView.CurFolder;
    SetScreenBusy(true);
    TargetAlbum = item.isValid() ? item.AlbumName.raw() : AlbumView.CurAlbumName;
    TargetSubject = item.isValid() ? item.SubjectName.raw() : AlbumView.CurSubjectName;
    WindowHooks::showAddPhoto(&m_page);
}

// ---- the tree popup --------------------------------------------------------------------

void PageCommands::openAlbumFromSubject()
{
    m_page.tvPhoto_NodeClick(0, OutlineTrees.SelNode[0]);
    PhotoPos &pos = AlbumView.Pos;
    if (pos.SelLevel == QLatin1String("S") && m_page.PageEndStatus == 4) {
        pos.SelLevel = QStringLiteral("A");
        m_page.ShowPage();
        return;
    }
    pos.SelLevel = QStringLiteral("A");
    pos.PageCmd = PageRedisplay;
    m_page.ShowPage();
}

void PageCommands::deleteNode()
{
    QTreeWidgetItem *node = OutlineTrees.SelNode[0];
    if (!node)
        return;
    const QString tag = NodeTag(node);
    const QString kind = tag.startsWith(QLatin1Char('A')) ? QStringLiteral("Album") : QStringLiteral("Album Subject");
    if (ShowMsg(QStringLiteral("Are you sure to delete the ") + kind + QStringLiteral(" '") + node->text(0)
                    + QStringLiteral("'?"),
                MsgYesNo, &m_page)
        != 1)
        return;
    DeleteNode(OutlineTrees, 0, 0);
    QTreeWidgetItem *collection = m_page.m_tree[0]->topLevelItem(0);
    if (!collection || collection->childCount() == 0) {
        // The last album went: the page shows the empty collection, not the deleted rows.
        m_page.showNothingLeft();
        return;
    }
    m_page.tvPhoto_NodeClick(0, OutlineTrees.SelNode[0]);
}

void PageCommands::newAlbumAndAdd()
{
    WindowHooks::showForm(QStringLiteral("frmAlbum"), &m_page);
    if (!DlgCancelled) {
        WindowHooks::showAddPhoto(&m_page);
        // The files came from a removable disk: the item's lines are read again, as a command
        // of its own after this one.
        if (!DlgCancelled && FormMode == DmRemovableDisk)
            PostViewerCommand(VcRefreshInfo, &m_page);
    }
    if (!m_page.m_tree[0]->isHidden())
        PostViewerCommand(VcRebuildOutline, &m_page);
}

// ---- web pages -------------------------------------------------------------------------

void PageCommands::startWebPages()
{
    SaveSetting(StartUp, QStringLiteral("WebAlbum"), AlbumView.CurAlbumName);
    SaveSetting(StartUp, QStringLiteral("WebSubject"), AlbumView.CurSubjectName);
    SaveSetting(StartUp, QStringLiteral("WebSelectLevel"), AlbumView.Pos.SelLevel);
    if (!m_page.m_tree[0]->isHidden())
        SaveSetting(StartUp, QStringLiteral("WebSelectLevel"), SelNodeKey.left(1));
    // The generator is our own program beside this one, started without a shell; the album
    // folder is data (folders received from others are opened as albums) and runs nothing.
    StartOutsideProgram(QLatin1String(WebPageGenerator), QString(), QStringLiteral("web page generator"), &m_page);
}
