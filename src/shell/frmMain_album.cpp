// The Album and Edit menus and the toolbar: the album dialogs of other windows shown modal with
// their inputs in the shared globals, the viewer commands posted to the album page window, the
// explorer as the album chooser (OpenAlbum), printing, the address importer, the exit, and the
// toolbar's buttons by the number in their Tag.

#include "shell/frmMain.h"
#include "data/AlbumPageModel.h"

#include "data/Commands.h"
#include "data/FileKinds.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "runtime/OutsideStart.h"
#include "data/PhotoPage.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/Forms.h"
#include "platform/media/MediaView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/PlainText.h"
#include "platform/devices/OutsidePrograms.h"
#include "platform/base/PathRules.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Units.h"
#include "platform/media/VoicePlayer.h"
#include "shell/FormMakers.h"
#include "tree/frmDropMenu.h"
#include "tree/frmSelect.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QToolBar>
#include <QTreeWidget>

namespace {

// The explorer opens this far below the main window's top, in twips.
constexpr qint32 ExplorerTopOffset = 1100;
// The display-size popup opens this far above the bottom of the main window's frame, in twips.
constexpr qint32 SizePopupRaise = 200;

// The window title the address importer shows; the address book waits while it is up.
const QString ImporterTitle = QStringLiteral("Import Address");

// The cell's media player while its cell is loaded and the player is meant to show.
MediaView *visiblePlayer(int cell)
{
    QWidget *window = PhotoForm;
    PhotoPage *page = AlbumPage();
    MediaView *player = page ? page->cellPlayer(cell) : nullptr;
    return player && player->isVisibleTo(window) ? player : nullptr;
}

int selectedCellOrFirst()
{
    return AlbumView.SelCell < 0 ? 0 : AlbumView.SelCell;
}

// The album page window's outline tree is shown.
bool outlineVisible()
{
    PhotoPage *page = AlbumPage();
    if (!page)
        return false;
    return page->outlineTree(0)->isVisibleTo(PhotoForm);
}

} // namespace

// ---- album-changing items ------------------------------------------------------------------

void frmMain::RunAlbumChange(const std::function<bool()> &dialog)
{
    const bool searchWasOn = AlbumView.SearchOn;
    AskSearchOff(this);
    const bool changed = dialog();
    if (searchWasOn || (outlineVisible() && changed))
        PostViewerCommand(VcRebuildOutline);
}

void frmMain::Alb_New_Click()
{
    RunAlbumChange([this] {
        FormMode = DmNormal;
        ShowFormModal(QStringLiteral("frmAlbum"), this);
        if (!DlgCancelled) {
            WindowHooks::showAddPhoto(this);
            RetCode = 0;
        }
        return RetCode == 0;
    });
}

void frmMain::Alb_Del_Click()
{
    RunAlbumChange([this] {
        FormMode = DmDeleteAlbum;
        ShowFormModal(QStringLiteral("frmAlbum"), this);
        return RetCode == 0;
    });
}

void frmMain::Alb_CD_Click()
{
    RunAlbumChange([this] {
        FormMode = DmNormal;
        ShowFormModal(QStringLiteral("frmCreateCD"), this);
        return true;
    });
}

void frmMain::Alb_Copy_Click()
{
    RunAlbumChange([this] {
        FormMode = DmNormal;
        ShowFormModal(QStringLiteral("frmCopyImages"), this);
        return true;
    });
}

void frmMain::Alb_Explorer_Click()
{
    RunAlbumChange([this] {
        ExplorerMode = true;
        OpenAlbum();
        return true;
    });
}

