#pragma once

// Start-up shared by the benchmark programs: a new album folder in a temporary folder, its
// databases laid down and opened as the program opens them; album and subject rows added.

#include "data/AccessCommon.h"
#include "data/Global.h"

#include <QString>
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
    db.execute(QStringLiteral("INSERT INTO AlbumID (AlbumName) VALUES (?)"), {albumName});
    return db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}

// Adds a subject row to an album, its files in path 1; returns its SubjectID.
inline qint64 addBenchSubject(Database &db, qint64 albumID, const QString &albumName, const QString &subjectName)
{
    db.execute(QStringLiteral("INSERT INTO AlbumSubjectID (AlbumID, AlbumName, SubjectName, DefaultPathID) "
                              "VALUES (?, ?, ?, 1)"),
               {albumID, albumName, subjectName});
    return db.scalar(QStringLiteral("SELECT last_insert_rowid()")).toLongLong();
}
