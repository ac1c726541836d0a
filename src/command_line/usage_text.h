#pragma once
// Usage lines made from the same option tables that the parser reads, so that --help always
// shows what a program takes.

#include "command_line/option_parser.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace ombrix::command_line {

inline constexpr std::size_t kUsageWidth = 96;

// One command's line: indent and head ("  ombrix-cli account check"), the options in table order
// (a required one bare, an optional one in brackets, a group's alternatives together: "(--line
// NAME | --last)", "[--apply | --remove]"), then words ("SECTION KEY"). Wrapped between options
// at width columns, continued six columns further in; ends with a newline.
std::string UsageLine(std::string_view indent, std::string_view head,
                      std::span<const Option> options, std::string_view words = {},
                      std::size_t width = kUsageWidth);

}  // namespace ombrix::command_line
