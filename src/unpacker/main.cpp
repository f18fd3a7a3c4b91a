// Quenby2: the viewer package's unpacker. Lays the package into its working folder: the album
// database, the help database with its topics, a README, and last the two tunes of the MUSIC
// folder (the export waits for them). Nothing that is there already is replaced, and nothing is
// written through a symbolic link: a link on the way of an item is named and nothing is laid.
//
//   Quenby2 [-d] [-over=<what>]
//
// "-d" and "-over=" are accepted as the album program passes them; no file is ever
// overwritten, whatever "-over=" asks. Exit code 0 when done, otherwise 1 with the reason on
// standard error.

#include "installer/Installer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstdio>

namespace {

int refuse(const QString &reason)
{
    std::fprintf(stderr, "Quenby2: %s\n", qPrintable(reason));
    return 1;
}

const QStringList &tunes()
{
    static const QStringList names{QStringLiteral("TODAY.MID"), QStringLiteral("ROMANCE.MID")};
    return names;
}

// Writes a tune when the folder has no file of that name yet; never through a link.
bool placeTune(const QString &folder, const QString &name, QString &reason)
{
    QFile source(QStringLiteral(":/viewer/MUSIC/") + name);
    if (!source.open(QIODevice::ReadOnly)) {
        reason = QStringLiteral("MUSIC/%1 cannot be laid down").arg(name);
        return false;
    }
    return PlaceNewFile(folder, QStringLiteral("MUSIC/") + name, source.readAll(), reason);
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
    // A link on the way of a tune is named before anything is written.
    for (const QString &name : tunes()) {
        reason = LinkOnTheWay(folder, QStringLiteral("MUSIC/") + name);
        if (!reason.isEmpty())
            return refuse(reason);
    }
    if (!InstallInto(folder, QStringLiteral(":/viewer/base"), QStringLiteral(":/help/Help.topics"), reason))
        return refuse(reason);
    for (const QString &name : tunes()) {
        if (!placeTune(folder, name, reason))
            return refuse(reason);
    }
    return 0;
}
