// The window front end. The screen is kept as the program draws it (text cells or the
// indexed framebuffer); when it is shown, only the cells or rows that changed since it was
// last shown are drawn, scaled into the largest 4:3 area of the window as the PC's monitor
// showed every mode, straight into the window's own pixels, and only those rectangles are
// sent to the display. A changed count in a box or a blinking cursor so costs a few hundred
// pixels, not the window, and an idle program does not draw at all.
//
// A display that goes away under the window (an X server ended, an SSH session with X
// forwarding closed) ends the program as Ctrl-Break does, without another call on the dead
// connection: Xlib's fatal I/O error would otherwise exit through the exit handlers, and a
// window teardown there waits on that connection for ever.
#include "platform/sdl_frontend.h"

#include "platform/cp437.h"
#include "platform/frontend_script.h"
#include "platform/graphics.h"
#include "platform/graphics_picture.h"
#include "platform/graphics_png.h"
#include "platform/keyboard.h"
#include "platform/picture_scale.h"
#include "platform/screen_changes.h"
#include "platform/sdl_display_wait.h"
#include "platform/sdl_keys.h"
#include "platform/textscreen.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr int WINDOW_WIDTH = 960;
constexpr int WINDOW_HEIGHT = 720;
// The PC cursor blinks about every 16 frames of 60 Hz.
constexpr uint64_t CURSOR_BLINK_MS = 267;
constexpr uint64_t FLASH_MS = 120;
constexpr int BELL_RATE_HZ = 22050;
constexpr int BELL_TONE_HZ = 880;
constexpr int BELL_MS = 120;
constexpr int16_t BELL_AMPLITUDE = 3000;

struct SdlWindow {
    bool open = false;
    SDL_Window* window = nullptr;
    // The window's pixels; taken again after the window changed size.
    SDL_Surface* surface = nullptr;
    // Set when the window must be drawn whole: it was resized, uncovered, or flashed.
    bool window_changed = true;
    // The screen as last drawn, its picture, and how the picture fits the window.
    ShownScreen shown;
    ScreenPicture picture;
    PictureScale scale;
    std::vector<uint32_t> scaled; // a rectangle of the window being drawn
    // Whether the display sends events to wait on (the dummy driver sends none: SDL would
    // look at it every millisecond).
    bool display_has_events = true;
    bool cursor_phase = true;
    uint64_t next_blink_ms = 0;
    uint64_t flash_until_ms = 0;
    uint64_t last_frame_us = 0;
    uint32_t frames_drawn = 0;
    uint8_t pending_scan = 0; // scan code of a printable key, until its text arrives
    bool audio_tried = false;
    SDL_AudioDeviceID audio = 0;
    // A key script (ASTRIVEL_KEYS) drives the window as it drives the headless front end,
    // so that a run in the window can be scripted and its screens saved.
    FrontEndScript script;
};

SdlWindow sdl = {};
// Why the window did not open, for the one line that says so.
std::string open_failure;

uint64_t now_ms() { return SDL_GetTicks64(); }

bool cursor_blinks() {
    return !graphics.showing && (text_screen.cursor_start & CURSOR_OFF_BIT) == 0 &&
           text_screen.cursor_row >= 1 && text_screen.cursor_row <= TEXT_ROWS;
}

// The bell's flash: white at 96/255 over the picture.
uint32_t flashed(uint32_t rgb) {
    constexpr uint32_t KEEP = 159;
    constexpr uint32_t ADD = 96;
    const auto channel = [&](int shift) {
        return (((rgb >> shift) & 0xFF) * KEEP / 255 + ADD) << shift;
    };
    return channel(16) | channel(8) | channel(0);
}

