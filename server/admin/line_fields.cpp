/*
 * Checks the line options that were given and copies them into a Line, stopping at the first bad
 * value. Fields handled before that point are already changed, so the record should be stored only
 * after an empty result.
 */
#include "server/admin/line_fields.h"

#include "server/rules/field_rules.h"

namespace ombrix::server {
namespace {

// The messages for --kind and --rtt repeat these limits as text, so change both together.
constexpr int kMaxKind = 255;
constexpr int kMaxRtt = 999'999'999;

}  // namespace

std::string ApplyLineOptions(const CommandOptions& options, Line& line)
{
    if (const std::string* value = options.Value("--address")) {
        if (auto error = CheckAddress(*value); !error.empty()) return error;
        line.address = *value;
    }
    if (const std::string* value = options.Value("--kind")) {
        const auto kind = ParseInteger(*value, 0, kMaxKind);
        // An absent result means the text was refused; 0 is a valid kind.
        if (!kind) return "--kind must be a number from 0 to 255";
        line.kind = *kind;
    }
    if (const std::string* value = options.Value("--groups")) {
        // Both lists share one checker, which is told which option it is looking at.
        if (auto error = CheckNumberList(*value, "--groups"); !error.empty()) return error;
        line.groups = *value;
    }
    if (const std::string* value = options.Value("--tiers")) {
        if (auto error = CheckNumberList(*value, "--tiers"); !error.empty()) return error;
        line.tiers = *value;
    }
    if (const std::string* value = options.Value("--rtt")) {
        const auto rtt = ParseInteger(*value, 0, kMaxRtt);
        if (!rtt) return "--rtt must be a number from 0 to 999999999";
        line.rtt = *rtt;
    }
    return {};
}

}  // namespace ombrix::server
