#include "installer/Installation.h"

#include <QCoreApplication>

namespace Installation {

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

QStringList arguments(const QString &albumFolder)
{
    return {QStringLiteral("-d"), QStringLiteral("-over=all"), albumFolder};
}

} // namespace Installation
