#include "cli/message_output.h"

#include <cstdio>
#include <string>

namespace ombrix::cli {

void PrintMessage(std::string_view text)
{
    std::string line(text);
    while (!line.empty() && line.back() == '\n') line.pop_back();
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace ombrix::cli
