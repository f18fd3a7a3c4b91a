#include "screensaver/SSMain.h"

#include "data/AccessCommon.h"
#include "data/EndProgram.h"
#include "runtime/Global.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/base/Settings.h"
#include "platform/base/SystemInfo.h"
#include "screensaver/ScreenSaverHooks.h"
#include "show/ShowForms.h"
#include "show/ShowHooks.h"
#include "show/Wallpaper.h"
#include "show/frmSSPassword.h"
#include "show/frmSSPhoto.h"
#include "show/frmSSSettings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QPointer>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <memory>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::unique_ptr<QLockFile> g_instance;
QPointer<QWidget> g_window;

// ---- ending on a signal ----------------------------------------------------------------------

// The handler only writes a byte; the notifier ends the program on the event loop.
int g_signalPipe[2] = {-1, -1};
constexpr int EndRetryMs = 20;

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
}

void endOnSignal()
{
    // A routine that waits inside an event loop of its own (a sound loading, a box asking)
    // would go on with its window gone: the end waits until it has returned. A box that asks
    // is closed, as its owner would close it.
    if (QThread::currentThread()->loopLevel() > 1) {
        if (QWidget *modal = QApplication::activeModalWidget())
            modal->close();
        QTimer::singleShot(EndRetryMs, endOnSignal);
        return;
    }
    QWidget *window = g_window;
    if (auto *show = qobject_cast<frmSSPhoto *>(window)) {
        // As a key ends it: the stop point is kept and the program ends with the show.
        show->StopForInput();
        ShowStopping = true;
        show->Unload();
        return;
    }
    if (window)
        window->close();
    EndProgram(0);
}

void watchSignals()
{
    static QSocketNotifier *notifier = nullptr;
    if (notifier)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[1], &byte, 1);
        endOnSignal();
    });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// ---- folders -----------------------------------------------------------------------------------

QString programFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

// The folder the program must run from: $MNEMORA_SAVER_DIR, else its own.
QString systemFolder()
{
    const QString set = qEnvironmentVariable("MNEMORA_SAVER_DIR");
    return set.isEmpty() ? programFolder() : QDir::cleanPath(set);
}

// The album program's two folder choices, each only when it exists.
QString fallbackAlbumDir()
{
    const QString set = qEnvironmentVariable("MNEMORA_ALBUM_DIR");
    if (!set.isEmpty() && QFileInfo::exists(set))
        return QDir::cleanPath(set);
    const QString own =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Mnemora82");
    if (QFileInfo::exists(own))
        return QDir::cleanPath(own);
    return QString();
}

QString systemLoginName()
{
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return QString();
}

} // namespace

namespace SSMain {

std::function<QString()> loginName = systemLoginName;

QWidget *startedWindow()
{
    return g_window;
}

QString instanceLockPath()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder + QStringLiteral("/Vantrel Mnemora V8_2.lock");
}

void releaseInstance()
{
    g_instance.reset();
    g_window = nullptr;
}

void deleteWindows()
{
    // A player left alive at the exit keeps its media pipeline on the sound server while the
    // libraries are torn down, and the sound server's client library then aborts the program.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QWidgetList windows = QApplication::topLevelWidgets();
    const QList<QPointer<QWidget>> open(windows.begin(), windows.end());
    for (const QPointer<QWidget> &window : open)
        delete window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace SSMain

void ScreenSaverMain(const QStringList &arguments)
{
    // 1-3
    AlbumDir = programFolder();
    DBName = QStringLiteral("PhotoDB.mdb");
    WaveOutPresent = !QMediaDevices::audioOutputs().isEmpty();

    // 4-5: the scratch files go to the user's private folder, never a shared one.
    TempDir = PrivateTempDir();
    if (programFolder().toUpper() != systemFolder().toUpper())
        return;

    // 6: one instance.
    auto lock = std::make_unique<QLockFile>(SSMain::instanceLockPath());
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return;
    g_instance = std::move(lock);
    // A stop signal from here on ends the program in order (once the event loop runs), even
    // when it comes while the databases open or the window is made.
    watchSignals();

    // 8-10
    AlbumDir = GetSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSAppPath"));
    if (AlbumDir.isEmpty())
        AlbumDir = fallbackAlbumDir();
    if (!AlbumDir.isEmpty())
        QDir::setCurrent(AlbumDir);

    // 11: no fallback name.
    AlbumView.UserName = SSMain::loginName().left(30);

    // 12: the screen saver opens the databases read-only (OpenDatabases keys that on
    // ScreenSaverRun, so it is set first).
    ScreenSaverRun = true;
    InstallScreenSaverHooks();
    ShowHooks::screenSaverMayEnd = &AskScreenSaverPassword;
    InstallWallpaperHooks();
    OpenDatabases(RetCode, ErrText);
    if (RetCode != 0) {
        SystemMsgBox(ErrText, QStringLiteral("Vantrel Mnemora V8_2"), 1);
        SSMain::releaseInstance();
        EndProgram(1);
        return;
    }

    // 13-19
    SetPointerShown(false);
    const QString command = arguments.value(0).left(2).toUpper();
    if (command == QLatin1String("/C")) {
        auto *settings = new frmSSSettings;
        settings->setAttribute(Qt::WA_DeleteOnClose);
        SSSettingsForm = settings;
        SetPointerShown(true);
        ShowStopping = true;
        g_window = settings;
        settings->show();
    } else if (command == QLatin1String("/A")) {
        SetPointerShown(true);
        auto *password = new frmSSPassword;
        password->setAttribute(Qt::WA_DeleteOnClose);
        g_window = password;
        password->show();
    } else if (command == QLatin1String("/S")) {
        auto *show = NewShowWindow(nullptr);
        show->setAttribute(Qt::WA_DeleteOnClose);
        g_window = show;
        show->show();
    }
}
