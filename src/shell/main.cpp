#include "platform/forms/CaptionFit.h"
#include "platform/forms/KeyboardUse.h"
#include "platform/base/FreedMemory.h"
#include "data/AlbumCheck.h"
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
    // The title of the program's boxes: the name the user knows it by (the main window's), not
    // that of its file.
    QApplication::setApplicationName(QStringLiteral("Vantrel Mnemora V8.2"));
    InstallCaptionFitting();
    InstallKeyboardUse();
    Main();
    // The start may already have ended the program, before the event loop runs.
    const int rc = ProgramEnded() ? ProgramExitCode() : app.exec();
    delete MainForm.data();
    // An album check ended at the close writes its stamp before the program goes.
    WaitForEndedAlbumChecks();
    return rc;
}
