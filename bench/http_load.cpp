// Load driver for ombrix-server: a number of clients, each with its own keep-alive connection,
// send one request over and over for a fixed time, spread round-robin over one or more ports of
// 127.0.0.1; prints requests per second, failures and latency percentiles as one JSON line.
//
//   ombrix_http_load --port P [--port P …] --path PATH [--post BODY] [--clients N] [--seconds S]

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// An empty port list or path means the option was not given, and Parse refuses both. The POST flag
// is kept apart from the body so that an empty body can still be posted.
struct Options
{
    std::vector<int> ports;
    std::string path;
    std::string body;
    bool post = false;
    int clients = 16;
    int seconds = 10;
};

// Accepts only a whole text that is a number from 1 up: "80x" stops at the x, short of the text's
// end, and is refused, as are "0", "-5", an empty text and a number too large for int.
bool ParseInt(std::string_view text, int& value)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value > 0;
}

// Takes the arguments as name and value pairs. A numeric option with a bad value matches no branch
// and ends in the final else, like an unknown name. Repeated ports add up; for the other options
// the last one wins.
bool Parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const std::string_view value = argv[i + 1];
        int number = 0;
        if (name == "--port" && ParseInt(value, number)) {
            options.ports.push_back(number);
        } else if (name == "--path") {
            options.path = value;
        } else if (name == "--post") {
            options.body = value;
            options.post = true;
        } else if (name == "--clients" && ParseInt(value, number)) {
            options.clients = number;
        } else if (name == "--seconds" && ParseInt(value, number)) {
            options.seconds = number;
        } else {
            return false;
        }
    }
    // The program name plus whole pairs makes argc odd; a last name without its value makes it
    // even, and the loop never looks at it, so it is refused here.
    return argc % 2 == 1 && !options.ports.empty() && !options.path.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: ombrix_http_load --port P [--port P ...] --path PATH [--post BODY] "
                     "[--clients N] [--seconds S]\n");
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole run, set before the threads start. It is tested only between
    // requests, so one already under way is finished and counted.
    const auto end = Clock::now() + std::chrono::seconds(options.seconds);
    std::atomic<long> failures{0};
    // One list per client, sized before any thread starts and not resized afterwards, so the
    // threads can append without a lock.
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(options.clients));
    std::vector<std::thread> clients;
    for (int c = 0; c < options.clients; ++c) {
        // The client's number is captured by value because the loop goes on changing it; the rest
        // is shared by reference and outlives the threads, which are joined below.
        clients.emplace_back([&, c] {
            // With 5 clients and 2 ports, the clients take ports 0, 1, 0, 1, 0.
            httplib::Client client("127.0.0.1", options.ports[c % options.ports.size()]);
            client.set_keep_alive(true);
            client.set_read_timeout(30, 0);
            auto& mine = latencies[static_cast<std::size_t>(c)];
            while (Clock::now() < end) {
                const auto start = Clock::now();
                const auto reply = options.post ? client.Post(options.path, options.body,
                                                              "application/x-www-form-urlencoded")
                                                : client.Get(options.path);
                const std::chrono::duration<double, std::milli> took = Clock::now() - start;
                // No reply and any status but 200 count as failures, and their times stay out of
                // the percentiles.
                if (reply && reply->status == 200) {
                    mine.push_back(took.count());
                } else {
                    ++failures;
                }
            }
        });
    }
    // The lists may be read only after the join, when no thread writes to them any more.
    for (auto& thread : clients) thread.join();
    std::vector<double> all;
    for (const auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    // Takes the element at the rank rounded down: of 10 latencies, 0.5 gives index 4 and 0.99
    // gives index 8. The empty case is caught first, as size() - 1 would wrap around.
    const auto at = [&all](double q) {
        return all.empty() ? 0.0 : all[static_cast<std::size_t>(q * (all.size() - 1))];
    };
    std::printf(
        "{\"path\":\"%s\",\"clients\":%d,\"ports\":%zu,\"seconds\":%d,\"ok\":%zu,"
        "\"failed\":%ld,\"per_second\":%.0f,\"p50_ms\":%.2f,\"p99_ms\":%.2f}\n",
        options.path.c_str(), options.clients, options.ports.size(), options.seconds, all.size(),
        failures.load(), static_cast<double>(all.size()) / options.seconds, at(0.5), at(0.99));
    return 0;
}
