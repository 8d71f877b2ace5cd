// Sanitize builds only: keeps the OpenGL driver that the web engine's compositing loads in the
// process until it ends. The GL dispatch library unloads the driver at exit, before the leak check
// runs; the check then cannot name the library that allocated what the driver keeps for the
// process's lifetime, and no suppression by library applies to it.
#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>

#include <initializer_list>

namespace {

struct KeepGlDriverLoaded {
    KeepGlDriverLoaded()
    {
        // Loading fails quietly where the driver is another one; nothing else depends on it.
        for (const char* library : {"libGLX_mesa.so.0", GL_DRI_DIR "/swrast_dri.so"})
            ::dlopen(library, RTLD_LAZY | RTLD_NODELETE);
    }
} keepGlDriverLoaded;

} // namespace
#endif
