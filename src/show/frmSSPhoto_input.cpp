// The show's input: the album's hot keys, the hot-key menu for any other key or a click, and
// the end of the show.

#include "show/frmSSPhoto.h"

#include "data/Navigator.h"
#include "platform/forms/FormTimer.h"
#include "show/frmSSMsg.h"

namespace {

// Show commands, of a key or of the hot-key menu's answer.
constexpr qint16 CmdMenu = -1;
constexpr qint16 CmdResume = 2;
constexpr qint16 CmdPause = 3;
constexpr qint16 CmdNext = 4;
constexpr qint16 CmdPrevious = 5;
constexpr qint16 MenuOpen = -99;

constexpr int KeyEscape = 27;
constexpr int KeyW = 87;
constexpr int KeyP = 80;
constexpr int KeyS = 83;
constexpr int KeyN = 78;
constexpr int KeySpace = 32;
constexpr int KeyComma = 188;
constexpr int KeyFullStop = 190;
constexpr int KeyLess = 60;
constexpr int KeyGreater = 62;

} // namespace

void frmSSPhoto::HandleShowInput()
{
    // 1
    StopForInput();

    // 2: the hot-key menu is open.
    if (PendingMainAction == MenuOpen)
        return;

    // 3
    if (SlideFromAlbum && ShowKey != KeyEscape && ShowKey != KeyW) {
        qint16 command = CmdMenu;
        if (ShowRunning) {
            if (ShowKey == KeyP || ShowKey == KeyS)
                command = CmdPause;
        } else {
            if (ShowKey == KeyS)
                command = CmdResume;
            else if (ShowKey == KeyP)
                command = CmdPrevious;
        }
        if (ShowKey == KeyComma || ShowKey == KeyLess)
            command = CmdPrevious;
        else if (ShowKey == KeyFullStop || ShowKey == KeyN || ShowKey == KeyGreater || ShowKey == KeySpace)
            command = CmdNext;
        PendingMainAction = command;
        if (command == CmdMenu)
            ShowHotKeyMenu(this);
        command = PendingMainAction;
        ShowKey = -1;

        if (command == CmdResume) {
            ShowRunning = true;
            ShowNextItem();
            return;
        }
        ShowRunning = false;
        if (command == CmdPause)
            return;
        if (command == CmdPrevious) {
            // The navigator stands on the item after the one shown: two steps back reach the
            // one before it, wrapping to the last at the scope's start.
            for (int step = 0; step < 2; ++step) {
                navigate(NavPrevious);
                if (ShowNavResult == NavAtStart)
                    navigate(NavLast);
            }
            command = CmdNext;
        }
        if (command == CmdNext) {
            ShowNextItem();
            ShowRunning = false;
            Timer1->setEnabled(false);
            return;
        }
    }

    // 4
    EndShowOnInput();
}
