/*
 * Turns Qt's keys, modifiers and mouse buttons into plain numbers and sorts key presses into
 * groups. The forms taking an event accept null and answer 0 or false for it. The popup menu test
 * works on the translated codes, while the other groups are decided on Qt's own keys and
 * shortcuts. Nothing is kept between calls.
 */
#include "platform/forms/KeyCodes.h"

#include <QKeyEvent>

namespace {

struct KeyPair
{
    int qtKey;
    int code;
};

// Keys whose code is not their character code. The shifted punctuation of a US keyboard
// keeps the code of its key, except "<" and ">", which the show tells apart from comma and
// full stop by their own codes 60 and 62.
constexpr KeyPair kTable[] = {
    {Qt::Key_Backspace, 8},   {Qt::Key_Tab, 9},          {Qt::Key_Backtab, 9},
    {Qt::Key_Return, 13},     {Qt::Key_Enter, 13},       {Qt::Key_Shift, 16},
    {Qt::Key_Control, 17},    {Qt::Key_Alt, 18},         {Qt::Key_Pause, 19},
    {Qt::Key_CapsLock, 20},   {Qt::Key_Escape, 27},      {Qt::Key_Space, 32},
    {Qt::Key_PageUp, 33},     {Qt::Key_PageDown, 34},    {Qt::Key_End, 35},
    {Qt::Key_Home, 36},       {Qt::Key_Left, 37},        {Qt::Key_Up, 38},
    {Qt::Key_Right, 39},      {Qt::Key_Down, 40},        {Qt::Key_Print, 44},
    {Qt::Key_Insert, 45},     {Qt::Key_Delete, 46},      {Qt::Key_Menu, 93},
    {Qt::Key_NumLock, 144},   {Qt::Key_ScrollLock, 145},
    {Qt::Key_Less, 60},       {Qt::Key_Greater, 62},
    {Qt::Key_Semicolon, 186}, {Qt::Key_Colon, 186},      {Qt::Key_Equal, 187},
    {Qt::Key_Plus, 187},      {Qt::Key_Comma, 188},      {Qt::Key_Minus, 189},
    {Qt::Key_Underscore, 189}, {Qt::Key_Period, 190},    {Qt::Key_Slash, 191},
    {Qt::Key_Question, 191},  {Qt::Key_QuoteLeft, 192},  {Qt::Key_AsciiTilde, 192},
    {Qt::Key_BracketLeft, 219}, {Qt::Key_BraceLeft, 219}, {Qt::Key_Backslash, 220},
    {Qt::Key_Bar, 220},       {Qt::Key_BracketRight, 221}, {Qt::Key_BraceRight, 221},
    {Qt::Key_Apostrophe, 222}, {Qt::Key_QuoteDbl, 222},
    // Shifted digits keep their digit key.
    {Qt::Key_ParenRight, 48}, {Qt::Key_Exclam, 49},      {Qt::Key_At, 50},
    {Qt::Key_NumberSign, 51}, {Qt::Key_Dollar, 52},      {Qt::Key_Percent, 53},
    {Qt::Key_AsciiCircum, 54}, {Qt::Key_Ampersand, 55},  {Qt::Key_Asterisk, 56},
    {Qt::Key_ParenLeft, 57},
};

// 0 means the pad has no code of its own for the key, and SystemKeyCode then looks further: the
// pad's Enter ends at 13 in the table, and Home with Num Lock off at 36.
int keypadCode(int qtKey)
{
    // The pad's 5 gives 96 + 5 = 101.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return 96 + (qtKey - Qt::Key_0);
    switch (qtKey) {
    case Qt::Key_Asterisk: return 106;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Minus: return 109;
    case Qt::Key_Period: return 110;
    // The pad's decimal key types a comma on some layouts, so both characters share 110.
    case Qt::Key_Comma: return 110;
    case Qt::Key_Slash: return 111;
    default: return 0;
    }
}

} // namespace

int SystemKeyCode(int qtKey, bool keypad)
{
    // Must come before the ranges and the table, which know the same Qt keys from the main
    // keyboard: there 5 would give 53 instead of 101, and the asterisk 56 instead of 106.
    if (keypad) {
        if (const int code = keypadCode(qtKey))
            return code;
    }
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return qtKey; // Qt's letter keys are the upper-case codes, shifted or not
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return qtKey;
    // F1 gives 112 and F10 gives 112 + 9 = 121, the number IsPopupMenuKey tests for.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return 112 + (qtKey - Qt::Key_F1);
    for (const KeyPair &pair : kTable) {
        if (pair.qtKey == qtKey)
            return pair.code;
    }
    return 0;
}

int SystemKeyCode(const QKeyEvent *event)
{
    if (!event)
        return 0;
    // On macOS the arrow keys carry KeypadModifier as well; keypadCode answers 0 for them, so they
    // still get 37 to 40.
    return SystemKeyCode(event->key(), event->modifiers().testFlag(Qt::KeypadModifier));
}

// Shift with Alt gives 1 + 4 = 5. Other modifiers, such as the keypad flag, add nothing.
int SystemShiftState(Qt::KeyboardModifiers modifiers)
{
    int state = 0;
    if (modifiers.testFlag(Qt::ShiftModifier))
        state |= 1;
    if (modifiers.testFlag(Qt::ControlModifier))
        state |= 2;
    if (modifiers.testFlag(Qt::AltModifier))
        state |= 4;
    return state;
}

int SystemMouseButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

bool IsPopupMenuKey(const QKeyEvent *event)
{
    return event && IsPopupMenuKey(SystemKeyCode(event), SystemShiftState(event->modifiers()));
}

// The Menu key counts whatever the shift state. F10 needs exactly 1: with Ctrl+Shift the state is
// 3 and the answer is false.
bool IsPopupMenuKey(int keyCode, int shift)
{
    return keyCode == 93 || (keyCode == 121 && shift == 1);
}

bool IsCharacterKey(int qtKey)
{
    // Qt gives printable keys their Latin-1 code; everything else lies above 0x01000000.
    return qtKey >= Qt::Key_Space && qtKey <= Qt::Key_ydiaeresis && qtKey != 0x7f;
}

bool IsControlOwnKey(const QKeyEvent *event)
{
    if (!event)
        return false;
    // Asked before the switch, where the letter of Ctrl+C would fall to the default and be
    // refused.
    if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll))
        return true;
    // With Ctrl or Alt a key is a command (Alt+Down opens a list, Ctrl+Tab is the window's),
    // except the arrows.
    switch (event->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Shift is not tested, so Shift+Tab stays with the control.
        return !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_F4:
        return true;
    default:
        return false;
    }
}

bool IsEditingKey(const QKeyEvent *event)
{
    if (!event)
        return false;
    // These must be asked before the last line, which turns down keys held with Ctrl and would
    // lose Ctrl+V.
    if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) || event->matches(QKeySequence::Undo)
        || event->matches(QKeySequence::Redo))
        return true;
    switch (event->key()) {
    // Listed by name because their Qt codes lie outside the range IsCharacterKey accepts.
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
        return true;
    default:
        break;
    }
    return !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && IsCharacterKey(event->key());
}
