/*
 * Gives a test its own folder, whole-file reads and writes of exact bytes, and environment
 * variables changed for one scope. TempDir's Write and Read take names relative to its folder and
 * go through the two free functions. TempDir and ScopedEnv both undo their work in the destructor,
 * so the object must live as long as the test needs the folder or the value.
 */
#pragma once
// A fresh folder for one test, removed with everything in it afterwards.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace ombrix::test {

// The whole content of a file; empty when it cannot be read.
inline std::string ReadFileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class TempDir
{
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ombrix-test-XXXXXX");
        // mkdtemp replaces the X characters in place, so pattern holds the real name afterwards.
        // If it fails, path_ stays empty and the destructor removes nothing.
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempDir()
    {
        // With an error code, remove_all reports a file it cannot delete there instead of throwing
        // a filesystem error out of the destructor.
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string folder() const { return path_.string() + "/"; }
    std::string File(const std::string& name) const { return (path_ / name).string(); }

    std::filesystem::path Write(std::string_view name, std::string_view bytes) const
    {
        const auto file = path_ / std::string(name);
        WriteFileBytes(file, std::string(bytes));
        return file;
    }

    std::string Read(std::string_view name) const
    {
        return ReadFileBytes(path_ / std::string(name));
    }

private:
    std::filesystem::path path_;
};

// Sets an environment variable (removes it for a null value) for the lifetime of the object.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // The old value is copied because setenv may invalidate the pointer from getenv. had_
        // tells a variable set to an empty string, which is set to empty again, from one that did
        // not exist, which is removed again.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ScopedEnv(const char* name, const std::string& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv()
    {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

}  // namespace ombrix::test
