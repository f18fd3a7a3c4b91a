#pragma once

// The file system calls a rename or move of files makes, in one place, so that a test can stand
// in a file system unlike the one it runs on (one that folds letter case, as a network share or
// a casefold folder does). Each returns what the system call returns and leaves errno set.

#include "platform/base/SafeWrite.h"

using RenameFileCalls = SafeWrite::RenameCalls;

// The calls in use; tests replace members and put the system's back with Reset.
RenameFileCalls &FileCallsForRenames();
void ResetFileCallsForRenames();
