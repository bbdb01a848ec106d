// Shared set-up of the imaging tests: the program reset, the in-process camera on the fake
// clock, and the 320 x 200 graphics screen chosen.
#pragma once

#include "camera/serial_port.h"
#include "camera_test_peer.h"
#include "core/settings.h"
#include "display/graphics_mode.h"

namespace imaging_test {

inline void install_camera_and_screen() {
    peer_install();
    camera_link.desired_rate = 3;
    settings.Video_card = 5;
    select_graphics_mode();
}

} // namespace imaging_test
