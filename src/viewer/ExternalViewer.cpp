#include "viewer/ExternalViewer.h"

#include "runtime/Global.h"
#include "data/TextsAndPaths.h"
#include "platform/devices/ExternalDocs.h"
#include "platform/base/Rounding.h"

namespace {

// Extension of the document whose program ExternalDocs holds as the current one.
QString g_programExt;

bool groupsMatch(DocGroup asked, DocGroup program)
{
    return asked == DocGroupNone || asked == program;
}

} // namespace

DocGroup DocGroupOf(const QString &ext)
{
    if (ext == QLatin1String("PPT") || ext == QLatin1String("PPS"))
        return DocGroupPresentation;
    if (ext == QLatin1String("RM") || ext == QLatin1String("RA") || ext == QLatin1String("SMI"))
        return DocGroupStreaming;
    if (ext == QLatin1String("DOC"))
        return DocGroupText;
    if (ext == QLatin1String("XLS"))
        return DocGroupSpreadsheet;
    return DocGroupNone;
}

void OpenExternalFile(const QString &path)
{
    if (ScreenSaverRun)
        return;
    if (path == OpenDocPath)
        return; // open already
    if (!OpenDocPath.isEmpty())
        CloseExternalFile(OpenDocPath);
    // A document the desktop cannot open leaves no program behind; it is remembered all the
    // same and forgotten at the next close.
    if (ExternalDocs::open(path) > 0)
        g_programExt = FileExtOf(path);
    OpenDocPath = path;
}

void CloseExternalFile(const QString &path)
{
    if (OpenDocPath.isEmpty())
        return;
    if (groupsMatch(DocGroupOf(FileExtOf(path)), DocGroupOf(g_programExt)))
        ExternalDocs::close();
    OpenDocPath.clear();
}

bool IsExternalViewerOpen(const QString &ext)
{
    return groupsMatch(DocGroupOf(ext), DocGroupOf(g_programExt)) && ExternalDocs::isOpen();
}

void KillProcess(double processId)
{
    ExternalDocs::KillProcess(CLng(processId));
}
