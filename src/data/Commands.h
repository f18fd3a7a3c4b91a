#pragma once

// Codes of the deferred-command channels and the dialog modes. A poster stores the code
// (PageCmd, FormMode or a timer's Interval; the album page's commands go into the page model's
// queue, an explorer's into that explorer window) and enables the receiving timer. Each channel holds its own codes only.

#include <QtGlobal>

// No command: nothing pending, or none running.
inline constexpr qint16 CmdNone = -1;

// Commands run by the album page window's Timer4 (posted to the page model's queue). A code
// without a name does nothing.
enum ViewerCommand : qint16 {
    VcEmailSelected = 1,
    VcEmailFile = 2,
    VcRecordVoice = 3,
    VcRebuildOutline = 4,
    VcApplyOutline = 5,
    VcBrighter = 6,
    VcDarker = 7,
    VcRedisplayCell = 8,
    VcSavePicture = 9,
    VcPhotoDetails = 12,
    VcCopyPicture = 13,
    VcSelectArea = 14,
    VcWallpaperTile = 15,
    VcWallpaperCenter = 16,
    VcWallpaperCover = 17,
    VcWallpaperRemove = 18,
    VcZoomIn = 19,
    VcZoomOut = 20,
    VcZoomOriginal = 21,
    VcZoomOther = 22,
    VcEnlarge = 23,
    VcAddPhotos = 24,
    VcDeletePhoto = 25,
    VcOriginalPicture = 26,
    VcRotate = 27,
    VcInvert = 28,
    VcFlip = 29,
    VcMirror = 30,
    VcFilter = 31,      // 31 to 37: VcFilter + the filter index 0-6
    VcFilterLast = 37,
    VcRefreshInfo = 38,
    VcSearch = 39,
    VcReselect = 42,
    VcDeleteFile = 43,
    VcOpenNode = 143,
    VcOpenAlbumFromSubject = 144,
    VcCopyToFolder = 146,
    VcInstallToCD = 147,
    VcCutNode = 148,
    VcCopyNode = 149,
    VcPasteNode = 150,
    VcDeleteNode = 151,
    VcRenameNode = 152,
    VcNewAlbumNode = 153,
    VcNewAlbumAndAdd = 154,
    VcAddPhotosToNode = 155,
    VcScanPC = 158,
    VcWebPages = 159,
    VcKeyMenu = 160,
    VcPasswords = 161,
    VcNothingLeft = 162, // the last subject is gone: the page shows the empty collection
};

// Page steps run by the album page window's Timer1 (held in the view position's PageCmd).
enum PageCommand : qint16 {
    PageFirst = 2,
    PageNext = 3,
    PagePrevious = 4,
    PageLast = 5,
    PageRedisplay = 6,
};

// Commands run by the explorer dialog's Timer1 (each posted to its explorer, frmSelect::postCommand).
// 0, 13, 15 and 16 belong to items that are never shown; 4, 11 and 14 have no item.
enum ExplorerCommand : qint16 {
    ExOpenAlbumFromSubject = 1,
    ExCopyToFolder = 2,
    ExInstallToCD = 3,
    ExCut = 5,
    ExCopy = 6,
    ExPaste = 7,
    ExDelete = 8,
    ExRename = 9,
    ExNewAlbum = 10,
    ExAddPhotos = 12,
    ExWebPages = 17,
};

// Commands of the address window, held in the Interval of its Timer1 (so they also are the
// delay in milliseconds before they run).
enum AdrCommand : qint16 {
    AcReload = 100,
    AcRemoveLeaf = 200,
    AcNewFolder = 300,
    AcMoveAddress = 400,
    AcOpenFolder = 450,
    AcDeleteFolder = 500,
};

// The purpose a caller gives a dialog through FormMode. 1 and 2 have two meanings each,
// one per dialog that reads them.
enum DialogMode : qint16 {
    DmNormal = 0,
    DmPresetAlbum = 1,
    DmMailPreview = 1,
    DmNewSubject = 2,
    DmFullScreen = 2,
    DmAppend = 3,
    DmReplaceFile = 4,
    DmDeleteAlbum = 5,
    DmQuickAdd = 6,
    DmAddToNode = 7,
    DmPickFolder = 8,
    DmRemovableDisk = 9,
    DmCameraDownload = 10,
    DmMailRetry = 11,
    DmCopyNode = 146,
    DmCDNode = 147,
};

// Commands run by the main window's Timer1 (held in PendingMainAction). The live changes
// 1-9, 12 and 16-18 are posted by the show settings dialog and run only while it is open over
// the album (PickerMode); 11, 13, 14 and 15 run in any mode. Any other code starts the
// full-screen show (or opens the album the explorer asked for) while PickerMode is clear.
enum MainAction : qint16 {
    MaStartShow = 0,          // the album page window's key F; any code the table has not
    MaSortOrder = 1,
    MaStretch = 2,
    MaBestFit = 3,
    MaNoFit = 4,
    MaBackColor = 5,
    MaFrameColor = 6,
    MaNotes = 7,
    MaSlideSpeed = 8,
    MaVoice = 9,
    MaMusicFollows = 11,
    MaStretchKeepAspect = 12,
    MaFirstShow = 13,
    MaAfterRelayout = 14,
    MaOrderChanged = 15,
    MaNotesPosition = 16,
    MaNotesArea = 17,
    MaDisplayStyle = 18,      // the items per screen chosen for the album and its show
    MaBusy = -99,             // never posted: the page layout skips one pass while it is set
    MaBusySkipped = -98,      // what the page layout leaves after the skipped pass
};
