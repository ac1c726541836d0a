#include "core/common/version_compare.h"

#include <algorithm>
#include <vector>

namespace ombrix::common {
namespace {

// Splits on "." and strips leading zeros so that pieces of any length compare as numbers
// without overflow: a longer piece is larger, equal lengths compare as text.
std::optional<std::vector<std::string_view>> NumericPieces(std::string_view version)
{
    if (version.empty()) return std::nullopt;
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= version.size()) {
        std::size_t end = version.find('.', start);
        if (end == std::string_view::npos) end = version.size();
        std::string_view piece = version.substr(start, end - start);
        if (piece.empty()) return std::nullopt;
        for (char c : piece) {
            if (c < '0' || c > '9') return std::nullopt;
        }
        while (piece.size() > 1 && piece.front() == '0') piece.remove_prefix(1);
        pieces.push_back(piece);
        start = end + 1;
    }
    return pieces;
}

int ComparePieces(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

std::optional<int> CompareVersions(std::string_view a, std::string_view b)
{
    const auto left = NumericPieces(a);
    const auto right = NumericPieces(b);
    if (!left || !right) return std::nullopt;
    const std::size_t count = std::max(left->size(), right->size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view x = i < left->size() ? (*left)[i] : std::string_view("0");
        const std::string_view y = i < right->size() ? (*right)[i] : std::string_view("0");
        const int order = ComparePieces(x, y);
        if (order != 0) return order;
    }
    return 0;
}

bool IsDottedVersion(std::string_view version)
{
    return NumericPieces(version).has_value();
}

bool IsOlderVersion(std::string_view older, std::string_view newer)
{
    const auto order = CompareVersions(older, newer);
    return order.has_value() && *order < 0;
}

}  // namespace ombrix::common
