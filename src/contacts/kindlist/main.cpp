// Kindlist: the address importer. Started by the album program with no arguments; the album
// folder comes in MNEMORA_ALBUM_DIR. Its window stays until the user closes it.

#include "platform/forms/CaptionFit.h"
#include "platform/forms/KeyboardUse.h"
#include "platform/base/FreedMemory.h"
#include "contacts/KindlistWindow.h"
#include "platform/base/SessionBus.h"

#include <QApplication>

int main(int argc, char **argv)
{
    ApplyMemoryPolicy();
    DeclineOwnSessionBus();
    QApplication app(argc, argv);
    InstallCaptionFitting();
    InstallKeyboardUse();
    QApplication::setApplicationName(QStringLiteral("Kindlist"));
    KindlistWindow window(HandedAlbumDatabase());
    window.show();
    return app.exec();
}
