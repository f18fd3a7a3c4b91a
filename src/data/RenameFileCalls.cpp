#include "data/RenameFileCalls.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

RenameFileCalls systemCalls()
{
    RenameFileCalls calls;
    calls.link = [](const char *from, const char *to) { return ::link(from, to); };
    calls.renameNoReplace = [](const char *from, const char *to, unsigned flags) {
        return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags);
    };
    calls.rename = [](const char *from, const char *to) { return ::rename(from, to); };
    calls.lstat = [](const char *path, struct stat *st) { return ::lstat(path, st); };
    calls.unlink = [](const char *path) { return ::unlink(path); };
    return calls;
}

RenameFileCalls g_calls = systemCalls();

} // namespace

RenameFileCalls &FileCallsForRenames() { return g_calls; }

void ResetFileCallsForRenames() { g_calls = systemCalls(); }
