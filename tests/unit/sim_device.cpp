#include "sim_device.h"

#include "camera/serial_port.h"
#include "core/camera_options.h"
#include "core/settings.h"
#include "platform/clock.h"
#include "platform/serial.h"
#include "sim/packets.h"
#include "sim/uart_line.h"

#include <deque>

SimDevice sim_device;

namespace {

struct DueByte {
    uint64_t due_us;
    uint8_t byte;
};

std::deque<DueByte> to_program;
kv9sim::PacketParser parser;
kv9sim::CameraEvents events;
uint64_t epoch_us = 0;
uint64_t line_free_us = 0; // when the camera's transmitter is free again
// The faults draw from a stream of their own, as kv9sim's do.
constexpr uint64_t FAULT_STREAM = 3;
kv9sim::Random fault_random;

int64_t sim_time(uint64_t host_us) { return static_cast<int64_t>(host_us - epoch_us); }

void collect_events() {
    for (const kv9sim::RelayClosure& c : events.closures) {
        sim_device.closures.push_back(c);
    }
    events = {};
}

int device_open(const char*, int32_t baud) {
    sim_device.baud = baud;
    to_program.clear();
    parser = {};
    return 0;
}

void device_close() { to_program.clear(); }

// The request before, to tell a query asked again.
kv9sim::Request previous_request;

void count_busy_query(const kv9sim::Request& request) {
    const kv9sim::Request& before = previous_request;
    if (request.kind == kv9sim::RequestKind::Query && before.kind == request.kind &&
        before.command == request.command && before.reply_count == request.reply_count) {
        sim_device.busy_query_bytes += kv9sim::QUERY_LENGTH + before.reply_count + 3;
    }
    previous_request = request;
}

void answer(const kv9sim::Request& request, uint64_t at_us) {
    count_busy_query(request);
    kv9sim::Reply reply =
        kv9sim::camera_handle(sim_device.camera, request, sim_time(at_us), events);
    collect_events();
    reply.bytes = kv9sim::apply_faults(reply.bytes, sim_device.faults, fault_random);
    const uint64_t byte_us = static_cast<uint64_t>(kv9sim::byte_time_us(sim_device.baud));
    uint64_t t = at_us > line_free_us ? at_us : line_free_us;
    for (uint8_t b : reply.bytes) {
        t += byte_us;
        to_program.push_back({t, b});
    }
    line_free_us = t;
    if (reply.switch_to_baud != 0) {
        sim_device.baud = reply.switch_to_baud;
    }
}

void device_write(const uint8_t* bytes, size_t count) {
    const uint64_t now_us = plat_now_us();
    if (!sim_device.answering ||
        (now_us >= sim_device.silent_from_us && now_us < sim_device.silent_until_us)) {
        ++sim_device.unanswered;
        return;
    }
    const uint64_t byte_us = static_cast<uint64_t>(kv9sim::byte_time_us(sim_device.baud));
    uint64_t t = now_us;
    for (size_t i = 0; i < count; ++i) {
        t += byte_us;
        if (auto request = kv9sim::parser_feed(parser, bytes[i], sim_time(t))) {
            answer(*request, t);
        }
    }
}

void deliver_due() {
    const uint64_t now = plat_now_us();
    while (!to_program.empty() && to_program.front().due_us <= now) {
        serial_receive(to_program.front().byte, 0);
        to_program.pop_front();
    }
}

void device_wait(uint64_t timeout_us) {
    deliver_due();
    if (serial_rx_available()) {
        return;
    }
    const uint64_t now = plat_now_us();
    uint64_t until = now + timeout_us;
    if (!to_program.empty() && to_program.front().due_us < until) {
        until = to_program.front().due_us;
    }
    plat_sleep_us(until - now);
    deliver_due();
}

const SerialDevice sim_serial_device = {"kv9sim in process", device_open, device_close,
                                        device_write, device_wait};

} // namespace

void sim_device_install(const kv9sim::SkyOptions& sky, const kv9sim::MountOptions& mount,
                        uint64_t seed) {
    plat_use_fake_clock();
    epoch_us = plat_now_us();
    line_free_us = 0;
    events = {};
    previous_request = {};
    previous_request.kind = kv9sim::RequestKind::Line;
    sim_device = {};
    sim_device.camera = kv9sim::make_camera(sky, mount, seed, 57600);
    fault_random = kv9sim::random_stream(seed, FAULT_STREAM);
    serial_install_device(&sim_serial_device);
    settings = SETTINGS_DEFAULTS;
    camera_link.actual_rate = RATE_57600;
    camera_link.desired_rate = RATE_57600;
    reset_camera_options();
    open_camera_port();
}

void sim_device_uninstall() {
    close_camera_port();
    serial_install_device(nullptr);
    to_program.clear();
    plat_use_real_clock(); // what runs next (a benchmark against a real port) keeps real time
}

int64_t sim_now_us() { return sim_time(plat_now_us()); }

void sim_device_advance() {
    kv9sim::camera_advance(sim_device.camera, sim_now_us(), events);
    collect_events();
}

PointingPixels sim_pointing_pixels(int64_t t_us) {
    const kv9sim::Pointing p = kv9sim::mount_pointing(sim_device.camera.mount, t_us);
    const double scale = sim_device.camera.sky.options.arcsec_per_pixel;
    return {p.x_arcsec / scale, p.y_arcsec / (scale * kv9sim::PIXEL_ASPECT)};
}

PointingPixels sim_guide_star_position(int64_t t_us) {
    const PointingPixels p = sim_pointing_pixels(t_us);
    const kv9sim::Star& star = sim_device.camera.sky.stars.front();
    return {star.x + p.x, star.y + p.y};
}
