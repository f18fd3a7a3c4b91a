// The main command timer Timer1 and the orderly exit: every close request is cancelled and
// handed to the timer, which runs the exit (settings, databases, compaction) or the code other
// windows posted in PendingMainAction.

#include "shell/frmMain.h"

#include "data/AccessCommon.h"
#include "data/AlbumCheck.h"
#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "data/Commands.h"
#include "data/EndProgram.h"
#include "runtime/Global.h"
#include "data/PhotoPage.h"
#include "runtime/Posting.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/media/MediaView.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/SerialWorker.h"
#include "platform/base/Settings.h"
#include "platform/base/Units.h"
#include "shell/AlbumClaim.h"
#include "data/Compaction.h"
#include "shell/StartUpSettings.h"
#include "tree/SubTreeView.h"
#include "viewer/ExternalViewer.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QTimer>

#include <exception>
#include <optional>

namespace {

// A step of the exit whose failure must not stop the exit.
template <typename Step>
void ignoringErrors(Step step)
{
    try {
        step();
    } catch (const std::exception &) {
        // The old value stays; the exit goes on.
    }
}

// The cell's media player while the cell is loaded and its player is meant to show.
MediaView *visiblePlayer(QWidget *window, int cell)
{
    PhotoPage *page = PageOf(window);
    MediaView *player = page ? page->cellPlayer(cell) : nullptr;
    return player && player->isVisibleTo(window) ? player : nullptr;
}

} // namespace

void frmMain::closeEvent(QCloseEvent *event)
{
    DeferClose();
    event->ignore();
}

void frmMain::DeferClose()
{
    ClosingDown = true;
    m_closeRequested = true;
    if (PhotoPage *page = AlbumPage())
        page->pageTimer(PhotoPage::Timer::MediaWatch)->setEnabled(false);
    m_timer1->setEnabled(true);
}

void frmMain::RunPendingMainAction()
{
    m_timer1->setEnabled(false);
    if (m_exitRun)
        return; // the exit has run; the program ends once the compaction is done
    if (ClosingDown || m_closeRequested) {
        // The exit saves what the start read and closes what it opened: a close asked while
        // the start's steps run waits for their end (a few turns of the event loop).
        if (startPending()) {
            m_timer1->setEnabled(true);
            return;
        }
        if (AlbumView.AutoPlayOn || AlbumView.PageLoading) {
            AlbumView.AutoPlayOn = false;
            AlbumView.PageLoading = false;
            if (PhotoPage *page = AlbumPage()) {
                for (PhotoPage::Timer timer :
                     {PhotoPage::Timer::PageStep, PhotoPage::Timer::CellLoader, PhotoPage::Timer::Commands})
                    page->pageTimer(timer)->setEnabled(false);
            }
        }
        m_exitRun = true;
        const bool compact = SaveSettingsAndClose();
        m_closeRequested = false;
        if (compact) {
            // The windows go at once; the files are compacted off the window's thread and the
            // program ends when that is done (the folder stays held meanwhile).
            hideEveryWindow();
            compactDatabases();
            return;
        }
        // The program ends once the events already waiting have run.
        QTimer::singleShot(0, this, [] { EndProgram(); });
        return;
    }
    if (runMainAction(PendingMainAction))
        return;
    if (PickerMode) {
        PendingMainAction = 0;
        return;
    }
    // The default branch keeps the code.
    if (OpenFileListMode)
        WindowHooks::openAlbum();
    else
        StartFullScreenSlideshow();
}

