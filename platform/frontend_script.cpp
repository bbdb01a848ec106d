#include "platform/frontend_script.h"

#include "platform/frontend.h"
#include "platform/headless.h"
#include "platform/keyboard.h"

#include <cstdlib>
#include <fstream>

bool frontend_script_open(FrontEndScript& script, void (*png_dump)(const std::string& path)) {
    const char* path = std::getenv("ASTRIVEL_KEYS");
    if (path == nullptr || *path == '\0') {
        return false;
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    script.lines.str(text.str());
    script.lines.clear();
    script.active = true;
    script.saved_png_dump = headless_png_dump;
    headless_png_dump = png_dump;
    return true;
}

void frontend_script_close(FrontEndScript& script) {
    if (script.active) {
        headless_png_dump = script.saved_png_dump;
        script.active = false;
    }
}

void frontend_script_run(FrontEndScript& script, const char* who, void (*present)()) {
    std::string line;
    while (kbd_queued() == 0 && !plat_break_requested()) {
        if (!std::getline(script.lines, line)) {
            frontend_report(
                (std::string(who) + ": end of the key script, ending with Ctrl-Break").c_str());
            plat_request_break();
            return;
        }
        present();
        if (!headless_run_line(line)) {
            frontend_report((std::string(who) + ": script line not understood: " + line).c_str());
        }
        if (headless_line_waits(line)) {
            return;
        }
    }
}
