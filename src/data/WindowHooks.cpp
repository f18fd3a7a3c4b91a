#include "data/WindowHooks.h"

namespace WindowHooks {

std::function<int()> showPasswordDialog = [] { return 1; };
std::function<void()> applyDisplaySize = [] {};
std::function<void(const QString &)> releaseVoicePlayer = [](const QString &) {};
std::function<void(qint16)> setFitMenu = [](qint16) {};
std::function<void(qint16)> setAutoPlay = [](qint16) {};
std::function<void(int, QWidget *)> colorNotesText = [](int, QWidget *) {};
std::function<void()> showMusicWindow = [] {};
std::function<void()> unloadMusicWindow = [] {};
std::function<void()> openAlbum = [] {};

void restoreDefaults()
{
    showPasswordDialog = [] { return 1; };
    applyDisplaySize = [] {};
    releaseVoicePlayer = [](const QString &) {};
    setFitMenu = [](qint16) {};
    setAutoPlay = [](qint16) {};
    colorNotesText = [](int, QWidget *) {};
    showMusicWindow = [] {};
    unloadMusicWindow = [] {};
    openAlbum = [] {};
}

} // namespace WindowHooks
