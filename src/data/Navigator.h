#pragma once

// The photo navigator, filtered navigation and repositioning the album view.
// get_PhotoRec, get_PhotoRecFiltered and GotoPhotoRec let engine errors (DbError) reach their
// caller; NavOpen and NavClose report theirs through the status and message.

#include "data/AlbumState.h"
#include "platform/base/PasswordHash.h" // PasswordMatches: compare typed text with a found password

#include <QList>
#include <QString>

class QAbstractItemModel;

void get_PhotoRec(qint16 &status, qint16 action, PhotoPos &pos, RecordsetPtr &rsAlbum,
                  RecordsetPtr &rsPhoto, QString &message);
void get_PhotoRecFiltered(qint16 &status, qint16 action, PhotoPos &pos, RecordsetPtr &rsAlbum,
                          RecordsetPtr &rsPhoto, QString &message);
// Returns the password of the key's album or subject ("" when not protected): the stored hash,
// so callers check typed text with PasswordMatches(typed, found).
QString FindAlbumPassword(NodeKey &key, bool &opened);
// True when the file's album and subject may be shown: not protected, opened already in this
// run, or the password dialog accepted now (DataHooks::showPasswordDialog, SelNodeKey set to
// the subject for its time). Used by the windows that show a single file outside the page.
bool AskAlbumPassword(const NodeKey &fileKey);
void SplitPswdItem(const QString &item, qint32 &albumID, qint32 &subjectID, QString &password);
// Fills the rows of a window's hidden password list ("lstPswd", its model) from
// OpenProtectedList: one row "AlbumID#@,SubjectID#@,<hash>" per album, data value
// (Qt::UserRole) 0.
void FillPswdList(qint16 &ErrNo, QAbstractItemModel *list, QString &ErrMsg);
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
// cursors of its own: the view's cursors stay where they are. It stops before a subject whose
// password was not given in this run (no question is asked) and gives nothing while a search
// filter is on (that walk is the navigator's own).
QList<RowAhead> PeekNextRows(const ViewState &view, int count);

// Whether the files of a subject may be shown or handed out: yes when no password protects its
// album or the subject, or the password was given in this run; otherwise the password dialog is
// asked (SelNodeKey names the subject while it is up, as the navigator sets it) and an accepted
// password opens it for the run.
bool MayShowPhoto(qint32 albumID, qint32 subjectID);
