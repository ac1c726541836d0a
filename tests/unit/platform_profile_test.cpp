/*
 * Checks how INI-style settings text is read and edited. The read tests mostly hand bytes straight
 * to ProfileDocument::Parse and ask for values by section and key; the write tests call
 * WriteProfileString on a file in a temporary folder and compare the raw bytes afterwards, so that
 * line ends, order and encoding all count. Steps inside one write test build on the bytes left by
 * the step before, so their order matters.
 */
#include "core/platform/profile.h"

#include "core/text/text_codec.h"
#include "support/temp_dir.h"

#include <set>

#include <gtest/gtest.h>

namespace ombrix::platform {
namespace {

// Splits each code unit by hand, low byte first, so the result does not depend on the byte order
// of the machine: 首 (U+9996) becomes 96 99.
std::string Utf16Le(std::u16string_view text, bool bom = true)
{
    std::string out = bom ? std::string("\xFF\xFE") : std::string();
    for (char16_t u : text) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    }
    return out;
}

TEST(ProfileRead, FollowsTheProfileRules)
{
    // Line ends are mixed on purpose, CRLF and plain LF, so a carriage return must not end up in a
    // value.
    const std::string file =
        "; comment\r\n"
        "[Information]\r\n"
        "version = 5.5.0.1 \r\n"
        "ipver=a=b\r\n"
        "quoted=\"  spaced  \"\r\n"
        "single='x'\r\n"
        "unmatched=\"x'\r\n"
        "empty=\r\n"
        "  Padded Key  =\tv\t\r\n"
        "[LOGIN_WIN]\n"
        "Background=image\\login.bmp\n"
        "[information]\r\n"
        "version=second section is never read\r\n";
    const ProfileDocument doc = ProfileDocument::Parse(file);
    struct Case
    {
        const char* section;
        const char* key;
        // No value means that the key or section is missing; a key with nothing after "=" has the
        // empty string instead.
        std::optional<std::string> value;
    };
    // Quotes go only as a matching pair, so "x' keeps both marks, and blanks inside a pair
    // survive. Sections and keys match in any case, but the later [information] does not override
    // the version of the first.
    const Case cases[] = {
        {"Information", "version", "5.5.0.1"},
        {"INFORMATION", "VERSION", "5.5.0.1"},
        {"Information", "ipver", "a=b"},  // after the first "="
        {"Information", "quoted", "  spaced  "},
        {"Information", "single", "x"},
        {"Information", "unmatched", "\"x'"},
        {"Information", "empty", ""},
        {"Information", "padded key", "v"},
        {"login_win", "background", "image\\login.bmp"},
        {"Information", "missing", std::nullopt},
        {"Missing", "version", std::nullopt},
        {"Information", "; comment", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(doc.Get(c.section, c.key), c.value) << c.section << "/" << c.key;
}

TEST(ProfileRead, DecodesUtf16AndTheCodePage)
{
    const ProfileDocument utf16 =
        ProfileDocument::Parse(Utf16Le(u"[login_buttons]\r\nIDC_HOME=a.bmp,首页,1,2,3,4,0\r\n"));
    EXPECT_EQ(utf16.Get("login_buttons", "idc_home"), "a.bmp,首页,1,2,3,4,0");

    // Without a byte order mark, bytes in the code page are decoded as such; Get still answers in
    // UTF-8.
    const ProfileDocument gbk = ProfileDocument::Parse("[x]\nname=" + Utf8ToAnsi("珀汐") + "\n");
    EXPECT_EQ(gbk.Get("x", "name"), "珀汐");

    // The mark must not hide the section on the first line. The escape \xBF ends at "[" because
    // that is no hex digit; a letter from a to f there would be taken into the escape.
    const ProfileDocument utf8 = ProfileDocument::Parse("\xEF\xBB\xBF[x]\nname=珀汐\n");
    EXPECT_EQ(utf8.Get("x", "name"), "珀汐");
}

TEST(ProfileRead, MissingFileReadsAsMissingKeys)
{
    test::TempDir dir;
    // A missing file gives the same answer as a missing key, so callers need no separate case for
    // a first start.
    EXPECT_EQ(ReadProfileString(dir.path() / "setting.ini", "Information", "version"),
              std::nullopt);
}

TEST(ProfileWrite, ChangesOneValueAndKeepsEveryOtherByte)
{
    test::TempDir dir;
    // The lone 0xB0 is not valid UTF-8, so a writer that decoded and re-encoded the whole file
    // would alter it. The blanks around "k = v " would likewise show any tidying of untouched
    // lines.
    const std::string original =
        "[Information]\r\nVersion=1\r\nipver=old\r\n; note \xB0\r\n\r\n[Other]\r\nk = v \r\n";
    const auto file = dir.Write("setting.ini", original);

    // The names match in any case, and the line keeps its own spelling: "ipver", not the "IPVER"
    // of the call.
    ASSERT_TRUE(WriteProfileString(file, "information", "IPVER", "new"));
    EXPECT_EQ(
        dir.Read("setting.ini"),
        "[Information]\r\nVersion=1\r\nipver=new\r\n; note \xB0\r\n\r\n[Other]\r\nk = v \r\n");

    // A new key goes right after the last key line of its section, ahead of the comment and the
    // blank line that follow it.
    ASSERT_TRUE(WriteProfileString(file, "Information", "shortcut", "1"));
    EXPECT_EQ(dir.Read("setting.ini"),
              "[Information]\r\nVersion=1\r\nipver=new\r\nshortcut=1\r\n; note \xB0\r\n\r\n"
              "[Other]\r\nk = v \r\n");

    // A new section goes to the end of the file with the CRLF line ends already in use, and its
    // value is stored in the code page because the file has no byte order mark.
    ASSERT_TRUE(WriteProfileString(file, "New", "a", "珀汐"));
    const std::string now = dir.Read("setting.ini");
    EXPECT_TRUE(now.ends_with("k = v \r\n[New]\r\na=" + Utf8ToAnsi("珀汐") + "\r\n"));
    EXPECT_EQ(ReadProfileString(file, "new", "A"), "珀汐");

    // Nothing of the temporary file stays behind; the writers' lock file stays.
    std::set<std::string> files;
    // A directory is listed in no fixed order, so the names are compared as a set.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        files.insert(entry.path().filename().string());
    EXPECT_EQ(files, (std::set<std::string>{"setting.ini", "setting.ini.lock"}));
}

TEST(ProfileWrite, CreatesTheFileAndHandlesAMissingLastLineEnd)
{
    test::TempDir dir;
    const auto file = dir.path() / "setting.ini";
    // With no earlier line to take the style from, a new file gets plain LF line ends.
    ASSERT_TRUE(WriteProfileString(file, "Information", "ipver", "abc"));
    EXPECT_EQ(dir.Read("setting.ini"), "[Information]\nipver=abc\n");

    // The last line has no end, so one must be added before the new key; otherwise the two would
    // run together as "ipver=abcversion=2".
    dir.Write("setting.ini", "[Information]\nipver=abc");
    ASSERT_TRUE(WriteProfileString(file, "Information", "version", "2"));
    EXPECT_EQ(dir.Read("setting.ini"), "[Information]\nipver=abc\nversion=2\n");

    // Changing the value of the last line adds no line end, since only the value's own bytes may
    // change.
    dir.Write("setting.ini", "[Information]\nipver=abc");
    ASSERT_TRUE(WriteProfileString(file, "Information", "ipver", "x"));
    EXPECT_EQ(dir.Read("setting.ini"), "[Information]\nipver=x");
}

TEST(ProfileWrite, KeepsUtf16Files)
{
    test::TempDir dir;
    // Both the replaced value and the inserted line must be written as UTF-16, with the mark still
    // only at the start.
    const auto file = dir.Write("setting.ini", Utf16Le(u"[a]\r\nk=首页\r\n"));
    ASSERT_TRUE(WriteProfileString(file, "a", "k", "页"));
    ASSERT_TRUE(WriteProfileString(file, "a", "n", "1"));
    EXPECT_EQ(dir.Read("setting.ini"), Utf16Le(u"[a]\r\nk=页\r\nn=1\r\n"));

    // A key above the first header belongs to no section, so "k=1" is not the k of [s]: it stays,
    // and a new section is added.
    const auto first = dir.Write("first.ini", Utf16Le(u"k=1\r\n"));
    ASSERT_TRUE(WriteProfileString(first, "s", "k", "2"));
    EXPECT_EQ(dir.Read("first.ini"), Utf16Le(u"k=1\r\n[s]\r\nk=2\r\n"));
}

TEST(ProfileWrite, RefusesLineBreaksThatWouldAddLines)
{
    test::TempDir dir;
    const auto file = dir.path() / "setting.ini";
    // Written as it is, this value would become three lines, and the second would open a section
    // of its own.
    EXPECT_FALSE(WriteProfileString(file, "a", "k", "x\n[Build]\nServiceBase=http://evil/"));
    // Values start after the first "=", so the line "k=x=v" would be read back as key k with the
    // value "x=v".
    EXPECT_FALSE(WriteProfileString(file, "a", "k=x", "v"));
    EXPECT_FALSE(WriteProfileString(file, "a]", "k", "v"));
    // Refusal leaves no trace: not even an empty file is created.
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace ombrix::platform
