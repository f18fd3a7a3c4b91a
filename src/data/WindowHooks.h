#pragma once

// Windows that come later (the album page window, the password dialog) plug into the data
// routines here; until they do, and in tests, these stand in for them.

#include <QString>

#include <functional>

namespace WindowHooks {

// Shows the album password dialog modal; returns its RetCode (0 = accepted, else cancelled).
// The dialog marks the matching item of PhotoForm's "lstPswd" list opened (data value 1).
extern std::function<int()> showPasswordDialog;

// Lays the album page out for AlbumView.Pos.VwStyleIdx (does nothing without the page window).
extern std::function<void()> applyDisplaySize;

// Closes the voice-note player of PhotoForm when it holds the file at path (before a rename).
extern std::function<void(const QString &path)> releaseVoicePlayer;

// Closes the voice-note player of PhotoForm whatever it holds (the recorder's start).
extern std::function<void()> closeVoicePlayer;

} // namespace WindowHooks
