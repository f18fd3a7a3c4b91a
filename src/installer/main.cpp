// Quenby: the album program's installer. Lays the shipped files and the two databases into
// an album folder without replacing anything that is there.
//
//   Quenby [-d] [-over=<what>] <album folder>
//
// "-d" and "-over=" are accepted as the album program passes them; no file is ever
// overwritten, whatever "-over=" asks. Exit code 0 when done, otherwise non-zero with the
// reason on standard error.

#include "installer/Installation.h"
#include "installer/Installer.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

int refuse(int code, const QString &reason)
{
    std::fprintf(stderr, "Quenby: %s\n", qPrintable(reason));
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(Installation::ProgramName));

    QString folder;
    bool folderGiven = false;
    const QStringList args = app.arguments().mid(1);
    for (const QString &arg : args) {
        if (arg == QLatin1String("-d") || arg.startsWith(QLatin1String("-over=")))
            continue;
        if (arg.startsWith(QLatin1Char('-')))
            return refuse(Installation::BadCommandLine, QStringLiteral("Unknown switch %1").arg(arg));
        if (folderGiven)
            return refuse(Installation::BadCommandLine, QStringLiteral("Only one album folder may be given"));
        folder = arg;
        folderGiven = true;
    }
    if (folder.isEmpty()) {
        return refuse(Installation::BadCommandLine,
                      QStringLiteral("No album folder was given (Quenby [-d] [-over=all] <album folder>)"));
    }

    QString reason;
    if (!InstallInto(folder, QStringLiteral(":/shipped"), QStringLiteral(":/help/Help.topics"), reason,
                     QStringLiteral(":/sample/SampleAlbum.sql")))
        return refuse(Installation::Failed, reason);
    return Installation::Done;
}
