#include "server/admin/command_context.h"

#include <ostream>

namespace ombrix::server {

const char* const kCommandUsage =
    "usage:\n"
    "  ombrix-server init --db FILE [--demo]\n"
    "  ombrix-server serve --db FILE [--listen ADDRESS] [--port N] [--backoff-after N]\n"
    "        [--backoff-first SECONDS] [--backoff-max SECONDS] [--address-burst N]\n"
    "        [--address-refill SECONDS] [--hash-workers N] [--hash-queue N] [--address-days N]\n"
    "  ombrix-server account add --db FILE --user NAME [--validity YYYY-MM-DD] [--balance TEXT]\n"
    "        [--tier N|none] [--group N] [--service NAME] [--online 0|1] [--disabled 0|1]\n"
    "        (the password is read from standard input)\n"
    "  ombrix-server account set --db FILE --user NAME [same options] [--password-stdin]\n"
    "  ombrix-server account remove --db FILE --user NAME\n"
    "  ombrix-server account list --db FILE\n"
    "  ombrix-server account unlock --db FILE --user NAME\n"
    "        (clears the failed logins that make the account's next check wait)\n"
    "  ombrix-server line add --db FILE --name NAME --address HOST [--kind N] [--groups G]\n"
    "        [--tiers T] [--rtt N]\n"
    "  ombrix-server line set --db FILE --name NAME [same options]\n"
    "  ombrix-server line remove --db FILE --name NAME\n"
    "  ombrix-server line list --db FILE\n"
    "  ombrix-server release set --db FILE --version V [--file PATH]\n"
    "        (V: dotted numbers such as 5.5.0.2; the stored updater is signed again as V)\n"
    "  ombrix-server release show --db FILE\n"
    "  ombrix-server release updater --db FILE --file PATH\n"
    "        (stores the file with its release statement signed with the service's key, for\n"
    "        the version of release set; served as update.exe and update.exe.sig, before any\n"
    "        file of release set)\n"
    "  ombrix-server release signer --db FILE --out PATH\n"
    "        (writes the public key that verifies update.exe.sig, PEM)\n"
    "  --db FILE is an SQLite database; --db postgresql://[user@]host[:port]/name[?…] names a\n"
    "  PostgreSQL one (the password from PGPASSWORD, PGPASSFILE, ~/.pgpass or a service file)\n";

int CommandContext::Usage(const std::string& message) const
{
    err << name << ": " << message << "\n";
    if (showUsage) err << kCommandUsage;
    return kExitUsage;
}

int CommandContext::Failed(const std::string& message) const
{
    err << name << ": " << message << "\n";
    return kExitFailed;
}

int CommandContext::Report(const Done& done) const
{
    return done ? kExitOk : Failed(done.message());
}

void CommandContext::Print(const nlohmann::json& value) const
{
    out << value.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

OptionNames Concat(const OptionNames& a, const OptionNames& b)
{
    OptionNames all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

int RunCommand(const CommandContext& ctx, CommandArgs args, const CommandShape& shape,
               const CommandCheck& check, const CommandBody& body)
{
    CommandOptions options;
    if (auto error = options.Parse(args, shape.valued, shape.flags); !error.empty()) {
        return ctx.Usage(error);
    }
    for (std::string_view name : shape.required) {
        if (options.Value(name) == nullptr) {
            return ctx.Usage("option " + std::string(name) + " is required");
        }
    }
    if (check) {
        if (const int code = check(options); code != kExitOk) return code;
    }
    const auto db = Database::Open(*options.Value("--db"), shape.mode, shape.connections);
    if (!db) return ctx.Failed(db.message());
    return body(options, **db);
}

int RunCommand(const CommandContext& ctx, CommandArgs args, const CommandShape& shape,
               const CommandBody& body)
{
    return RunCommand(ctx, args, shape, nullptr, body);
}

}  // namespace ombrix::server
