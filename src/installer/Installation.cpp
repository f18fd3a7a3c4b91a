/*
 * Supplies the installer's path, arguments and time limit along with the marker and completion
 * file names. The path and the limit are process-wide settings, and each falls back to its default
 * when given an empty or non-positive value.
 */
#include "installer/Installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace Installation {

namespace {

QString g_program;
int g_timeLimitMs = DefaultTimeLimitMs;

} // namespace

bool placeMarker(const QString &albumDir, QString &error)
{
    QFile file(QDir(albumDir).filePath(QLatin1String(MarkerName)));
    // NewOnly makes the existence check and the creation one step, so a file already there fails
    // the call and keeps its content.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return true;
    error = file.errorString();
    return false;
}

QStringList requiredCompletionFiles()
{
    return {QStringLiteral("Sample1/Winter2.jpg"), QStringLiteral("Sample2/WINDSURF.AVI")};
}

QStringList anyCompletionFiles()
{
    return {QStringLiteral("Word.jpg"), QStringLiteral("wmenc.exe")};
}

QString programBesideApplication()
{
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(ProgramName);
}

QString program()
{
    // The default is worked out on each call, because applicationDirPath() needs the application
    // object to exist.
    return g_program.isEmpty() ? programBesideApplication() : g_program;
}

void setProgram(const QString &path)
{
    g_program = path;
}

int timeLimitMs()
{
    return g_timeLimitMs;
}

void setTimeLimitMs(int ms)
{
    g_timeLimitMs = ms > 0 ? ms : DefaultTimeLimitMs;
}

QStringList arguments(const QString &albumFolder)
{
    return {QStringLiteral("-d"), QStringLiteral("-over=all"), albumFolder};
}

} // namespace Installation
