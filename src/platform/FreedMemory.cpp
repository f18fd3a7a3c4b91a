#include "platform/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void ReleaseFreedMemory()
{
#if defined(__GLIBC__)
    // Every pool, the workers' included; free pages inside a pool are given back too.
    malloc_trim(0);
#endif
}
