// Loaded ahead of a test program (LD_PRELOAD): every GStreamer library is refused when the
// program opens it, as on a machine without GStreamer.

#include <cstring>

#include <dlfcn.h>

extern "C" void *dlopen(const char *file, int mode)
{
    using Open = void *(*)(const char *, int);
    static const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    if (file && std::strstr(file, "libgst"))
        return nullptr;
    return real(file, mode);
}
