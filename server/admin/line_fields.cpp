#include "server/admin/line_fields.h"

#include "server/rules/field_rules.h"

namespace ombrix::server {
namespace {

// The messages for --kind and --rtt repeat these limits as text, so change both together.
constexpr int kMaxKind = 255;
constexpr int kMaxRtt = 999'999'999;

}  // namespace

FieldCheck ApplyLineOptions(const CommandOptions& options, Line& line)
{
    if (const std::string* value = options.Value("--address")) {
        if (FieldCheck checked = CheckAddress(*value); !checked) return checked;
        line.address = *value;
    }
    if (const std::string* value = options.Value("--kind")) {
        const auto kind = ParseInteger(*value, 0, kMaxKind);
        if (!kind) return Refused("--kind must be a number from 0 to 255");
        line.kind = *kind;
    }
    if (const std::string* value = options.Value("--groups")) {
        if (FieldCheck checked = CheckNumberList(*value, "--groups"); !checked) return checked;
        line.groups = *value;
    }
    if (const std::string* value = options.Value("--tiers")) {
        if (FieldCheck checked = CheckNumberList(*value, "--tiers"); !checked) return checked;
        line.tiers = *value;
    }
    if (const std::string* value = options.Value("--rtt")) {
        const auto rtt = ParseInteger(*value, 0, kMaxRtt);
        if (!rtt) return Refused("--rtt must be a number from 0 to 999999999");
        line.rtt = *rtt;
    }
    return {};
}

}  // namespace ombrix::server
