// The show's load: its section, start point, settings and display choices.

#include "show/frmSSPhoto.h"

#include "data/AccessCommon.h"
#include "runtime/MainWindow.h"
#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "data/Navigator.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/MenuItems.h"
#include "show/ShowHooks.h"
#include "show/ShowKeys.h"
#include "tree/frmDropMenu.h"

#include <QAction>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QScreen>

#include <optional>

using namespace ShowKeys;

namespace {

// Prepares a picture show before its first tick: it picks the settings section, finds the start
// point, reads the display choices and lays out the screen. Settings come either from the album
// page's live state or from the stored show section, and m_albumMode decides which. The start
// point goes into PickPos, which navigate() hands to the navigator together with the show's two
// cursors; the ticks later step on from there. A show without a usable item is marked by m_noItem
// and still opens, with a line of text instead of a picture.
const QString SettingsSection = QStringLiteral("Settings");

// The popup window's movie zoom item; unticked while no popup window is loaded (as in the
// screen saver).
bool MovieZoomTicked(int index)
{
    const frmDropMenu *menu = LoadedDropMenu();
    return menu && IsTicked(menu->movieZoomItem(index));
}

// True when at least one of the five search conditions is on. positionShow() uses it to decide
// whether a row taken straight from the cursors must still be checked by the navigator.
bool anySearchOn(const SearchFilter &f)
{
    return f.F_DateOn || f.F_NotesOn || f.F_PicNameOn || f.F_AlbNameOn || f.F_SeqNoOn;
}

} // namespace

