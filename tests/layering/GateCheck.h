#pragma once

// Holds the sources of a tree to the gate of protected albums for changes: the statements that
// write the album's rows (Photo, AlbumSubjectID, AlbumID, ProtectedAlbumSubject), and the
// cursors that edit, add or delete such rows, stand only in the data layer's steps. Each step
// either asks the gate before it changes anything (OpenForChange, OpenPhotoForChange, or a
// step that calls one in the same file) or is named here with why it needs no question.

#include <QString>
#include <QStringList>

// The places of the tree's src/ that go around the gate, as "src/x/File.cpp:12: <what>".
QStringList GateFaults(const QString &root);
