// Kept apart from the shared globals: the platform's WaveOutPresent() and the global flag of
// the same name cannot be seen together.

#include "shell/SoundCheck.h"

#include "platform/media/AudioDevices.h"

namespace {

std::function<bool()> &check()
{
    static std::function<bool()> current;
    return current;
}

} // namespace

bool SoundOutputPresent()
{
    return check() ? check()() : WaveOutPresent();
}

void SetSoundCheck(std::function<bool()> newCheck)
{
    check() = std::move(newCheck);
}
