// Any setting.ini: reading and rewriting must not crash, and a written value reads back.

#include "core/platform/profile.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    auto doc = ombrix::platform::ProfileDocument::Parse(bytes);
    (void)doc.Get("Information", "version");
    doc.Set("Information", "ipver", "abc123");
    const auto again = ombrix::platform::ProfileDocument::Parse(doc.Serialize());
    if (again.Get("information", "IPVER") != "abc123") std::abort();
    return 0;
}
