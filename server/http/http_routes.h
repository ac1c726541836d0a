#pragma once
// What the service answers to one request, independent of the HTTP library that carries it:
// the client-facing pages under /newip/, the address page, the news page and the operator's
// pages. The identity check is answered in two steps, its form here and its check on the check
// workers (check_dispatch.h); every other request only reads the database.

#include "server/http/identity_check.h"
#include "server/http/list_page_cache.h"
#include "server/storage/database.h"

#include <cstdint>
#include <string>
#include <variant>

namespace ombrix::server {

inline constexpr std::size_t kMaxRequestBodyBytes = 8192;

struct HttpRequest
{
    std::string method;
    std::string path;    // decoded, without the query
    std::string sortId;  // the SortID query value, empty when absent
    std::string body;
    std::string remoteAddress;
};

struct HttpReply
{
    int status = 200;
    std::string contentType;
    std::string body;
    std::string allow;            // the Allow header of a 405 answer
    std::int64_t retryAfter = 0;  // > 0: the Retry-After header of a 429 or 503 answer, seconds
    std::string file;             // when not empty: send this file's bytes instead of body
    std::uintmax_t fileSize = 0;
};

// The plain-text answer used for every refusal and failure.
HttpReply PlainReply(int status, const char* message);

// True when the request goes to a handler that reads its body (only the identity check does).
bool TakesBody(const std::string& method, const std::string& path);

// True for the identity check (a POST of its page).
bool IsIdentityCheck(const HttpRequest& request);

// The identity check's fields, or the refusal of a malformed form.
std::variant<IdentityRequest, HttpReply> ReadIdentityForm(const HttpRequest& request);

// The answer to an identity check: the reply in GBK, 429 with Retry-After when throttled, 503
// with Retry-After when the database did not answer in time, else 500.
HttpReply IdentityCheckReply(const IdentityAnswer& answer);

// How long a client is asked to wait while the database does not answer.
inline constexpr std::int64_t kUnavailableRetryAfterSeconds = 10;

// 503 with Retry-After: the database did not answer (in time) or stayed busy; the same
// request may well succeed a little later.
HttpReply UnavailableReply();

// The refusals of a check that is not started: too many from one address, or no room on the
// check workers.
HttpReply TooManyChecksReply(std::int64_t retryAfterSeconds);
HttpReply ChecksBusyReply();

// Every request but the identity check; the line list and its marker come from `lists`. Never
// throws: a failure inside becomes a 500 answer.
HttpReply AnswerRequest(Database& db, ListPageCache& lists, const HttpRequest& request);

}  // namespace ombrix::server
