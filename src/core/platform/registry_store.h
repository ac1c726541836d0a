#pragma once
// Byte values under a key tree, in place of the system registry: one folder per key below
// $XDG_CONFIG_HOME/ombrix/registry/ (folders 0700), and all values of a key in one file of that
// folder, ".values.json" (0600), replaced atomically as a whole: a reader sees every value of a
// key as one write left them, never some old and some new. Writers hold the key's exclusive lock
// from reading to replacing; readers take it shared. Values come back exactly as they were
// stored. Keys written by earlier builds, one file per value, are read as they are and turned
// into the single file at their next write.

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/file_lock.h"

namespace ombrix::platform {

// The folder that holds the keys: $XDG_CONFIG_HOME/ombrix/registry, or ~/.config/... when the
// variable is unset or not absolute. Empty when neither can be found.
std::filesystem::path RegistryRoot();

// One key, open for reading or for a change of several values at once.
class RegistryKey
{
public:
    enum class Access
    {
        Read,  // a missing key opens empty
        Write  // creates the key's folders; holds the exclusive lock until destroyed
    };

    // Nothing for a key path that would leave the key tree, or, for writing, a key that cannot
    // be created or whose lock is not had within FileLock's wait.
    static std::optional<RegistryKey> Open(std::string_view keyPath, Access access);

    // The value as stored when the key was opened (or as Set since); nothing when missing.
    std::optional<std::string> Value(std::string_view name) const;

    // False for a value name that would leave the key or a key opened for reading. Stored only
    // by Commit.
    bool Set(std::string_view name, std::string_view data);
    bool Remove(std::string_view name);

    // Replaces the key's file with all its values at once; false when that fails (the file
    // then holds what it held before).
    bool Commit();

private:
    RegistryKey(Access access, std::filesystem::path folder) : access_(access), folder_(folder) {}
    void Load();

    Access access_;
    std::filesystem::path folder_;
    std::optional<FileLock> lock_;
    std::map<std::string, std::string, std::less<>> values_;
    std::vector<std::string> legacyFiles_;  // one-file-per-value files to remove after a commit
};

// Reads the value into `out` (resized to the bytes read). Returns the number of bytes, 0 on any
// failure: missing key or value, a value larger than `capacity`, a key path or value name that
// would leave the key tree.
std::size_t ReadRegistryValue(std::string& out, std::size_t capacity, std::string_view keyPath,
                              std::string_view valueName);

// Stores exactly `data` as the value, creating the key as needed; the key's other values stay.
bool WriteRegistryValue(std::string_view keyPath, std::string_view valueName,
                        std::string_view data);

}  // namespace ombrix::platform
