#include "platform/forms/CaptionFit.h"
#include "platform/forms/FocusStyle.h"
#include "platform/base/FreedMemory.h"
#include "platform/forms/FocusReturn.h"
#include "data/EndProgram.h"
#include "runtime/Global.h"
#include "shell/MainFlow.h"
#include "platform/base/SessionBus.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    ApplyMemoryPolicy();
    DeclineOwnSessionBus();
    QApplication app(argc, argv);
    InstallCaptionFitting();
    InstallFocusStyle();
    InstallFocusReturn();
    Main();
    // The start may already have ended the program, before the event loop runs.
    const int rc = ProgramEnded() ? ProgramExitCode() : app.exec();
    delete MainForm.data();
    return rc;
}
