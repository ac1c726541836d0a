#include "core/platform/sd_bus_call.h"

#include "core/common/trace.h"

#include <fcntl.h>
#include <poll.h>
#include <systemd/sd-bus.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <system_error>

namespace ombrix::platform::sdbus {
namespace {

std::string Errno(int r)
{
    // sd-bus hands back errno values negated, so -ENOENT must become ENOENT before its text is
    // looked up.
    return std::error_code(-r, std::generic_category()).message();
}

common::Unexpected<BusError> LocalError(int r)
{
    return common::Unexpected(BusError{{}, Errno(r)});
}

// The error a failed call left; the errno's words when the peer named none.
common::Unexpected<BusError> CallError(const sd_bus_error& error, int r)
{
    BusError result;
    result.name = error.name ? error.name : "";
    if (result.name.empty())
        result.text = Errno(r);
    else
        result.text = error.message ? error.message : result.name;
    return common::Unexpected(std::move(result));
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

// ---- Reading ------------------------------------------------------------------------------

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

int ReadText(sd_bus_message* m, char type, std::string& out)
{
    const char* value = nullptr;
    const int r = ReadBasic(m, type, value);
    if (r >= 0) out = value;
    return r;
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
        std::string value;
        if ((r = ReadText(m, type[0], value)) >= 0) out = std::move(value);
    } else {
        std::vector<std::string> values;
        if ((r = ReadStrings(m, type[1], values)) >= 0) out = std::move(values);
    }
    if (r >= 0) r = sd_bus_message_exit_container(m);
    return r;
}

int ReadChanges(sd_bus_message* m, ChangedProperties& out)
{
    int r = ReadText(m, 's', out.interface);
    if (r < 0) return r;
    r = ReadArray(m, "{sv}", [&] {
        std::string key;
        PropertyValue value;
        int read = sd_bus_message_enter_container(m, 'e', "sv");
        if (read >= 0) read = ReadText(m, 's', key);
        if (read >= 0) read = ReadPropertyValue(m, value);
        if (read >= 0) read = sd_bus_message_exit_container(m);
        if (read >= 0) out.values.emplace_back(std::move(key), std::move(value));
        return read;
    });
    return r;  // the invalidated names (as) are not needed
}

// How each kind is read.
int ReadKind(sd_bus_message* m, String, std::string& out)
{
    return ReadText(m, 's', out);
}
int ReadKind(sd_bus_message* m, ObjectPath, std::string& out)
{
    return ReadText(m, 'o', out);
}
int ReadKind(sd_bus_message* m, Uint32, std::uint32_t& out)
{
    return ReadBasic(m, 'u', out);
}
int ReadKind(sd_bus_message* m, Bool, bool& out)
{
    int value = 0;
    const int r = ReadBasic(m, 'b', value);
    out = value != 0;
    return r;
}
int ReadKind(sd_bus_message* m, Strings, std::vector<std::string>& out)
{
    return ReadStrings(m, 's', out);
}
int ReadKind(sd_bus_message* m, ObjectPaths, std::vector<std::string>& out)
{
    return ReadStrings(m, 'o', out);
}
int ReadKind(sd_bus_message* m, UnixFd, int& out)
{
    int borrowed = -1;
    const int r = ReadBasic(m, 'h', borrowed);
    if (r < 0) return r;
    // The message closes its own copy when it goes.
    out = ::fcntl(borrowed, F_DUPFD_CLOEXEC, 3);
    return out < 0 ? -errno : 0;
}
int ReadKind(sd_bus_message* m, PropertyChanges, ChangedProperties& out)
{
    return ReadChanges(m, out);
}

// ---- Whose signals are taken ---------------------------------------------------------------

std::string MatchText(const SignalRule& rule)
{
    std::string text = "type='signal',sender='" + std::string(rule.sender) + "'";
    if (rule.path) text += ",path='" + std::string(rule.path) + "'";
    text += ",interface='" + std::string(rule.interface) + "',member='" + rule.member + "'";
    if (rule.arg0) text += ",arg0='" + std::string(rule.arg0) + "'";
    return text;
}

bool IsUniqueName(std::string_view name)
{
    return !name.empty() && name.front() == ':';
}

}  // namespace

// The current owner of each well-known name that a match expects; a unique name and the bus
// driver are their own owners. Kept by the driver's NameOwnerChanged, through a match of its own.
class NameOwners
{
public:
    // Empty: the name has no owner (or is not followed).
    std::string OwnerOf(const std::string& name) const
    {
        if (name == kBusDriver || IsUniqueName(name)) return name;
        const auto it = owners_.find(name);
        return it == owners_.end() ? std::string() : it->second;
    }

