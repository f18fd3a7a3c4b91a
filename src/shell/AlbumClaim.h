#pragma once

// One album program per album folder. The first program to start on a folder holds the lock
// file there for its whole run; a second start on the same folder asks the running one to come
// to the front and ends, or, when no running one answers (it is ending, or runs as another user
// or on another machine), says that the album is in use and ends. A lock file's name taken by a
// folder, a link or a device (a received album folder) cannot be locked: the start then says so
// and ends too.

#include <QString>

#include <functional>

enum class AlbumClaim {
    Claimed,     // this program holds the folder (or nobody can write there, so nothing to guard)
    RaisedOther, // the program holding the folder came to the front
    InUse,       // another program holds the folder and did not answer, or the lock file's name is
                 // taken by something that is no file (then nothing can keep a second program out)
};

// Claims folder for this program for the rest of its run; a second claim of the same folder
// in the same program is granted again. On InUse, message is the text to show.
AlbumClaim ClaimAlbumFolder(const QString &folder, QString &message);

// The exit has begun: later starts get no answer (and so are told the album is in use) while
// the folder is still held through the closing and the compaction.
void StopAnsweringOtherStarts();

// What a second start's request does in the running program; by default the main window comes
// to the front. An empty routine restores that.
void SetBringToFrontRoutine(std::function<void()> routine);

// The lock file's name in the album folder.
inline constexpr char AlbumClaimFileName[] = "Mnemora82.lock";
