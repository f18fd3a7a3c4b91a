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

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTextEdit>
#include <QTreeWidget>

namespace {

void autoPlay(qint16 mode)
{
    SetAutoPlay(mode);
}

} // namespace

// The command is stored before PageStep runs, because the step takes its direction from PageCmd.
// The busy pointer is switched on here and not switched off again in this function.
void frmPhoto::keyStep(qint16 command)
{
    AlbumView.Pos.PageCmd = command;
    SetScreenBusy(true);
    // At once, not through Timer1.
    PageStep();
}

// keyCode is passed by reference and may be rewritten: after M it holds the choice made in the
// form, and the switch below then runs on that choice. A choice of 78, for example, turns to the
// next page just as the N key does. A negative cell leaves the key untouched.
void frmPhoto::CellKeyDown(int cell, int &keyCode, int shift)
{
    if (cell < 0)
        return;
    if (IsPopupMenuKey(keyCode, shift)) {
        CellPopupKey(cell, shift);
        return;
    }
    // Key 77 is M. The form hands its choice back in PendingMainAction, so the variable is cleared
    // first: an older value must not pass for a choice.
    if (keyCode == 77) {
        PendingMainAction = 0;
        WindowHooks::showForm(QStringLiteral("frmSSMsg"), this);
        // A busy mark left behind is no key.
        keyCode = PendingMainAction == -99 ? 0 : PendingMainAction;
        // Cleared again, so the key code is not left behind as a pending main action.
        PendingMainAction = 0;
        if (keyCode == 86) {
            VoiceHotkeyMode = true;
            PostViewerCommand(VcRecordVoice, this);
            return;
        }
        // Esc in the form ends here; going on to the switch would let it act on auto play as well.
        if (keyCode == 27)
            return;
    }
    switch (keyCode) {
    case 86: // V
        // Set before the command is posted, because the command runs only after this key event has
        // ended.
        VoiceHotkeyMode = true;
        if (MediaView *player = CellSlot.MediaView.data(); player && player->isVisibleTo(this))
            player->Pause();
        PostViewerCommand(VcRecordVoice, this);
        break;
    case 70: // F
        keepKeysOnPage();
        // Keeps whether auto play was running before the call below changes it.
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
        keepKeysOnPage();
        autoPlay(AlbumView.AutoPlayOn ? 1 : 0);
        break;
    case 80: // P
        keepKeysOnPage();
        // While auto play is on, P turns no page; the comma key steps back in either state.
        if (AlbumView.AutoPlayOn)
            autoPlay(1);
        else
            keyStep(PagePrevious);
        break;
    case 188: // ,
        keepKeysOnPage();
        keyStep(PagePrevious);
        break;
    case 78: // N
    case 190: // .
        keepKeysOnPage();
        keyStep(PageNext);
        break;
    case 32: // Space
        keepKeysOnPage();
        if (AlbumView.AutoPlayOn)
            autoPlay(1);
        keyStep(PageNext);
        break;
    case 113: // F2
        repeatMove(cell);
        break;
    case 27: // Esc
        keepKeysOnPage();
        // Without auto play Esc only brings the page to the front: a page step here would run
        // whatever PageCmd last held.
        if (AlbumView.AutoPlayOn)
            autoPlay(1);
        break;
    default:
        break;
    }
}

// A repeat goes to the target of the last mouse drop, and the Yes holds for that target alone.
// After a drop on A the first F2 asks and the next one moves at once; after a drop on B the tags
// differ, so F2 asks again.
void frmPhoto::repeatMove(int cell)
{
    // The picture of the cell as the key was pressed is the one moved, or none.
    ImageView *image = m_image1->at(cell);
    // The tag is kept because the page can go on while the question is open.
    const QString pinnedTag = image ? image->property("Tag").toString() : QString();
    // The user confirms once for each new drop target; later repeats move at once.
    if (LastDropTag.isEmpty() || RepeatTargetTag != LastDropTag || !RepeatConfirmed) {
        if (LastDropTag.isEmpty()) {
            ShowMsg(QStringLiteral("The F2 Repeat MOVE key only works after the first drop and move with the mouse ..."),
                    MsgOkOnly, this);
            return;
        }
        // Answer 2 is No. Emptying RepeatTargetTag makes it differ from LastDropTag, so the next
        // F2 asks again.
        if (ShowMsg(QStringLiteral("Are you sure to move the image to the ") + LastDropText + QStringLiteral("?"),
                    MsgYesNo, this) == 2) {
            RepeatTargetTag.clear();
            return;
        }
    }
    // The order matters: the pointer is compared with the cell's present view before its tag is
    // read, so a view that has been replaced is not touched.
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

// ---- where the keys are -------------------------------------------------------------------

bool frmPhoto::isCellControl(const QWidget *widget, int cell) const
{
    // A negative cell matches a control of any cell.
    const auto member = [cell](const auto &array, const QWidget *w) {
        return cell < 0 ? array.contains(w) : array.at(cell) == w;
    };
    // A control's own parts (a notes box's viewport, a player's buttons) count as the control.
    for (const QWidget *w = widget; w && w != this; w = w->parentWidget()) {
        if (member(*m_image1, w) || member(*m_image2, w) || member(*m_mp1, w) || member(*m_notes, w))
            return true;
    }
    return false;
}

// False only when the focus is on one of the page's other controls, such as the file line or a
// tree, so that a cell does not take the keys from it.
bool frmPhoto::cellMayTakeFocus() const
{
    const QWidget *focus = window()->focusWidget();
    return !focus || focus == this || !isAncestorOf(focus) || isCellControl(focus);
}

// Called before cells are hidden: Qt hands the focus of a hidden control on to another one, which
// would then receive the keys.
void frmPhoto::parkFocusOnPage(int cell)
{
    if (isCellControl(window()->focusWidget(), cell))
        setFocus(Qt::OtherFocusReason);
}

void frmPhoto::keepKeysOnPage()
{
    if (MainForm && !MainForm->isActiveWindow())
        MainForm->activateWindow();
    const QWidget *focus = window()->focusWidget();
    if (focus && focus != this && isAncestorOf(focus) && focus->isVisibleTo(this))
        return;
    // The player comes before the picture, and a hidden or disabled control is passed over; with
    // neither usable, the window itself takes the keys.
    const int cell = KeyCell >= 0 ? KeyCell : 0;
    ImageView *image = m_image1->at(cell);
    MediaView *player = m_mp1->at(cell);
    if (player && player->isVisibleTo(this) && player->isEnabled())
        player->setFocus(Qt::OtherFocusReason);
    else if (image && image->isVisibleTo(this) && image->isEnabled())
        image->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

void frmPhoto::setPageTabOrder()
{
    QList<QWidget *> order;
    const QList<int> cells = m_frame->indexes();
    for (int i : cells) {
        for (QWidget *control : {static_cast<QWidget *>(m_image1->at(i)), static_cast<QWidget *>(m_mp1->at(i)),
                                 static_cast<QWidget *>(m_notes->at(i))}) {
            if (control)
                order << control;
        }
    }
    order << m_lblFileName << m_hs1 << m_cmdZ[0] << m_cmdZ[1] << m_cmdSearch << m_tree[0] << m_cobTVFile
          << m_tree[1];
    // Each call links one neighbour to the next, so the pairs must be set from first to last to
    // form a single chain.
    for (int i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}
