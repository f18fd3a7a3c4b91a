#include "data/WindowHooks.h"

namespace WindowHooks {

std::function<int()> showPasswordDialog = [] { return 1; };
std::function<void()> applyDisplaySize = [] {};
std::function<void(const QString &)> releaseVoicePlayer = [](const QString &) {};
std::function<void()> closeVoicePlayer = [] {};

} // namespace WindowHooks
