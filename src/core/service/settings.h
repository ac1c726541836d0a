#pragma once
// The program's own values in setting.ini of the program folder: section "Information" holds
// "version", "ipver" and "shortcut". The path is built anew on every access. A missing or
// unreadable file reads like missing keys; a failed write is ignored.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace ombrix::service {

inline constexpr const char* kInformationSection = "Information";
inline constexpr std::size_t kVersionCapacity = 32;  // "version" and "ipver": 31 characters

std::filesystem::path SettingsFilePath();  // AppFolder + "setting.ini"

// The value, or the default when the key is missing, cut to capacity - 1 UTF-16 units.
std::string ReadSettingText(std::string_view section, std::string_view key,
                            std::string_view defaultValue, std::size_t capacity);
// The default when the key is missing, else the leading decimal number (0 when none).
int ReadSettingInt(std::string_view section, std::string_view key, int defaultValue);
bool WriteSettingText(std::string_view section, std::string_view key, std::string_view value);

}  // namespace ombrix::service
