#include "platform/forms/CaptionFit.h"
#include "platform/forms/KeyboardUse.h"
#include "platform/base/FreedMemory.h"
#include "print_help/HelpViewer.h"
#include "platform/picture/PcxFormat.h"
#include "data/EndProgram.h"
#include "screensaver/SSMain.h"
#include "organise/frmPassword.h"
#include "viewer/frmEnlarge.h"
#include "platform/base/SessionBus.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

QtMessageHandler g_messages = nullptr;

// While the application object is made, a fatal message is Qt failing to reach the display
// (no X server, one that went away, one that refuses this user), and Qt would abort with a core
// dump. The idle tool that starts the show meets that on any display trouble: the program ends
// with the reason and code 1 instead, as it does when it cannot open the album.
void endOnStartFailure(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_messages)
        g_messages(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type == QtFatalMsg)
        std::_Exit(1);
}

} // namespace

int main(int argc, char *argv[])
{
    ApplyMemoryPolicy();
    DeclineOwnSessionBus();
    g_messages = qInstallMessageHandler(endOnStartFailure);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_messages);
    InstallCaptionFitting();
    InstallKeyboardUse();
    InstallHelpViewer();
    InstallPcxFormat();
    InstallPasswordDialog();
    InstallEnlargeWindow();
    ScreenSaverMain(app.arguments().mid(1));
    // The start may have ended the program already, or shown nothing: then it ends here.
    int rc = ProgramExitCode();
    if (!ProgramEnded() && SSMain::startedWindow())
        rc = app.exec();
    SSMain::deleteWindows();
    SSMain::releaseInstance();
    return rc;
}
