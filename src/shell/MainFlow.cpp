#include "shell/MainFlow.h"

#include "contacts/frmDiary.h"
#include "contacts/frmSendMail.h"
#include "runtime/AddressBackupFlow.h"
#include "runtime/Global.h"
#include "data/Navigator.h"
#include "data/NodeKey.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "installer/Installation.h"
#include "organise/OrganiseForms.h"
#include "platform/devices/ScannerSource.h"
#include "platform/forms/ModalSeam.h"
#include "platform/forms/ScreenPointer.h"
#include "platform/forms/WindowImage.h"
#include "platform/base/PathRules.h"
#include "platform/base/SafeWrite.h"
#include "platform/picture/ImageView.h"
#include "platform/picture/PcxFormat.h"
#include "platform/base/Settings.h"
#include "platform/base/SystemInfo.h"
#include "print_help/HelpViewer.h"
#include "print_help/PrintDialog.h"
#include "data/EndProgram.h"
#include "shell/AlbumClaim.h"
#include "data/Compaction.h"
#include "shell/FormMakers.h"
#include "shell/PhotoFormFactory.h"
#include "shell/PrivateAlbum.h"
#include "shell/StartUpSettings.h"
#include "shell/frmMain.h"
#include "show/FrmRecord.h"
#include "show/MusicWindowHooks.h"
#include "show/ShowForms.h"
#include "show/frmSSMsg.h"
#include "tree/TreeForms.h"
#include "show/Wallpaper.h"
#include "viewer/PageWindowHooks.h"
#include "viewer/ViewerHooks.h"
#include "viewer/frmEnlarge.h"
#include "viewer/frmPhoto.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QImageReader>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace {

// How long after the start the scanners are asked for.
constexpr int ScannerAskDelayMs = 3000;

// The longest the loading of the readers waits for the first picture's header.
constexpr int HeaderWaitMs = 250;

// Whether the main window is still to be made (Main has run, the libraries are loading); the
// window's thread only.
bool mainWindowPending = false;

// Tests: run on each worker after its library has loaded.
std::function<void()> libraryLoadedHook;

// The main window: its load, then its show; its first activation goes on with the start.
void makeMainWindow()
{
    if (!mainWindowPending)
        return;
    mainWindowPending = false;
    auto *form = new frmMain;
    MainForm = form;
    form->RestoreMainWindow();
    // The window's image memory comes in on a worker while the window is shown and sized.
    PrepareWindowImage(form);
    form->show();
    // Ask for the focus as well: without a window manager (a bare X server, a kiosk session)
    // nothing else activates the window, and the start would never go on.
    form->activateWindow();
    // The scanners are asked for in the background, so the add dialog finds their list ready:
    // once the first page has been shown, not beside the start, which the user waits for.
    QTimer::singleShot(ScannerAskDelayMs, QCoreApplication::instance(), [] { ScannerSource::prepare(); });
}

// What the making of the main window would otherwise load on the window's thread, loaded on
// workers: the picture readers' plugins (the style's icons are read through them) and the font
// list (the toolbar's captions are measured against it). Both are shared by every thread, under
// a lock held for the whole load: a window made while a worker still loads one would wait for
// that worker on the lock, the event loop standing, for as long as a busy processor keeps the
// worker from running. So the main window is made once both have loaded, at a turn of the
// event loop (makeMainWindow, after Main has ended). A load the pool cannot take at once is
// left to the window's making itself. The readers are loaded once headerRead is ready (when
// given: the early first picture's reader has read its file's header, which their loading one by
// one would otherwise hold up), or a quarter second has passed.
void prepareLibrariesThenMakeWindow(const std::shared_future<void> &headerRead)
{
    auto left = std::make_shared<std::atomic<int>>(2);
    const auto loaded = [left] {
        if (left->fetch_sub(1) == 1) {
            if (QCoreApplication *app = QCoreApplication::instance())
                QMetaObject::invokeMethod(app, [] { makeMainWindow(); }, Qt::QueuedConnection);
        }
    };
    const std::function<void()> loads[] = {
        [headerRead] {
            if (headerRead.valid())
                headerRead.wait_for(std::chrono::milliseconds(HeaderWaitMs));
            // Data no reader claims: every reader plugin is loaded to be asked.
            QByteArray none(16, '\0');
            QBuffer buffer(&none);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            (void)reader.canRead();
        },
        [] { (void)QFontDatabase::families(); },
    };
    for (const std::function<void()> &load : loads) {
        const std::function<void()> hook = libraryLoadedHook;
        if (!QThreadPool::globalInstance()->tryStart([load, loaded, hook] {
                load();
                if (hook)
                    hook();
                loaded();
            }))
            loaded();
    }
}

