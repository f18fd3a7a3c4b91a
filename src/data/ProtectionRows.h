#pragma once

// A password belongs to what it protects. The password rows (ProtectedAlbumSubject, keyed by
// album and subject) move with a subject moved to another album, are copied for a subject or
// album pasted elsewhere, and go with the album or subject deleted, each in the transaction of
// the step that moves, copies or deletes the rows, under that step's permit. A subject that comes
// into an album protected as a whole is protected by the album's password. Rows a clipboard still
// holds (a pending cut, a copy not pasted yet) keep their passwords until the clipboard lets them
// go.

#include "data/AlbumGate.h"

#include <QList>
#include <QString>

class Database;

// The stored password that protects the album (subjectID 0) or the subject: its own row, or its
// album's; "" when none does.
QString ProtectingPassword(Database &db, qint32 albumID, qint32 subjectID, const ChangePermit &permit);

// Whether a password protects the album or the subject in the album database.
bool ProtectedInDb(Database &db, qint32 albumID, qint32 subjectID, const ChangePermit &permit);

// Gives the place (toAlbum, toSubject; toSubject 0 for an album) the protection that the source
// had: the source's own row or its album's, unless the target album is protected as a whole
// (a subject) or the target has a row already. With move, the source subject's own row goes.
// Returns the carried pair when a password row was written.
QList<CarriedProtection> CarryProtection(Database &db, qint32 fromAlbum, qint32 fromSubject, qint32 toAlbum,
                                         qint32 toSubject, bool move, const ChangePermit &permit);

// Removes the password rows that name no album or subject any more (nor one a clipboard holds).
void DropUnnamedProtection(Database &db, const ChangePermit &permit);
