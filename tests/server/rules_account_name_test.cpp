#include "server/rules/account_name.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::server {
namespace {

TEST(AccountName, LookAlikeNamesFoldToOne)
{
    struct FoldCase
    {
        const char* name;
        const char* folded;
    };
    const FoldCase cases[] = {
        {"demo", "demo"},
        {"Demo", "demo"},
        {"DEMO", "demo"},
        {"demo ", "demo"},
        {" \tdemo\u3000", "demo"},     // ideographic space
        {"de\u200Bmo", "demo"},        // zero-width space
        {"\uFEFFdemo\u200D", "demo"},  // byte order mark, zero-width joiner
        {"de\u00ADmo", "demo"},        // soft hyphen
        {"Cafe\u0301", "caf\u00E9"},   // decomposed é
        {"CAF\u00C9", "caf\u00E9"},    // composed É
        {"Stra\u00DFe", "strasse"},    // full case folding
        {"\u0130", "i\u0307"},         // İ folds to i + dot, kept composed where it can
        {"用户", "用户"},
        {"ＤＥＭＯ", "ｄｅｍｏ"},      // full-width letters stay full-width (NFC, not NFKC)
        {"two  words", "two  words"},  // inner spaces are kept
        {"", ""},
        {" \u200B ", ""},
        {"bad\xFF", "bad\xFF"},  // not UTF-8: unchanged, the name rules refuse it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NormaliseAccountName(c.name), c.folded);
    }
}

TEST(AccountName, FoldingIsStable)
{
    for (const char* name : {"Demo ", "Cafe\u0301", "Stra\u00DFe", "\u0130x", "ǅ"}) {
        SCOPED_TRACE(name);
        const std::string once = NormaliseAccountName(name);
        EXPECT_EQ(NormaliseAccountName(once), once);
    }
}

}  // namespace
}  // namespace ombrix::server
