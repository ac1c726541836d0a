#pragma once
// Skin picture files on disk: the path of a skin-relative name, and the whole file read with
// its first 32 bytes descrambled (the bytes a picture decoder takes).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::skin {

// The folder followed by the relative name. The layout file writes names with "\" as the
// separator ("image\background.bmp"); each "\" becomes "/".
std::string SkinPicturePath(std::string_view folder, std::string_view relativeName);

// The picture's plain bytes, or nothing when the file cannot be read or is empty.
std::optional<std::string> ReadSkinPicture(std::string_view folder, std::string_view relativeName);

// Stores plain picture bytes as a skin picture file (first 32 bytes scrambled), atomically.
bool WriteSkinPicture(const std::filesystem::path& path, std::string plainBytes);

}  // namespace ombrix::skin
