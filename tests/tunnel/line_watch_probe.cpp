// The tunnel lab's look at the connected line's monitor, as the main window starts it: the far
// end it picks from what NetworkManager reports for the client's connection, and what a few
// seconds of its echo requests got back. Prints one JSON object:
//   {"gateway":"…","target":"…","samples":n,"answered":n}
//
//   ombrix-tunnel-line-watch SERVER_ADDRESS SECONDS

#include "core/session/line_monitor.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ombrix-tunnel-line-watch SERVER_ADDRESS SECONDS\n");
        return 2;
    }
    const int seconds = std::stoi(argv[2]);
    if (seconds < 1 || seconds > 60) {
        std::fprintf(stderr, "SECONDS: 1 to 60\n");
        return 2;
    }
    const std::string gateway = ombrix::session::ConnectionGateway();
    const std::string target = ombrix::session::MonitorTarget(gateway, argv[1]);
    ombrix::session::LineMonitor monitor;
    monitor.Start(target);
    // The period is one second; half a second more lets the last request's answer in.
    std::this_thread::sleep_for(std::chrono::milliseconds(seconds * 1000 + 500));
    monitor.Stop();
    const ombrix::net::SeriesFigures figures = monitor.Figures();
    const nlohmann::ordered_json out = {{"gateway", gateway},
                                        {"target", monitor.Address()},
                                        {"samples", figures.samples},
                                        {"answered", figures.answered}};
    std::printf("%s\n", out.dump().c_str());
    return 0;
}
