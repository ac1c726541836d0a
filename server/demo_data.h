#pragma once
// The demonstration accounts, lines and release written by "init --demo".

#include "server/records.h"

#include <optional>
#include <vector>

namespace ombrix::server {

struct SeedData
{
    std::vector<Account> accounts;
    std::vector<Line> lines;
    Release release;
};

// nullopt when a password could not be hashed.
std::optional<SeedData> DemoSeed();

}  // namespace ombrix::server
