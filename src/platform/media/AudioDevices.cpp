/*
 * Asks Qt for the sound outputs afresh at each call.
 */
#include "platform/media/AudioDevices.h"

#include <QAudioDevice>
#include <QMediaDevices>

bool WaveOutPresent()
{
    return !QMediaDevices::audioOutputs().isEmpty();
}
