/*
 * Finds the photo files that only protected rows name, and later tells which of them an
 * unprotected row names. guarded() is called before a step and returns keys made of folder id and
 * name. problems() takes that set after the step, lists the password rows without an owner, then
 * looks up each open photo row in the set. Both judge a photo row by the same ProtectedRow
 * condition.
 */
#include "ProtectionCheck.h"

#include "FixturePermit.h"

#include "platform/db/Database.h"
#include "platform/db/Recordset.h"

#include <QStringList>

namespace {

// Whether the row's album or subject is protected: a password row of its album as a whole or
// of its subject.
const QString ProtectedRow = QStringLiteral(
    "EXISTS (SELECT 1 FROM ProtectedAlbumSubject G WHERE G.AlbumID = P.AlbumID "
    "AND (G.SubjectID = 0 OR G.SubjectID = P.SubjectID) AND ifnull(G.Password, '') <> '')");

QString fileKey(const RecordsetPtr &rows)
{
    return rows->field(0).toString() + QLatin1Char('/') + rows->field(1).toString();
}

} // namespace

namespace ProtectionCheck {

Guarded guarded(Database &db)
{
    const ChangePermit permit = FixturePermit();
    Guarded out;
    // A file may have several Photo rows, and MIN over their 0 or 1 tells whether all are
    // protected: rows giving 1 and 0 yield 0, so that file is left out as open already.
    const RecordsetPtr rows = db.openQuery(QStringLiteral("SELECT P.PathID, P.PicName, MIN(%1) FROM Photo P "
                                                          "GROUP BY P.PathID, P.PicName")
                                               .arg(ProtectedRow));
    for (; !rows->eof(); rows->moveNext()) {
        if (rows->field(2).toInt() == 1)
            out.insert(fileKey(rows));
    }
    return out;
}

QString problems(Database &db, const Guarded &before)
{
    const ChangePermit permit = FixturePermit();
    QStringList out;
    // SubjectID 0 stands for the album as a whole and is looked up by album alone; other rows need
    // album and subject together. A match in CutCopySubjectID counts as an owner too.
    const RecordsetPtr orphans = db.openQuery(QStringLiteral(
        "SELECT AlbumID, SubjectID FROM ProtectedAlbumSubject G WHERE "
        "(SubjectID = 0 AND NOT EXISTS (SELECT 1 FROM AlbumID A WHERE A.AlbumID = G.AlbumID) "
        " AND NOT EXISTS (SELECT 1 FROM CutCopySubjectID C WHERE C.OldAlbumID = G.AlbumID)) "
        "OR (SubjectID <> 0 AND NOT EXISTS (SELECT 1 FROM AlbumSubjectID S WHERE S.AlbumID = G.AlbumID "
        " AND S.SubjectID = G.SubjectID) AND NOT EXISTS (SELECT 1 FROM CutCopySubjectID C "
        " WHERE C.OldAlbumID = G.AlbumID AND C.OldSubjectID = G.SubjectID))"));
    for (; !orphans->eof(); orphans->moveNext())
        out << QStringLiteral("a password row names nothing: album %1, subject %2")
                   .arg(orphans->field(0).toInt())
                   .arg(orphans->field(1).toInt());
    const RecordsetPtr open = db.openQuery(
        QStringLiteral("SELECT P.PathID, P.PicName, P.AlbumID, P.SubjectID FROM Photo P WHERE NOT %1").arg(ProtectedRow));
    for (; !open->eof(); open->moveNext()) {
        if (before.contains(fileKey(open)))
            out << QStringLiteral("%1 was protected and lies open now in album %2, subject %3")
                       .arg(open->field(1).toString())
                       .arg(open->field(2).toInt())
                       .arg(open->field(3).toInt());
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace ProtectionCheck
