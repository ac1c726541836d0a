#include "core/platform/profile.h"

#include "core/common/text.h"
#include "core/common/utf8.h"

#include "core/platform/atomic_file.h"
#include "core/platform/file_lock.h"
#include "core/platform/regular_file.h"
#include "core/text/text_codec.h"

namespace ombrix::platform {
namespace {

// Neither mark holds a zero byte, so the views get their full lengths, 2 and 3, from the literals.
constexpr std::string_view kUtf16Bom = "\xFF\xFE";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The result is a view into the caller's text, not a copy.
std::string_view TrimBlanks(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The section name of a "[name]" line, or nothing.
std::optional<std::string_view> SectionName(std::string_view line)
{
    line = TrimBlanks(line);
    // A line such as "[abc" without its "]" is no header, and ParseKeyLine refuses it too, so it
    // neither ends a section nor holds a key.
    if (line.empty() || line.front() != '[') return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    // Text after the "]" is ignored: "[ net ] x" names "net". "[]" gives an empty name, which is
    // still a header and ends the section before it.
    return TrimBlanks(line.substr(1, close - 1));
}

// Both views point into the parsed line, so they are valid only while that line's text is
// unchanged.
struct KeyLine
{
    std::string_view key;
    std::string_view value;
};

std::optional<KeyLine> ParseKeyLine(std::string_view line)
{
    const std::string_view trimmed = TrimBlanks(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[') return std::nullopt;
    // The first "=" divides the line: "a=b=c" is key "a" with value "b=c".
    const std::size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view value = TrimBlanks(trimmed.substr(eq + 1));
    // The size check keeps a value that is a single quote character, which would otherwise match
    // itself as a pair. Blanks inside the quotes survive, since trimming came first.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return KeyLine{TrimBlanks(trimmed.substr(0, eq)), value};
}

std::string DecodeUtf16Le(std::string_view bytes)
{
    std::u16string units(bytes.size() / 2, u'\0');
    // The low byte comes first: 41 04 becomes 0x0441. The casts to unsigned char keep bytes from
    // 0x80 up from being sign-extended into the other half of the unit.
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return common::Utf16ToUtf8(units);
}

std::string StripLineEnd(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

}  // namespace

// Cuts the bytes into adjoining slices, one for each line, so that the raw parts joined give the
// input back, apart from a stray last byte in UTF-16. Empty input gives no lines, and a final line
// end does not start another, empty line.
ProfileDocument ProfileDocument::Parse(std::string_view bytes)
{
    ProfileDocument doc;
    std::size_t unit = 1;
    if (bytes.starts_with(kUtf16Bom)) {
        doc.encoding_ = Encoding::Utf16Le;
        unit = 2;
        // A stray last byte is no character; dropping it keeps every later line aligned.
        if (bytes.size() % 2 != 0) bytes.remove_suffix(1);
    } else if (bytes.starts_with(kUtf8Bom)) {
        doc.encoding_ = Encoding::Utf8Bom;
    }
    const std::size_t bomSize = doc.encoding_ == Encoding::Utf16Le   ? kUtf16Bom.size()
                                : doc.encoding_ == Encoding::Utf8Bom ? kUtf8Bom.size()
                                                                     : 0;
    // The mark stays with the first line, so that the line keeps its bytes.
    std::size_t start = 0;
    // The search starts behind the mark. In UTF-16 that is offset 2, so steps of two stay on unit
    // boundaries.
    std::size_t pos = bomSize;
    bool eolSeen = false;
    while (start < bytes.size()) {
        std::size_t end = bytes.size();
        bool terminated = false;
        for (std::size_t i = pos; i + unit <= bytes.size(); i += unit) {
            // In UTF-16 the second byte must be zero as well: 0A 01 is the letter U+010A, not a
            // line end.
            if (bytes[i] == '\n' && (unit == 1 || bytes[i + 1] == '\0')) {
                end = i + unit;
                terminated = true;
                break;
            }
        }
        Line line;
        line.raw = std::string(bytes.substr(start, end - start));
        line.terminated = terminated;
        std::string_view content = bytes.substr(start, end - start);
        if (start == 0) content.remove_prefix(std::min(bomSize, content.size()));
        // The first line end found decides for the document; if there is none, eol_ keeps its
        // default "\n".
        if (!eolSeen && terminated) {
            // New lines follow the file's own line ends.
            const bool crlf = unit == 1 ? content.ends_with("\r\n")
                                        : content.ends_with(std::string_view("\r\0\n\0", 4));
            doc.eol_ = crlf ? "\r\n" : "\n";
            eolSeen = true;
        }
        switch (doc.encoding_) {
            case Encoding::Utf16Le:
                line.text = DecodeUtf16Le(content);
                break;
            case Encoding::Utf8Bom:
                line.text = std::string(content);
                break;
            case Encoding::Ansi:
                line.text = AnsiToUtf8(content);
                break;
        }
        line.text = StripLineEnd(std::move(line.text));
        doc.lines_.push_back(std::move(line));
        start = end;
        pos = end;
    }
    return doc;
}

// The first header of that name wins, so keys under a later duplicate of the section are not
// found.
std::optional<std::size_t> ProfileDocument::FindSection(std::string_view section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto name = SectionName(lines_[i].text);
        if (name && common::EqualsIgnoringAsciiCase(*name, section)) return i;
    }
    return std::nullopt;
}

std::optional<std::string> ProfileDocument::Get(std::string_view section,
                                                std::string_view key) const
{
    const auto header = FindSection(section);
    if (!header) return std::nullopt;
    for (std::size_t i = *header + 1; i < lines_.size(); ++i) {
        // The next header of whatever name ends the section.
        if (SectionName(lines_[i].text)) break;
        const auto kv = ParseKeyLine(lines_[i].text);
        if (kv && common::EqualsIgnoringAsciiCase(kv->key, key)) return std::string(kv->value);
    }
    return std::nullopt;
}

std::vector<std::string> ProfileDocument::Keys(std::string_view section) const
{
    std::vector<std::string> keys;
    const auto header = FindSection(section);
    if (!header) return keys;
    for (std::size_t i = *header + 1; i < lines_.size(); ++i) {
        if (SectionName(lines_[i].text)) break;
        const auto kv = ParseKeyLine(lines_[i].text);
        if (!kv) continue;
        bool seen = false;
        // Names differing only in ASCII case count as one, and the first spelling is kept: "Port"
        // and then "port" gives "Port".
        for (const std::string& k : keys)
            seen = seen || common::EqualsIgnoringAsciiCase(k, kv->key);
        if (!seen) keys.emplace_back(kv->key);
    }
    return keys;
}

// Adds no byte-order mark, as the text may land anywhere in the file.
std::string ProfileDocument::Encode(std::string_view utf8) const
{
    switch (encoding_) {
        case Encoding::Utf16Le: {
            std::string out;
            for (char16_t unit : common::Utf8ToUtf16(utf8)) {
                out.push_back(static_cast<char>(unit & 0xFF));
                out.push_back(static_cast<char>(unit >> 8));
            }
            return out;
        }
        case Encoding::Utf8Bom:
            return std::string(utf8);
        case Encoding::Ansi:
            break;
    }
    return Utf8ToAnsi(utf8);
}

void ProfileDocument::Set(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string eolBytes = Encode(eol_);
    auto makeLine = [&](std::string text) {
        Line line;
        // The raw bytes must be made before the text is moved away in the next statement.
        line.raw = Encode(text) + eolBytes;
        line.text = std::move(text);
        line.terminated = true;
        return line;
    };
    // A last line without its line end gets one before anything is added after it; a file that
    // holds only its byte-order mark does not.
    auto terminateLast = [&]() {
        if (lines_.empty() || lines_.back().terminated) return;
        if (!lines_.back().text.empty()) lines_.back().raw += eolBytes;
        lines_.back().terminated = true;
    };

    const std::string newLine = std::string(key) + "=" + std::string(value);
    const auto header = FindSection(section);
    if (!header) {
        terminateLast();
        lines_.push_back(makeLine("[" + std::string(section) + "]"));
        lines_.push_back(makeLine(newLine));
        return;
    }
    // The new key goes after the section's last key line, or right after the header if it has
    // none. With "[a]", "x=1", an empty line and "[b]" at 0 to 3, insertAt ends as 2, so the empty
    // line stays in front of "[b]".
    std::size_t insertAt = *header + 1;
    for (std::size_t i = *header + 1; i < lines_.size(); ++i) {
        if (SectionName(lines_[i].text)) break;
        const auto kv = ParseKeyLine(lines_[i].text);
        if (!kv) continue;
        if (common::EqualsIgnoringAsciiCase(kv->key, key)) {
            // Keep the key as the file spells it, and the line's own end.
            const bool terminated = lines_[i].terminated;
            const bool withMark = i == 0 && encoding_ != Encoding::Ansi;
            // Built apart from line i, because kv->key still points into that line's text until it
            // is overwritten below.
            Line replaced = makeLine(std::string(kv->key) + "=" + std::string(value));
            // makeLine always adds a line end; it is cut off again so that a file without a final
            // one stays that way.
            if (!terminated) {
                replaced.raw.resize(replaced.raw.size() - eolBytes.size());
                replaced.terminated = false;
            }
            if (withMark)
                replaced.raw.insert(0, encoding_ == Encoding::Utf16Le ? kUtf16Bom : kUtf8Bom);
            lines_[i] = std::move(replaced);
            return;
        }
        insertAt = i + 1;
    }
    // Only the document's last line can lack its line end, so an insertion further up needs no
    // such care.
    if (insertAt == lines_.size()) terminateLast();
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insertAt), makeLine(newLine));
}

std::string ProfileDocument::Serialize() const
{
    std::string out;
    for (const Line& line : lines_) out += line.raw;
    return out;
}

std::optional<std::string> ReadProfileString(const std::filesystem::path& file,
                                             std::string_view section, std::string_view key)
{
    // No lock is taken here: writers put a complete file in place by a rename.
    const auto bytes = ReadWholeFile(file, kProfileFileCap);
    if (!bytes) return std::nullopt;
    return ProfileDocument::Parse(*bytes).Get(section, key);
}

// A "=" in the key or a "]" in the section would end the name early on reading: key "a=b" would
// come back as "a". All refusals come before the lock is taken and the file is touched.
bool WriteProfileString(const std::filesystem::path& file, std::string_view section,
                        std::string_view key, std::string_view value)
{
    // Line breaks in a value would make new lines of their own.
    if (value.find_first_of("\r\n") != std::string_view::npos ||
        key.find_first_of("\r\n=") != std::string_view::npos ||
        section.find_first_of("\r\n]") != std::string_view::npos || key.empty())
        return false;
    // Writers of other keys read, change and replace the same file: one at a time, or the last
    // one to rename would drop the others' changes.
    const auto lock = FileLock::Take(file, FileLock::Mode::Exclusive);
    if (!lock) return false;
    // Done under the lock, when no other caller of this function can be between making its
    // temporary and renaming it.
    RemoveStaleTemporaries(file);
    std::error_code ec;
    const bool exists = std::filesystem::exists(file, ec);
    std::string bytes;
    if (exists) {
        // What could not be read whole is not replaced by what was.
        FileBytes read = ReadRegularFile(file, kProfileFileCap);
        if (!read) return false;
        bytes = std::move(read.bytes);
    }
    // For a missing file the bytes are empty, and the result is an ANSI document with "\n" line
    // ends: the section header and the one key line.
    ProfileDocument doc = ProfileDocument::Parse(bytes);
    doc.Set(section, key, value);
    return ReplaceFileAtomically(file, doc.Serialize(), 0644);
}

}  // namespace ombrix::platform
