#include "core/platform/shared_library.h"

#include <dlfcn.h>

namespace ombrix::platform {

void* LoadLibraryForGood(const char* soname)
{
    return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

void* LibrarySymbol(void* library, const char* name)
{
    return library ? ::dlsym(library, name) : nullptr;
}

}  // namespace ombrix::platform
