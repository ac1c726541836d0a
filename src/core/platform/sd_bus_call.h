#pragma once
// sd-bus (libsystemd) behind a small C++ surface: owning handles for the bus, its messages and
// signal matches; method calls built argument by argument, containers included; typed reads of
// replies, properties and signals. A signal reaches its match's handler only when its sender is
// the current owner of the name the match expects; the bus keeps those owners from the bus
// driver's NameOwnerChanged. Only this file pair includes sd-bus; a failure comes back as a
// BusError with its text, never as a negative errno.

#include "core/common/value_or_error.h"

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

// The bus driver: its name is its own, nobody else can send as it.
inline constexpr const char* kBusDriver = "org.freedesktop.DBus";
inline constexpr const char* kBusDriverPath = "/org/freedesktop/DBus";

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

template <class T>
using Result = common::ValueOrError<T, BusError>;
using Status = Result<void>;

// A property's value as PropertiesChanged carries it: booleans, numbers (u), strings and
// object paths (s, o), arrays of them (as, ao); any other type is left empty.
using PropertyValue =
    std::variant<std::monostate, bool, std::uint32_t, std::string, std::vector<std::string>>;

struct ChangedProperties
{
    std::string interface;
    std::vector<std::pair<std::string, PropertyValue>> values;
};

// What a read takes from a message: each names a D-Bus type and the C++ value it becomes.
struct String  // s
{
    using Value = std::string;
    static constexpr const char* kSignature = "s";
};
struct ObjectPath  // o
{
    using Value = std::string;
    static constexpr const char* kSignature = "o";
};
struct Uint32  // u
{
    using Value = std::uint32_t;
    static constexpr const char* kSignature = "u";
};
struct Bool  // b
{
    using Value = bool;
    static constexpr const char* kSignature = "b";
};
struct Strings  // as
{
    using Value = std::vector<std::string>;
    static constexpr const char* kSignature = "as";
};
struct ObjectPaths  // ao
{
    using Value = std::vector<std::string>;
    static constexpr const char* kSignature = "ao";
};
// h: a copy of the descriptor, close-on-exec and the caller's to close.
struct UnixFd
{
    using Value = int;
    static constexpr const char* kSignature = "h";
};
// The arguments of org.freedesktop.DBus.Properties.PropertiesChanged (sa{sv}as).
struct PropertyChanges
{
    using Value = ChangedProperties;
    static constexpr const char* kSignature = "sa{sv}as";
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

    // One of the kinds above.
    template <class Kind>
    std::optional<typename Kind::Value> Read();

    // Containers: `kind` is 'a', 'e' (a dictionary's entry), 'r' or 'v', `contents` the type
    // inside ("{sv}" for the entries of an a{sv}). False when the next value is not one.
    bool Enter(char kind, const char* contents);
    // False when the container has not been read to its end.
    bool Exit();
    // Nothing (more) to read in the current container; also when the message cannot be read.
    bool AtEnd();
    // The type inside the variant that comes next; nothing when no variant comes.
    std::optional<std::string> VariantType();
    // Passes over the next value, of type `type`.
    bool Skip(const char* type);
    // Reads it again from its first value. The message is one for all its holders: a signal
    // kept past its handler may have been read meanwhile by another match's.
    bool Rewind();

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
    MethodCall& EmptyDictionary();  // a{sv} without entries
    // Containers, as Message::Enter names them; each Open is closed by one Close.
    MethodCall& Open(char kind, const char* contents);
    MethodCall& Close();
    // Lets `write` add an argument that is made of the pieces above.
    template <class Write>
    MethodCall& Apply(const Write& write)
    {
        write(*this);
        return *this;
    }

    // Sends the call and waits for the reply, at most the bus's default time.
    Result<Message> Call();
    // Sends the call and wants no reply.
    Status Send();

private:
    friend class Bus;
    MethodCall(sd_bus* bus, const char* destination, const std::string& path, const char* interface,
               const char* member);
    MethodCall& Append(int r);

    sd_bus* bus_;
    Message call_;
    int failure_ = 0;
};

// Which signals a match takes: `member` of `interface` sent by the owner of `sender` (a
// well-known name, a unique name or kBusDriver), from the object `path` only when one is given,
// whose first argument is the string `arg0` when one is given. Values contain no quotes.
struct SignalRule
{
    const char* sender;
    const char* path = nullptr;
    const char* interface;
    const char* member;
    const char* arg0 = nullptr;
};

class NameOwners;
struct SignalTarget;

// A subscription to a signal; the handler runs from Bus::ProcessPending while this lives.
class SignalMatch
{
public:
    using Handler = std::function<void(Message& signal)>;

    SignalMatch();
    SignalMatch(SignalMatch&&) noexcept;
    SignalMatch& operator=(SignalMatch&&) noexcept;
    ~SignalMatch();

private:
    friend class Bus;
    std::unique_ptr<SignalTarget> target_;        // where the slot points: stays put on a move
    std::unique_ptr<sd_bus_slot, Release> slot_;  // released first
};

// A connection to a bus; one thread at a time uses it. Its matches go before it does.
class Bus
{
public:
    Bus();
    Bus(Bus&&) noexcept;
    Bus& operator=(Bus&&) noexcept;
    ~Bus();

    static Result<Bus> OpenSystem();

    MethodCall Method(const char* destination, const std::string& path, const char* interface,
                      const char* member);

    // A property's value, ready to be read with the reader of `signature`'s type.
    Result<Message> Property(const char* destination, const std::string& path,
                             const char* interface, const char* name, const char* signature);
    // A property of one of the kinds that Message::Read reads.
    template <class Kind>
    Result<typename Kind::Value> Property(const char* destination, const std::string& path,
                                          const char* interface, const char* name);

    // The signals that `rule` selects, from the current owner of its sender only; the first
    // match of a well-known name starts following that name's owner.
    Result<SignalMatch> Match(const SignalRule& rule, SignalMatch::Handler handler);
    // Handles everything that has arrived, without waiting.
    Status ProcessPending();
    // Handles the next thing that has arrived, without waiting: at most one message reaches
    // the matches' handlers. False when there was nothing to handle; true when there was, and
    // more may be waiting.
    Result<bool> ProcessOne();
    // Waits until something arrives or `timeout` has passed.
    Status Wait(std::chrono::microseconds timeout);
    // Waits until the bus has something to handle or `otherFd` becomes readable; true in the
    // latter case. A bus that has been closed by the other end counts as something to handle:
    // ProcessPending then reports it. `limit` bounds the wait (negative: no bound of its own).
    Result<bool> WaitWith(int otherFd,
                          std::chrono::microseconds limit = std::chrono::microseconds(-1));

private:
    Status Follow(const std::string& name);

    std::unique_ptr<sd_bus, Release> bus_;
    std::unique_ptr<NameOwners> owners_;  // declared after bus_: its matches go first
};

}  // namespace ombrix::platform::sdbus
