// Any update.exe.sig a service or someone on the path may send: the parser must stay inside it,
// and what it takes must be exactly the one form, written back byte for byte.

#include "core/common/release_statement.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the file's size, so that ASan sees any read past it.
    const std::string file(reinterpret_cast<const char*>(data), size);
    const auto parsed = ombrix::common::ParseStatementFile(file);
    if (!parsed) return 0;
    const auto text = ombrix::common::StatementText(parsed->statement);
    if (!text || *text != parsed->text ||
        ombrix::common::StatementFile(parsed->text, parsed->signature) != file ||
        parsed->signature.size() != ombrix::common::kStatementSignatureBytes)
        std::abort();
    return 0;
}
