// ombrix-server: the web service of the OMBRIX game-acceleration client and its administration
// commands.

#include "ombrix_version.h"
#include "server/admin/admin_commands.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    if (args.size() == 1 && args[0] == "--version") {
        std::cout << "ombrix-server " << ombrix::kVersion << "\n";
        return 0;
    }
    return ombrix::server::RunCommandLine(args, std::cin, std::cout, std::cerr);
}
