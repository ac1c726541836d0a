#include "core/platform/secret_store.h"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace ombrix::platform {
namespace {

constexpr const char* kUserAttribute = "user";
constexpr const char* kServiceAttribute = "service";
constexpr const char* kContentType = "text/plain";

const SecretSchema* AccountSchema()
{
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

struct GErrorFree
{
    void operator()(GError* e) const { g_error_free(e); }
};
struct HashTableUnref
{
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct SecretValueUnref
{
    void operator()(SecretValue* v) const { secret_value_unref(v); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// GIO would otherwise start a bus of its own (dbus-launch) when the session has none.
bool SessionBusConfigured()
{
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && address[0] != '\0') return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/') return false;
    struct stat st
    {
    };
    const std::string socket = std::string(runtime) + "/bus";
    return ::stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

std::mutex gBusMutex;
GDBusConnection* gBus = nullptr;  // kept for the whole process, as GIO keeps its own

// The session bus that libsecret will use, with GIO's "end the process when the bus goes"
// turned off: the bus ending must not end the client. A bus that went is dropped with
// libsecret's service object, so a later call connects anew.
bool SessionBusReady()
{
    if (!SessionBusConfigured()) return false;
    const std::lock_guard lock(gBusMutex);
    if (gBus && g_dbus_connection_is_closed(gBus)) {
        g_object_unref(gBus);
        gBus = nullptr;
        secret_service_disconnect();
    }
    if (!gBus) {
        GError* raw = nullptr;
        gBus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &raw);
        const ErrorPtr error(raw);
        if (!gBus) return false;
        g_dbus_connection_set_exit_on_close(gBus, FALSE);
    }
    return true;
}

bool IsText(std::string_view text)
{
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

AttributesPtr Attributes(std::optional<std::string_view> user, std::string_view service)
{
    AttributesPtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    if (user)
        g_hash_table_insert(table.get(), g_strdup(kUserAttribute),
                            g_strndup(user->data(), user->size()));
    g_hash_table_insert(table.get(), g_strdup(kServiceAttribute),
                        g_strndup(service.data(), service.size()));
    return table;
}

}  // namespace

SecretResult StoreAccountSecret(std::string_view user, std::string_view service,
                                std::string_view label, std::string_view password)
{
    // Attributes are texts on the bus; a name that is not UTF-8 stays out of the keyring.
    if (!IsText(user) || !IsText(service) || !IsText(label) || !SessionBusReady())
        return SecretResult::Unavailable;
    const AttributesPtr attributes = Attributes(user, service);
    const SecretValuePtr value(
        secret_value_new(password.data(), static_cast<gssize>(password.size()), kContentType));
    const std::string labelText(label);
    GError* raw = nullptr;
    const gboolean stored = secret_password_storev_binary_sync(
        AccountSchema(), attributes.get(), SECRET_COLLECTION_DEFAULT, labelText.c_str(),
        value.get(), nullptr, &raw);
    const ErrorPtr error(raw);
    return stored && !error ? SecretResult::Done : SecretResult::Unavailable;
}

SecretResult LookupAccountSecret(std::string_view user, std::string_view service,
                                 std::string& password)
{
    password.clear();
    if (!IsText(user) || !IsText(service) || !SessionBusReady()) return SecretResult::Unavailable;
    const AttributesPtr attributes = Attributes(user, service);
    GError* raw = nullptr;
    const SecretValuePtr value(
        secret_password_lookupv_binary_sync(AccountSchema(), attributes.get(), nullptr, &raw));
    const ErrorPtr error(raw);
    if (error) return SecretResult::Unavailable;
    if (!value) return SecretResult::NotFound;
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    password.assign(bytes, length);
    return SecretResult::Done;
}

SecretResult DeleteAccountSecretsExcept(std::string_view service,
                                        std::optional<std::string_view> keepUser)
{
    if (!IsText(service) || !SessionBusReady()) return SecretResult::Unavailable;
    const AttributesPtr attributes = Attributes(std::nullopt, service);
    GError* raw = nullptr;
    GList* found = secret_password_searchv_sync(AccountSchema(), attributes.get(),
                                                SECRET_SEARCH_ALL, nullptr, &raw);
    ErrorPtr error(raw);
    if (error) {
        g_list_free_full(found, g_object_unref);
        return SecretResult::Unavailable;
    }
    SecretResult result = SecretResult::Done;
    for (GList* entry = found; entry; entry = entry->next) {
        const AttributesPtr itemAttributes(
            secret_retrievable_get_attributes(SECRET_RETRIEVABLE(entry->data)));
        const auto* user =
            static_cast<const gchar*>(g_hash_table_lookup(itemAttributes.get(), kUserAttribute));
        if (!user || (keepUser && *keepUser == user)) continue;
        const AttributesPtr exact = Attributes(std::string_view(user), service);
        raw = nullptr;
        secret_password_clearv_sync(AccountSchema(), exact.get(), nullptr, &raw);
        error.reset(raw);
        if (error) result = SecretResult::Unavailable;
    }
    g_list_free_full(found, g_object_unref);
    return result;
}

}  // namespace ombrix::platform
