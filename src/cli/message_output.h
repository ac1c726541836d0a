#pragma once
// The command line's message boxes: the text goes to standard error, one box per line; its
// line breaks stay, other control characters are spelled out (common::TerminalSafeText).

#include "core/common/result.h"

#include <string_view>

namespace ombrix::cli {

void PrintMessage(std::string_view text);
inline void PrintFailure(const common::Failure& failure)
{
    PrintMessage(failure.text);
}

}  // namespace ombrix::cli
