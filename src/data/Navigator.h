#pragma once

// The photo navigator, filtered navigation and repositioning the album view.
// Each step returns its outcome as a StepResult: success (NavOk), or a failure whose number()
// is the NavStatus (NavScopeEmpty, NavNotFound, NavAtEnd, NavAtStart) or, for NavOpen and
// NavClose, the engine's number, and whose message() is what the user is told (empty where a
// walk only ran off its end: nothing is said then). get_PhotoRec, get_PhotoRecFiltered and
// GotoPhotoRec let engine errors (DbError) of the walk itself reach their caller, which decides.

#include "data/AlbumState.h"
#include "platform/base/PasswordHash.h" // PasswordMatches: compare typed text with a found password
#include "platform/base/StepResult.h"

#include <QList>
#include <QString>

class ChangePermit;

class AlbumPasswords;

StepResult get_PhotoRec(qint16 action, PhotoPos &pos, RecordsetPtr &rsAlbum, RecordsetPtr &rsPhoto);
StepResult get_PhotoRecFiltered(qint16 action, PhotoPos &pos, RecordsetPtr &rsAlbum, RecordsetPtr &rsPhoto);
// Returns the password of the key's album or subject ("" when not protected): the stored hash,
// so callers check typed text with PasswordMatches(typed, found).
QString FindAlbumPassword(NodeKey &key, bool &opened);
void SplitPswdItem(const QString &item, qint32 &albumID, qint32 &subjectID, QString &password);
// Fills a password list from OpenProtectedList: one entry per row, its stored value as it
// stands, none given yet (the run's list is read through ReadRunPasswords, AlbumGate.h). A
// failure carries OpenProtectedList's number and message.
StepResult FillPswdList(AlbumPasswords &list, const ChangePermit &permit);
// Puts the view's cursors on its position (reopened first when reopen is set) and lays the
// page out. A failure with words has been shown to the user already (unless the album's damage
// was said); the result tells the caller what happened.
StepResult GotoPhotoRec(ViewState &view, bool reopen);

// A photo row as the walk reaches it.
struct RowAhead
{
    qint32 AlbumID = 0;
    qint32 SubjectID = 0;
    qint32 PhotoID = 0;
    qint32 PathID = 0;
    QString PicName;
    QString PicDesc;
};
// The view's current photo row and the rows NavNext reaches after it, at most count, read with
// cursors of its own: the view's cursors stay where they are. It stops before a subject that
// is not open in this run (no question is asked) and gives nothing while a search
// filter is on (that walk is the navigator's own).
QList<RowAhead> PeekNextRows(const ViewState &view, int count);
