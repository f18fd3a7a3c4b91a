// The album page window's keys: every key event of the window ends in CellKeyDown.

#include "viewer/frmPhoto.h"

#include "data/Commands.h"
#include "runtime/Global.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/KeyCodes.h"
#include "platform/media/MediaView.h"
#include "platform/picture/ImageView.h"
#include "platform/forms/ScreenPointer.h"
#include "viewer/PageSettings.h"

namespace {

void focusMainWindow()
{
    if (MainForm) {
        MainForm->activateWindow();
        MainForm->setFocus();
    }
}

void autoPlay(qint16 mode)
{
    SetAutoPlay(mode);
}

} // namespace

void frmPhoto::keyStep(qint16 command)
{
    AlbumView.Pos.PageCmd = command;
    SetScreenBusy(true);
    // At once, not through Timer1.
    PageStep();
}

void frmPhoto::CellKeyDown(int cell, int &keyCode, int shift)
{
    if (cell < 0)
        return;
    if (IsPopupMenuKey(keyCode, shift)) {
        CellPopupKey(cell, shift);
        return;
    }
    if (keyCode == 77) {
        PendingMainAction = 0;
        WindowHooks::showForm(QStringLiteral("frmSSMsg"), this);
        // A busy mark left behind is no key.
        keyCode = PendingMainAction == -99 ? 0 : PendingMainAction;
        PendingMainAction = 0;
        if (keyCode == 86) {
            VoiceHotkeyMode = true;
            PostViewerCommand(VcRecordVoice, this);
            return;
        }
        if (keyCode == 27)
            return;
    }
    switch (keyCode) {
    case 86: // V
        VoiceHotkeyMode = true;
        if (MediaView *player = CellSlot.MediaView.data(); player && player->isVisibleTo(this))
            player->Pause();
        PostViewerCommand(VcRecordVoice, this);
        break;
    case 70: // F
        focusMainWindow();
        AutoPlayWasOn = false;
        if (AlbumView.AutoPlayOn) {
            AutoPlayWasOn = true;
            autoPlay(0);
        }
        PickerMode = false;
        ContinueInWindow = true;
        PostMainAction(0);
        break;
    case 83: // S
        focusMainWindow();
        autoPlay(AlbumView.AutoPlayOn ? 1 : 0);
        break;
    case 80: // P
        focusMainWindow();
        if (AlbumView.AutoPlayOn)
            autoPlay(1);
        else
            keyStep(PagePrevious);
        break;
    case 188: // ,
        focusMainWindow();
        keyStep(PagePrevious);
        break;
    case 78: // N
    case 190: // .
        focusMainWindow();
        keyStep(PageNext);
        break;
    case 32: // Space
        focusMainWindow();
        if (AlbumView.AutoPlayOn)
            autoPlay(1);
        keyStep(PageNext);
        break;
    case 113: // F2
        repeatMove(cell);
        break;
    case 27: // Esc
        focusMainWindow();
        // Without auto play Esc only hands the focus back: a page step here would run
        // whatever PageCmd last held.
        if (AlbumView.AutoPlayOn)
            autoPlay(1);
        break;
    default:
        break;
    }
}

void frmPhoto::repeatMove(int cell)
{
    // The picture of the cell as the key was pressed is the one moved, or none.
    ImageView *image = m_image1->at(cell);
    const QString pinnedTag = image ? image->property("Tag").toString() : QString();
    // The user confirms once for each new drop target; later repeats move at once.
    if (LastDropTag.isEmpty() || RepeatTargetTag != LastDropTag || !RepeatConfirmed) {
        if (LastDropTag.isEmpty()) {
            ShowMsg(QStringLiteral("The F2 Repeat MOVE key only works after the first drop and move with the mouse ..."),
                    MsgOkOnly, this);
            return;
        }
        if (ShowMsg(QStringLiteral("Are you sure to move the image to the ") + LastDropText + QStringLiteral("?"),
                    MsgYesNo, this) == 2) {
            RepeatTargetTag.clear();
            return;
        }
    }
    if (!image || image != m_image1->at(cell) || image->property("Tag").toString() != pinnedTag) {
        ShowMsg(QStringLiteral("The picture has changed meanwhile; nothing was moved."), MsgOkOnly, this);
        return;
    }
    setCursor(Qt::WaitCursor);
    RepeatTargetTag = LastDropTag;
    RepeatConfirmed = true;
    MovePicture(0, image, -1, -1);
    unsetCursor();
}
