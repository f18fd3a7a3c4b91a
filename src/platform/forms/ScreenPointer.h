#pragma once

// The program-wide mouse pointer: the hourglass while a step runs that another handler
// finishes later (a page step started from a menu), the default again when it is done.
// Setting the same pointer twice stacks nothing.

void SetScreenBusy(bool busy);
bool ScreenBusy();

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
