#include "UnreadableFile.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <set>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint32 ReadOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// Raw system calls only: this also runs in a signal handler.
bool setReadOverrides(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    if (on)
        data[0].effective |= ReadOverrides & data[0].permitted;
    else
        data[0].effective &= ~ReadOverrides;
    return syscall(SYS_capset, &header, data) == 0;
}

std::atomic<bool> g_wanted{true};
std::atomic<int> g_answered{0};

void onCapsSignal(int)
{
    setReadOverrides(g_wanted.load());
    g_answered.fetch_add(1);
}

// Whether the thread has the signal blocked (a thread of a library that keeps signals away
// from its workers never answers; such a thread reads no picture files).
bool blocks(long tid, int signal)
{
    QFile status(QStringLiteral("/proc/self/task/%1/status").arg(tid));
    if (!status.open(QIODevice::ReadOnly))
        return true; // gone
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("SigBlk:")) {
            bool ok = false;
            const quint64 mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask & (quint64(1) << (signal - 1)));
        }
    }
    return false;
}

// Root's power to read any file switched on or off on every thread of the program: the kernel
// keeps it per thread, so each thread is asked by a signal to change its own. Threads made
// meanwhile are caught by going round again; threads made later take it from their maker.
bool setReadOverridesEverywhere(bool on)
{
    const int signal = SIGRTMIN + 3;
    struct sigaction action = {};
    action.sa_handler = onCapsSignal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    struct sigaction before = {};
    if (sigaction(signal, &action, &before) != 0)
        return false;
    g_wanted = on;
    bool ok = setReadOverrides(on);
    const long self = syscall(SYS_gettid);
    std::set<long> asked{self};
    for (bool more = true; more && ok;) {
        more = false;
        int sent = 0;
        g_answered = 0;
        const QStringList tasks = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            const long tid = task.toLong();
            if (asked.count(tid) || blocks(tid, signal))
                continue;
            asked.insert(tid);
            more = true;
            if (syscall(SYS_tgkill, getpid(), tid, signal) == 0)
                ++sent;
        }
        // Every thread asked answers at its next turn on a processor (a thread that ended
        // meanwhile does not: the wait has an end).
        for (int waited = 0; g_answered.load() < sent && waited < 5000; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sigaction(signal, &before, nullptr);
    return ok;
}

} // namespace

UnreadableFile::UnreadableFile(const QString &path)
    : m_path(path)
{
    const QByteArray native = QFile::encodeName(path);
    m_chmod = ::chmod(native.constData(), 0) == 0;
    if (m_chmod && geteuid() == 0)
        m_capsDropped = setReadOverridesEverywhere(false);
    const int fd = ::open(native.constData(), O_RDONLY);
    m_ok = m_chmod && fd < 0 && errno == EACCES;
    if (fd >= 0)
        ::close(fd);
}

UnreadableFile::~UnreadableFile()
{
    if (m_capsDropped)
        setReadOverridesEverywhere(true);
    if (m_chmod)
        ::chmod(QFile::encodeName(m_path).constData(), 0644);
}
