// The window benchmarks' clock: takes the time until a program's window is mapped from the X
// server's own notice of the mapping, instead of asking for the program's windows over and over
// (each ask is a process start of its own, a few milliseconds that blur the figures).
//
//   ombrix_window_clock start TITLE [--timeout S] -- PROGRAM [ARGS...]
//       starts PROGRAM and prints "MICROSECONDS PID CPU_MS" once a top-level window of it titled
//       TITLE is mapped: the time from just before the start, the process, and its threads' CPU
//       time at that moment. Then it stays until PROGRAM ends (the caller ends it by its PID).
//       PROGRAM's standard output goes to standard error.
//   ombrix_window_clock click X Y PID TITLE [--timeout S]
//       presses and releases mouse button 1 at the screen point X,Y and prints
//       "MICROSECONDS CPU_MS" once a top-level window of PID titled TITLE is mapped after the
//       press: the time from the press, and the CPU time PID used meanwhile.
//
// The windows are the root window's children (no window manager). Exit status 1 on a time-out or
// when the program ends first.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Connection
{
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t pidAtom = 0;
    xcb_atom_t nameAtom = 0;
    ~Connection()
    {
        if (c) xcb_disconnect(c);
    }
};

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    auto cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Connects and asks for the root window's child notices; the request has reached the server
// when this returns (a round trip), so no mapping after it is missed.
bool Connect(Connection& x)
{
    x.c = xcb_connect(nullptr, nullptr);
    if (!x.c || xcb_connection_has_error(x.c)) return false;
    // The program started below does not inherit the connection.
    ::fcntl(xcb_get_file_descriptor(x.c), F_SETFD, FD_CLOEXEC);
    x.root = xcb_setup_roots_iterator(xcb_get_setup(x.c)).data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.c, x.root, XCB_CW_EVENT_MASK, &mask);
    x.pidAtom = Atom(x.c, "_NET_WM_PID");
    x.nameAtom = Atom(x.c, "_NET_WM_NAME");
    return x.pidAtom != XCB_ATOM_NONE && x.nameAtom != XCB_ATOM_NONE;
}

std::optional<std::string> Property(Connection& x, xcb_window_t w, xcb_atom_t atom)
{
    auto cookie = xcb_get_property(x.c, 0, w, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(x.c, cookie, nullptr), &std::free);
    if (!reply || reply->type == XCB_ATOM_NONE) return std::nullopt;
    const auto* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(data, static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

bool IsWindowOf(Connection& x, xcb_window_t w, pid_t pid, const std::string& title)
{
    const auto pidBytes = Property(x, w, x.pidAtom);
    if (!pidBytes || pidBytes->size() < 4) return false;
    uint32_t owner = 0;
    std::memcpy(&owner, pidBytes->data(), 4);
    return static_cast<pid_t>(owner) == pid && Property(x, w, x.nameAtom) == title;
}

// The scheduler's run time of the process's live threads, in ms.
double CpuMs(pid_t pid)
{
    double ns = 0;
    std::error_code ec;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
        std::ifstream in(task.path() / "schedstat");
        double run = 0;
        if (in >> run) ns += run;
    }
    return ns / 1e6;
}

bool Ended(pid_t pid)
{
    return ::kill(pid, 0) != 0;
}

// Waits for the mapping of a window of `pid` titled `title`; its time, or nothing on a time-out,
// a lost connection, or the end of the process.
std::optional<Clock::time_point> WaitForWindow(Connection& x, pid_t pid, const std::string& title,
                                               Clock::time_point deadline)
{
    pollfd fd{xcb_get_file_descriptor(x.c), POLLIN, 0};
    while (Clock::now() < deadline) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(x.c)) {
            const auto at = Clock::now();
            const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            const xcb_window_t w =
                mapped ? reinterpret_cast<xcb_map_notify_event_t*>(event)->window : 0;
            std::free(event);
            if (mapped && IsWindowOf(x, w, pid, title)) return at;
        }
        if (xcb_connection_has_error(x.c)) return std::nullopt;
        // Whether the process is still there is checked every 50 ms.
        if (::poll(&fd, 1, 50) == 0 && Ended(pid)) return std::nullopt;
    }
    return std::nullopt;
}

double Microseconds(Clock::duration d)
{
    return static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

int Usage()
{
    std::fputs(
        "usage: ombrix_window_clock start TITLE [--timeout S] -- PROGRAM [ARGS...]\n"
        "       ombrix_window_clock click X Y PID TITLE [--timeout S]\n",
        stderr);
    return 2;
}

int Start(const std::string& title, int timeoutS, char** program)
{
    Connection x;
    if (!Connect(x)) {
        std::fputs("ombrix_window_clock: no X display\n", stderr);
        return 1;
    }
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        // Standard output is the clock's figures; the program writes to standard error.
        ::dup2(STDERR_FILENO, STDOUT_FILENO);
        ::execvp(program[0], program);
        std::perror(program[0]);
        ::_exit(127);
    }
    const auto mapped = WaitForWindow(x, pid, title, start + std::chrono::seconds(timeoutS));
    if (!mapped) {
        std::fprintf(stderr, "ombrix_window_clock: no window titled %s from %s\n", title.c_str(),
                     program[0]);
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        return 1;
    }
    std::printf("%.0f %d %.1f\n", Microseconds(*mapped - start), static_cast<int>(pid), CpuMs(pid));
    std::fflush(stdout);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return 0;
}

int Click(int px, int py, pid_t pid, const std::string& title, int timeoutS)
{
    Connection x;
    if (!Connect(x)) {
        std::fputs("ombrix_window_clock: no X display\n", stderr);
        return 1;
    }
    xcb_test_fake_input(x.c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x.root,
                        static_cast<int16_t>(px), static_cast<int16_t>(py), 0);
    std::free(xcb_get_input_focus_reply(x.c, xcb_get_input_focus(x.c), nullptr));
    const double cpuBefore = CpuMs(pid);
    const auto pressed = Clock::now();
    xcb_test_fake_input(x.c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, x.root, 0, 0, 0);
    xcb_test_fake_input(x.c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, x.root, 0, 0, 0);
    xcb_flush(x.c);
    const auto mapped = WaitForWindow(x, pid, title, pressed + std::chrono::seconds(timeoutS));
    if (!mapped) {
        std::fprintf(stderr, "ombrix_window_clock: no window titled %s after the click\n",
                     title.c_str());
        return 1;
    }
    std::printf("%.0f %.1f\n", Microseconds(*mapped - pressed), CpuMs(pid) - cpuBefore);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    int timeoutS = 20;
    char** program = nullptr;
    std::vector<std::string> plain;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            program = argv + i + 1;
            break;
        }
        if (a == "--timeout" && i + 1 < argc) {
            timeoutS = std::atoi(argv[++i]);
            continue;
        }
        plain.push_back(a);
    }
    if (timeoutS <= 0 || plain.empty()) return Usage();
    if (plain[0] == "start" && plain.size() == 2 && program && *program)
        return Start(plain[1], timeoutS, program);
    if (plain[0] == "click" && plain.size() == 5 && !program)
        return Click(std::atoi(plain[1].c_str()), std::atoi(plain[2].c_str()),
                     static_cast<pid_t>(std::atoi(plain[3].c_str())), plain[4], timeoutS);
    return Usage();
}
