/*
 * Holds one shared set of file calls, handed out by reference, so a replaced member stays in force
 * until the reset.
 */
#include "data/RenameFileCalls.h"

namespace {

RenameFileCalls g_calls = SafeWrite::systemRenameCalls();

} // namespace

RenameFileCalls &FileCallsForRenames() { return g_calls; }

void ResetFileCallsForRenames() { g_calls = SafeWrite::systemRenameCalls(); }
