#pragma once
// Passwords never travel on the command line, where other users can read them: they come from
// standard input (one line) or from a prompt without echo on the terminal.

#include "cli/arguments.h"

#include <optional>
#include <string>

namespace ombrix::cli {

// One line of standard input without its line end; nothing at end of input.
std::optional<std::string> ReadPasswordLine();

// Asks on the terminal with echo off; nothing when standard input is not a terminal.
std::optional<std::string> PromptPassword(const char* prompt);

// The password from --password-stdin, or asked for on the terminal.
std::optional<std::string> PasswordFromArguments(const Arguments& args);

}  // namespace ombrix::cli
