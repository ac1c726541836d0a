/*
 * Checks the account options one after another in a fixed order and copies an accepted value into
 * the record at once. The first refused value ends the run with its reason, so a caller that needs
 * all or nothing tries the options on a scratch record first.
 */
#include "server/admin/account_fields.h"

#include "server/rules/field_rules.h"

namespace ombrix::server {
namespace {

// Stays below 2147483647, the largest 32-bit int.
constexpr int kMaxNumber = 999'999'999;

FieldCheck ApplyFlag(const CommandOptions& options, std::string_view name, bool& field)
{
    const std::string* value = options.Value(name);
    if (value == nullptr) return {};
    // Only the exact texts 0 and 1 pass: "true" or "01" is refused and leaves the field untouched.
    if (*value != "0" && *value != "1") return Refused(std::string(name) + " must be 0 or 1");
    field = *value == "1";
    return {};
}

}  // namespace

FieldCheck ApplyAccountOptions(const CommandOptions& options, Account& account)
{
    if (const std::string* value = options.Value("--validity")) {
        if (FieldCheck checked = CheckValidity(*value); !checked) return checked;
        account.validity = *value;
    }
    if (const std::string* value = options.Value("--balance")) {
        if (FieldCheck checked = CheckBalance(*value); !checked) return checked;
        account.balance = *value;
    }
    // Without --tier the tier stays, "none" empties the optional, and "0" stores the number 0,
    // which is not the same as no tier.
    if (const std::string* value = options.Value("--tier")) {
        if (*value == "none") {
            account.tier.reset();
        } else if (const auto tier = ParseInteger(*value, 0, kMaxNumber)) {
            account.tier = *tier;
        } else {
            return Refused("--tier must be a number from 0 to 999999999, or none");
        }
    }
    if (const std::string* value = options.Value("--group")) {
        const auto group = ParseInteger(*value, 0, kMaxNumber);
        if (!group) return Refused("--group must be a number from 0 to 999999999");
        account.group = *group;
    }
    if (const std::string* value = options.Value("--service")) {
        if (FieldCheck checked = CheckServiceName(*value); !checked) return checked;
        account.service = *value;
    }
    if (FieldCheck checked = ApplyFlag(options, "--online", account.online); !checked)
        return checked;
    return ApplyFlag(options, "--disabled", account.disabled);
}

}  // namespace ombrix::server
