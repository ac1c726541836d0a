/*
 * Keeps small byte values under key paths by mapping each key to a folder and its values to one
 * JSON file. KeyFolder turns a key path into a folder or refuses it; Open then takes the lock and
 * Load fills an in-memory map, from the JSON file or from older one-value files. Value, Set and
 * Remove work on that map alone, and Commit writes it back whole. The order is open, change,
 * commit: changes not committed vanish with the key object. ReadRegistryValue and
 * WriteRegistryValue run that sequence for a single value.
 */
#include "core/platform/registry_store.h"

#include "core/common/hex.h"
#include "core/platform/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace ombrix::platform {
namespace {

constexpr const char* kValuesFile = ".values.json";
// DecodeValues accepts this number only, so raising it makes files already on disk read as keys
// without values unless the old number is still handled there.
constexpr int kValuesFormat = 1;
// A key holds a few short values; anything larger is not ours.
constexpr std::size_t kMaxKeyFileBytes = 64 * 1024;
constexpr std::size_t kMaxLegacyValueBytes = 16 * 1024;
constexpr std::size_t kMaxLegacyValues = 64;

bool IsPlainName(std::string_view name)
{
    // The length 3 is given because the set ends in a NUL byte, which a plain C string would cut
    // off. Without it a name holding a NUL would pass and be shortened by the system calls that
    // take C strings.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

// Key paths use "\" between their parts, as under the registry root.
std::optional<std::filesystem::path> KeyFolder(std::string_view keyPath)
{
    const std::filesystem::path root = RegistryRoot();
    if (root.empty() || keyPath.empty()) return std::nullopt;
    std::filesystem::path folder = root;
    std::size_t start = 0;
    // For "A\B" the parts are [0,1) and [2,3); start then becomes 4, past the size of 3, and the
    // loop ends. The "<=" gives a trailing "\" one more round with an empty part, so "A\" is
    // refused instead of meaning the same as "A".
    while (start <= keyPath.size()) {
        const std::size_t end = std::min(keyPath.find('\\', start), keyPath.size());
        const std::string_view part = keyPath.substr(start, end - start);
        // A part that begins with the values file's name is refused too, so a subkey's folder can
        // never take the place of its parent's values file.
        if (!IsPlainName(part) || part.starts_with(kValuesFile)) return std::nullopt;
        folder /= std::string(part);
        start = end + 1;
    }
    return folder;
}

bool MakePrivateFolders(const std::filesystem::path& folder)
{
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) return true;
    // Parents are made first, by recursion. The comparison with the folder itself stops at "/",
    // which is its own parent.
    if (folder.has_parent_path() && folder.parent_path() != folder &&
        !MakePrivateFolders(folder.parent_path()))
        return false;
    if (::mkdir(folder.c_str(), 0700) == 0) return true;
    // Another process may have made the folder since the check above; that counts as success as
    // long as it is a folder and not a file.
    return errno == EEXIST && std::filesystem::is_directory(folder, ec);
}

bool IsRegularFile(const std::filesystem::path& file)
{
    struct stat st
    {
    };
    // lstat looks at the name itself, so a symbolic link is refused even when it leads to a
    // regular file.
    return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<std::string> ReadSmallFile(const std::filesystem::path& file, std::size_t limit)
{
    if (!IsRegularFile(file)) return std::nullopt;
    // One byte more than the limit is asked for, so that a file of exactly `limit` bytes is
    // accepted and one that is just larger shows in the size check.
    auto data = ReadWholeFile(file, limit + 1);
    if (!data || data->size() > limit) return std::nullopt;
    return data;
}

std::string EncodeValues(const std::map<std::string, std::string, std::less<>>& values)
{
    nlohmann::ordered_json doc;
    doc["format"] = kValuesFormat;
    // Set before the loop so that a key without values is written with an empty object, the form
    // DecodeValues asks for.
    doc["values"] = nlohmann::ordered_json::object();
    for (const auto& [name, data] : values)
        doc["values"][name] = common::ToHex(data);  // JSON holds any bytes as hex
    return doc.dump(1) + "\n";
}

// A file that is not what EncodeValues writes reads as a key without values.
std::map<std::string, std::string, std::less<>> DecodeValues(std::string_view text)
{
    std::map<std::string, std::string, std::less<>> values;
    // With exceptions off, broken JSON gives a discarded value, which is no object and ends in the
    // empty result below.
    const auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!doc.is_object()) return values;
    const auto format = doc.find("format");
    const auto stored = doc.find("values");
    if (format == doc.end() || !format->is_number_integer() || *format != kValuesFormat ||
        stored == doc.end() || !stored->is_object())
        return values;
    for (const auto& [name, data] : stored->items()) {
        // A bad entry is dropped by itself; the others in the file are still read.
        if (!IsPlainName(name) || !data.is_string()) continue;
        if (auto bytes = common::FromHex(data.get_ref<const std::string&>())) values[name] = *bytes;
    }
    return values;
}

}  // namespace

