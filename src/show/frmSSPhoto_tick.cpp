// The show's tick: one item into the next cell of the screen, and the pace of the next tick.

#include "show/frmSSPhoto.h"

#include "data/AccessCommon.h"
#include "data/AlbumRows.h"
#include "data/Navigator.h"
#include "data/NodeLists.h"
#include "data/TextsAndPaths.h"
#include "platform/picture/EffectView.h"
#include "platform/forms/FormTimer.h"
#include "platform/picture/ImageView.h"
#include "platform/media/MediaView.h"
#include "platform/picture/PlainImage.h"
#include "platform/media/VoicePlayer.h"
#include "show/ShowHooks.h"
#include "viewer/CellDisplay.h"
#include "viewer/ExternalViewer.h"
#include "data/FileKinds.h"
#include "viewer/NotesBox.h"

#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>

#include <cmath>
#include <cstdio>

// The row of the item being shown, read at once.
struct frmSSPhoto::ShowRow
{
    qint32 PathID = 0;
    QVariant PicDesc;
    QVariant Playspeed;
    QVariant BGMusicFile;
    CaptionRow caption;
};

namespace {

double roundTo2(double value)
{
    return std::round(value * 100.0) / 100.0;
}

} // namespace

void frmSSPhoto::ShowNextItem()
{
    // 1
    ShowKey = -2;
    Timer1->setEnabled(false);
    if (ShowStopping) {
        Unload();
        return;
    }
    struct InRoutine
    {
        int &depth;
        explicit InRoutine(int &d) : depth(d) { ++depth; }
        ~InRoutine() { --depth; }
    } inRoutine(m_inRoutine);

    // 2
    if (waitsForPlayingItems())
        return;

    // 3
    PendingMainAction = 0;
    if (CurrentCell == 0)
        MediaOnScreen = false;

    // 4: the current row; without one the show stands still until a key or click.
    ShowRow row;
    if (!readItemRow(row))
        return;
    followReplacedAlbum();
    // Another program (a test, a desktop's idle tool) can follow the show on the standard
    // output when MNEMORA_SHOW_TRACE is set: one line an item, as it is brought in.
    static const bool trace = qEnvironmentVariableIsSet("MNEMORA_SHOW_TRACE");
    if (trace) {
        std::printf("show item %d\n", int(ShowPhotoID));
        std::fflush(stdout);
    }

    // 5: a folder not found keeps the last item's.
    qint16 status = 0;
    QString message;
    GetAlbumPath(status, row.PathID, ShowFolder, message);

    // 6
    if (WaveOutPresent && ShowVoice)
        ShowHooks::playVoiceNote(this, ShowFileName, MMControl1);

    // 7 to 11
    const int cell = CurrentCell;
    const qint32 margin = CellMargin;
    MediaView *player = nullptr;
    QTextEdit *notes = nullptr;
    if (!takeCell(cell, margin, player, notes))
        return;

    // 12: shown when the item's picture comes (below), not before it.
    const QString caption = itemCaption(row);

    // 13
    const QString ext = FileExtOf(ShowFileName);
    ItemPlaying = false;

    // 14
    shareCellWithNotes(row, margin);

    // 15
    const bool transition = EffectsOn && ShowHooks::prepareSlidePicture && ext != QLatin1String("ICO")
                            && ext != QLatin1String("WMF") && !IsMovieFile(ext) && !IsSoundFile(ext);
    if (!(transition ? showWithTransition(cell, caption, player, notes) : showInCell(caption, ext, player)))
        return;

    // 18
    notesWithPicture(cell, row, notes, margin);

    // 19
    const qint32 delay = row.Playspeed.isNull() ? 0 : row.Playspeed.toInt();
    startItemMusic(row);

    // 20 to 24
    moveOnAfterItem(delay);
    ShowDamageLine();
}

bool frmSSPhoto::waitsForPlayingItems()
{
    // The wait rule: a voice note or a cell's movie still playing holds the show.
    const bool voicePlaying = MMControl1->mode() == VoicePlayer::Playing && ShowVoice;
    bool playerPlaying = false;
    for (int i = 0; i < ItemsPerScreen; ++i) {
        const MediaView *player = MP1.at(i);
        if (player && !player->fileName().isEmpty() && player->PlayState() == 2)
            playerPlaying = true;
    }
    if (!ShowTickWaits(voicePlaying, MediaOnScreen, ItemsPerScreen, CurrentCell, playerPlaying))
        return false;
    Timer1->setInterval(ShowWaitMs);
    Timer1->setEnabled(true);
    return true;
}

