#pragma once
// One INI reader and writer for setting.ini, with the rules of the classic profile functions:
// "[section]" lines, "key=value" lines belonging to the section above; section and key names
// compared without regard to ASCII letter case; the value is the text after the first "=" with
// blanks at both ends removed and one matching pair of surrounding quotes dropped. The file is
// UTF-16LE when it starts with that byte-order mark (UTF-8 with its mark is also accepted),
// otherwise text in the ANSI code page. Texts in and out are UTF-8.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::platform {

// A settings file is a few hundred bytes: what lies past a megabyte is not read, and a larger
// file is not rewritten.
inline constexpr std::size_t kProfileFileCap = 1024 * 1024;

class ProfileDocument
{
public:
    enum class Encoding
    {
        Ansi,
        Utf16Le,
        Utf8Bom
    };

    static ProfileDocument Parse(std::string_view fileBytes);

    // The value of the first matching key in the first matching section.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

    // The key names of the first matching section, in file order, each once.
    std::vector<std::string> Keys(std::string_view section) const;

    // Changes the key in place, or adds it at the end of its section, or adds the section at the
    // end of the file. Every other line keeps its bytes.
    void Set(std::string_view section, std::string_view key, std::string_view value);

    // The file's bytes, in the encoding it was read in.
    std::string Serialize() const;

private:
    struct Line
    {
        std::string raw;   // bytes as in the file, including the line end
        std::string text;  // decoded UTF-8, without the line end
        bool terminated = false;
    };

    std::string Encode(std::string_view utf8) const;
    std::optional<std::size_t> FindSection(std::string_view section) const;

    Encoding encoding_ = Encoding::Ansi;
    std::string eol_ = "\n";
    std::vector<Line> lines_;
};

// Reads one value; nothing when the file, the section or the key is missing. Reads at most
// kProfileFileCap bytes.
std::optional<std::string> ReadProfileString(const std::filesystem::path& file,
                                             std::string_view section, std::string_view key);

// Writes one value, creating the file, the section or the key as needed. The file is replaced
// atomically and keeps its other sections and keys as they were. Writers hold the file's
// exclusive FileLock ("<file>.lock") from the read to the rename, so concurrent writes of
// different keys all survive, and remove the temporaries of writers that died. False when the
// lock cannot be had within FileLock's wait, or the file is larger than kProfileFileCap.
bool WriteProfileString(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::string_view value);

}  // namespace ombrix::platform
