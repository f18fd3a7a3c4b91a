#include "WindowHookDoubles.h"

#include "runtime/Global.h"
#include "runtime/PhotoSlot.h"
#include "runtime/Posting.h"
#include "runtime/WindowHooks.h"
#include "platform/forms/Forms.h"
#include "platform/forms/MenuItems.h"

#include <QAction>

namespace {

QStringList g_calls;

void tickAlone(const QString &arrayOrPrefix, const QStringList &names, int chosen)
{
    if (!MainForm)
        return;
    for (int i = 0; i < names.size(); ++i)
        SetTicked(Control<QAction>(MainForm, arrayOrPrefix + names.at(i)), i == chosen);
}

} // namespace

void RecordWindowHooks()
{
    g_calls.clear();
    WindowHooks::setFitMenu = [](qint16 mode) {
        g_calls << QStringLiteral("setFitMenu(%1)").arg(mode);
        tickAlone(QString(), {QStringLiteral("vw_ActualSize"), QStringLiteral("vw_Fit"), QStringLiteral("vw_Stretch"),
                              QStringLiteral("vw_Stretch2")},
                  mode);
    };
    WindowHooks::applyDisplaySize = [] {
        g_calls << QStringLiteral("applyDisplaySize");
        QStringList styles;
        for (int i = 0; i <= 9; ++i)
            styles << QString::number(i);
        tickAlone(QStringLiteral("Vw_Style_"), styles, AlbumView.Pos.VwStyleIdx);
        RequestRelayout();
    };
    WindowHooks::setAutoPlay = [](qint16 mode) {
        g_calls << QStringLiteral("setAutoPlay(%1)").arg(mode);
        AlbumView.AutoPlayOn = mode == 0;
    };
    WindowHooks::showCellFile = [](PhotoSlot &slot) {
        g_calls << QStringLiteral("showCellFile(%1|%2)").arg(slot.Folder, slot.PicName);
        return 0;
    };
    WindowHooks::showAddPhoto = [](QWidget *) { g_calls << QStringLiteral("showAddPhoto(FormMode=%1)").arg(FormMode); };
    WindowHooks::colorNotesText = [](int cell, QWidget *) { g_calls << QStringLiteral("colorNotesText(%1)").arg(cell); };
    WindowHooks::showMusicWindow = [] {
        g_calls << QStringLiteral("showMusicWindow(MusicOn=%1)").arg(AlbumView.MusicOn ? 1 : 0);
    };
    WindowHooks::unloadMusicWindow = [] { g_calls << QStringLiteral("unloadMusicWindow"); };
    WindowHooks::openAlbum = [] { g_calls << QStringLiteral("openAlbum"); };
    WindowHooks::openRecorder = [](bool modal) {
        g_calls << QStringLiteral("openRecorder(modal=%1)").arg(modal ? 1 : 0);
    };
    WindowHooks::loadMusicWindow = []() -> QWidget * {
        g_calls << QStringLiteral("loadMusicWindow");
        return nullptr;
    };
    WindowHooks::restoreMusicWindow = [] { g_calls << QStringLiteral("restoreMusicWindow"); };
    WindowHooks::backupAddressBook = [] { g_calls << QStringLiteral("backupAddressBook"); };
    WindowHooks::restoreAddressBook = [] { g_calls << QStringLiteral("restoreAddressBook"); };
    WindowHooks::startPhotoMusic = [] { g_calls << QStringLiteral("startPhotoMusic(%1)").arg(PhotoMusicFile); };
    WindowHooks::setWallpaper = [](int style) { g_calls << QStringLiteral("setWallpaper(%1)").arg(style); };
}

QStringList WindowHookCalls()
{
    return g_calls;
}

void ClearWindowHookCalls()
{
    g_calls.clear();
}

void RestoreWindowHooks()
{
    g_calls.clear();
    WindowHooks::restoreDefaults();
}
