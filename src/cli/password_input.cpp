/*
 * Gets a password either as one line of standard input or by asking on the terminal, as the
 * --password-stdin flag decides. Both ways end in the same line reader, so both drop a trailing
 * carriage return and report end of input as nothing.
 */
#include "cli/password_input.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace ombrix::cli {

std::optional<std::string> ReadPasswordLine()
{
    std::string line;
    if (!std::getline(std::cin, line) && line.empty()) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

std::optional<std::string> PromptPassword(const char* prompt)
{
    if (!::isatty(STDIN_FILENO)) return std::nullopt;
    termios old{};
    if (::tcgetattr(STDIN_FILENO, &old) != 0) return std::nullopt;
    // The untouched copy in old brings the terminal back to its exact earlier settings after the
    // read.
    termios quiet = old;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    auto line = ReadPasswordLine();
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // The user's Enter was not echoed, so the line break is printed here.
    std::fputs("\n", stderr);
    return line;
}

std::optional<std::string> PasswordFromArguments(const Arguments& args)
{
    if (args.Flag("password-stdin")) return ReadPasswordLine();
    return PromptPassword("Password: ");
}

}  // namespace ombrix::cli
