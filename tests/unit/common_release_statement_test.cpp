/*
 * Checks that a release statement has exactly one written form, in both directions. StatementText
 * turns the fields into text or refuses them, StatementFile appends the signature as a line of
 * hexadecimal, and ParseStatementFile takes the whole apart again. The constants hold one valid
 * file in pieces; the refusal tests alter one piece at a time and expect no result. Signatures are
 * only carried and compared here, not verified against a key.
 */
#include "core/common/release_statement.h"

#include <gtest/gtest.h>

#include <string>

namespace ombrix::common {
namespace {

const std::string kDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
// Built from kDigest during start-up. Constants in one source file are initialized from top to
// bottom, so kDigest has to stay above this one, and SignatureLine() must not come to rely on a
// constant defined below its call.
const std::string kText =
    "ombrix-release 1\nproduct=ombrix\nversion=5.5.0.2\nsize=3\nsha256=" + kDigest + "\n";
const std::string kSignature(64, '\x5a');
// 64 bytes of 0x5a, written as hexadecimal.
std::string SignatureLine()
{
    std::string line = "signature=";
    for (int i = 0; i < 64; ++i) line += "5a";
    return line + "\n";
}
const std::string kSignatureLine = SignatureLine();

ReleaseStatement Statement(std::string version = "5.5.0.2")
{
    return {"ombrix", std::move(version), 3, kDigest};
}

TEST(ReleaseStatement, IsWrittenInItsOneForm)
{
    // StatementText gives an optional-like result: it compares equal to the text when the fields
    // are valid and tests false when they are refused.
    EXPECT_EQ(StatementText(Statement()), kText);
    EXPECT_EQ(StatementFile(kText, kSignature), kText + kSignatureLine);

    struct Case
    {
        const char* name;
        ReleaseStatement statement;
    };
    // A line break inside a field would add a line of its own: the product "ombrix\nversion=9"
    // would produce two version lines. The version may have at most 63 characters, so 64 digits
    // are refused here and 63 are accepted after the loop.
    const Case refused[] = {
        {"no product", {"", "5.5", 3, kDigest}},
        {"product in capitals", {"OMBRIX", "5.5", 3, kDigest}},
        {"product with a line break", {"ombrix\nversion=9", "5.5", 3, kDigest}},
        {"no version", {"ombrix", "", 3, kDigest}},
        {"version that is no number", {"ombrix", "5.6-beta", 3, kDigest}},
        {"version with a line break", {"ombrix", "5.6\nsize=1", 3, kDigest}},
        {"version too long", {"ombrix", std::string(64, '1'), 3, kDigest}},
        {"short digest", {"ombrix", "5.5", 3, kDigest.substr(1)}},
        {"digest in capitals", {"ombrix", "5.5", 3, "BA" + kDigest.substr(2)}},
    };
    for (const Case& c : refused) EXPECT_FALSE(StatementText(c.statement)) << c.name;
    EXPECT_TRUE(StatementText({"ombrix", std::string(63, '1'), 3, kDigest}));
}

TEST(ReleaseStatement, ReadsBackWhatWasWritten)
{
    const auto parsed = ParseStatementFile(kText + kSignatureLine);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->statement.product, "ombrix");
    EXPECT_EQ(parsed->statement.version, "5.5.0.2");
    EXPECT_EQ(parsed->statement.size, 3u);
    EXPECT_EQ(parsed->statement.sha256, kDigest);
    EXPECT_EQ(parsed->text, kText);
    EXPECT_EQ(parsed->signature, kSignature);

    // The largest unsigned 64-bit number, 2^64 - 1, has to survive writing and reading. One more
    // than this is among the refused files in the next test.
    const std::string big = *StatementText({"ombrix", "6", 18446744073709551615u, kDigest});
    const auto largest = ParseStatementFile(StatementFile(big, kSignature));
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->statement.size, 18446744073709551615u);
}

// Anything but the one form is no statement: what is checked is exactly what was signed.
TEST(ReleaseStatement, AnyOtherFormIsNoStatement)
{
    const std::string file = kText + kSignatureLine;
    // Changes the first occurrence alone, so replacing "\n" puts a carriage return on the first
    // line only. The text sought must be in the file: otherwise find() gives npos and replace()
    // throws std::out_of_range.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string changed = file;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    struct Case
    {
        const char* name;
        std::string file;
    };
    // Most cases are one small edit away from a valid file, so each refusal points to one rule.
    // Dropping "5a" after "signature=" leaves 63 bytes where 64 are needed, and "size=03" is
    // refused although its number would be the same, because a second spelling would break the one
    // form.
    const Case cases[] = {
        {"empty", ""},
        {"a bare signature of the file", kSignature},
        {"no signature line", kText},
        {"no final line break", file.substr(0, file.size() - 1)},
        {"carriage returns", replaced("\n", "\r\n")},
        {"another form", replaced("ombrix-release 1", "ombrix-release 2")},
        {"fields in another order",
         replaced("product=ombrix\nversion=5.5.0.2\n", "version=5.5.0.2\nproduct=ombrix\n")},
        {"a field twice", replaced("size=3\n", "size=3\nsize=3\n")},
        {"an unknown field", replaced("size=3\n", "size=3\nnote=x\n")},
        {"a blank line", replaced("size=3\n", "size=3\n\n")},
        {"something after the signature", file + "x"},
        {"a second signature", file + kSignatureLine},
        {"size with a leading zero", replaced("size=3", "size=03")},
        {"size with a sign", replaced("size=3", "size=+3")},
        {"size beyond 64 bits", replaced("size=3", "size=18446744073709551616")},
        {"size that is no number", replaced("size=3", "size=3x")},
        {"empty size", replaced("size=3", "size=")},
        {"digest in capitals", replaced(kDigest, "BA" + kDigest.substr(2))},
        {"version with a space", replaced("version=5.5.0.2", "version=5.5.0.2 ")},
        {"short signature", replaced("signature=5a", "signature=")},
        {"signature in capitals", replaced("signature=5a", "signature=5A")},
        {"signature that is no hexadecimal", replaced("signature=5a", "signature=g5")},
    };
    for (const Case& c : cases) EXPECT_FALSE(ParseStatementFile(c.file)) << c.name;
}

}  // namespace
}  // namespace ombrix::common
