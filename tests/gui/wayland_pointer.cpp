// A pointer for a wlroots compositor that has no input device of its own (sway on its headless
// back end): one virtual pointer (zwlr_virtual_pointer_v1) that lives as long as the program, so
// that the seat keeps its pointer and the windows under it see one device throughout. Reads
// commands, one a line, from its standard input and answers each with "ok N" (or "error N")
// once the compositor has taken it:
//   move X Y      the pointer to X,Y of the layout
//   click X Y     move, then press and release the left button
//   press / release  the left button where the pointer is
//   ombrix-wayland-pointer WIDTH HEIGHT   (the layout's size: absolute motion is scaled to it)
// Exit code 1 when there is no compositor or it offers no virtual pointers.

#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iostream>
#include <sstream>
#include <string>

namespace {

// The protocol's two interfaces as the compositor knows them: request names, argument
// signatures, and the interfaces of object arguments, in the protocol's request order (the
// order is the opcode).
const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};

extern const wl_interface kVirtualPointerInterface;

const wl_message kVirtualPointerRequests[] = {
    {"motion", "uff", kNoTypes},   {"motion_absolute", "uuuuu", kNoTypes},
    {"button", "uuu", kNoTypes},   {"axis", "uuf", kNoTypes},
    {"frame", "", kNoTypes},       {"axis_source", "u", kNoTypes},
    {"axis_stop", "uu", kNoTypes}, {"axis_discrete", "uufi", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_interface kVirtualPointerInterface = {"zwlr_virtual_pointer_v1", 1, 9,
                                               kVirtualPointerRequests,   0, nullptr};

const wl_interface* kCreateTypes[] = {&wl_seat_interface, &kVirtualPointerInterface};
const wl_message kManagerRequests[] = {{"create_virtual_pointer", "?on", kCreateTypes}};
const wl_interface kManagerInterface = {
    "zwlr_virtual_pointer_manager_v1", 1, 1, kManagerRequests, 0, nullptr};

enum PointerRequest : std::uint32_t
{
    kMotionAbsolute = 1,
    kButton = 2,
    kFrame = 4,
    kDestroy = 8
};
constexpr std::uint32_t kLeftButton = 0x110;  // BTN_LEFT of linux/input-event-codes.h
constexpr std::uint32_t kReleased = 0;
constexpr std::uint32_t kPressed = 1;

struct Globals
{
    wl_seat* seat = nullptr;
    wl_proxy* manager = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t)
{
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat) {
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, kManagerInterface.name) == 0 && !globals->manager) {
        globals->manager =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &kManagerInterface, 1));
    }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

std::uint32_t NowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint32_t>(now.tv_sec * 1000 + now.tv_nsec / 1000000);
}

class VirtualPointer
{
public:
    VirtualPointer(wl_proxy* pointer, std::uint32_t width, std::uint32_t height)
        : pointer_(pointer), width_(width), height_(height)
    {}
    ~VirtualPointer() { wl_proxy_marshal(pointer_, kDestroy); }
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    void Move(std::uint32_t x, std::uint32_t y)
    {
        wl_proxy_marshal(pointer_, kMotionAbsolute, NowMs(), x, y, width_, height_);
        wl_proxy_marshal(pointer_, kFrame);
    }
    void Button(std::uint32_t state)
    {
        wl_proxy_marshal(pointer_, kButton, NowMs(), kLeftButton, state);
        wl_proxy_marshal(pointer_, kFrame);
    }

private:
    wl_proxy* pointer_;
    std::uint32_t width_;
    std::uint32_t height_;
};

// One command line; false when it is not one of the commands.
bool Run(VirtualPointer& pointer, const std::string& line)
{
    std::istringstream words(line);
    std::string command;
    words >> command;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    if (command == "move" || command == "click") {
        if (!(words >> x >> y)) return false;
        pointer.Move(x, y);
        if (command == "click") {
            pointer.Button(kPressed);
            pointer.Button(kReleased);
        }
        return true;
    }
    if (command == "press") {
        pointer.Button(kPressed);
        return true;
    }
    if (command == "release") {
        pointer.Button(kReleased);
        return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT\n", argv[0]);
        return 2;
    }
    const auto width = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
    const auto height = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland compositor\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.manager) {
        std::fprintf(stderr, "the compositor offers no %s\n", kManagerInterface.name);
        wl_display_disconnect(display);
        return 1;
    }
    auto* created = static_cast<wl_proxy*>(wl_proxy_marshal_constructor(
        globals.manager, 0, &kVirtualPointerInterface, globals.seat, nullptr));
    int code = 0;
    {
        VirtualPointer pointer(created, width, height);
        wl_display_roundtrip(display);
        std::cout << "ready" << std::endl;
        std::string line;
        for (unsigned number = 1; std::getline(std::cin, line); ++number) {
            const bool known = Run(pointer, line);
            if (wl_display_roundtrip(display) < 0) {
                std::fprintf(stderr, "the compositor went away\n");
                code = 1;
                break;
            }
            std::cout << (known ? "ok " : "error ") << number << std::endl;
        }
    }
    wl_display_roundtrip(display);
    wl_proxy_destroy(created);
    wl_proxy_destroy(globals.manager);
    if (globals.seat) wl_seat_destroy(globals.seat);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return code;
}
