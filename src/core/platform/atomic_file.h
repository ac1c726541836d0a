#pragma once
// Whole-file reads and writes. A write goes to a temporary file in the same folder, is flushed
// and then renamed over the target, so readers see either the old or the new file, never half.
// The temporary is an unnamed file (O_TMPFILE) where the file system has them, named
// "<file>.XXXXXX" only for the instant before the rename; elsewhere it is a named mkstemp file
// from the start. A writer killed in between leaves that name behind: files rewritten under a
// FileLock clean such leftovers with RemoveStaleTemporaries.

#include <sys/types.h>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::platform {

// The whole file, or nothing when it is no regular file or cannot be read. Reads at most
// `limit` bytes (ReadRegularFile with OverCap::TakePrefix).
std::optional<std::string> ReadWholeFile(const std::filesystem::path& path,
                                         std::size_t limit = static_cast<std::size_t>(-1));

// Replaces `path` with `bytes`. A new file gets `mode`; an existing one keeps its own mode.
bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                           mode_t mode = 0644);

// True when `name` (a bare file name) has the form of a temporary of `path`: its file name, a dot
// and six letters or digits.
bool IsTemporaryOf(const std::filesystem::path& path, std::string_view name);

// Deletes the temporaries of `path` that dead writers left (regular files only) and returns how
// many. A live writer's temporary looks the same, so call this only while holding the exclusive
// FileLock that every writer of `path` takes.
std::size_t RemoveStaleTemporaries(const std::filesystem::path& path);

}  // namespace ombrix::platform
