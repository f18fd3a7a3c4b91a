#include "platform/base/SystemInfo.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

#include <pwd.h>
#include <unistd.h>

namespace {

constexpr int kMaxUserName = 30;

} // namespace

QString UserNameFrom(const QString &name, unsigned uid)
{
    const QString cut = name.left(kMaxUserName);
    if (cut.trimmed().isEmpty())
        return QStringLiteral("uid%1").arg(uid);
    return cut;
}

QString UserNameForUid(unsigned uid)
{
    QString name;
    if (const passwd *pw = getpwuid(uid_t(uid)); pw && pw->pw_name)
        name = QString::fromLocal8Bit(pw->pw_name);
    return UserNameFrom(name, uid);
}

QString SystemUserName()
{
    return UserNameForUid(unsigned(getuid()));
}

QString PrivateTempDir()
{
    // A folder of our own under the user's cache, not the shared /tmp: scratch files (the
    // recording, the mail picture, the show's pictures) stay out of other users' reach.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) {
        const QString folder = cache + QStringLiteral("/Mnemora82/tmp");
        if (QDir().mkpath(folder)
            && QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return folder + QLatin1Char('/');
    }
    // No usable cache folder: a private folder made for this run (0700), removed at exit.
    static std::unique_ptr<QTemporaryDir> runDir;
    if (!runDir)
        runDir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/Mnemora82-XXXXXX"));
    if (runDir->isValid())
        return runDir->path() + QLatin1Char('/');
    return QDir::tempPath() + QLatin1Char('/');
}
