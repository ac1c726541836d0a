/*
 * Converts stored records to the JSON objects that the list commands print. The password hash of
 * an account is left out, and a field added to a record does not appear until it is added here.
 */
#include "server/admin/record_json.h"

namespace ombrix::server {

nlohmann::json AccountJson(const Account& account)
{
    // An account without a tier gets null, distinct from tier 0. The two booleans are written as 1
    // and 0, the form --online and --disabled accept.
    return {
        {"user", account.user},
        {"validity", account.validity},
        {"balance", account.balance},
        {"tier", account.tier ? nlohmann::json(*account.tier) : nlohmann::json(nullptr)},
        {"group", account.group},
        {"service", account.service},
        {"online", account.online ? 1 : 0},
        {"disabled", account.disabled ? 1 : 0},
    };
}

nlohmann::json LineJson(const Line& line)
{
    return {
        {"name", line.name},     {"address", line.address}, {"kind", line.kind},
        {"groups", line.groups}, {"tiers", line.tiers},     {"rtt", line.rtt},
    };
}

nlohmann::json ReleaseJson(const Release& release)
{
    return {{"version", release.version}, {"file", release.file}};
}

}  // namespace ombrix::server
