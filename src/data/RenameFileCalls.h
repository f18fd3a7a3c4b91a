#pragma once

// The file system calls a rename or move of files makes, in one place, so that a test can stand
// in a file system unlike the one it runs on (one that folds letter case, as a network share or
// a casefold folder does). Each returns what the system call returns and leaves errno set.

#include <functional>

#include <sys/stat.h>

struct RenameFileCalls
{
    std::function<int(const char *from, const char *to)> link;
    // renameat2 in the current folder; flags as renameat2 takes them (RENAME_NOREPLACE).
    std::function<int(const char *from, const char *to, unsigned flags)> renameNoReplace;
    std::function<int(const char *from, const char *to)> rename;
    std::function<int(const char *path, struct stat *st)> lstat;
    std::function<int(const char *path)> unlink;
};

// The calls in use; tests replace members and put the system's back with Reset.
RenameFileCalls &FileCallsForRenames();
void ResetFileCallsForRenames();
