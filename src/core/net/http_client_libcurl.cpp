#include "core/net/http_client.h"

#include "core/common/text.h"
#include "core/net/redirect_rule.h"
#include "core/platform/shared_library.h"
#include "core/platform/text_codec.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace ombrix::net {
namespace {

constexpr std::size_t kMaxBodyUtf16 = 24575;
constexpr std::size_t kMaxBodyUtf8 = 49151;
// The body of a redirect is read only to learn its target; one longer than this is no redirect.
constexpr std::size_t kMaxRedirectBody = 64 * 1024;

std::mutex g_optionsMutex;
HttpOptions g_options;

// libcurl and the libraries it brings (OpenSSL, GnuTLS, Kerberos, LDAP, libssh2, ... 25 of them)
// are loaded with the first request rather than with the program: a program starts without them,
// and the desktop client makes its first request on a thread of its own while its first window
// is built.
struct CurlLibrary
{
    bool loaded = false;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_pause) easy_pause = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_cleanup) url_cleanup = nullptr;
    decltype(&::curl_url_get) url_get = nullptr;
    decltype(&::curl_url_set) url_set = nullptr;
};

CurlLibrary LoadCurlLibrary()
{
    CurlLibrary l;
    void* handle = platform::LoadLibraryForGood("libcurl.so.4");
    if (!handle) return l;
    l.loaded = platform::ResolveSymbol(handle, "curl_easy_cleanup", l.easy_cleanup) &&
               platform::ResolveSymbol(handle, "curl_easy_getinfo", l.easy_getinfo) &&
               platform::ResolveSymbol(handle, "curl_easy_init", l.easy_init) &&
               platform::ResolveSymbol(handle, "curl_easy_pause", l.easy_pause) &&
               platform::ResolveSymbol(handle, "curl_easy_setopt", l.easy_setopt) &&
               platform::ResolveSymbol(handle, "curl_free", l.free) &&
               platform::ResolveSymbol(handle, "curl_global_init", l.global_init) &&
               platform::ResolveSymbol(handle, "curl_multi_add_handle", l.multi_add_handle) &&
               platform::ResolveSymbol(handle, "curl_multi_cleanup", l.multi_cleanup) &&
               platform::ResolveSymbol(handle, "curl_multi_info_read", l.multi_info_read) &&
               platform::ResolveSymbol(handle, "curl_multi_init", l.multi_init) &&
               platform::ResolveSymbol(handle, "curl_multi_perform", l.multi_perform) &&
               platform::ResolveSymbol(handle, "curl_multi_poll", l.multi_poll) &&
               platform::ResolveSymbol(handle, "curl_multi_remove_handle", l.multi_remove_handle) &&
               platform::ResolveSymbol(handle, "curl_slist_append", l.slist_append) &&
               platform::ResolveSymbol(handle, "curl_slist_free_all", l.slist_free_all) &&
               platform::ResolveSymbol(handle, "curl_url", l.url) &&
               platform::ResolveSymbol(handle, "curl_url_cleanup", l.url_cleanup) &&
               platform::ResolveSymbol(handle, "curl_url_get", l.url_get) &&
               platform::ResolveSymbol(handle, "curl_url_set", l.url_set);
    if (l.loaded) l.global_init(CURL_GLOBAL_DEFAULT);
    return l;
}

// The library, loaded and set up once (any thread); nullptr where it cannot be loaded.
const CurlLibrary* LoadedCurl()
{
    static const CurlLibrary library = LoadCurlLibrary();
    return library.loaded ? &library : nullptr;
}

// The library where a transfer already exists, which LoadedCurl() has loaded.
const CurlLibrary& Curl()
{
    return *LoadedCurl();
}

// The raw body as it was written before encoding; its size is what a request may carry.
bool FormFitsRequest(const std::vector<FormField>& fields)
{
    std::string raw;
    for (const FormField& f : fields) {
        if (!raw.empty()) raw.push_back('&');
        raw += f.name + "=" + f.value;
    }
    return common::Utf16Length(raw) <= kMaxBodyUtf16 && raw.size() <= kMaxBodyUtf8;
}

// Scheme, host and port of an absolute URL, the port filled in from the scheme.
std::optional<Origin> OriginOf(const std::string& url)
{
    if (!LoadedCurl()) return std::nullopt;
    CURLU* u = Curl().url();
    if (!u) return std::nullopt;
    std::optional<Origin> origin;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (Curl().url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        Curl().url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        Curl().url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        Curl().url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        std::string lower(scheme);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        origin = Origin{std::move(lower), host, std::atoi(port)};
    }
    Curl().free(scheme);
    Curl().free(host);
    Curl().free(port);
    Curl().url_cleanup(u);
    return origin;
}

// Milliseconds left until `deadline`; at least 1 while any time is left, 0 after.
long MillisecondsLeft(std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<long>(std::max<long long>(left.count(), 1)) : 0;
}

}  // namespace

