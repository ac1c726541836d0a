#pragma once
// The nine values that the login window hands to the main window.

#include <string>

namespace ombrix::service {

// The game tier: split tunnel, game list, game routes.
inline constexpr int kGameTier = 19;

struct LoginResult
{
    std::string userName;
    std::string password;
    std::string validity;
    std::string balance;  // with its "元"
    std::string serviceName;
    int serviceTier = 0;  // -1: the account has no service
    int lineGroup = 0;    // -1: the account has no service
    int alreadyOnline = 0;
    int expired = 0;
    // The service offers a newer version that comes through the system's package manager.
    bool updateByPackage = false;
};

}  // namespace ombrix::service
