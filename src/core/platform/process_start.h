#pragma once
// Starts a program that lives on by itself: no shell, argv = {the program's path}, our
// environment, a session of its own, standard input, output and error on /dev/null, no other
// descriptor of ours, and the given working folder. A middle process starts it and exits at
// once, so it is never our child and never lingers as a zombie.

#include <filesystem>

namespace ombrix::platform {

// True when the program has been executed. A relative path counts from the current folder
// (not from `workingFolder`).
bool StartDetached(const std::filesystem::path& program,
                   const std::filesystem::path& workingFolder);

}  // namespace ombrix::platform
