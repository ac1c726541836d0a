/*
 * Turns the lines into the text clients receive and derives a short marker from those bytes. The
 * marker must be computed from the same text that is sent.
 */
#include "server/http/server_list.h"

#include "core/common/hex.h"
#include "server/rules/gbk.h"

#include <openssl/sha.h>

namespace ombrix::server {

std::string ServerListText(const std::vector<Line>& lines)
{
    std::string text;
    bool first = true;
    for (const Line& line : lines) {
        // The separator goes before each record but the first; no lines give empty text.
        if (!first) text += ':';
        first = false;
        // Only the name is converted; the other text fields are copied unchanged.
        text += Utf8ToGbk(line.name);
        text += '-';
        text += line.address;
        text += '-';
        text += std::to_string(line.kind);
        text += '-';
        text += line.groups;
        text += '-';
        text += line.tiers;
        text += "-0-";
        text += std::to_string(line.rtt);
    }
    return text;
}

std::string ServerListMarker(std::string_view listText)
{
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(listText.data()), listText.size(), digest);
    // The digest gives 64 hex digits, of which 16 cover its first 8 bytes.
    return common::ToHex(std::string_view(reinterpret_cast<const char*>(digest), sizeof(digest)))
        .substr(0, 16);
}

}  // namespace ombrix::server
