#include "server/http/http_routes.h"

#include "server/http/form_fields.h"
#include "server/http/pages.h"
#include "server/rules/field_rules.h"
#include "server/rules/gbk.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace ombrix::server {
namespace {

constexpr const char* kCheckPath = "/newip/Checktheuseridentity.asp";

constexpr const char* kGbkText = "text/plain; charset=GBK";
constexpr const char* kGbkHtml = "text/html; charset=GBK";
constexpr const char* kUtf8Html = "text/html; charset=UTF-8";
constexpr const char* kPlainText = "text/plain; charset=UTF-8";
constexpr const char* kBinary = "application/octet-stream";

// Limit for the optional "ver" field, counted after decoding; 64 bytes get a 400.
constexpr std::size_t kMaxVersionBytes = 63;

HttpReply Content(std::string body, const char* contentType)
{
    HttpReply reply;
    reply.body = std::move(body);
    reply.contentType = contentType;
    return reply;
}

// The answer of a page whose reading of the database failed: 503 while the database is away or
// busy (a passing state), else 500.
HttpReply DatabaseFailureReply(DbStatus status)
{
    if (status == DbStatus::Unavailable || status == DbStatus::Busy) return UnavailableReply();
    return PlainReply(500, "internal error\n");
}

// The stored updater when there is one, else the file that the release names.
HttpReply AnswerDownload(Database& db)
{
    Result<Updater> stored = db.GetUpdater();
    if (stored) return Content(std::move(stored->content), kBinary);
    if (stored.status() != DbStatus::NotFound) return DatabaseFailureReply(stored.status());
    const Result<Release> release = db.GetRelease();
    if (!release) return DatabaseFailureReply(release.status());
    if (release->file.empty()) return PlainReply(404, "no release file\n");
    std::error_code error;
    const auto size = std::filesystem::file_size(release->file, error);
    if (error || !std::filesystem::is_regular_file(release->file, error)) {
        return PlainReply(404, "no release file\n");
    }
    HttpReply reply;
    reply.contentType = kBinary;
    reply.file = release->file;
    reply.fileSize = size;
    return reply;
}

// Only a stored updater is signed.
HttpReply AnswerSignature(Database& db)
{
    Result<Updater> stored = db.GetUpdater();
    if (stored.status() == DbStatus::NotFound) return PlainReply(404, "no release signature\n");
    if (!stored) return DatabaseFailureReply(stored.status());
    return Content(std::move(stored->signature), kBinary);
}

HttpReply AnswerList(ListPageCache& lists, bool marker)
{
    const Result<std::shared_ptr<const ListPage>> page = lists.Current();
    if (!page) return DatabaseFailureReply(page.status());
    if (marker) return Content((*page)->marker, kPlainText);
    return Content((*page)->text, kGbkText);
}

// The pages read with GET (or HEAD) apart from the operator's: each path with its answer.
struct GetPage
{
    std::string_view path;
    HttpReply (*answer)(Database& db, ListPageCache& lists, const HttpRequest& req);
};
constexpr GetPage kGetPages[] = {
    {"/newip/srv_list2.asp",
     [](Database&, ListPageCache& lists, const HttpRequest&) { return AnswerList(lists, false); }},
    {"/newip/IsUpdateIp.html",
     [](Database&, ListPageCache& lists, const HttpRequest&) { return AnswerList(lists, true); }},
    {"/newip/update.exe",
     [](Database& db, ListPageCache&, const HttpRequest&) { return AnswerDownload(db); }},
    {"/newip/update.exe.sig",
     [](Database& db, ListPageCache&, const HttpRequest&) { return AnswerSignature(db); }},
    {"/ip2city.asp",
     [](Database&, ListPageCache&, const HttpRequest& req) {
         return Content(Utf8ToGbk(AddressPage(req.remoteAddress)), kGbkHtml);
     }},
    {"/rssnew.html",
     [](Database&, ListPageCache&, const HttpRequest&) { return Content(NewsPage(), kUtf8Html); }},
};

// The answer of a known path asked with its own method; nullopt for an unknown path.
std::optional<HttpReply> AnswerKnownPath(Database& db, ListPageCache& lists, const HttpRequest& req)
{
    const std::string& path = req.path;
    // The identity check is answered by the check workers (IsIdentityCheck).
    if (path == kCheckPath) return PlainReply(500, "internal error\n");
    for (const GetPage& page : kGetPages) {
        if (path == page.path) return page.answer(db, lists, req);
    }
    for (const OperatorPage& page : OperatorPages()) {
        if (path == page.path) return Content(RenderOperatorPage(page, req.sortId), kUtf8Html);
    }
    return std::nullopt;
}

// The method a known path is served with, or nullptr for an unknown path.
const char* MethodOf(std::string_view path)
{
    if (path == kCheckPath) return "POST";
    for (const GetPage& page : kGetPages) {
        if (path == page.path) return "GET";
    }
    for (const OperatorPage& page : OperatorPages()) {
        if (path == page.path) return "GET";
    }
    return nullptr;
}

// HEAD passes wherever GET is served, but a HEAD for the identity check is refused with 405 and
// "POST" as the allowed method.
bool MethodMatches(std::string_view asked, std::string_view served)
{
    return asked == served || (asked == "HEAD" && served == "GET");
}

}  // namespace

