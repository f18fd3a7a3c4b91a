/*
 * Ends the program through one replaceable routine, by default the exit of Qt's event loop.
 */
#include "data/EndProgram.h"

#include <QCoreApplication>

namespace {

std::function<void(int)> g_routine;
bool g_ended = false;
int g_exitCode = 0;

} // namespace

void EndProgram(int exitCode)
{
    // Flag and code are stored first, so the routine already sees the ended state.
    g_ended = true;
    g_exitCode = exitCode;
    if (g_routine)
        g_routine(exitCode);
    else
        QCoreApplication::exit(exitCode);
}

bool ProgramEnded() { return g_ended; }

int ProgramExitCode() { return g_exitCode; }

void SetEndProgramRoutine(std::function<void(int)> routine)
{
    g_routine = std::move(routine);
    g_ended = false;
    g_exitCode = 0;
}
