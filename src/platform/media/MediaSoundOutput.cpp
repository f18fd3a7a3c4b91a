// The sound output a pipeline plays through, chosen once for a few seconds.

#include "platform/media/MediaPipeline.h"

#include <QByteArray>

#include <gst/gst.h>

#include <chrono>
#include <mutex>

namespace {

// The sound output: the sound server, else the sound card, else none (the file then plays
// silently on the clock and still ends). Which one opens is remembered for a few seconds, so a
// page of movies or a run of tunes does not try every output again for each file. An output
// tried and found to open is handed over open (ready), and the pipeline plays through it as it
// is: closed and opened again, it would connect to the sound server a second time before the
// first picture.
struct SoundOutputChoice
{
    std::mutex mutex;
    QByteArray chosen;
    std::chrono::steady_clock::time_point chosenAt;
};

SoundOutputChoice &soundOutputChoice()
{
    static SoundOutputChoice choice;
    return choice;
}

} // namespace

namespace MediaInternal {

// The sound output failed under a playing file (the sound server went away): the files played
// next, within the choice's few seconds, play without sound rather than try it again.
void soundOutputLost()
{
    SoundOutputChoice &choice = soundOutputChoice();
    std::lock_guard lock(choice.mutex);
    choice.chosen = "fakesink";
    choice.chosenAt = std::chrono::steady_clock::now();
}

GstElement *makeAudioSink()
{
    SoundOutputChoice &choice = soundOutputChoice();
    std::mutex &mutex = choice.mutex;
    QByteArray &chosen = choice.chosen;
    std::chrono::steady_clock::time_point &chosenAt = choice.chosenAt;
    constexpr auto kKeep = std::chrono::seconds(10);
    {
        std::lock_guard lock(mutex);
        if (!chosen.isEmpty() && std::chrono::steady_clock::now() - chosenAt < kKeep) {
            if (GstElement *sink = gst_element_factory_make(chosen.constData(), nullptr)) {
                if (chosen == "fakesink")
                    g_object_set(sink, "sync", TRUE, nullptr);
                return sink;
            }
        }
    }
    GstElement *found = nullptr;
    QByteArray name;
    for (const char *candidate : {"pulsesink", "alsasink"}) {
        GstElement *sink = gst_element_factory_make(candidate, nullptr);
        if (!sink)
            continue;
        if (gst_element_set_state(sink, GST_STATE_READY) == GST_STATE_CHANGE_SUCCESS) {
            found = sink;
            name = candidate;
            break;
        }
        gst_element_set_state(sink, GST_STATE_NULL);
        gst_object_unref(sink);
    }
    if (!found) {
        found = gst_element_factory_make("fakesink", nullptr);
        name = "fakesink";
        if (found)
            g_object_set(found, "sync", TRUE, nullptr);
    }
    std::lock_guard lock(mutex);
    chosen = name;
    chosenAt = std::chrono::steady_clock::now();
    return found;
}

} // namespace MediaInternal

void MediaPlayer::forgetSoundOutput()
{
    SoundOutputChoice &choice = soundOutputChoice();
    std::lock_guard lock(choice.mutex);
    choice.chosen.clear();
}
