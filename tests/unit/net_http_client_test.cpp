/*
 * Exercises CHttpClient against real HTTP and HTTPS servers on the loopback address, and the
 * redirect rule on its own. A client is used in order: fields are added, Open performs the
 * exchange and follows permitted redirects, and Read hands over headers and body within given
 * capacities. Open can succeed on an error status or a refused redirect; StatusCode then tells the
 * status and Read fails. Most tests share a fixture whose routes provide the bodies, statuses and
 * redirects, while a second recording server shows whether a request really left for another
 * origin.
 */
#include "core/net/http_client.h"

#include "core/net/redirect_rule.h"

#include "support/local_http_server.h"
#include "support/temp_dir.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>

namespace ombrix::net {
namespace {

const std::string kAccountShapedBody = "00000002099-12-31#Y88.00#0#19#1#VIP#";

// A peer on its own port that answers anything and counts what reaches it.
struct RecordingPeer
{
    test::LocalHttpServer peer;
    // Atomic because the server's threads increase it while the test thread reads it.
    std::atomic<int> requests{0};

    bool Start()
    {
        // The handler captures this, so the object must stay where it is while its server runs.
        auto answer = [this](const httplib::Request& req, httplib::Response& r) {
            ++requests;
            // Echoing the method and body lets a caller see what arrived: "GET|" is a GET without
            // a body.
            r.set_content(req.method + "|" + req.body, "text/plain");
        };
        peer.server().Get(".*", answer);
        peer.server().Post(".*", answer);
        return peer.Start();
    }
    int Requests() const { return requests.load(); }
};

// The counter is optional and is captured as a pointer, so it must outlive the handling of
// requests to /loop.
void AddRoutes(httplib::Server& s, std::atomic<int>* loops = nullptr)
{
    s.Get("/hello", [](const httplib::Request&, httplib::Response& r) {
        r.set_content("hello", "text/plain");
    });
    s.Get("/empty",
          [](const httplib::Request&, httplib::Response& r) { r.set_content("", "text/plain"); });
    s.Get("/big", [](const httplib::Request&, httplib::Response& r) {
        // Larger than the largest body capacity used with this route, 40960, so each of those
        // reads has to cut.
        r.set_content(std::string(100000, 'x'), "text/plain");
    });
    s.Get("/headers", [](const httplib::Request&, httplib::Response& r) {
        // Makes the header block too large for a 400-byte capacity: this value alone takes 600
        // bytes as UTF-16.
        r.set_header("X-Padding", std::string(300, 'p'));
        r.set_content("body", "text/plain");
    });
    s.Get("/moved",
          [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/hello"); });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
        r.status = 404;
        r.set_content("not here", "text/plain");
    });
    s.Post("/echo", [](const httplib::Request& req, httplib::Response& r) {
        // Returns what the server received, so a test can compare the content type and the encoded
        // form in one string.
        r.set_content(req.get_header_value("Content-Type") + "|" + req.body, "text/plain");
    });
    // Any status, with a body shaped like an account reply.
    auto status = [](const httplib::Request& req, httplib::Response& r) {
        // The status is the group captured by the route's pattern, so /status/404 answers with
        // 404.
        r.status = std::stoi(req.matches[1]);
        r.set_content(kAccountShapedBody, "text/plain");
    };
    s.Get(R"(/status/(\d+))", status);
    s.Post(R"(/status/(\d+))", status);
    // A redirect with the given status to the URL in "to".
    auto redirect = [](const httplib::Request& req, httplib::Response& r) {
        // The target may be a path on this server or a full URL of another one, which is how the
        // tests choose between same and other origin.
        r.set_redirect(req.get_param_value("to"), std::stoi(req.matches[1]));
    };
    s.Get(R"(/redirect/(\d+))", redirect);
    s.Post(R"(/redirect/(\d+))", redirect);
    s.Get("/bulky-redirect", [](const httplib::Request&, httplib::Response& r) {
        r.set_redirect("/hello");
        r.set_content(std::string(100000, 'x'), "text/html");
    });
    s.Get("/loop", [loops](const httplib::Request&, httplib::Response& r) {
        // Counts arrivals at the server, which shows how many redirects the client really
        // followed.
        if (loops) ++*loops;
        r.set_redirect("/loop");
    });
}

class HttpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The routes are added before the server starts, so every request of a test finds them.
        AddRoutes(server.server(), &loops);
        ASSERT_TRUE(server.Start());
    }
    test::LocalHttpServer server;
    std::atomic<int> loops{0};
    std::string headers;
    std::string body;
};

