/*
 * Wraps sd-bus in typed calls, replies and signal matches, turning its negative return codes into
 * BusError values. Bus makes a MethodCall, whose argument methods append to one message until Call
 * or Send hands it over; the reply comes back as a Message that is read argument by argument. The
 * templates at the top write and read nested containers and stop at the first failure, so a
 * half-built call is not sent and a half-read value is not returned. Signals reach their handlers
 * from within ProcessPending, so a caller alternates between waiting and processing.
 */
#include "core/platform/sd_bus_call.h"

#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <cerrno>
#include <climits>
#include <system_error>
#include <type_traits>

namespace ombrix::platform::sdbus {
namespace {

std::string Errno(int r)
{
    // sd-bus hands back errno values negated, so -ENOENT must become ENOENT before its text is
    // looked up.
    return std::error_code(-r, std::generic_category()).message();
}

BusError LocalError(int r)
{
    // The name stays empty, which tells an error found on this side from one that has a D-Bus
    // name.
    return {{}, Errno(r)};
}

// The error a failed call left; the errno's words when the peer named none.
BusError CallError(const sd_bus_error& error, int r)
{
    BusError result;
    result.name = error.name ? error.name : "";
    // A named error without a message uses its name as the text, so the text still says something.
    if (result.name.empty())
        result.text = Errno(r);
    else
        result.text = error.message ? error.message : result.name;
    return result;
}

// Frees the error on each way out of a call. CallError copies name and message into strings first,
// so its result outlives this holder; copying the holder is barred because two would free the same
// memory.
struct ErrorHolder
{
    sd_bus_error e = SD_BUS_ERROR_NULL;
    ErrorHolder() = default;
    ErrorHolder(const ErrorHolder&) = delete;
    ErrorHolder& operator=(const ErrorHolder&) = delete;
    ~ErrorHolder() { sd_bus_error_free(&e); }
};

// ---- Writing the settings dictionary -------------------------------------------------------

// "{sv}" -> "sv": what a dictionary entry holds.
std::string EntryContents(std::string_view entry)
{
    // Needs the braces at both ends: "{sa{sv}}" becomes "sa{sv}". An array is opened with the
    // braced form, the entry within it with the bare one.
    return std::string(entry.substr(1, entry.size() - 2));
}

// Opens a container, lets `write` fill it and closes it; the first failure stops the rest.
template <class Write>
int InContainer(sd_bus_message* m, char kind, const char* contents, Write write)
{
    // After a failure the container stays open and the message is of no more use; MethodCall
    // remembers the code and refuses to send it.
    int r = sd_bus_message_open_container(m, kind, contents);
    if (r >= 0) r = write();
    if (r >= 0) r = sd_bus_message_close_container(m);
    return r;
}

// Appends the pairs of a dictionary with string keys, each value written by `write`.
template <class Pairs, class Write>
int AppendDictionary(sd_bus_message* m, const char* entry, const Pairs& pairs, Write write)
{
    // Kept in a variable because the lambda below uses its characters for each entry. Pairs are
    // written in the order they are held, and an empty set still makes a valid empty array.
    const std::string inner = EntryContents(entry);
    return InContainer(m, 'a', entry, [&] {
        int r = 0;
        for (const auto& pair : pairs)
            if (r >= 0)
                r = InContainer(m, 'e', inner.c_str(), [&] {
                    const int k = sd_bus_message_append_basic(m, 's', pair.first.c_str());
                    return k < 0 ? k : write(pair.second);
                });
        return r;
    });
}

// Has one overload for each kind of value, chosen by std::visit. Each overload writes a complete
// variant, type signature included, so the caller only has to have opened the dictionary entry.
struct ValueWriter
{
    sd_bus_message* m;