// Draws one rectangle of the window from the picture.
void draw_window_rect(const PictureRect& rect, bool flash) {
    sdl.scaled.resize(static_cast<size_t>(rect.width) * static_cast<size_t>(rect.height));
    scale_picture_rect(sdl.scale, sdl.picture, rect, sdl.scaled.data(), rect.width);
    if (flash) {
        for (uint32_t& pixel : sdl.scaled) {
            pixel = flashed(pixel);
        }
    }
    SDL_Surface* surface = sdl.surface;
    auto* target = static_cast<uint8_t*>(surface->pixels) +
                   static_cast<ptrdiff_t>(rect.y) * surface->pitch +
                   static_cast<ptrdiff_t>(rect.x) * surface->format->BytesPerPixel;
    SDL_ConvertPixels(rect.width, rect.height, SDL_PIXELFORMAT_RGB888, sdl.scaled.data(),
                      rect.width * static_cast<int>(sizeof(uint32_t)), surface->format->format,
                      target, surface->pitch);
}

// Brings the window up to the screen: what changed since the last time, or all of it
// after the window changed, with the bell's flash over it while it lasts (when with_flash).
// True when anything was drawn.
bool redraw(bool with_flash = true) {
    const uint64_t start_us = SDL_GetPerformanceCounter();
    const bool whole = sdl.window_changed || sdl.surface == nullptr;
    if (whole) {
        sdl.surface = SDL_GetWindowSurface(sdl.window);
        if (sdl.surface == nullptr) {
            return false;
        }
        sdl.shown = {};
    }
    std::vector<PictureRect> changed =
        update_screen_picture(sdl.shown, sdl.picture, sdl.cursor_phase);
    SDL_Surface* surface = sdl.surface;
    const bool refit = !picture_scale_fits(sdl.scale, surface->w, surface->h, sdl.picture.width,
                                           sdl.picture.height);
    if (refit) {
        sdl.scale =
            make_picture_scale(surface->w, surface->h, sdl.picture.width, sdl.picture.height);
    }
    if (changed.empty() && !whole && !refit) {
        return false;
    }
    const bool flash = with_flash && now_ms() < sdl.flash_until_ms;
    std::vector<SDL_Rect> rects;
    if (SDL_MUSTLOCK(surface)) {
        SDL_LockSurface(surface);
    }
    if (whole || refit) {
        SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        changed = {{0, 0, sdl.picture.width, sdl.picture.height}};
        rects.push_back({0, 0, surface->w, surface->h});
    }
    for (const PictureRect& picture_rect : changed) {
        const PictureRect rect = window_rect_of(sdl.scale, picture_rect);
        if (rect.width > 0 && rect.height > 0) {
            draw_window_rect(rect, flash);
            if (!whole && !refit) {
                rects.push_back({rect.x, rect.y, rect.width, rect.height});
            }
        }
    }
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    if (!rects.empty()) {
        SDL_UpdateWindowSurfaceRects(sdl.window, rects.data(), static_cast<int>(rects.size()));
    }
    sdl.window_changed = false;
    ++sdl.frames_drawn;
    sdl.last_frame_us =
        (SDL_GetPerformanceCounter() - start_us) * 1000000u / SDL_GetPerformanceFrequency();
    return true;
}

void sdl_present() {
    if (sdl.open) {
        redraw();
    }
}

void utf8_text_to_keys(const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        char32_t ch = *p;
        int extra = 0;
        if (ch >= 0xF0) {
            ch &= 0x07;
            extra = 3;
        } else if (ch >= 0xE0) {
            ch &= 0x0F;
            extra = 2;
        } else if (ch >= 0xC0) {
            ch &= 0x1F;
            extra = 1;
        }
        ++p;
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra, ++p) {
            ch = (ch << 6) | (*p & 0x3F);
        }
        const uint8_t code = cp437_from_unicode(ch);
        if (code != 0) {
            kbd_push(code, sdl.pending_scan);
        }
    }
    sdl.pending_scan = 0;
}

