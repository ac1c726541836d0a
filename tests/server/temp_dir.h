#pragma once
// The tests' shared temporary folder and file helpers, under the names the service tests use.

#include "support/temp_dir.h"

namespace ombrix::server::testing {

using ombrix::test::ReadFileBytes;
using ombrix::test::TempDir;
using ombrix::test::WriteFileBytes;

}  // namespace ombrix::server::testing
