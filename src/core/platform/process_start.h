#pragma once
// Starts a program that lives on by itself: no shell, argv = {the program's name}, our
// environment, a session of its own, standard input, output and error on /dev/null, no other
// descriptor of ours, and the given working folder. A middle process starts it and exits at
// once, so it is never our child and never lingers as a zombie. A program can also be held in
// sealed anonymous memory and started from there, so that what runs is exactly what was checked.

#include "core/platform/owned_fd.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::platform {

// True when the program has been executed. A relative path counts from the current folder
// (not from `workingFolder`).
bool StartDetached(const std::filesystem::path& program,
                   const std::filesystem::path& workingFolder);

// A program's bytes in an anonymous memory file that no folder holds, sealed once written: no
// one (we included) can write, grow or shrink it any more, nor lift the seals. Move-only; the
// descriptor closes with the object and is never inherited by another program.
class SealedProgram
{
public:
    // Nothing when the memory file cannot be made, written or sealed.
    static std::optional<SealedProgram> FromBytes(std::string_view bytes);

    SealedProgram(SealedProgram&& other) noexcept = default;
    SealedProgram& operator=(SealedProgram&& other) noexcept = default;
    SealedProgram(const SealedProgram&) = delete;
    SealedProgram& operator=(const SealedProgram&) = delete;
    ~SealedProgram() = default;

    // The bytes as the descriptor holds them (at most `limit`): what StartDetached would run.
    std::optional<std::string> Bytes(std::size_t limit) const;
    int Descriptor() const { return fd_.get(); }

private:
    explicit SealedProgram(int fd) : fd_(fd) {}
    OwnedFd fd_;
};

// As StartDetached above, executing the sealed bytes themselves (never a file of a folder);
// `name` becomes argv[0]. Only a binary program runs this way: a script's interpreter cannot
// open a descriptor that is closed on exec.
bool StartDetached(const SealedProgram& program, std::string_view name,
                   const std::filesystem::path& workingFolder);

}  // namespace ombrix::platform
