/*
 * Turns the program's arguments into one command call and its exit code. RunCommandLine wraps
 * Dispatch, which handles help, init and serve by name and looks the two-word commands up in a
 * table. On the way the context's name grows to the full command, so that messages printed later
 * carry it, and the command receives only the arguments after its own words.
 */
#include "server/admin/admin_commands.h"

#include "server/admin/account_commands.h"
#include "server/admin/command_context.h"
#include "server/admin/init_command.h"
#include "server/admin/line_commands.h"
#include "server/admin/release_commands.h"
#include "server/admin/serve_command.h"

#include <istream>
#include <ostream>

namespace ombrix::server {
namespace {

struct Subcommand
{
    const char* group;
    const char* action;
    int (*run)(const CommandContext&, CommandArgs);
};

// A new two-word command needs a row here, and its line in kCommandUsage, which is kept by hand.
constexpr Subcommand kSubcommands[] = {
    {"account", "add", AccountAddCommand},
    {"account", "set", AccountSetCommand},
    {"account", "remove", AccountRemoveCommand},
    {"account", "list", AccountListCommand},
    {"account", "unlock", AccountUnlockCommand},
    {"line", "add", LineAddCommand},
    {"line", "set", LineSetCommand},
    {"line", "remove", LineRemoveCommand},
    {"line", "list", LineListCommand},
    {"release", "set", ReleaseSetCommand},
    {"release", "show", ReleaseShowCommand},
    {"release", "updater", ReleaseUpdaterCommand},
    {"release", "signer", ReleaseSignerCommand},
};

int Dispatch(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err)
{
    CommandContext ctx{in, out, err, "ombrix-server"};
    if (args.empty()) return ctx.Usage("no command given");
    const std::string& command = args[0];
    // Taking subspan(1) needs at least one argument, which the check above ensures. The span is a
    // view into args, so nothing is copied.
    const CommandArgs rest = CommandArgs(args).subspan(1);
    if (command == "help" || command == "--help" || command == "-h") {
        out << kCommandUsage;
        return kExitOk;
    }
    if (command == "init") {
        ctx.name += " init";
        return InitCommand(ctx, rest);
    }
    // Serve gets a context of its own with showUsage false, so its usage errors print the message
    // without the long usage text.
    if (command == "serve") return ServeCommand({in, out, err, "serve", false}, rest);
    // Tells a wrong action from a wrong command: "account" alone needs an action, "account foo" is
    // an unknown action, and "foo" is an unknown command.
    bool knownGroup = false;
    for (const Subcommand& sub : kSubcommands) {
        if (command != sub.group) continue;
        knownGroup = true;
        if (!rest.empty() && rest[0] == sub.action) {
            // For "account add --db x" the name becomes "ombrix-server account add" and run
            // receives "--db x".
            ctx.name += " " + command + " " + rest[0];
            return sub.run(ctx, rest.subspan(1));
        }
    }
    if (knownGroup) {
        return ctx.Usage(rest.empty() ? command + " needs an action"
                                      : "unknown action " + command + " " + rest[0]);
    }
    return ctx.Usage("unknown command " + command);
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                   std::ostream& err)
{
    // Exceptions from any command end here as a message and kExitFailed, instead of terminating
    // the process.
    try {
        return Dispatch(args, in, out, err);
    } catch (const std::exception& error) {
        err << "ombrix-server: " << error.what() << "\n";
    } catch (...) {
        err << "ombrix-server: unexpected failure\n";
    }
    return kExitFailed;
}

}  // namespace ombrix::server
