#pragma once
// The demonstration accounts, lines and release written by "init --demo", and where its
// updater program is found.

#include <filesystem>
#include "server/storage/records.h"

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

// The demonstration updater, "ombrix-demo-updater", is built next to ombrix-server: its path
// beside the running program (empty when the program's path is unknown).
std::filesystem::path DemoUpdaterPath();

}  // namespace ombrix::server
