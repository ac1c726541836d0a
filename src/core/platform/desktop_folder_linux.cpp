/*
 * Finds the user's desktop folder by trying sources in turn: the answer of xdg-user-dir, then the
 * XDG_DESKTOP_DIR line of user-dirs.dirs, then "Desktop" under HOME. A source without a usable
 * answer hands over to the next, and the result is empty only when the tool gives nothing usable
 * and HOME is unset or empty. No step checks that the folder exists.
 */
#include "core/platform/desktop_folder.h"

#include "core/platform/atomic_file.h"
#include "core/platform/program_output.h"

#include <cstdlib>
#include <string>

namespace ombrix::platform {
namespace {

constexpr std::chrono::seconds kToolTime{5};

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The value between the double quotes, with the shell's backslash escapes undone.
std::optional<std::string> QuotedValue(std::string_view text)
{
    if (text.size() < 2 || text.front() != '"') return std::nullopt;
    std::string value;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') return value;
        // The escaped character is copied without being examined, so an escaped quote does not end
        // the value: "a\"b" gives a"b.
        if (c == '\\' && i + 1 < text.size()) {
            value.push_back(text[++i]);
            continue;
        }
        value.push_back(c);
    }
    return std::nullopt;
}

std::string_view TrimmedLine(std::string_view line)
{
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

}  // namespace

std::optional<std::filesystem::path> DesktopFolderFromUserDirs(std::string_view text,
                                                               const std::filesystem::path& home)
{
    constexpr std::string_view kKey = "XDG_DESKTOP_DIR=";
    std::optional<std::filesystem::path> found;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = TrimmedLine(text.substr(0, end));
        // On a last line without a newline, npos + 1 would wrap to 0, remove nothing and loop for
        // ever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.starts_with(kKey)) continue;
        // With home /home/u, "$HOME/Desk" becomes /home/u/Desk; a value in none of the three forms
        // below leaves the earlier result standing.
        const std::optional<std::string> value = QuotedValue(line.substr(kKey.size()));
        if (!value) continue;
        // The file is read by the shell, so a later line wins, as it does there.
        if (*value == "$HOME")
            found = home;
        else if (value->starts_with("$HOME/"))
            found = home / value->substr(6);
        else if (value->starts_with('/'))
            found = std::filesystem::path(*value);
    }
    return found;
}

std::filesystem::path DesktopFolder()
{
    const ProgramOutput tool = RunProgram({"xdg-user-dir", "DESKTOP"}, kToolTime);
    // Trailing line ends are cut, as they would otherwise become part of the path.
    if (tool.ran && tool.exitCode == 0) {
        std::string answer = tool.output;
        while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
            answer.pop_back();
        if (!answer.empty() && answer.front() == '/') return answer;
    }

    const std::string home = Environment("HOME");
    if (home.empty()) return {};
    std::string config = Environment("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME would depend on the current directory, so it counts as unset.
    if (config.empty() || config.front() != '/') config = home + "/.config";
    if (const auto text = ReadWholeFile(std::filesystem::path(config) / "user-dirs.dirs", 1 << 16))
        if (auto folder = DesktopFolderFromUserDirs(*text, home)) return *folder;
    return std::filesystem::path(home) / "Desktop";
}

}  // namespace ombrix::platform
