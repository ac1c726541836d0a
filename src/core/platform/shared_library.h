#pragma once
// Libraries loaded by name when first needed (dlopen) instead of with the program, so that a
// program starts without them and its windows show before they are loaded. The loader's layer:
// the only place that calls it.

#include <optional>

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

// Resolves the functions of one library into a table of function pointers, all or none:
// `symbol(name, table.member)` for each of them, then Complete().
class SymbolResolver
{
public:
    explicit SymbolResolver(void* library) : library_(library), complete_(library != nullptr) {}

    template <typename Function>
    void operator()(const char* name, Function& function)
    {
        complete_ = ResolveSymbol(library_, name, function) && complete_;
    }
    // The library was loaded and had every function asked for.
    bool Complete() const { return complete_; }

private:
    void* library_;
    bool complete_;
};

// Loads the library for good and fills a `Table` of its functions with
// `resolve(table, symbol)`; nothing when the library or any of the functions is missing.
template <class Table, class Resolve>
std::optional<Table> LoadFunctionTable(const char* soname, Resolve resolve)
{
    SymbolResolver symbol(LoadLibraryForGood(soname));
    Table table{};
    resolve(table, symbol);
    if (!symbol.Complete()) return std::nullopt;
    return table;
}

}  // namespace ombrix::platform
