#include "camera/serial_port.h"

#include "camera/camera_error.h"
#include "core/settings.h"
#include "core/timing.h"
#include "platform/clock.h"
#include "platform/serial.h"

#include <cstdlib>
#include <string>

namespace {

// Low 16 bits of the tick count when the last transmission began.
uint16_t last_send_tick = 0;

// The device given by set_camera_port_device; empty for none.
std::string port_device;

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

void set_camera_port_device(const char* path) { port_device = path != nullptr ? path : ""; }

const char* camera_port_path() {
    if (!port_device.empty()) {
        return port_device.c_str();
    }
    const bool second = settings.Com_port != 0; // COM1 for 0, COM2 for any other value
    const char* path = std::getenv(second ? "ASTRIVEL_COM2" : "ASTRIVEL_COM1");
    if (path != nullptr && *path != '\0') {
        return path;
    }
    return second ? "/dev/ttyS1" : "/dev/ttyS0";
}

void open_camera_port() {
    close_camera_port();
    serial_open(camera_port_path(), baud_for_rate_code(settings.Actual_baud_rate));
}

void close_camera_port() { serial_close(); }

bool camera_port_open() { return serial_is_open(); }

int rx_available() { return serial_rx_available() ? 1 : 0; }

uint8_t rx_read() { return serial_rx_read(); }

void rx_wait(uint64_t timeout_us) { serial_wait_rx(timeout_us); }

void rx_clear() { serial_rx_clear(); }

uint8_t take_line_flags() { return serial_take_line_flags(); }

int16_t line_error_code() {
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
    if (paced != 0) {
        while (static_cast<uint16_t>(low_ticks() - last_send_tick) < PACING_TICKS) {
            plat_sleep_us(PACING_SLEEP_US);
        }
    }
    last_send_tick = low_ticks();
    // The bytes go to the line in one piece; the driver sends them in order.
    serial_write(bytes, count);
}
