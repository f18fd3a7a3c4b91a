#pragma once

// The desktop's trash, laid out as file managers read it: a file the user asks to delete
// or to replace is moved there, where the file manager can put it back; it is never removed
// straight away.
//
// A file on the disk of the user's home trash ($XDG_DATA_HOME/Trash, else
// ~/.local/share/Trash) goes there; a file on another disk goes to the trash at the top of that
// disk: $topdir/.Trash/$uid when $topdir/.Trash is a folder of its own with the sticky bit, else
// $topdir/.Trash-$uid. Each trash holds the file under files/ and its record (original path and
// time of deletion) as info/<name>.trashinfo. The record is made first, exclusively, so that two
// files of one name never take each other's place; the file is then renamed in, on its own disk,
// so it is never copied and never half there.
//
// Runs on any thread.

#include <QString>

namespace Trash {

// Moves the file (or link) at path into the trash of its disk. True when it is there, with the
// name it has in the trash's files/ folder in trashedPath; false with the reason when no trash
// could take it: the file is then where it was. recordAs, when given, is the path the trash
// records as the file's place (a second link of a file kept aside while a new one takes its
// name goes back there).
bool moveToTrash(const QString &path, QString &error, QString *trashedPath = nullptr,
                 const QString &recordAs = QString());

// Puts a file moved to the trash a moment ago (trashedPath, as moveToTrash gave it) back at
// path and drops its record; false with the reason when it cannot (it then stays in the trash).
bool putBack(const QString &trashedPath, const QString &path, QString &error);

// The user's home trash folder: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
QString homeTrash();

} // namespace Trash
