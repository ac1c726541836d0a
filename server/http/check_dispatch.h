#pragma once
// Where identity checks go between the web service's event loops and the check workers: each
// client address's bucket of checks, then a place on the bounded worker pool; the check itself
// (database and password hash) runs on a worker and hands its reply back.

#include "server/http/address_buckets.h"
#include "server/http/check_limits.h"
#include "server/http/check_workers.h"
#include "server/http/http_routes.h"
#include "server/storage/database.h"

#include <functional>
#include <optional>
#include <string>

namespace ombrix::server {

class CheckDispatch
{
public:
    // db must outlive the dispatch.
    CheckDispatch(Database& db, const CheckLimits& limits);

    // Takes a check from address (a ClientAddressKey) and a place on the workers: nullopt when
    // the check may start, else the refusal to send at once (429 or 503). Every nullopt must be
    // followed by Start().
    std::optional<HttpReply> Admit(const std::string& address);

    // Runs the admitted check on a worker; done gets its reply there.
    void Start(IdentityRequest request, std::string address, std::function<void(HttpReply)> done);

    // Finishes the checks started so far; later ones are refused with 503.
    void Stop();

private:
    Database& db_;
    const CheckLimits limits_;
    AddressBuckets buckets_;
    CheckWorkers workers_;
};

}  // namespace ombrix::server
