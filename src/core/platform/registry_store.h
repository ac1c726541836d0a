#pragma once
// Byte values under a key tree, in place of the system registry: one folder per key and one file
// per value below $XDG_CONFIG_HOME/ombrix/registry/ (folders 0700, files 0600). Values come back
// exactly as they were stored.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace ombrix::platform {

// The folder that holds the keys: $XDG_CONFIG_HOME/ombrix/registry, or ~/.config/... when the
// variable is unset or not absolute. Empty when neither can be found.
std::filesystem::path RegistryRoot();

// Reads the value into `out` (resized to the bytes read). Returns the number of bytes, 0 on any
// failure: missing key or value, a value larger than `capacity`, a key path or value name that
// would leave the key tree.
std::size_t ReadRegistryValue(std::string& out, std::size_t capacity, std::string_view keyPath,
                              std::string_view valueName);

// Stores exactly `data` as the value, creating the key as needed.
bool WriteRegistryValue(std::string_view keyPath, std::string_view valueName,
                        std::string_view data);

}  // namespace ombrix::platform