    bool Follows(const std::string& name) const
    {
        return name == kBusDriver || IsUniqueName(name) || owners_.count(name) != 0;
    }

    void Set(const std::string& name, std::string owner) { owners_[name] = std::move(owner); }

    std::vector<SignalMatch> changes;  // one per followed name

private:
    std::map<std::string, std::string> owners_;  // well-known name -> unique name; "": none
};

// What a match's slot points at: the handler, the name whose owner alone is heard, and where
// that owner is kept.
struct SignalTarget
{
    SignalMatch::Handler handler;
    std::string sender;
    const NameOwners* owners = nullptr;
};

namespace {

void TraceIgnored(sd_bus_message* m, const char* sender, const SignalTarget& target,
                  const std::string& owner)
{
    if (!common::TraceEnabled()) return;
    const auto text = [](const char* value) { return std::string(value ? value : "?"); };
    std::string why;
    if (owner.empty())
        why = ": " + target.sender + " has no owner";
    else if (owner == target.sender)
        why = ", not from " + owner;
    else
        why = ", not from " + target.sender + "'s owner " + owner;
    common::Trace("system bus: ignored " + text(sd_bus_message_get_interface(m)) + "." +
                  text(sd_bus_message_get_member(m)) + " on " + text(sd_bus_message_get_path(m)) +
                  " from " + text(sender) + why + "\n");
}

// Every signal of every match comes through here: only the current owner of the name the
// match expects is heard.
int OnSignal(sd_bus_message* m, void* userdata, sd_bus_error*)
{
    const auto& target = *static_cast<const SignalTarget*>(userdata);
    const char* sender = sd_bus_message_get_sender(m);
    const std::string owner = target.owners->OwnerOf(target.sender);
    if (!sender || owner.empty() || owner != sender) {
        TraceIgnored(m, sender, target, owner);
        return 0;
    }
    Message signal(sd_bus_message_ref(m));
    target.handler(signal);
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

template <class Kind>
std::optional<typename Kind::Value> Message::Read()
{
    if (!m_) return std::nullopt;
    typename Kind::Value value{};
    if (ReadKind(m_.get(), Kind{}, value) < 0) return std::nullopt;
    return value;
}

template std::optional<std::string> Message::Read<String>();
template std::optional<std::string> Message::Read<ObjectPath>();
template std::optional<std::uint32_t> Message::Read<Uint32>();
template std::optional<bool> Message::Read<Bool>();
template std::optional<std::vector<std::string>> Message::Read<Strings>();
template std::optional<std::vector<std::string>> Message::Read<ObjectPaths>();
template std::optional<int> Message::Read<UnixFd>();
template std::optional<ChangedProperties> Message::Read<PropertyChanges>();

bool Message::Enter(char kind, const char* contents)
{
    return m_ && sd_bus_message_enter_container(m_.get(), kind, contents) > 0;
}

bool Message::Rewind()
{
    return m_ && sd_bus_message_rewind(m_.get(), 1) >= 0;
}

bool Message::Exit()
{
    return m_ && sd_bus_message_exit_container(m_.get()) >= 0;
}

bool Message::AtEnd()
{
    return !m_ || sd_bus_message_at_end(m_.get(), false) != 0;
}

std::optional<std::string> Message::VariantType()
{
    char type = 0;
    const char* contents = nullptr;
    if (!m_ || sd_bus_message_peek_type(m_.get(), &type, &contents) <= 0 || type != 'v' ||
        !contents)
        return std::nullopt;
    return std::string(contents);
}

bool Message::Skip(const char* type)
{
    return m_ && sd_bus_message_skip(m_.get(), type) >= 0;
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

MethodCall& MethodCall::Open(char kind, const char* contents)
{
    return failure_ < 0 ? *this
                        : Append(sd_bus_message_open_container(call_.m_.get(), kind, contents));
}

MethodCall& MethodCall::Close()
{
    return failure_ < 0 ? *this : Append(sd_bus_message_close_container(call_.m_.get()));
}

MethodCall& MethodCall::EmptyDictionary()
{
    // The 0 is the number of entries that follow, so the argument is present but empty.
    return failure_ < 0 ? *this : Append(sd_bus_message_append(call_.m_.get(), "a{sv}", 0));
}

Result<Message> MethodCall::Call()
{
    if (failure_ < 0)
        return common::Unexpected(BusError{{}, "cannot build the call: " + Errno(failure_)});
    ErrorHolder error;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_call(bus_, call_.m_.get(), 0, &error.e, &reply);
    if (r < 0) return CallError(error.e, r);
    return Message(reply);
}

Status MethodCall::Send()
{
    if (failure_ < 0)
        return common::Unexpected(BusError{{}, "cannot build the call: " + Errno(failure_)});
    int r = sd_bus_message_set_expect_reply(call_.m_.get(), 0);
    if (r >= 0) r = sd_bus_send(bus_, call_.m_.get(), nullptr);
    if (r < 0) return LocalError(r);
    return {};
}

// ---- SignalMatch ---------------------------------------------------------------------------

SignalMatch::SignalMatch() = default;
SignalMatch::SignalMatch(SignalMatch&&) noexcept = default;
SignalMatch& SignalMatch::operator=(SignalMatch&&) noexcept = default;
SignalMatch::~SignalMatch() = default;

// ---- Bus -----------------------------------------------------------------------------------

Bus::Bus() : owners_(std::make_unique<NameOwners>()) {}
Bus::Bus(Bus&&) noexcept = default;
Bus& Bus::operator=(Bus&&) noexcept = default;
Bus::~Bus() = default;

Result<Bus> Bus::OpenSystem()
{
    sd_bus* opened = nullptr;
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

Result<Message> Bus::Property(const char* destination, const std::string& path,
                              const char* interface, const char* name, const char* signature)
{
    ErrorHolder error;
    sd_bus_message* reply = nullptr;
    const int r = sd_bus_get_property(bus_.get(), destination, path.c_str(), interface, name,
                                      &error.e, &reply, signature);
    if (r < 0) return CallError(error.e, r);
    return Message(reply);
}

template <class Kind>
Result<typename Kind::Value> Bus::Property(const char* destination, const std::string& path,
                                           const char* interface, const char* name)
{
    auto reply = Property(destination, path, interface, name, Kind::kSignature);
    if (!reply) return common::Unexpected(reply.error());
    auto value = reply->template Read<Kind>();
    if (!value)
        return common::Unexpected(BusError{{}, std::string("bad value of the property ") + name});
    return std::move(*value);
}

template Result<std::string> Bus::Property<String>(const char*, const std::string&, const char*,
                                                   const char*);
template Result<std::string> Bus::Property<ObjectPath>(const char*, const std::string&, const char*,
                                                       const char*);
template Result<std::uint32_t> Bus::Property<Uint32>(const char*, const std::string&, const char*,
                                                     const char*);
template Result<bool> Bus::Property<Bool>(const char*, const std::string&, const char*,
                                          const char*);
template Result<std::vector<std::string>> Bus::Property<Strings>(const char*, const std::string&,
                                                                 const char*, const char*);
template Result<std::vector<std::string>> Bus::Property<ObjectPaths>(const char*,
                                                                     const std::string&,
                                                                     const char*, const char*);

Result<SignalMatch> Bus::Match(const SignalRule& rule, SignalMatch::Handler handler)
{
    if (!owners_->Follows(rule.sender))
        if (Status followed = Follow(rule.sender); !followed)
            return common::Unexpected(followed.error());
    SignalMatch match;
    match.target_.reset(new SignalTarget{std::move(handler), rule.sender, owners_.get()});
    sd_bus_slot* slot = nullptr;
    const int r =
        sd_bus_add_match(bus_.get(), &slot, MatchText(rule).c_str(), OnSignal, match.target_.get());
    if (r < 0) return LocalError(r);
    match.slot_.reset(slot);
    return match;
}

// The owner is asked for once the match of its changes is in place, so that no change is
// missed: changes that came before the answer are handled after it and end where it stands.
Status Bus::Follow(const std::string& name)
{
    owners_->Set(name, {});
    NameOwners* owners = owners_.get();
    auto changes = Match({.sender = kBusDriver,
                          .path = kBusDriverPath,
                          .interface = kBusDriver,
                          .member = "NameOwnerChanged",
                          .arg0 = name.c_str()},
                         [owners, name](Message& signal) {
                             const auto changed = signal.Read<String>();
                             const auto oldOwner = changed ? signal.Read<String>() : std::nullopt;
                             const auto newOwner = oldOwner ? signal.Read<String>() : std::nullopt;
                             if (newOwner && *changed == name) owners->Set(name, *newOwner);
                         });
    if (!changes) return common::Unexpected(changes.error());
    owners_->changes.push_back(std::move(*changes));
    auto owner = Method(kBusDriver, kBusDriverPath, kBusDriver, "GetNameOwner").String(name).Call();
    if (owner) {
        owners_->Set(name, owner->Read<String>().value_or(""));
    } else if (owner.error().name != SD_BUS_ERROR_NAME_HAS_NO_OWNER) {
        return common::Unexpected(owner.error());
    }
    return {};
}

Status Bus::ProcessPending()
{
    int r = 0;
    while ((r = sd_bus_process(bus_.get(), nullptr)) > 0) {
    }
    if (r < 0) return LocalError(r);
    return {};
}

Result<bool> Bus::ProcessOne()
{
    const int r = sd_bus_process(bus_.get(), nullptr);
    if (r < 0) return LocalError(r);
    return r > 0;
}

Status Bus::Wait(std::chrono::microseconds timeout)
{
    const int r = sd_bus_wait(bus_.get(), static_cast<std::uint64_t>(timeout.count()));
    if (r < 0) return LocalError(r);
    return {};
}

Result<bool> Bus::WaitWith(int otherFd, std::chrono::microseconds limit)
{
    const int fd = sd_bus_get_fd(bus_.get());
    if (fd < 0) return LocalError(fd);
    const int events = sd_bus_get_events(bus_.get());
    if (events < 0) return LocalError(events);
    std::uint64_t until = 0;  // CLOCK_MONOTONIC, in microseconds; UINT64_MAX: none
    int r = sd_bus_get_timeout(bus_.get(), &until);
    if (r < 0) return LocalError(r);
    int waitMs = -1;
    if (until != UINT64_MAX) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const std::uint64_t nowUs = static_cast<std::uint64_t>(now.tv_sec) * 1'000'000u +
                                    static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
        const std::uint64_t leftMs = until > nowUs ? (until - nowUs + 999u) / 1000u : 0u;
        waitMs = leftMs > INT_MAX ? INT_MAX : static_cast<int>(leftMs);
    }
    if (limit.count() >= 0) {
        const auto limitMs = (limit.count() + 999) / 1000;
        const int bounded = limitMs > INT_MAX ? INT_MAX : static_cast<int>(limitMs);
        waitMs = waitMs < 0 ? bounded : std::min(waitMs, bounded);
    }
    pollfd fds[2] = {{fd, static_cast<short>(events), 0}, {otherFd, POLLIN, 0}};
    do {
        r = ::poll(fds, 2, waitMs);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return LocalError(-errno);
    return (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

}  // namespace ombrix::platform::sdbus
