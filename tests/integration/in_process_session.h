// The whole program in this process against the simulator on a pseudo-terminal: the main
// loop with the headless front end and a key script, the camera port opened at 57600 on a
// chosen video card. Tests read the program's records and the simulator's own files.
#pragma once

#include "app/program.h"
#include "camera/serial_port.h"
#include "camera_sim_process.h"
#include "core/app.h"
#include "core/settings.h"
#include "display/graphics_mode.h"
#include "platform/frontend.h"
#include "platform/headless.h"
#include "textui/main_menu.h"
#include "textui/text_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

class InProcessSession : public ::testing::Test {
  protected:
    SimProcess sim;

    // Starts kv9sim at 57600 baud (keeping its frames in DIR/frames) with sim_args, and the
    // program on video_card with the key script, up to its main screen and an open port.
    void start(const std::string& script, int video_card,
               const std::vector<std::string>& sim_args) {
        std::vector<std::string> args = {"--rate", "1", "--frames", "DIR/frames"};
        args.insert(args.end(), sim_args.begin(), sim_args.end());
        ASSERT_TRUE(sim.start(KV9SIM_BIN, args)) << sim.error;
        setenv("ASTRIVEL_COM1", sim.link_path.c_str(), 1);
        reset_program_state();
        headless_set_script(script);
        frontend_install(&headless_front_end);
        camera_link.actual_rate = RATE_57600;
        camera_link.desired_rate = RATE_57600;
        settings.Video_card = static_cast<int16_t>(video_card);
        select_graphics_mode();
        init_text_ui();
        redraw_main_screen(0);
        open_camera_port();
        ASSERT_TRUE(camera_port_open());
    }

    void TearDown() override {
        reset_program_state();
        EXPECT_EQ(sim.stop(), 0);
        unsetenv("ASTRIVEL_COM1");
    }

    // Runs the main loop until done() holds after a pass (at most a minute).
    static void run_until(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            run_main_loop_pass();
        }
        ASSERT_TRUE(done());
    }
};
