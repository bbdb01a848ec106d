// Shared set-up of the imaging tests: the in-process camera on the fake clock with the
// 320 x 200 graphics screen chosen, focus mode at rest, and a key script that cannot end
// a test by running out.
#pragma once

#include "camera_test_peer.h"
#include "core/settings.h"
#include "display/graphics_mode.h"
#include "display/render.h"
#include "display/screen_geometry.h"
#include "focus/focus_guiding.h"
#include "focus/focus_state.h"
#include "platform/frontend.h"
#include "platform/graphics.h"

#include <cstdio>
#include <cstdlib>

namespace imaging_test {

// The end of a key script is Ctrl-Break; inside a test that is a failure, not an exit.
inline void fail_on_break() {
    std::fprintf(stderr, "unexpected Ctrl-Break: the key script ran out\n");
    std::_Exit(1);
}

inline void install_camera_and_screen() {
    peer_install();
    plat_set_break_handler(fail_on_break);
    settings.Desired_baud_rate = 3;
    settings.Video_card = 5;
    gr_reset();
    screen_geometry = {};
    view_options = {};
    frame_layout = {};
    focus = {};
    focus_guiding = {};
    select_graphics_mode();
}

} // namespace imaging_test
