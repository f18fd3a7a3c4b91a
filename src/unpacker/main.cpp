// Quenby2: the viewer package's unpacker. Lays the package into its working folder: the album
// database, the help database with its topics, a README, and last the two tunes of the MUSIC
// folder (the export waits for them). Nothing that is there already is replaced.
//
//   Quenby2 [-d] [-over=<what>]
//
// "-d" and "-over=" are accepted as the album program passes them; no file is ever
// overwritten, whatever "-over=" asks. Exit code 0 when done, otherwise 1 with the reason on
// standard error.

#include "installer/Installer.h"
#include "platform/base/SafeWrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

int refuse(const QString &reason)
{
    std::fprintf(stderr, "Quenby2: %s\n", qPrintable(reason));
    return 1;
}

// Writes a tune when the folder has no file of that name yet.
bool placeTune(const QString &folder, const QString &name, QString &reason)
{
    const QString target = folder + QStringLiteral("/MUSIC/") + name;
    if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
        return true;
    QFile source(QStringLiteral(":/viewer/MUSIC/") + name);
    if (!QDir().mkpath(folder + QStringLiteral("/MUSIC")) || !source.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("MUSIC/%1 cannot be laid down").arg(name);
        return false;
    }
    // Put in place only while no file has the name: one that appeared meanwhile stays.
    const QString why = SafeWrite::writeWhole(target, source.readAll(), SafeWrite::Place::KeepExisting);
    if (!why.isEmpty()) {
        reason = QStringLiteral("MUSIC/%1 cannot be written: %2").arg(name, why);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quenby2"));
    for (const QString &arg : app.arguments().mid(1)) {
        if (arg != QLatin1String("-d") && !arg.startsWith(QLatin1String("-over=")))
            return refuse(QStringLiteral("Unknown argument %1 (Quenby2 [-d] [-over=all])").arg(arg));
    }
    const QString folder = QDir::currentPath();
    QString reason;
    if (!InstallInto(folder, QStringLiteral(":/viewer/base"), QStringLiteral(":/help/Help.topics"), reason))
        return refuse(reason);
    for (const QString &name : {QStringLiteral("TODAY.MID"), QStringLiteral("ROMANCE.MID")}) {
        if (!placeTune(folder, name, reason))
            return refuse(reason);
    }
    return 0;
}
