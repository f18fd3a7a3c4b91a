#pragma once

// The album's shared state: every variable that more than one data routine or window uses, and
// the shared records and codes. The windows' own globals are in runtime/Global.h, a layer above.
// Each program has its own copy; everything starts zeroed (0, false, empty, no object).

#include "data/Commands.h"
#include "data/NodeKey.h"
#include "platform/db/Database.h"
#include "platform/db/Recordset.h"
#include "platform/base/StoredName.h"
#include "platform/base/Units.h"

#include <QDate>
#include <QPointer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

class QWidget;
class AlbumPageModel;
struct CurrentItemWrites;

// A shared value that names the page's current item, or the place the page opens in, or the file
// handed to the next window, or the page's first item (AlbumView's CurAlbumName ... SelFilePath,
// PageAlbumName ... PagePhotoID, CurPicPath): anyone reads
// it as the value it holds; only the album page model (AlbumPageModel) writes it, keeping it in
// step with its current item, so a write anywhere else does not compile. (CurrentItemWrites is
// the tests' stand-in writer, defined by them alone.)
template <typename T>
class ModelOwned
{
public:
    operator const T &() const { return m_value; }
    const T &value() const { return m_value; }
    const T *operator->() const { return &m_value; }

private:
    friend class AlbumPageModel;
    friend struct CurrentItemWrites;
    ModelOwned &operator=(const T &value)
    {
        m_value = value;
        return *this;
    }
    T m_value{};
};

// Booleans of the stored world are -1/0; in memory we use bool and convert at the edges.

// Status of every data routine (ErrNo); any other value is the engine's error number.
enum DbStatus : qint16 {
    DbOk = 0,
    DbRefused = 2,
    DbNotFound = 3,
    DbNothingPasted = 6,
};

// Operation code of the multi-purpose data routines.
enum RowAction : qint16 {
    RowOpen = 0,
    RowClose = 1,
    RowAdd = 8,
    RowUpdate = 9,
    RowDelete = 10,
};

// Order of files in a view (VwSequence).
enum PhotoOrder : qint16 {
    OrderByPicName = 0,
    OrderByPicDate = 1,
    OrderBySeqNo = 2,
};

// Photo navigator actions; there is no 6.
enum NavAction : qint16 {
    NavOpen = 0,
    NavClose = 1,
    NavFirst = 2,
    NavNext = 3,
    NavPrevious = 4,
    NavLast = 5,
    NavLocate = 7,
    NavNextSubject = 11,
    NavNextAlbum = 12,
};

// Photo navigator results.
enum NavStatus : qint16 {
    NavOk = 0,
    NavScopeEmpty = 2,
    NavNotFound = 3,
    NavAtEnd = 4,
    NavAtStart = 5,
};

// A bookmark held in a variant: empty until first set.
using BookmarkVar = std::optional<Bookmark>;

// A position in the album database with the page settings that go with it.
struct PhotoPos
{
    bool PosValid = false;
    QString SelLevel;          // "C", "A", "S"
    qint16 VwSequence = 0;     // PhotoOrder
    qint32 SelAlbumID = 0;
    qint32 SelSubjectID = 0;
    qint32 SelPhotoID = 0;
    StoredName AlbumName;
    StoredName SubjectName;
    StoredName PicName;
    QDate PicDate;
    QTime PicTime;
    bool PicNote = false;
    qint16 VwStyleIdx = 0;
    float ThumbStepX = 0;
    float ThumbStepY = 0;
    qint16 GridPerPage = 0;
    bool RelayoutNeeded = false;
    qint16 VwFitting = 0;
    qint16 PageCmd = 0;
};

// The search criteria.
struct SearchFilter
{
    bool F_DateOn = false;
    bool F_NotesOn = false;
    bool F_PicNameOn = false;
    bool F_AlbNameOn = false;
    bool F_SeqNoOn = false;
    QDate F_Sdate;
    QDate F_Edate;
    QString F_NoteStr;
    QString F_PicNameStr;
    QString F_AlbNameStr;
    qint32 F_SSeqNo = 0;
    qint32 F_ESeqNo = 0;
};

