// The camera watch of the album page: every tick of Timer5 it looks for a camera's picture
// folder on the last ready removable volume and offers to copy files it has not offered yet.

#include "viewer/frmPhoto.h"

#include "data/Commands.h"
#include "runtime/Global.h"
#include "runtime/Posting.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/devices/Volumes.h"

#include <QDir>
#include <QListWidget>
#include <QTreeWidget>

// Watches the removable volumes for a camera's picture folder and offers to import from it. On
// each run the check takes the last volume in the list that is a readable folder, asks for the
// camera folder on it, and finds the first subfolder, by name, that holds files. The name of the
// last file there is compared with LastCameraFile, which carries over from one run to the next so
// that the same file is offered once. A yes opens the album and add-photo forms in turn, after
// which an outline rebuild may be posted.
std::function<QStringList()> frmPhoto::cameraVolumes = [] { return Volumes::readyVolumes(); };

namespace {

// A hidden list refilled with entries.
void refill(QListWidget *list, const QStringList &entries)
{
    list->clear();
    list->addItems(entries);
}

} // namespace

// The empty test is needed because QDir takes an empty path as the current directory, which would
// pass the other two tests. The path goes to dirList only once the volume has passed.
bool frmPhoto::Locate_drvList(QString &drive)
{
    auto *folders = Control<QListWidget>(this, QStringLiteral("dirList"));
    const QDir dir(drive);
    if (drive.isEmpty() || !dir.exists() || !dir.isReadable())
        return false;
    folders->setProperty("Path", drive);
    return true;
}

void frmPhoto::CheckCamera()
{
    // Leaving here keeps LastCameraFile as it was, so files found in the meantime are still
    // offered on a later run.
    if (AlbumView.PageLoading || AlbumView.AutoPlayOn || DialogOpen || SlideFromAlbum)
        return;
    auto *drives = Control<QListWidget>(this, QStringLiteral("drvList"));
    // Calling an empty std::function throws, so an unset source counts as no volumes.
    refill(drives, cameraVolumes ? cameraVolumes() : QStringList());
    QString camera;
    bool ready = false;
    for (int i = drives->count() - 1; i >= 0; --i) {
        QString drive = drives->item(i)->text();
        if (!Locate_drvList(drive))
            continue;
        ready = true;
        camera = Volumes::cameraFolder(drive);
        break;
    }
    if (!ready || camera.isEmpty() || !FolderExists(camera)) {
        // The card has gone: the next card is offered even when its last file has the same name
        // (cameras number every card's files alike).
        LastCameraFile.clear();
        return;
    }

    auto *folders = Control<QListWidget>(this, QStringLiteral("dirList"));
    auto *files = Control<QListWidget>(this, QStringLiteral("filList"));
    folders->setProperty("Path", camera);
    const QDir cameraDir(camera);
    refill(folders, cameraDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase));
    bool anyFiles = false;
    bool newFiles = false;
    for (int i = 0; i < folders->count(); ++i) {
        const QDir sub(cameraDir.filePath(folders->item(i)->text()));
        files->setProperty("Path", sub.path());
        refill(files, sub.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
        if (files->count() == 0)
            continue;
        anyFiles = true;
        const QString last = files->item(files->count() - 1)->text();
        // With IMG_0012 stored, finding IMG_0012 last again ends the search without an offer,
        // while IMG_0013 is stored and offered.
        if (!LastCameraFile.isEmpty() && LastCameraFile == last)
            break;
        // Stored before the question is asked, so a refusal also counts and the next run does not
        // ask again.
        LastCameraFile = last;
        newFiles = true;
        break;
    }
    if (!anyFiles)
        LastCameraFile.clear();
    if (!newFiles)
        return;

    const int answer = ShowMsg(QStringLiteral("The digital camera is ready. Please press YES to copy photos and "
                                              "movies from the camera to your PC."),
                               MsgYesNo, this);
    if (answer != 1)
        return;
    FormMode = 10;
    CameraImport = true;
    WindowHooks::showForm(QStringLiteral("frmAlbum"), this);
    if (!DlgCancelled) {
        WindowHooks::showForm(QStringLiteral("frmAddPhoto"), this);
        FormMode = 0;
        RetCode = 0;
    }
    CameraImport = false;

    QWidget *page = PhotoForm.data();
    auto *outline = page ? Control<QTreeWidget>(page, QStringLiteral("tvPhoto_0")) : nullptr;
    // RetCode was set to 0 after the add-photo form, so a completed import rebuilds an outline
    // that is not hidden.
    if (AlbumView.SearchOn || (outline && !outline->isHidden() && RetCode == 0))
        PostViewerCommand(VcRebuildOutline, page);
}
