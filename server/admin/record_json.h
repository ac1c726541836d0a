#pragma once
// JSON views of the records for the listing commands. Password hashes are never included.

#include "server/storage/records.h"

#include <nlohmann/json.hpp>

namespace ombrix::server {

nlohmann::json AccountJson(const Account& account);
nlohmann::json LineJson(const Line& line);
nlohmann::json ReleaseJson(const Release& release);

}  // namespace ombrix::server
