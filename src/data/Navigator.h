#pragma once

// The photo navigator, filtered navigation and repositioning the album view.
// get_PhotoRec, get_PhotoRecFiltered and GotoPhotoRec let engine errors (DbError) reach their
// caller; NavOpen and NavClose report theirs through the status and message.

#include "data/Global.h"

#include <QString>

void get_PhotoRec(qint16 &status, qint16 action, PhotoPos &pos, RecordsetPtr &rsAlbum,
                  RecordsetPtr &rsPhoto, QString &message);
void get_PhotoRecFiltered(qint16 &status, qint16 action, PhotoPos &pos, RecordsetPtr &rsAlbum,
                          RecordsetPtr &rsPhoto, QString &message);
// Returns the password of the key's album or subject ("" when not protected).
QString FindAlbumPassword(NodeKey &key, bool &opened);
void SplitPswdItem(const QString &item, qint32 &albumID, qint32 &subjectID, QString &password);
void GotoPhotoRec(qint16 &status, ViewState &view, bool reopen, QString &message);