bool frmSSPhoto::readItemRow(ShowRow &row)
{
    if (m_noItem || !ShowRsPhoto || !ShowRsAlbum)
        return false;
    try {
        const Recordset &photo = *ShowRsPhoto;
        const Recordset &subject = *ShowRsAlbum;
        ShowFileName = photo.field(QStringLiteral("PicName")).toString();
        ShowPhotoID = photo.field(QStringLiteral("PhotoID")).toInt();
        ShowAlbumName = subject.field(QStringLiteral("AlbumName")).toString();
        ShowSubjectName = subject.field(QStringLiteral("SubjectName")).toString();
        ShowAlbumID = photo.field(QStringLiteral("AlbumID")).toInt();
        ShowSubjectID = photo.field(QStringLiteral("SubjectID")).toInt();
        row.PathID = photo.field(QStringLiteral("PathID")).toInt();
        row.PicDesc = photo.field(QStringLiteral("PicDesc"));
        row.Playspeed = photo.field(QStringLiteral("Playspeed"));
        row.BGMusicFile = photo.field(QStringLiteral("BGMusicFile"));
        row.caption.PicDate = storedDate(photo.field(QStringLiteral("PicDate")));
        row.caption.PicTime = storedTime(photo.field(QStringLiteral("PicTime")));
        row.caption.SeqNo = photo.field(QStringLiteral("SeqNo"));
    } catch (const DbError &) {
        return false;
    }
    row.caption.AlbumName = StoredName(ShowAlbumName);
    row.caption.SubjectName = StoredName(ShowSubjectName);
    row.caption.PicName = StoredName(ShowFileName);
    return true;
}

void frmSSPhoto::followReplacedAlbum()
{
    // The album program compacted the album meanwhile and put the new file in its place: the
    // screen saver goes on in the new file, from this item.
    if (ScreenSaverRun && ReopenReplacedDatabases()) {
        const int cell = CurrentCell;
        navigate(NavClose);
        positionShow();
        CurrentCell = cell;
    }
}

bool frmSSPhoto::takeCell(int cell, qint32 margin, MediaView *&player, QTextEdit *&notes)
{
    // 7
    player = MP1.at(cell);
    ImageView *picture = SImage.at(cell);
    PlainImage *plain = Image2.at(cell);
    notes = txtNotes.at(cell);
    if (!player || !picture || !plain || !notes)
        return false;
    ShowSlot.PlainImage = plain;
    ShowSlot.ImageView = picture;
    ShowSlot.MediaView = player;
    player->setFileName(QString());

    // 8
    plain->hide();
    notes->hide();
    ShowSlot.CellRim = ShowRim;

    // 9
    if (EffectsOn)
        ShowSlot.EffectView = FX1.at(cell);
    player->hide();
    ShowSlot.PicName = ShowFileName;
    ShowSlot.Folder = ShowFolder;

    placeSlotInCell(cell, margin);
    return true;
}

void frmSSPhoto::placeSlotInCell(int cell, qint32 margin)
{
    // 10
    ShowSlot.FitMode = ShowStretch ? 2 : 0;
    if (ShowStretch2) {
        ShowSlot.FitMode = 3;
        BestFit = false;
    }

    // 11
    ShowSlot.CellHeight = GridCellHeight - 2 * margin;
    ShowSlot.CellWidth = GridCellWidth - 2 * margin;
    if (ShowStretch) {
        frame.at(cell)->hide();
        ShowSlot.CellTop = GridCellHeight * ShowCellRow(cell, GridColumns);
        ShowSlot.CellLeft = GridCellWidth * ShowCellColumn(cell, GridColumns);
    } else {
        if (BestFit)
            ShowSlot.FitMode = 1;
        const TwipRect cellFrame = m_grid.Frames.value(cell);
        ShowSlot.CellTop = cellFrame.Top + margin;
        ShowSlot.CellLeft = cellFrame.Left + margin;
    }
}