TEST_F(HttpClientTest, GetReadsHeadersAndBody)
{
    CHttpClient client;
    ASSERT_TRUE(client.Open(server.Url("/hello"), kRequestGet));
    // The two numbers are capacities in bytes, 2048 for the headers counted as UTF-16 and 400 for
    // the body.
    ASSERT_TRUE(client.Read(headers, 2048, body, 400));
    EXPECT_EQ(body, "hello");
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 200 OK\r\n")) << headers;
    EXPECT_TRUE(headers.ends_with("\r\n"));
    EXPECT_NE(headers.find("Content-Length: 5\r\n"), std::string::npos);
    client.Close();
}

TEST_F(HttpClientTest, EmptyBodyIsAFailure)
{
    CHttpClient client;
    ASSERT_TRUE(client.Open(server.Url("/empty"), kRequestGet));
    // The exchange itself works and Open succeeds; it is Read that reports a response without a
    // body as a failure.
    EXPECT_FALSE(client.Read(headers, 2048, body, 400));
    EXPECT_TRUE(body.empty());
}

TEST_F(HttpClientTest, BodyIsCutAtTheCapacity)
{
    for (std::size_t capacity : {1u, 400u, 40960u}) {
        CHttpClient client;
        ASSERT_TRUE(client.Open(server.Url("/big"), kRequestGet));
        // Cutting is not an error: Read still returns true and the body holds exactly as many
        // bytes as the capacity allows.
        EXPECT_TRUE(client.Read(headers, 2048, body, capacity));
        EXPECT_EQ(body, std::string(capacity, 'x'));
    }
}

TEST_F(HttpClientTest, BodyCapacityAroundTheBodysSize)
{
    // One byte short, exact and one byte spare: unlike the headers, the body needs no room for a
    // terminator, so 5 holds all of "hello".
    for (const auto& [capacity, kept] : {std::pair{4u, "hell"}, {5u, "hello"}, {6u, "hello"}}) {
        CHttpClient client;
        ASSERT_TRUE(client.Open(server.Url("/hello"), kRequestGet));
        EXPECT_TRUE(client.Read(headers, 2048, body, capacity));
        EXPECT_EQ(body, kept) << capacity;
    }
}

TEST_F(HttpClientTest, HeadersCountAsUtf16WithTheirTerminator)
{
    CHttpClient client;
    ASSERT_TRUE(client.Open(server.Url("/headers"), kRequestGet));
    // Headers that do not fit are dropped whole and fail the call, whereas a body that is too long
    // is just cut.
    EXPECT_FALSE(client.Read(headers, 400, body, 400));
    EXPECT_EQ(body, "body");  // the body stays for a caller that ignores the result
    EXPECT_TRUE(headers.empty());

    CHttpClient again;
    ASSERT_TRUE(again.Open(server.Url("/headers"), kRequestGet));
    ASSERT_TRUE(again.Read(headers, 2048, body, 400));
    // The exact need is two bytes for each unit and two for the terminator; one byte less must
    // fail, as the last client shows.
    const std::size_t exact = (headers.size() + 1) * 2;  // ASCII: one unit per byte

    CHttpClient fits;
    ASSERT_TRUE(fits.Open(server.Url("/headers"), kRequestGet));
    EXPECT_TRUE(fits.Read(headers, exact, body, 400));
    CHttpClient tooSmall;
    ASSERT_TRUE(tooSmall.Open(server.Url("/headers"), kRequestGet));
    EXPECT_FALSE(tooSmall.Read(headers, exact - 1, body, 400));
}

// Only a 2xx answer is data: the body of any other status never reaches the caller, even one
// shaped like an account reply.
TEST_F(HttpClientTest, OnlyASuccessStatusIsData)
{
    struct Case
    {
        int status;
        bool data;
    };
    const Case cases[] = {{200, true},  {201, true},  {203, true},  {299, true}, {300, false},
                          {304, false}, {404, false}, {500, false}, {503, false}};
    for (const Case& c : cases) {
        for (RequestKind kind : {kRequestGet, kRequestPost}) {
            CHttpClient client;
            const std::string url = server.Url("/status/" + std::to_string(c.status));
            // Open succeeds for the error statuses too, because a complete answer came; the status
            // is judged in Read.
            ASSERT_TRUE(client.Open(url, kind)) << c.status;
            EXPECT_EQ(client.StatusCode(), c.status);
            EXPECT_EQ(client.Read(headers, 2048, body, 400), c.data) << c.status;
            // The body must come back empty for a refused status, so that a caller who ignores the
            // result of Read cannot take it for an account reply.
            EXPECT_EQ(body, c.data ? kAccountShapedBody : "") << c.status;
        }
    }
}

