/*
 * Builds every address at the moment of the call from a copy of the current build settings.
 * Nothing is cached here, so results follow the last ApplyBuildSettings. Service pages share one
 * base, while the operator's pages are complete values of their own.
 */
#include "core/service/endpoints.h"

#include "core/service/build_settings.h"

namespace ombrix::service {
namespace {

// Page names are appended with no separator: ServiceBase ends with its "/".
std::string ServicePage(const char* page)
{
    // Without the final slash, a base ending in "newip" would give "newipupdate.exe".
    return CurrentBuildSettings().serviceBase + page;
}

}  // namespace

std::string ServerListUrl()
{
    return ServicePage("srv_list2.asp");
}
std::string VersionMarkerUrl()
{
    return ServicePage("IsUpdateIp.html");
}
std::string AccountCheckUrl()
{
    return ServicePage("Checktheuseridentity.asp");
}
std::string UpdaterUrl()
{
    return ServicePage("update.exe");
}
// Shares its base with the updater, so overriding ServiceBase moves both together.
std::string UpdaterSignatureUrl()
{
    return ServicePage("update.exe.sig");
}

// From here on, each setting is returned whole; ServiceBase has no effect on it.
std::string RegisterPageUrl()
{
    return CurrentBuildSettings().registerPage;
}
std::string PasswordHelpPageUrl()
{
    return CurrentBuildSettings().passwordHelpPage;
}
std::string HomePageUrl()
{
    return CurrentBuildSettings().homePage;
}
std::string RechargePageUrl()
{
    return CurrentBuildSettings().rechargePage;
}
std::string AddressLookupPageUrl()
{
    return CurrentBuildSettings().addressLookupPage;
}
std::string PurchasePageUrl()
{
    return CurrentBuildSettings().purchasePage;
}
std::string HelpPageUrl()
{
    return CurrentBuildSettings().helpPage;
}
std::string AboutLinkPageUrl()
{
    return CurrentBuildSettings().aboutLinkPage;
}
std::string AboutLinkText()
{
    return CurrentBuildSettings().aboutLinkText;
}
std::string NewsPageUrl()
{
    return CurrentBuildSettings().newsPage;
}

}  // namespace ombrix::service
