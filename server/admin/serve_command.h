#pragma once
// "ombrix-server serve": opens the database read-only, listens, prints
// "listening on http://HOST:PORT/" and serves until SIGINT or SIGTERM.

#include <iosfwd>
#include <span>
#include <string>

namespace ombrix::server {

// args: the arguments after "serve". Returns the process exit code.
int RunServeCommand(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace ombrix::server
