#pragma once

// The main window's start on a benchmark album, as the program starts: an album folder and a
// settings folder of their own, the position the last exit left, the main window made and
// restored, and everything closed again after the start.

#include "BenchAlbum.h"

#include "data/AccessCommon.h"
#include "data/AlbumPageModel.h"
#include "data/TextsAndPaths.h"
#include "runtime/Global.h"
#include "platform/forms/FormTimer.h"
#include "platform/forms/Forms.h"
#include "platform/forms/ModalSeam.h"
#include "platform/base/Settings.h"
#include "shell/frmMain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <unistd.h>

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

// photos spread over subjects of 100 files in albums of 100 subjects, made by the engine itself
// (a million rows one statement each would take minutes). With a picture, the files of the
// subject the start shows are real: links of that picture under the rows' names (the others are
// named by rows only).
inline bool buildStartAlbum(StartAlbum &album, int photos, const QString &picture = QString())
{
    album.photos = photos;
    if (!openBenchAlbum(album.folder))
        return false;
    SetSettingsFolder(album.settings.path());
    const int subjects = std::max(1, photos / 100);
    const int albums = (subjects + 99) / 100;
    try {
        Database &db = *AlbumView.DbPhoto;
        const ChangePermit permit = FixturePermit();
        Transaction tx(db);
        db.execute(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x + 1 < ?) "
                                  "INSERT INTO AlbumID (AlbumName) SELECT printf('Album %04d', x) FROM c"),
                   {albums});
        db.execute(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x + 1 < ?) "
                                  "INSERT INTO AlbumSubjectID (AlbumID, AlbumName, SubjectName, DefaultPathID) "
                                  "SELECT x / 100 + 1, printf('Album %04d', x / 100), printf('Subject %05d', x), 1 FROM c"),
                   {subjects});
        db.execute(QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 0 UNION ALL SELECT x + 1 FROM c WHERE x + 1 < ?) "
                                  "INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, PicDesc, "
                                  "Link_AdrID, SeqNo) SELECT x / 10000 + 1, x / 100 + 1, printf('img%07d.jpg', x), "
                                  "date('2000-01-01', '+' || (x % 3000) || ' days'), printf('12:%02d:00', x % 60), 1, "
                                  "'notes ' || x, 0, x % 100 + 1 FROM c"),
                   {photos});
        tx.commit();
    } catch (const DbError &e) {
        return fail("building the album", e.description());
    }
    // The last exit left the view on the middle photo of its subject.
    const int middle = photos / 2;
    saveStartPosition(middle / 10000 + 1, middle / 100 + 1, middle + 1);
    if (!picture.isEmpty()) {
        try {
            QString folder = AlbumView.DbPhoto->scalar(QStringLiteral("SELECT AlbumPath FROM PathID WHERE PathID = 1")).toString();
            if (folder.isEmpty()) {
                AlbumView.DbPhoto->execute(QStringLiteral("INSERT INTO PathID (PathID, AlbumPath) VALUES (1, 'Pics/')"));
                folder = QStringLiteral("Pics/");
            }
            const QString where = AbsFromAlbumDir(folder);
            QDir().mkpath(where);
            for (int x = middle / 100 * 100; x < std::min(photos, middle / 100 * 100 + 100); ++x) {
                const QString file = where + QStringLiteral("img%1.jpg").arg(x, 7, 10, QLatin1Char('0'));
                if (::link(QFile::encodeName(picture).constData(), QFile::encodeName(file).constData()) != 0
                    && !QFile::copy(picture, file))
                    return fail("the start's pictures", file);
            }
        } catch (const DbError &e) {
            return fail("the start's pictures", e.description());
        }
    }
    const qint64 stored = AlbumView.DbPhoto->scalar(QStringLiteral("SELECT count(*) FROM Photo")).toLongLong();
    qint16 status = 0;
    QString message;
    CloseDatabases(status, message);
    if (stored != photos)
        return fail("building the album", QStringLiteral("%1 photos stored").arg(stored));
    return true;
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
