#pragma once
// A login result's nine values as one value a test can compare and print.

#include "core/service/login_result.h"

#include <string>
#include <tuple>

namespace ombrix::test {

using LoginFields =
    std::tuple<std::string, std::string, std::string, std::string, std::string, int, int, int, int>;

// User name, password, validity, balance, service name, tier, line group, already online,
// expired.
inline LoginFields FieldsOf(const service::LoginResult& r)
{
    return {r.userName,    r.password,  r.validity,      r.balance, r.serviceName,
            r.serviceTier, r.lineGroup, r.alreadyOnline, r.expired};
}

}  // namespace ombrix::test
