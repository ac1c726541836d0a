#pragma once
// "--name value" and "--flag" arguments of the ombrix-server subcommands.

#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::server {

enum ExitCode : int
{
    kExitOk = 0,
    kExitFailed = 1,
    kExitUsage = 2
};

class CommandOptions
{
public:
    // Reads args; options in valued take the next argument as value, options in flags take
    // none. Returns an empty string, or the reason the arguments are not acceptable (unknown
    // or repeated option, missing value, stray argument).
    std::string Parse(std::span<const std::string> args,
                      const std::vector<std::string_view>& valued,
                      const std::vector<std::string_view>& flags);

    bool Has(std::string_view name) const;
    // The option's value; nullptr when it was not given.
    const std::string* Value(std::string_view name) const;
    // True when at least one of these options was given.
    bool HasAny(const std::vector<std::string_view>& names) const;

private:
    std::map<std::string, std::string, std::less<>> values_;
    std::set<std::string, std::less<>> flags_;
};

}  // namespace ombrix::server