    // In a variable argument list the bool is promoted to int, which is what sd-bus takes for "b".
    int operator()(bool value) const { return sd_bus_message_append(m, "v", "b", value); }
    int operator()(std::uint32_t value) const { return sd_bus_message_append(m, "v", "u", value); }
    int operator()(const std::string& value) const
    {
        return sd_bus_message_append(m, "v", "s", value.c_str());
    }
    int operator()(const std::vector<std::string>& values) const
    {
        // Built by hand since the number of strings is known only at run time. The variant names
        // its type first, so an empty list still arrives as "as".
        return InContainer(m, 'v', "as", [&] {
            return InContainer(m, 'a', "s", [&] {
                int r = 0;
                for (const std::string& value : values)
                    if (r >= 0) r = sd_bus_message_append_basic(m, 's', value.c_str());
                return r;
            });
        });
    }
    int operator()(const NmStringPairs& pairs) const
    {
        return InContainer(m, 'v', "a{ss}", [&] {
            return AppendDictionary(m, "{ss}", pairs, [&](const std::string& value) {
                return sd_bus_message_append_basic(m, 's', value.c_str());
            });
        });
    }
    int operator()(const std::vector<NmAttributes>& list) const
    {
        return InContainer(m, 'v', "aa{sv}", [&] {
            return InContainer(m, 'a', "a{sv}", [&] {
                int r = 0;
                for (const NmAttributes& attributes : list)
                    if (r >= 0)
                        r = AppendDictionary(m, "{sv}", attributes, [&](const NmScalar& value) {
                            // Sends the scalar back through this object's own overloads, so it
                            // gets its own variant inside the "{sv}" entry.
                            return std::visit([&](const auto& v) { return (*this)(v); }, value);
                        });
                return r;
            });
        });
    }
};

int AppendSettings(sd_bus_message* m, const NmSettings& settings)
{
    // Two dictionaries lie within each other: the outer one maps a setting's name to an "a{sv}",
    // the inner one maps a key to a variant written by ValueWriter.
    return AppendDictionary(m, "{sa{sv}}", settings, [&](const NmSetting& setting) {
        return AppendDictionary(m, "{sv}", setting, [&](const NmValue& value) {
            return std::visit(ValueWriter{m}, value);
        });
    });
}

// ---- Reading it ----------------------------------------------------------------------------

// Reads one basic value; 0 (not found) counts as a failure.
template <class Raw>
int ReadBasic(sd_bus_message* m, char type, Raw& raw)
{
    // For strings and object paths, `raw` ends up pointing into the message, so callers copy the
    // text while the message is alive.
    const int r = sd_bus_message_read_basic(m, type, &raw);
    return r == 0 ? -EBADMSG : r;
}

// Reads every element of the array that starts here with `read`.
template <class Read>
int ReadArray(sd_bus_message* m, const char* contents, Read read)
{
    // at_end gives 0 while elements remain and a positive number after the last. With two elements
    // the loop sees 0, reads, sees 0, reads, sees 1 and leaves. `read` must consume exactly one
    // element each time; consuming none would keep the loop from ending.
    int r = sd_bus_message_enter_container(m, 'a', contents);
    if (r == 0) return -EBADMSG;  // nothing left to enter
    while (r >= 0 && (r = sd_bus_message_at_end(m, false)) == 0) r = read();
    if (r >= 0) r = sd_bus_message_exit_container(m);
    return r;
}

int ReadStrings(sd_bus_message* m, char type, std::vector<std::string>& out)
{
    // The type letter becomes a signature of its own: 's' reads an "as" and 'o' an "ao".
    const char contents[] = {type, '\0'};
    return ReadArray(m, contents, [&] {
        const char* value = nullptr;
        const int r = ReadBasic(m, type, value);
        if (r >= 0) out.emplace_back(value);
        return r;
    });
}

// The dictionary entries that start here, each key read and its value given to `read`.
template <class Read>
int ReadDictionary(sd_bus_message* m, const char* entry, Read read)
{
    // `read` has to take or skip the whole value, because an entry can be left only when all of it
    // has been read.
    const std::string inner = EntryContents(entry);
    return ReadArray(m, entry, [&] {
        int r = sd_bus_message_enter_container(m, 'e', inner.c_str());
        const char* key = nullptr;
        if (r >= 0) r = ReadBasic(m, 's', key);
        if (r >= 0) r = read(std::string(key));
        if (r >= 0) r = sd_bus_message_exit_container(m);
        return r;
    });
}

// Reads the variant that starts here into `out` when its type is one the model has; any other
// is skipped and leaves `out` empty.
template <class Value>
int ReadVariant(sd_bus_message* m, std::optional<Value>& out);

int ReadAttributes(sd_bus_message* m, NmAttributes& out)
{
    return ReadDictionary(m, "{sv}", [&](std::string key) {
        std::optional<NmScalar> value;
        const int r = ReadVariant(m, value);
        // A value of a type the model lacks was skipped without error; its key is dropped along
        // with it.
        if (r >= 0 && value) out.emplace_back(std::move(key), std::move(*value));
        return r;
    });
}

int ReadAttributeDictionaries(sd_bus_message* m, std::vector<NmAttributes>& out)
{
    // The new element is filled in place. If reading it fails it stays in `out`, but ReadWith or
    // ReadVariant then discards the whole list.
    return ReadArray(m, "a{sv}", [&] { return ReadAttributes(m, out.emplace_back()); });
}

// Used with two value types: NmValue for settings and NmScalar for the attributes inside them.
// Reading an NmValue of type "aa{sv}" leads through ReadAttributes back to this template with
// NmScalar, where containers are not accepted, so the nesting ends there.
template <class Value>
int ReadVariant(sd_bus_message* m, std::optional<Value>& out)
{
    const char* contents = nullptr;
    // For a variant, `contents` is the signature of the value inside. It is learned before
    // entering, because entering needs the matching type and skipping must start at the variant
    // itself.
    int r = sd_bus_message_peek_type(m, nullptr, &contents);
    const std::string type = r >= 0 && contents ? contents : "";
    constexpr bool kContainers = std::is_same_v<Value, NmValue>;
    if (type != "b" && type != "u" && type != "s" &&
        !(kContainers && (type == "as" || type == "a{ss}" || type == "aa{sv}")))
        return r < 0 ? r : sd_bus_message_skip(m, "v");
    r = sd_bus_message_enter_container(m, 'v', type.c_str());
    if (r < 0) return r;
    if (type == "b") {
        // sd-bus stores a "b" as an int; a bool here would be too small for what it writes.
        int value = 0;
        if ((r = ReadBasic(m, 'b', value)) >= 0) out = Value(value != 0);
    } else if (type == "u") {
        std::uint32_t value = 0;
        if ((r = ReadBasic(m, 'u', value)) >= 0) out = Value(value);
    } else if (type == "s") {
        const char* value = nullptr;
        if ((r = ReadBasic(m, 's', value)) >= 0) out = Value(std::string(value));
    } else if constexpr (kContainers) {
        if (type == "as") {
            std::vector<std::string> value;
            if ((r = ReadStrings(m, 's', value)) >= 0) out = std::move(value);
        } else if (type == "a{ss}") {
            NmStringPairs value;
            r = ReadDictionary(m, "{ss}", [&](std::string key) {
                const char* text = nullptr;
                const int read = ReadBasic(m, 's', text);
                if (read >= 0) value.emplace_back(std::move(key), text);
                return read;
            });
            if (r >= 0) out = std::move(value);
        } else {
            std::vector<NmAttributes> value;
            if ((r = ReadAttributeDictionaries(m, value)) >= 0) out = std::move(value);
        }
    }
    // Only a successful read leaves the variant. After a failure the code goes up unchanged and
    // the message is read no further here.
    if (r >= 0) r = sd_bus_message_exit_container(m);
    return r;
}

int ReadSettingsDictionary(sd_bus_message* m, NmSettings& out)
{
    return ReadDictionary(m, "{sa{sv}}", [&](std::string name) {
        // The reference into `out` is used only until the inner dictionary ends, before the next
        // emplace_back could move the elements. A setting whose values were all skipped is kept,
        // with nothing in it.
        NmSetting& setting = out.emplace_back(std::move(name), NmSetting{}).second;
        return ReadDictionary(m, "{sv}", [&](std::string key) {
            std::optional<NmValue> value;
            const int r = ReadVariant(m, value);
            if (r >= 0 && value) setting.emplace_back(std::move(key), std::move(*value));
            return r;
        });
    });
}

// A read into `T` of what `read` fills; nothing when it fails.
template <class T, class Read>
std::optional<T> ReadWith(sd_bus_message* m, Read read)
{
    // No message reads as nothing. What a failed read had already filled is dropped with `value`,
    // but the message's read position is not put back. Arguments must therefore be read in the
    // order the message holds them.
    if (!m) return std::nullopt;
    T value{};
    if (read(m, value) < 0) return std::nullopt;
    return value;
}

// Reads the variant that starts here as a property's value; other types are skipped.
int ReadPropertyValue(sd_bus_message* m, PropertyValue& out)
{
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(m, nullptr, &contents);
    if (r < 0) return r;
    if (r == 0 || !contents) return -EBADMSG;
    const std::string type = contents;
    const bool scalar = type == "b" || type == "u" || type == "s" || type == "o";
    const bool list = type == "as" || type == "ao";
    // `out` stays as the caller made it and the call still succeeds, so one property of another
    // type does not spoil the rest.
    if (!scalar && !list) return sd_bus_message_skip(m, "v");
    r = sd_bus_message_enter_container(m, 'v', type.c_str());
    if (r < 0) return r;
    if (type == "b") {
        int value = 0;
        if ((r = ReadBasic(m, 'b', value)) >= 0) out = value != 0;
    } else if (type == "u") {
        std::uint32_t value = 0;
        if ((r = ReadBasic(m, 'u', value)) >= 0) out = value;
    } else if (scalar) {
        const char* value = nullptr;
        // The signature's own letter picks the read: 's' or 'o' here, and for lists the second
        // letter, so "ao" reads elements of type 'o'.
        if ((r = ReadBasic(m, type[0], value)) >= 0) out = std::string(value);
    } else {
        std::vector<std::string> values;
        if ((r = ReadStrings(m, type[1], values)) >= 0) out = std::move(values);
    }
    if (r >= 0) r = sd_bus_message_exit_container(m);
    return r;
}

int ReadChanges(sd_bus_message* m, ChangedProperties& out)
{
    const char* interface = nullptr;
    int r = ReadBasic(m, 's', interface);
    if (r < 0) return r;
    out.interface = interface;
    // Reads the interface name and then the dictionary of new values; whatever follows in the
    // message is left unread.
    return ReadDictionary(m, "{sv}", [&](std::string key) {
        PropertyValue value;
        const int read = ReadPropertyValue(m, value);
        // Unlike the settings readers, this keeps the key even when its value was skipped, so the
        // handler still learns that the property changed.
        if (read >= 0) out.values.emplace_back(std::move(key), std::move(value));
        return read;
    });
}

int OnSignal(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    // sd-bus only lends the message to the callback. The extra reference is the one the wrapper
    // gives up when it goes.
    Message signal(sd_bus_message_ref(m));
    (*static_cast<SignalMatch::Handler*>(userdata))(signal);
    // Zero lets sd-bus offer the message to its other matches too; a positive number would end
    // that.
    return 0;
}

}  // namespace

void Release::operator()(sd_bus* bus) const
{
    // Flushing first matters for Send, which may leave a message in the queue: closing at once
    // would lose it.
    sd_bus_flush_close_unref(bus);
}

void Release::operator()(sd_bus_message* message) const
{
    sd_bus_message_unref(message);
}

void Release::operator()(sd_bus_slot* slot) const
{
    sd_bus_slot_unref(slot);
}

bool BusError::PeerMissing() const
{
    // Compares D-Bus error names, so an error made by LocalError, which has no name, gives false
    // here.
    return name == SD_BUS_ERROR_SERVICE_UNKNOWN || name == SD_BUS_ERROR_NAME_HAS_NO_OWNER ||
           name == SD_BUS_ERROR_NO_SERVER || name == SD_BUS_ERROR_DISCONNECTED;
}

// ---- Message -------------------------------------------------------------------------------

std::string Message::Path() const
{
    // Replies carry no object path, so for them, as for an empty Message, the result is an empty
    // string.
    const char* path = m_ ? sd_bus_message_get_path(m_.get()) : nullptr;
    return path ? path : "";
}

std::optional<std::string> Message::ReadString()
{
    return ReadWith<std::string>(m_.get(), [](sd_bus_message* m, std::string& out) {
        const char* value = nullptr;
        const int r = ReadBasic(m, 's', value);
        if (r >= 0) out = value;
        return r;
    });
}

std::optional<std::string> Message::ReadObjectPath()
{
    return ReadWith<std::string>(m_.get(), [](sd_bus_message* m, std::string& out) {
        const char* value = nullptr;
        const int r = ReadBasic(m, 'o', value);
        if (r >= 0) out = value;
        return r;
    });
}

std::optional<std::uint32_t> Message::ReadUint32()
{
    return ReadWith<std::uint32_t>(
        m_.get(), [](sd_bus_message* m, std::uint32_t& out) { return ReadBasic(m, 'u', out); });
}

std::optional<bool> Message::ReadBool()
{
    return ReadWith<bool>(m_.get(), [](sd_bus_message* m, bool& out) {
        int value = 0;
        const int r = ReadBasic(m, 'b', value);
        out = value != 0;
        return r;
    });
}

std::optional<std::vector<std::string>> Message::ReadObjectPaths()
{
    return ReadWith<std::vector<std::string>>(
        m_.get(),
        [](sd_bus_message* m, std::vector<std::string>& out) { return ReadStrings(m, 'o', out); });
}

std::optional<NmSettings> Message::ReadSettings()
{
    return ReadWith<NmSettings>(m_.get(), ReadSettingsDictionary);
}

std::optional<std::vector<NmAttributes>> Message::ReadAttributeList()
{
    return ReadWith<std::vector<NmAttributes>>(m_.get(), ReadAttributeDictionaries);
}

std::optional<int> Message::ReadUnixFd()
{
    return ReadWith<int>(m_.get(), [](sd_bus_message* m, int& out) {
        int borrowed = -1;
        const int r = ReadBasic(m, 'h', borrowed);
        if (r < 0) return r;
        // The message closes its own copy when it goes.
        out = ::fcntl(borrowed, F_DUPFD_CLOEXEC, 3);
        return out < 0 ? -errno : 0;
    });
}

std::optional<ChangedProperties> Message::ReadChangedProperties()
{
    return ReadWith<ChangedProperties>(m_.get(), ReadChanges);
}

// ---- MethodCall ----------------------------------------------------------------------------

MethodCall::MethodCall(sd_bus* bus, const char* destination, const std::string& path,
                       const char* interface, const char* member)
    : bus_(bus)
{
    sd_bus_message* call = nullptr;
    failure_ =
        sd_bus_message_new_method_call(bus, &call, destination, path.c_str(), interface, member);
    // When the creation failed, the pointer is still null and failure_ is negative, so the
    // argument methods below leave the message alone.
    call_.m_.reset(call);
    if (failure_ > 0) failure_ = 0;
}

MethodCall& MethodCall::Append(int r)
{
    // Keeps the first failure, the one that Call or Send will report; later results do not replace
    // it.
    if (failure_ >= 0 && r < 0) failure_ = r;
    return *this;
}

MethodCall& MethodCall::ObjectPath(std::string_view value)
{
    // A string_view need not end in a NUL, which sd-bus expects, so the text is copied first.
    const std::string path(value);
    return failure_ < 0 ? *this
                        : Append(sd_bus_message_append_basic(call_.m_.get(), 'o', path.c_str()));
}

MethodCall& MethodCall::String(std::string_view value)
{
    const std::string text(value);
    return failure_ < 0 ? *this
                        : Append(sd_bus_message_append_basic(call_.m_.get(), 's', text.c_str()));
}

MethodCall& MethodCall::Bool(bool value)
{
    // For 'b' sd-bus reads an int through the pointer, so the address of a bool would not do.
    const int flag = value ? 1 : 0;
    return failure_ < 0 ? *this : Append(sd_bus_message_append_basic(call_.m_.get(), 'b', &flag));
}

MethodCall& MethodCall::Uint32(std::uint32_t value)
{
    return failure_ < 0 ? *this : Append(sd_bus_message_append_basic(call_.m_.get(), 'u', &value));
}

MethodCall& MethodCall::Uint64(std::uint64_t value)
{
    return failure_ < 0 ? *this : Append(sd_bus_message_append_basic(call_.m_.get(), 't', &value));
}

MethodCall& MethodCall::Settings(const NmSettings& settings)
{
    return failure_ < 0 ? *this : Append(AppendSettings(call_.m_.get(), settings));
}

MethodCall& MethodCall::EmptyDictionary()
{
    // The 0 is the number of entries that follow, so the argument is present but empty.
    return failure_ < 0 ? *this : Append(sd_bus_message_append(call_.m_.get(), "a{sv}", 0));
}

BusResult<Message> MethodCall::Call()
{
    if (failure_ < 0) return BusError{{}, "cannot build the call: " + Errno(failure_)};
    ErrorHolder error;
    sd_bus_message* reply = nullptr;
    // Blocks until the reply comes or the time is up; a timeout of 0 stands for the library's
    // default. An error reply from the peer also gives a negative result, with its name and
    // message in `error`.
    const int r = sd_bus_call(bus_, call_.m_.get(), 0, &error.e, &reply);
    if (r < 0) return CallError(error.e, r);
    return Message(reply);
}

BusStatus MethodCall::Send()
{
    if (failure_ < 0) return BusError{{}, "cannot build the call: " + Errno(failure_)};
    // Marks the call as wanting no reply, so an error on the peer's side is never seen here.
    // Success means only that sd-bus took the message.
    int r = sd_bus_message_set_expect_reply(call_.m_.get(), 0);
    if (r >= 0) r = sd_bus_send(bus_, call_.m_.get(), nullptr);
    if (r < 0) return LocalError(r);
    return std::monostate{};
}

// ---- SignalMatch ---------------------------------------------------------------------------

// ---- Bus -----------------------------------------------------------------------------------

BusResult<Bus> Bus::OpenSystem()
{
    sd_bus* opened = nullptr;
    // Opens a connection of its own, not the shared default one, so closing it in Release disturbs
    // no other user of the bus in this process.
    const int r = sd_bus_open_system(&opened);
    if (r < 0) return LocalError(r);
    Bus bus;
    bus.bus_.reset(opened);
    return bus;
}

MethodCall Bus::Method(const char* destination, const std::string& path, const char* interface,
                       const char* member)
{
    return MethodCall(bus_.get(), destination, path, interface, member);
}

BusResult<Message> Bus::Property(const char* destination, const std::string& path,
                                 const char* interface, const char* name, const char* signature)
{
    ErrorHolder error;
    sd_bus_message* reply = nullptr;
    // The reply is left positioned inside the property's variant, so the caller reads the value
    // itself straight away. A property whose type differs from `signature` is an error.
    const int r = sd_bus_get_property(bus_.get(), destination, path.c_str(), interface, name,
                                      &error.e, &reply, signature);
    if (r < 0) return CallError(error.e, r);
    return Message(reply);
}

std::optional<std::string> Bus::StringProperty(const char* destination, const std::string& path,
                                               const char* interface, const char* name)
{
    auto value = Property(destination, path, interface, name, "s");
    // A failed call and an unreadable value both come out as nothing; whoever needs the reason
    // calls Property.
    return value.ok() ? value.value().ReadString() : std::nullopt;
}

std::optional<std::string> Bus::ObjectPathProperty(const char* destination, const std::string& path,
                                                   const char* interface, const char* name)
{
    auto value = Property(destination, path, interface, name, "o");
    return value.ok() ? value.value().ReadObjectPath() : std::nullopt;
}

std::optional<std::uint32_t> Bus::Uint32Property(const char* destination, const std::string& path,
                                                 const char* interface, const char* name)
{
    auto value = Property(destination, path, interface, name, "u");
    return value.ok() ? value.value().ReadUint32() : std::nullopt;
}

std::optional<bool> Bus::BoolProperty(const char* destination, const std::string& path,
                                      const char* interface, const char* name)
{
    auto value = Property(destination, path, interface, name, "b");
    return value.ok() ? value.value().ReadBool() : std::nullopt;
}

BusResult<std::vector<std::string>> Bus::ObjectPathsProperty(const char* destination,
                                                             const std::string& path,
                                                             const char* interface,
                                                             const char* name)
{
    auto value = Property(destination, path, interface, name, "ao");
    // Passes the error on, so that a caller can tell an empty list from a failed request.
    if (!value.ok()) return value.error();
    auto paths = value.value().ReadObjectPaths();
    if (!paths) return BusError{{}, "bad reply"};
    return std::move(*paths);
}

BusResult<SignalMatch> Bus::MatchSignal(const char* sender, const char* interface,
                                        const char* member, SignalMatch::Handler handler)
{
    SignalMatch match;
    // sd-bus keeps the bare address of the handler. On the heap that address stays the same when
    // the match is moved into the result and on to the caller.
    match.handler_ = std::make_unique<SignalMatch::Handler>(std::move(handler));
    sd_bus_slot* slot = nullptr;
    // The null path places no limit on the object that sends the signal; the handler can ask
    // Message::Path which one it was.
    const int r = sd_bus_match_signal(bus_.get(), &slot, sender, nullptr, interface, member,
                                      OnSignal, match.handler_.get());
    if (r < 0) return LocalError(r);
    match.slot_.reset(slot);
    return match;
}

BusResult<SignalMatch> Bus::MatchSignalAt(const char* sender, const char* path,
                                          const char* interface, const char* member,
                                          SignalMatch::Handler handler)
{
    SignalMatch match;
    match.handler_ = std::make_unique<SignalMatch::Handler>(std::move(handler));
    sd_bus_slot* slot = nullptr;
    // As in MatchSignal, but sd-bus passes on only signals from the object at `path`.
    const int r = sd_bus_match_signal(bus_.get(), &slot, sender, path, interface, member, OnSignal,
                                      match.handler_.get());
    if (r < 0) return LocalError(r);
    match.slot_.reset(slot);
    return match;
}

BusResult<SignalMatch> Bus::MatchRule(const std::string& rule, SignalMatch::Handler handler)
{
    SignalMatch match;
    match.handler_ = std::make_unique<SignalMatch::Handler>(std::move(handler));
    sd_bus_slot* slot = nullptr;
    // Takes a D-Bus match rule as text, for conditions the two methods above have no parameter
    // for. The handler is kept in the same way.
    const int r = sd_bus_add_match(bus_.get(), &slot, rule.c_str(), OnSignal, match.handler_.get());
    if (r < 0) return LocalError(r);
    // The slot holds the registration: releasing it removes the match, so the caller must keep the
    // SignalMatch for as long as it wants signals.
    match.slot_.reset(slot);
    return match;
}

BusStatus Bus::ProcessPending()
{
    int r = 0;
    // A positive result means something was done and more may be waiting; 0 means the queue is
    // empty for now. Signal handlers run inside this loop, on the calling thread.
    while ((r = sd_bus_process(bus_.get(), nullptr)) > 0) {
    }
    if (r < 0) return LocalError(r);
    return std::monostate{};
}

BusStatus Bus::Wait(std::chrono::microseconds timeout)
{
    // Returns when there is something to do or the time has passed, without telling which;
    // ProcessPending does the work afterwards. A count of -1 turns into UINT64_MAX, which sd-bus
    // takes as no limit.
    const int r = sd_bus_wait(bus_.get(), static_cast<std::uint64_t>(timeout.count()));
    if (r < 0) return LocalError(r);
    return std::monostate{};
}

BusResult<bool> Bus::WaitWith(int otherFd)
{
    const int fd = sd_bus_get_fd(bus_.get());
    if (fd < 0) return LocalError(fd);
    // Asked anew for each wait, because the events depend on the connection's state: output is of
    // interest only while something is waiting to be written.
    const int events = sd_bus_get_events(bus_.get());
    if (events < 0) return LocalError(events);
    std::uint64_t until = 0;  // CLOCK_MONOTONIC, in microseconds; UINT64_MAX: none
    int r = sd_bus_get_timeout(bus_.get(), &until);
    if (r < 0) return LocalError(r);
    // A negative time lets poll wait without end, for when sd-bus has no deadline.
    int waitMs = -1;
    if (until != UINT64_MAX) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const std::uint64_t nowUs = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000u +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
        // Rounded up to whole milliseconds: 1500 microseconds left become 2 ms. Rounding down
        // would turn the last 500 into 0 and make the caller spin until the deadline. A deadline
        // already past gives 0, so poll returns at once.
        const std::uint64_t leftMs = until > nowUs ? (until - nowUs + 999u) / 1000u : 0u;
        // poll takes an int, so a longer wait is cut to the largest one; the caller then simply
        // comes round again.
        waitMs = leftMs > INT_MAX ? INT_MAX : static_cast<int>(leftMs);
    }
    pollfd fds[2] = {{fd, static_cast<short>(events), 0}, {otherFd, POLLIN, 0}};
    do {
        r = ::poll(fds, 2, waitMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return LocalError(-errno);
    // True means the other descriptor has data, was hung up or has an error, the last two being
    // reported by poll unasked. False means the bus has work or its deadline came. Both can be
    // ready at once, so the bus should be processed after true as well.
    return (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace ombrix::platform::sdbus