void frmMain::OpenAlbum()
{
    const bool searchWasOn = AlbumView.SearchOn;
    AskSearchOff(this);
    const int cell = selectedCellOrFirst();
    // The explorer asked to open an album while it is up: its own copy and CD dialogs stay.
    if (IsExplorerOpen())
        return;
    CopyImagesForm = NewForm(QStringLiteral("frmCopyImages"), this);
    CreateCDForm = NewForm(QStringLiteral("frmCreateCD"), this);
    PickerMode = false;

    QPointer<frmSelect> explorer = new frmSelect(this);
    SelectForm = explorer.data();
    const TwipRect frame = pixelsToTwips(frameGeometry());
    explorer->move(twipsToPixels(QPoint(frame.Left, frame.Top + ExplorerTopOffset)));

    QPointer<MediaView> player = visiblePlayer(cell);
    int playState = 0;
    if (player) {
        playState = player->PlayState();
        player->Stop();
    }
    // Placed above, not centred on the main window.
    ShowModal(explorer, nullptr);

    delete explorer.data();
    SelectForm = nullptr;
    delete CopyImagesForm.data();
    CopyImagesForm = nullptr;
    delete CreateCDForm.data();
    CreateCDForm = nullptr;

    if (RetCode == 1) {
        if (playState == 2 && player && player == visiblePlayer(cell))
            player->Play();
    } else {
        // The explorer may have changed the display order.
        for (int i = 0; i <= 2; ++i)
            SetTicked(item(QStringLiteral("Vw_SortSeq"), i), false);
        SetTicked(item(QStringLiteral("Vw_SortSeq"), AlbumView.Pos.VwSequence), true);
    }
    if ((RetCode == 0 && AlbumView.XMargin >= 0) || searchWasOn)
        PostViewerCommand(VcRebuildOutline);
    RetCode = 0;
}

// ---- other Album items ---------------------------------------------------------------------

void frmMain::Alb_Print_Click()
{
    // A print dialog open modeless comes to the front; there is only ever one.
    if (QWidget *open = FindForm(QStringLiteral("frmPrint"))) {
        open->showNormal();
        open->raise();
        open->activateWindow();
        return;
    }
    PrintFrameImage = false;
    const QString ext = FileExtOf(AlbumView.CurFile);
    if (IsMovieFile(ext) || IsSoundFile(ext)) {
        // A movie, sound or document prints through its cover picture, when it has one.
        QString folder = AlbumView.CurFolder;
        if (!folder.isEmpty() && !PathRules::isAbsolute(folder))
            folder = PathRules::join(AlbumDir, folder);
        if (PathRules::findCoverPicture(PathRules::join(folder, AlbumView.CurFile)).isEmpty()) {
            // Never a command that does nothing unsaid: the file has no picture to print.
            ShowMsg(QStringLiteral("There is nothing to print for \"%1\": a movie, sound or document prints "
                                   "through its cover picture, and it has none. Attach a picture to it first, or "
                                   "show a photo to print photos.")
                        .arg(ShownName(AlbumView.CurFile)),
                    MsgOkOnly, this);
            return;
        }
        PrintFrameImage = true;
        ShowFormModeless(QStringLiteral("frmPrint"), this);
        return;
    }
    ShowFormModal(QStringLiteral("frmPrint"), this);
}

void frmMain::Alb_Scan_Click()
{
    // A fresh instance each time: the next scan starts anew.
    ShowFormModal(QStringLiteral("frmScanGraphics"), this);
}

void frmMain::Alb_Email_Click()
{
    PageModel().handOver(PathRules::join(AlbumView.CurFolder, AlbumView.CurFile));
    // The same opener as the album page's: a mail program that failed gets one more try, and
    // no later dialog sends by itself.
    WindowHooks::showMailDialog(this);
}

QString frmMain::AddressImporterPath()
{
    // Started from beside the album program, never from the album folder (others may write
    // there).
    return OutsideProgramPath(QStringLiteral("Kindlist"));
}

void frmMain::Alb_Import_Adr_Click()
{
    // It runs on its own; the program does not wait for it.
    StartOutsideProgram(QStringLiteral("Kindlist"), ImporterTitle, QStringLiteral("address importer"), this);
}

