#pragma once

// The program-wide mouse pointer: the hourglass while a step runs that another handler
// finishes later (a page step started from a menu), the default again when it is done.
// Setting the same pointer twice stacks nothing.

void SetScreenBusy(bool busy);
bool ScreenBusy();

// Has the X server make the pointers a start shows (the arrow, the hourglass) now, while the
// window's thread would otherwise wait for nothing: their making reads them from the pointer
// theme and asks the server a score of questions, each a round trip that a busy machine makes
// long, and once made they are kept for the run. Made on a window that is never shown and is
// closed again. Nothing on other platforms.
void PreparePointerShapes();

// The mouse pointer hidden over the whole program (the screen saver hides it at its start) or
// shown again. Hiding twice stacks nothing; showing when it is not hidden does nothing.
void SetPointerShown(bool shown);
bool PointerShown();

// The hourglass for as long as one step runs, put back on every way out of it (or earlier by
// release, before a message the user must answer). It stacks on whatever pointer is set.
class WaitCursor
{
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

    void release();

private:
    bool m_on = true;
};
