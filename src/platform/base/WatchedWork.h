#pragma once

// Work run on a worker for a wait that gives it up once it has stood still too long (the copy's
// reads and writes, RunServingEvents): the work tells the wait from its own thread that it
// moves on, and learns there that it was given up. Outside such work both do nothing.

#include <QtGlobal>

#include <atomic>

struct WatchedWork
{
    std::atomic<qint64> movedAt{0}; // steady clock, milliseconds
    std::atomic_bool givenUp{false};

    static qint64 nowMs();
    // The work running on this thread is watched by `work` until this goes.
    class Scope
    {
    public:
        explicit Scope(WatchedWork *work);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        WatchedWork *m_previous;
    };
};

// A piece of the work done (a block read or written): the wait's count starts anew.
void WorkMovesOn();
// Whether the wait gave the work up: it then does nothing more that lasts or that it would
// have to undo, and ends.
bool WorkGivenUp();