TEST_F(HttpClientTest, RedirectsOnTheSameOriginAreFollowed)
{
    CHttpClient moved;
    ASSERT_TRUE(moved.Open(server.Url("/moved"), kRequestGet));
    EXPECT_TRUE(moved.Read(headers, 2048, body, 400));
    EXPECT_EQ(body, "hello");
    // Status and headers belong to the final answer, not to the redirect that led there.
    EXPECT_EQ(moved.StatusCode(), 200);
    EXPECT_TRUE(headers.starts_with("HTTP/1.1 200"));

    // 307 and 308 send the form again, to the same origin only.
    for (int status : {307, 308}) {
        CHttpClient form;
        form.AddField("userId", "u");
        form.AddField("userPasswd", "p");
        const std::string to = "/echo";
        ASSERT_TRUE(form.Open(server.Url("/redirect/" + std::to_string(status) + "?to=" + to),
                              kRequestPost));
        EXPECT_TRUE(form.Read(headers, 2048, body, 400)) << status;
        // The echoed text proves that method, content type and both fields, in the order they were
        // added, survived the redirect.
        EXPECT_EQ(body, "application/x-www-form-urlencoded|userId=u&userPasswd=p") << status;
    }

    // A redirect is read whole to learn its target: one with a long body is not followed.
    CHttpClient bulky;
    ASSERT_TRUE(bulky.Open(server.Url("/bulky-redirect"), kRequestGet));
    // The redirect itself remains the answer, so its status can be seen although its body is
    // withheld.
    EXPECT_EQ(bulky.StatusCode(), 302);
    EXPECT_FALSE(bulky.Read(headers, 2048, body, 400));

    // A loop ends after a bounded number of redirects, as no usable response.
    CHttpClient loop;
    ASSERT_TRUE(loop.Open(server.Url("/loop"), kRequestGet));
    EXPECT_FALSE(loop.Read(headers, 2048, body, 400));
    EXPECT_EQ(loop.StatusCode(), 302);
    // The first request is not a redirect, hence one arrival more than the limit.
    EXPECT_EQ(loops.load(), kMaxRedirects + 1);
}

// A form never follows a redirect to another origin (another loopback port is one), whatever
// the status code; the other peer sees nothing. A GET may go there.
TEST_F(HttpClientTest, FormsStayOnTheirOrigin)
{
    RecordingPeer other;
    ASSERT_TRUE(other.Start());
    // Follows how many requests the other peer should have seen: one for each GET and none for a
    // form.
    int gets = 0;
    for (int status : {301, 302, 303, 307, 308}) {
        const std::string away =
            server.Url("/redirect/" + std::to_string(status) + "?to=" + other.peer.Url("/steal"));
        CHttpClient form;
        form.AddField("userId", "u");
        form.AddField("userPasswd", "secret");
        ASSERT_TRUE(form.Open(away, kRequestPost)) << status;
        EXPECT_EQ(form.StatusCode(), status);
        EXPECT_FALSE(form.Read(headers, 2048, body, 400)) << status;
        EXPECT_TRUE(body.empty());
        // Compared right after the form was refused and before the GET, so a form that slipped
        // through would show as an extra request.
        EXPECT_EQ(other.Requests(), gets) << status;

        CHttpClient get;
        ASSERT_TRUE(get.Open(away, kRequestGet)) << status;
        // The same address is followed for a GET, which shows that the refusal above depends on
        // the request being a form.
        EXPECT_TRUE(get.Read(headers, 2048, body, 400)) << status;
        EXPECT_EQ(body, "GET|") << status;
        ++gets;
    }
    EXPECT_EQ(other.Requests(), 5);
}

