/*
 * Serves the pages, the server list, the updater download and the identity check through httplib.
 * The constructor sets the limits and installs the routes, whose handlers run inside Guarded and
 * report refusals through Fail. An error handler then turns some 404 answers into 405 and fills
 * empty error bodies. Bind comes before Run, which blocks in the accept loop, while Stop is meant
 * for another thread and works with Run through two flags.
 */
#include "server/http_service.h"

#include "server/calendar_date.h"
#include "server/field_rules.h"
#include "server/form_fields.h"
#include "server/gbk.h"
#include "server/identity_check.h"
#include "server/pages.h"
#include "server/server_list.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace ombrix::server {
namespace {

constexpr const char* kCheckPath = "/newip/Checktheuseridentity.asp";
constexpr const char* kListPath = "/newip/srv_list2.asp";
constexpr const char* kMarkerPath = "/newip/IsUpdateIp.html";
constexpr const char* kDownloadPath = "/newip/update.exe";
constexpr const char* kSignaturePath = "/newip/update.exe.sig";
constexpr const char* kAddressPath = "/ip2city.asp";
constexpr const char* kNewsPath = "/rssnew.html";

constexpr const char* kGbkText = "text/plain; charset=GBK";
constexpr const char* kGbkHtml = "text/html; charset=GBK";
constexpr const char* kUtf8Html = "text/html; charset=UTF-8";
constexpr const char* kPlainText = "text/plain; charset=UTF-8";
constexpr const char* kBinary = "application/octet-stream";

constexpr std::size_t kMaxVersionBytes = 63;
constexpr std::size_t kDownloadChunkBytes = 64 * 1024;
// Bounds the wait in Stop to about ten seconds, or somewhat more as sleeps overrun.
constexpr int kStopWaitSteps = 10000;  // 1 ms each

using httplib::Request;
using httplib::Response;

// A literal path and the one method it is served with, for telling a wrong method from an unknown
// path.
struct KnownPath
{
    std::string path;
    const char* method;
};

// Regular expression that matches exactly this path.
std::string ExactPattern(std::string_view path)
{
    std::string pattern;
    for (char c : path) {
        // httplib treats route strings as regular expressions, where a bare dot matches any
        // character. "/rssnew.html" becomes "/rssnew\.html", so "/rssnewXhtml" does not match.
        if (std::string_view(".^$|()[]{}*+?\\").find(c) != std::string_view::npos) {
            pattern.push_back('\\');
        }
        pattern.push_back(c);
    }
    return pattern;
}

// Must list the same paths and methods as InstallRoutes; a route missing here answers 404 instead
// of 405 to a wrong method. The paths stay unescaped because they are compared with the request
// path directly.
std::vector<KnownPath> KnownPaths()
{
    std::vector<KnownPath> paths = {
        {kCheckPath, "POST"},   {kListPath, "GET"},      {kMarkerPath, "GET"},
        {kDownloadPath, "GET"}, {kSignaturePath, "GET"}, {kAddressPath, "GET"},
        {kNewsPath, "GET"},
    };
    for (const OperatorPage& page : OperatorPages()) paths.push_back({page.path, "GET"});
    return paths;
}

// Returns void so that a handler can refuse and leave in one statement.
void Fail(Response& res, int status, const char* message)
{
    res.status = status;
    res.set_content(message, kPlainText);
}

// Runs a handler with every exception turned into a 500 answer.
template <typename Body>
httplib::Server::Handler Guarded(Body body)
{
    // The body is captured by copy because the handler is kept by the server long after this call.
    // A failure replaces the status and text the body may already have set.
    return [body](const Request& req, Response& res) {
        try {
            body(req, res);
        } catch (...) {
            Fail(res, 500, "internal error\n");
        }
    };
}

// The list and its marker both come from here, so they are built the same way. On failure text is
// left untouched.
bool ReadServerList(Database& db, std::string& text)
{
    std::vector<Line> lines;
    if (!db.ListLines(lines).ok()) return false;
    text = ServerListText(lines);
    return true;
}

void AnswerIdentityCheck(Database& db, const Request& req, Response& res)
{
    if (req.body.size() > kMaxRequestBodyBytes) return Fail(res, 413, "request too large\n");
    const auto fields = ParseFormFields(req.body);
    if (!fields) return Fail(res, 400, "malformed form\n");
    const auto user = fields->find("userId");
    const auto password = fields->find("userPasswd");
    const auto version = fields->find("ver");
    // Only the version may be missing; it is then passed on as an empty string.
    if (user == fields->end() || password == fields->end()) {
        return Fail(res, 400, "userId and userPasswd are required\n");
    }
    // The limits count bytes of the decoded values and are tested before any database or password
    // work. A version of 63 bytes passes and one of 64 is refused.
    if (user->second.size() > kMaxUserNameBytes || password->second.size() > kMaxPasswordBytes ||
        (version != fields->end() && version->second.size() > kMaxVersionBytes)) {
        return Fail(res, 400, "field too long\n");
    }
    IdentityRequest request{user->second, password->second,
                            version != fields->end() ? version->second : std::string()};
    const IdentityAnswer answer = CheckIdentity(db, request, TodayUtcText());
    // Only a check without a result becomes a 500; any reply text the check composed goes out with
    // the normal status.
    if (!answer.ok) return Fail(res, 500, "service unavailable\n");
    res.set_content(Utf8ToGbk(answer.reply), kGbkText);
}

// The stored updater when there is one, else the file that the release names.
void AnswerDownload(Database& db, Response& res)
{
    Updater updater;
    const DbOutcome stored = db.GetUpdater(updater);
    if (stored.ok()) return res.set_content(updater.content, kBinary);
    // Only a missing updater leads to the release file. Another database failure must not, or
    // clients could get a different file than the stored one.
    if (stored.status != DbStatus::NotFound) return Fail(res, 500, "service unavailable\n");
    Release release;
    if (!db.GetRelease(release).ok()) return Fail(res, 500, "service unavailable\n");
    if (release.file.empty()) return Fail(res, 404, "no release file\n");
    std::error_code error;
    // The error_code overload reports a missing or unreadable path without throwing. The size
    // taken here is the length announced to the client.
    const auto size = std::filesystem::file_size(release.file, error);
    if (error || !std::filesystem::is_regular_file(release.file, error)) {
        return Fail(res, 404, "no release file\n");
    }
    // The provider runs after this function has returned and has to be copyable, which a stream is
    // not, so the copies share one open file.
    auto file = std::make_shared<std::ifstream>(release.file, std::ios::binary);
    if (!*file) return Fail(res, 404, "no release file\n");
    res.set_content_provider(
        static_cast<std::size_t>(size), kBinary,
        [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            char buffer[kDownloadChunkBytes];
            // A read that hit the end of the file leaves failure bits set, and seekg would then
            // fail.
            file->clear();
            file->seekg(static_cast<std::streamoff>(offset));
            // httplib asks again with the new offset until all is sent: 150000 bytes go out as
            // 65536, 65536 and 18928.
            file->read(buffer, static_cast<std::streamsize>(std::min(length, sizeof(buffer))));
            const std::streamsize got = file->gcount();
            // Nothing read, as when the file has become shorter since it was measured, ends the
            // transfer early.
            if (got <= 0) return false;
            return sink.write(buffer, static_cast<std::size_t>(got));
        });
}

// Only a stored updater is signed.
void AnswerSignature(Database& db, Response& res)
{
    Updater updater;
    const DbOutcome stored = db.GetUpdater(updater);
    // Kept apart from other failures, so that a client can tell "no signature" from a database
    // that did not answer.
    if (stored.status == DbStatus::NotFound) return Fail(res, 404, "no release signature\n");
    if (!stored.ok()) return Fail(res, 500, "service unavailable\n");
    res.set_content(updater.signature, kBinary);
}

}  // namespace