void InitializeHttp()
{
    LoadedCurl();
}

void SetHttpOptions(HttpOptions options)
{
    std::lock_guard lock(g_optionsMutex);
    g_options = std::move(options);
}

HttpOptions CurrentHttpOptions()
{
    std::lock_guard lock(g_optionsMutex);
    return g_options;
}

// One transfer on a multi handle, driven step by step: Open runs it until the first body bytes
// (or the end), Read runs it on until the body buffer is full or the transfer ends.
struct CHttpClient::Exchange
{
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    std::string postBody;

    std::vector<std::string> headerLines;  // of the last response (after redirects)
    bool reading = false;
    bool bodyStarted = false;
    bool paused = false;
    bool done = false;
    bool full = false;
    bool discard = false;  // the body of a redirect: read and dropped
    std::size_t discarded = 0;
    CURLcode result = CURLE_OK;
    std::string* sink = nullptr;
    std::size_t sinkCapacity = 0;

    ~Exchange()
    {
        if (easy) {
            if (multi) Curl().multi_remove_handle(multi, easy);
            Curl().easy_cleanup(easy);
        }
        if (multi) Curl().multi_cleanup(multi);
        if (headerList) Curl().slist_free_all(headerList);
    }

    static size_t OnHeader(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<Exchange*>(user);
        const size_t n = size * count;
        std::string_view line(data, n);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        if (line.starts_with("HTTP/")) self->headerLines.clear();
        if (!line.empty()) self->headerLines.emplace_back(line);
        return n;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user)
    {
        auto* self = static_cast<Exchange*>(user);
        const size_t n = size * count;
        self->bodyStarted = true;
        if (self->discard) {
            self->discarded += n;
            return self->discarded <= kMaxRedirectBody ? n : 0;  // 0 ends the transfer
        }
        if (!self->reading) {
            // Keep the bytes with the library until Read says where they go.
            self->paused = true;
            return CURL_WRITEFUNC_PAUSE;
        }
        if (self->sink && !self->full) {
            const size_t room = self->sinkCapacity - self->sink->size();
            self->sink->append(data, std::min(room, n));
            if (self->sink->size() >= self->sinkCapacity) self->full = true;
        }
        return n;
    }

    // Runs the transfer until `stop()` holds or it ends. False on a multi-interface failure.
    template <typename Stop>
    bool Drive(Stop stop)
    {
        while (!done && !stop()) {
            int running = 0;
            if (Curl().multi_perform(multi, &running) != CURLM_OK) return false;
            int queued = 0;
            while (CURLMsg* msg = Curl().multi_info_read(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) {
                    done = true;
                    result = msg->data.result;
                }
            }
            if (done || stop()) break;
            // Time-outs are the library's; the wait only avoids spinning.
            if (Curl().multi_poll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) return false;
        }
        return true;
    }
};

CHttpClient::CHttpClient() : CHttpClient(CurrentHttpOptions()) {}

CHttpClient::CHttpClient(HttpOptions options) : options_(std::move(options)) {}

CHttpClient::~CHttpClient()
{
    Close();
}

void CHttpClient::AddField(std::string name, std::string value, bool isFile)
{
    fields_.push_back(FormField{std::move(name), std::move(value), isFile ? 2 : 1});
}

// Sets up and starts one request on a fresh exchange; nothing when the library refuses.
std::unique_ptr<CHttpClient::Exchange> CHttpClient::Start(const std::string& url, bool post,
                                                          long timeoutMs) const
{
    auto ex = std::make_unique<Exchange>();
    ex->multi = Curl().multi_init();
    ex->easy = Curl().easy_init();
    if (!ex->multi || !ex->easy) return nullptr;

    CURL* e = ex->easy;
    Curl().easy_setopt(e, CURLOPT_URL, url.c_str());
    Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are judged here, one by one (MayFollowRedirect), never by the library.
    Curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    Curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    const long connectMs = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(options_.connectTimeout).count());
    Curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::min(connectMs, timeoutMs));
    Curl().easy_setopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
    Curl().easy_setopt(e, CURLOPT_USERAGENT,
                       options_.userAgent.empty() ? "ombrix" : options_.userAgent.c_str());
    if (!options_.caFile.empty()) Curl().easy_setopt(e, CURLOPT_CAINFO, options_.caFile.c_str());
    Curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &Exchange::OnHeader);
    Curl().easy_setopt(e, CURLOPT_HEADERDATA, ex.get());
    Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &Exchange::OnBody);
    Curl().easy_setopt(e, CURLOPT_WRITEDATA, ex.get());

    ex->headerList = Curl().slist_append(ex->headerList, "Accept: */*");
    if (!ex->headerList) return nullptr;
    if (post) {
        ex->postBody = BuildFormBody(fields_);
        curl_slist* more =
            Curl().slist_append(ex->headerList, "Content-Type: application/x-www-form-urlencoded");
        more = more ? Curl().slist_append(more, "Expect:") : nullptr;
        if (!more) return nullptr;
        ex->headerList = more;
        Curl().easy_setopt(e, CURLOPT_POSTFIELDS, ex->postBody.c_str());
        Curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(ex->postBody.size()));
    } else {
        Curl().easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    Curl().easy_setopt(e, CURLOPT_HTTPHEADER, ex->headerList);

    if (Curl().multi_add_handle(ex->multi, e) != CURLM_OK) return nullptr;
    return ex;
}