bool frmMain::runMainAction(qint16 code)
{
    // The show settings dialog's live changes run only while it is open over the album.
    const auto liveChange = [](auto change) {
        if (!PickerMode)
            return false;
        change();
        PendingMainAction = 0;
        return true;
    };
    switch (static_cast<MainAction>(code)) {
    case MaMusicFollows:
        if (IsTicked(item(QStringLiteral("Opt_Music"))) != AlbumView.MusicOn)
            ToggleBackgroundMusic();
        PendingMainAction = 0;
        return true;
    case MaFirstShow:
        if (PageRows().RsPhoto && !PageRows().RsPhoto->eof()) {
            SetDisplayStyle(AlbumView.Pos.VwStyleIdx);
        } else {
            // Nothing to show: the page is still loaded, and ends at once, so that what waits
            // for the end of the first page (the first run's scan offer) still comes.
            AlbumView.Pos.PageCmd = PageRedisplay;
            WindowHooks::applyDisplaySize();
        }
        PendingMainAction = 0;
        return true;
    case MaAfterRelayout:
        ApplyFrameColor();
        PendingMainAction = 0;
        return true;
    case MaOrderChanged:
        PendingMainAction = 0;
        SetDisplaySequence(AlbumView.Pos.VwSequence);
        PostViewerCommand(VcReselect);
        return true;
    case MaSortOrder:
        return liveChange([this] {
            const int index = IsTicked(item(QStringLiteral("Vw_SortSeq"), 1)) ? 1 : 0;
            SetTicked(item(QStringLiteral("Vw_SortSeq"), index), false);
            SetDisplaySequence(index);
        });
    case MaStretch:
        return liveChange([this] { FitModeClick(2); });
    case MaBestFit:
        return liveChange([this] { FitModeClick(1); });
    case MaNoFit:
        return liveChange([this] { FitModeClick(0); });
    case MaBackColor:
        return liveChange([this] { ApplyBackColor(); });
    case MaFrameColor:
        return liveChange([this] { ApplyFrameColor(); });
    case MaNotes:
        return liveChange([this] {
            if (AlbumView.NotesOn) {
                Vw_Note_Yes_Click();
            } else {
                ToggleNotes();
                if (AlbumView.NotesOn)
                    Vw_Note_Yes_Click();
            }
        });
    case MaSlideSpeed:
        return liveChange([this] {
            if (DslySpeed == 0)
                DslySpeed = 100;
            int index = -6;
            const float speeds[] = {100, 500, 1000, 2000, 3000, 5000};
            for (int i = 0; i <= 5; ++i) {
                if (DslySpeed == speeds[i])
                    index = i;
            }
            SetSlideSpeed(index);
        });
    case MaVoice:
        return liveChange([this] {
            if (IsTicked(item(QStringLiteral("Opt_Voice"))) != AlbumView.VoiceOn)
                ToggleVoice();
        });
    case MaDisplayStyle:
        return liveChange([this] { SetDisplayStyle(AlbumView.Pos.VwStyleIdx); });
    case MaStretchKeepAspect:
        return liveChange([this] { FitModeClick(3); });
    case MaNotesPosition:
        return liveChange([this] {
            if (AlbumView.NotesOn)
                SetNotesPosition(AlbumView.NotesPos);
        });
    case MaNotesArea:
        return liveChange([this] {
            if (AlbumView.NotesOn)
                SetNotesArea(AlbumView.NotesArea);
        });
    case MaStartShow:
    case MaBusy:
    case MaBusySkipped:
        return false;
    }
    return false;
}

bool frmMain::SaveSettingsAndClose()
{

    // The folder stays ours until the program has ended; a start from now on is told so.
    StopAnsweringOtherStarts();
    QWidget *page = PhotoForm;
    ignoringErrors([] {
        const QString ext = FileExtOf(AlbumView.CurFile);
        if (ext == QLatin1String("RA") || ext == QLatin1String("RM") || ext == QLatin1String("SMI"))
            CloseExternalFile(AlbumView.CurFile);
    });
    for (int i = 0; i < AlbumView.PicsPerPage; ++i) {
        if (MediaView *player = visiblePlayer(page, i)) {
            player->setFileName(QString());
            player->hide();
        }
    }
    saveStartUpSettings();
    for (int i = 0; i < AlbumView.PicsPerPage; ++i) {
        if (MediaView *player = visiblePlayer(page, i))
            player->setFileName(QString());
    }
    ignoringErrors([this] {
        if (IsTicked(item(QStringLiteral("Opt_Music"))))
            ToggleBackgroundMusic();
    });
    ignoringErrors([this] {
        if (AlbumView.AutoPlayOn)
            Ply_AutoPlay_Click(1);
    });
    ignoringErrors([this] {
        if (ItemEnabled(item(QStringLiteral("Win_WAV"))))
            WindowHooks::unloadMusicWindow();
    });

    // A protected album's picture the user copied does not outlive the program on the clipboard
    // (a clipboard manager would keep it).
    ImageView::forgetPrivate();

    // A cut made in the album page's outline and never pasted goes back before the album closes.
    ignoringErrors([this] { PutBackCut(OutlineTrees, AlbumView.UserName, this); });

    qint16 status = 0;
    QString message;
    CloseDatabases(status, message);
    if (IsTicked(item(QStringLiteral("Tol_Convert60")))) {
        ignoringErrors([] {
            OpenDatabases(RetCode, ErrText);
            UpgradeSchema(RetCode, true, ErrText);
            qint16 closeStatus = 0;
            QString closeMessage;
            CloseDatabases(closeStatus, closeMessage);
        });
    }
    CloseQuietly(AlbumView.DbHelp);

    return IsTicked(item(QStringLiteral("Tol_Compact")));
}

