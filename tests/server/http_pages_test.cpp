#include "core/common/hex.h"
#include "server/running_service.h"

#include <gtest/gtest.h>

#include <string>

#include "core/common/hex.h"
#include "core/common/release_statement.h"
#include "core/platform/crypto.h"
#include "server/admin/updater_release.h"
#include "server/rules/signing_key.h"
#include "server/running_service.h"

namespace ombrix::server {
namespace {

using testing::Get;

class PagesTest : public ::testing::TestWithParam<testing::Engine>
{
protected:
    void SetUp() override { OMBRIX_REQUIRE_SERVICE(service_); }

    testing::RunningService service_{true, GetParam()};
};

TEST_P(PagesTest, UpdateDownloadServesTheConfiguredFileOnly)
{
    auto client = service_.Client();
    EXPECT_EQ(Get(client, "/newip/update.exe").status, 404);  // none configured

    std::string bytes = "MZ";
    for (int i = 0; i < 70000; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
    const std::string file = service_.dir().File("update.exe");
    testing::WriteFileBytes(file, bytes);
    ASSERT_TRUE(service_.admin().SetRelease({"5.5.0.1", file}).ok());
    const auto served = Get(client, "/newip/update.exe");
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.contentType, "application/octet-stream");
    EXPECT_TRUE(served.body == bytes);

    ASSERT_TRUE(service_.admin().SetRelease({"5.5.0.1", service_.dir().File("gone.exe")}).ok());
    EXPECT_EQ(Get(client, "/newip/update.exe").status, 404);
}

TEST_P(PagesTest, StoredUpdaterIsServedWithASignatureOfTheServicesKey)
{
    auto client = service_.Client();
    EXPECT_EQ(Get(client, "/newip/update.exe.sig").status, 404);  // nothing signed yet

    const std::string file = service_.dir().File("update.exe");
    testing::WriteFileBytes(file, "from the release file");
    ASSERT_TRUE(service_.admin().SetRelease({"5.5.0.1", file}).ok());
    std::string content(kMaxUpdaterBytes, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 13 % 256);
    ASSERT_TRUE(StoreSignedUpdater(service_.admin(), content).ok());

    const auto served = Get(client, "/newip/update.exe");
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.contentType, "application/octet-stream");
    EXPECT_TRUE(served.body == content);  // the stored updater goes before the release file
    // The signature page holds the release statement: this release, these bytes, signed.
    const auto signature = Get(client, "/newip/update.exe.sig");
    EXPECT_EQ(signature.status, 200);
    EXPECT_EQ(signature.contentType, "application/octet-stream");
    const auto statement = common::ParseStatementFile(signature.body);
    ASSERT_TRUE(statement) << signature.body;
    EXPECT_EQ(statement->statement.product, "ombrix");
    EXPECT_EQ(statement->statement.version, "5.5.0.1");
    EXPECT_EQ(statement->statement.size, kMaxUpdaterBytes);
    EXPECT_EQ(statement->statement.sha256, Sha256Hex(served.body));

    const auto signer = LoadSignerPublicKey(service_.admin());
    ASSERT_TRUE(signer.ok());
    const std::string& publicKey = *signer;
    EXPECT_TRUE(platform::VerifyEd25519(publicKey, statement->text, statement->signature));
    EXPECT_FALSE(platform::VerifyEd25519(publicKey, statement->text + "x", statement->signature));
    EXPECT_EQ(Get(client, "/newip/update.exe.sig").body, signature.body);
}

TEST_P(PagesTest, UpdaterMustFitWhatAClientDownloads)
{
    for (const std::size_t size : {std::size_t{0}, kMaxUpdaterBytes + 1}) {
        SCOPED_TRACE(size);
        EXPECT_FALSE(StoreSignedUpdater(service_.admin(), std::string(size, 'u')).ok());
    }
    auto client = service_.Client();
    EXPECT_EQ(Get(client, "/newip/update.exe").status, 404);
    EXPECT_EQ(Get(client, "/newip/update.exe.sig").status, 404);
}

TEST_P(PagesTest, AddressPageShowsTheCallerInGbk)
{
    auto client = service_.Client();
    const auto page = Get(client, "/ip2city.asp");
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(page.contentType, "text/html; charset=GBK");
    EXPECT_LT(page.body.size(), 300u);
    const std::size_t at = page.body.find("[127.0.0.1]");
    ASSERT_NE(at, std::string::npos);
    EXPECT_LT(at, 100u);
    const std::string youAre = common::FromHex("c4fab5c44950cac7a3ba").value();  // 您的IP是：
    EXPECT_EQ(page.body.substr(0, at), "<html><body>" + youAre);
    EXPECT_EQ(page.body.substr(page.body.size() - 14), "</body></html>");
}

TEST_P(PagesTest, NewsAndOperatorPagesAreSmallUtf8Html)
{
    const char* paths[] = {"/rssnew.html", "/",         "/hyzx.asp",          "/lxwm.asp",
                           "/login2.asp",  "/zxgm.asp", "/jszx.asp?SortID=3", "/jszx.asp"};
    auto client = service_.Client();
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        const auto page = Get(client, path);
        EXPECT_EQ(page.status, 200);
        EXPECT_EQ(page.contentType, "text/html; charset=UTF-8");
        EXPECT_NE(page.body.find("<title>"), std::string::npos);
        EXPECT_LT(page.body.size(), 4096u);
    }
    EXPECT_NE(Get(client, "/rssnew.html").body.find("线路维护"), std::string::npos);
}

TEST_P(PagesTest, UnknownPathsAre404AndWrongMethodsAre405)
{
    auto client = service_.Client();
    for (const char* path : {"/nope", "/newip/", "/newip/srv_list2.aspx", "/newipXsrv_list2.asp",
                             "/newip/srv_list2Xasp", "/ip2city.asp/x", "/index.html"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(Get(client, path).status, 404);
    }

    struct MethodCase
    {
        const char* method;
        const char* path;
    };
    const MethodCase cases[] = {
        {"POST", "/newip/srv_list2.asp"},
        {"GET", "/newip/Checktheuseridentity.asp"},
        {"PUT", "/"},
        {"DELETE", "/ip2city.asp"},
        {"POST", "/newip/IsUpdateIp.html"},
        {"POST", "/newip/update.exe.sig"},
        {"POST", "/jszx.asp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        const std::string method = c.method;
        httplib::Result result = method == "GET"    ? client.Get(c.path)
                                 : method == "PUT"  ? client.Put(c.path, "", "text/plain")
                                 : method == "POST" ? client.Post(c.path, "", "text/plain")
                                                    : client.Delete(c.path);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->status, 405);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, PagesTest, testing::kEngines, testing::EngineName);

}  // namespace
}  // namespace ombrix::server
