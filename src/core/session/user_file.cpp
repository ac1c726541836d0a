#include "core/session/user_file.h"

#include "core/catalogue/data_scramble.h"
#include "core/common/text.h"
#include "core/platform/atomic_file.h"
#include "core/platform/regular_file.h"
#include "core/text/text_codec.h"

namespace ombrix::session {
namespace {

constexpr std::size_t kGameBytes = 300;
constexpr std::size_t kAddressBytes = 100;
constexpr std::size_t kNameBytes = 200;
constexpr std::size_t kShownGameEntries = 6;

std::string TextOf(const std::string& ansi)
{
    return common::TruncatedToUtf16Units(platform::AnsiToUtf8(ansi), kUserTextUnits);
}

}  // namespace

UserData ParseUserText(std::string_view plain)
{
    plain = plain.substr(0, std::min(plain.size(), kUserFileLimit));
    UserData data;
    // Section 0 holds the games, 1 the address, 2 the name. "A;B;#H;L;" stores A and B, moves to 1
    // at "#", to 2 after H and to 3 after L, where further tokens are ignored.
    int section = 0;
    std::string token;
    for (char c : plain) {
        if (c == '#') {
            ++section;
            token.clear();
        } else if (c == ';' && section == 0) {
            data.games.push_back(TextOf(token));
            token.clear();
        } else if (c == ';' && section == 1) {
            data.lastLineAddress = TextOf(token);
            ++section;
            token.clear();
        } else if (c == ';' && section == 2) {
            data.lastLineName = TextOf(token);
            // Set only at the ";" that closes the name, so a text cut inside the name does not
            // count as holding a last line.
            data.lastLineRead = true;
            ++section;
            token.clear();
        } else {
            token.push_back(c);
        }
    }
    return data;
}

std::string ComposeUserText(std::string_view currentGame,
                            const std::vector<std::string>& gameEntries,
                            std::string_view lastLineAddress, std::string_view lastLineName)
{
    // The current game goes first, even when empty: it then leaves a lone ";", which reads back as
    // an empty entry.
    std::string text = platform::Utf8ToAnsiLimited(currentGame, kGameBytes) + ";";
    // The limit counts places in the list, not entries written: if the current game is among the
    // first six, only the others of those six follow.
    for (std::size_t i = 0; i < gameEntries.size() && i < kShownGameEntries; ++i)
        if (gameEntries[i] != currentGame)
            text += platform::Utf8ToAnsiLimited(gameEntries[i], kGameBytes) + ";";
    text += "#" + platform::Utf8ToAnsiLimited(lastLineAddress, kAddressBytes) + ";" +
            platform::Utf8ToAnsiLimited(lastLineName, kNameBytes) + ";";
    // The cut takes the end of the text, so the last line is lost before the games are.
    if (text.size() > kUserFileLimit) text.resize(kUserFileLimit);
    return text;
}

std::optional<UserData> ReadUserFile(const std::filesystem::path& file)
{
    const platform::FileBytes stored =
        platform::ReadRegularFile(file, kUserFileLimit, platform::OverCap::TakePrefix);
    if (!stored) return std::nullopt;
    return ParseUserText(catalogue::XorWithKey(stored.bytes));
}

bool WriteUserFile(std::string_view plainText, const std::filesystem::path& file)
{
    return platform::ReplaceFileAtomically(file, catalogue::XorWithKey(plainText), 0644);
}

}  // namespace ombrix::session
