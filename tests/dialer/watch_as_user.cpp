// The connection watch in a process of its own, for tests that run it as another user than its
// peers: `watch_as_user ACTIVE` watches the active connection ACTIVE on the system bus that
// DBUS_SYSTEM_BUS_ADDRESS names and writes, through the trace, "watching" once it has started,
// then one line "event KIND REASON REQUESTED" for each event, among the watch's own trace lines.
// It runs until SIGTERM or SIGINT, then stops the watch and ends with exit code 0 (a
// sanitizer's finding changes it); exit code 1 when the watch cannot start.

#include "core/common/trace.h"
#include "core/platform/connection_watch.h"

#include <signal.h>

#include <cstdio>
#include <string>

namespace {

using ombrix::platform::WatchEvent;
using ombrix::platform::WatchEventKind;

const char* KindName(WatchEventKind kind)
{
    switch (kind) {
        case WatchEventKind::VpnDown:
            return "VpnDown";
        case WatchEventKind::PrimaryChanged:
            return "PrimaryChanged";
        case WatchEventKind::Sleeping:
            return "Sleeping";
        case WatchEventKind::Resumed:
            return "Resumed";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: watch_as_user ACTIVE\n");
        return 2;
    }
    // Blocked before the watch's thread starts, which inherits the mask: only sigwait takes them.
    sigset_t endings;
    sigemptyset(&endings);
    sigaddset(&endings, SIGTERM);
    sigaddset(&endings, SIGINT);
    pthread_sigmask(SIG_BLOCK, &endings, nullptr);
    ombrix::common::SetTraceSink(ombrix::common::MakeStreamTraceSink(stdout));
    auto watched = ombrix::platform::WatchConnection(argv[1], [](const WatchEvent& event) {
        ombrix::common::Trace(std::string("event ") + KindName(event.kind) + " " +
                              std::to_string(event.reason) + " " + (event.requested ? "1" : "0") +
                              "\n");
    });
    if (!watched) {
        ombrix::common::Trace("cannot watch: " + watched.error().detail + "\n");
        return 1;
    }
    auto watch = std::move(watched).value();
    ombrix::common::Trace("watching\n");
    int ending = 0;
    sigwait(&endings, &ending);
    watch.reset();
    ombrix::common::SetTraceSink(nullptr);
    return 0;
}
