#include "shell/MainFlow.h"

#include "data/Global.h"
#include "data/SubCommon.h"
#include "installer/Installation.h"
#include "platform/ModalSeam.h"
#include "platform/PathRules.h"
#include "platform/Settings.h"
#include "platform/SystemInfo.h"
#include "shell/FormMakers.h"
#include "shell/PhotoFormFactory.h"
#include "shell/frmMain.h"
#include "show/MusicWindowHooks.h"
#include "show/ShowForms.h"
#include "show/Wallpaper.h"
#include "viewer/PageWindowHooks.h"
#include "viewer/ViewerHooks.h"
#include "viewer/frmPhoto.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

QString DefaultAlbumDir()
{
    QString folder = qEnvironmentVariable("MNEMORA_ALBUM_DIR");
    if (folder.isEmpty()) {
        folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
            + QStringLiteral("/Mnemora82");
    }
    return QDir::cleanPath(QDir(folder).absolutePath());
}

void Main()
{
    InstallViewerHooks();
    InstallPageWindowHooks();
    SetPhotoFormMaker(NewAlbumPageWindow);
    InstallMusicWindowHooks();
    InstallWallpaperHooks();
    RegisterShowForms(&RegisterFormMaker);
    AlbumDir = DefaultAlbumDir();
    QDir().mkpath(AlbumDir);
    StartDir = QDir::currentPath();

    // The developer-folder redirect ("Test.ctl") compares with fixed folders of the old
    // machines that can never be an album folder here, so it never applies.

    // Stored relative folder texts resolve against the current folder: keep it the album folder.
    if (StartDir != AlbumDir && !StartDir.isEmpty())
        StartDir = AlbumDir;
    QDir::setCurrent(AlbumDir);

    DBName = QStringLiteral("PhotoDB.mdb");
    AlbumView.BgMusicDir = GetSetting(QStringLiteral("StartUp"), QStringLiteral("BgMusicDir"),
                                      AlbumDir + QStringLiteral("/MUSIC/"));
    TwipsPerPixel = 15;
    DslySpeed = 3000;
    AlbumView.UserName.clear();
    TempDir = PrivateTempDir();

    // The screen-saver program finds the album through this value; write it at every start.
    SaveSetting(QStringLiteral("ScreenSaver"), QStringLiteral("SSAppPath"), AlbumDir);
    AlbumView.UserName = SystemUserName();

    // A new user's album folder gets the installer's marker: the main window's first
    // activation then has the installer lay the shipped files and both databases into it.
    const QString marker = PathRules::join(AlbumDir, QLatin1String(Installation::MarkerName));
    if (!QFileInfo(marker).isFile() && !QFileInfo::exists(PathRules::join(AlbumDir, DBName))) {
        QFile file(marker);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            SystemMsgBox(QStringLiteral("The album folder %1 could not be prepared: %2")
                             .arg(AlbumDir, file.errorString()),
                         QStringLiteral("Vantrel Mnemora V8.2"), 1);
        }
    }

    // The window's load, then its show; its first activation goes on with the start.
    auto *form = new frmMain;
    MainForm = form;
    form->RestoreMainWindow();
    form->show();
    // Ask for the focus as well: without a window manager (a bare X server, a kiosk session)
    // nothing else activates the window, and the start would never go on.
    form->activateWindow();
}
