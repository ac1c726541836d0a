#pragma once
// setting.ini of the per-user program folder across upgrades of the installed program. Next to
// the user's copy lies the installed file it was last made from (setting.installed.ini): a value
// of section "Build" is the user's choice only where it differs from what that file said, and
// every value the user did not choose follows the installed program.

#include <optional>
#include <string>
#include <string_view>

namespace ombrix::session {

inline constexpr const char* kSettingsFileName = "setting.ini";
inline constexpr const char* kRememberedSettingsFileName = "setting.installed.ini";

// The installed file (its skin and its "version") with the user's choices put back: each key of
// the user's section "Build" whose value differs from the remembered installed file's (or that
// the remembered file lacks), and each key but "version" of the user's section "Information"
// (the program's own state: "ipver", "shortcut"). Without a remembered file (nullopt) no key of
// section "Build" is the user's: a copy made before files were remembered cannot tell a value an
// older package wrote from one the user set, nor from one planted while the folder could be
// written by others, so the installed values win and a user who had changed one sets it again.
// In the installed file's encoding.
std::string MergeInstalledSettings(std::string_view installedBytes, std::string_view userBytes,
                                   std::optional<std::string_view> rememberedBytes);

// Whether the remembered file is the one the user's copy was made from: both carry the same
// "version" of section "Information". The copy is written before the remembered file, so a start
// that ended between the two leaves them apart, and the copy is then treated as unremembered.
bool RemembersUserCopy(std::string_view rememberedBytes, std::string_view userBytes);

}  // namespace ombrix::session