// The steps build on each other: the section must be known before its keys are read, the start
// point before positionShow(), and the display choices before the date format, back colour and
// music, which depend on them. m_noItem, set while positioning, is read only near the end.
void frmSSPhoto::LoadShow()
{
    // 1
    PhotoMusicFile.clear();
    // A stop asked for before the load ends it here, with nothing but the photo's music file
    // cleared.
    if (ShowStopping)
        return;
    ShowStopping = false;
    ShowKey = -1;

    // 2
    TwipsPerPixel = measureTwipsPerPixel(this);
    setCursor(Qt::ArrowCursor);

    // 3, 4
    const qint16 sameAlbum = readInt(SettingsSection, QStringLiteral("SSSameAlbum"), 1);
    const qint16 sameSS = readInt(SettingsSection, QStringLiteral("SSSameSS"), 1);
    ShowSlot.VideoZoom = 1;
    // A slide show has its own section only when SSSameSS is not 1. As the default is 1, a show
    // from the album with no such key reads "ScreenSaver".
    ShowSection = SlideFromAlbum && sameSS != 1 ? QStringLiteral("SlideShow") : QStringLiteral("ScreenSaver");
    // Continuing in the window forces the album's live choices, even when SSSameAlbum is 0.
    m_albumMode = SlideFromAlbum && (sameAlbum == 1 || ContinueInWindow);

    // 5: the screen saver checks album passwords itself, kept by the page model as the album's are.
    if (ScreenSaverRun) {
        const StepResult read = ReadRunPasswords();
        if (read.failed()) {
            // Nobody is there to answer a box: the show goes on, and with the list unread nothing
            // that a password may protect is shown. The log says why.
            qWarning("The album's passwords could not be read (%s): nothing a password may protect is shown.",
                     qUtf8Printable(read.message()));
        } else {
            PhotoForm = this;
        }
    }

    // 6
    SaveStopPoint = readBool(ShowSection, QStringLiteral("SSDsplyLastPic"), true);
    SyncWallpaper = readBool(ShowSection, QStringLiteral("SSSynWpaper"), false);
    AskPassword = readBool(ShowSection, QStringLiteral("SSPassword"), false);
    EffectsOn = readBool(ShowSection, QStringLiteral("SSEffect"), false);
    PatternFile = readText(ShowSection, QStringLiteral("SSPatternFile"), QString());
    bool patternOn = readBool(ShowSection, QStringLiteral("SSOptPattern"), false);
    // The style index is the sum of two stored parts, so 0 and 4 give 4. In album mode
    // readAlbumChoices() replaces it later.
    ShowStyleIdx = qint16(readInt(ShowSection, QStringLiteral("VwSizeIdx2"), 0)
                          + readInt(ShowSection, QStringLiteral("VwSizeIdx3"), 0));
    if (!PatternFile.isEmpty())
        PatternFile = AbsFromAlbumDir(PatternFile);
    // Tested after the path is made absolute. From step 6 on, a non-empty PatternFile means that
    // the option is on and the file was found, so later code needs no separate flag.
    if (!FileExists(PatternFile)) {
        PatternFile.clear();
        patternOn = false;
    }
    if (!patternOn)
        PatternFile.clear();

    // 7: the start point.
    if (m_albumMode) {
        // The start is either the page's own item or the current one. Names and IDs must come from
        // the same source, because positionShow() copies both into PickPos.
        if (LastCellSelected) {
            ShowAlbumName = AlbumView.PageAlbumName;
            ShowSubjectName = AlbumView.PageSubjectName;
            ShowFileName = AlbumView.PagePicName;
            ShowAlbumID = AlbumView.PageAlbumID;
            ShowSubjectID = AlbumView.PageSubjectID;
            ShowPhotoID = AlbumView.PagePhotoID;
        } else {
            ShowAlbumName = AlbumView.CurAlbumName;
            ShowSubjectName = AlbumView.CurSubjectName;
            ShowFileName = AlbumView.CurFile;
            ShowAlbumID = AlbumView.Pos.SelAlbumID;
            ShowSubjectID = AlbumView.Pos.SelSubjectID;
            ShowPhotoID = AlbumView.Pos.SelPhotoID;
        }
        ShowLevel = AlbumView.Pos.SelLevel;
        ShowSequence = AlbumView.Pos.VwSequence;
    } else {
        ShowAlbumName = readText(ShowSection, QStringLiteral("SSAlbum"), QString());
        ShowSubjectName = readText(ShowSection, QStringLiteral("SSSubject"), QString());
        ShowFileName = readText(ShowSection, QStringLiteral("SSFileName"), QString());
        ShowAlbumID = readLong(ShowSection, QStringLiteral("SSAlbumID"), -1);
        ShowSubjectID = readLong(ShowSection, QStringLiteral("SSSubjectID"), -1);
        ShowPhotoID = readLong(ShowSection, QStringLiteral("SSPhotoID"), -1);
        // Started from the album on the subject it shows: the show starts at its current file.
        if (SlideFromAlbum && ShowAlbumID == AlbumView.Pos.SelAlbumID && ShowSubjectID == AlbumView.Pos.SelSubjectID)
            ShowPhotoID = AlbumView.Pos.SelPhotoID;
        ShowSequence = readInt(ShowSection, QStringLiteral("SSDisplaySeq"), 0);
        ShowLevel = readText(ShowSection, QStringLiteral("SSAlbumLvl"), QString());
        // In a screen saver run the shared album position takes over the section's level; a slide
        // show leaves the album page's level as it is.
        if (ScreenSaverRun)
            AlbumView.Pos.SelLevel = ShowLevel;
        AlbumView.VideoStartVol = readLong(ShowSection, QStringLiteral("VideoStartVol"), 0);
        AlbumView.RimSizeIdx = readInt(ShowSection, QStringLiteral("RimSizeIdx"), 1);
    }

    // 8
    positionShow();

    // 9
    ShowEffectNo = readInt(ShowSection, QStringLiteral("SSEffectNo"), 0);
    EffectDelayBase = 15;
    static constexpr qint16 rims[] = {60, 100, 250, 500, 750, 1000};
    // The test keeps the index inside the six entries: index 2 gives 250, while -1 or 6 leaves
    // RimSize at its earlier value.
    if (AlbumView.RimSizeIdx >= 0 && AlbumView.RimSizeIdx <= 5)
        RimSize = rims[AlbumView.RimSizeIdx];
    ShowRim = RimSize;

    // 10
    if (m_albumMode)
        readAlbumChoices();
    else
        readOwnChoices();

    // 11
    AlbumView.DateFormat = ShowDateDMY ? QStringLiteral("dd.mm.yyyy") : QStringLiteral("mmmm dd, yyyy");
    // With style 0 and frame colour 0 the back colour becomes 0 too, overriding the one just set
    // in step 10, so this has to follow it.
    if (ShowStyleIdx == 0 && ShowFrameColor == 0)
        setBackColor(0);

    // 13: music. (The voice player needs no setting made before it plays.)
    if (!FolderExists(AlbumView.BgMusicDir))
        ShowMusic = false;
    if (WaveOutPresent && ShowMusic && (!SlideFromAlbum || !AlbumView.MusicOn))
        ShowHooks::startBgMusic(this);
    // The tick's wait rule looks at ShowVoice without asking for a wave device, so the flag itself
    // must be off when there is none.
    if (!WaveOutPresent) {
        ShowMusic = false;
        ShowVoice = false;
    }

    // 14
    MediaOnScreen = false;
    update();
    FirstActivation = true;
    ShowStopping = false;
    LayoutShowScreen();
    if (m_noItem) {
        // Across the screen the show covers, its line in the middle.
        const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        lblNoPictures->setGeometry(QRect(QPoint(0, 0), screen ? screen->geometry().size() : size()));
        lblNoPictures->show();
    } else {
        lblNoPictures->hide();
    }
    ShowDamageLine();
    ShowKey = -1;
    StartPaused = false;
    ShowRunning = false;
    // StartPaused does not hold back the first item: the tick shows it and sets the interval, but
    // leaves the timer off, so the show stands on that item.
    if (ContinueInWindow && !AutoPlayWasOn)
        StartPaused = true;
}