std::filesystem::path RegistryRoot()
{
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::filesystem::path base;
    if (config && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        // The empty path makes KeyFolder refuse every key, so nothing is ever created relative to
        // the working directory.
        if (!home || home[0] != '/') return {};
        base = std::filesystem::path(home) / ".config";
    }
    return base / "ombrix" / "registry";
}

std::optional<RegistryKey> RegistryKey::Open(std::string_view keyPath, Access access)
{
    const auto folder = KeyFolder(keyPath);
    if (!folder) return std::nullopt;
    RegistryKey key(access, *folder);
    const std::filesystem::path valuesFile = *folder / kValuesFile;
    if (access == Access::Write) {
        // The folder must exist before the lock is taken, as the lock file lives inside it.
        if (!MakePrivateFolders(*folder)) return std::nullopt;
        key.lock_ = FileLock::Take(valuesFile, FileLock::Mode::Exclusive);
        if (!key.lock_) return std::nullopt;
    } else {
        std::error_code ec;
        // A reader creates nothing: a key without a folder is returned empty, with no lock.
        if (!std::filesystem::is_directory(*folder, ec)) return key;
        // Without the lock (a folder we cannot write, a writer that hangs) the file still reads
        // whole; the lock only keeps readers out of a writer's longer change.
        key.lock_ = FileLock::Take(valuesFile, FileLock::Mode::Shared);
    }
    // Loading comes after locking, so a writer starts from the last committed values and its
    // Commit does not undo another writer's change.
    key.Load();
    return key;
}

void RegistryKey::Load()
{
    const std::filesystem::path valuesFile = folder_ / kValuesFile;
    // symlink_status does not follow links, so even a dangling link counts as the values file.
    // Once that name exists the older files are no longer looked at, whether or not it can be
    // read.
    if (std::filesystem::exists(std::filesystem::symlink_status(valuesFile))) {
        if (const auto text = ReadSmallFile(valuesFile, kMaxKeyFileBytes))
            values_ = DecodeValues(*text);
        return;
    }
    // A key of an earlier build: one file per value.
    std::error_code ec;
    std::filesystem::directory_iterator it(folder_, ec);
    if (ec) return;
    for (; it != std::filesystem::directory_iterator() && values_.size() < kMaxLegacyValues;
         it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name == FileLock::LockFileOf(kValuesFile).string() || IsTemporaryOf(valuesFile, name) ||
            !IsPlainName(name))
            continue;
        // Folders of subkeys lie beside the old value files; they are no regular files and drop
        // out here. Only names that were really read are noted for removal.
        if (auto data = ReadSmallFile(it->path(), kMaxLegacyValueBytes)) {
            values_[name] = std::move(*data);
            legacyFiles_.push_back(name);
        }
    }
}

std::optional<std::string> RegistryKey::Value(std::string_view name) const
{
    const auto found = values_.find(name);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

bool RegistryKey::Set(std::string_view name, std::string_view data)
{
    if (access_ != Access::Write || !IsPlainName(name)) return false;
    values_[std::string(name)] = std::string(data);
    return true;
}

bool RegistryKey::Remove(std::string_view name)
{
    // A value that is not there also gives true. A removed value from an older file stays listed
    // in legacyFiles_, so Commit still deletes that file.
    if (access_ != Access::Write || !IsPlainName(name)) return false;
    const auto found = values_.find(name);
    if (found != values_.end()) values_.erase(found);
    return true;
}

bool RegistryKey::Commit()
{
    if (access_ != Access::Write) return false;
    const std::filesystem::path valuesFile = folder_ / kValuesFile;
    // Done under the exclusive lock, when no other holder of it can be in the middle of its own
    // replacement.
    RemoveStaleTemporaries(valuesFile);
    // The old files are deleted only after this succeeds; on failure they remain the stored copy.
    if (!ReplaceFileAtomically(valuesFile, EncodeValues(values_), 0600)) return false;
    // The single file now holds them; the old value files would only keep stale copies.
    for (const std::string& name : legacyFiles_) ::unlink((folder_ / name).c_str());
    legacyFiles_.clear();
    return true;
}

std::size_t ReadRegistryValue(std::string& out, std::size_t capacity, std::string_view keyPath,
                              std::string_view valueName)
{
    out.clear();
    if (capacity == 0 || !IsPlainName(valueName)) return 0;
    const auto key = RegistryKey::Open(keyPath, RegistryKey::Access::Read);
    if (!key) return 0;
    auto data = key->Value(valueName);
    // A value is never cut short: 5 bytes with a capacity of 4 give 0 and an empty `out`. A stored
    // empty value gives 0 as well.
    if (!data || data->size() > capacity) return 0;
    out = std::move(*data);
    return out.size();
}

bool WriteRegistryValue(std::string_view keyPath, std::string_view valueName, std::string_view data)
{
    // Checked before Open, which would already create the key's folders for a name that Set then
    // refuses.
    if (!IsPlainName(valueName)) return false;
    auto key = RegistryKey::Open(keyPath, RegistryKey::Access::Write);
    return key && key->Set(valueName, data) && key->Commit();
}

}  // namespace ombrix::platform
