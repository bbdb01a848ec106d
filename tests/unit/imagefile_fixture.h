// Shared set-up of the image file tests: the text interface fixture in a fresh current
// directory, the image buffer, the device error handler, and a front end that keeps each
// screen the program waits on (an Alert, say) and answers it with Esc.
#pragma once

#include "core/app.h"
#include "core/data_buffer.h"
#include "imagefile/disk_error.h"
#include "imagefile/image_file.h"
#include "tests/test_directory.h"
#include "textui_fixture.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace imagefile_test {

// Screens at the waits that found no key queued, as text; each wait is answered with Esc.
struct KeyWaits {
    static std::vector<std::string>& screens() {
        static std::vector<std::string> seen;
        return seen;
    }
    static void pump(uint32_t, bool wanted) {
        if (wanted) {
            screens().push_back(con_dump_text());
            kbd_push(KEY_ESC, 1);
        }
    }
    static void install() {
        static FrontEnd front_end;
        front_end.pump = pump;
        screens().clear();
        frontend_install(&front_end);
    }
};

// Line 4-6 of the Alert box of a screen, joined: the message as wrapped.
inline std::string alert_text(const std::string& screen) {
    std::string text;
    size_t start = 0;
    for (int row = 1; row <= 6; ++row) {
        const size_t end = screen.find('\n', start);
        if (row >= 4) {
            // Columns 8-72: the message area inside the frame (the frame takes 3 bytes).
            std::string line = screen.substr(start, end - start);
            const size_t open = line.find("║");
            const size_t close = line.rfind("║");
            line = line.substr(open + 3, close - open - 3);
            while (!line.empty() && line.back() == ' ') {
                line.pop_back();
            }
            const size_t first = line.find_first_not_of(' ');
            if (first != std::string::npos) {
                text += (text.empty() ? "" : " ") + line.substr(first);
            }
        }
        start = end + 1;
    }
    return text;
}

inline std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// An image file whose pixels all differ from their neighbours, with a given header.
inline std::string image_file_bytes(const ImageHeader& header, int seed = 0) {
    std::string bytes(IMAGE_FILE_BYTES, '\0');
    for (int i = 0; i < IMAGE_PIXELS; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / IMAGE_WIDTH * 3 + seed) & 0xFF);
    }
    format_image_header(header, reinterpret_cast<uint8_t*>(bytes.data()) + IMAGE_PIXELS);
    return bytes;
}

inline ImageHeader sample_header() {
    ImageHeader h;
    std::strcpy(h.note, "Picture taken 03/05/94 at 07:08:09");
    h.exposure_time = 1234;
    h.focal_length = 80.0f;
    h.aperture_area = 12.566f;
    h.response = 25000.0f;
    return h;
}

// The host's time zone for the life of the record (POSIX TZ rules, which need no zone
// files): "UTC0", "EST5EDT,M3.2.0,M11.1.0", "JST-9".
class HostTimeZone {
  public:
    explicit HostTimeZone(const char* zone) {
        const char* before = std::getenv("TZ");
        had_ = before != nullptr;
        before_ = had_ ? before : "";
        setenv("TZ", zone, 1);
        tzset();
    }
    ~HostTimeZone() {
        if (had_) {
            setenv("TZ", before_.c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    HostTimeZone(const HostTimeZone&) = delete;
    HostTimeZone& operator=(const HostTimeZone&) = delete;

  private:
    bool had_ = false;
    std::string before_;
};

class ImageFileTest : public TextUiTest {
  protected:
    void SetUp() override {
        TextUiTest::SetUp();
        previous_ = std::filesystem::current_path();
        root_ = test_temp_directory() / ("astrivel-images-" + std::to_string(getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        std::filesystem::current_path(root_);
        install_critical_error_handler();
        KeyWaits::install();
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(root_);
        TextUiTest::TearDown();
    }
    // The Alerts shown so far, as their message texts.
    static std::vector<std::string> alerts() {
        std::vector<std::string> out;
        for (const std::string& screen : KeyWaits::screens()) {
            if (screen.find(" Alert ") != std::string::npos) {
                out.push_back(alert_text(screen));
            }
        }
        return out;
    }
    std::filesystem::path previous_;
    std::filesystem::path root_;
};

} // namespace imagefile_test
