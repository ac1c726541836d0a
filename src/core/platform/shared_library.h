#pragma once
// Libraries loaded by name when first needed (dlopen) instead of with the program, so that a
// program starts without them and its windows show before they are loaded. The loader's layer:
// the only place that calls it.

namespace ombrix::platform {

// Loads the library (its soname) and what it needs, for the rest of the process: it is never
// unloaded, as libraries that register types or install handlers cannot be. nullptr when it
// cannot be loaded.
void* LoadLibraryForGood(const char* soname);

// The library's function or variable of that name, or nullptr.
void* LibrarySymbol(void* library, const char* name);

// Sets `function` to the library's symbol `name`; false when it has none.
template <typename Function>
bool ResolveSymbol(void* library, const char* name, Function& function)
{
    function = reinterpret_cast<Function>(LibrarySymbol(library, name));
    return function != nullptr;
}

}  // namespace ombrix::platform
