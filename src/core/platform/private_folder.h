#pragma once
// A folder that only its user can change, checked on opened descriptors from "/" down before
// anything in it is trusted: every folder above it belongs to root or to the effective user and
// is writable by group or others only when sticky (as /tmp is); the folder itself belongs to the
// effective user and no one else may write it.

#include <filesystem>
#include <string>

namespace ombrix::platform {

enum class PrivateFolderError
{
    None,
    NotPrivate,  // `path` (the folder or one above it) is another user's, or others may write it
    Unusable     // `path` cannot be made or opened; `detail` says why
};

struct PrivateFolder
{
    PrivateFolderError error = PrivateFolderError::None;
    std::string folder;  // None: the folder, its links resolved, ending with "/"
    std::string path;    // otherwise: the folder that failed
    std::string detail;
};

// Makes the absolute `folder` and any missing folder above it (0700), checks the whole path as
// above and leaves the folder at 0700. The links of the part that already exists are resolved
// first, so the folder and every one above it are checked where they really are.
PrivateFolder MakePrivateFolder(const std::filesystem::path& folder);

}  // namespace ombrix::platform
