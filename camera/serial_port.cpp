/*
 * Keeps one serial line to the camera open at the link's rate, and sends and receives on it. The
 * device path and the baud are worked out afresh at each opening, so a changed port or rate takes
 * effect only once open_camera_port runs again. Between openings the shared port state remembers
 * whether the program wants the line and which failure was last told; send_bytes uses the first to
 * reopen a lost line, and the failure note depends on both. Receiving goes straight through to the
 * serial driver.
 */
#include "camera/serial_port.h"

#include "camera/camera_error.h"
#include "camera/camera_host.h"
#include "core/timing.h"
#include "platform/clock.h"
#include "platform/frontend.h"
#include "platform/serial.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

CameraLink camera_link = CAMERA_LINK_DEFAULTS;

namespace {

// Low 16 bits of the tick count when the last transmission began.
uint16_t last_send_tick = 0;

struct CameraPort {
    bool wanted = false; // opened by the program and not closed since
    // The failure last reported, so that each is said once.
    std::string reported_path;
    int reported_error = 0;
};

CameraPort port = {};

// The device given by set_camera_port_device, and the name of the setting it comes from;
// empty for none.
std::string port_device;
std::string port_device_setting;

bool second_port(int16_t com_port) { return com_port != 0; } // COM1 for 0, COM2 for any other

// The fix for a common cause, in full and in the status list's few words; empty for none.
std::string failure_fix(int error, const char* variable, bool brief) {
    switch (error) {
    case EACCES:
    case EPERM:
        return brief ? "join group dialout, then log in again"
                     : "Add yourself to the dialout group (sudo usermod -aG dialout $USER), then "
                       "log in again.";
    case EBUSY:
        return brief ? "another program holds it"
                     : "Another program holds the port: end it, then try again.";
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return brief
                   ? std::string("check ") + variable
                   : std::string("No such device: check ") + variable + ", or plug the adapter in.";
    case ENOTTY:
        return brief ? "not a serial port"
                     : std::string("It is not a serial port: check ") + variable + ".";
    default: return "";
    }
}

void report_open_failure(const char* path, int error) {
    // The same error on another path, or another error on the same path, is a new failure and is
    // told again.
    if (port.reported_error == error && port.reported_path == path) {
        return;
    }
    port.reported_path = path;
    port.reported_error = error;
    const PortFailureTexts texts = port_failure_texts(camera_link.com_port, path, error);
    frontend_report(texts.report.c_str());
    camera_status(texts.status.c_str());
}

constexpr uint16_t PACING_TICKS = 2;
constexpr uint64_t PACING_SLEEP_US = 1000;

uint16_t low_ticks() { return static_cast<uint16_t>(tick_count()); }

} // namespace

int32_t baud_for_rate_code(int16_t code) {
    switch (code) {
    case RATE_57600: return 57600;
    case RATE_19200: return 19200;
    case RATE_1200: return 1200;
    default: return 9600;
    }
}

void set_camera_port_device(const char* path, const char* setting) {
    port_device = path != nullptr ? path : "";
    port_device_setting = setting != nullptr ? setting : "";
}

// A device given by set_camera_port_device wins over the environment variable, and an empty
// variable counts as unset.
const char* camera_port_path() {
    if (!port_device.empty()) {
        return port_device.c_str();
    }
    const bool second = second_port(camera_link.com_port);
    const char* path = std::getenv(second ? "ASTRIVEL_COM2" : "ASTRIVEL_COM1");
    if (path != nullptr && *path != '\0') {
        return path;
    }
    return second ? "/dev/ttyS1" : "/dev/ttyS0";
}

