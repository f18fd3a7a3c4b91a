#pragma once

// What every program with windows does for a user at the keyboard, installed once before its
// first window: the focus shown wherever it is (FocusStyle.h), the keys given back when a window
// closes (FocusReturn.h), access keys that act where items share one (AccessKeys.h), a paste
// into any text box that takes text only (SafePaste.h) and Enter pressing the button that has
// the keys (ButtonEnter.h).
void InstallKeyboardUse();
