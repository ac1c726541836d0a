// ombrix-server: the web service of the OMBRIX game-acceleration client and its administration
// commands.

#include "server/admin_commands.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return ombrix::server::RunCommandLine(args, std::cin, std::cout, std::cerr);
}
