/*
 * Runs the settings command: get looks up one value in the settings file, set writes one, and any
 * other verb or word count ends in the usage error.
 */
#include "cli/commands.h"
#include "cli/output.h"

#include "core/platform/profile.h"
#include "core/service/settings.h"

namespace ombrix::cli {

int RunSettingsCommand(const Arguments& args)
{
    const std::string verb = args.words.size() > 1 ? args.words[1] : "";
    const bool json = args.Flag("json");
    // The command's own name counts as a word: "settings get SECTION KEY" makes four, so a missing
    // or extra word falls through to the usage error.
    if (verb == "get" && args.words.size() == 4) {
        const std::string& section = args.words[2];
        const std::string& key = args.words[3];
        const auto value = platform::ReadProfileString(service::SettingsFilePath(), section, key);
        if (!value) {
            std::fprintf(stderr, "%s: [%s] %s is not set\n", service::SettingsFilePath().c_str(),
                         section.c_str(), key.c_str());
            return kExitFailed;
        }
        PrintResult({{"section", section}, {"key", key}, {"value", *value}}, json);
        return kExitOk;
    }
    if (verb == "set" && args.words.size() == 5) {
        const bool ok = service::WriteSettingText(args.words[2], args.words[3], args.words[4]);
        if (!ok) std::fprintf(stderr, "cannot write %s\n", service::SettingsFilePath().c_str());
        // Printed after a failed write too, so the output says ok false beside the exit code.
        PrintResult({{"ok", ok}}, json);
        return ok ? kExitOk : kExitFailed;
    }
    return UsageError("settings get SECTION KEY | settings set SECTION KEY VALUE");
}

}  // namespace ombrix::cli
