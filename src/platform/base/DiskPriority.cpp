#include "platform/base/DiskPriority.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The kernel's I/O priority values (linux/ioprio.h): the class in the top bits.
constexpr int WhoProcess = 1; // with the id 0: the calling thread
constexpr int ClassShift = 13;
constexpr int ClassIdle = 3;

} // namespace

bool ReadWhenDiskIsIdle()
{
#ifdef SYS_ioprio_set
    return ::syscall(SYS_ioprio_set, WhoProcess, 0, ClassIdle << ClassShift) == 0;
#else
    return false;
#endif
}

bool ReadsWhenDiskIsIdle()
{
#ifdef SYS_ioprio_get
    const long value = ::syscall(SYS_ioprio_get, WhoProcess, 0);
    return value >= 0 && (value >> ClassShift) == ClassIdle;
#else
    return false;
#endif
}