void frmMain::hideEveryWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            window->hide();
    }
}

void frmMain::saveStartUpSettings()
{
    using namespace StartUp;
    // Every key in one write of the settings file, on its worker: the window goes at once.
    const SettingsBatch once;
    ignoringErrors([] {
        VideoStartPos.write(double(AlbumView.LastVideoPos));
        VideoStartVol.write(AlbumView.VideoStartVol);
        VideoStartIdx.write(qint16(AlbumView.SelCell < 0 ? 0 : AlbumView.SelCell));
        VideoZoomIdx.write(AlbumView.VideoZoomIdx);
    });
    ignoringErrors([this] {
        DateDMY.write(IsTicked(item(QStringLiteral("Opt_Date_DMY"))));
        BMusic.write(IsTicked(item(QStringLiteral("Opt_Music"))));
        PVoice.write(IsTicked(item(QStringLiteral("Opt_Voice"))));
        BColor.write(AlbumView.BColor);
        const StartUpKey<bool> *shown[] = {&BShowAlbumName, &BShowSubjectName, &BShowToolbar, &StartUp::BFrame};
        for (int i = 0; i <= 3; ++i)
            shown[i]->write(IsTicked(item(QStringLiteral("Opt_Alb_Fle_Tbr_Frame"), i)));
        // The frame's colour and rim are kept from the last exit with the frame shown.
        if (IsTicked(item(QStringLiteral("Opt_Alb_Fle_Tbr_Frame"), 3))) {
            FrameColor.write(AlbumView.FrameColor);
            RimSizeIdx.write(AlbumView.RimSizeIdx);
        }
        WriteVwStyleIdx(AlbumView.Pos.VwStyleIdx);
        VwSequence.write(AlbumView.Pos.VwSequence);
        VwFitting.write(AlbumView.Pos.VwFitting);
    });
    ignoringErrors([this] {
        // "&Other Speed" is never stored: the index read at start stays.
        for (int i = 0; i <= 5; ++i) {
            if (IsTicked(item(QStringLiteral("Ply_Speed"), i))) {
                ::DslySpeedIdx = qint16(i);
                break;
            }
        }
        StartUp::DslySpeedIdx.write(::DslySpeedIdx);
        StartUp::DslySpeed.write(::DslySpeed);
    });
    ignoringErrors([] {
        // The selection saved is the first item of the page on screen.
        Recordset *photo = PageRows().RsPhoto.get();
        Recordset *subject = PageRows().RsAlbum.get();
        if (!photo || !subject || !photo->isOpen() || !subject->isOpen())
            return;
        ignoringErrors([&] {
            if (PageRows().BmPhotoPage)
                photo->setBookmark(*PageRows().BmPhotoPage);
        });
        ignoringErrors([&] {
            if (PageRows().BmAlbumPage)
                subject->setBookmark(*PageRows().BmAlbumPage);
        });
        if (photo->eof() || subject->eof())
            return;
        SelAlbumID.write(qint32(subject->field(QStringLiteral("AlbumID")).toLongLong()));
        SelSubjectID.write(qint32(subject->field(QStringLiteral("SubjectID")).toLongLong()));
        SelPhotoID.write(qint32(photo->field(QStringLiteral("PhotoID")).toLongLong()));
        SelLevel.write(AlbumView.Pos.SelLevel);
    });
    ignoringErrors([] {
        // The picture the page's first cell shows and its size: the next start reads it while
        // its windows are being made (pages of one to eight pictures fitted to their cells),
        // before any password is asked, so never one of a protected album.
        QString picture;
        QString size;
        const ImageView *view = nullptr;
        if (PhotoPage *page = PageOf(PhotoForm))
            view = page->cellPicture(0);
        const PageItem first = PageModel().cell(0);
        if (view && !view->isHidden() && AlbumView.Pos.VwStyleIdx <= 4 && AlbumView.Pos.VwFitting != 0
            && !view->fileName().isEmpty() && !view->shownImageSize().isEmpty()
            && !IsKeptPrivate(first.AlbumID, first.SubjectID, first.Folder.raw(), first.PicName.raw())) {
            picture = view->fileName();
            size = QStringLiteral("%1x%2").arg(view->shownImageSize().width()).arg(view->shownImageSize().height());
            // Its pixels as shown, so that the next start need not decode the file again.
            view->keepForNextStart();
        } else {
            ImageView::forgetForNextStart();
        }
        FirstPicture.write(picture);
        FirstPictureSize.write(size);
    });
    ignoringErrors([this] {
        // A maximized frame lies over the screen's edges: its Top reads below 0, so the next
        // start opens maximized again.
        const TwipRect frame = pixelsToTwips(frameGeometry());
        DTop.write(isMaximized() ? -1.0f : float(frame.Top));
        DLeft.write(float(frame.Left));
        DWidth.write(float(frame.Width));
        DHeight.write(float(frame.Height));
    });
    ignoringErrors([this] {
        NotesOn.write(AlbumView.NotesOn);
        NotesPos.write(AlbumView.NotesPos);
        NotesArea.write(AlbumView.NotesArea);
        NotesFName.write(AlbumView.NotesFName);
        NotesFSize.write(AlbumView.NotesFSize);
        NotesFSType.write(AlbumView.NotesFSType);
        xMargin.write(AlbumView.XMargin);
        LFont.write(IsTicked(item(QStringLiteral("Opt_Font"))));
    });
}

