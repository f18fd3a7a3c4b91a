// The show's end: what it leaves for the album, the stop point, and in the screen saver the
// end of the program.

#include "show/frmSSPhoto.h"

#include "data/AccessCommon.h"
#include "data/AlbumGate.h"
#include "data/EndProgram.h"
#include "data/Navigator.h"
#include "data/TextsAndPaths.h"
#include "platform/forms/FormTimer.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/KeyCodes.h"
#include "platform/media/MediaView.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "platform/media/VoicePlayer.h"
#include "show/ShowHooks.h"
#include "show/ShowKeys.h"
#include "viewer/ExternalViewer.h"

#include <QLineEdit>
#include <QLocale>

namespace {

const QString HandOverSection = QStringLiteral("Slideshow");
constexpr int KeyEscape = 27;
constexpr int KeyW = 87;

} // namespace

void frmSSPhoto::EndShow()
{
    // 1
    Timer1->setEnabled(false);
    ShowStopping = true;
    unsetCursor();
    NextPicture.drop();

    // 2: a streaming document's own program goes with the show.
    if (MediaView *player = MP1.at(CurrentCell); player && player->isVisible()) {
        const QString ext = FileExtOf(ShowFileName);
        if (ext == QLatin1String("RA") || ext == QLatin1String("RM") || ext == QLatin1String("SMI"))
            CloseExternalFile(ShowFileName);
        SetTwipGeometry(player, TwipRect{pixelsToTwips(player->x()), pixelsToTwips(player->y()), 30, 30});
        player->setFileName(QString());
    }

    // 3
    if (ShowMusic)
        MMControl2->setCommand(QStringLiteral("Close"));
    if (ShowVoice)
        MMControl1->setCommand(QStringLiteral("Close"));

    // 4: where the show stopped, unless the last cell could not show its item.
    if (PasswordOK || !AskPassword) {
        if (CurrentCell > ItemsPerScreen - 1)
            CurrentCell = qint16(ItemsPerScreen - 1);
        ImageView *last = SImage.at(CurrentCell);
        MediaView *player = MP1.at(CurrentCell);
        if (last && player && player->isVisible())
            last->setFileName(QString());
        const QString shown = last ? last->fileName() : QString();
        if (!shown.contains(QLatin1String("error.jpg"))) {
            // The keys go in one rewrite of the settings, on a worker; the album reads them back
            // at once, and the screen-saver program finds them in the file.
            SettingsBatch once;
            if (SlideFromAlbum) {
                SaveSettings(HandOverSection, {{QStringLiteral("SSAlbumID"), QString::number(ShowAlbumID)},
                                               {QStringLiteral("SSSubjectID"), QString::number(ShowSubjectID)},
                                               {QStringLiteral("SSPhotoID"), QString::number(ShowPhotoID)}});
            }
            if (!shown.isEmpty() && SaveStopPoint && ShowKeys::StartPointIsProtected(ShowAlbumID, ShowSubjectID)) {
                // No name of a protected album goes into the settings, where anyone reads it and
                // the screen saver's settings window shows it: the show's stop point is not kept,
                // and a start point stored there that lies in a protected album goes too.
                if (ShowKeys::StartPointIsProtected(ShowKeys::readLong(ShowSection, QStringLiteral("SSAlbumID"), -1),
                                                    ShowKeys::readLong(ShowSection, QStringLiteral("SSSubjectID"), -1)))
                    SaveSettings(ShowSection, ShowKeys::NoStartPoint());
            } else if (!shown.isEmpty() && SaveStopPoint) {
                SaveSettings(ShowSection, {{QStringLiteral("SSAlbum"), ShowAlbumName},
                                           {QStringLiteral("SSSubject"), ShowSubjectName},
                                           {QStringLiteral("SSFileName"), ShowFileName},
                                           {QStringLiteral("SSAlbumID"), QString::number(ShowAlbumID)},
                                           {QStringLiteral("SSSubjectID"), QString::number(ShowSubjectID)},
                                           {QStringLiteral("SSPhotoID"), QString::number(ShowPhotoID)},
                                           {QStringLiteral("SSAlbumLvl"), ShowLevel},
                                           {QStringLiteral("SSDisplaySeq"), QString::number(ShowSequence)}});
            }
            // A protected album's picture never becomes the wallpaper: that would copy it outside
            // the album and show it to everyone at the desk.
            if (SyncWallpaper && !IsKeptPrivate(ShowAlbumID, ShowSubjectID, QString(), shown))
                ShowHooks::saveWallpaper(1, last);
        }
    }

    // 5: from here nothing may stop the end.
    qint16 status = 0;
    QString message;
    CloseRecordset(status, ShowRsPhoto, message);
    CloseRecordset(status, ShowRsAlbum, message);
    ShowRsPhoto.reset();
    ShowRsAlbum.reset();
    SetPointerShown(true);

    // 6: the screen saver ends with its show.
    if (!SlideFromAlbum) {
        CloseDatabases(RetCode, ErrText);
        EndProgram(0);
    }
}

void frmSSPhoto::EndShowOnInput()
{
    // The movie's position and the keys the show's end saves: one rewrite, on a worker.
    SettingsBatch once;
    // 1: the movie's position, for the album to go on from.
    MediaView *player = MP1.at(CurrentCell);
    if (player && player->isVisible()) {
        SaveSettings(HandOverSection, {{QStringLiteral("VideoPos"), QLocale::c().toString(player->currentPosition())}});
    } else {
        SaveSettings(HandOverSection, {{QStringLiteral("VideoPos"), QStringLiteral("0")}});
        txtCursor->clear();
    }

    // 2
    lblNotes->show();

    if (SlideFromAlbum) {
        // 3
        if (ShowKey == KeyEscape)
            AlbumView.AutoPlayOn = false;
        if (ShowKey == KeyW) {
            if (ShowRunning)
                AlbumView.AutoPlayOn = true;
            ContinueInWindow = true;
        }
        AskPassword = false;
        Unload();
        return;
    }

    // 4
    // A value that is no Boolean leaves the last one.
    if (!SettingExists(ShowSection, QStringLiteral("SSPassword")))
        AskPassword = false;
    else if (const std::optional<bool> ask = ShowKeys::toBoolean(GetSetting(ShowSection, QStringLiteral("SSPassword"))))
        AskPassword = *ask;
    if (!ShowHooks::screenSaverMayEnd(this))
        return;
    ShowStopping = true;
    Unload();
}
