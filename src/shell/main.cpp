#include "platform/forms/CaptionFit.h"
#include "platform/forms/KeyboardUse.h"
#include "platform/base/FreedMemory.h"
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
    InstallKeyboardUse();
    Main();
    // The start may already have ended the program, before the event loop runs.
    const int rc = ProgramEnded() ? ProgramExitCode() : app.exec();
    delete MainForm.data();
    return rc;
}
