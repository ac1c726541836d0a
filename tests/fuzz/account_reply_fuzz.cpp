// Any body the service may send: the decoder must stay inside it and keep its fields bounded.

#include "core/service/account_reply.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the body's size, so that ASan sees any read past it.
    const std::string body(reinterpret_cast<const char*>(data), size);
    const auto reply = ombrix::service::DecodeAccountReply(body);
    if (reply.validity.size() > 2 * 193 || reply.balance.size() > 2 * 291 + 3 ||
        reply.serviceTier > 999 || reply.lineGroup > 999 || reply.serviceTier < -1 ||
        reply.offeredVersion.size() > 63 ||
        (reply.updateFlag == 0 && !reply.offeredVersion.empty()))
        std::abort();
    return 0;
}
