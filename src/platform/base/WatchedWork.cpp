/*
 * A thread-local pointer, set and restored by Scope, lets WorkMovesOn and WorkGivenUp reach the
 * current thread's watched work without a parameter.
 */
#include "platform/base/WatchedWork.h"

#include <chrono>

namespace {

thread_local WatchedWork *t_watched = nullptr;

} // namespace

qint64 WatchedWork::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

WatchedWork::Scope::Scope(WatchedWork *work) : m_previous(t_watched)
{
    t_watched = work;
}

WatchedWork::Scope::~Scope()
{
    // Restoring the outer work lets scopes nest, ending in reverse order.
    t_watched = m_previous;
}

void WorkMovesOn()
{
    if (t_watched)
        t_watched->movedAt.store(WatchedWork::nowMs());
}

bool WorkGivenUp()
{
    return t_watched && t_watched->givenUp.load();
}
