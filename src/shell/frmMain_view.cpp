// The View menu: paging, display style and order, the notes box, fit modes, the hot-key menu and
// the usage tips.

#include "shell/frmMain.h"

#include "data/AccessCommon.h"
#include "data/AlbumCheck.h"
#include "data/AlbumPageModel.h"
#include "data/AlbumRows.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "data/PhotoPage.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/Forms.h"
#include "platform/forms/MenuItems.h"
#include "platform/forms/ScreenPointer.h"

#include <QAction>
#include <QLineEdit>

namespace {

// Indexed by the fit mode, so the order is fixed: mode 0 is vw_ActualSize and mode 3 is
// vw_Stretch2.
const char *const FitItems[] = {"vw_ActualSize", "vw_Fit", "vw_Stretch", "vw_Stretch2"};

} // namespace

// Posts the page command instead of running it, so the page has not moved yet when this returns.
// With no page, or with an empty file line, nothing is posted.
void frmMain::PageStep(qint16 pageCommand)
{
    // Only while a file is shown.
    PhotoPage *page = AlbumPage();
    if (!page || page->fileLine()->text().isEmpty())
        return;
    // Set only after the check above, so the screen is not marked busy when no command follows.
    SetScreenBusy(true);
    PostPageCommand(pageCommand);
}

// Stores the new style in the shared position and goes to the photo again through GotoPhotoRec.
// The fields must be set before that call, because the position travels inside AlbumView.
void frmMain::SetDisplayStyle(int index)
{
    LayoutKeepsOutline = true;
    AlbumView.Pos.VwStyleIdx = qint16(index);
    AlbumView.Pos.PageCmd = PageRedisplay;
    // The names are matched to the selected keys first, so that GotoPhotoRec does not get the keys
    // of one photo with the names of another.
    namePositionFromKeys();
    // Reopens the cursors and lays the page out; a failure is shown there.
    (void)GotoPhotoRec(AlbumView, true);
}

// Looks up the names, date and time that belong to the selected keys and copies them into the
// position. It copies all five or none: a failed lookup leaves the position as it was and shows no
// message.
void frmMain::namePositionFromKeys()
{
    PhotoPos &pos = AlbumView.Pos;
    // All three keys must be above zero; a position with only an album or a subject selected keeps
    // its names.
    if (pos.SelAlbumID <= 0 || pos.SelSubjectID <= 0 || pos.SelPhotoID <= 0)
        return;
    NodeKey key;
    key.AlbumID = pos.SelAlbumID;
    key.SubjectID = pos.SelSubjectID;
    key.PhotoID = pos.SelPhotoID;
    key.Level = pos.SelLevel;
    // The lookup fills locals, not the position, because its result may still be refused below.
    StoredName album;
    StoredName subject;
    StoredName file;
    QDate date;
    QTime time;
    qint16 status = 0;
    QString message;
    LocatePhoto(status, key, album, subject, file, date, time, message);
    // The key is compared after the call because LocatePhoto can change it. If photo 57 was asked
    // for and the key comes back as 58, the names belong to 58 and are dropped.
    if (status != 0 || key.PhotoID != pos.SelPhotoID)
        return;
    pos.AlbumName = album;
    pos.SubjectName = subject;
    pos.PicName = file;
    pos.PicDate = date;
    pos.PicTime = time;
}

// Changes the order of the photos while staying on the current one. It fixes the photo's keys,
// lets LocatePhoto complete the position, reopens the cursors and finds the photo in them again,
// then posts the redisplay.
void frmMain::SetDisplaySequence(int index)
{
    if (IsTicked(item(QStringLiteral("Vw_SortSeq"), index)))
        return;
    // The three items act as one choice: index 1 ticks the second and clears the first and third.
    for (int i = 0; i <= 2; ++i)
        SetTicked(item(QStringLiteral("Vw_SortSeq"), i), i == index);
    PhotoPos &pos = AlbumView.Pos;
    // Must be stored before the cursors are reopened below, since they get the order through this
    // position.
    pos.VwSequence = qint16(index);

    NodeKey key;
    // During the first activation the keys come from the position, and the page's record sets are
    // not read for them.
    if (m_fFirstTimeMDI) {
        key.AlbumID = pos.SelAlbumID;
        key.SubjectID = pos.SelSubjectID;
        key.PhotoID = pos.SelPhotoID;
    } else {
        // The photo that is current now, wherever the page's loading left the cursor.
        if (!PageRows().RsPhoto || !PageRows().BmPhoto)
            throw ObjectNotSetError();
        Recordset &photo = *PageRows().RsPhoto;
        // The cursor goes back to the bookmarked row before the fields are read; otherwise the
        // keys could be those of another row.
        photo.setBookmark(*PageRows().BmPhoto);
        key.AlbumID = photo.field(QStringLiteral("AlbumID")).toInt();
        key.SubjectID = photo.field(QStringLiteral("SubjectID")).toInt();
        key.PhotoID = photo.field(QStringLiteral("PhotoID")).toInt();
        pos.SelAlbumID = key.AlbumID;
        pos.SelSubjectID = key.SubjectID;
        pos.SelPhotoID = key.PhotoID;
        key.Level = pos.SelLevel;
    }

    qint16 status = 0;
    QString message;
    LocatePhoto(status, key, pos.AlbumName, pos.SubjectName, pos.PicName, pos.PicDate, pos.PicTime, message);
    // Unlike namePositionFromKeys, this accepts whichever photo LocatePhoto settled on, and the
    // selection follows the returned key.
    if (status == 0) {
        pos.SelAlbumID = key.AlbumID;
        pos.SelSubjectID = key.SubjectID;
        pos.SelPhotoID = key.PhotoID;
        // Close, open and locate run in that order, each only if the step before succeeded. The
        // number and message of the last step run become the status, so a failed close is reported
        // as such and nothing is opened after it.
        StepResult moved = get_PhotoRecFiltered(NavClose, pos, PageRows().RsAlbum, PageRows().RsPhoto);
        if (moved.ok())
            moved = get_PhotoRecFiltered(NavOpen, pos, PageRows().RsAlbum, PageRows().RsPhoto);
        // If the located key carried no album, it is taken from the opened row, before the locate
        // step receives the position.
        if (moved.ok() && pos.SelAlbumID <= 0 && PageRows().RsPhoto && !PageRows().RsPhoto->eof())
            pos.SelAlbumID = PageRows().RsPhoto->field(QStringLiteral("AlbumID")).toInt();
        if (moved.ok())
            moved = get_PhotoRecFiltered(NavLocate, pos, PageRows().RsAlbum, PageRows().RsPhoto);
        status = static_cast<qint16>(moved.number());
        message = moved.message();
    }
    if (status != 0) {
        // A protected album passed by has said so already, and a damaged one has said that it
        // is damaged; an empty box would say nothing.
        if (!message.trimmed().isEmpty() && !AlbumDamageSaid())
            ShowMsg(message, MsgOkOnly, this);
        return;
    }
    // During the first activation the start shows the page itself.
    if (m_fFirstTimeMDI)
        return;
    // Both are posted, so they run after this function has returned.
    PostViewerCommand(VcReselect);
    PostPageCommand(PageRedisplay);
}

