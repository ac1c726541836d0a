#include "core/platform/nm_settings_message.h"

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace ombrix::platform {
namespace {

using sdbus::Message;
using sdbus::MethodCall;

// "{sv}" -> "sv": what a dictionary entry holds.
std::string EntryContents(std::string_view entry)
{
    return std::string(entry.substr(1, entry.size() - 2));
}

// ---- Writing -------------------------------------------------------------------------------

// The pairs of a dictionary with string keys, each value written by `write`.
template <class Pairs, class Write>
void AppendDictionary(MethodCall& call, const char* entry, const Pairs& pairs, Write write)
{
    const std::string inner = EntryContents(entry);
    call.Open('a', entry);
    for (const auto& pair : pairs) {
        call.Open('e', inner.c_str()).String(pair.first);
        write(pair.second);
        call.Close();
    }
    call.Close();
}

// Each value as a variant of its own type.
struct ValueWriter
{
    MethodCall& call;

    void operator()(bool value) const { call.Open('v', "b").Bool(value).Close(); }
    void operator()(std::uint32_t value) const { call.Open('v', "u").Uint32(value).Close(); }
    void operator()(const std::string& value) const { call.Open('v', "s").String(value).Close(); }
    void operator()(const std::vector<std::string>& values) const
    {
        call.Open('v', "as").Open('a', "s");
        for (const std::string& value : values) call.String(value);
        call.Close().Close();
    }
    void operator()(const NmStringPairs& pairs) const
    {
        call.Open('v', "a{ss}");
        AppendDictionary(call, "{ss}", pairs,
                         [&](const std::string& value) { call.String(value); });
        call.Close();
    }
    void operator()(const std::vector<NmAttributes>& list) const
    {
        call.Open('v', "aa{sv}").Open('a', "a{sv}");
        for (const NmAttributes& attributes : list)
            AppendDictionary(call, "{sv}", attributes,
                             [&](const NmScalar& value) { std::visit(*this, value); });
        call.Close().Close();
    }
};

// ---- Reading -------------------------------------------------------------------------------

// The entries of the dictionary that starts here: `read` gets each key, its value next.
template <class Read>
bool ReadDictionary(Message& m, const char* entry, Read read)
{
    const std::string inner = EntryContents(entry);
    if (!m.Enter('a', entry)) return false;
    while (!m.AtEnd()) {
        if (!m.Enter('e', inner.c_str())) return false;
        auto key = m.Read<sdbus::String>();
        if (!key || !read(std::move(*key)) || !m.Exit()) return false;
    }
    return m.Exit();
}

// Reads a value of `Kind` into `out` as a `Value`.
template <class Kind, class Value>
bool ReadInto(Message& m, std::optional<Value>& out)
{
    auto value = m.Read<Kind>();
    if (value) out = Value(std::move(*value));
    return value.has_value();
}

bool ReadAttributeDictionaries(Message& m, std::vector<NmAttributes>& out);

// Reads the variant that starts here into `out` when its type is one the model has; any other
// is passed over and leaves `out` empty.
template <class Value>
bool ReadVariant(Message& m, std::optional<Value>& out)
{
    const auto type = m.VariantType();
    if (!type) return false;
    constexpr bool kContainers = std::is_same_v<Value, NmValue>;
    const bool scalar = *type == "b" || *type == "u" || *type == "s";
    const bool container = kContainers && (*type == "as" || *type == "a{ss}" || *type == "aa{sv}");
    if (!scalar && !container) return m.Skip("v");
    if (!m.Enter('v', type->c_str())) return false;
    bool read = false;
    if (*type == "b") {
        read = ReadInto<sdbus::Bool>(m, out);
    } else if (*type == "u") {
        read = ReadInto<sdbus::Uint32>(m, out);
    } else if (*type == "s") {
        read = ReadInto<sdbus::String>(m, out);
    } else if constexpr (kContainers) {
        if (*type == "as") {
            read = ReadInto<sdbus::Strings>(m, out);
        } else if (*type == "a{ss}") {
            NmStringPairs pairs;
            read = ReadDictionary(m, "{ss}", [&](std::string key) {
                auto text = m.Read<sdbus::String>();
                if (text) pairs.emplace_back(std::move(key), std::move(*text));
                return text.has_value();
            });
            if (read) out = std::move(pairs);
        } else {
            std::vector<NmAttributes> list;
            read = ReadAttributeDictionaries(m, list);
            if (read) out = std::move(list);
        }
    }
    return read && m.Exit();
}

bool ReadAttributes(Message& m, NmAttributes& out)
{
    return ReadDictionary(m, "{sv}", [&](std::string key) {
        std::optional<NmScalar> value;
        if (!ReadVariant(m, value)) return false;
        if (value) out.emplace_back(std::move(key), std::move(*value));
        return true;
    });
}

bool ReadAttributeDictionaries(Message& m, std::vector<NmAttributes>& out)
{
    if (!m.Enter('a', "a{sv}")) return false;
    while (!m.AtEnd())
        if (!ReadAttributes(m, out.emplace_back())) return false;
    return m.Exit();
}

}  // namespace

void SettingsArgument::operator()(MethodCall& call) const
{
    AppendDictionary(call, "{sa{sv}}", settings, [&](const NmSetting& setting) {
        AppendDictionary(call, "{sv}", setting,
                         [&](const NmValue& value) { std::visit(ValueWriter{call}, value); });
    });
}

std::optional<NmSettings> ReadSettings(Message& message)
{
    NmSettings settings;
    const bool read = ReadDictionary(message, "{sa{sv}}", [&](std::string name) {
        NmSetting& setting = settings.emplace_back(std::move(name), NmSetting{}).second;
        return ReadDictionary(message, "{sv}", [&](std::string key) {
            std::optional<NmValue> value;
            if (!ReadVariant(message, value)) return false;
            if (value) setting.emplace_back(std::move(key), std::move(*value));
            return true;
        });
    });
    if (!read) return std::nullopt;
    return settings;
}

std::optional<std::vector<NmAttributes>> ReadAttributeList(Message& message)
{
    std::vector<NmAttributes> list;
    if (!ReadAttributeDictionaries(message, list)) return std::nullopt;
    return list;
}

}  // namespace ombrix::platform