// Called at load and again after each completed tick, so damage met while later rows are read is
// reported as well. Without an open album database, or without damage, it does nothing.
void frmSSPhoto::ShowDamageLine()
{
    const QString damage = AlbumView.DbPhoto ? AlbumView.DbPhoto->damageReadAround() : QString();
    if (damage.isEmpty())
        return;
    // The text and place are set only while the label is hidden. Once it is up, later calls just
    // raise it.
    if (lblDamage->isHidden()) {
        lblDamage->setText(damage + QStringLiteral(" Only the pictures that can still be read are shown."));
        const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        const QRect area(QPoint(0, 0), screen ? screen->geometry().size() : size());
        const int height = 3 * lblDamage->fontMetrics().lineSpacing();
        // QRect's bottom() is the last row inside the area, hence the + 1. On a screen 1080 high
        // with a line spacing of 20, height is 60 and the label starts at 1079 + 1 - 60 = 1020,
        // ending flush with the edge.
        lblDamage->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
        lblDamage->show();
    }
    // Above the cells, which each item raises.
    lblDamage->raise();
}

// Album mode: the album page's live choices.
void frmSSPhoto::readAlbumChoices()
{
    ShowMusic = AlbumView.MusicOn;
    ShowVoice = AlbumView.VoiceOn;
    ShowFrameColor = AlbumView.FrameColor;
    setBackColor(AlbumView.BColor);
    // Each known value sets one flag, and the tick turns the flags back into the same numbers for
    // ShowSlot.FitMode: 2 for ShowStretch, 3 for ShowStretch2, 1 for BestFit, and 0 when none of
    // these is set.
    switch (AlbumView.Pos.VwFitting) {
    case 2:
        ShowStretch = true;
        // Drops the pattern that step 6 may have accepted, so this must run after that step.
        PatternFile.clear();
        break;
    case 3:
        ShowStretch2 = true;
        break;
    case 0:
        ShowActual = true;
        break;
    case 1:
        BestFit = true;
        break;
    default:
        break;
    }
    NotesShown = AlbumView.NotesOn;
    // Position and divisor are taken over only when notes are shown; the tick divides a cell only
    // if NotesShown is set.
    if (NotesShown) {
        NotesPosition = AlbumView.NotesPos;
        NotesDivisor = AlbumView.NotesArea;
    }
    CaptionAlbum = MainMenuItemTicked(MainWindow::ItemArray::ShowOptions, 0);
    // One menu tick governs three caption parts together: file name, date and sequence number.
    const bool fileDetails = MainMenuItemTicked(MainWindow::ItemArray::ShowOptions, 1);
    CaptionFileName = fileDetails;
    CaptionDate = fileDetails;
    CaptionSeqNo = fileDetails;
    // The album keeps its pace in milliseconds, the show in seconds. The float divisor keeps the
    // fraction: 2500 becomes 2.5, not 2.
    SecondsPerScreen = DslySpeed / 1000.0f;
    ShowSlot.VideoZoom = 1;
    // The tests run in order and a later tick wins: item 4 overrides item 3, which overrides item
    // 1. With none ticked, or no popup window loaded, the zoom stays 1.
    if (MovieZoomTicked(1))
        ShowSlot.VideoZoom = 99;
    if (MovieZoomTicked(3))
        ShowSlot.VideoZoom = 2;
    if (MovieZoomTicked(4))
        ShowSlot.VideoZoom = 3;
    ShowDateDMY = MainMenuItemTicked(MainWindow::Item::DateDMY);
    ShowStyleIdx = AlbumView.Pos.VwStyleIdx;
}

