/*
 * Builds the settings from one table that pairs each key with the member it fills, so defaults and
 * overrides run through the same kind of loop. Loading reads the file, lays its values over the
 * defaults and ties the two file names to the file's folder. The result takes effect only when
 * ApplyBuildSettings stores it under the mutex and hands the code page and CA file on. Until then
 * CurrentBuildSettings returns the defaults.
 */
#include "core/service/build_settings.h"

#include "core/net/http_client.h"
#include "core/platform/atomic_file.h"
#include "core/platform/profile.h"
#include "core/text/text_codec.h"

#include <utility>

#include <mutex>

namespace ombrix::service {
namespace {

// Each setting: its key in section "Build" of the settings file, its member and its default
// (a build has no update digest, signer or CA file of its own).
struct BuildKey
{
    const char* key;
    std::string BuildSettings::*member;
    const char* fallback;
};
constexpr BuildKey kBuildKeys[] = {
    {"ServiceBase", &BuildSettings::serviceBase, "http://service.ombrix.example/newip/"},
    {"RegisterPage", &BuildSettings::registerPage, "http://www.ombrix.example/hyzx.asp"},
    {"PasswordHelpPage", &BuildSettings::passwordHelpPage, "http://www.ombrix.example/lxwm.asp"},
    {"HomePage", &BuildSettings::homePage, "http://www.ombrix.example/"},
    {"RechargePage", &BuildSettings::rechargePage, "http://pay.ombrix.example/login2.asp"},
    {"PurchasePage", &BuildSettings::purchasePage, "http://www.ombrix.example/zxgm.asp"},
    {"HelpPage", &BuildSettings::helpPage, "http://www.ombrix.example/jszx.asp?SortID=3"},
    {"AboutLinkPage", &BuildSettings::aboutLinkPage, "http://www.ombrix.example/"},
    {"AboutLinkText", &BuildSettings::aboutLinkText, "www.ombrix.example"},
    {"AddressLookupPage", &BuildSettings::addressLookupPage,
     "http://ip.ombrix.example/ip2city.asp"},
    {"NewsPage", &BuildSettings::newsPage, "http://news.ombrix.example/rssnew.html"},
    {"CipherPassPhrase", &BuildSettings::cipherPassPhrase, "korbelitmaz"},
    {"CodePage", &BuildSettings::codePage, platform::kDefaultCodePage},
    {"UpdateDigest", &BuildSettings::updateDigest, ""},
    {"UpdateSigner", &BuildSettings::updateSigner, ""},
    {"TlsCaFile", &BuildSettings::tlsCaFile, ""},
};

std::mutex g_mutex;
BuildSettings g_settings = DefaultBuildSettings();

}  // namespace

BuildSettings DefaultBuildSettings()
{
    BuildSettings s;
    for (const BuildKey& k : kBuildKeys) s.*k.member = k.fallback;
    return s;
}

BuildSettings ParseBuildSettings(std::string_view settingsBytes,
                                 const std::filesystem::path& folder)
{
    BuildSettings s = DefaultBuildSettings();
    const platform::ProfileDocument doc = platform::ProfileDocument::Parse(settingsBytes);
    for (const BuildKey& k : kBuildKeys) {
        // Only a key that is found replaces its default.
        if (auto value = doc.Get("Build", k.key)) s.*k.member = std::move(*value);
    }
    for (std::string* file : {&s.updateSigner, &s.tlsCaFile}) {
        const std::filesystem::path named(*file);
        // An empty name must stay empty: joined to the folder it would become the folder's own
        // path, and ChooseUpdaterAnchor would take that for a configured signer. With folder
        // "/opt/app", "key.pem" becomes "/opt/app/key.pem".
        if (!file->empty() && named.is_relative()) *file = (folder / named).string();
    }
    return s;
}

BuildSettings LoadBuildSettings(const std::filesystem::path& settingsFile)
{
    const auto bytes = platform::ReadWholeFile(settingsFile, platform::kProfileFileCap);
    // Made absolute before the parent is taken, because a bare "setting.ini" has an empty parent
    // path and the names would then depend on the working directory.
    const std::filesystem::path folder = std::filesystem::absolute(settingsFile).parent_path();
    return ParseBuildSettings(bytes ? *bytes : std::string(), folder);
}

void ApplyBuildSettings(const BuildSettings& settings)
{
    {
        std::lock_guard lock(g_mutex);
        g_settings = settings;
    }
    if (!platform::SetAnsiCodePage(settings.codePage))
        platform::SetAnsiCodePage(platform::kDefaultCodePage);
    // Starts from the current options so that only the CA file changes.
    net::HttpOptions http = net::CurrentHttpOptions();
    http.caFile = settings.tlsCaFile;
    net::SetHttpOptions(std::move(http));
}

BuildSettings CurrentBuildSettings()
{
    // The returned copy is made before the lock is released.
    std::lock_guard lock(g_mutex);
    return g_settings;
}

}  // namespace ombrix::service
