#pragma once
// ScopedProcessSettings: the process-wide settings a test may change (build settings, HTTP
// options, code page, the program's path and folder) are put back as they were when it ends.

#include "core/common/app_paths.h"
#include "core/net/http_client.h"
#include "core/service/build_settings.h"
#include "core/text/text_codec.h"

#include <string>

namespace ombrix::test {

// A member of a fixture (declared before what the test changes) or a local of one test.
class ScopedProcessSettings
{
public:
    ScopedProcessSettings() = default;
    ScopedProcessSettings(const ScopedProcessSettings&) = delete;
    ScopedProcessSettings& operator=(const ScopedProcessSettings&) = delete;

    ~ScopedProcessSettings()
    {
        // The build settings carry a code page and a trust anchor of their own: the exact
        // values saved go back after them.
        service::ApplyBuildSettings(build_);
        net::SetHttpOptions(http_);
        platform::SetAnsiCodePage(codePage_);
        common::SetAppPath(appPath_);
        common::SetAppFolder(appFolder_);
    }

private:
    service::BuildSettings build_ = service::CurrentBuildSettings();
    net::HttpOptions http_ = net::CurrentHttpOptions();
    std::string codePage_ = platform::AnsiCodePage();
    std::string appPath_ = common::AppPath();
    std::string appFolder_ = common::AppFolder();
};

}  // namespace ombrix::test
