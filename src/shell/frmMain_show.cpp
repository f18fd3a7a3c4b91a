// The full-screen show and its settings dialog over the album: the page window's players are
// released, the show or the dialog runs modal with the page window disabled, and afterwards the
// album follows the photo at which the show stopped.

#include "shell/frmMain.h"

#include "data/AlbumRows.h"
#include "runtime/FormRuntime.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "data/PhotoPage.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/forms/MenuItems.h"
#include "platform/base/Settings.h"
#include "platform/media/VoicePlayer.h"
#include "shell/FormMakers.h"
#include "shell/StartUpSettings.h"
#include "viewer/ExternalViewer.h"
#include "data/FileKinds.h"

#include <QAction>
#include <QImage>
#include <QPointer>

#include <optional>

namespace {

const QString ShowSection = QStringLiteral("Slideshow");

// The cell's player; nullptr without a page or for a cell the page has not loaded.
MediaView *player(QWidget *window, int cell)
{
    PhotoPage *page = PageOf(window);
    return page ? page->cellPlayer(cell) : nullptr;
}

bool shows(QWidget *control, QWidget *page)
{
    return control && control->isVisibleTo(page);
}

// A whole number the show left in its section; nothing when the key is missing or holds
// something else.
std::optional<qint32> showId(const QString &key)
{
    if (!SettingExists(ShowSection, key))
        return std::nullopt;
    return StartUpConvert::toInt32(GetSetting(ShowSection, key));
}

} // namespace

void frmMain::ShowSlideshowWindow()
{
    ShowStopping = false;
    QPointer<QWidget> page = PhotoForm.data();
    if (page) {
        if (PhotoPage *album = PageOf(page))
            album->voicePlayer()->setCommand(QStringLiteral("Close"));
        page->setEnabled(false);
    }
    if (PickerMode) {
        QPointer<QWidget> settings = NewForm(QStringLiteral("frmSSSettings"), this);
        SSSettingsForm = settings;
        ShowModal(settings, this);
        delete settings.data();
        SSSettingsForm = nullptr;
    } else {
        ShowFormModal(QStringLiteral("frmSSPhoto"), this);
    }
    if (page) {
        page->setEnabled(true);
        page->setFocus();
    }
}

void frmMain::Slide_Settings_Click()
{
    AskSearchOff(this);
    PickerMode = true;
    SlideFromAlbum = true;
    ShowSlideshowWindow();
    PendingMainAction = MaMusicFollows;
    PickerMode = false;
    SlideFromAlbum = false;
    // The music tick follows the switch the dialog may have changed.
    m_timer1->setEnabled(true);
}

void frmMain::StartFullScreenSlideshow()
{
    QWidget *page = PhotoForm;
    const qint16 cell = AlbumView.SelCell < 0 ? 0 : AlbumView.SelCell;
    LastCellSelected = cell == AlbumView.PicsPerPage - 1;

    if (page) {
        if (shows(player(page, cell), page))
            AlbumView.ResumeVideoPos = -float(player(page, cell)->currentPosition());
        for (int i = 0; i < AlbumView.PicsPerPage; ++i) {
            MediaView *cellPlayer = player(page, i);
            if (!shows(cellPlayer, page))
                continue;
            cellPlayer->setFileName(QString());
            cellPlayer->setProperty("Tag", QStringLiteral("@"));
            cellPlayer->hide();
        }
    }

    const QString ext = FileExtOf(AlbumView.CurFile);
    if (ext == QLatin1String("RM") || ext == QLatin1String("RA") || ext == QLatin1String("SMI"))
        CloseExternalFile(AlbumView.CurFile);
    if (IsMovieFile(ext) || IsSoundFile(ext)) {
        if (IsTicked(item(QStringLiteral("Opt_Music"))))
            ToggleBackgroundMusic();
        if (MediaView *shown = player(page, cell))
            shown->Stop();
    }

    // Auto play stops in full, so its items and buttons no longer say it runs.
    if (AlbumView.AutoPlayOn)
        WindowHooks::setAutoPlay(1);
    AlbumView.PageLoading = false;
    AlbumView.AutoPlayOn = false;
    PickerMode = false;
    SlideFromAlbum = true;
    ShowSlideshowWindow();
    SlideFromAlbum = false;

    AlbumView.VideoStartIdx = cell;
    const MediaView *stopped = player(page, cell);
    if (stopped && stopped->property("Tag").toString() == QLatin1String("@")) {
        const std::optional<float> position = StartUpConvert::toSingle(GetSetting(ShowSection, QStringLiteral("VideoPos")));
        AlbumView.ResumeVideoPos = -position.value_or(0);
    }

    const std::optional<qint16> sameAlbum =
        StartUpConvert::toInt16(GetSetting(QStringLiteral("Settings"), QStringLiteral("SSSameAlbum"), QStringLiteral("1")));
    const bool follow = sameAlbum.value_or(1) != 0 || ContinueInWindow;
    if (!follow)
        return;

    if (PhotoPage *album = PageOf(page)) {
        ImageView *picture = album->cellPicture(cell);
        if (shows(picture, page)) {
            picture->hide();
            picture->setPicture(QImage());
        }
    }

    // A show that stopped before any photo leaves no ids: the album stays where it was.
    const std::optional<qint32> albumID = showId(QStringLiteral("SSAlbumID"));
    const std::optional<qint32> subjectID = showId(QStringLiteral("SSSubjectID"));
    const std::optional<qint32> photoID = showId(QStringLiteral("SSPhotoID"));
    if (albumID && subjectID && photoID) {
        PhotoPos &pos = AlbumView.Pos;
        pos.SelAlbumID = *albumID;
        pos.SelSubjectID = *subjectID;
        pos.SelPhotoID = *photoID;
        NodeKey key;
        key.Level = pos.SelLevel;
        key.AlbumID = *albumID;
        key.SubjectID = *subjectID;
        key.PhotoID = *photoID;
        key.PathID = 0;
        LayoutKeepsOutline = true;
        pos.PosValid = true;
        AlbumView.SelCell = 0;
        pos.PageCmd = PageRedisplay;
        qint16 status = 0;
        QString message;
        LocatePhoto(status, key, pos.AlbumName, pos.SubjectName, pos.PicName, pos.PicDate, pos.PicTime, message);
        if (status == 0) {
            if (PhotoPage *album = PageOf(page))
                album->pageTimer(PhotoPage::Timer::PageStep)->setInterval(100);
            // A failure with words is shown by the step itself.
            (void)GotoPhotoRec(AlbumView, true);
        }
    }

    if (!AlbumView.AutoPlayOn)
        ContinueInWindow = false;
    if (ContinueInWindow) {
        ContinueInWindow = false;
        WindowHooks::setAutoPlay(0);
    }
}
