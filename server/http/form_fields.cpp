/*
 * Turns a form body into a map of decoded names and values. ParseFormFields cuts the body into
 * pairs and passes both halves of each to DecodeComponent; one bad escape rejects the whole body.
 */
#include "server/http/form_fields.h"

#include "core/common/hex.h"

namespace ombrix::server {
namespace {

std::optional<std::string> DecodeComponent(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // In "a%4" the "%" is at 1 and the size is 3, so 1 + 2 reaches the end and the text is
            // refused.
            if (i + 2 >= text.size()) return std::nullopt;
            const auto byte = common::FromHex(text.substr(i + 1, 2));
            if (!byte) return std::nullopt;
            out += *byte;
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::optional<std::map<std::string, std::string>> ParseFormFields(std::string_view body)
{
    std::map<std::string, std::string> fields;
    while (!body.empty()) {
        const std::size_t end = body.find('&');
        const std::string_view pair = body.substr(0, end);
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        // Splitting comes before decoding, so "%26" and "%3D" stay part of a value. Only the first
        // "=" splits: "a=b=c" gives a the value "b=c", and a bare "a" gets an empty one.
        auto name = DecodeComponent(pair.substr(0, equals));
        auto value = DecodeComponent(equals == std::string_view::npos ? std::string_view()
                                                                      : pair.substr(equals + 1));
        if (!name || !value) return std::nullopt;
        fields.emplace(std::move(*name), std::move(*value));
    }
    return fields;
}

}  // namespace ombrix::server
