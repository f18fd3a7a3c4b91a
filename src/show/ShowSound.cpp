/*
 * Plays a picture's voice note on the player passed in, and background music on the show's
 * MMControl2. Starting the music settles the folder, then plays the picture's own file or lists
 * the folder and hands over to the step that advances one row and plays it. The two music
 * functions share the folder name, the list with its current row and the failure count, so the
 * list must be filled before advancing does anything.
 */
#include "show/ShowSound.h"

#include "data/FileKinds.h"
#include "runtime/Global.h"
#include "data/TextsAndPaths.h"
#include "platform/base/PathRules.h"
#include "platform/base/Settings.h"
#include "platform/base/Rounding.h"
#include "platform/media/VoicePlayer.h"
#include "show/frmSSPhoto.h"

#include <QDir>
#include <QListWidget>
#include <QRandomGenerator>

namespace ShowSound {

namespace {

double clockDraw()
{
    return QRandomGenerator::global()->generateDouble();
}

QString defaultMusicDir()
{
    return AlbumDir + QStringLiteral("/MUSIC/");
}

void playFile(VoicePlayer *player, const QString &path)
{
    player->setCommand(QStringLiteral("Close"));
    player->setFileName(path);
    player->setCommand(QStringLiteral("Open"));
    player->setCommand(QStringLiteral("Play"));
}

} // namespace

std::function<double()> randomDraw = clockDraw;

void PlayVoiceNote(frmSSPhoto *show, const QString &picName, VoicePlayer *player)
{
    // Closed before the checks, so the previous picture's note does not run on when this one has
    // none.
    player->setCommand(QStringLiteral("Close"));
    if (!picName.contains(QLatin1Char('.')))
        return;
    const QString note = PathRules::findVoiceNote(AbsFromAlbumDir(show->ShowFolder) + picName);
    if (note.isEmpty())
        return;
    player->setFileName(note);
    player->setCommand(QStringLiteral("Open"));
    player->setCommand(QStringLiteral("Play"));
}

void StartBgMusic(frmSSPhoto *show)
{
    // A reference: the folder settled here stays in AlbumView, where PlayNextBgTrack reads it to
    // build its paths.
    QString &folder = AlbumView.BgMusicDir;
    if (!SlideFromAlbum)
        folder = GetSetting(QStringLiteral("StartUp"), QStringLiteral("BgMusicDir"), defaultMusicDir());
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    if (!QDir(AbsFromAlbumDir(folder)).exists())
        folder = defaultMusicDir();

    if (PhotoMusicFile.isEmpty()) {
        QListWidget *list = show->fileLst1;
        list->clear();
        list->addItems(QDir(AbsFromAlbumDir(folder)).entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
        const int n = list->count();
        if (n == 0)
            return;
        const double r = randomDraw();
        // This is the row before the first track, as PlayNextBgTrack advances first. With n = 4, r
        // = 0.5 gives 1.05, so row 1, and row 2 plays; r = 0 gives -1 and r = 0.99 gives 3, and
        // both lead to row 0.
        list->setCurrentRow(CInt(r * n + 0.05 - 1));
        show->BgTracksFailed = 0;
        PlayNextBgTrack(show, VoicePlayer::Successful);
        return;
    }

    const QString name = AbsFromAlbumDir(PhotoMusicFile);
    // Cleared even if the file is already playing, so the next call without a new one turns to the
    // folder.
    PhotoMusicFile.clear();
    VoicePlayer *player = show->MMControl2;
    if (player->fileName() == name && player->command() == QLatin1String("Play"))
        return;
    show->BgTracksFailed = 0;
    playFile(player, name);
}

void PlayNextBgTrack(frmSSPhoto *show, int notifyCode)
{
    // A track that played to its end, or one that could not be played or stood still (the
    // player gives it up), goes on to the next; a superseded one does not.
    if (ShowStopping || (notifyCode != VoicePlayer::Successful && notifyCode != VoicePlayer::Failure))
        return;
    QListWidget *list = show->fileLst1;
    const int n = list->count();
    if (n == 0)
        return;
    // After a whole round of tracks that failed (no sound output at all) the music rests.
    show->BgTracksFailed = notifyCode == VoicePlayer::Failure ? show->BgTracksFailed + 1 : 0;
    // With 3 files listed, the third failure in a row stops here; a completed track resets the
    // count.
    if (show->BgTracksFailed >= n)
        return;
    const QString folder = AbsFromAlbumDir(AlbumView.BgMusicDir);
    QString path;
    // Skips files that are not sound, for at most one round of the list, so the search ends.
    for (int tries = 0; tries < n; ++tries) {
        const int row = list->currentRow();
        list->setCurrentRow(row < 0 || row >= n - 1 ? 0 : row + 1);
        path = folder + list->currentItem()->text();
        if (IsSoundFile(FileExtOf(path)))
            break;
    }
    playFile(show->MMControl2, path);
}

} // namespace ShowSound
