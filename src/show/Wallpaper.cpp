/*
 * Makes a picture the desktop's wallpaper by writing it to one fixed file and then pointing the
 * desktop at that file. SetWallpaper starts from a window's selected cell, turns down protected
 * albums, scales for the stretched style and shows failures. SaveWallpaper takes the picture of a
 * given view as it is and hands failures back through its error argument. Both end in saveAndSet.
 * The rest of the program gets here through the hooks that InstallWallpaperHooks fills in.
 */
#include "show/Wallpaper.h"

#include "runtime/Global.h"
#include "data/AlbumGate.h"
#include "data/AlbumPageModel.h"
#include "data/PhotoPage.h"
#include "runtime/ShowMsg.h"
#include "data/TextsAndPaths.h"
#include "runtime/WindowHooks.h"
#include "platform/devices/DesktopWallpaper.h"
#include "platform/forms/Forms.h"
#include "platform/picture/ImageView.h"
#include "show/ShowHooks.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QStandardPaths>

namespace {

// The logical size times the pixel ratio, so 1280 x 720 at a ratio of 1.5 gives 1920 x 1080.
// Without a screen the size is empty, and SetWallpaper then leaves the picture unscaled.
QSize screenPixels()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->size() * screen->devicePixelRatio();
}

bool saveAndSet(qint16 style, const QImage &picture, QString *error)
{
    const QString path = WallpaperFile();
    // Saved first: the desktop is pointed at the file only after the picture has been written, so
    // a failed save never reaches the set call.
    if (!DesktopWallpaper::savePicture(picture, path)) {
        if (error)
            *error = QStringLiteral("The picture could not be saved as the wallpaper file %1.").arg(path);
        return false;
    }
    return DesktopWallpaper::set(path, style, error);
}

} // namespace

const QString ProtectedWallpaperText =
    QStringLiteral("This photo is in a protected album, so it is not made the wallpaper: the desktop would show it to "
                   "everyone at this computer, and its copy would stay after the program ends.");

QString WallpaperFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Wallp.bmp");
}

bool SaveWallpaper(qint16 style, ImageView *imageControl, QString *error)
{
    // A missing control is passed on as a null image, so the result then depends on what
    // savePicture answers for it.
    return saveAndSet(style, imageControl ? imageControl->picture() : QImage(), error);
}

void SetWallpaper(QWidget *window, qint16 style)
{
    const qint16 cell = AlbumView.SelCell < 0 ? 0 : AlbumView.SelCell;
    PhotoPage *page = PageOf(window);
    ImageView *picture = page ? page->cellPicture(cell) : nullptr;
    // A protected album's picture never becomes the wallpaper, its password given or not: the
    // desktop shows it to everyone at the desk, and its copy stays in the data folder after the
    // program ends. Nothing is written.
    const PageItem item = PageModel().cell(cell);
    // Either sign is enough to refuse: the mark on the picture shown in the cell, or the album
    // data of the cell, which is asked even when the cell has no picture view.
    if ((picture && picture->privateFile()) || (item.isValid() && IsKeptPrivate(item.AlbumID, item.SubjectID, item.Folder.raw(), item.PicName.raw()))) {
        ShowMsg(ProtectedWallpaperText, MsgOkOnly, window);
        return;
    }
    QImage saved = picture ? picture->picture() : QImage();
    // Covering the screen: a copy at the screen's size; the cell's own picture stays as it is.
    if (style == DesktopWallpaper::Stretch && !saved.isNull() && !screenPixels().isEmpty())
        saved = saved.scaled(screenPixels(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QString error;
    if (!saveAndSet(style, saved, &error))
        ShowMsg(error, MsgOkOnly, window);
}

void ClearWallpaper()
{
    QString error;
    if (!DesktopWallpaper::clear(&error))
        ShowMsg(error, MsgOkOnly, PhotoForm);
}

void InstallWallpaperHooks()
{
    ShowHooks::saveWallpaper = [](qint16 style, ImageView *picture) { SaveWallpaper(style, picture); };
    // Style 0 means removal. Other styles need PhotoForm, and without it the call does nothing.
    WindowHooks::setWallpaper = [](int style) {
        if (style == 0)
            ClearWallpaper();
        else if (PhotoForm)
            SetWallpaper(PhotoForm.data(), qint16(style));
    };
}