HttpReply PlainReply(int status, const char* message)
{
    HttpReply reply;
    reply.status = status;
    reply.body = message;
    reply.contentType = kPlainText;
    return reply;
}

// Both comparisons are exact, so a POST to another path does not count as taking a body.
bool TakesBody(const std::string& method, const std::string& path)
{
    return method == "POST" && path == kCheckPath;
}

bool IsIdentityCheck(const HttpRequest& request)
{
    return TakesBody(request.method, request.path);
}

// Returns either the fields to check or the finished refusal. Unknown fields are ignored.
std::variant<IdentityRequest, HttpReply> ReadIdentityForm(const HttpRequest& req)
{
    // The size is tested before parsing, so an oversized body is never decoded or copied into the
    // map.
    if (req.body.size() > kMaxRequestBodyBytes) return PlainReply(413, "request too large\n");
    const auto fields = ParseFormFields(req.body);
    if (!fields) return PlainReply(400, "malformed form\n");
    const auto user = fields->find("userId");
    const auto password = fields->find("userPasswd");
    const auto version = fields->find("ver");
    if (user == fields->end() || password == fields->end()) {
        return PlainReply(400, "userId and userPasswd are required\n");
    }
    // These lengths are of decoded values: "%41" counts as one byte, not three.
    if (user->second.size() > kMaxUserNameBytes || password->second.size() > kMaxPasswordBytes ||
        (version != fields->end() && version->second.size() > kMaxVersionBytes)) {
        return PlainReply(400, "field too long\n");
    }
    // A missing "ver" becomes an empty string, so later code cannot tell it from one sent empty.
    return IdentityRequest{user->second, password->second,
                           version != fields->end() ? version->second : std::string()};
}

HttpReply IdentityCheckReply(const IdentityAnswer& answer)
{
    if (!answer.ok)
        return answer.unavailable ? UnavailableReply() : PlainReply(500, "internal error\n");
    if (answer.retryAfter > 0) return TooManyChecksReply(answer.retryAfter);
    return Content(Utf8ToGbk(answer.reply), kGbkText);
}

// Serves both limits: CheckDispatch passes the wait of an address's bucket, IdentityCheckReply the
// wait found by the check itself. Both are in whole seconds.
HttpReply TooManyChecksReply(std::int64_t retryAfterSeconds)
{
    HttpReply reply = PlainReply(429, "too many attempts, try again later\n");
    reply.retryAfter = retryAfterSeconds;
    return reply;
}

HttpReply UnavailableReply()
{
    HttpReply reply = PlainReply(503, "service unavailable, try again later\n");
    reply.retryAfter = kUnavailableRetryAfterSeconds;
    return reply;
}

// Sent when the worker pool has no place or is stopping. Unlike the 429, it sets no retry time,
// since the pool cannot tell when a place will be free.
HttpReply ChecksBusyReply()
{
    return PlainReply(503, "service busy, try again later\n");
}

HttpReply AnswerRequest(Database& db, ListPageCache& lists, const HttpRequest& request)
{
    try {
        const char* method = MethodOf(request.path);
        if (method == nullptr) return PlainReply(404, "404\n");
        if (!MethodMatches(request.method, method)) {
            HttpReply reply = PlainReply(405, "method not allowed\n");
            reply.allow = method;
            return reply;
        }
        if (auto reply = AnswerKnownPath(db, lists, request)) return std::move(*reply);
        return PlainReply(404, "404\n");
    } catch (...) {
        return PlainReply(500, "internal error\n");
    }
}

}  // namespace ombrix::server
