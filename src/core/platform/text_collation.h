#pragma once
// The order of texts that people read in lists, such as game names: ICU's Chinese collation,
// which orders Chinese by its pinyin reading, with Latin letters (either case) moved before
// Chinese.
// Texts the collation counts as equal are ordered by their UTF-8 bytes, so the order is total
// and the same in every list that uses it.

#include <string_view>

namespace ombrix::platform {

// Less than 0, 0 or more than 0 as `a` sorts before, together with or after `b` (UTF-8 text).
// 0 only for identical texts.
int CompareCollated(std::string_view a, std::string_view b);

inline bool CollatesBefore(std::string_view a, std::string_view b)
{
    return CompareCollated(a, b) < 0;
}

}  // namespace ombrix::platform
