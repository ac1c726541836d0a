// Any NetworkManager settings dictionary: reading it must not crash, what it reads is written
// and read back unchanged, and a secret written with it is wiped.
//
// The input is a dictionary in lines "SETTING KEY TYPE VALUE"; consecutive lines of one SETTING
// form one setting. TYPE is b, u, s, as (VALUE "x,y"), a{ss} ("k=v,k=v") or aa{sv}
// ("k=T:v,k=T:v;k=T:v" with T one of b, u, s). Lines that do not fit are left out.

#include "core/platform/nm_profile_codec.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace ombrix::platform;

std::vector<std::string_view> Split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

std::uint32_t Number(std::string_view text)
{
    std::uint32_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

NmScalar Scalar(std::string_view typed)
{
    const std::string_view value = typed.size() >= 2 ? typed.substr(2) : std::string_view();
    if (typed.starts_with("b:")) return value == "1";
    if (typed.starts_with("u:")) return Number(value);
    return std::string(value);
}

std::optional<NmValue> Value(std::string_view type, std::string_view text)
{
    if (type == "b") return NmValue(text == "1");
    if (type == "u") return NmValue(Number(text));
    if (type == "s") return NmValue(std::string(text));
    if (type == "as") {
        std::vector<std::string> items;
        for (std::string_view item : Split(text, ',')) items.emplace_back(item);
        return NmValue(std::move(items));
    }
    if (type == "a{ss}") {
        NmStringPairs pairs;
        for (std::string_view pair : Split(text, ',')) {
            const std::size_t equals = pair.find('=');
            if (equals != std::string_view::npos)
                pairs.emplace_back(pair.substr(0, equals), pair.substr(equals + 1));
        }
        return NmValue(std::move(pairs));
    }
    if (type == "aa{sv}") {
        std::vector<NmAttributes> list;
        for (std::string_view item : Split(text, ';')) {
            NmAttributes& attributes = list.emplace_back();
            for (std::string_view pair : Split(item, ',')) {
                const std::size_t equals = pair.find('=');
                if (equals != std::string_view::npos)
                    attributes.emplace_back(pair.substr(0, equals),
                                            Scalar(pair.substr(equals + 1)));
            }
        }
        return NmValue(std::move(list));
    }
    return std::nullopt;
}

NmSettings Parse(std::string_view input)
{
    NmSettings settings;
    for (std::string_view line : Split(input, '\n')) {
        const auto fields = Split(line, ' ');
        if (fields.size() < 4) continue;
        const std::size_t valueStart = fields[0].size() + fields[1].size() + fields[2].size() + 3;
        auto value = Value(fields[2], line.substr(valueStart));
        if (!value) continue;
        if (settings.empty() || settings.back().first != fields[0])
            settings.emplace_back(std::string(fields[0]), NmSetting{});
        settings.back().second.emplace_back(std::string(fields[1]), std::move(*value));
    }
    return settings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const NmProfileView view = DecodeProfile(Parse(input));

    // What was read, written as an entry of its own, reads back as it was.
    RasEntry entry;
    entry.options = static_cast<std::uint32_t>(size * 2654435761u);
    entry.encryptionType = static_cast<std::uint32_t>(size % 4);
    entry.localPhoneNumber = view.gateway;
    entry.routes = view.routes;
    const std::string secret = view.id + view.gateway;
    NmSettings written = EncodeProfile(entry, {view.id, "uuid", view.gateway, view.id, &secret});
    if (DecodeProfile(written) != view) std::abort();

    WipeSecrets(written);
    for (const auto& [name, setting] : written)
        for (const auto& [key, value] : setting)
            if (key == "secrets")
                for (const auto& [secretKey, text] : std::get<NmStringPairs>(value))
                    if (text.find_first_not_of('\0') != std::string::npos) std::abort();
    return 0;
}
