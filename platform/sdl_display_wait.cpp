#include "platform/sdl_display_wait.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>
#include <poll.h>

namespace {

// Xlib's calls, from the library SDL loaded (the program does not link it).
struct XConnection {
    Display* display = nullptr;
    int fd = -1;
    int (*events_queued)(Display*, int) = nullptr;
    int (*flush)(Display*) = nullptr;
};

XConnection connection = {};

// XEventsQueued's mode that reads nothing from the connection.
constexpr int QUEUED_ALREADY = 0;

} // namespace

void display_wait_open(SDL_Window* window) {
    connection = {};
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) {
        return;
    }
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) {
        return;
    }
    const auto connection_number =
        reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XConnectionNumber"));
    const auto events_queued =
        reinterpret_cast<int (*)(Display*, int)>(dlsym(xlib, "XEventsQueued"));
    const auto flush = reinterpret_cast<int (*)(Display*)>(dlsym(xlib, "XFlush"));
    dlclose(xlib);
    if (connection_number == nullptr || events_queued == nullptr || flush == nullptr) {
        return;
    }
    connection = {info.info.x11.display, connection_number(info.info.x11.display), events_queued,
                  flush};
}

void display_wait_close() { connection = {}; }

bool display_wait_available() { return connection.fd >= 0; }

bool display_wait(uint64_t ms) {
    connection.flush(connection.display);
    if (connection.events_queued(connection.display, QUEUED_ALREADY) > 0 ||
        SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE) {
        return true;
    }
    pollfd p = {connection.fd, POLLIN, 0};
    return poll(&p, 1, static_cast<int>(ms)) > 0;
}
