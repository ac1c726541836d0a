#pragma once
// Whole-file reads and writes. A write goes to a temporary file in the same folder, is flushed
// and then renamed over the target, so readers see either the old or the new file, never half.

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

}  // namespace ombrix::platform
