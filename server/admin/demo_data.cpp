/*
 * Builds the records for a demonstration database from constant tables and works out where the
 * demonstration updater should lie. DemoSeed hashes the plain passwords of the table at run time
 * and returns everything in memory; writing it is left to the caller.
 */
#include "server/admin/demo_data.h"

#include "server/rules/account_name.h"
#include "server/rules/password_hash.h"

namespace ombrix::server {
namespace {

struct DemoAccount
{
    const char* user;
    const char* password;
    const char* validity;
    const char* balance;
    std::optional<int> tier;
    int group;
    const char* service;
    bool online;
    bool disabled;
};

// The rows differ on purpose in the states a login can meet: a validity in the past, no tier,
// online and disabled.
const DemoAccount kDemoAccounts[] = {
    {"demo", "demo123", "2099-12-31", "88.00", 19, 1, "游戏加速包", false, false},
    {"vip", "vip123", "2099-12-31", "35.50", 3, 2, "VIP专线", true, false},
    {"expired", "expired123", "2020-01-01", "0.00", 3, 1, "VIP专线", false, false},
    {"nosvc", "nosvc123", "2099-12-31", "0.00", std::nullopt, 1, "", false, false},
    {"locked", "locked123", "2099-12-31", "0.00", 19, 1, "游戏加速包", false, true},
};

const Line kDemoLines[] = {
    {"电信上海一区", "127.0.0.2", 1, "1,2", "3,19", 0},
    {"电信广州二区", "127.0.0.3", 1, "1", "19", 0},
    {"联通北京一区", "127.0.0.4", 1, "1,2", "3,19", 0},
    {"联通天津二区", "127.0.0.5", 1, "2", "3", 0},
    {"移动成都一区", "127.0.0.6", 1, "1,2", "19", 0},
    {"网通济南专线", "127.0.0.7", 2, "1,2", "3,19", 0},
    {"电信上海三区", "127.0.0.2", 1, "2", "3,19", 0},
    {"香港国际线路", "127.0.0.8", 1, "1,2", "3,19", 0},
};

constexpr const char* kDemoReleaseVersion = "5.5.0.1";
constexpr const char* kDemoUpdaterName = "ombrix-demo-updater";

}  // namespace

std::optional<SeedData> DemoSeed()
{
    SeedData seed;
    for (const DemoAccount& demo : kDemoAccounts) {
        auto hash = HashPassword(demo.password);
        // One failed hash gives up the whole seed, so a caller never receives a partial list of
        // accounts.
        if (!hash) return std::nullopt;
        Account account;
        // Normalised as in the account commands, which look accounts up by the normalised name.
        account.user = NormaliseAccountName(demo.user);
        account.passwordHash = std::move(*hash);
        account.validity = demo.validity;
        account.balance = demo.balance;
        account.tier = demo.tier;
        account.group = demo.group;
        account.service = demo.service;
        account.online = demo.online;
        account.disabled = demo.disabled;
        seed.accounts.push_back(std::move(account));
    }
    seed.lines.assign(std::begin(kDemoLines), std::end(kDemoLines));
    // Only the version is set; the release's other fields keep their defaults.
    seed.release.version = kDemoReleaseVersion;
    return seed;
}

std::filesystem::path DemoUpdaterPath()
{
    std::error_code error;
    // The link names the running executable itself, so the result does not depend on the working
    // directory or PATH: /opt/bin/ombrix-server gives /opt/bin/ombrix-demo-updater. The error_code
    // overload reports a failure without throwing.
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return program.parent_path() / kDemoUpdaterName;
}

}  // namespace ombrix::server
