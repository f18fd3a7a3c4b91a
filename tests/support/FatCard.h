#pragma once

// A FAT camera card as a desktop without root mounts one: a small FAT image (mkfs.vfat) mounted
// through FUSE (fusefat), unmounted when it goes. Not ok, with why, where the tools or FUSE are
// missing (the tests that need one are skipped then).

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class FatCard
{
public:
    FatCard();
    ~FatCard();
    FatCard(const FatCard &) = delete;
    FatCard &operator=(const FatCard &) = delete;

    bool ok() const { return m_mounted; }
    QString why() const { return m_why; }
    QString path() const { return m_path; } // the card's root folder

private:
    static bool run(const QString &program, const QStringList &arguments);

    QTemporaryDir m_dir;
    QString m_path;
    QString m_unmount;
    QString m_why;
    bool m_mounted = false;
};