// The album view's whole state; one instance, AlbumView.
struct ViewState
{
    WorkspacePtr WsPhoto;
    DatabasePtr DbPhoto;
    DatabasePtr DbHelp;
    // Why the help cannot be shown when DbHelp is not open (its database missing or damaged:
    // the album opens all the same).
    QString HelpUnusable;
    bool ReadOnlyDB = false;
    qint32 XMargin = 0;
    PhotoPos Pos;
    // The current item's names (and the place the page opens in): the page model's alone.
    ModelOwned<QString> CurAlbumName;
    ModelOwned<QString> CurSubjectName;
    ModelOwned<QString> CurFolder;
    ModelOwned<QString> CurFile;
    ModelOwned<QString> CurPicTag;
    ModelOwned<NodeKey> CurKey;
    // The page's first item as the page loaded it, where a show started from the page begins:
    // the page model's alone (setPageStart).
    ModelOwned<QString> PageAlbumName;
    ModelOwned<QString> PageSubjectName;
    ModelOwned<QString> PagePicName;
    ModelOwned<qint32> PageAlbumID;
    ModelOwned<qint32> PageSubjectID;
    ModelOwned<qint32> PagePhotoID;
    qint16 PicsPerPage = 0;
    bool RedrawNeeded = false;
    bool AutoPlayOn = false;
    bool PageLoading = false;
    bool MediaBusy = false;
    bool MusicOn = false;
    bool VoiceOn = false;
    bool BFrame = false;
    bool NotesOn = false;
    qint16 NotesPos = 0;
    qint16 NotesArea = 0;
    QString NotesFName;
    qint16 NotesFSize = 0;
    qint16 NotesFSType = 0;
    qint16 RimSizeIdx = 0;
    qint32 BColor = 0;
    qint32 FrameColor = 0;
    qint16 ImgColorMode = 0;
    ModelOwned<QString> SelFilePath; // the current file, or the file handed to the recorder
    qint16 SelCell = 0;
    qint16 PresetCell = 0;
    float ZoomX = 0;
    float ZoomY = 0;
    QString DateFormat;
    QString UserName;
    float ResumeVideoPos = 0;
    float LastVideoPos = 0;
    qint32 VideoStartVol = 0;
    qint16 VideoZoomIdx = 0;
    qint16 VideoStartIdx = 0;
    QString BgMusicDir;
    float PicWidth = 0;
    float PicHeight = 0;
    qint16 SSSameAlbum = 0;
    bool SearchOn = false;
    bool ShowOutline = false;
    SearchFilter Filter;
};

extern ViewState AlbumView;

// Folders and screen values
extern QString AlbumDir;   // the album folder, without a trailing separator
extern QString StartDir;
extern QString DBName;     // "PhotoDB.mdb"
extern QString TempDir;    // private temporary folder, ending with the separator
// TwipsPerPixel: platform/base/Units.h, where every twips conversion reads it.
extern float NonClientHeight;

// Data-routine status and dialog protocol
extern qint16 RetCode;
extern QString ErrText;
extern bool DlgCancelled;
extern bool DialogOpen;
extern qint16 FormMode;
extern qint16 HelpTopicNo;
extern QString ParamText;

// Deferred commands
extern bool LayoutKeepsOutline;    // the page's next layout pass leaves the outline as it is
extern qint16 PendingMainAction;
extern bool ClosingDown;
extern bool ShowStopping;

// Album tree, explorer and picking
extern QString SelNodeKey;
extern PhotoPos PickPos;             // the picked position; fields after PicTime unused
extern bool ExplorerOpen;
extern bool ExplorerMode;
extern bool OpenFileListMode;
extern bool PickerMode;
extern bool AttachPictureMode;
extern ModelOwned<QString> CurPicPath; // the file handed to the next window (folder@@@@name or a path)

// Add and scan target
extern QString TargetPath;
extern QString TargetDir;
extern qint32 TargetPathID;
extern QString TargetAlbum;
extern QString TargetSubject;
extern qint32 TargetAlbumID;
extern qint32 TargetSubjectID;
extern QString ScanAlbumName;
extern NodeKey ScanKey;
extern bool SubjectExisted;

// Show, media and album page
extern qint16 RimSize;
extern float DslySpeed;
extern qint16 DslySpeedIdx;
extern float PhotoPlaySpeed;
extern QString PhotoMusicFile;
extern bool WaveOutPresent;
extern bool ContinueInWindow;
extern bool AutoPlayWasOn;
extern bool LastCellSelected;
extern bool SlideFromAlbum;
extern bool PasswordOK;
extern bool ShowTimerStarted; // the show's tick has been started once in this run
extern bool VoiceHotkeyMode;
extern bool PrintFrameImage;
extern QString OpenDocPath;
extern QString LastCameraFile;
extern bool CameraImport;
// A camera card's files that took a new name in the album because their own was taken there
// (a second card numbers its files as the first did): album name -> the name on the card.
using CardFileNames = QHash<QString, QString>;
extern CardFileNames CameraSourceNames;
// The names of the files on the camera card being copied, as the card holds them.
extern QStringList CameraCardFiles;
extern bool FirstRunScan;

// Album and subject protection
extern bool PasswordAsked;

// Addresses and mail
extern bool AdrPickMode;
extern QString PickedEmail;
extern qint32 MailPhotoID;

// Switches
extern bool SalesMode;
extern bool TestMode;
extern bool ScreenSaverRun;
extern QString CDTargetPath;

// The read-only fallback's reason (the failing step's error text), for the start-up to show.
extern QString ReadOnlyReason;

// Puts every variable above back to its start value (zero, empty, no object), TwipsPerPixel
// included (ResetGlobals does it together with the windows' globals).
void ResetAlbumState();
