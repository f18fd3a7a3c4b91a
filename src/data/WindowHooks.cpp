#include "data/WindowHooks.h"

#include "data/PhotoSlot.h"

namespace WindowHooks {

// Any result but 0 counts as cancelled, so without a dialog no password is accepted.
std::function<int()> showPasswordDialog = [] { return 1; };
std::function<void()> applyDisplaySize = [] {};
std::function<void(const QString &)> releaseVoicePlayer = [](const QString &) {};
std::function<void(qint16)> setFitMenu = [](qint16) {};
std::function<void(qint16)> setAutoPlay = [](qint16) {};
std::function<int(PhotoSlot &)> showCellFile = [](PhotoSlot &) { return 0; };
std::function<void()> showAddPhoto = [] {};
std::function<void(int, QWidget *)> colorNotesText = [](int, QWidget *) {};
std::function<void()> showMusicWindow = [] {};
std::function<void()> unloadMusicWindow = [] {};
std::function<void()> closeVoicePlayer = [] {};
std::function<void()> openAlbum = [] {};

// Repeats the initial values above; a hook missing here would keep its replacement after a reset.
void restoreDefaults()
{
    showPasswordDialog = [] { return 1; };
    applyDisplaySize = [] {};
    releaseVoicePlayer = [](const QString &) {};
    setFitMenu = [](qint16) {};
    setAutoPlay = [](qint16) {};
    showCellFile = [](PhotoSlot &) { return 0; };
    showAddPhoto = [] {};
    colorNotesText = [](int, QWidget *) {};
    showMusicWindow = [] {};
    unloadMusicWindow = [] {};
    closeVoicePlayer = [] {};
    openAlbum = [] {};
}

} // namespace WindowHooks
