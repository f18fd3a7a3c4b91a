#pragma once

// The main window's start on a benchmark album, as the program starts: an album folder and a
// settings folder of their own, the position the last exit left, the main window made and
// restored, and everything closed again after the start.

#include "BenchAlbum.h"

#include "data/AccessCommon.h"
#include "data/AlbumPageModel.h"
#include "runtime/Global.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/Settings.h"
#include "shell/frmMain.h"

#include <QTemporaryDir>

struct StartAlbum
{
    QTemporaryDir folder;
    QTemporaryDir settings;
    int photos = 0;
};

// The last exit left the view on this photo of its subject, in date order.
inline void saveStartPosition(qint64 albumID, qint64 subjectID, qint64 photoID)
{
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelLevel"), QStringLiteral("S"));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelAlbumID"), QString::number(albumID));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelSubjectID"), QString::number(subjectID));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("SelPhotoID"), QString::number(photoID));
    SaveSetting(QStringLiteral("StartUp"), QStringLiteral("VwSequence"), QStringLiteral("1"));
}

// The program's state reset and pointed at the album; the main window made and restored, its
// first activation left to the caller to time.
inline frmMain *makeMainWindow(StartAlbum &album)
{
    ResetGlobals();
    ModalSeam::reset();
    ModalSeam::setAutoAnswer(true, 1);
    TwipsPerPixel = 15;
    AlbumDir = album.folder.path();
    DBName = QStringLiteral("PhotoDB.mdb");
    TempDir = album.folder.path() + QLatin1Char('/');
    AlbumView.BgMusicDir = AlbumDir + QStringLiteral("/MUSIC/");
    SetSettingsFolder(album.settings.path());
    auto *main = new frmMain;
    MainForm = main;
    main->RestoreMainWindow();
    return main;
}

// The start ended with the album page window shown on the saved photo, nothing asked.
inline bool pageShown()
{
    return PhotoForm && Control<FormTimer>(PhotoForm, QStringLiteral("Timer1"))->interval() == 60
        && ModalSeam::history().isEmpty() && PageRows().RsPhoto && !PageRows().RsPhoto->eof();
}

inline void closeMainWindow(frmMain *main)
{
    PageRows().RsAlbum.reset();
    PageRows().RsPhoto.reset();
    qint16 status = 0;
    QString message;
    CloseDatabases(status, message);
    delete main;
}
