#pragma once

// The one way both programs end, wherever the system says "the program ends".

#include <functional>

// Ends the program: the event loop (and every modal loop in it) finishes and the program's
// start returns. The call returns to its caller, which must return at once without touching
// anything more.
void EndProgram(int exitCode = 0);

// True once EndProgram has been called; a start procedure that ends the program before the
// event loop runs is seen by this.
bool ProgramEnded();
int ProgramExitCode();

// Replaces what ending does (tests watch the call this way); an empty routine restores the
// program's own. Either way the program counts as running again.
void SetEndProgramRoutine(std::function<void(int exitCode)> routine);