QString frmSSPhoto::itemCaption(const ShowRow &row) const
{
    CaptionParts parts;
    parts.Album = CaptionAlbum;
    parts.FileName = CaptionFileName;
    parts.Date = CaptionDate;
    parts.SeqNo = CaptionSeqNo;
    parts.DateFormat = AlbumView.DateFormat;
    return ShowCaption(parts, row.caption);
}

void frmSSPhoto::shareCellWithNotes(const ShowRow &row, qint32 margin)
{
    // The notes box's share of the cell. Notes are rich text: blanks alone are none.
    const bool hasNotes = !NotesPlainText(row.PicDesc.toString()).trimmed().isEmpty();
    ShowSlot.ResetEffect = false;
    if (hasNotes && NotesShown) {
        const TwipRect share = NotesShare(
            TwipRect{ShowSlot.CellLeft, ShowSlot.CellTop, ShowSlot.CellWidth, ShowSlot.CellHeight}, NotesPosition,
            NotesDivisor, margin);
        ShowSlot.CellLeft = share.Left;
        ShowSlot.CellTop = share.Top;
        ShowSlot.CellWidth = share.Width;
        ShowSlot.CellHeight = share.Height;
        ShowSlot.ResetEffect = true;
    }
}

bool frmSSPhoto::showInCell(const QString &caption, const QString &ext, MediaView *player)
{
    // 16: the cell display path.
    ShowSlot.StartPos = 0;
    if (AlbumView.ResumeVideoPos < 0 && SlideFromAlbum) {
        ShowSlot.StartPos = -AlbumView.ResumeVideoPos;
        AlbumView.ResumeVideoPos = 0;
    }
    if (ShowStopping)
        return false;
    ShowCellFile(ShowSlot);
    showCaptionWith(caption, -1);
    // A file still loading is before its end too.
    if (ShowSlot.MediaShown && player
        && (player->loading() || roundTo2(player->currentPosition()) < roundTo2(player->duration()))) {
        ItemPlaying = true;
        if (IsDocFile(ext) && !IsExternalViewerOpen(ext))
            ItemPlaying = false;
    }
    return true;
}

bool frmSSPhoto::showWithTransition(int cell, const QString &caption, MediaView *player, QTextEdit *notes)
{
    // 17: the transition path.
    ShowSlot.MediaShown = false;
    EffectView *effect = FX1.at(cell);
    if (!(player->y() == 0 && player->x() == 0 && effect && effect->isVisible())) {
        player->setFileName(QString());
        player->setGeometry(0, 0, 0, 0);
    }
    notes->hide();
    ShowHooks::prepareSlidePicture(this, ShowSlot, PatternFile, EffectDelayBase, BestFit);
    // The caption changes with the transition's first frame.
    showCaptionWith(caption, cell);
    parkPointer(QPoint(pixelsToTwips(txtCursor->x()), pixelsToTwips(txtCursor->y())));
    txtCursor->setFocus();
    if (effect && effect->ImageCount() > 0)
        effect->ClearList();
    if (ShowStopping) {
        Timer1->setInterval(ShowWaitMs);
        Timer1->setEnabled(true);
        return false;
    }
    return true;
}

void frmSSPhoto::notesWithPicture(int cell, const ShowRow &row, QTextEdit *notes, qint32 margin)
{
    // The notes box comes with the picture, as the caption does.
    if (!row.PicDesc.isNull()) {
        placeNotesWith(cell, [this, slot = ShowSlot, notesBox = QPointer<QTextEdit>(notes),
                              shape = QPointer<QFrame>(frame.at(cell)), text = row.PicDesc.toString(), margin] {
            if (notesBox && shape)
                PlaceNotesBox(slot, notesBox, shape, text, NotesPosition, NotesShown, qint16(margin));
        });
    } else {
        m_pendingNotes.remove(cell);
    }
}

void frmSSPhoto::startItemMusic(const ShowRow &row)
{
    PhotoMusicFile = row.BGMusicFile.isNull() ? QString() : row.BGMusicFile.toString().trimmed();
    if (!PhotoMusicFile.isEmpty() && WaveOutPresent && ShowMusic && (!SlideFromAlbum || !AlbumView.MusicOn))
        ShowHooks::startBgMusic(this);
}