void frmMain::Alb_Exit_Click()
{
    AlbumView.MediaBusy = false;
    if (AlbumView.VoiceOn) {
        AlbumView.VoiceOn = false;
        if (PhotoPage *page = AlbumPage())
            page->voicePlayer()->setCommand(QStringLiteral("Close"));
    }
    AlbumView.PageLoading = false;
    AlbumView.MusicOn = false;
    // The ticks of voice and music stay, so the settings saved at exit keep them. The close
    // request is handed to the command timer like any other.
    close();
}

// ---- Edit items ------------------------------------------------------------------------------

void frmMain::Edt_ReScan_Click()
{
    FormMode = DmReplaceFile;
    SetScreenBusy(true);
    WindowHooks::showAddPhoto(this);
    SetScreenBusy(false);
}

void frmMain::Edit_Voice_Click()
{
    WindowHooks::openRecorder(true);
}

// ---- toolbar -------------------------------------------------------------------------------

int frmMain::TagValue(const QString &tag)
{
    qsizetype i = 0;
    while (i < tag.size() && tag.at(i).isSpace())
        ++i;
    int value = 0;
    bool any = false;
    while (i < tag.size() && tag.at(i) >= QLatin1Char('0') && tag.at(i) <= QLatin1Char('9')) {
        if (value < 100000)
            value = value * 10 + (tag.at(i).unicode() - '0');
        any = true;
        ++i;
    }
    return any ? value : 0;
}

void frmMain::RunToolbarButton(QAction *button)
{
    setCursor(Qt::WaitCursor);
    // The pointer comes back whatever the action met.
    struct PointerBack
    {
        frmMain *form;
        ~PointerBack() { form->unsetCursor(); }
    } back{this};

    switch (TagValue(button->property("Tag").toString())) {
    case 1:
        AlbumView.ShowOutline = true;
        PostViewerCommand(VcApplyOutline);
        break;
    case 2:
        AlbumView.ShowOutline = false;
        PostViewerCommand(VcApplyOutline);
        break;
    case 21:
        Alb_New_Click();
        break;
    case 3:
        PostViewerCommand(VcAddPhotos);
        break;
    case 5:
        PostViewerCommand(VcPhotoDetails);
        break;
    case 6:
        WindowHooks::openRecorder(false);
        break;
    case 4:
        Edt_ReScan_Click();
        break;
    case 7:
        ShowFormModeless(QStringLiteral("frmAddress"), this);
        break;
    case 8:
        ShowFormModeless(QStringLiteral("frmDiary"), this);
        break;
    case 18:
        break; // as Alb_Start_Shr: nothing
    case 20:
        PostViewerCommand(VcWebPages);
        break;
    case 14:
        Alb_Print_Click();
        break;
    case 9:
        ShowDisplaySizePopup(button);
        break;
    case 10:
        WindowHooks::setAutoPlay(0);
        break;
    case 11:
        WindowHooks::setAutoPlay(1);
        break;
    case 12:
        PageStep(PagePrevious);
        break;
    case 13:
        PageStep(PageNext);
        break;
    case 19:
        PostViewerCommand(VcSearch);
        break;
    case 16:
        ShowHelpTopic(190, false);
        break;
    default:
        break;
    }
}

void frmMain::ShowDisplaySizePopup(QAction *sizeButton)
{
    if (MediaView *player = visiblePlayer(selectedCellOrFirst())) {
        // The movie resumes where it is once the page has been laid out again.
        AlbumView.VideoStartIdx = 0;
        AlbumView.ResumeVideoPos = -float(player->currentPosition());
    }
    if (PhotoPage *page = AlbumPage())
        page->locator()->hide();
    const TwipRect frame = pixelsToTwips(frameGeometry());
    const QWidget *buttonWidget = m_toolbar->widgetForAction(sizeButton);
    const qint32 buttonLeft = buttonWidget ? pixelsToTwips(buttonWidget->x()) : 0;
    PopupDropMenu(float(frame.Left + buttonLeft), float(frame.Top) + NonClientHeight - SizePopupRaise, 1, this);
}
