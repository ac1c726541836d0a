/*
 * Copies the account options that were given into an Account, validating each value before its
 * field is assigned. The options are tried in the fixed order of the code, not of the command
 * line, and the first bad value ends the work. With a good --validity and a bad --balance, for
 * example, the validity is already assigned when the error returns, so callers should store the
 * account only after an empty result.
 */
#include "server/admin/account_fields.h"

#include "server/rules/field_rules.h"

namespace ombrix::server {
namespace {

// Both number messages below spell this limit out and must change with it.
constexpr int kMaxNumber = 999'999'999;

// Leaves field alone when the option is absent or its value is refused; only the exact texts 0 and
// 1 are accepted, so "true" gives an error.
std::string ApplyFlag(const CommandOptions& options, std::string_view name, bool& field)
{
    const std::string* value = options.Value(name);
    if (value == nullptr) return {};
    if (*value != "0" && *value != "1") return std::string(name) + " must be 0 or 1";
    field = *value == "1";
    return {};
}

}  // namespace

std::string ApplyAccountOptions(const CommandOptions& options, Account& account)
{
    if (const std::string* value = options.Value("--validity")) {
        if (auto error = CheckValidity(*value); !error.empty()) return error;
        account.validity = *value;
    }
    if (const std::string* value = options.Value("--balance")) {
        if (auto error = CheckBalance(*value); !error.empty()) return error;
        account.balance = *value;
    }
    if (const std::string* value = options.Value("--tier")) {
        // The word none clears the tier, which is different from tier 0: "--tier 0" stores the
        // number 0.
        if (*value == "none") {
            account.tier.reset();
        } else if (const auto tier = ParseInteger(*value, 0, kMaxNumber)) {
            account.tier = *tier;
        } else {
            return "--tier must be a number from 0 to 999999999, or none";
        }
    }
    if (const std::string* value = options.Value("--group")) {
        const auto group = ParseInteger(*value, 0, kMaxNumber);
        // Tests whether a number was parsed, not its value, so group 0 is accepted.
        if (!group) return "--group must be a number from 0 to 999999999";
        account.group = *group;
    }
    if (const std::string* value = options.Value("--service")) {
        if (auto error = CheckServiceName(*value); !error.empty()) return error;
        account.service = *value;
    }
    if (auto error = ApplyFlag(options, "--online", account.online); !error.empty()) return error;
    return ApplyFlag(options, "--disabled", account.disabled);
}

}  // namespace ombrix::server
