/*
 * Turns ombrix-cli's argv into a command and its checked options, and prints the usage text from
 * the same table. ReadCommandLine parses twice: first with the options of all commands together,
 * only to tell option values from words and so find the command, then with the options and word
 * limit of that command alone. The table in Commands() drives both passes and the usage text, so a
 * new command or option is added there.
 */
#include "cli/arguments.h"

#include "cli/commands.h"
#include "command_line/usage_text.h"

#include <algorithm>

namespace ombrix::cli {
namespace {

using command_line::Grammar;
using command_line::Need;
using command_line::Option;
using command_line::Takes;

constexpr Takes kFlag = Takes::Nothing;
constexpr Takes kValue = Takes::Value;
constexpr Need kRequired = Need::Required;

// The program's own options; every command accepts them.
const std::vector<Option> kProgramOptions = {
    {"app-folder", kValue, "DIR"},
    {"json"},
    {"trace"},
};
// The options that answer without running a command.
const std::vector<Option> kAnswers = {
    {"help", kFlag, {}, kRequired, "answer"},
    {"version", kFlag, {}, kRequired, "answer"},
};

// Looked up in this order, so a group's verbs come before the group's catch-all entry.
const std::vector<Command>& Commands()
{
    // Built on the first call and never changed, so the pointers FindCommand hands out stay valid
    // until the program ends. The word limits count the command's own words too: "settings set
    // SECTION KEY VALUE" makes 5. The entries with an empty verb and a final false catch a group
    // named alone or with an unknown verb; they are left out of the usage text.
    static const std::vector<Command> commands = {
        {"account",
         "check",
         RunAccountCommand,
         {{"user", kValue, "U", kRequired}, {"password-stdin"}},
         {},
         2},
        {"account",
         "remember",
         RunAccountCommand,
         {{"user", kValue, "U", kRequired}, {"password-stdin"}},
         {},
         2},
        {"account", "forget", RunAccountCommand, {}, {}, 2},
        {"account", "recall", RunAccountCommand, {{"reveal"}}, {}, 2},
        {"account", "", RunAccountCommand, {}, {}, 2, false},
        {"settings", "get", RunSettingsCommand, {}, "SECTION KEY", 4},
        {"settings", "set", RunSettingsCommand, {}, "SECTION KEY VALUE", 5},
        {"settings", "", RunSettingsCommand, {}, {}, command_line::kAnyNumberOfWords, false},
        {"ping",
         "",
         RunPingCommand,
         {{"burst", kValue, "N"}, {"interval", kValue, "MS"}},
         "HOST ..."},
        {"tunnel-snapshot", "", RunTunnelSnapshotCommand, {}, {}, 1},
        {"tunnel-address", "", RunTunnelAddressCommand, {{"snapshot", kValue, "A,B,..."}}, {}, 1},
        {"route", "add", RunRouteCommand, {}, "DESTINATION MASK GATEWAY", 5},
        {"route", "", RunRouteCommand, {}, {}, command_line::kAnyNumberOfWords, false},
        {"catalogue", "", RunCatalogCommand, {}, {}, 1},
        {"lines",
         "",
         RunCatalogCommand,
         {{"tier", kValue, "N", kRequired}, {"burst", Takes::OptionalValue, "N"}},
         {},
         1},
        {"monitor",
         "",
         RunMonitorCommand,
         {{"line", kValue, "NAME", kRequired}, {"seconds", kValue, "S"}},
         {},
         1},
        {"games", "", RunCatalogCommand, {{"search", kValue, "TEXT"}}, {}, 1},
        {"routes",
         "",
         RunCatalogCommand,
         {{"game", kValue, "NAME", kRequired},
          {"apply", kFlag, {}, Need::Optional, "change"},
          {"remove", kFlag, {}, Need::Optional, "change"},
          {"gateway", kValue, "ADDRESS"}},
         {},
         1},
        {"data", "decode", RunCatalogCommand, {}, "seti|glist|rlist|user FILE", 4},
        {"data", "encode", RunCatalogCommand, {}, "seti|glist|rlist|user PLAIN OUT", 5},
        {"data", "", RunCatalogCommand, {}, {}, command_line::kAnyNumberOfWords, false},
        {"connect",
         "",
         RunConnectCommand,
         {{"user", kValue, "U", kRequired},
          {"password-stdin"},
          {"line", kValue, "NAME", kRequired, "line"},
          {"last", kFlag, {}, kRequired, "line"},
          {"game", kValue, "NAME"},
          {"yes"},
          {"stay"}},
         {},
         1},
        {"disconnect", "", RunDisconnectCommand, {}, {}, 1},
        {"status", "", RunStatusCommand, {}, {}, 1},
        {"doctor", "", RunDoctorCommand, {}, {}, 1},
    };
    return commands;
}

// The options of every command at once, none required (the answers still exclude each other),
// for finding the command's words: an option that takes a value in one command and an optional
// one in another takes an optional one here.
std::vector<Option> AnyOption()
{
    std::vector<Option> all = kProgramOptions;
    // kAnswers marks these as required, which would make the first pass refuse every line without
    // --help or --version, so they are copied as optional. The group is kept.
    for (const Option& answer : kAnswers)
        all.push_back({answer.name, answer.takes, {}, Need::Optional, answer.group});
    for (const Command& command : Commands()) {
        for (const Option& option : command.options) {
            // Names must be unique in the merged list, so an option shared by several commands,
            // such as "user", is entered once.
            const auto same = std::find_if(all.begin(), all.end(),
                                           [&](const Option& o) { return o.name == option.name; });
            if (same == all.end()) {
                // Only the name and what it takes are copied. Whether the option is required, and
                // its group, are left to the second pass, when the command is known.
                all.push_back({option.name, option.takes});
            } else if (same->takes != option.takes) {
                // This happens for "burst": ping demands a value, lines does not. A new option
                // that reuses a name with a different kind of value loosens the first pass in the
                // same way.
                same->takes = Takes::OptionalValue;
            }
        }
    }
    return all;
}

// The words must not be empty; ReadCommandLine checks that first. The first fitting entry wins:
// "route add" finds its own entry, "route" or "route drop" falls through to the one with the empty
// verb, and for "ping" the second word is simply a host. An unknown first word gives nullptr.
const Command* FindCommand(const std::vector<std::string>& words)
{
    for (const Command& c : Commands()) {
        if (words[0] != c.group) continue;
        if (c.verb.empty() || (words.size() > 1 && words[1] == c.verb)) return &c;
    }
    return nullptr;
}

}  // namespace

std::string Command::Name() const
{
    // The empty verb is left off, so no trailing space gets into error messages or the usage text.
    return verb.empty() ? std::string(group) : std::string(group) + " " + std::string(verb);
}

common::ValueOrError<CommandLine, command_line::UsageError> ReadCommandLine(int argc, char** argv)
{
    const std::vector<Option> anyOption = AnyOption();
    auto line = command_line::Parse(argc, argv, Grammar{anyOption});
    if (!line) return common::Unexpected(std::move(line).error());
    CommandLine read;
    read.help = line->Flag("help");
    read.version = line->Flag("version");
    // Returned before any command is looked up, so "--help" works alone, and "connect --help" does
    // not ask for --user. The command and args are not filled in then, so callers must look at
    // help and version first.
    if (read.help || read.version) return read;
    if (line->words.empty())
        return common::Unexpected(command_line::UsageError{"no command given"});
    read.command = FindCommand(line->words);
    if (!read.command)
        return common::Unexpected(command_line::UsageError{"unknown command " + line->words[0]});
    std::vector<Option> allowed = kProgramOptions;
    allowed.insert(allowed.end(), read.command->options.begin(), read.command->options.end());
    // Reads the whole argv again, command words included, which is why maxWords counts them. An
    // option that belongs to another command got through the first pass and is judged here;
    // "status --tier 2" is such a line. The command's name goes in front of the message, to show
    // whose rules were broken.
    auto args = command_line::Parse(argc, argv, Grammar{allowed, read.command->maxWords});
    if (!args)
        return common::Unexpected(
            command_line::UsageError{read.command->Name() + ": " + args.error().message});
    read.args = std::move(*args);
    return read;
}

std::string UsageText()
{
    std::string text =
        command_line::UsageLine("usage: ", "ombrix-cli", kProgramOptions, "COMMAND ...");
    // Seven spaces, as wide as "usage: ", line this second form up under the first.
    text += command_line::UsageLine("       ", "ombrix-cli", kAnswers);
    for (const Command& command : Commands()) {
        if (command.listed)
            text += command_line::UsageLine("  ", command.Name(), command.options, command.words);
    }
    return text;
}

}  // namespace ombrix::cli
