// The window front end. The screen is kept as the program draws it (text cells or the
// indexed framebuffer) and expanded into a 24-bit streaming texture only when it changed,
// so that an idle program does not redraw. The texture is scaled into the largest 4:3
// area of the window, as the PC's monitor showed every mode.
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
constexpr int ASPECT_WIDTH = 4;
constexpr int ASPECT_HEIGHT = 3;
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
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texture_width = 0;
    int texture_height = 0;
    bool drawn = false;
    bool window_changed = false;
    bool shown_graphics = false;
    uint32_t shown_text_generation = 0;
    uint32_t shown_graphics_generation = 0;
    bool cursor_phase = true;
    bool shown_cursor_phase = true;
    uint64_t next_blink_ms = 0;
    uint64_t flash_until_ms = 0;
    uint64_t last_present_ms = 0;
    uint64_t last_frame_us = 0;
    uint32_t frames_drawn = 0;
    uint8_t pending_scan = 0; // scan code of a printable key, until its text arrives
    bool audio_tried = false;
    SDL_AudioDeviceID audio = 0;
    ScreenPicture picture;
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

bool screen_changed() {
    if (!sdl.drawn || sdl.window_changed || graphics.showing != sdl.shown_graphics) {
        return true;
    }
    if (graphics.showing) {
        return graphics.generation != sdl.shown_graphics_generation;
    }
    return text_screen.generation != sdl.shown_text_generation ||
           (cursor_blinks() && sdl.cursor_phase != sdl.shown_cursor_phase);
}

SDL_Rect picture_area() {
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(sdl.renderer, &width, &height);
    SDL_Rect area{0, 0, width, height};
    if (width * ASPECT_HEIGHT > height * ASPECT_WIDTH) {
        area.w = height * ASPECT_WIDTH / ASPECT_HEIGHT;
        area.x = (width - area.w) / 2;
    } else {
        area.h = width * ASPECT_HEIGHT / ASPECT_WIDTH;
        area.y = (height - area.h) / 2;
    }
    return area;
}

bool ensure_texture(int width, int height) {
    if (sdl.texture != nullptr && sdl.texture_width == width && sdl.texture_height == height) {
        return true;
    }
    if (sdl.texture != nullptr) {
        SDL_DestroyTexture(sdl.texture);
    }
    sdl.texture = SDL_CreateTexture(sdl.renderer, SDL_PIXELFORMAT_ARGB8888,
                                    SDL_TEXTUREACCESS_STREAMING, width, height);
    sdl.texture_width = width;
    sdl.texture_height = height;
    return sdl.texture != nullptr;
}

// The texture scaled into the window, and the bell's flash over it while it lasts (when
// with_flash).
void render_frame(bool with_flash) {
    SDL_SetRenderDrawColor(sdl.renderer, 0, 0, 0, 255);
    SDL_RenderClear(sdl.renderer);
    const SDL_Rect area = picture_area();
    SDL_RenderCopy(sdl.renderer, sdl.texture, nullptr, &area);
    if (with_flash && now_ms() < sdl.flash_until_ms) {
        SDL_SetRenderDrawBlendMode(sdl.renderer, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(sdl.renderer, 255, 255, 255, 96);
        SDL_RenderFillRect(sdl.renderer, &area);
    }
}

void redraw() {
    const uint64_t start_us = SDL_GetPerformanceCounter();
    picture_of_screen(sdl.picture, sdl.cursor_phase);
    if (!ensure_texture(sdl.picture.width, sdl.picture.height)) {
        return;
    }
    SDL_UpdateTexture(sdl.texture, nullptr, sdl.picture.pixels.data(),
                      sdl.picture.width * static_cast<int>(sizeof(uint32_t)));
    render_frame(true);
    SDL_RenderPresent(sdl.renderer);
    sdl.drawn = true;
    sdl.window_changed = false;
    sdl.shown_graphics = graphics.showing;
    sdl.shown_text_generation = text_screen.generation;
    sdl.shown_graphics_generation = graphics.generation;
    sdl.shown_cursor_phase = sdl.cursor_phase;
    sdl.last_present_ms = now_ms();
    ++sdl.frames_drawn;
    sdl.last_frame_us =
        (SDL_GetPerformanceCounter() - start_us) * 1000000u / SDL_GetPerformanceFrequency();
}

void sdl_present() {
    if (sdl.open && screen_changed()) {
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
    case SDL_WINDOWEVENT: sdl.window_changed = true; break;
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

void sdl_pump(uint32_t timeout_ms, bool key_wanted) {
    if (!sdl.open) {
        return;
    }
    if (sdl.script.active && key_wanted && kbd_queued() == 0) {
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
            handle_event(event);
        }
        frontend_script_run(sdl.script, "sdl", sdl_present);
        return;
    }
    const uint64_t start = now_ms();
    SDL_Event event;
    for (;;) {
        while (SDL_PollEvent(&event) != 0) {
            handle_event(event);
        }
        advance_blink();
        if (key_wanted || now_ms() - sdl.last_present_ms >= BUSY_PRESENT_INTERVAL_MS) {
            sdl_present();
        }
        const uint64_t elapsed = now_ms() - start;
        if (kbd_queued() > 0 || plat_break_requested() || elapsed >= timeout_ms) {
            return;
        }
        uint64_t wait = timeout_ms - elapsed;
        if (cursor_blinks()) {
            wait = std::min(wait, sdl.next_blink_ms - std::min(sdl.next_blink_ms, now_ms()));
        }
        if (sdl.flash_until_ms != 0) {
            wait = std::min(wait, sdl.flash_until_ms - std::min(sdl.flash_until_ms, now_ms()));
        }
        if (SDL_WaitEventTimeout(&event, static_cast<int>(std::max<uint64_t>(wait, 1))) != 0) {
            handle_event(event);
        }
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
    sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_PRESENTVSYNC);
    if (sdl.renderer == nullptr) {
        sdl.renderer = SDL_CreateRenderer(sdl.window, -1, SDL_RENDERER_SOFTWARE);
    }
    if (sdl.renderer == nullptr) {
        open_failure = std::string("no renderer for the window: ") + SDL_GetError();
        SDL_DestroyWindow(sdl.window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return false;
    }
    SDL_StartTextInput();
    watch_for_lost_display();
    frontend_script_open(sdl.script, [](const std::string& path) { sdl_save_window_png(path); });
    sdl.open = true;
    sdl.drawn = false;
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
    if (sdl.texture != nullptr) {
        SDL_DestroyTexture(sdl.texture);
    }
    SDL_DestroyRenderer(sdl.renderer);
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
    int width = 0;
    int height = 0;
    SDL_GetRendererOutputSize(sdl.renderer, &width, &height);
    shot.width = width;
    shot.height = height;
    shot.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    // The frame is drawn again and read back before it is presented: after a present the
    // back buffer's contents are undefined.
    // The bell's flash is left out of the picture: it lasts a moment, and a picture taken
    // at an alert (which rings the bell) would otherwise be washed out or not by chance.
    sdl.window_changed = true;
    redraw();
    render_frame(false);
    const bool read =
        SDL_RenderReadPixels(sdl.renderer, nullptr, SDL_PIXELFORMAT_ARGB8888, shot.pixels.data(),
                             width * static_cast<int>(sizeof(uint32_t))) == 0;
    render_frame(true);
    SDL_RenderPresent(sdl.renderer);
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
