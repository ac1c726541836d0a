#include "gui/skin/skin_pictures_ahead.h"

#include "core/common/app_paths.h"
#include "gui/skin/button_layout.h"
#include "gui/skin/ini_file.h"
#include "gui/skin/mask_region.h"
#include "gui/skin/skin_bitmap.h"
#include "gui/skin/skin_dialog.h"
#include "gui/skin/skin_picture_file.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <utility>

namespace ombrix::skin {
namespace {

constexpr std::size_t kValueCapacity = 256;
// How long a window waits for pictures still being decoded ahead (a few milliseconds' work).
constexpr std::chrono::seconds kLongestWait{2};

// What a picture was decoded from: the same file is one of the same size and time.
struct FileStamp
{
    std::uintmax_t size = 0;
    std::filesystem::file_time_type modified{};
    bool operator==(const FileStamp&) const = default;
};

std::optional<FileStamp> StampOf(const std::string& path)
{
    std::error_code ec;
    FileStamp stamp;
    stamp.size = std::filesystem::file_size(path, ec);
    if (ec) return std::nullopt;
    stamp.modified = std::filesystem::last_write_time(path, ec);
    if (ec) return std::nullopt;
    return stamp;
}

template <typename Value>
struct Decoded
{
    Value value;
    FileStamp stamp;
};

struct Store
{
    std::mutex mutex;
    std::condition_variable idle;
    bool decoding = false;
    std::map<std::string, Decoded<QImage>> pictures;
    std::map<std::string, Decoded<QRegion>> outlines;
};

Store& TheStore()
{
    static Store store;
    return store;
}

struct SkinPictureNames
{
    std::vector<std::string> pictures;
    std::string mask;
};

void Decode(const std::string& folder, const SkinPictureNames& names)
{
    Store& store = TheStore();
    const auto decode = [&](const std::string& name, auto keep) {
        const std::string path = SkinPicturePath(folder, name);
        const auto stamp = StampOf(path);
        if (!stamp) return;
        const auto bytes = ReadSkinPicture(folder, name);
        if (!bytes) return;
        QImage image = DecodeSkinPicture(*bytes);
        if (!image.isNull()) keep(path, std::move(image), *stamp);
    };
    for (const std::string& name : names.pictures) {
        decode(name, [&](const std::string& path, QImage image, const FileStamp& stamp) {
            std::lock_guard lock(store.mutex);
            store.pictures.insert_or_assign(path, Decoded<QImage>{std::move(image), stamp});
        });
    }
    decode(names.mask, [&](const std::string& path, QImage image, const FileStamp& stamp) {
        const auto outline = MaskToRegion(image);
        if (!outline) return;
        std::lock_guard lock(store.mutex);
        store.outlines.insert_or_assign(path, Decoded<QRegion>{*outline, stamp});
    });
    std::lock_guard lock(store.mutex);
    store.decoding = false;
    store.idle.notify_all();
}

// The pictures of skin `skinName` that are decoded ahead, named as the skinned dialog and its
// buttons read them: the mask (for its outline) and the buttons' strips. The background, the
// largest, is left to the window: decoded ahead it would be held (about 2 MB for the main
// window) all the while the login window waits, for about 2 ms less after the click.
SkinPictureNames PicturesOfSkin(const std::string& folder, const std::string& fileName,
                                const std::string& skinName,
                                const std::vector<std::string>& buttonKeys)
{
    IniFile ini;
    ini.SetFile(folder, fileName);
    SkinPictureNames names;
    std::string value;
    ini.GetString(names.mask, kValueCapacity, skinName, "_win", "mask", kDefaultSkinPicture);
    for (const std::string& key : buttonKeys) {
        ini.GetString(value, kValueCapacity, skinName, "_buttons", key, "");
        const ButtonLayout layout = ParseButtonLayout(value);
        if (!layout.picture.empty()) names.pictures.push_back(layout.picture);
    }
    return names;
}

// Takes the entry for `path` out of `entries` once no decoding runs; nothing when there is none
// or its file has changed since.
template <typename Value>
std::optional<Value> Take(std::map<std::string, Decoded<Value>> Store::*entries,
                          const std::string& path)
{
    Store& store = TheStore();
    std::optional<Decoded<Value>> decoded;
    {
        std::unique_lock lock(store.mutex);
        // Bounded: a decoding held up (a file on a stalled mount, say) leaves the window to
        // decode its pictures itself.
        if (!store.idle.wait_for(lock, kLongestWait, [&] { return !store.decoding; }))
            return std::nullopt;
        auto& map = store.*entries;
        const auto it = map.find(path);
        if (it == map.end()) return std::nullopt;
        decoded = std::move(it->second);
        map.erase(it);
    }
    if (StampOf(path) != decoded->stamp) return std::nullopt;
    return std::move(decoded->value);
}

}  // namespace

SkinPicturesAhead::~SkinPicturesAhead()
{
    if (thread_.joinable()) thread_.join();
}

void SkinPicturesAhead::Start(std::string fileName, std::string skinName,
                              std::vector<std::string> buttonKeys)
{
    if (thread_.joinable()) return;
    Store& store = TheStore();
    {
        std::lock_guard lock(store.mutex);
        store.decoding = true;
    }
    try {
        thread_ = std::thread([folder = common::AppFolder(), fileName = std::move(fileName),
                               skinName = std::move(skinName), keys = std::move(buttonKeys)] {
            Decode(folder, PicturesOfSkin(folder, fileName, skinName, keys));
        });
    } catch (const std::system_error&) {
        std::lock_guard lock(store.mutex);
        store.decoding = false;
    }
}

std::optional<QImage> TakeSkinPictureAhead(const std::string& path)
{
    return Take(&Store::pictures, path);
}

std::optional<QRegion> TakeSkinOutlineAhead(const std::string& path)
{
    return Take(&Store::outlines, path);
}

}  // namespace ombrix::skin