void handle_event(const SDL_Event& event) {
    switch (event.type) {
    case SDL_QUIT: plat_request_break(); break;
    case SDL_WINDOWEVENT:
        // What the window shows is drawn again whole when its size changed or it was
        // uncovered; the other window events (focus, the pointer) change nothing in it.
        switch (event.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: sdl.window_changed = true; break;
        default: break;
        }
        break;
    case SDL_KEYDOWN: {
        const SDL_Keysym& k = event.key.keysym;
        const BiosKey key = bios_key_from_sdl(k.sym, k.scancode, k.mod);
        switch (key.kind) {
        case BiosKey::Key: kbd_push(key.ascii, key.scan); break;
        case BiosKey::Text: sdl.pending_scan = key.scan; break;
        case BiosKey::CtrlBreak: plat_request_break(); break;
        case BiosKey::None: break;
        }
        break;
    }
    case SDL_TEXTINPUT: utf8_text_to_keys(event.text.text); break;
    default: break;
    }
}

void advance_blink() {
    const uint64_t now = now_ms();
    if (now >= sdl.next_blink_ms) {
        sdl.cursor_phase = !sdl.cursor_phase;
        sdl.next_blink_ms = now + CURSOR_BLINK_MS;
    }
    if (sdl.flash_until_ms != 0 && now >= sdl.flash_until_ms) {
        sdl.flash_until_ms = 0;
        sdl.window_changed = true;
    }
}

// Takes the events that have come; pump: ask the display for new ones first (a wait that
// timed out has just done so).
void take_events(bool pump) {
    if (pump) {
        SDL_PumpEvents();
    }
    SDL_Event event;
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
        handle_event(event);
    }
}

// Waits up to ms for an event, or sleeps where the display sends none; true when one came
// (and more may have).
bool wait_for_event(uint64_t ms) {
    if (!sdl.display_has_events) {
        SDL_Delay(static_cast<Uint32>(ms));
        return true;
    }
    if (display_wait_available()) {
        return display_wait(ms);
    }
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, static_cast<int>(ms)) == 0) {
        return false;
    }
    handle_event(event);
    return true;
}

// While a key is wanted the screen is shown as it changes (the cursor's blink too); while
// the program works, showing it is left to the waits (frontend_present_when_due), so that a
// look at the keyboard between a camera's reply and the next request draws nothing. A
// window that was resized, uncovered or flashed is drawn again at once either way.
void sdl_pump(uint32_t timeout_ms, bool key_wanted) {
    if (!sdl.open) {
        return;
    }
    if (sdl.script.active && key_wanted && kbd_queued() == 0) {
        take_events(true);
        frontend_script_run(sdl.script, "sdl", sdl_present);
        return;
    }
    const uint64_t start = now_ms();
    const int keys_before = kbd_queued();
    bool pump = true;
    for (;;) {
        take_events(pump);
        advance_blink();
        if (key_wanted || sdl.window_changed) {
            sdl_present();
        }
        const uint64_t elapsed = now_ms() - start;
        // A key that came ends the wait; keys already waiting (typed ahead during an
        // exposure, say) do not, or a sleep with a key in the queue would not sleep.
        if (kbd_queued() > keys_before || (key_wanted && kbd_queued() > 0) ||
            plat_break_requested() || elapsed >= timeout_ms) {
            return;
        }
        uint64_t wait = timeout_ms - elapsed;
        if (key_wanted && cursor_blinks()) {
            wait = std::min(wait, sdl.next_blink_ms - std::min(sdl.next_blink_ms, now_ms()));
        }
        if (sdl.flash_until_ms != 0) {
            wait = std::min(wait, sdl.flash_until_ms - std::min(sdl.flash_until_ms, now_ms()));
        }
        pump = wait_for_event(std::max<uint64_t>(wait, 1));
    }
}

// ALSA's library writes its errors on stderr itself: eight lines when the machine has no
// sound card. The bell does without sound then (it flashes the window), so they are dropped;
// the library stays loaded so that SDL's audio, which loads it too, keeps the handler.
void drop_alsa_message(const char*, int, const char*, int, const char*, ...) {}

void quiet_alsa_errors() {
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
    if (alsa == nullptr) {
        return;
    }
    using ErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetErrorHandler = int (*)(ErrorHandler);
    const auto set_handler =
        reinterpret_cast<SetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set_handler != nullptr) {
        set_handler(drop_alsa_message);
    }
}

