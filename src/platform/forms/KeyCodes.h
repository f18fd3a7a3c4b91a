#pragma once

// Keys as the routines test them: key codes (letters 65-90 whatever the shift state, digits
// 48-57, F1-F12 112-123, Esc 27, Space 32, comma 188, full stop 190), a shift state (1 Shift,
// 2 Ctrl, 4 Alt, added together) and mouse button codes (below).

#include <Qt>

class QKeyEvent;

// The system key code of a Qt key; `keypad` for keys of the numeric pad (96-111).
// 0 for a key without a code.
int SystemKeyCode(int qtKey, bool keypad = false);
int SystemKeyCode(const QKeyEvent *event);

// 1 Shift, 2 Ctrl, 4 Alt, added.
int SystemShiftState(Qt::KeyboardModifiers modifiers);

// The system's mouse button code: 1 left, 2 right, 4 middle, 0 any other.
int SystemMouseButton(Qt::MouseButton button);

// The keys that open the popup menu of the focused item, as in every desktop program: the Menu
// key, and F10 with Shift alone. The second form takes system codes (93; 121 with shift 1).
bool IsPopupMenuKey(const QKeyEvent *event);
bool IsPopupMenuKey(int keyCode, int shift);

// Keys a control keeps for itself where a window takes every other key of it: Tab and Shift+Tab
// (the focus moves on), the arrows, Home, End, Page Up, Page Down and F4 (moving within the
// control, opening its list), and the copy and select-all shortcuts.
bool IsControlOwnKey(const QKeyEvent *event);

// True for a key that changes the text of a one-line box it is typed in: a character (without
// Ctrl or Alt), Backspace, Delete, and the paste, cut, undo and redo shortcuts. Keys that move
// the focus or the cursor, or copy, change nothing (Enter adds a line only in a box of several).
bool IsEditingKey(const QKeyEvent *event);

// True for a key that types a character (letters, digits, punctuation, blank), false for
// function, cursor and modifier keys.
bool IsCharacterKey(int qtKey);
