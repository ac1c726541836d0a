#pragma once
// sd-bus (libsystemd) behind a small C++ surface: owning handles for the bus, its messages and
// signal matches; method calls built argument by argument; typed reads of replies, properties and
// signals, NetworkManager's settings dictionary included. Only this file pair includes sd-bus; a
// failure comes back as a BusError with its text, never as a negative errno.

#include "core/platform/nm_profile_codec.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

struct sd_bus;
struct sd_bus_message;
struct sd_bus_slot;

namespace ombrix::platform::sdbus {

// Gives back a reference that sd-bus handed out.
struct Release
{
    void operator()(sd_bus* bus) const;  // flushes what is queued, then closes
    void operator()(sd_bus_message* message) const;
    void operator()(sd_bus_slot* slot) const;
};

// Why a bus operation failed.
struct BusError
{
    std::string name;  // the D-Bus error name; empty when the failure was local
    std::string text;  // the peer's words, else the local cause

    // Nobody answers: the peer's name has no owner, or the bus itself is gone.
    bool PeerMissing() const;
};

// A value, or why there is none.
template <class T>
class BusResult
{
public:
    BusResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    BusResult(BusError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    // Only when ok().
    T& value() { return std::get<0>(state_); }
    // Only when !ok().
    const BusError& error() const { return std::get<1>(state_); }

private:
    std::variant<T, BusError> state_;
};
using BusStatus = BusResult<std::monostate>;

// A property's value as PropertiesChanged carries it: booleans, numbers (u), strings and
// object paths (s, o), arrays of them (as, ao); any other type is left empty.
using PropertyValue =
    std::variant<std::monostate, bool, std::uint32_t, std::string, std::vector<std::string>>;

struct ChangedProperties
{
    std::string interface;
    std::vector<std::pair<std::string, PropertyValue>> values;
};

// A received message (a reply, a property's value or a signal), read front to back. A read
// that does not find the type it wants returns nothing.
class Message
{
public:
    Message() = default;
    explicit Message(sd_bus_message* adopted) : m_(adopted) {}  // takes over the reference

    // The object that sent it (for a signal); empty when the message names none.
    std::string Path() const;

    std::optional<std::string> ReadString();
    std::optional<std::string> ReadObjectPath();
    std::optional<std::uint32_t> ReadUint32();
    std::optional<bool> ReadBool();
    std::optional<std::vector<std::string>> ReadObjectPaths();     // ao
    std::optional<NmSettings> ReadSettings();                      // a{sa{sv}}
    std::optional<std::vector<NmAttributes>> ReadAttributeList();  // aa{sv}
    // A unix descriptor (h) as a copy of the caller's own, close-on-exec; the caller closes it.
    std::optional<int> ReadUnixFd();
    // The arguments of org.freedesktop.DBus.Properties.PropertiesChanged (sa{sv}as).
    std::optional<ChangedProperties> ReadChangedProperties();

private:
    friend class MethodCall;
    std::unique_ptr<sd_bus_message, Release> m_;
};

// A method call being built; the first argument that cannot be added fails the call.
class MethodCall
{
public:
    MethodCall& ObjectPath(std::string_view value);
    MethodCall& String(std::string_view value);
    MethodCall& Bool(bool value);
    MethodCall& Uint32(std::uint32_t value);
    MethodCall& Uint64(std::uint64_t value);
    MethodCall& Settings(const NmSettings& settings);  // a{sa{sv}}
    MethodCall& EmptyDictionary();                     // a{sv} without entries

    // Sends the call and waits for the reply, at most the bus's default time.
    BusResult<Message> Call();
    // Sends the call and wants no reply.
    BusStatus Send();

private:
    friend class Bus;
    MethodCall(sd_bus* bus, const char* destination, const std::string& path, const char* interface,
               const char* member);
    MethodCall& Append(int r);

    sd_bus* bus_;
    Message call_;
    int failure_ = 0;
};

// A subscription to a signal; the handler runs from Bus::ProcessPending while this lives.
class SignalMatch
{
public:
    using Handler = std::function<void(Message& signal)>;

private:
    friend class Bus;
    std::unique_ptr<Handler> handler_;  // where the slot points: stays put when this moves
    std::unique_ptr<sd_bus_slot, Release> slot_;  // released first
};

// A connection to a bus; one thread at a time uses it.
class Bus
{
public:
    static BusResult<Bus> OpenSystem();

    MethodCall Method(const char* destination, const std::string& path, const char* interface,
                      const char* member);

    // A property's value, ready to be read with the reader of `signature`'s type.
    BusResult<Message> Property(const char* destination, const std::string& path,
                                const char* interface, const char* name, const char* signature);
    // Typed properties; nothing when the property cannot be read.
    std::optional<std::string> StringProperty(const char* destination, const std::string& path,
                                              const char* interface, const char* name);
    std::optional<std::string> ObjectPathProperty(const char* destination, const std::string& path,
                                                  const char* interface, const char* name);
    std::optional<std::uint32_t> Uint32Property(const char* destination, const std::string& path,
                                                const char* interface, const char* name);
    std::optional<bool> BoolProperty(const char* destination, const std::string& path,
                                     const char* interface, const char* name);
    BusResult<std::vector<std::string>> ObjectPathsProperty(const char* destination,
                                                            const std::string& path,
                                                            const char* interface,
                                                            const char* name);

    // Signals of `member` from `sender` on any of its objects.
    BusResult<SignalMatch> MatchSignal(const char* sender, const char* interface,
                                       const char* member, SignalMatch::Handler handler);
    // Signals of `member` from `sender`'s object `path` only.
    BusResult<SignalMatch> MatchSignalAt(const char* sender, const char* path,
                                         const char* interface, const char* member,
                                         SignalMatch::Handler handler);
    // Messages that a match rule in D-Bus's own syntax selects (arguments included).
    BusResult<SignalMatch> MatchRule(const std::string& rule, SignalMatch::Handler handler);
    // Handles everything that has arrived, without waiting.
    BusStatus ProcessPending();
    // Waits until something arrives or `timeout` has passed.
    BusStatus Wait(std::chrono::microseconds timeout);
    // Waits, without a time limit of its own, until the bus has something to handle or
    // `otherFd` becomes readable; true in the latter case. A bus that has been closed by the
    // other end counts as something to handle: ProcessPending then reports it.
    BusResult<bool> WaitWith(int otherFd);

private:
    std::unique_ptr<sd_bus, Release> bus_;
};

}  // namespace ombrix::platform::sdbus
