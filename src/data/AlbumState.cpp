/*
 * Gives storage to the shared variables that AlbumState.h declares extern, and returns them to
 * their start values on request. The list macro is expanded twice, once into definitions and once
 * into assignments, so a variable added to the list is covered by both. State kept outside the
 * list, TwipsPerPixel and the page model, is reset by hand at the end of ResetAlbumState.
 */
#include "data/AlbumState.h"
#include "data/AlbumPageModel.h"

// One list defines every shared variable and puts it back to its start value, so the two
// cannot drift apart.
#define MNEMORA_ALBUM_STATE(X) \
    X(ViewState, AlbumView) \
    X(QString, AlbumDir) \
    X(QString, StartDir) \
    X(QString, DBName) \
    X(QString, TempDir) \
    X(float, NonClientHeight) \
    X(qint16, RetCode) \
    X(QString, ErrText) \
    X(bool, DlgCancelled) \
    X(bool, DialogOpen) \
    X(qint16, FormMode) \
    X(qint16, HelpTopicNo) \
    X(QString, ParamText) \
    X(bool, LayoutKeepsOutline) \
    X(qint16, PendingMainAction) \
    X(bool, ClosingDown) \
    X(bool, ShowStopping) \
    X(QString, SelNodeKey) \
    X(PhotoPos, PickPos) \
    X(bool, ExplorerOpen) \
    X(bool, ExplorerMode) \
    X(bool, OpenFileListMode) \
    X(bool, PickerMode) \
    X(bool, AttachPictureMode) \
    X(ModelOwned<QString>, CurPicPath) \
    X(QString, TargetPath) \
    X(QString, TargetDir) \
    X(qint32, TargetPathID) \
    X(QString, TargetAlbum) \
    X(QString, TargetSubject) \
    X(qint32, TargetAlbumID) \
    X(qint32, TargetSubjectID) \
    X(QString, ScanAlbumName) \
    X(NodeKey, ScanKey) \
    X(bool, SubjectExisted) \
    X(qint16, RimSize) \
    X(float, DslySpeed) \
    X(qint16, DslySpeedIdx) \
    X(float, PhotoPlaySpeed) \
    X(QString, PhotoMusicFile) \
    X(bool, WaveOutPresent) \
    X(bool, ContinueInWindow) \
    X(bool, AutoPlayWasOn) \
    X(bool, LastCellSelected) \
    X(bool, SlideFromAlbum) \
    X(bool, PasswordOK) \
    X(bool, ShowTimerStarted) \
    X(bool, VoiceHotkeyMode) \
    X(bool, PrintFrameImage) \
    X(QString, OpenDocPath) \
    X(QString, LastCameraFile) \
    X(bool, CameraImport) \
    X(CardFileNames, CameraSourceNames) \
    X(QStringList, CameraCardFiles) \
    X(bool, FirstRunScan) \
    X(bool, PasswordAsked) \
    X(bool, AdrPickMode) \
    X(QString, PickedEmail) \
    X(qint32, MailPhotoID) \
    X(bool, SalesMode) \
    X(bool, TestMode) \
    X(bool, ScreenSaverRun) \
    X(QString, CDTargetPath) \
    X(QString, ReadOnlyReason)

// X(qint16, RetCode) becomes "qint16 RetCode{};", which starts at 0. A type containing a comma
// would split into extra macro arguments, so such a type needs an alias, as CardFileNames is for
// its QHash.
#define MNEMORA_DEFINE(type, name) type name{};
MNEMORA_ALBUM_STATE(MNEMORA_DEFINE)
#undef MNEMORA_DEFINE

namespace {

template <typename T>
void resetValue(T &value)
{
    // For a ModelOwned variable such as CurPicPath, T is the wrapper itself, so this uses its
    // public implicit assignment, not the private one from a plain value.
    value = T();
}

} // namespace

void ResetAlbumState()
{
#define MNEMORA_RESET(type, name) resetValue(name);
    // AlbumView is replaced whole, so its workspace and database pointers become empty too.
    MNEMORA_ALBUM_STATE(MNEMORA_RESET)
#undef MNEMORA_RESET
    TwipsPerPixel = 0;
    PageModel().reset();
}
