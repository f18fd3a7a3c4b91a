#include "platform/base/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ApplyMemoryPolicy()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

void ReleaseFreedMemory()
{
#if defined(__GLIBC__)
    // Every pool, the workers' included; free pages inside a pool are given back too.
    malloc_trim(0);
#endif
}
