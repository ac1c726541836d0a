#include "core/account/account_store.h"

#include "core/account/crypt_string.h"
#include "core/common/hex.h"
#include "core/common/messages.h"
#include "core/platform/registry_store.h"
#include "core/platform/secret_store.h"
#include "core/service/build_settings.h"

#include <optional>

namespace ombrix::account {
namespace {

constexpr std::size_t kStoredPasswordCapacity = 256;

bool IsLowerHex(std::string_view text)
{
    if (text.empty() || text.size() % 2 != 0) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string UpToZero(std::string text)
{
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

std::string CutPassword(std::string password)
{
    password = UpToZero(std::move(password));
    if (password.size() > kAccountFieldCapacity - 1) password.resize(kAccountFieldCapacity - 1);
    return password;
}

// The keyring item belongs to the account at this service: another ServiceBase is another
// account.
std::string ServiceAddress()
{
    return service::CurrentBuildSettings().serviceBase;
}

// "value2" as earlier builds and the fallback write it: RC4 cipher text in lowercase hex, or a
// plain password of a build older still.
std::string PasswordFromValue2(const std::string& stored)
{
    std::string plain = stored;
    if (IsLowerHex(stored)) {
        const CCryptString cipher;
        if (!cipher.DecryptBytes(plain, kStoredPasswordCapacity, *common::FromHex(stored),
                                 service::CurrentBuildSettings().cipherPassPhrase))
            plain.clear();
    }
    return CutPassword(std::move(plain));
}

std::optional<std::string> Value2FromPassword(std::string_view password)
{
    std::string cipherText;
    if (!password.empty()) {
        const CCryptString cipher;
        if (!cipher.EncryptBytes(cipherText, password.size(), password,
                                 service::CurrentBuildSettings().cipherPassPhrase))
            return std::nullopt;
    }
    return common::ToHex(cipherText);
}

}  // namespace

SavedAccount CAccountStore::Load() const
{
    SavedAccount account;
    // The shared lock keeps a Save from changing the pair between the two reads below.
    const auto key = platform::RegistryKey::Open(kAccountKey, platform::RegistryKey::Access::Read);
    if (!key) return account;

    const auto name = key->Value(kUserNameValue);
    if (name && !name->empty() && name->size() <= kAccountFieldCapacity) {
        account.userName = UpToZero(*name);
        account.userNameRead = true;
    }

    if (key->Value(kPasswordStoreValue) == kSecretServiceStore) {
        std::string password;
        if (account.userNameRead &&
            platform::LookupAccountSecret(account.userName, ServiceAddress(), password) ==
                platform::SecretResult::Done &&
            !password.empty()) {
            account.password = CutPassword(std::move(password));
            account.passwordRead = true;
        }
        return account;
    }

    const auto stored = key->Value(kPasswordValue);
    if (!stored || stored->empty() || stored->size() > kStoredPasswordCapacity) return account;
    account.password = PasswordFromValue2(*stored);
    account.passwordRead = true;
    return account;
}

bool CAccountStore::Save(std::string_view userName, std::string_view password,
                         PasswordPlace* place) const
{
    // The exclusive lock is held from the keyring to the file and the clean-up, so two saves
    // cannot interleave their steps.
    auto key = platform::RegistryKey::Open(kAccountKey, platform::RegistryKey::Access::Write);
    if (!key) return false;
    const std::string service = ServiceAddress();

    // The keyring item first, the file second: until the file names the new user, readers keep
    // finding the old user's item, which stays until after the file is replaced.
    PasswordPlace where = PasswordPlace::None;
    std::string value2;
    if (!password.empty()) {
        const std::string label = std::string(common::kSavedPasswordLabel) + std::string(userName);
        if (platform::StoreAccountSecret(userName, service, label, password) ==
            platform::SecretResult::Done) {
            where = PasswordPlace::SecretService;
        } else {
            const auto cipherText = Value2FromPassword(password);
            if (!cipherText) return false;
            value2 = *cipherText;
            where = PasswordPlace::Value2;
        }
    }

    std::string nameBytes(userName);
    nameBytes.push_back('\0');
    key->Set(kUserNameValue, nameBytes);
    key->Set(kPasswordValue, value2);
    if (where == PasswordPlace::SecretService)
        key->Set(kPasswordStoreValue, kSecretServiceStore);
    else
        key->Remove(kPasswordStoreValue);
    if (!key->Commit()) return false;

    // Items of other users (an earlier account, a save that was killed) would keep their
    // passwords in the keyring for nothing. Without a keyring there is nothing to delete.
    if (where == PasswordPlace::SecretService)
        platform::DeleteAccountSecretsExcept(service, userName);
    else
        platform::DeleteAccountSecretsExcept(service, std::nullopt);
    if (place) *place = where;
    return true;
}

}  // namespace ombrix::account
