#include "core/session/public_address.h"

#include "core/common/text.h"
#include "core/net/http_client.h"
#include "core/text/text_codec.h"

namespace ombrix::session {

namespace {
constexpr std::size_t kPublicAddressUnits = 199;
}  // namespace

std::string PublicAddressFromReply(std::string_view body)
{
    if (body.size() < 2) return {};
    const std::size_t open = body.find('[', 1);
    if (open == std::string_view::npos) return {};
    std::string_view address = body.substr(open + 1);
    address = address.substr(0, address.find(']'));
    address = address.substr(0, kPublicAddressBytes);
    return common::TruncatedToUtf16Units(platform::AnsiToUtf8(address), kPublicAddressUnits);
}

std::string LookUpPublicAddress(std::string_view url)
{
    net::CHttpClient client;
    std::string headers;
    std::string body;
    // Only the body counts: whatever the exchange reports, what arrived is looked at. The
    // client hands over no body of an answer whose status is not 2xx.
    if (client.Open(url, net::kRequestGet))
        client.Read(headers, kLookupHeaderBytes, body, kLookupBodyBytes);
    client.Close();
    return PublicAddressFromReply(body);
}

}  // namespace ombrix::session
