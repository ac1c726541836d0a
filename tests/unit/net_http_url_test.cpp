/*
 * Checks how an address is cut into scheme, host, port and object path, which addresses count as
 * web pages, and how form fields become a request body. The larger tests run a table of cases
 * through one function and print the address that failed.
 */
#include "core/net/http_url.h"

#include <gtest/gtest.h>

namespace ombrix::net {
namespace {

TEST(SplitUrl, TakesSchemeHostPortAndObject)
{
    struct Case
    {
        const char* url;
        const char* scheme;
        const char* host;
        int port;
        const char* object;
    };
    // Without a scheme the result is "http"; without a port it is 443 for exactly "https" and 80
    // otherwise. Port digits are read up to the first other character, so "12ab" gives 12, and a
    // bare colon gives 0 instead of the default.
    const Case cases[] = {
        {"http://10.0.0.1:8080/a/b.asp?x=1", "http", "10.0.0.1", 8080, "/a/b.asp?x=1"},
        {"10.0.0.1/x", "http", "10.0.0.1", 80, "/x"},
        {"http://10.0.0.1", "http", "10.0.0.1", 80, ""},
        {"https://svc.example/newip/", "https", "svc.example", 443, "/newip/"},
        {"HTTPS://svc.example/", "HTTPS", "svc.example", 80, "/"},  // exactly "https" only
        {"http://host:12ab/x", "http", "host", 12, "/x"},
        {"http://host:/x", "http", "host", 0, "/x"},
        {"host:8080/x", "http", "host", 8080, "/x"},  // ":" not followed by "/"
        {"http://127.0.0.1:8080/newip/srv_list2.asp", "http", "127.0.0.1", 8080,
         "/newip/srv_list2.asp"},
    };
    for (const Case& c : cases) {
        const UrlParts p = SplitUrl(c.url);
        EXPECT_EQ(p.scheme, c.scheme) << c.url;
        EXPECT_EQ(p.host, c.host) << c.url;
        EXPECT_EQ(p.port, c.port) << c.url;
        EXPECT_EQ(p.objectPath, c.object) << c.url;
    }
}

TEST(SplitUrl, CutsPiecesToTheirCapacities)
{
    // Long pieces are shortened, not refused: a scheme of 17 letters keeps 15, and the object,
    // 2001 characters with its slash, keeps 1023.
    const UrlParts p =
        SplitUrl("abcdefghijklmnopq://" + std::string(200, 'h') + "/" + std::string(2000, 'o'));
    EXPECT_EQ(p.scheme.size(), 15u);
    EXPECT_EQ(p.host.size(), 127u);
    EXPECT_EQ(p.objectPath.size(), 1023u);
}

// Only web pages go to the user's browser.
TEST(WebPageAddress, OnlyHttpAndHttpsWithAHost)
{
    struct Case
    {
        const char* url;
        bool web;
    };
    // Case does not matter in the scheme here, unlike in SplitUrl's choice of port.
    const Case cases[] = {
        {"http://127.0.0.1:9/help", true},
        {"https://www.ombrix.example/", true},
        {"HTTPS://www.ombrix.example", true},
        {"http://x", true},
        {"http://", false},
        {"http:///etc/passwd", false},
        {"file:///etc/passwd", false},
        {"mailto:someone@example.com", false},
        {"ombrix-handler://run", false},
        {"javascript:alert(1)", false},
        {"smb://host/share", false},
        {"www.ombrix.example", false},
        {"", false},
        {" http://x", false},
        {"httpx://x", false},
        {"http:// x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsWebPageAddress(c.url), c.web) << c.url;
}

TEST(FormBody, EncodesNamesAndValues)
{
    EXPECT_EQ(BuildFormBody({{"a", "1"}, {"b", "2"}}), "a=1&b=2");
    // Plain letters and digits are sent as they are.
    EXPECT_EQ(BuildFormBody({{"userId", "Player01"}, {"userPasswd", "abcXYZ789"}, {"ver", ""}}),
              "userId=Player01&userPasswd=abcXYZ789&ver=");
    // "&" and "=" in a value cannot start a field of their own.
    EXPECT_EQ(BuildFormBody({{"a", "1"}, {"b", "x&y=z"}}), "a=1&b=x%26y%3Dz");
    // A space becomes "+", so a real plus must become %2B to stay distinct.
    EXPECT_EQ(FormEncode("5.5.0.1 a+b%c"), "5.5.0.1+a%2Bb%25c");
    // Text outside ASCII is escaped byte by byte, here the three bytes of its UTF-8 form.
    EXPECT_EQ(FormEncode("珀"), "%E7%8F%80");
    EXPECT_EQ(BuildFormBody({}), "");
}

}  // namespace
}  // namespace ombrix::net