// Swaps the two ticks and derives NotesOn from the result. With None ticked, wasNone is true, so
// None is cleared, Yes is ticked and NotesOn becomes true; the next call reverses all three.
void frmMain::ToggleNotes()
{
    AlbumView.MediaBusy = false;
    QAction *none = item(QStringLiteral("Vw_Note_None"));
    QAction *yes = item(QStringLiteral("Vw_Note_Yes"));
    // Read before either tick changes, since both new states depend on it.
    const bool wasNone = IsTicked(none);
    SetTicked(none, !wasNone);
    SetTicked(yes, wasNone);
    AlbumView.NotesOn = IsTicked(yes);
    // Set before the command is posted, so the request is in place when the command is handled.
    AlbumView.Pos.RelayoutNeeded = true;
    PostViewerCommand(VcApplyOutline);
}

// This too is a toggle: a click while Yes is ticked turns the notes off again.
void frmMain::Vw_Note_Yes_Click()
{
    ApplyFrameColor();
    ToggleNotes();
}

// The position is also the menu index, 1 to 4, so exactly one item ends up ticked for a value in
// that range.
void frmMain::SetNotesPosition(int position)
{
    for (int i = 1; i <= 4; ++i)
        SetTicked(item(QStringLiteral("Vw_Note_Pos"), i), i == position);
    AlbumView.NotesPos = qint16(position);
    AlbumView.Pos.RelayoutNeeded = true;
    PostViewerCommand(VcApplyOutline);
}

void frmMain::SetNotesArea(int area)
{
    // The menu indexes have gaps, so they are listed; a plain loop from 2 to 8 would ask for items
    // 6 and 7.
    for (int i : {2, 3, 4, 5, 8})
        SetTicked(item(QStringLiteral("Vw_Note_Size"), i), i == area);
    AlbumView.NotesArea = qint16(area);
    AlbumView.Pos.RelayoutNeeded = true;
    PostViewerCommand(VcApplyOutline);
}

void frmMain::FitModeClick(qint16 mode)
{
    // The range test must come first because mode indexes FitItems: mode 4 returns before the
    // array is read. A mode already ticked returns too, which saves a redraw.
    if (mode < 0 || mode > 3 || IsTicked(item(QLatin1String(FitItems[mode]))))
        return;
    // The mode and the redraw flag are stored before applyDisplaySize is called.
    AlbumView.Pos.VwFitting = mode;
    WindowHooks::setFitMenu(mode);
    AlbumView.RedrawNeeded = true;
    WindowHooks::applyDisplaySize();
}

void frmMain::vw_HkeyMenu_Click()
{
    PostViewerCommand(VcKeyMenu);
}

// Names are matched with letter case, so "vw_MsgOut" does not find the text of "vw_msgOut". An
// unknown name gives an empty string.
QString frmMain::UsageTipText(const QString &itemName)
{
    if (itemName == QLatin1String("vw_msgOut"))
        return QStringLiteral("Please click the first icon (Open/Close Folder icon) in the toolbar to display or "
                              "hide the album/Subject Outline Tree.");
    if (itemName == QLatin1String("vw_MsgImgMenu"))
        return QStringLiteral("Please click anywhere at the image with the RIGHT MOUSE BUTTON to display Image "
                              "Pop-Up Menu.");
    if (itemName == QLatin1String("vw_MsgOutMenu"))
        return QStringLiteral("Please click at any album/subject node with the RIGHT MOUSE BUTTON to display "
                              "Album/Subject Outline Pop-Up Menu. ")
               + QStringLiteral("\n\r\n\r")
               + QStringLiteral(" (NOTE: You need to display the OUTLINE first by clicking the first icon in the "
                                "toolbar)");
    if (itemName == QLatin1String("vw_MsgMove"))
        return QStringLiteral("You can move a photo/movie file by \"DRAG and DROP\"    it to the Album/Subject "
                              "folder in the Outline. ");
    return QString();
}

void frmMain::ShowUsageTip(const QString &itemName)
{
    ShowMsg(UsageTipText(itemName), MsgOkOnly, this);
}
