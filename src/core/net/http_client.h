#pragma once
// One HTTP exchange with the service: optional form fields, a GET or a form POST, and the whole
// response read into buffers of the caller's size. Every call blocks its thread; the time-outs
// bound how long.

#include "core/net/http_url.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ombrix::net {

enum RequestKind : int
{
    kRequestGet = 1,
    kRequestPost = 2,
    kRequestNone = 3
};

struct HttpOptions
{
    std::chrono::seconds connectTimeout{10};
    std::chrono::seconds totalTimeout{30};
    std::string caFile;     // extra trust anchors for "https" (PEM); empty: the system's store
    std::string userAgent;  // empty: "ombrix"
};

// Initialises the HTTP library; start-up calls it on the main thread before any worker exists
// (an exchange does it itself otherwise).
void InitializeHttp();

// Process-wide defaults, set once at start-up before any exchange.
void SetHttpOptions(HttpOptions options);
HttpOptions CurrentHttpOptions();

class CHttpClient
{
public:
    CHttpClient();
    explicit CHttpClient(HttpOptions options);
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    void AddField(std::string name, std::string value, bool isFile = false);

    // Sends the request: a GET, a form POST, or nothing at all (kRequestNone); any other value
    // counts as a GET. True when the response is ready to be read; false when the host cannot
    // be reached, the request cannot be sent, or the form is larger than a request may carry.
    // Redirects are followed only as MayFollowRedirect allows (redirect_rule.h); the answer to
    // one that is not followed is the response, and it is no data.
    bool Open(std::string_view url, RequestKind kind);

    // The status code of the response that Open ended with; 0 when there is none.
    long StatusCode() const;

    // Reads the response: `body` gets at most `bodyCapacity` bytes of the body, `headers` the
    // status line and header lines, each ended by CR LF, when they fit into `headerCapacity`
    // bytes as UTF-16 text with its terminator. True only when the status is 2xx, the headers
    // fitted, the body is not empty and no transfer error occurred. What was read of a 2xx
    // body stays in `body` either way; the body of any other status is never read.
    bool Read(std::string& headers, std::size_t headerCapacity, std::string& body,
              std::size_t bodyCapacity);

    void Close();

private:
    struct Exchange;

    std::unique_ptr<Exchange> Start(const std::string& url, bool post, long timeoutMs) const;
    static std::optional<std::string> RedirectTarget(Exchange& exchange);

    HttpOptions options_;
    std::vector<FormField> fields_;
    std::unique_ptr<Exchange> exchange_;
    bool opened_ = false;
    long status_ = 0;
};

}  // namespace ombrix::net
