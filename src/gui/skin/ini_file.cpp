/*
 * Looks up single values of a skin layout file. SetFile only stores the path, and GetString asks
 * the profile reader anew on each call.
 */
#include "gui/skin/ini_file.h"

#include "core/common/text.h"
#include "core/platform/profile.h"

namespace ombrix::skin {

void IniFile::SetFile(std::string_view folder, std::string_view fileName)
{
    path_ = std::string(folder) + std::string(fileName);
}

bool IniFile::GetString(std::string& out, std::size_t capacity, std::string_view sectionPrefix,
                        std::string_view sectionSuffix, std::string_view key,
                        std::string_view defaultValue) const
{
    if (capacity == 0) return false;
    const std::string section = std::string(sectionPrefix) + std::string(sectionSuffix);
    const auto value =
        path_.empty() ? std::nullopt : platform::ReadProfileString(path_, section, key);
    // A default is cut like a read value. Capacity 256 leaves at most 255 units, and the early
    // return for 0 keeps the subtraction from wrapping.
    out = common::TruncatedToUtf16Units(value ? *value : defaultValue, capacity - 1);
    return true;
}

}  // namespace ombrix::skin
