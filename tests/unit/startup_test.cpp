#include "app/program.h"
#include "core/app.h"
#include "core/config.h"
#include "core/image_allocator.h"
#include "core/settings.h"
#include "display/screen_geometry.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/frontend.h"
#include "platform/headless.h"
#include "platform/keyboard.h"
#include "platform/textscreen.h"
#include "tests/test_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

void* no_memory(size_t) { return nullptr; }

bool zoom_refused = false;

// Every allocation succeeds except that of the zoom buffer, the first image-sized block.
void* no_memory_for_zoom(size_t bytes) {
    if (bytes == IMAGE_PIXELS && !zoom_refused) {
        zoom_refused = true;
        return nullptr;
    }
    return std::malloc(bytes);
}

TEST(Startup, NoMemoryForTheImageEndsWithExitCodeOne) {
    reset_program_state();
    release_image_buffers();
    image_allocate = no_memory;
    ::testing::internal::CaptureStdout();
    const int code = astrivel_main();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    image_allocate = std::malloc;
    EXPECT_EQ(code, 1);
    EXPECT_EQ(printed, "\nERROR - Insufficient memory.");
}

// The whole start-up in this process, on the fake clock, with a key script that saves the
// screen at each key wait and answers it with Enter, then quits.
class StartupWarnings : public ::testing::Test {
  protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        dir_ = test_temp_directory() /
               ("astrivel-startup-" + std::to_string(getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
        setenv("ASTRIVEL_COM1", (dir_ / "no-such-port").c_str(), 1);
        reset_program_state();
        plat_use_fake_clock();
        zoom_refused = false;
    }
    void TearDown() override {
        reset_program_state();
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    // Runs the program with a script that answers `count` alerts, saving the screen at
    // each, then quits from the menu; returns the first line of each alert, in order.
    std::vector<std::string> alerts_shown(int count) {
        std::string script;
        for (int i = 0; i < count; ++i) {
            script += "dump screen" + std::to_string(i) + ".txt\nkey Enter\n";
        }
        headless_set_script(script + "text q\n");
        frontend_install(&headless_front_end);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(astrivel_main(), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Bye from ASTRIVEL.EXE\n");
        std::vector<std::string> alerts;
        for (int i = 0; i < count; ++i) {
            std::string screen;
            plat_read_file("screen" + std::to_string(i) + ".txt", 1 << 16, screen);
            if (screen.find(" Alert ") == std::string::npos) {
                break;
            }
            const size_t line = screen.find('\n', screen.find(" Alert ")) + 1;
            // The text starts in column 8: four blanks, the frame (three bytes in UTF-8), two
            // blanks.
            alerts.push_back(screen.substr(line + 9, 40));
        }
        return alerts;
    }
    std::filesystem::path previous_;
    std::filesystem::path dir_;
};

TEST_F(StartupWarnings, ConfigurationThenZoomBufferThenTheCamera) {
    release_image_buffers();
    image_allocate = no_memory_for_zoom;
    const std::vector<std::string> alerts = alerts_shown(3);
    ASSERT_EQ(alerts.size(), 3u);
    EXPECT_EQ(alerts[0], "The configuration file ASTRIVEL.CFG was ");
    EXPECT_EQ(alerts[1], "There is not enough memory for a zoom bu");
    EXPECT_EQ(alerts[2].substr(0, 25), "No camera could be found.");
}

TEST_F(StartupWarnings, GraphicsThenZoomBuffer) {
    // A configuration that reads but names no graphics card the program knows.
    settings = SETTINGS_DEFAULTS;
    settings.Video_card = 9;
    write_config();
    release_image_buffers();
    image_allocate = no_memory_for_zoom;
    const std::vector<std::string> alerts = alerts_shown(3);
    ASSERT_GE(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], "The graphics routines did not detect a s");
    EXPECT_EQ(alerts[1], "There is not enough memory for a zoom bu");
}

} // namespace
