#include "core/service/build_settings.h"

#include "core/net/http_client.h"
#include "core/platform/atomic_file.h"
#include "core/platform/profile.h"
#include "core/text/text_codec.h"

#include <utility>

#include <mutex>

namespace ombrix::service {
namespace {

std::mutex g_mutex;
BuildSettings g_settings = DefaultBuildSettings();

}  // namespace

BuildSettings DefaultBuildSettings()
{
    BuildSettings s;
    s.serviceBase = "http://service.ombrix.example/newip/";
    s.registerPage = "http://www.ombrix.example/hyzx.asp";
    s.passwordHelpPage = "http://www.ombrix.example/lxwm.asp";
    s.homePage = "http://www.ombrix.example/";
    s.rechargePage = "http://pay.ombrix.example/login2.asp";
    s.purchasePage = "http://www.ombrix.example/zxgm.asp";
    s.helpPage = "http://www.ombrix.example/jszx.asp?SortID=3";
    s.aboutLinkPage = "http://www.ombrix.example/";
    s.aboutLinkText = "www.ombrix.example";
    s.addressLookupPage = "http://ip.ombrix.example/ip2city.asp";
    s.newsPage = "http://news.ombrix.example/rssnew.html";
    s.cipherPassPhrase = "korbelitmaz";
    s.codePage = platform::kDefaultCodePage;
    return s;
}

BuildSettings ParseBuildSettings(std::string_view settingsBytes,
                                 const std::filesystem::path& folder)
{
    BuildSettings s = DefaultBuildSettings();
    const std::pair<const char*, std::string BuildSettings::*> keys[] = {
        {"ServiceBase", &BuildSettings::serviceBase},
        {"RegisterPage", &BuildSettings::registerPage},
        {"PasswordHelpPage", &BuildSettings::passwordHelpPage},
        {"HomePage", &BuildSettings::homePage},
        {"RechargePage", &BuildSettings::rechargePage},
        {"PurchasePage", &BuildSettings::purchasePage},
        {"HelpPage", &BuildSettings::helpPage},
        {"AboutLinkPage", &BuildSettings::aboutLinkPage},
        {"AboutLinkText", &BuildSettings::aboutLinkText},
        {"AddressLookupPage", &BuildSettings::addressLookupPage},
        {"NewsPage", &BuildSettings::newsPage},
        {"CipherPassPhrase", &BuildSettings::cipherPassPhrase},
        {"CodePage", &BuildSettings::codePage},
        {"UpdateDigest", &BuildSettings::updateDigest},
        {"UpdateSigner", &BuildSettings::updateSigner},
        {"TlsCaFile", &BuildSettings::tlsCaFile},
    };
    const platform::ProfileDocument doc = platform::ProfileDocument::Parse(settingsBytes);
    for (const auto& [key, member] : keys) {
        if (auto value = doc.Get("Build", key)) s.*member = std::move(*value);
    }
    for (std::string* file : {&s.updateSigner, &s.tlsCaFile}) {
        const std::filesystem::path named(*file);
        if (!file->empty() && named.is_relative()) *file = (folder / named).string();
    }
    return s;
}

BuildSettings LoadBuildSettings(const std::filesystem::path& settingsFile)
{
    const auto bytes = platform::ReadWholeFile(settingsFile, platform::kProfileFileCap);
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
    net::HttpOptions http = net::CurrentHttpOptions();
    http.caFile = settings.tlsCaFile;
    net::SetHttpOptions(std::move(http));
}

BuildSettings CurrentBuildSettings()
{
    std::lock_guard lock(g_mutex);
    return g_settings;
}

}  // namespace ombrix::service
