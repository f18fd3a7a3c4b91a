#pragma once

// Start-up shared by the benchmark programs: a new album folder in a temporary folder, its
// databases laid down and opened as the program opens them; album, subject and photo rows
// added; the album page's position opened on one subject.

#include "data/AlbumPageModel.h"
#include "data/AccessCommon.h"
#include "runtime/Global.h"
#include "data/Navigator.h"

#include "FixturePermit.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>

inline bool fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(detail));
    return false;
}

// Points the album folder at tmp, lays down and opens both databases writable.
inline bool openBenchAlbum(const QTemporaryDir &tmp)
{
    if (!tmp.isValid())
        return fail("temporary folder", tmp.errorString());
    AlbumDir = tmp.path();
    DBName = QStringLiteral("PhotoDB.mdb");
    TempDir = tmp.path() + QLatin1Char('/');

    QString reason;
    if (!LayDownDatabases(AlbumDir, reason))
        return fail("LayDownDatabases", reason);
    qint16 errNo = 0;
    QString errMsg;
    OpenDatabases(errNo, errMsg);
    if (errNo != 0 || AlbumView.ReadOnlyDB)
        return fail("OpenDatabases", errMsg + ReadOnlyReason);
    return true;
}

// Adds an album row; returns its AlbumID.
inline qint64 addBenchAlbum(Database &db, const QString &albumName)
{
    // The benchmark lays its rows down as the installer lays down a new album's.
    const ChangePermit permit = FixturePermit();
    db.execute(QStringLiteral("INSERT INTO AlbumID (AlbumName) VALUES (?)"), {albumName});
    return db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

// Adds a subject row to an album, its files in path 1; returns its SubjectID.
inline qint64 addBenchSubject(Database &db, qint64 albumID, const QString &albumName, const QString &subjectName)
{
    // The benchmark lays its rows down as the installer lays down a new album's.
    const ChangePermit permit = FixturePermit();
    db.execute(QStringLiteral("INSERT INTO AlbumSubjectID (AlbumID, AlbumName, SubjectName, DefaultPathID) "
                              "VALUES (?, ?, ?, 1)"),
               {albumID, albumName, subjectName});
    return db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

// Adds the folder "Pics/" of the album folder; returns its PathID.
inline qint64 addBenchPath(Database &db)
{
    // The benchmark lays its rows down as the installer lays down a new album's.
    const ChangePermit permit = FixturePermit();
    db.execute(QStringLiteral("INSERT INTO PathID (AlbumPath) VALUES ('Pics/')"));
    return db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

// Adds a photo row for file name in path, dated 5 March 2004 at noon.
inline void addBenchPhoto(Database &db, qint64 albumID, qint64 subjectID, const QString &name, qint64 pathID, int seqNo)
{
    // The benchmark lays its rows down as the installer lays down a new album's.
    const ChangePermit permit = FixturePermit();
    db.execute(QStringLiteral("INSERT INTO Photo (AlbumID, SubjectID, PicName, PicDate, PicTime, PathID, "
                              "Link_AdrID, SeqNo) VALUES (?, ?, ?, '2004-03-05', '12:00:00', ?, 0, ?)"),
               {albumID, subjectID, name, pathID, seqNo});
}

// The album "Big" with the one subject "Pictures", whose photos are the files named, in Pics/,
// in that order. Their ids go to albumID and subjectID where given.
inline bool addBenchSubjectOfFiles(const QStringList &names, qint64 *albumID = nullptr, qint64 *subjectID = nullptr)
{
    try {
        Database &db = *AlbumView.DbPhoto;
        const qint64 album = addBenchAlbum(db, QStringLiteral("Big"));
        const qint64 path = addBenchPath(db);
        const qint64 subject = addBenchSubject(db, album, QStringLiteral("Big"), QStringLiteral("Pictures"));
        for (int i = 0; i < names.size(); ++i)
            addBenchPhoto(db, album, subject, names.at(i), path, i + 1);
        if (albumID)
            *albumID = album;
        if (subjectID)
            *subjectID = subject;
    } catch (const DbError &e) {
        return fail("rows", e.description());
    }
    return true;
}

// The album page's position opened on "Big" / "Pictures" as the navigator opens it, with the
// rest of AlbumView.Pos as the caller set it.
inline bool openBenchSubject()
{
    PhotoPos &pos = AlbumView.Pos;
    pos.SelLevel = QStringLiteral("S");
    pos.AlbumName = StoredName(QStringLiteral("Big"));
    pos.SubjectName = StoredName(QStringLiteral("Pictures"));
    const StepResult opened = get_PhotoRecFiltered(NavOpen, pos, PageRows().RsAlbum, PageRows().RsPhoto);
    if (opened.failed())
        return fail("navigator", opened.text());
    return true;
}
