/*
 * Stores, finds and deletes account passwords in the session's Secret Service by calling libsecret
 * through a table of function pointers filled at run time. The three operations pass one gate
 * first: the table must have loaded, the names must be valid text, and the process-wide session
 * bus connection must be open. They then build an attribute table that says which items are meant,
 * make blocking libsecret calls and turn the resulting GError into a SecretResult. The function
 * table and the bus connection are shared state; a mutex guards the connection, and the table is
 * set up once.
 */
#include "core/platform/secret_store.h"

#include "core/platform/shared_library.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

namespace ombrix::platform {
namespace {

// Both keys appear in the schema and in the attribute tables, and libsecret rejects an attribute
// its schema does not list. Items already saved are found by these keys, so renaming one loses
// them.
constexpr const char* kUserAttribute = "user";
constexpr const char* kServiceAttribute = "service";
constexpr const char* kContentType = "text/plain";

// libsecret and what it brings (GIO, GObject, libmount, libgcrypt, ...) are loaded on first use
// rather than with the program: the login window does not need them to show.
struct SecretLibrary
{
    // decltype takes each pointer's type from the header without evaluating the name, so the
    // program needs no link-time reference to these libraries.
    decltype(&::g_error_free) errorFree = nullptr;
    decltype(&::g_hash_table_unref) hashTableUnref = nullptr;
    decltype(&::g_hash_table_new_full) hashTableNewFull = nullptr;
    decltype(&::g_hash_table_insert) hashTableInsert = nullptr;
    decltype(&::g_hash_table_lookup) hashTableLookup = nullptr;
    decltype(&::g_str_hash) strHash = nullptr;
    decltype(&::g_str_equal) strEqual = nullptr;
    decltype(&::g_free) free = nullptr;
    decltype(&::g_strdup) strdup = nullptr;
    decltype(&::g_strndup) strndup = nullptr;
    decltype(&::g_utf8_validate) utf8Validate = nullptr;
    decltype(&::g_list_free_full) listFreeFull = nullptr;
    decltype(&::g_object_unref) objectUnref = nullptr;
    decltype(&::g_bus_get_sync) busGetSync = nullptr;
    decltype(&::g_dbus_connection_is_closed) connectionIsClosed = nullptr;
    decltype(&::g_dbus_connection_set_exit_on_close) connectionSetExitOnClose = nullptr;
    decltype(&::secret_service_disconnect) serviceDisconnect = nullptr;
    decltype(&::secret_value_new) valueNew = nullptr;
    decltype(&::secret_value_unref) valueUnref = nullptr;
    decltype(&::secret_value_get) valueGet = nullptr;
    decltype(&::secret_password_storev_binary_sync) storeBinary = nullptr;
    decltype(&::secret_password_lookupv_binary_sync) lookupBinary = nullptr;
    decltype(&::secret_password_searchv_sync) search = nullptr;
    decltype(&::secret_password_clearv_sync) clear = nullptr;
    decltype(&::secret_retrievable_get_attributes) retrievableAttributes = nullptr;
};

std::optional<SecretLibrary> LoadSecretLibrary()
{
    // Never unloaded: GLib's types cannot be registered twice.
    std::optional<SecretLibrary> library = LoadFunctionTable<SecretLibrary>(
        "libsecret-1.so.0", [](SecretLibrary& l, SymbolResolver& symbol) {
            // The compiler cannot check a name against its member. Each pair has to match the
            // member's declaration above, or a call goes through the wrong signature.
            symbol("g_error_free", l.errorFree);
            symbol("g_hash_table_unref", l.hashTableUnref);
            symbol("g_hash_table_new_full", l.hashTableNewFull);
            symbol("g_hash_table_insert", l.hashTableInsert);
            symbol("g_hash_table_lookup", l.hashTableLookup);
            symbol("g_str_hash", l.strHash);
            symbol("g_str_equal", l.strEqual);
            symbol("g_free", l.free);
            symbol("g_strdup", l.strdup);
            symbol("g_strndup", l.strndup);
            symbol("g_utf8_validate", l.utf8Validate);
            symbol("g_list_free_full", l.listFreeFull);
            symbol("g_object_unref", l.objectUnref);
            symbol("g_bus_get_sync", l.busGetSync);
            symbol("g_dbus_connection_is_closed", l.connectionIsClosed);
            symbol("g_dbus_connection_set_exit_on_close", l.connectionSetExitOnClose);
            symbol("secret_service_disconnect", l.serviceDisconnect);
            symbol("secret_value_new", l.valueNew);
            symbol("secret_value_unref", l.valueUnref);
            symbol("secret_value_get", l.valueGet);
            symbol("secret_password_storev_binary_sync", l.storeBinary);
            symbol("secret_password_lookupv_binary_sync", l.lookupBinary);
            symbol("secret_password_searchv_sync", l.search);
            symbol("secret_password_clearv_sync", l.clear);
            symbol("secret_retrievable_get_attributes", l.retrievableAttributes);
        });
    return library;
}

// The library, loaded once; nullptr where it cannot be (then the service is unavailable).
const SecretLibrary* Secret()
{
    // Initialised by whichever thread comes first while others wait. A failed load is remembered
    // too, so it is not tried again in this process.
    static const std::optional<SecretLibrary> library = LoadSecretLibrary();
    return library ? &*library : nullptr;
}

const SecretSchema* AccountSchema()
{
    // With SECRET_SCHEMA_NONE the schema's name is part of the match, so another program's item
    // with equal attributes is not found. The entry with a null name ends the attribute list.
    static const SecretSchema schema = {
        kAccountSecretSchema,
        SECRET_SCHEMA_NONE,
        {
            {kUserAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
            {kServiceAttribute, SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// Only made once Secret() has loaded the library.
struct GErrorFree
{
    // unique_ptr skips its deleter for a null pointer, so a call that left no error never gets
    // here.
    void operator()(GError* e) const { Secret()->errorFree(e); }
};
struct HashTableUnref
{
    void operator()(GHashTable* t) const { Secret()->hashTableUnref(t); }
};
struct SecretValueUnref
{
    void operator()(SecretValue* v) const { Secret()->valueUnref(v); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// GIO would otherwise start a bus of its own (dbus-launch) when the session has none.
bool SessionBusConfigured()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // An address that is set is taken as it stands; whether a bus answers there shows only when
    // connecting.
    if (address && address[0] != '\0') return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return false;
    struct stat st
    {
    };
    // A runtime directory of /run/user/1000 gives /run/user/1000/bus, which must exist and be a
    // socket.
    const std::string socket = std::string(runtime) + "/bus";
    return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Guards gBus through the check, the drop and the reconnect. It is released before the libsecret
// operation itself, which may block on a prompt.
std::mutex gBusMutex;
GDBusConnection* gBus = nullptr;  // kept for the whole process, as GIO keeps its own

// The session bus that libsecret will use, with GIO's "end the process when the bus goes"
// turned off: the bus ending must not end the client. A bus that went is dropped with
// libsecret's service object, so a later call connects anew.
bool SessionBusReady()
{
    if (!SessionBusConfigured()) return false;
    const SecretLibrary* l = Secret();
    if (!l) return false;
    const std::lock_guard lock(gBusMutex);
    // GIO hands out the same shared connection for as long as anyone holds it. Both this reference
    // and the one in libsecret's service object must go, or busGetSync could return the closed
    // connection again.
    if (gBus && l->connectionIsClosed(gBus)) {
        l->objectUnref(gBus);
        gBus = nullptr;
        l->serviceDisconnect();
    }
    if (!gBus) {
        GError* raw = nullptr;
        gBus = l->busGetSync(G_BUS_TYPE_SESSION, nullptr, &raw);
        const ErrorPtr error(raw);
        // gBus stays null after a failure, so the next call tries to connect again.
        if (!gBus) return false;
        l->connectionSetExitOnClose(gBus, FALSE);
    }
    return true;
}

// Only once Secret() has loaded the library.
bool IsText(std::string_view text)
{
    // The length is passed because a view need not be terminated. It also makes a zero byte
    // invalid: otherwise strndup would cut such a name short and two different names could mean
    // one item.
    return Secret()->utf8Validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// Builds the match for libsecret: user and service select one account's item, while no user
// selects the service's items for all users.
AttributesPtr Attributes(std::optional<std::string_view> user, std::string_view service)
{
    const SecretLibrary& l = *Secret();
    // The table frees its keys and values with g_free, so even the constant keys are inserted as
    // copies.
    AttributesPtr table(l.hashTableNewFull(l.strHash, l.strEqual, l.free, l.free));
    if (user)
        l.hashTableInsert(table.get(), l.strdup(kUserAttribute),
                          l.strndup(user->data(), user->size()));
    l.hashTableInsert(table.get(), l.strdup(kServiceAttribute),
                      l.strndup(service.data(), service.size()));
    return table;
}

}  // namespace

SecretResult StoreAccountSecret(std::string_view user, std::string_view service,
                                std::string_view label, std::string_view password)
{
    // Attributes are texts on the bus; a name that is not UTF-8 stays out of the keyring.
    if (!Secret() || !IsText(user) || !IsText(service) || !IsText(label) || !SessionBusReady())
        return SecretResult::Unavailable;
    const SecretLibrary& l = *Secret();
    const AttributesPtr attributes = Attributes(user, service);
    // The password goes in as bytes with a length, so unlike the names it need not be UTF-8.
    const SecretValuePtr value(
        l.valueNew(password.data(), static_cast<gssize>(password.size()), kContentType));
    const std::string labelText(label);
    GError* raw = nullptr;
    const gboolean stored =
        l.storeBinary(AccountSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                      labelText.c_str(), value.get(), nullptr, &raw);
    const ErrorPtr error(raw);
    return stored && !error ? SecretResult::Done : SecretResult::Unavailable;
}

SecretResult LookupAccountSecret(std::string_view user, std::string_view service,
                                 std::string& password)
{
    // Cleared before anything can fail, so the caller finds a password only together with Done.
    password.clear();
    if (!Secret() || !IsText(user) || !IsText(service) || !SessionBusReady())
        return SecretResult::Unavailable;
    const SecretLibrary& l = *Secret();
    const AttributesPtr attributes = Attributes(user, service);
    GError* raw = nullptr;
    const SecretValuePtr value(l.lookupBinary(AccountSchema(), attributes.get(), nullptr, &raw));
    const ErrorPtr error(raw);
    // A null value comes back both for a failure and for no match. The error has to be tested
    // first, or a failure would pass for NotFound.
    if (error) return SecretResult::Unavailable;
    if (!value) return SecretResult::NotFound;
    gsize length = 0;
    const gchar* bytes = l.valueGet(value.get(), &length);
    // The bytes belong to `value`, so they are copied out before it is released.
    password.assign(bytes, length);
    return SecretResult::Done;
}

// Searches by service alone, then clears item by item with the full pair, since clearing by
// service would take keepUser's item too. With items for ann and bob, keeping ann clears only bob;
// with nobody to keep, both go.
SecretResult DeleteAccountSecretsExcept(std::string_view service,
                                        std::optional<std::string_view> keepUser)
{
    if (!Secret() || !IsText(service) || !SessionBusReady()) return SecretResult::Unavailable;
    const SecretLibrary& l = *Secret();
    const AttributesPtr attributes = Attributes(std::nullopt, service);
    GError* raw = nullptr;
    // Without SECRET_SEARCH_ALL the search would return one match at most.
    GList* found = l.search(AccountSchema(), attributes.get(), SECRET_SEARCH_ALL, nullptr, &raw);
    ErrorPtr error(raw);
    if (error) {
        l.listFreeFull(found, l.objectUnref);
        return SecretResult::Unavailable;
    }
    SecretResult result = SecretResult::Done;
    for (GList* entry = found; entry; entry = entry->next) {
        // The search's items are SecretRetrievable objects (SECRET_SEARCH_ALL, no unlocking).
        const AttributesPtr itemAttributes(
            l.retrievableAttributes(static_cast<SecretRetrievable*>(entry->data)));
        // Points into itemAttributes, so it is valid only within this pass.
        const auto* user =
            static_cast<const gchar*>(l.hashTableLookup(itemAttributes.get(), kUserAttribute));
        // An item without a user is passed over and does not change the result.
        if (!user || (keepUser && *keepUser == user)) continue;
        const AttributesPtr exact = Attributes(std::string_view(user), service);
        // GLib wants a null error pointer before each call; the previous error, if any, still
        // belongs to `error` until the reset below.
        raw = nullptr;
        l.clear(AccountSchema(), exact.get(), nullptr, &raw);
        error.reset(raw);
        // One failure does not stop the loop: the remaining items are still tried, and the result
        // stays Unavailable. Only the error counts, so an item that has vanished since the search
        // is no failure.
        if (error) result = SecretResult::Unavailable;
    }
    l.listFreeFull(found, l.objectUnref);
    return result;
}

void PrepareSecretService()
{
    // Fills the static table and leaves the bus alone, so this cannot raise an unlock prompt.
    Secret();
}

}  // namespace ombrix::platform
