#pragma once
// Where identity checks go between the web service's event loops and the check workers: each
// client address's bucket of checks, then a place on the bounded worker pool; the check itself
// (database and password hash) runs on a worker and hands its reply back. Checks from an address
// that this process has seen log in to the account go ahead of the others, so that a flood of
// guesses against an account does not keep its owner waiting.

#include "server/http/address_buckets.h"
#include "server/http/check_limits.h"
#include "server/http/check_workers.h"
#include "server/http/http_routes.h"
#include "server/storage/database.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>

namespace ombrix::server {

class CheckDispatch
{
public:
    // db must outlive the dispatch.
    CheckDispatch(Database& db, const CheckLimits& limits);

    // Takes a check from address (a ClientAddressKey) and a place on the workers, then calls
    // suspend and hands the check to a worker, where done gets its reply. Returns nullopt then,
    // else the refusal to send at once (429 or 503) without calling either.
    std::optional<HttpReply> Start(IdentityRequest request, std::string address,
                                   const std::function<void()>& suspend,
                                   std::function<void(HttpReply)> done);

    // Finishes the checks started so far; later ones are refused with 503.
    void Stop();

private:
    bool KnownLogin(const std::string& key) const;
    void RememberLogin(const std::string& key);

    Database& db_;
    const CheckLimits limits_;
    AddressBuckets buckets_;
    CheckWorkers workers_;
    mutable std::mutex knownMutex_;
    std::unordered_set<std::string> known_;  // account name and address of logins seen
};

}  // namespace ombrix::server