bool open_bell_audio() {
    sdl.audio_tried = true;
    quiet_alsa_errors();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return false;
    }
    SDL_AudioSpec wanted{};
    wanted.freq = BELL_RATE_HZ;
    wanted.format = AUDIO_S16SYS;
    wanted.channels = 1;
    wanted.samples = 1024;
    sdl.audio = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (sdl.audio == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    SDL_PauseAudioDevice(sdl.audio, 0);
    return true;
}

// A short square-wave beep; without sound, a brief flash of the window.
void sdl_bell() {
    if (!sdl.open) {
        return;
    }
    if (!sdl.audio_tried) {
        open_bell_audio();
    }
    if (sdl.audio != 0) {
        std::vector<int16_t> tone(BELL_RATE_HZ * BELL_MS / 1000);
        const int half_period = BELL_RATE_HZ / BELL_TONE_HZ / 2;
        for (size_t i = 0; i < tone.size(); ++i) {
            tone[i] = (static_cast<int>(i) / half_period) % 2 == 0
                          ? BELL_AMPLITUDE
                          : static_cast<int16_t>(-BELL_AMPLITUDE);
        }
        SDL_QueueAudio(sdl.audio, tone.data(), static_cast<Uint32>(tone.size() * sizeof(int16_t)));
        return;
    }
    sdl.flash_until_ms = now_ms() + FLASH_MS;
    sdl.window_changed = true;
    redraw();
}

// Xlib's handler of a fatal I/O error on the display connection; it must not return.
// Nothing of the window is touched again: the shutdown sees the window closed.
int on_display_lost(void*) {
    sdl.open = false;
    std::fprintf(stderr,
                 "sdl: the connection to the display was lost; ending as Ctrl-Break does\n");
    plat_end_as_break();
}

// SDL loads Xlib itself; its handler of fatal I/O errors is set through the library SDL
// loaded, when the window is on X11.
void watch_for_lost_display() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) {
        return;
    }
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) {
        return;
    }
    using IoErrorHandler = int (*)(void*);
    using SetIoErrorHandler = IoErrorHandler (*)(IoErrorHandler);
    const auto set_handler = reinterpret_cast<SetIoErrorHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    if (set_handler != nullptr) {
        set_handler(on_display_lost);
    }
    dlclose(xlib);
}

const char* set_variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? value : nullptr;
}

// Without SDL_VIDEODRIVER, only the video drivers of the displays the environment names, in
// SDL's own order: where none of them answers (DISPLAY=:99 with no X server there), or none
// is named (the window asked for by name), SDL would go on to its off-screen driver, and the
// program would run in a window nobody sees. False when no driver is left to try.
bool limit_video_drivers() {
    SDL_ResetHint(SDL_HINT_VIDEODRIVER); // a limit of an earlier open goes
    if (set_variable("SDL_VIDEODRIVER") != nullptr) {
        return true;
    }
    std::string drivers;
    if (set_variable("DISPLAY") != nullptr) {
        drivers = "x11";
    }
    if (set_variable("WAYLAND_DISPLAY") != nullptr) {
        drivers += drivers.empty() ? "wayland" : ",wayland";
    }
    if (drivers.empty()) {
        return false;
    }
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_OVERRIDE);
    return true;
}

// Why the video did not start, in the user's terms: the display that did not answer.
std::string video_failure() {
    std::string displays;
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        if (const char* value = set_variable(name); value != nullptr) {
            displays += (displays.empty() ? "" : " or ") + std::string(name) + "=" + value;
        }
    }
    if (displays.empty() || set_variable("SDL_VIDEODRIVER") != nullptr) {
        return std::string("the video does not start: ") + SDL_GetError();
    }
    return "the display " + displays + " does not answer (" + SDL_GetError() + ")";
}

