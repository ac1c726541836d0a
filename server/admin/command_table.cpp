#include "server/admin/command_table.h"

#include "command_line/usage_text.h"
#include "server/admin/account_commands.h"
#include "server/admin/init_command.h"
#include "server/admin/line_commands.h"
#include "server/admin/release_commands.h"
#include "server/admin/serve_command.h"

namespace ombrix::server {
namespace {

using command_line::Need;
using command_line::Option;
using command_line::Takes;

constexpr Takes kValue = Takes::Value;
constexpr Need kRequired = Need::Required;

const Option kDb{"db", kValue, "FILE", kRequired};
const Option kUser{"user", kValue, "NAME", kRequired};
const Option kName{"name", kValue, "NAME", kRequired};

// The fields of account_fields.h and line_fields.h.
const std::vector<Option> kAccountFields = {
    {"validity", kValue, "YYYY-MM-DD"}, {"balance", kValue, "TEXT"},
    {"tier", kValue, "N|none"},         {"group", kValue, "N"},
    {"service", kValue, "NAME"},        {"online", kValue, "0|1"},
    {"disabled", kValue, "0|1"},
};
const std::vector<Option> kLineFields = {
    {"kind", kValue, "N"},
    {"groups", kValue, "G"},
    {"tiers", kValue, "T"},
    {"rtt", kValue, "N"},
};

std::vector<Option> Join(std::vector<Option> first, const std::vector<Option>& more)
{
    first.insert(first.end(), more.begin(), more.end());
    return first;
}

const std::vector<Subcommand>& Table()
{
    static const std::vector<Subcommand> table = {
        {"init", "", InitCommand, {kDb, {"demo"}}},
        {"serve",
         "",
         ServeCommand,
         {kDb,
          {"listen", kValue, "ADDRESS"},
          {"port", kValue, "N"},
          {"backoff-after", kValue, "N"},
          {"backoff-first", kValue, "SECONDS"},
          {"backoff-max", kValue, "SECONDS"},
          {"address-burst", kValue, "N"},
          {"address-refill", kValue, "SECONDS"},
          {"hash-workers", kValue, "N"},
          {"hash-queue", kValue, "N"},
          {"address-days", kValue, "N"}}},
        {"account", "add", AccountAddCommand, Join({kDb, kUser}, kAccountFields),
         "the password is read from standard input"},
        {"account", "set", AccountSetCommand,
         Join(Join({kDb, kUser}, kAccountFields), {{"password-stdin"}})},
        {"account", "remove", AccountRemoveCommand, {kDb, kUser}},
        {"account", "list", AccountListCommand, {kDb}},
        {"account",
         "unlock",
         AccountUnlockCommand,
         {kDb, kUser},
         "clears the failed logins that make the account's next check wait"},
        {"line", "add", LineAddCommand,
         Join({kDb, kName, {"address", kValue, "HOST", kRequired}}, kLineFields)},
        {"line", "set", LineSetCommand,
         Join({kDb, kName, {"address", kValue, "HOST"}}, kLineFields)},
        {"line", "remove", LineRemoveCommand, {kDb, kName}},
        {"line", "list", LineListCommand, {kDb}},
        {"release",
         "set",
         ReleaseSetCommand,
         {kDb, {"version", kValue, "V", kRequired}, {"file", kValue, "PATH"}},
         "V: dotted numbers such as 5.5.0.2; the stored updater is signed again as V"},
        {"release", "show", ReleaseShowCommand, {kDb}},
        {"release",
         "updater",
         ReleaseUpdaterCommand,
         {kDb, {"file", kValue, "PATH", kRequired}},
         "stores the file with its release statement signed with the service's key, for the "
         "version of release set; served as update.exe and update.exe.sig, before any file of "
         "release set"},
        {"release",
         "signer",
         ReleaseSignerCommand,
         {kDb, {"out", kValue, "PATH", kRequired}},
         "writes the public key that verifies update.exe.sig, PEM"},
    };
    return table;
}

// The note wrapped at the usage text's width, eight columns in.
std::string Note(std::string_view note)
{
    const std::string indent = "        ";
    std::string text = indent + "(";
    std::size_t lineStart = 0;
    std::size_t start = 0;
    while (start < note.size()) {
        const std::size_t end = std::min(note.find(' ', start), note.size());
        const std::string_view word = note.substr(start, end - start);
        if (text.size() - lineStart + word.size() + 2 > command_line::kUsageWidth) {
            text += "\n";
            lineStart = text.size();
            text += indent;
        } else if (start > 0) {
            text += " ";
        }
        text += word;
        start = end + 1;
    }
    return text + ")\n";
}

}  // namespace

std::span<const Subcommand> Subcommands()
{
    return Table();
}

std::string CommandUsage()
{
    std::string text = "usage:\n";
    for (const Subcommand& sub : Table()) {
        std::string head = "ombrix-server " + std::string(sub.group);
        if (!sub.action.empty()) head += " " + std::string(sub.action);
        text += command_line::UsageLine("  ", head, sub.options);
        if (!sub.note.empty()) text += Note(sub.note);
    }
    return text +
           "  --db FILE is an SQLite database; --db postgresql://[user@]host[:port]/name[?…] names "
           "a\n"
           "  PostgreSQL one (the password from PGPASSWORD, PGPASSFILE, ~/.pgpass or a service "
           "file)\n";
}

}  // namespace ombrix::server