TEST(RedirectRule, OriginsSchemesAndForms)
{
    const Origin http{"http", "127.0.0.1", 80};
    const Origin https{"https", "127.0.0.1", 443};
    struct Case
    {
        Origin from;
        Origin to;
        bool form;
        bool follow;
    };
    // A form needs the same scheme, host and port, with letter case ignored in scheme and host. A
    // GET may change host or port and may move from http to https, but not back. Other schemes and
    // empty hosts are refused for both.
    const Case cases[] = {
        {http, http, true, true},
        {http, {"HTTP", "127.0.0.1", 80}, true, true},
        {{"http", "Example.COM", 80}, {"http", "example.com", 80}, true, true},
        {http, {"http", "127.0.0.1", 8080}, true, false},  // another port
        {http, {"http", "127.0.0.2", 80}, true, false},    // another host
        {http, https, true, false},                        // another scheme
        {http, {"http", "127.0.0.1", 8080}, false, true},
        {http, https, false, true},
        {https, https, true, true},
        {https, http, false, false},  // never down to plain HTTP
        {https, {"http", "127.0.0.1", 443}, true, false},
        {http, {"ftp", "127.0.0.1", 80}, false, false},
        {http, {"file", "", 0}, false, false},
        {http, {"http", "", 80}, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MayFollowRedirect(c.from, c.to, c.form), c.follow)
            << c.from.scheme << "://" << c.from.host << ":" << c.from.port << " -> " << c.to.scheme
            << "://" << c.to.host << ":" << c.to.port << (c.form ? " form" : "");
    EXPECT_TRUE(IsSuccessStatus(200));
    EXPECT_TRUE(IsSuccessStatus(299));
    EXPECT_FALSE(IsSuccessStatus(199));
    EXPECT_FALSE(IsSuccessStatus(300));
}

TEST_F(HttpClientTest, PostSendsTheEncodedForm)
{
    CHttpClient client;
    client.AddField("userId", "玩家 one");
    client.AddField("userPasswd", "x&y=z");
    client.AddField("ver", "5.5");
    ASSERT_TRUE(client.Open(server.Url("/echo"), kRequestPost));
    ASSERT_TRUE(client.Read(headers, 2048, body, 4096));
    // Names and values are encoded apart from the separators: a space becomes "+", "&" becomes %26
    // and "=" becomes %3D, so the value "x&y=z" cannot be taken for further fields. Each Chinese
    // character becomes its three UTF-8 bytes.
    EXPECT_EQ(body,
              "application/x-www-form-urlencoded|"
              "userId=%E7%8E%A9%E5%AE%B6+one&userPasswd=x%26y%3Dz&ver=5.5");
}

TEST_F(HttpClientTest, OversizedFormIsNotSent)
{
    CHttpClient client;
    // With "v=" the body has 49152 characters, which is over both limits, so Open fails before any
    // exchange and Read has nothing to give.
    client.AddField("v", std::string(49150, 'a'));
    EXPECT_FALSE(client.Open(server.Url("/echo"), kRequestPost));
    EXPECT_FALSE(client.Read(headers, 2048, body, 4096));
}

// The unencoded body "v=..." may hold 24575 UTF-16 units and 49151 UTF-8 bytes.
TEST_F(HttpClientTest, FormSizeLimitsAreExact)
{
    auto times = [](std::string_view unit, std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i) out += unit;
        return out;
    };
    struct Case
    {
        std::string value;
        bool sent;
    };
    // The "a" rows reach the unit limit first: 24573 letters and "v=" make 24575. The "玩" rows
    // reach the byte limit first: 16383 characters of three bytes and "v=" make 49151, at only
    // 16385 units.
    const Case cases[] = {
        {times("a", 24572), true},          // 24574 units
        {times("a", 24573), true},          // 24575 units
        {times("a", 24574), false},         // 24576 units
        {times("玩", 16383), true},         // 49151 bytes, 16385 units
        {"a" + times("玩", 16383), false},  // 49152 bytes
    };
    for (const Case& c : cases) {
        CHttpClient client;
        client.AddField("v", c.value);
        // Reports the size of the value on failure, as the value itself would flood the output.
        EXPECT_EQ(client.Open(server.Url("/echo"), kRequestPost), c.sent) << c.value.size();
    }
}

TEST_F(HttpClientTest, KindThreeSendsNothingAndOtherKindsAreGet)
{
    CHttpClient none;
    // Open reports success without contacting the host, so the address need not answer; Read then
    // fails because there is no response.
    EXPECT_TRUE(none.Open("http://127.0.0.1:1/nothing", kRequestNone));
    EXPECT_FALSE(none.Read(headers, 2048, body, 400));

    CHttpClient odd;
    // A value outside the named kinds is handled as a GET instead of being refused.
    ASSERT_TRUE(odd.Open(server.Url("/hello"), static_cast<RequestKind>(7)));
    EXPECT_TRUE(odd.Read(headers, 2048, body, 400));
    EXPECT_EQ(body, "hello");
}

