#pragma once
// The signed release statement that the service serves as "update.exe.sig" beside the updater:
// what the release is (product, version) together with what its bytes are (size, SHA-256), so
// that a signature cannot be carried over to another release. The file is UTF-8 text, six lines
// of "key=value" after a first line naming the form, each ended by "\n", in this order:
//
//   ombrix-release 1
//   product=ombrix
//   version=5.5.0.2                 dotted decimal numbers, at most 63 bytes
//   size=16384                      the updater's length in bytes, decimal
//   sha256=<64 lowercase hex>       the updater's SHA-256 digest
//   signature=<128 lowercase hex>   Ed25519 over every byte before this line
//
// Nothing else may stand in the file (no blank line, no carriage return, no other key).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ombrix::common {

// The product every statement of this program's updater names.
inline constexpr std::string_view kReleaseProduct = "ombrix";
inline constexpr std::size_t kMaxReleaseVersionBytes = 63;
inline constexpr std::size_t kStatementSignatureBytes = 64;

struct ReleaseStatement
{
    std::string product;
    std::string version;
    std::uint64_t size = 0;
    std::string sha256;  // 64 lowercase hexadecimal digits
};

// The signed part of the statement's file (its first five lines); nullopt when a field cannot
// be written in the form above.
std::optional<std::string> StatementText(const ReleaseStatement& statement);

// The whole file: the signed text followed by the line of the signature.
std::string StatementFile(std::string_view text, std::string_view signature);

struct SignedStatement
{
    ReleaseStatement statement;
    std::string text;       // the bytes the signature covers
    std::string signature;  // the raw signature
};

// nullopt unless the file is exactly in the form above.
std::optional<SignedStatement> ParseStatementFile(std::string_view file);

}  // namespace ombrix::common
