#include "core/net/http_client.h"

#include "core/common/text.h"
#include "core/net/redirect_rule.h"
#include "core/platform/shared_library.h"
#include "core/text/text_codec.h"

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
    decltype(&::curl_easy_cleanup) easyCleanup = nullptr;
    decltype(&::curl_easy_getinfo) easyGetinfo = nullptr;
    decltype(&::curl_easy_init) easyInit = nullptr;
    decltype(&::curl_easy_pause) easyPause = nullptr;
    decltype(&::curl_easy_setopt) easySetopt = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_global_init) globalInit = nullptr;
    decltype(&::curl_multi_add_handle) multiAddHandle = nullptr;
    decltype(&::curl_multi_cleanup) multiCleanup = nullptr;
    decltype(&::curl_multi_info_read) multiInfoRead = nullptr;
    decltype(&::curl_multi_init) multiInit = nullptr;
    decltype(&::curl_multi_perform) multiPerform = nullptr;
    decltype(&::curl_multi_poll) multiPoll = nullptr;
    decltype(&::curl_multi_remove_handle) multiRemoveHandle = nullptr;
    decltype(&::curl_slist_append) slistAppend = nullptr;
    decltype(&::curl_slist_free_all) slistFreeAll = nullptr;
    decltype(&::curl_url) url = nullptr;
    decltype(&::curl_url_cleanup) urlCleanup = nullptr;
    decltype(&::curl_url_get) urlGet = nullptr;
    decltype(&::curl_url_set) urlSet = nullptr;
};

std::optional<CurlLibrary> LoadCurlLibrary()
{
    std::optional<CurlLibrary> library = platform::LoadFunctionTable<CurlLibrary>(
        "libcurl.so.4", [](CurlLibrary& l, platform::SymbolResolver& symbol) {
            symbol("curl_easy_cleanup", l.easyCleanup);
            symbol("curl_easy_getinfo", l.easyGetinfo);
            symbol("curl_easy_init", l.easyInit);
            symbol("curl_easy_pause", l.easyPause);
            symbol("curl_easy_setopt", l.easySetopt);
            symbol("curl_free", l.free);
            symbol("curl_global_init", l.globalInit);
            symbol("curl_multi_add_handle", l.multiAddHandle);
            symbol("curl_multi_cleanup", l.multiCleanup);
            symbol("curl_multi_info_read", l.multiInfoRead);
            symbol("curl_multi_init", l.multiInit);
            symbol("curl_multi_perform", l.multiPerform);
            symbol("curl_multi_poll", l.multiPoll);
            symbol("curl_multi_remove_handle", l.multiRemoveHandle);
            symbol("curl_slist_append", l.slistAppend);
            symbol("curl_slist_free_all", l.slistFreeAll);
            symbol("curl_url", l.url);
            symbol("curl_url_cleanup", l.urlCleanup);
            symbol("curl_url_get", l.urlGet);
            symbol("curl_url_set", l.urlSet);
        });
    if (library) library->globalInit(CURL_GLOBAL_DEFAULT);
    return library;
}

// The library, loaded and set up once (any thread); nullptr where it cannot be loaded.
const CurlLibrary* LoadedCurl()
{
    static const std::optional<CurlLibrary> library = LoadCurlLibrary();
    return library ? &*library : nullptr;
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
    if (Curl().urlSet(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        Curl().urlGet(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        Curl().urlGet(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        Curl().urlGet(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        std::string lower(scheme);
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        origin = Origin{std::move(lower), host, std::atoi(port)};
    }
    Curl().free(scheme);
    Curl().free(host);
    Curl().free(port);
    Curl().urlCleanup(u);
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
            if (multi) Curl().multiRemoveHandle(multi, easy);
            Curl().easyCleanup(easy);
        }
        if (multi) Curl().multiCleanup(multi);
        if (headerList) Curl().slistFreeAll(headerList);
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
            if (Curl().multiPerform(multi, &running) != CURLM_OK) return false;
            int queued = 0;
            while (CURLMsg* msg = Curl().multiInfoRead(multi, &queued)) {
                if (msg->msg == CURLMSG_DONE) {
                    done = true;
                    result = msg->data.result;
                }
            }
            if (done || stop()) break;
            // Time-outs are the library's; the wait only avoids spinning.
            if (Curl().multiPoll(multi, nullptr, 0, 1000, nullptr) != CURLM_OK) return false;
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
    ex->multi = Curl().multiInit();
    ex->easy = Curl().easyInit();
    if (!ex->multi || !ex->easy) return nullptr;

    CURL* e = ex->easy;
    Curl().easySetopt(e, CURLOPT_URL, url.c_str());
    Curl().easySetopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are judged here, one by one (MayFollowRedirect), never by the library.
    Curl().easySetopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    Curl().easySetopt(e, CURLOPT_NOSIGNAL, 1L);
    const long connectMs = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(options_.connectTimeout).count());
    Curl().easySetopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::min(connectMs, timeoutMs));
    Curl().easySetopt(e, CURLOPT_TIMEOUT_MS, timeoutMs);
    Curl().easySetopt(e, CURLOPT_USERAGENT,
                      options_.userAgent.empty() ? "ombrix" : options_.userAgent.c_str());
    if (!options_.caFile.empty()) Curl().easySetopt(e, CURLOPT_CAINFO, options_.caFile.c_str());
    Curl().easySetopt(e, CURLOPT_HEADERFUNCTION, &Exchange::OnHeader);
    Curl().easySetopt(e, CURLOPT_HEADERDATA, ex.get());
    Curl().easySetopt(e, CURLOPT_WRITEFUNCTION, &Exchange::OnBody);
    Curl().easySetopt(e, CURLOPT_WRITEDATA, ex.get());

    ex->headerList = Curl().slistAppend(ex->headerList, "Accept: */*");
    if (!ex->headerList) return nullptr;
    if (post) {
        ex->postBody = BuildFormBody(fields_);
        curl_slist* more =
            Curl().slistAppend(ex->headerList, "Content-Type: application/x-www-form-urlencoded");
        more = more ? Curl().slistAppend(more, "Expect:") : nullptr;
        if (!more) return nullptr;
        ex->headerList = more;
        Curl().easySetopt(e, CURLOPT_POSTFIELDS, ex->postBody.c_str());
        Curl().easySetopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(ex->postBody.size()));
    } else {
        Curl().easySetopt(e, CURLOPT_HTTPGET, 1L);
    }
    Curl().easySetopt(e, CURLOPT_HTTPHEADER, ex->headerList);

    if (Curl().multiAddHandle(ex->multi, e) != CURLM_OK) return nullptr;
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
        Curl().easyGetinfo(x.easy, CURLINFO_RESPONSE_CODE, &status);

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
        Curl().easyPause(x.easy, CURLPAUSE_CONT);
    }
    if (!x.Drive([] { return false; }) || x.result != CURLE_OK) return std::nullopt;
    char* location = nullptr;
    if (Curl().easyGetinfo(x.easy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || !location)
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
            Curl().easyPause(x.easy, CURLPAUSE_CONT);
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