TEST(HttpClient, UnreachableOrSilentHostsFailOpen)
{
    // A port that was free a moment ago: the connection is refused.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in addr is zero, so the system picks a free one, and getsockname then tells which.
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);
    const int freePort = ntohs(addr.sin_port);

    // Listening but never answering: only the time-out ends the exchange.
    ASSERT_EQ(::listen(probe, 4), 0);
    HttpOptions quick;
    // The system completes connections to a listening socket even if nobody accepts them, so the
    // client waits for an answer; one second keeps the test short.
    quick.totalTimeout = std::chrono::seconds(1);
    CHttpClient silent(quick);
    EXPECT_FALSE(silent.Open("http://127.0.0.1:" + std::to_string(freePort) + "/", kRequestGet));
    ::close(probe);

    // The probe is closed by now, so nothing listens on that port any more.
    CHttpClient refused;
    EXPECT_FALSE(refused.Open("http://127.0.0.1:" + std::to_string(freePort) + "/x", kRequestGet));
    CHttpClient badPort;
    // Port numbers end at 65535, so this URL cannot name a real port.
    EXPECT_FALSE(badPort.Open("http://127.0.0.1:99999/x", kRequestGet));
}

TEST(HttpClient, HttpsSchemeIsSentOverTls)
{
    test::TempDir dir;
    const std::string cert = (dir.path() / "cert.pem").string();
    const std::string key = (dir.path() / "key.pem").string();
    const std::string make =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
        "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
        key + " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0) << "the openssl command is needed for this test";

    test::LocalHttpServer tls(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()));
    AddRoutes(tls.server());
    ASSERT_TRUE(tls.Start());
    std::string headers;
    std::string body;

    HttpOptions trusting;
    // The certificate is self-signed, so it serves as its own trust anchor.
    trusting.caFile = cert;
    CHttpClient client(trusting);
    ASSERT_TRUE(client.Open(tls.Url("/hello", "https"), kRequestGet));
    ASSERT_TRUE(client.Read(headers, 2048, body, 400));
    EXPECT_EQ(body, "hello");

    // The server's certificate is checked: without the trust anchor there is no exchange.
    CHttpClient untrusting{HttpOptions{}};
    EXPECT_FALSE(untrusting.Open(tls.Url("/hello", "https"), kRequestGet));

    // Plain HTTP to the TLS port gets no usable answer.
    CHttpClient plain(trusting);
    // Either outcome is accepted, a failed Open or an answer that is not the page, since a TLS
    // server's reaction to plain text may vary.
    if (plain.Open(tls.Url("/hello", "http"), kRequestGet)) {
        EXPECT_FALSE(plain.Read(headers, 2048, body, 400) && body == "hello");
    }

    // From https a redirect is followed on https only: never down to plain HTTP, not even for
    // a GET; the plain peer sees nothing.
    RecordingPeer plainPeer;
    ASSERT_TRUE(plainPeer.Start());
    for (RequestKind kind : {kRequestGet, kRequestPost}) {
        for (int status : {301, 302, 307}) {
            CHttpClient down(trusting);
            const std::string url =
                "/redirect/" + std::to_string(status) + "?to=" + plainPeer.peer.Url("/hello");
            // The refused redirect is still a complete answer, so Open succeeds and the status can
            // be read, while Read gives no data.
            ASSERT_TRUE(down.Open(tls.Url(url, "https"), kind)) << status;
            EXPECT_EQ(down.StatusCode(), status);
            EXPECT_FALSE(down.Read(headers, 2048, body, 400)) << status;
        }
    }
    EXPECT_EQ(plainPeer.Requests(), 0);

    CHttpClient staying(trusting);
    // A target without scheme and host stays on the same https origin, so this redirect is
    // followed, unlike those to the plain peer.
    ASSERT_TRUE(staying.Open(tls.Url("/redirect/302?to=/hello", "https"), kRequestGet));
    EXPECT_TRUE(staying.Read(headers, 2048, body, 400));
    EXPECT_EQ(body, "hello");
}

}  // namespace
}  // namespace ombrix::net
