#pragma once
// Reader of the skin layout file. A window's skin lives in the sections "<name>_win" and
// "<name>_buttons"; values follow the rules of the profile reader.

#include <cstddef>
#include <string>
#include <string_view>

namespace ombrix::skin {

class IniFile
{
public:
    // The path is the folder followed by the file name; the folder ends with its separator.
    void SetFile(std::string_view folder, std::string_view fileName);
    const std::string& path() const { return path_; }

    // The value of `key` in section prefix + suffix, or `defaultValue` when the file, section or
    // key is missing, cut to capacity - 1 UTF-16 units. False, with `out` unchanged, only when
    // the capacity is 0.
    bool GetString(std::string& out, std::size_t capacity, std::string_view sectionPrefix,
                   std::string_view sectionSuffix, std::string_view key,
                   std::string_view defaultValue) const;

private:
    std::string path_;
};

}  // namespace ombrix::skin
