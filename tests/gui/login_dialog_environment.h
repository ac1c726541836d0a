#pragma once
// What the login window finds around it in a test: a program folder, a configuration home for
// the saved account, no session bus (no desktop keyring: the saved password stays in the
// account's own file) and a runtime folder of the test's own.

#include "support/process_settings.h"
#include "support/temp_dir.h"

namespace ombrix::windows {

struct LoginDialogEnvironment
{
    test::TempDir app;
    test::TempDir config;
    test::ScopedEnv configHome{"XDG_CONFIG_HOME", config.path().string()};
    test::ScopedEnv noBus{"DBUS_SESSION_BUS_ADDRESS", ""};
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", config.path().string()};
};

}  // namespace ombrix::windows