PortFailureTexts port_failure_texts(int16_t com_port, const char* path, int error) {
    const bool device_given = !port_device.empty();
    const char* name = device_given ? "Port" : second_port(com_port) ? "COM2" : "COM1";
    const char* variable = device_given            ? port_device_setting.c_str()
                           : second_port(com_port) ? "ASTRIVEL_COM2"
                                                   : "ASTRIVEL_COM1";
    const std::string reason = std::strerror(error);
    PortFailureTexts texts;
    texts.report =
        std::string("astrivel: cannot open ") + name + " (" + path + "): " + reason + ".";
    const std::string fix = failure_fix(error, variable, false);
    if (!fix.empty()) {
        texts.report += " " + fix;
    }
    const std::string brief = failure_fix(error, variable, true);
    const std::string what = reason + (brief.empty() ? "" : "; " + brief);
    const std::string with_path = std::string(name) + " " + path + ": " + what;
    // A path too long for the line is left to the report.
    const auto fitted = [&](size_t chars) {
        // A text of exactly chars characters still fits. "COM1 /dev/ttyS0: Permission denied; join
        // group dialout, then log in again" has 73, so the status line (77) keeps the path, while
        // the note (65) drops it and comes to 62.
        return with_path.size() <= chars ? with_path : std::string(name) + ": " + what;
    };
    texts.status = fitted(PORT_FAILURE_STATUS_CHARS);
    texts.note = fitted(PORT_FAILURE_NOTE_CHARS);
    return texts;
}

void open_camera_port() {
    close_camera_port();
    // Set after the close, which clears it, and before the opening is tried, so that a port that
    // failed to open is still wanted and the next send tries again.
    port.wanted = true;
    const char* path = camera_port_path();
    const int error = serial_open(path, baud_for_rate_code(camera_link.actual_rate));
    if (error != 0) {
        report_open_failure(path, error);
    } else {
        // Forgetting the old failure lets the same one be reported again if it comes back after a
        // good opening.
        port.reported_path.clear();
        port.reported_error = 0;
    }
}

void close_camera_port() {
    // Without this the next send_bytes would open the port again.
    port.wanted = false;
    serial_close();
}

bool camera_port_open() { return serial_is_open(); }

int camera_port_error() { return port.reported_error; }

std::string camera_port_failure() {
    // The reported failure outlives a close, so the wanted flag keeps an old one from being shown
    // for a port that was closed on purpose.
    if (!port.wanted || serial_is_open() || port.reported_error == 0) {
        return "";
    }
    return port_failure_texts(camera_link.com_port, port.reported_path.c_str(), port.reported_error)
        .note;
}

std::string with_camera_port_failure(const std::string& text) {
    const std::string failure = camera_port_failure();
    return failure.empty() ? text : text + "\n" + failure;
}

int rx_available() { return serial_rx_available() ? 1 : 0; }

uint8_t rx_read() { return serial_rx_read(); }

void rx_wait(uint64_t timeout_us, size_t count, const SerialFrame* frame) {
    serial_wait_rx(timeout_us, count, frame);
}

void rx_clear() { serial_rx_clear(); }

uint8_t take_line_flags() { return serial_take_line_flags(); }

int16_t line_error_code() {
    // Taking the flags clears them all, so when several are set only the first in this order is
    // told and the rest are dropped.
    const uint8_t flags = take_line_flags();
    if ((flags & LINE_RING_OVERFLOW) != 0) {
        return CAMERA_OVER_RUN;
    }
    if ((flags & LINE_FRAMING_ERROR) != 0) {
        return CAMERA_FRAMING_ERROR;
    }
    if ((flags & LINE_PARITY_ERROR) != 0) {
        return CAMERA_PARITY_ERROR;
    }
    return CAMERA_NO_ERROR;
}

void tx_byte(uint8_t b) { serial_write(&b, 1); }

void send_bytes(const uint8_t* bytes, size_t count, int paced) {
    // Reopening comes before the pacing wait, so the time an opening takes counts toward the 2
    // ticks.
    if (port.wanted && (!serial_is_open() || serial_lost())) {
        open_camera_port();
    }
    if (paced != 0) {
        // The 16-bit difference holds across a wrap: a last send at 65535 and a tick of 1 give 2,
        // so the wait ends.
        while (static_cast<uint16_t>(low_ticks() - last_send_tick) < PACING_TICKS) {
            plat_sleep_us(PACING_SLEEP_US);
        }
    }
    // Noted for unpaced sends too, so a paced send that follows one still keeps its distance.
    last_send_tick = low_ticks();
    // The bytes go to the line in one piece; the driver sends them in order.
    serial_write(bytes, count);
}
