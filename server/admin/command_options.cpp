/*
 * Sorts arguments into a map of values and a set of flags, guided by the two name lists the caller
 * passes, and answers queries from them. Parse stops at the first argument it cannot accept, and
 * what it stored before that stays, so the queries are meaningful only after it returned an empty
 * string.
 */
#include "server/admin/command_options.h"

#include <algorithm>

namespace ombrix::server {
namespace {

bool Contains(const std::vector<std::string_view>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::string CommandOptions::Parse(std::span<const std::string> args,
                                  const std::vector<std::string_view>& valued,
                                  const std::vector<std::string_view>& flags)
{
    values_.clear();
    flags_.clear();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (Contains(flags, arg)) {
            if (!flags_.insert(arg).second) return "option " + arg + " given twice";
        } else if (Contains(valued, arg)) {
            if (i + 1 >= args.size()) return "option " + arg + " needs a value";
            // The next argument is taken as it stands, even if it starts with dashes: "--user
            // --db" sets --user to "--db". A failed emplace means the name is already there.
            if (!values_.emplace(arg, args[i + 1]).second) return "option " + arg + " given twice";
            // Steps over the value, so that the loop does not read it as an option.
            ++i;
        } else if (arg.starts_with("--")) {
            return "unknown option " + arg;
        } else {
            return "unexpected argument " + arg;
        }
    }
    return {};
}

bool CommandOptions::Has(std::string_view name) const
{
    return flags_.find(name) != flags_.end() || values_.find(name) != values_.end();
}

const std::string* CommandOptions::Value(std::string_view name) const
{
    // The map's transparent comparator allows a lookup by string_view without building a string.
    // The returned pointer goes into the map and ends with the next Parse or with this object.
    const auto found = values_.find(name);
    return found == values_.end() ? nullptr : &found->second;
}

bool CommandOptions::HasAny(const std::vector<std::string_view>& names) const
{
    return std::any_of(names.begin(), names.end(), [this](std::string_view n) { return Has(n); });
}

}  // namespace ombrix::server
