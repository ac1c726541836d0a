/*
 * Maps skin-relative names to paths and moves whole picture files between disk and memory. The
 * same mask call descrambles after a read and scrambles before a write, so callers handle plain
 * bytes only.
 */
#include "gui/skin/skin_picture_file.h"

#include "core/platform/atomic_file.h"
#include "gui/skin/skin_picture_mask.h"

#include <algorithm>

namespace ombrix::skin {
namespace {

// Far larger than any skin picture; what lies beyond is not read.
constexpr std::size_t kSkinPictureCap = 16 * 1024 * 1024;

}  // namespace

std::string SkinPicturePath(std::string_view folder, std::string_view relativeName)
{
    std::string name(relativeName);
    std::replace(name.begin(), name.end(), '\\', '/');
    return std::string(folder) + name;
}

std::optional<std::string> ReadSkinPicture(std::string_view folder, std::string_view relativeName)
{
    const std::string path = SkinPicturePath(folder, relativeName);
    std::error_code ec;
    // An empty name leaves just the folder, which is refused here as not a regular file. The error
    // code keeps a failed lookup from throwing.
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    auto bytes = platform::ReadWholeFile(path, kSkinPictureCap);
    if (!bytes || bytes->empty()) return std::nullopt;
    ApplySkinPictureMask(*bytes);
    return bytes;
}

bool WriteSkinPicture(const std::filesystem::path& path, std::string plainBytes)
{
    // plainBytes is this function's own copy, so scrambling it in place leaves the caller's bytes
    // plain.
    ApplySkinPictureMask(plainBytes);
    return platform::ReplaceFileAtomically(path, plainBytes);
}

}  // namespace ombrix::skin
