/*
 * Wraps dlopen and dlsym, reporting failure to the caller as nullptr and tracing only failed
 * loads.
 */
#include "core/platform/shared_library.h"

#include "core/common/trace.h"

#include <dlfcn.h>

#include <string>

namespace ombrix::platform {

void* LoadLibraryForGood(const char* soname)
{
    // RTLD_NOW resolves the library's symbols here, so a missing function fails the load and not a
    // later call.
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library && common::TraceEnabled()) {
        const char* why = ::dlerror();
        common::Trace(std::string("library ") + soname + " not loaded: " + (why ? why : "?") +
                      "\n");
    }
    return library;
}

void* LibrarySymbol(void* library, const char* name)
{
    // In glibc a null handle is RTLD_DEFAULT, with which dlsym would search the whole program, so
    // null stops here.
    return library ? ::dlsym(library, name) : nullptr;
}

}  // namespace ombrix::platform
