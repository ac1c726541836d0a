#include "server/admin/command_context.h"

#include <ostream>

namespace ombrix::server {

const char* const kCommandUsage =
    "usage:\n"
    "  ombrix-server init --db FILE [--demo]\n"
    "  ombrix-server serve --db FILE [--listen ADDRESS] [--port N]\n"
    "  ombrix-server account add --db FILE --user NAME [--validity YYYY-MM-DD] [--balance TEXT]\n"
    "        [--tier N|none] [--group N] [--service NAME] [--online 0|1] [--disabled 0|1]\n"
    "        (the password is read from standard input)\n"
    "  ombrix-server account set --db FILE --user NAME [same options] [--password-stdin]\n"
    "  ombrix-server account remove --db FILE --user NAME\n"
    "  ombrix-server account list --db FILE\n"
    "  ombrix-server line add --db FILE --name NAME --address HOST [--kind N] [--groups G]\n"
    "        [--tiers T] [--rtt N]\n"
    "  ombrix-server line set --db FILE --name NAME [same options]\n"
    "  ombrix-server line remove --db FILE --name NAME\n"
    "  ombrix-server line list --db FILE\n"
    "  ombrix-server release set --db FILE --version V [--file PATH]\n"
    "  ombrix-server release show --db FILE\n"
    "  ombrix-server release updater --db FILE --file PATH\n"
    "        (stores the file signed with the service's key; served as update.exe before any\n"
    "        file of release set)\n"
    "  ombrix-server release signer --db FILE --out PATH\n"
    "        (writes the public key that verifies update.exe.sig, PEM)\n"
    "  --db FILE is an SQLite database; --db postgresql://[user@]host[:port]/name[?…] names a\n"
    "  PostgreSQL one (the password from PGPASSWORD, PGPASSFILE, ~/.pgpass or a service file)\n";

int CommandContext::Usage(const std::string& message) const
{
    err << name << ": " << message << "\n" << kCommandUsage;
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

bool ParseOptions(const CommandContext& ctx, CommandArgs args, const OptionNames& valued,
                  const OptionNames& flags, const OptionNames& required, CommandOptions& options,
                  int& code)
{
    if (auto error = options.Parse(args, valued, flags); !error.empty()) {
        code = ctx.Usage(error);
        return false;
    }
    for (std::string_view name : required) {
        if (options.Value(name) == nullptr) {
            code = ctx.Usage("option " + std::string(name) + " is required");
            return false;
        }
    }
    return true;
}

std::unique_ptr<Database> OpenDb(const CommandContext& ctx, const CommandOptions& options,
                                 Database::Mode mode)
{
    auto opened = Database::Open(*options.Value("--db"), mode);
    if (!opened) {
        ctx.Failed(opened.message());
        return nullptr;
    }
    return std::move(*opened);
}

}  // namespace ombrix::server
