#include "runtime/Global.h"

#include "data/DataHooks.h"
#include "data/PhotoPage.h"
#include "platform/base/Settings.h"
#include "platform/db/Database.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/ModalSeam.h"
#include "platform/picture/DecodedCache.h"
#include "platform/picture/FirstPictureCopy.h"

#include <QCoreApplication>

// One list defines every window global and puts it back to its start value, so the two cannot
// drift apart.
#define MNEMORA_WINDOW_GLOBALS(X) \
    X(QString, MsgText) \
    X(qint16, MsgStyle) \
    X(qint16, MsgAnswer) \
    X(QPointer<QWidget>, MsgOwner) \
    X(AlbumTreeState, ExplorerTrees) \
    X(AlbumTreeState, OutlineTrees) \
    X(QPointer<QWidget>, MainForm) \
    X(QPointer<QWidget>, PhotoForm) \
    X(QPointer<QWidget>, SelectForm) \
    X(QPointer<QWidget>, SSSettingsForm) \
    X(QPointer<QWidget>, CopyImagesForm) \
    X(QPointer<QWidget>, CreateCDForm) \
    X(QTreeWidgetItem*, AdrNode)

#define MNEMORA_DEFINE(type, name) type name{};
MNEMORA_WINDOW_GLOBALS(MNEMORA_DEFINE)
#undef MNEMORA_DEFINE

namespace {

template <typename T>
void resetValue(T &value)
{
    value = T();
}

// The data routines reach the main and page windows through their seam; linked with these
// globals, so every program that has windows fills it.
const bool windowsSeamFilled = [] {
    DataHooks::mainWindow = [] { return MainForm.data(); };
    DataHooks::pageWindow = []() -> QObject * { return PhotoForm.data(); };
    DataHooks::pageWidget = []() -> QWidget * { return PhotoForm.data(); };
    DataHooks::showSystemMessage = [](const QString &text, qint16 buttons, QWidget *owner) {
        return SystemMsgBox(text, QCoreApplication::applicationName(), buttons, owner);
    };
    // A write that waits for the album check keeps the window painting, no command starting.
    Database::setWindowWait(WaitKeepingWindow);
    DataHooks::passwordsChanged = [](bool newProtection) {
        if (newProtection) {
            DecodedCache::clear();
            // The picture kept for the next start may be of the album now protected, and so
            // may the one the next start reads before any password is asked: both are
            // forgotten now, not at the exit (a run that is killed has none).
            FirstPictureCopy::remove();
            SaveSettings(QStringLiteral("StartUp"),
                         {{QStringLiteral("FirstPicture"), QString()}, {QStringLiteral("FirstPictureSize"), QString()}});
        } else {
            DecodedCache::forgetPrivate();
        }
    };
    return true;
}();

} // namespace

void ResetGlobals()
{
    ResetAlbumState();
#define MNEMORA_RESET(type, name) resetValue(name);
    MNEMORA_WINDOW_GLOBALS(MNEMORA_RESET)
#undef MNEMORA_RESET
}
