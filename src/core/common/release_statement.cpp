#include "core/common/release_statement.h"

#include "core/common/hex.h"
#include "core/common/version_compare.h"

#include <charconv>

namespace ombrix::common {
namespace {

constexpr std::string_view kFirstLine = "ombrix-release 1\n";
constexpr std::string_view kSignatureKey = "signature=";
constexpr std::size_t kDigestDigits = 64;

bool IsProductName(std::string_view name)
{
    if (name.empty()) return false;
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    }
    return true;
}

bool IsLowerHex(std::string_view text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// The value of the line "key=value\n" at `pos`; `pos` moves past it. nullopt when the line there
// is another one.
std::optional<std::string_view> TakeLine(std::string_view file, std::size_t& pos,
                                         std::string_view key)
{
    const std::string_view rest = file.substr(pos);
    if (!rest.starts_with(key) || rest.size() <= key.size() || rest[key.size()] != '=')
        return std::nullopt;
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    pos += end + 1;
    return rest.substr(key.size() + 1, end - key.size() - 1);
}

}  // namespace

std::optional<std::string> StatementText(const ReleaseStatement& statement)
{
    if (!IsProductName(statement.product) || !IsDottedVersion(statement.version) ||
        statement.version.size() > kMaxReleaseVersionBytes ||
        statement.sha256.size() != kDigestDigits || !IsLowerHex(statement.sha256))
        return std::nullopt;
    std::string text(kFirstLine);
    text += "product=" + statement.product + "\n";
    text += "version=" + statement.version + "\n";
    text += "size=" + std::to_string(statement.size) + "\n";
    text += "sha256=" + statement.sha256 + "\n";
    return text;
}

std::string StatementFile(std::string_view text, std::string_view signature)
{
    std::string file(text);
    file += kSignatureKey;
    file += ToHex(signature);
    file += '\n';
    return file;
}

std::optional<SignedStatement> ParseStatementFile(std::string_view file)
{
    if (!file.starts_with(kFirstLine)) return std::nullopt;
    std::size_t pos = kFirstLine.size();
    const auto product = TakeLine(file, pos, "product");
    const auto version = product ? TakeLine(file, pos, "version") : std::nullopt;
    const auto size = version ? TakeLine(file, pos, "size") : std::nullopt;
    const auto sha256 = size ? TakeLine(file, pos, "sha256") : std::nullopt;
    if (!sha256) return std::nullopt;
    const std::size_t signedEnd = pos;
    const auto signatureHex = TakeLine(file, pos, "signature");
    if (!signatureHex || pos != file.size()) return std::nullopt;

    SignedStatement out;
    out.statement.product = std::string(*product);
    out.statement.version = std::string(*version);
    const auto [end, error] =
        std::from_chars(size->data(), size->data() + size->size(), out.statement.size);
    if (error != std::errc() || end != size->data() + size->size()) return std::nullopt;
    out.statement.sha256 = std::string(*sha256);
    out.text = std::string(file.substr(0, signedEnd));
    // Only the one way of writing each field counts (no leading zeros, no capitals), so that
    // what is checked is what was signed.
    const auto canonical = StatementText(out.statement);
    if (!canonical || *canonical != out.text) return std::nullopt;
    auto signature = FromHex(*signatureHex);
    if (!signature || signature->size() != kStatementSignatureBytes || !IsLowerHex(*signatureHex))
        return std::nullopt;
    out.signature = std::move(*signature);
    return out;
}

}  // namespace ombrix::common
