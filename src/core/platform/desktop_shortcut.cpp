#include "core/platform/desktop_shortcut.h"

#include "core/platform/atomic_file.h"
#include "core/platform/desktop_folder.h"
#include "core/platform/program_output.h"

#include <sys/stat.h>

#include <system_error>

namespace ombrix::platform {
namespace {

constexpr std::chrono::seconds kMarkTime{5};

// A value of type string: backslash and the control characters a line cannot hold escaped.
std::string EscapeValue(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out.push_back(c);
        }
    }
    // A leading blank would be taken for the space after "=".
    if (!out.empty() && out.front() == ' ') out.replace(0, 1, "\\s");
    return out;
}

// One argument of Exec: in double quotes, with '"', '`', '$' and '\' escaped by a backslash
// and '%' doubled, since a single one starts a field code.
std::string QuoteArgument(std::string_view argument)
{
    std::string out = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out.push_back('\\');
        else if (c == '%')
            out.push_back('%');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string ExecLine(const std::filesystem::path& target)
{
    const std::string path = target.string();
    // GLib looks for the program named first before it expands "%%", so a path with '%'
    // would never be found there; env takes the first place and receives the expanded path.
    const std::string prefix = path.find('%') != std::string::npos ? "env " : "";
    return prefix + QuoteArgument(path);
}

bool ValidFileName(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

// Executable for whoever may read it: desktops start only entries that carry the bit.
bool MakeExecutable(const std::filesystem::path& file)
{
    struct stat info
    {
    };
    if (::stat(file.c_str(), &info) != 0) return false;
    const mode_t read = info.st_mode & (S_IRUSR | S_IRGRP | S_IROTH);
    return ::chmod(file.c_str(), (info.st_mode & 07777) | (read >> 2) | S_IXUSR) == 0;
}

}  // namespace

std::string DesktopEntryText(std::string_view name, const std::filesystem::path& target,
                             const std::filesystem::path& workingFolder,
                             const std::filesystem::path& icon)
{
    std::string text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + EscapeValue(name) + "\n";
    text += "Exec=" + EscapeValue(ExecLine(target)) + "\n";
    text += "Path=" + EscapeValue(workingFolder.string()) + "\n";
    text += "Icon=" + EscapeValue(icon.string()) + "\n";
    text += "Terminal=false\n";
    return text;
}

bool CreateDesktopShortcut(std::string_view name, const std::filesystem::path& target,
                           const std::filesystem::path& workingFolder,
                           const std::filesystem::path& icon)
{
    if (!ValidFileName(name)) return false;
    const std::filesystem::path desktop = DesktopFolder();
    std::error_code error;
    if (desktop.empty() || !std::filesystem::is_directory(desktop, error)) return false;

    const std::filesystem::path file = desktop / (std::string(name) + ".desktop");
    if (!ReplaceFileAtomically(file, DesktopEntryText(name, target, workingFolder, icon), 0755))
        return false;
    if (!MakeExecutable(file)) return false;
    // GNOME's desktop starts an entry only once it is marked trusted; gio may be missing or
    // the file system may keep no such mark, which is no failure of ours.
    RunProgram({"gio", "set", file.string(), "metadata::trusted", "true"}, kMarkTime);
    return true;
}

}  // namespace ombrix::platform
