/*
 * Starts from the installed document and writes the user's chosen keys over it, so whatever is not
 * overwritten stays as installed. RemembersUserCopy is the test to make first: where it is false,
 * the merge should get nullopt for the remembered bytes.
 */
#include "core/session/settings_merge.h"

#include "core/common/text.h"
#include "core/platform/profile.h"

namespace ombrix::session {
namespace {

constexpr const char* kInformation = "Information";
constexpr const char* kVersion = "version";
constexpr const char* kBuild = "Build";

}  // namespace

std::string MergeInstalledSettings(std::string_view installedBytes, std::string_view userBytes,
                                   std::optional<std::string_view> rememberedBytes)
{
    platform::ProfileDocument merged = platform::ProfileDocument::Parse(installedBytes);
    const platform::ProfileDocument user = platform::ProfileDocument::Parse(userBytes);
    if (rememberedBytes) {
        const platform::ProfileDocument remembered =
            platform::ProfileDocument::Parse(*rememberedBytes);
        for (const std::string& key : user.Keys(kBuild)) {
            const auto value = user.Get(kBuild, key);
            // A key the remembered file lacks compares as unequal and is kept. With 1 remembered
            // and 2 installed, a user's 1 gives way to 2, while a user's 3 stays.
            if (value != remembered.Get(kBuild, key)) merged.Set(kBuild, key, *value);
        }
    }
    for (const std::string& key : user.Keys(kInformation)) {
        // The version is the installed program's, never a value of the user's.
        if (common::EqualsIgnoringAsciiCase(key, kVersion))
            continue;  // as the profile compares keys
        merged.Set(kInformation, key, *user.Get(kInformation, key));
    }
    return merged.Serialize();
}

bool RemembersUserCopy(std::string_view rememberedBytes, std::string_view userBytes)
{
    // Two files that both lack the version also count as matching.
    return platform::ProfileDocument::Parse(rememberedBytes).Get(kInformation, kVersion) ==
           platform::ProfileDocument::Parse(userBytes).Get(kInformation, kVersion);
}

}  // namespace ombrix::session
