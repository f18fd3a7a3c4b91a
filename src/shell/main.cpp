#include "platform/CaptionFit.h"
#include "platform/FreedMemory.h"
#include "platform/FocusReturn.h"
#include "data/EndProgram.h"
#include "data/Global.h"
#include "shell/MainFlow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    ApplyMemoryPolicy();
    QApplication app(argc, argv);
    InstallCaptionFitting();
    InstallFocusReturn();
    Main();
    // The start may already have ended the program, before the event loop runs.
    const int rc = ProgramEnded() ? ProgramExitCode() : app.exec();
    delete MainForm.data();
    return rc;
}
