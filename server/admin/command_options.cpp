#include "server/admin/command_options.h"

#include <algorithm>

namespace ombrix::server {
namespace {

std::string_view Undashed(std::string_view name)
{
    return name.starts_with("--") ? name.substr(2) : name;
}

}  // namespace

ParsedOptions CommandOptions::Parse(std::span<const std::string> args,
                                    std::span<const command_line::Option> allowed)
{
    auto line = command_line::Parse(args, command_line::Grammar{allowed, 0});
    if (!line) return common::Unexpected(std::move(line).error());
    return CommandOptions(std::move(*line));
}

bool CommandOptions::Has(std::string_view name) const
{
    return line_.Has(Undashed(name));
}

const std::string* CommandOptions::Value(std::string_view name) const
{
    return line_.Value(Undashed(name));
}

bool CommandOptions::HasAny(const std::vector<std::string_view>& names) const
{
    return std::any_of(names.begin(), names.end(), [this](std::string_view n) { return Has(n); });
}

}  // namespace ombrix::server
