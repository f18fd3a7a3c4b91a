#pragma once

// What a step cost the window's thread, as a person would feel it: its longest stretch without a
// turn of its event loop, the processor time it used, and how far the process's resident memory
// grew, from begin() to end().

#include "WindowStretch.h"

#include <QString>

class WindowCost
{
public:
    void begin();
    // An empty text when the stretch, the processor time (ms) and the growth (kB) stayed below
    // the limits; otherwise what did not.
    QString end(qint64 stretchMs, qint64 cpuMs, qint64 growthKb);
    // The processor time (ms) the window's thread used from begin() to the last end().
    qint64 cpuMs() const { return m_cpu; }

    // The window thread's own processor time so far, ms.
    static qint64 threadCpuMs();

private:
    WindowStretch m_stretch;
    qint64 m_cpuStart = 0;
    qint64 m_rssStart = 0;
    qint64 m_cpu = 0;
};
