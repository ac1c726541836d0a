/*
 * Picks the handler for a command line by walking the table from Subcommands, and runs it with a
 * context that carries the streams, the name shown in messages and the options of its row. The
 * handler gets only the arguments after its group and action, and its return value becomes the
 * exit code. Exceptions that escape it are turned into a message and the failure code.
 */
#include "server/admin/admin_commands.h"

#include "server/admin/command_context.h"
#include "server/admin/command_table.h"

#include <istream>
#include <ostream>

namespace ombrix::server {
namespace {

int Dispatch(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
             std::ostream& err)
{
    CommandContext ctx{in, out, err, "ombrix-server"};
    if (args.empty()) return ctx.Usage("no command given");
    const std::string& command = args[0];
    // subspan(1) needs at least one element; the empty case has returned above.
    const CommandArgs rest = CommandArgs(args).subspan(1);
    if (command == "help" || command == "--help" || command == "-h") {
        out << CommandUsage();
        return kExitOk;
    }
    // Tells a wrong action from a wrong group: "account foo" ends as "unknown action account foo",
    // "foo" as "unknown command foo".
    bool knownGroup = false;
    for (const Subcommand& sub : Subcommands()) {
        if (command != sub.group) continue;
        knownGroup = true;
        // A row without an action takes the group whole: whatever follows goes to its handler as
        // arguments.
        if (sub.action.empty()) {
            // serve names itself "serve" and shows no usage text (serve_command.h).
            CommandContext own =
                command == "serve"
                    ? CommandContext{in, out, err, "serve", false, sub.options}
                    : CommandContext{in, out, err, ctx.name + " " + command, true, sub.options};
            return sub.run(own, rest);
        }
        if (!rest.empty() && rest[0] == sub.action) {
            const CommandContext own{
                in, out, err, ctx.name + " " + command + " " + rest[0], true, sub.options};
            return sub.run(own, rest.subspan(1));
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
