#pragma once

// Windows that come later (the album page window, the password dialog, the music window) plug
// into the data routines and the main window here; until they do, and in tests, these stand in
// for them.

#include "data/DataHooks.h"

#include <QString>
#include <QtGlobal>

#include <functional>

class QWidget;
struct NodeKey;
struct PhotoSlot;

namespace WindowHooks {

// The hooks the data routines call themselves (DataHooks.h): the password dialog, the page's
// layout, the voice-note player's release before a rename.
using DataHooks::showPasswordDialog;
using DataHooks::applyDisplaySize;
using DataHooks::releaseVoicePlayer;

// Ticks the main window's fit item of the mode (0 actual size, 1 fit, 2 stretch, 3 stretch
// keeping the aspect ratio) and unticks the other three.
extern std::function<void(qint16 fitMode)> setFitMenu;

// 0 starts the album page window's automatic page advance, any other value stops it.
extern std::function<void(qint16 mode)> setAutoPlay;

// Shows the file the slot names in the slot's controls (the cell display's ShowCellFile).
extern std::function<int(PhotoSlot &slot)> showCellFile;

// Shows the add dialog modal for the target subject in the mode held in FormMode
// (ShowAddPhoto), owned by the form of opener (the main window when none); returns when it has
// closed.
extern std::function<void(QWidget *opener)> showAddPhoto;

// Writes the notes text of the page window's cell in the colour that reads on FrameColor.
extern std::function<void(int cell, QWidget *photoForm)> colorNotesText;

// The music window "frmWave": shown modeless (background music while MusicOn is set, else an
// audio player), and unloaded.
extern std::function<void()> showMusicWindow;
extern std::function<void()> unloadMusicWindow;

// Closes the voice-note player of PhotoForm whatever it holds (the recorder's start).
extern std::function<void()> closeVoicePlayer;

// The main window's OpenAlbum: the explorer dialog as the album chooser, then the chosen album
// opened in the album page window.
extern std::function<void()> openAlbum;

// Shows a window of another part by its form name, modal over owner ("frmAlbum", "frmEnlarge",
// "frmHelp"); its results come back in the shared globals. Returns the dialog's result or the
// modal seam's answer. The stand-in is a dialog of that name with OK and Cancel.
extern std::function<int(const QString &name, QWidget *owner)> showForm;

// The voice-note recorder "FrmRecord" for SelFilePath, modal or modeless.
extern std::function<void(bool modal)> openRecorder;

// Loads the music window "frmWave" without showing it (its Load runs with MusicOn as it is) and
// returns it, so that its opener may set its caption and its file dialog CMDialog1 first.
extern std::function<QWidget *()> loadMusicWindow;
// Brings the music window back from minimised and shows it.
extern std::function<void()> restoreMusicWindow;

// The Tools menu's address book backup and restore.
extern std::function<void()> backupAddressBook;
extern std::function<void()> restoreAddressBook;

// The copy dialog as folder picker (FormMode DmPickFolder) over owner: the chosen folder, or ""
// when the user closed it or chose none. The stand-in chooses none.
extern std::function<QString(QWidget *owner)> pickFolder;

// The album page has put a photo's music file into PhotoMusicFile: the music window's next tick
// plays it (nothing when that window is not loaded).
extern std::function<void()> startPhotoMusic;

// The mail dialog for the file in CurPicPath (MailPhotoID set by the caller), modal over owner:
// shown once more when it closed asking for a retry; FormMode is DmNormal afterwards. The
// stand-in shows "frmSendMail" by name.
extern std::function<void(QWidget *owner)> showMailDialog;

// The selected cell's picture of the album page as the desktop wallpaper in the style (1 tile,
// 2 centre, 3 cover the screen); 0 removes the wallpaper. The stand-in does nothing.
extern std::function<void(int style)> setWallpaper;

// Puts every hook above back to its stand-in.
void restoreDefaults();

} // namespace WindowHooks
