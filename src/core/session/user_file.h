#pragma once
// user.dat: the games of the last run and the last connected line, as the text
// "GAME;GAME;...#ADDRESS;NAME;" in the ANSI code page, every byte combined with the scramble key.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::session {

inline constexpr const char* kUserFileName = "user.dat";
inline constexpr std::size_t kUserFileLimit = 2000;
inline constexpr std::size_t kUserTextUnits = 49;  // per text read back

struct UserData
{
    std::vector<std::string> games;  // in the order of the file; the first was shown
    std::string lastLineAddress;
    std::string lastLineName;
    bool lastLineRead = false;  // the name's ";" was reached

    bool operator==(const UserData&) const = default;
};

// The unscrambled text (at most 2000 bytes are read).
UserData ParseUserText(std::string_view plain);

// The unscrambled text for the game box's current text and entries (only the first six that
// differ from the current text) and the last line. Texts are cut to 300, 100 and 200 bytes;
// the whole text to 2000 bytes.
std::string ComposeUserText(std::string_view currentGame,
                            const std::vector<std::string>& gameEntries,
                            std::string_view lastLineAddress, std::string_view lastLineName);

// The first kUserFileLimit bytes of the file; nothing when it is no regular file or cannot be
// read.
std::optional<UserData> ReadUserFile(const std::filesystem::path& file = kUserFileName);
bool WriteUserFile(std::string_view plainText, const std::filesystem::path& file = kUserFileName);

}  // namespace ombrix::session