bool CHttpClient::Open(std::string_view url, RequestKind kind)
{
    exchange_.reset();
    opened_ = false;
    status_ = 0;
    if (kind == kRequestNone) return true;
    if (kind != kRequestPost) kind = kRequestGet;

    // Without the library no request can be made: as a service that cannot be reached.
    if (!LoadedCurl()) return false;
    const UrlParts parts = SplitUrl(url);
    if (parts.host.empty() || parts.port <= 0 || parts.port > 65535) return false;
    if (kind == kRequestPost && !FormFitsRequest(fields_)) return false;

    // Only "https" is sent over TLS; every other scheme is plain HTTP.
    const bool tls = parts.scheme == "https";
    std::string target = std::string(tls ? "https://" : "http://") + parts.host + ":" +
                         std::to_string(parts.port) +
                         (parts.objectPath.empty() ? "/" : parts.objectPath);
    const bool beganWithForm = kind == kRequestPost;
    // One time limit for the whole exchange, redirects included.
    const auto deadline = std::chrono::steady_clock::now() + options_.totalTimeout;

    for (int redirects = 0;; ++redirects) {
        const long left = MillisecondsLeft(deadline);
        if (left == 0) return false;
        std::unique_ptr<Exchange> ex = Start(target, kind == kRequestPost, left);
        if (!ex) return false;
        Exchange& x = *ex;
        if (!x.Drive([&] { return x.bodyStarted; })) return false;
        if (x.done && x.result != CURLE_OK) return false;
        long status = 0;
        Curl().easy_getinfo(x.easy, CURLINFO_RESPONSE_CODE, &status);

        std::optional<std::string> next;
        if (status >= 300 && status <= 399 && redirects < kMaxRedirects) next = RedirectTarget(x);
        const std::optional<Origin> from = OriginOf(target);
        const std::optional<Origin> to = next ? OriginOf(*next) : std::nullopt;
        if (!from || !to || !MayFollowRedirect(*from, *to, beganWithForm)) {
            // This answer is the last one: a redirect not followed is no usable response.
            status_ = status;
            exchange_ = std::move(ex);
            opened_ = true;
            return true;
        }
        // As browsers do: 303 always, 301 and 302 after a POST, go on as a GET.
        if (status == 303 || ((status == 301 || status == 302) && kind == kRequestPost))
            kind = kRequestGet;
        target = *next;
    }
}

std::optional<std::string> CHttpClient::RedirectTarget(Exchange& x)
{
    // The library names the target once the answer is complete; its body is dropped.
    x.discard = true;
    if (x.paused) {
        x.paused = false;
        Curl().easy_pause(x.easy, CURLPAUSE_CONT);
    }
    if (!x.Drive([] { return false; }) || x.result != CURLE_OK) return std::nullopt;
    char* location = nullptr;
    if (Curl().easy_getinfo(x.easy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location)
        return std::nullopt;
    return std::string(location);
}

long CHttpClient::StatusCode() const
{
    return status_;
}

bool CHttpClient::Read(std::string& headers, std::size_t headerCapacity, std::string& body,
                       std::size_t bodyCapacity)
{
    headers.clear();
    body.clear();
    if (!opened_ || !exchange_) return false;
    Exchange& x = *exchange_;
    // Only a 2xx answer is data: the body of any other is never handed out.
    const bool answered = IsSuccessStatus(status_);
    x.reading = true;
    x.sink = &body;
    x.sinkCapacity = bodyCapacity;
    x.full = bodyCapacity == 0;
    bool transferOk = true;
    if (answered && !x.full && !x.discard) {
        if (x.paused) {
            x.paused = false;
            // Hands over the bytes held back during Open.
            Curl().easy_pause(x.easy, CURLPAUSE_CONT);
        }
        transferOk = x.Drive([&] { return x.full; });
    }
    if (x.done && x.result != CURLE_OK) transferOk = false;
    x.sink = nullptr;

    std::string raw;
    for (const std::string& line : x.headerLines) raw += line + "\r\n";
    std::string text = platform::AnsiToUtf8(raw);
    const bool headersFit = (common::Utf16Length(text) + 1) * 2 <= headerCapacity;
    if (headersFit) headers = std::move(text);
    return answered && headersFit && transferOk && !body.empty();
}

void CHttpClient::Close()
{
    exchange_.reset();
    opened_ = false;
    status_ = 0;
}

}  // namespace ombrix::net