HttpService::HttpService(Database& db) : db_(db)
{
    // httplib itself refuses larger bodies with 413, so the test in AnswerIdentityCheck is a
    // second line.
    server_.set_payload_max_length(kMaxRequestBodyBytes);
    server_.set_read_timeout(kRequestReadTimeoutSeconds, 0);
    server_.set_write_timeout(kRequestReadTimeoutSeconds, 0);
    InstallRoutes();
}

void HttpService::InstallRoutes()
{
    // The handlers capture the database rather than this object; it must stay alive as long as the
    // server runs.
    Database& db = db_;
    server_.Post(ExactPattern(kCheckPath), Guarded([&db](const Request& req, Response& res) {
                     AnswerIdentityCheck(db, req, res);
                 }));
    server_.Get(ExactPattern(kListPath), Guarded([&db](const Request&, Response& res) {
                    std::string text;
                    if (!ReadServerList(db, text)) return Fail(res, 500, "service unavailable\n");
                    res.set_content(text, kGbkText);
                }));
    server_.Get(ExactPattern(kMarkerPath), Guarded([&db](const Request&, Response& res) {
                    std::string text;
                    if (!ReadServerList(db, text)) return Fail(res, 500, "service unavailable\n");
                    // The list is built anew for each request, so there is no cached marker to
                    // refresh when lines change.
                    res.set_content(ServerListMarker(text), kPlainText);
                }));
    server_.Get(ExactPattern(kDownloadPath),
                Guarded([&db](const Request&, Response& res) { AnswerDownload(db, res); }));
    server_.Get(ExactPattern(kSignaturePath),
                Guarded([&db](const Request&, Response& res) { AnswerSignature(db, res); }));
    server_.Get(ExactPattern(kAddressPath), Guarded([](const Request& req, Response& res) {
                    res.set_content(Utf8ToGbk(AddressPage(req.remote_addr)), kGbkHtml);
                }));
    server_.Get(ExactPattern(kNewsPath), Guarded([](const Request&, Response& res) {
                    res.set_content(NewsPage(), kUtf8Html);
                }));
    for (const OperatorPage& page : OperatorPages()) {
        // The reference is to an entry of the static table, not to a loop temporary, so it stays
        // valid in the stored handler.
        server_.Get(ExactPattern(page.path), Guarded([&page](const Request& req, Response& res) {
                        // An absent SortID reads as an empty string, which shows no category.
                        res.set_content(RenderOperatorPage(page, req.get_param_value("SortID")),
                                        kUtf8Html);
                    }));
    }

    // A known path asked with another method is answered 405 instead of 404.
    server_.set_error_handler(httplib::Server::HandlerWithResponse(
        [paths = KnownPaths()](const Request& req, Response& res) {
            // This handler is not wrapped by Guarded, so it catches its own exceptions.
            try {
                if (res.status == 404) {
                    for (const KnownPath& known : paths) {
                        // httplib serves HEAD through GET routes, so HEAD on a GET path is not a
                        // wrong method. POST to the news page gives 405 with "Allow: GET", while a
                        // handler's own 404 to a GET stays 404.
                        if (known.path == req.path && req.method != known.method &&
                            !(req.method == "HEAD" && std::string_view(known.method) == "GET")) {
                            res.status = 405;
                            res.set_header("Allow", known.method);
                            res.set_content("method not allowed\n", kPlainText);
                            return httplib::Server::HandlerResponse::Handled;
                        }
                    }
                }
                // Errors raised by httplib have no body and get their number as text, for example
                // "404" and a newline; a message set by Fail is kept.
                if (res.body.empty() && !res.content_provider_) {
                    res.set_content(std::to_string(res.status) + "\n", kPlainText);
                    return httplib::Server::HandlerResponse::Handled;
                }
            } catch (...) {
                res.status = 500;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        }));
}

int HttpService::Bind(const std::string& host, int port, std::string& error)
{
    if (port < 0 || port > 65535) {
        error = "port must be between 0 and 65535";
        return -1;
    }
    int bound = -1;
    // httplib has a separate call for a free port that returns the one chosen, or a negative value
    // on failure.
    if (port == 0) {
        bound = server_.bind_to_any_port(host);
    } else if (server_.bind_to_port(host, port)) {
        bound = port;
    }
    if (bound < 0) error = "cannot listen on " + host + " port " + std::to_string(port);
    return bound;
}

bool HttpService::Run()
{
    bool served = false;
    // A Stop that came first keeps the accept loop from starting at all.
    if (!stopRequested_) served = server_.listen_after_bind();
    // Lets a Stop that is still waiting for the loop give up early, also when listening failed.
    runFinished_ = true;
    // A requested stop counts as success even if the loop never ran.
    return served || stopRequested_;
}

void HttpService::Stop()
{
    // Set before the wait, so that a Run beginning later sees it and does not listen.
    stopRequested_ = true;
    // httplib's stop() only acts once the accept loop runs; wait (bounded) for it to start.
    for (int step = 0; step < kStopWaitSteps && !runFinished_; ++step) {
        if (server_.is_running()) {
            server_.stop();
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace ombrix::server
