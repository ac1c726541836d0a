/*
 * Cuts a comma-separated text into at most seven views and converts them by position into a
 * ButtonLayout, in which fields that are not present keep their defaults.
 */
#include "gui/skin/button_layout.h"

#include "core/common/text.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace ombrix::skin {
namespace {

std::vector<std::string_view> SplitFields(std::string_view value, std::size_t limit)
{
    std::vector<std::string_view> fields;
    std::size_t i = 0;
    while (fields.size() < limit) {
        while (i < value.size() && value[i] == ',') ++i;
        if (i >= value.size()) break;
        const std::size_t end = std::min(value.find(',', i), value.size());
        fields.push_back(value.substr(i, end - i));
        // Stays on the comma, which the next round skips: "a.bmp,,5" gives "a.bmp" and "5", so a
        // blank tooltip shifts the later fields left.
        i = end;
    }
    return fields;
}

int ReadInt(std::string_view field)
{
    const long long v = common::LeadingInteger(field);
    // Numbers beyond the int range stop at its limits instead of wrapping in the cast.
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

std::int16_t ReadLow16(std::string_view field)
{
    // Keeps the low 16 bits: 65536 becomes 0, hence no border, and 65535 becomes -1.
    const auto low = static_cast<std::uint16_t>(
        static_cast<unsigned long long>(common::LeadingInteger(field)) & 0xFFFFu);
    return static_cast<std::int16_t>(low);
}

}  // namespace

ButtonLayout ParseButtonLayout(std::string_view value)
{
    const std::vector<std::string_view> f = SplitFields(value, 7);
    ButtonLayout layout;
    layout.fieldCount = static_cast<int>(f.size());
    if (f.size() > 0) layout.picture = std::string(f[0]);
    if (f.size() > 1) layout.tooltip = std::string(f[1]);
    if (f.size() > 2) layout.x = ReadInt(f[2]);
    if (f.size() > 3) layout.y = ReadInt(f[3]);
    if (f.size() > 4) layout.width = ReadInt(f[4]);
    if (f.size() > 5) layout.height = ReadInt(f[5]);
    if (f.size() > 6) layout.borderValue = ReadLow16(f[6]);
    return layout;
}

}  // namespace ombrix::skin