void frmMain::compactDatabases()
{
    QDir::setCurrent(AlbumDir);
    struct File
    {
        QString live;
        QString temp;
        QString backup;
        bool album = false;
    };
    QList<File> files;
    // An album that could only be read this run (a damaged one among them) is not rewritten
    // either.
    if (!AlbumView.ReadOnlyDB)
        files.append({DBName, QStringLiteral("PhotoDB2.MDB"), QStringLiteral("PhotoDB.MD2"), true});
    files.append({QStringLiteral("PhoHlpDB.MDB"), QStringLiteral("PhoHlpDB2.MDB"), QStringLiteral("PhoHlpDB.MD2"), false});
    const QString folder = AlbumDir;
    // A large album takes seconds to copy: the window's thread goes on meanwhile (nothing of
    // ours is on screen any more), and a failure is told before the program ends. No command
    // timer of a window runs meanwhile.
    static std::optional<FormTimer::Hold> ending;
    ending.emplace();
    static SerialWorker compactor(QStringLiteral("compaction"));
    const bool sent = compactor.submit<StepResult>(
        this,
        [folder, files] {
            for (const File &file : files) {
                StepResult compacted = CompactDatabaseFile(folder, file.live, file.temp, file.backup);
                if (!compacted)
                    return compacted;
                // The compacted copy was checked whole before it took the album's place.
                if (file.album)
                    NoteAlbumFileSound(QDir(folder).filePath(file.live));
            }
            return StepResult::success();
        },
        [this](StepResult compacted) {
            ending.reset();
            if (!compacted)
                SystemMsgBox(compacted.text(), windowTitle(), 1, this);
            EndProgram();
        });
    if (!sent) {
        ending.reset();
        EndProgram();
    }
}
