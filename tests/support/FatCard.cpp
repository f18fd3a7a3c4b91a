/*
 * Builds a 32 MB file, formats it as FAT and mounts it in a temporary folder, all in the
 * constructor. Each early return leaves m_mounted false and a reason in m_why, so ok() tells
 * whether path() can be used. The destructor unmounts only what was mounted.
 */
#include "FatCard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

FatCard::FatCard()
{
    const QStringList sbin{QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")};
    // Searches PATH first, then the sbin folders, which an ordinary user's PATH often lacks.
    const QString mkfs = QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat")).isEmpty()
        ? QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"), sbin)
        : QStandardPaths::findExecutable(QStringLiteral("mkfs.vfat"));
    const QString fuse = QStandardPaths::findExecutable(QStringLiteral("fusefat"));
    m_unmount = QStandardPaths::findExecutable(QStringLiteral("fusermount"));
    if (m_unmount.isEmpty())
        m_unmount = QStandardPaths::findExecutable(QStringLiteral("fusermount3"));
    if (mkfs.isEmpty() || fuse.isEmpty() || m_unmount.isEmpty() || !QFileInfo(QStringLiteral("/dev/fuse")).exists()) {
        m_why = QStringLiteral("no FAT card: mkfs.vfat, fusefat, fusermount or /dev/fuse is missing");
        return;
    }
    const QString image = m_dir.filePath(QStringLiteral("card.img"));
    QFile file(image);
    if (!m_dir.isValid() || !file.open(QIODevice::WriteOnly) || !file.resize(32 << 20)
        || !QDir().mkpath(m_dir.filePath(QStringLiteral("card")))) {
        m_why = QStringLiteral("no FAT card: its image cannot be made");
        return;
    }
    // Closed before mkfs.vfat, a separate process, writes to the same image.
    file.close();
    m_path = m_dir.filePath(QStringLiteral("card"));
    if (!run(mkfs, {image}) || !run(fuse, {QStringLiteral("-o"), QStringLiteral("rw+"), image, m_path})) {
        m_why = QStringLiteral("no FAT card: it cannot be made or mounted here");
        // Keeps path() empty whenever ok() is false.
        m_path.clear();
        return;
    }
    m_mounted = true;
}

FatCard::~FatCard()
{
    // Runs before m_dir is destroyed, so the folder is no longer a mount point when the temporary
    // tree is removed.
    if (m_mounted)
        run(m_unmount, {QStringLiteral("-u"), m_path});
}

bool FatCard::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
