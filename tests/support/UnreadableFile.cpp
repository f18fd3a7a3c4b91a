#include "UnreadableFile.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr quint32 ReadOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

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

} // namespace

UnreadableFile::UnreadableFile(const QString &path)
    : m_path(path)
{
    const QByteArray native = QFile::encodeName(path);
    m_chmod = ::chmod(native.constData(), 0) == 0;
    if (m_chmod && geteuid() == 0)
        m_capsDropped = setReadOverrides(false);
    const int fd = ::open(native.constData(), O_RDONLY);
    m_ok = m_chmod && fd < 0 && errno == EACCES;
    if (fd >= 0)
        ::close(fd);
}

UnreadableFile::~UnreadableFile()
{
    if (m_capsDropped)
        setReadOverrides(true);
    if (m_chmod)
        ::chmod(QFile::encodeName(m_path).constData(), 0644);
}
