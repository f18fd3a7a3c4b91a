#include "WriteProtected.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

WriteProtected::WriteProtected(const QString &path) : m_path(path)
{
    if (geteuid() != 0) {
        const QFileDevice::Permissions ro = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
        m_chmod = QFile::setPermissions(path, QFileInfo(path).isDir() ? ro : QFileDevice::ReadOwner);
        return;
    }
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    int flags = 0;
    if (m_fd >= 0 && ::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        m_immutable = ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
}

WriteProtected::~WriteProtected()
{
    if (m_chmod) {
        QFileDevice::Permissions rw = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (QFileInfo(m_path).isDir())
            rw |= QFileDevice::ExeOwner;
        QFile::setPermissions(m_path, rw);
    }
    if (m_immutable) {
        int flags = 0;
        if (::ioctl(m_fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(m_fd, FS_IOC_SETFLAGS, &flags);
        }
    }
    if (m_fd >= 0)
        ::close(m_fd);
}
