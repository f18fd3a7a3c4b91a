#include "platform/base/FreedMemory.h"

// Included before anything asks which C library this is: the C library's own headers are what
// say so (__GLIBC__), and without one of them first every rule below was left out unnoticed.
#if __has_include(<malloc.h>)
#include <malloc.h>
#endif

void ApplyMemoryPolicy()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
    // A few pools for all threads: a movie's decoders start dozens of threads, and a pool for
    // each would keep its own scraps after they end (a page of movies visited again and again
    // grew by the pools' leftovers every time).
    mallopt(M_ARENA_MAX, 4);
#endif
}

void ReleaseFreedMemory()
{
#if defined(__GLIBC__)
    // Every pool, the workers' included; free pages inside a pool are given back too.
    malloc_trim(0);
#endif
}
