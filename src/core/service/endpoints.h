#pragma once
// Full URLs of the service's pages and of the operator's web pages.

#include <string>

namespace ombrix::service {

std::string ServerListUrl();        // ServiceBase + "srv_list2.asp"
std::string VersionMarkerUrl();     // ServiceBase + "IsUpdateIp.html"
std::string AccountCheckUrl();      // ServiceBase + "Checktheuseridentity.asp"
std::string UpdaterUrl();           // ServiceBase + "update.exe"
std::string UpdaterSignatureUrl();  // ServiceBase + "update.exe.sig"

std::string RegisterPageUrl();
std::string PasswordHelpPageUrl();
std::string HomePageUrl();
std::string RechargePageUrl();
std::string AddressLookupPageUrl();
std::string PurchasePageUrl();
std::string HelpPageUrl();
std::string AboutLinkPageUrl();
std::string AboutLinkText();
std::string NewsPageUrl();

}  // namespace ombrix::service
