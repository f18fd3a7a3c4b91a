#include "platform/base/FreedMemory.h"

// Included before anything asks which C library this is: the C library's own headers are what
// say so (__GLIBC__), and without one of them first every rule below was left out unnoticed.
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

#include <unistd.h>

#include <algorithm>

void ApplyMemoryPolicy()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    // A pool for each thread, as many as a page of movies and a tune start at once: a pool is one
    // lock, and a thread sharing one waits for whichever thread holds it. With a few for all
    // threads the window's thread shared one with media threads (a synthesizer's, a decoder's),
    // and on a busy machine it stood still up to a quarter of a second behind one that lost its
    // processor while holding it. A pool whose threads have ended is given to the next thread
    // made, and what the pools keep free is given back by ReleaseFreedMemory; what they keep
    // besides is the price (after a page of eight HD movies, 110 to 175 MB at rest against 90
    // with four pools).
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    mallopt(M_ARENA_MAX, int(std::max(128L, 16 * std::max(1L, processors))));
#endif
}

void ReleaseFreedMemory()
{
#if defined(__GLIBC__)
    // Every pool, the workers' included; free pages inside a pool are given back too.
    malloc_trim(0);
#endif
}
