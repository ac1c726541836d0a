#pragma once
// Bounded reads of data files: only a regular file is read (a FIFO, a device or a folder is
// refused without waiting on it), and never more than the caller's cap. A file the user's own
// settings come from can be required to be theirs alone.

#include <cstddef>
#include <filesystem>
#include <string>

namespace ombrix::platform {

enum class FileReadError
{
    None,
    Missing,     // no such file
    NotRegular,  // a FIFO, a device, a socket or a folder (after following links)
    TooLarge,    // larger than the cap, and the caller wanted the whole file
    Unreadable,  // no permission, or a read error
    NotOwn       // FileOwner::User: a link, another user's file, or writable by group or others
};

// What to do with a file larger than the cap.
enum class OverCap
{
    Refuse,     // FileReadError::TooLarge
    TakePrefix  // the first `cap` bytes, for formats whose reader stops there
};

// Whose file may be read.
enum class FileOwner
{
    Anyone,
    // Only the effective user's own file that no one else may write: not a link (the name is
    // opened with O_NOFOLLOW), owned by the effective user id and without write bits for group or
    // others, as fstat tells of the opened descriptor.
    User
};

struct FileBytes
{
    std::string bytes;
    FileReadError error = FileReadError::None;

    bool ok() const { return error == FileReadError::None; }
    explicit operator bool() const { return ok(); }
};

// Reads `path` when it is a regular file, at most `cap` bytes of it.
FileBytes ReadRegularFile(const std::filesystem::path& path, std::size_t cap,
                          OverCap overCap = OverCap::Refuse, FileOwner owner = FileOwner::Anyone);

// A short English phrase for the error ("not a regular file"), for command-line reports.
const char* FileReadErrorText(FileReadError error);

}  // namespace ombrix::platform
