#pragma once

// The photo navigator, filtered navigation and repositioning the album view.
// get_PhotoRec, get_PhotoRecFiltered and GotoPhotoRec let engine errors (DbError) reach their
// caller; NavOpen and NavClose report theirs through the status and message.

#include "data/AlbumState.h"
#include "platform/base/PasswordHash.h" // PasswordMatches: compare typed text with a found password

#include <QList>
#include <QString>

class AlbumPasswords;

void get_PhotoRec(qint16 &status, qint16 action, PhotoPos &pos, RecordsetPtr &rsAlbum,
                  RecordsetPtr &rsPhoto, QString &message);
void get_PhotoRecFiltered(qint16 &status, qint16 action, PhotoPos &pos, RecordsetPtr &rsAlbum,
                          RecordsetPtr &rsPhoto, QString &message);
// Returns the password of the key's album or subject ("" when not protected): the stored hash,
// so callers check typed text with PasswordMatches(typed, found).
QString FindAlbumPassword(NodeKey &key, bool &opened);
void SplitPswdItem(const QString &item, qint32 &albumID, qint32 &subjectID, QString &password);
// Fills a password list from OpenProtectedList: one entry per row, its stored value as it
// stands, none given yet (the run's list is read through ReadRunPasswords, AlbumGate.h).
void FillPswdList(qint16 &ErrNo, AlbumPasswords &list, QString &ErrMsg);
void GotoPhotoRec(qint16 &status, ViewState &view, bool reopen, QString &message);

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