// The window's pixels: the display's own (on X11 a shared-memory image, of which only the
// rectangles drawn are sent); where the display has none (Wayland), SDL's stand-in, a
// texture drawn whole. SDL would take the stand-in on X11 too, drawn through OpenGL, which
// without a graphics card is a software renderer with a thread a processor: a redraw
// of the whole window for every changed digit.
SDL_Surface* window_pixels(SDL_Window* window) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr) {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "1");
        surface = SDL_GetWindowSurface(window);
    }
    return surface;
}

bool sdl_open() {
    if (sdl.open) {
        return true;
    }
    // The program's own Ctrl-C handling stays in place.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!limit_video_drivers()) {
        open_failure = "no display is named (DISPLAY or WAYLAND_DISPLAY)";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        open_failure = video_failure();
        return false;
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    sdl.window =
        SDL_CreateWindow("ASTRIVEL", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, WINDOW_WIDTH,
                         WINDOW_HEIGHT, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (sdl.window == nullptr) {
        open_failure = std::string("the window does not open: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    sdl.surface = window_pixels(sdl.window);
    if (sdl.surface == nullptr) {
        open_failure = std::string("no pixels for the window: ") + SDL_GetError();
        display_wait_close();
        SDL_DestroyWindow(sdl.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    SDL_StartTextInput();
    watch_for_lost_display();
    display_wait_open(sdl.window);
    frontend_script_open(sdl.script, [](const std::string& path) { sdl_save_window_png(path); });
    const char* driver = SDL_GetCurrentVideoDriver();
    sdl.display_has_events = driver == nullptr || (std::strcmp(driver, "dummy") != 0 &&
                                                   std::strcmp(driver, "offscreen") != 0);
    sdl.open = true;
    sdl.window_changed = true;
    sdl.next_blink_ms = now_ms() + CURSOR_BLINK_MS;
    return true;
}

void sdl_close() {
    if (!sdl.open) {
        return;
    }
    if (sdl.audio != 0) {
        SDL_CloseAudioDevice(sdl.audio);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    display_wait_close();
    SDL_DestroyWindow(sdl.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    frontend_script_close(sdl.script);
    sdl.~SdlWindow();
    new (&sdl) SdlWindow();
}

} // namespace

const char* sdl_open_failure() { return open_failure.c_str(); }

bool sdl_display_available() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

bool sdl_read_window(ScreenPicture& shot) {
    if (!sdl.open) {
        return false;
    }
    // The bell's flash is left out of the picture: it lasts a moment, and a picture taken
    // at an alert (which rings the bell) would otherwise be washed out or not by chance.
    // A flash drawn is drawn over, whether or not its time is over yet.
    if (sdl.flash_until_ms != 0) {
        sdl.window_changed = true;
    }
    redraw(false);
    SDL_Surface* surface = sdl.surface;
    if (surface == nullptr) {
        return false;
    }
    shot.width = surface->w;
    shot.height = surface->h;
    shot.pixels.assign(static_cast<size_t>(shot.width) * static_cast<size_t>(shot.height), 0);
    if (SDL_MUSTLOCK(surface)) {
        SDL_LockSurface(surface);
    }
    const bool read =
        SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                          surface->pitch, SDL_PIXELFORMAT_RGB888, shot.pixels.data(),
                          shot.width * static_cast<int>(sizeof(uint32_t))) == 0;
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    if (now_ms() < sdl.flash_until_ms) {
        sdl.window_changed = true;
        redraw();
    } else {
        sdl.flash_until_ms = 0;
    }
    for (uint32_t& pixel : shot.pixels) {
        pixel &= 0xFFFFFF;
    }
    return read;
}

bool sdl_save_window_png(const std::string& path) {
    ScreenPicture shot;
    return sdl_read_window(shot) && write_picture_png(path, shot);
}

uint64_t sdl_last_frame_us() { return sdl.last_frame_us; }
uint32_t sdl_frames_drawn() { return sdl.frames_drawn; }

const FrontEnd sdl_front_end = {
    "sdl", sdl_open, sdl_close, sdl_present, sdl_pump, sdl_bell, nullptr,
};