void frmSSPhoto::moveOnAfterItem(qint32 delay)
{
    // 20
    MoveToNextPhoto();

    // 21
    if (ShowStopping) {
        Timer1->setInterval(ShowWaitMs);
        return;
    }

    // 22
    if (ItemPlaying)
        MediaOnScreen = true;

    // 23
    const NextShowTick next = NextShowTickAfter(CurrentCell, ItemsPerScreen, delay, SecondsPerScreen);
    CurrentCell = next.CurrentCell;
    Timer1->setInterval(next.Interval);
    preloadNextPicture();

    // 24
    if (StartPaused)
        return;
    ShowRunning = true;
    Timer1->setEnabled(true);
}

bool frmSSPhoto::MoveToNextPhoto()
{
    navigate(NavNext);
    if (ShowNavResult == NavAtEnd)
        navigate(NavFirst);
    return ShowNavResult == 0;
}

// The cell record the tick will fill for cell (steps 10, 11 and 14), without touching the
// screen.
PhotoSlot frmSSPhoto::cellSlot(int cell, bool hasNotes) const
{
    PhotoSlot slot = ShowSlot;
    slot.CellRim = ShowRim;
    slot.FitMode = ShowStretch ? 2 : 0;
    const bool bestFit = BestFit && !ShowStretch2;
    if (ShowStretch2)
        slot.FitMode = 3;
    const qint32 m = CellMargin;
    slot.CellHeight = GridCellHeight - 2 * m;
    slot.CellWidth = GridCellWidth - 2 * m;
    if (ShowStretch) {
        slot.CellTop = GridCellHeight * ShowCellRow(cell, GridColumns);
        slot.CellLeft = GridCellWidth * ShowCellColumn(cell, GridColumns);
    } else {
        if (bestFit)
            slot.FitMode = 1;
        const TwipRect cellFrame = m_grid.Frames.value(cell);
        slot.CellTop = cellFrame.Top + m;
        slot.CellLeft = cellFrame.Left + m;
    }
    slot.ResetEffect = false;
    if (hasNotes && NotesShown) {
        const TwipRect share = NotesShare(TwipRect{slot.CellLeft, slot.CellTop, slot.CellWidth, slot.CellHeight},
                                          NotesPosition, NotesDivisor, m);
        slot.CellLeft = share.Left;
        slot.CellTop = share.Top;
        slot.CellWidth = share.Width;
        slot.CellHeight = share.Height;
        slot.ResetEffect = true;
    }
    return slot;
}

// The navigator stands on the next item: its picture is decoded on the thread pool, at the size
// its cell will show it, while this one is on screen. The database is read here, on this thread.
void frmSSPhoto::preloadNextPicture()
{
    NextPicture.drop();
    if (!EffectsOn || ShowStopping || m_noItem || !ShowRsPhoto || !ShowHooks::prepareSlidePicture)
        return;
    QString picName;
    qint32 photoID = 0;
    qint32 pathID = 0;
    QVariant picDesc;
    try {
        const Recordset &photo = *ShowRsPhoto;
        if (photo.eof() || photo.bof())
            return;
        picName = photo.field(QStringLiteral("PicName")).toString();
        photoID = photo.field(QStringLiteral("PhotoID")).toInt();
        pathID = photo.field(QStringLiteral("PathID")).toInt();
        picDesc = photo.field(QStringLiteral("PicDesc"));
    } catch (const DbError &) {
        return;
    }
    const QString ext = FileExtOf(picName);
    if (ext == QLatin1String("ICO") || ext == QLatin1String("WMF") || IsMovieFile(ext) || IsSoundFile(ext))
        return;
    // A folder not found keeps the last item's, as the tick does.
    QString folder = ShowFolder;
    qint16 status = 0;
    QString message;
    GetAlbumPath(status, pathID, folder, message);
    PhotoSlot slot = cellSlot(CurrentCell, !NotesPlainText(picDesc.toString()).trimmed().isEmpty());
    slot.PicName = picName;
    slot.Folder = folder;
    // Asked for at the next tick (set before this), unless the show stands paused.
    const int due = StartPaused ? -1 : Timer1->interval();
    StartSlidePreload(NextPicture, photoID, slot, PatternFile, BestFit && !ShowStretch2, due);
}