// The file the page's first cell showed at the last exit, read and decoded at the size it was
// shown at on a worker, from the program's first moment on, beside everything else the start
// does: the cell takes it when it shows the same file within that size (and the first
// activation starts the page's real first picture when it is another). Nothing of the file is
// touched here. Returns what is ready once its reader has read the file's header (none when no
// picture is read early).
std::shared_future<void> readFirstPictureEarly()
{
    const QString picture = StartUp::FirstPicture.read();
    const QStringList size = StartUp::FirstPictureSize.read().split(QLatin1Char('x'));
    const QSize box = size.size() == 2 ? QSize(size.at(0).toInt(), size.at(1).toInt()) : QSize();
    if (picture.isEmpty() || !QDir::isAbsolutePath(picture) || box.width() <= 0 || box.height() <= 0
        || box.width() > 16384 || box.height() > 16384)
        return {};
    // Ready once the decode's reader has read the header (or the decode went without one).
    auto read = std::make_shared<std::promise<void>>();
    std::shared_future<void> headerRead = read->get_future().share();
    // A picture decoded from the file is kept for the next start as it is shown (the exit
    // named it: never one of a protected album).
    ImageView::decodeEarly(picture, box, [read] { read->set_value(); }, true);
    return headerRead;
}

} // namespace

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
    // The screen-saver program finds the album through this value; write it at every start (on
    // the settings' writer: the window's thread does not wait for the disk). First: the writer's
    // thread is made before the workers below load libraries, as a thread made while another
    // loads one waits until that load ends.
    SaveSettings(QStringLiteral("ScreenSaver"), {{QStringLiteral("SSAppPath"), DefaultAlbumDir()}});
    // The page's first picture, as the last exit left it, is read while the rest is made; the
    // libraries the main window needs load beside it, and the window is made once they have.
    prepareLibrariesThenMakeWindow(readFirstPictureEarly());
    InstallViewerHooks();
    InstallPageWindowHooks();
    // The program's own album page, whatever maker was put in place before.
    SetPhotoFormMaker({});
    InstallMusicWindowHooks();
    WindowHooks::openRecorder = [](bool modal) { OpenRecorder(modal); };
    // A window registered by its form name is the one every part reaches by that name.
    WindowHooks::showForm = [](const QString &name, QWidget *owner) { return ShowFormModal(name, owner); };
    WindowHooks::openAlbum = [] {
        if (auto *main = qobject_cast<frmMain *>(MainForm.data()))
            main->OpenAlbum();
    };
    InstallWallpaperHooks();
    RegisterShowForms(&RegisterFormMaker);
    RegisterTreeForms(&RegisterFormMaker);
    InstallHelpViewer();
    InstallHotKeyMenu();
    RegisterHelpForms(&RegisterFormMaker);
    RegisterContactForms(&RegisterFormMaker);
    // The address book's backup picks its folder with the copy dialog, as the music folder does.
    WindowHooks::pickFolder = [](QWidget *owner) {
        ShowFormModal(QStringLiteral("frmCopyImages"), owner);
        return MsgText;
    };
    WindowHooks::backupAddressBook = [] { BackupAddressBook(); };
    WindowHooks::restoreAddressBook = [] { RestoreAddressBook(); };
    RegisterOrganiseForms(&RegisterFormMaker);
    InstallOrganiseHooks();
    InstallPcxFormat();
    RegisterPrintForms(&RegisterFormMaker);
    InstallEnlargeWindow();
    RegisterEnlargeForms(&RegisterFormMaker);
    InstallMailDialog(&RegisterFormMaker);
    AlbumDir = DefaultAlbumDir();
    // Made for the user alone when missing; one made before is brought to that (the folder and
    // its databases), whatever the umask was when they were made.
    KeepAlbumFolderPrivate(AlbumDir);

    // One album program per album folder: a second one would write the album beside the first
    // (and into a file the first's compaction is replacing at its exit).
    QString inUse;
    switch (ClaimAlbumFolder(AlbumDir, inUse)) {
    case AlbumClaim::Claimed:
        break;
    case AlbumClaim::RaisedOther:
        EndProgram(0);
        return;
    case AlbumClaim::InUse:
        SystemMsgBox(inUse, QStringLiteral("Vantrel Mnemora V8.2"), 1);
        EndProgram(1);
        return;
    }
    // A compaction that a kill or a power failure cut short left its copy behind.
    RemoveCompactionLeftovers(AlbumDir);
    // So may a copy, a replacement or a file kept aside that one cut short, anywhere in the
    // album folder: gone on a worker, beside the start (none a write of this run began).
    QThreadPool::globalInstance()->start([folder = AlbumDir, before = QDateTime::currentSecsSinceEpoch()] {
        SafeWrite::removeLeftovers(folder, true, before);
    });

    StartDir = QDir::currentPath();

    // The developer-folder redirect ("Test.ctl") compares with fixed folders that can never be
    // an album folder here, so it never applies.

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

    AlbumView.UserName = SystemUserName();

    // A new user's album folder gets the installer's marker: the main window's first
    // activation then has the installer lay the shipped files and both databases into it.
    // A database name that is a link, even one leading nowhere, is no new folder: the start
    // names such a link instead of laying a new album down.
    const QString marker = PathRules::join(AlbumDir, QLatin1String(Installation::MarkerName));
    const QFileInfo database(PathRules::join(AlbumDir, DBName));
    if (!QFileInfo(marker).isFile() && !database.exists() && !database.isSymLink()) {
        QString error;
        if (!Installation::placeMarker(AlbumDir, error)) {
            SystemMsgBox(QStringLiteral("The album folder %1 could not be prepared: %2").arg(AlbumDir, error),
                         QStringLiteral("Vantrel Mnemora V8.2"), 1);
        }
    }

    // The main window, at the turn of the event loop after its libraries have loaded. The
    // window's thread has nothing else to do until then: the pointers the start shows are made.
    mainWindowPending = true;
    PreparePointerShapes();
}

bool MainWindowPending()
{
    return mainWindowPending;
}

void SetLibraryLoadedHook(std::function<void()> hook)
{
    libraryLoadedHook = std::move(hook);
}
