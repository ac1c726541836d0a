#include "core/platform/text_collation.h"

#include <unicode/ucol.h>
#include <unicode/uscript.h>

#include <climits>
#include <memory>

namespace ombrix::platform {
namespace {

struct CollatorClose
{
    void operator()(UCollator* collator) const { ucol_close(collator); }
};
using Collator = std::unique_ptr<UCollator, CollatorClose>;

// A collator is not shared between threads: each thread opens its own the first time it sorts.
// Null when ICU has no data for it; the byte order alone then decides. The Chinese collation
// puts Chinese before Latin; the list boxes of a Chinese desktop show Latin names first, so
// Latin is moved ahead.
UCollator* ThreadCollator()
{
    thread_local const Collator collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        Collator opened(ucol_open("zh", &status));
        if (U_FAILURE(status)) return Collator();
        const int32_t order[] = {USCRIPT_LATIN, USCRIPT_HAN};
        ucol_setReorderCodes(opened.get(), order, 2, &status);
        if (U_FAILURE(status)) return Collator();
        return opened;
    }();
    return collator.get();
}

int CompareBytes(std::string_view a, std::string_view b)
{
    const int order = a.compare(b);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

int CompareCollated(std::string_view a, std::string_view b)
{
    UCollator* collator = ThreadCollator();
    if (collator && a.size() <= INT_MAX && b.size() <= INT_MAX) {
        UErrorCode status = U_ZERO_ERROR;
        const UCollationResult order =
            ucol_strcollUTF8(collator, a.data(), static_cast<int32_t>(a.size()), b.data(),
                             static_cast<int32_t>(b.size()), &status);
        if (U_SUCCESS(status) && order != UCOL_EQUAL) return order == UCOL_LESS ? -1 : 1;
    }
    return CompareBytes(a, b);
}

}  // namespace ombrix::platform
