#include "core/account/account_store.h"

#include "core/account/crypt_string.h"
#include "core/common/hex.h"
#include "core/platform/registry_store.h"
#include "core/service/build_settings.h"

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

}  // namespace

bool CAccountStore::LoadUserName(std::string& userName) const
{
    std::string raw;
    const std::size_t n =
        platform::ReadRegistryValue(raw, kAccountFieldCapacity, kAccountKey, "value1");
    userName = UpToZero(std::move(raw));
    return n > 0;
}

bool CAccountStore::LoadPassword(std::string& password) const
{
    password.clear();
    std::string stored;
    const std::size_t n =
        platform::ReadRegistryValue(stored, kStoredPasswordCapacity, kAccountKey, "value2");
    if (n == 0) return false;
    std::string plain = stored;
    if (IsLowerHex(stored)) {
        const CCryptString cipher;
        if (!cipher.DecryptBytes(plain, kStoredPasswordCapacity, *common::FromHex(stored),
                                 service::CurrentBuildSettings().cipherPassPhrase))
            plain.clear();
    }
    plain = UpToZero(std::move(plain));
    if (plain.size() > kAccountFieldCapacity - 1) plain.resize(kAccountFieldCapacity - 1);
    password = std::move(plain);
    return true;
}

bool CAccountStore::SaveUserName(std::string_view userName) const
{
    std::string bytes(userName);
    bytes.push_back('\0');
    return platform::WriteRegistryValue(kAccountKey, "value1", bytes);
}

bool CAccountStore::SavePassword(std::string_view password) const
{
    std::string cipherText;
    if (!password.empty()) {
        const CCryptString cipher;
        if (!cipher.EncryptBytes(cipherText, password.size(), password,
                                 service::CurrentBuildSettings().cipherPassPhrase))
            return false;
    }
    return platform::WriteRegistryValue(kAccountKey, "value2", common::ToHex(cipherText));
}

}  // namespace ombrix::account
