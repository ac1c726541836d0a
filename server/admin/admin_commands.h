#pragma once
// The ombrix-server command line: init, serve, account, line and release commands.
// Exit codes: 0 done, 1 the operation failed, 2 the command line was not acceptable. Messages go
// to err in plain English; passwords are only ever read from in.

#include <iosfwd>
#include <string>
#include <vector>

namespace ombrix::server {

// args: the arguments after the program name.
int RunCommandLine(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                   std::ostream& err);

}  // namespace ombrix::server
