#include "WindowCost.h"

#include "ProcessStatus.h"

#include <QStringList>

#include <ctime>

qint64 WindowCost::threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void WindowCost::begin()
{
    m_rssStart = ProcessStatusValue("VmRSS:");
    m_cpuStart = threadCpuMs();
    m_stretch.begin();
}

QString WindowCost::end(qint64 stretchMs, qint64 cpuMs, qint64 growthKb)
{
    const qint64 stretch = m_stretch.end();
    const qint64 cpu = threadCpuMs() - m_cpuStart;
    m_cpu = cpu;
    const qint64 growth = ProcessStatusValue("VmRSS:") - m_rssStart;
    QStringList failed;
    // Without the kernel's count the stretch would be wall time, which a busy machine stretches:
    // a test bounding it skips there first (REQUIRE_OWN_TIME), and one that does not fails here.
    if (!ThreadClock::counted())
        failed << QStringLiteral("the thread's own time cannot be measured here (no /proc/thread-self/schedstat)");
    else if (stretch >= stretchMs)
        failed << QStringLiteral("the window's thread went %1 ms without its event loop").arg(stretch);
    if (cpu >= cpuMs)
        failed << QStringLiteral("the window's thread used %1 ms of processor time").arg(cpu);
    if (growth >= growthKb)
        failed << QStringLiteral("memory grew by %1 kB").arg(growth);
    return failed.join(QStringLiteral("; "));
}
