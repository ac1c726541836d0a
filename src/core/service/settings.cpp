/*
 * Reads and writes single ini values through the platform's profile functions; the readers supply
 * the caller's default when a key is missing.
 */
#include "core/service/settings.h"

#include "core/common/app_paths.h"
#include "core/common/text.h"
#include "core/platform/profile.h"

#include <algorithm>
#include <climits>

namespace ombrix::service {

std::filesystem::path SettingsFilePath()
{
    return common::AppFolder() + "setting.ini";
}

std::string ReadSettingText(std::string_view section, std::string_view key,
                            std::string_view defaultValue, std::size_t capacity)
{
    // Without this check a capacity of 0 would make capacity - 1 wrap to the largest size_t.
    if (capacity == 0) return {};
    const auto value = platform::ReadProfileString(SettingsFilePath(), section, key);
    return common::TruncatedToUtf16Units(value ? *value : defaultValue, capacity - 1);
}

int ReadSettingInt(std::string_view section, std::string_view key, int defaultValue)
{
    const auto value = platform::ReadProfileString(SettingsFilePath(), section, key);
    if (!value) return defaultValue;
    // Clamping before the cast makes 3000000000 read as 2147483647 instead of an unrelated int.
    return static_cast<int>(
        std::clamp<long long>(common::LeadingInteger(*value), INT_MIN, INT_MAX));
}

bool WriteSettingText(std::string_view section, std::string_view key, std::string_view value)
{
    return platform::WriteProfileString(SettingsFilePath(), section, key, value);
}

}  // namespace ombrix::service
