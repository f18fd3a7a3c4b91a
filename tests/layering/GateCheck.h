#pragma once

// Holds the sources of a tree to the gate of protected albums for changes: the statements that
// write the album's rows (Photo, AlbumSubjectID, AlbumID, ProtectedAlbumSubject), and the
// cursors that edit, add or delete such rows, stand only in the data layer's steps. Each step
// either asks the gate before it changes anything (OpenForChange, OpenPhotoForChange, or a
// step that calls one in the same file) or is named here with why it needs no question. The
// password rows are read by the gate's own files only, and what is shown of a picture is kept
// private by the one rule (IsKeptPrivate), never by a window's own test of its row.

#include <QString>
#include <QStringList>

// The places of the tree's src/ that go around the gate, as "src/x/File.cpp:12: <what>".
QStringList GateFaults(const QString &root);
