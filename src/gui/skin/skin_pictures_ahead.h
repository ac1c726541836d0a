#pragma once
// Skin pictures decoded ahead, for the window that shows them next. While an earlier window
// waits (the login window for the user), the next window's pictures are read and decoded on a
// thread of their own; LoadSkinBitmap then takes them from here instead of
// reading and decoding the files on the user-interface thread when that window is built. A picture
// whose file has changed since (size or modification time) is read again.

#include <QImage>
#include <QRegion>

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ombrix::skin {

class SkinPicturesAhead
{
public:
    SkinPicturesAhead() = default;
    ~SkinPicturesAhead();  // waits for the decoding
    SkinPicturesAhead(const SkinPicturesAhead&) = delete;
    SkinPicturesAhead& operator=(const SkinPicturesAhead&) = delete;

    // Starts reading and decoding, on a thread of its own, the pictures of skin `skinName` in
    // the skin file `fileName` of the program folder: the outline of its mask and the strips of
    // the buttons named by `buttonKeys` (not its background, which the window decodes itself).
    // Once; later calls do nothing. Where no thread can start, nothing is decoded ahead.
    void Start(std::string fileName, std::string skinName, std::vector<std::string> buttonKeys);

private:
    std::thread thread_;
};

// The picture decoded ahead for that path (folder and relative name joined as LoadSkinBitmap
// joins them), taken out of the store; nothing when none was decoded or its file has changed
// since. While pictures are being decoded ahead it waits for them, at most 2 s.
std::optional<QImage> TakeSkinPictureAhead(const std::string& path);

// The same for the outline of a mask picture (MaskToRegion), which is kept instead of the mask.
std::optional<QRegion> TakeSkinOutlineAhead(const std::string& path);

}  // namespace ombrix::skin
