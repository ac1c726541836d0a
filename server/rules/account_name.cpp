#include "server/rules/account_name.h"

#include "server/rules/field_rules.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <vector>

namespace ombrix::server {
namespace {

bool Invisible(UChar32 c)
{
    return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

bool Blank(UChar32 c)
{
    return u_isUWhiteSpace(c) != 0 || Invisible(c);
}

// ICU makes its NFC instance once, under a lock of its own that ThreadSanitizer cannot see (the
// library is not instrumented); taking it through a local static makes the hand-over between
// the service's workers visible, and costs nothing after the first call.
const icu::Normalizer2* NfcInstance()
{
    static const icu::Normalizer2* const instance = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
        return U_FAILURE(status) ? nullptr : nfc;
    }();
    return instance;
}

}  // namespace

std::string NormaliseAccountName(std::string_view name)
{
    if (!IsValidUtf8(name)) return std::string(name);
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
    std::vector<UChar32> kept;
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        kept.push_back(text.char32At(i));
    }
    std::size_t first = 0;
    std::size_t last = kept.size();
    while (first < last && Blank(kept[first])) ++first;
    while (last > first && Blank(kept[last - 1])) --last;
    icu::UnicodeString visible;
    for (std::size_t i = first; i < last; ++i) {
        if (!Invisible(kept[i])) visible.append(kept[i]);
    }

    const icu::Normalizer2* nfc = NfcInstance();
    if (!nfc) return std::string(name);
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString folded = nfc->normalize(visible, status);
    folded.foldCase();
    // Folding can leave a sequence that is no longer composed.
    const icu::UnicodeString result = nfc->normalize(folded, status);
    if (U_FAILURE(status)) return std::string(name);
    std::string out;
    result.toUTF8String(out);
    return out;
}

}  // namespace ombrix::server
