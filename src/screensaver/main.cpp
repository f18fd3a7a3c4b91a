#include "platform/CaptionFit.h"
#include "print_help/HelpViewer.h"
#include "platform/PcxFormat.h"
#include "data/EndProgram.h"
#include "screensaver/SSMain.h"
#include "organise/frmPassword.h"
#include "viewer/frmEnlarge.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    InstallCaptionFitting();
    InstallHelpViewer();
    InstallPcxFormat();
    InstallPasswordDialog();
    InstallEnlargeWindow();
    ScreenSaverMain(app.arguments().mid(1));
    // The start may have ended the program already, or shown nothing: then it ends here.
    int rc = ProgramExitCode();
    if (!ProgramEnded() && SSMain::startedWindow())
        rc = app.exec();
    SSMain::releaseInstance();
    return rc;
}
