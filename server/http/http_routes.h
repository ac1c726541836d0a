#pragma once
// What the service answers to one request, independent of the HTTP library that carries it:
// the client-facing pages under /newip/, the address page, the news page and the operator's
// pages. Requests only read the database.

#include "server/storage/database.h"

#include <cstdint>
#include <string>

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
    std::string allow;  // the Allow header of a 405 answer
    std::string file;   // when not empty: send this file's bytes instead of body
    std::uintmax_t fileSize = 0;
};

// The plain-text answer used for every refusal and failure.
HttpReply PlainReply(int status, const char* message);

// True when the request goes to a handler that reads its body (only the identity check does).
bool TakesBody(const std::string& method, const std::string& path);

// Never throws: a failure inside becomes a 500 answer.
HttpReply AnswerRequest(Database& db, const HttpRequest& request);

}  // namespace ombrix::server