// Own-settings mode: the show section's keys.
void frmSSPhoto::readOwnChoices()
{
    const QString &s = ShowSection;
    ShowMusic = readBool(s, QStringLiteral("SSBgMusic"), false);
    ShowVoice = readBool(s, QStringLiteral("SSVoice"), false);
    ShowFrameColor = readLong(s, QStringLiteral("SSBgFColor"), 33023);
    setBackColor(readLong(s, QStringLiteral("SSBgColor"), 16744448));
    ShowStretch = readBool(s, QStringLiteral("SSStretch"), false);
    ShowStretch2 = readBool(s, QStringLiteral("SSStretch2"), false);
    ShowActual = readBool(s, QStringLiteral("SSActual"), false);
    BestFit = !ShowStretch && !ShowStretch2 && !ShowActual;
    // A missing SSFitting key counts as "Best Fitting" and turns BestFit on beside a stored
    // stretch flag. The tick settles that: ShowStretch is handled without looking at BestFit, and
    // ShowStretch2 clears it.
    if (readText(s, QStringLiteral("SSFitting"), QStringLiteral("Best Fitting")) == QLatin1String("Best Fitting"))
        BestFit = true;
    NotesShown = readBool(s, QStringLiteral("SSDsplNotes"), true);
    // The stored position counts from one lower than the show's: the default 1 becomes 2.
    NotesPosition = qint16(readInt(s, QStringLiteral("SSDsplPos"), 1) + 1);
    NotesDivisor = readInt(s, QStringLiteral("SSDsplSize2"), 4);
    SecondsPerScreen = readSingle(s, QStringLiteral("SSDsplySpeed"), 2);
    CaptionAlbum = readBool(s, QStringLiteral("SSDsplAlbum"), false);
    CaptionFileName = readBool(s, QStringLiteral("SSDsplFname"), false);
    CaptionDate = readBool(s, QStringLiteral("SSDsplDate"), false);
    CaptionSeqNo = readBool(s, QStringLiteral("SSDsplSeqNo"), false);
    ShowDateDMY = readBool(s, QStringLiteral("DateDMY"), false);
    ShowSlot.VideoZoom = readInt(s, QStringLiteral("VideoZoomIdx"), 3);
}

// The navigator of the show's own cursors; an engine error comes back as its status.
void frmSSPhoto::navigate(qint16 action)
{
    // The screen saver's show runs with nobody there to answer: a protected album is passed by,
    // never asked for.
    std::optional<AskNobody> unattended;
    // The guard lives until the function returns, so it covers the navigator call below. A show
    // started from the album does not get it.
    if (ScreenSaverRun && !SlideFromAlbum)
        unattended.emplace();
    try {
        const StepResult moved = get_PhotoRecFiltered(action, PickPos, ShowRsAlbum, ShowRsPhoto);
        ShowNavResult = static_cast<qint16>(moved.number());
        // An empty message leaves the earlier text in place, so ShowNavErrText means something
        // only when ShowNavResult reports a failure.
        if (!moved.message().isEmpty())
            ShowNavErrText = moved.message();
    } catch (const DbError &e) {
        SetDbError(ShowNavResult, ShowNavErrText, e);
    }
}

// Puts the show's cursors on its start point. When even the reopened scope gives no item (no
// rows, or none the search and the passwords let through) the show has none: it opens, shows
// nothing and ends on the first key or click.
void frmSSPhoto::positionShow()
{
    // Filling starts again at the first cell. followReplacedAlbum() calls this in mid-show and
    // therefore saves and restores CurrentCell around it.
    CurrentCell = 0;
    m_noItem = false;
    // A stored start point needs both an album name and a level; lacking either, the show opens at
    // level "C" from the first item.
    if (!ShowAlbumName.isEmpty() && !ShowLevel.isEmpty()) {
        PickPos.SelAlbumID = ShowAlbumID;
        PickPos.SelSubjectID = ShowSubjectID;
        PickPos.SelPhotoID = ShowPhotoID;
        PickPos.AlbumName = StoredName(ShowAlbumName);
        PickPos.SubjectName = StoredName(ShowSubjectName);
        PickPos.PicName = StoredName(ShowFileName);
        PickPos.SelLevel = ShowLevel;
        PickPos.VwSequence = ShowSequence;
        navigate(NavOpen);
        navigate(NavLocate);
        // The photo or its subject may be gone: with both IDs at 0 the navigator is asked once
        // more, with the album still given.
        if (ShowNavResult == NavNotFound) {
            PickPos.SelSubjectID = 0;
            PickPos.SelPhotoID = 0;
            navigate(NavLocate);
        }
        // Last resort: the cursors are closed and reopened, and whatever row they then stand on
        // becomes the start.
        if (ShowNavResult != 0) {
            navigate(NavClose);
            navigate(NavOpen);
            if (!ShowRsPhoto || !ShowRsAlbum) {
                m_noItem = true;
                return;
            }
            try {
                const Recordset &photo = *ShowRsPhoto;
                const Recordset &subject = *ShowRsAlbum;
                // Both cursors must stand on a row before their fields are read, as the position
                // below is put together from the two.
                if (photo.eof() || photo.bof() || subject.eof() || subject.bof()) {
                    m_noItem = true;
                    return;
                }
                // PickPos must name the row the cursors stand on, because the check below and
                // every later step of the navigator work from it. The Show... fields can wait: the
                // first tick fills them from the same row.
                PickPos.SelAlbumID = photo.field(QStringLiteral("AlbumID")).toInt();
                PickPos.SelSubjectID = photo.field(QStringLiteral("SubjectID")).toInt();
                PickPos.SelPhotoID = photo.field(QStringLiteral("PhotoID")).toInt();
                PickPos.PicName = StoredName::fromField(photo.field(QStringLiteral("PicName")));
                PickPos.AlbumName = StoredName::fromField(subject.field(QStringLiteral("AlbumName")));
                PickPos.SubjectName = StoredName::fromField(subject.field(QStringLiteral("SubjectName")));
            } catch (const DbError &) {
                m_noItem = true;
                return;
            }
            // The search and the passwords hold for this item as for every later one.
            if (anySearchOn(AlbumView.Filter) || AnyProtection()) {
                navigate(NavLocate);
                if (ShowNavResult != 0)
                    m_noItem = true;
            }
        }
        return;
    }

    ShowLevel = QStringLiteral("C");
    PickPos.AlbumName.clear();
    PickPos.SelLevel = QStringLiteral("C");
    PickPos.VwSequence = ShowSequence;
    navigate(NavOpen);
    // Keeps the result of the first open only. A failed open is tried once more after a close, and
    // the message box below appears only if that fails too; a failed move to the first item stays
    // silent.
    bool opened = ShowNavResult == 0;
    if (!opened) {
        navigate(NavClose);
        navigate(NavOpen);
    } else {
        navigate(NavFirst);
    }
    if (ShowNavResult != 0) {
        m_noItem = true;
        // Albums without a single file are no fault: the empty screen says so. A database
        // that would not open is one, and its message is shown.
        if (!opened)
            ShowMsg(ShowNavErrText, MsgOkOnly, this);
        return;
    }
    if (!ShowRsPhoto || !ShowRsAlbum) {
        m_noItem = true;
        return;
    }
    try {
        ShowAlbumName = ShowRsAlbum->field(QStringLiteral("AlbumName")).toString();
        ShowSubjectName = ShowRsAlbum->field(QStringLiteral("SubjectName")).toString();
        ShowSubjectID = ShowRsPhoto->field(QStringLiteral("SubjectID")).toInt();
        ShowFileName = ShowRsPhoto->field(QStringLiteral("PicName")).toString();
    } catch (const DbError &) {
        m_noItem = true;
    }
}
