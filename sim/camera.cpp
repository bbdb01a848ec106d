#include "sim/camera.h"

#include "sim/line_encoder.h"
#include "sim/uart_line.h"

#include <algorithm>
#include <climits>
#include <cstdio>

namespace kv9sim {

namespace {

constexpr uint64_t STREAM_EXPOSURE_NOISE = 1000;
constexpr int64_t US_PER_HUNDREDTH = 10000;
// Pointing samples per second of exposure (for trailed stars), within these limits.
constexpr int POINTING_SAMPLES_PER_S = 20;
constexpr int MAX_POINTING_SAMPLES = 32;

std::string hex_bytes(const std::vector<uint8_t>& bytes, size_t limit = 12) {
    std::string s;
    char buf[8];
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        std::snprintf(buf, sizeof buf, "%s%02X", i ? " " : "", bytes[i]);
        s += buf;
    }
    if (bytes.size() > limit)
        s += " ...";
    return s;
}

void render_current_exposure(Camera& cam, CameraEvents& events) {
    ExposureSetup setup;
    setup.seconds = double(cam.integration_end_us - cam.exposure_start_us) / 1e6;
    setup.light = cam.exposure_light;
    setup.full_height = cam.exposure_full;
    setup.antiblooming = (cam.control_high & CONTROL_ANTIBLOOMING) != 0;
    setup.adc_top = cam.adc_top;
    setup.adc_bottom = cam.adc_bottom;
    int samples = std::clamp(int(setup.seconds * POINTING_SAMPLES_PER_S), 1, MAX_POINTING_SAMPLES);
    int64_t span = cam.integration_end_us - cam.exposure_start_us;
    for (int k = 0; k < samples; ++k)
        setup.pointing.push_back(
            mount_pointing(cam.mount, cam.exposure_start_us + span * (2 * k + 1) / (2 * samples)));
    Random noise = random_stream(cam.seed, STREAM_EXPOSURE_NOISE + cam.exposure_count);
    cam.exposure_frame.assign(FRAME_BYTES, 0);
    render_exposure(cam.sky, setup, noise, cam.exposure_frame.data());
    cam.exposure_rendered = true;
    if (cam.exposure_light)
        events.pointing.push_back(PointingRecord{
            cam.integration_end_us,
            mount_mean_pointing(cam.mount, cam.exposure_start_us, cam.integration_end_us),
            "exposure"});
}

void finish_readout(Camera& cam) {
    cam.frame = cam.exposure_frame;
    cam.frame_full = cam.exposure_full;
    if (!cam.exposure_light)
        cam.dark = cam.exposure_frame;
    cam.exposing = false;
    ++cam.frame_version;
}

void apply_dark_subtract(Camera& cam) {
    for (int i = 0; i < FRAME_BYTES; ++i)
        cam.frame[size_t(i)] =
            uint8_t(std::max(0, int(cam.frame[size_t(i)]) - int(cam.dark[size_t(i)])));
}

// Bins 2 x 2 into 96 pixels by 83 lines at the top left; the last line pairs with nothing.
void apply_low_res(Camera& cam) {
    std::vector<uint8_t> out(FRAME_BYTES, 0);
    const int lines = cam.frame_full ? SENSOR_LINES : HALF_FRAME_LINES;
    for (int y = 0; y < LOW_RES_LINES; ++y) {
        int y0 = 2 * y;
        if (y0 >= lines)
            break;
        bool pair = y0 + 1 < lines;
        for (int x = 0; x < LOW_RES_PIXELS; ++x) {
            const uint8_t* a = &cam.frame[size_t(y0) * SENSOR_PIXELS + size_t(2 * x)];
            int sum = a[0] + a[1];
            int n = 2;
            if (pair) {
                sum += a[SENSOR_PIXELS] + a[SENSOR_PIXELS + 1];
                n = 4;
            }
            out[size_t(y) * SENSOR_PIXELS + size_t(x)] = uint8_t((sum + n / 2) / n);
        }
    }
    cam.frame = out;
}

void find_peak(Camera& cam) {
    cam.peak_value = cam.peak_x = cam.peak_line = 0;
    for (int y = 0; y < SENSOR_LINES; ++y)
        for (int x = 0; x < SENSOR_PIXELS; ++x) {
            uint8_t v = cam.frame[size_t(y) * SENSOR_PIXELS + size_t(x)];
            if (v > cam.peak_value) {
                cam.peak_value = v;
                cam.peak_x = uint8_t(x);
                cam.peak_line = uint8_t(y);
            }
        }
}

int64_t step_length_us(const Camera& cam, uint8_t step) {
    return step == CONTROL_DARK_SUBTRACT_STEP ? cam.timing.dark_subtract_us : cam.timing.low_res_us;
}

// Starts the next queued step at `at` (dark subtraction before the low-resolution step).
void start_next_step(Camera& cam, int64_t at) {
    for (uint8_t step : {CONTROL_DARK_SUBTRACT_STEP, CONTROL_LOW_RES_STEP}) {
        if (cam.steps_queued & step) {
            cam.steps_queued = uint8_t(cam.steps_queued & ~step);
            cam.step_running = step;
            cam.step_end_us = at + step_length_us(cam, step);
            return;
        }
    }
    cam.step_running = 0;
}

void end_relay(Camera& cam, int64_t at, CameraEvents& events) {
    if (cam.relay_closed < 0)
        return;
    mount_open_relays(cam.mount, at);
    events.closures.push_back(
        RelayClosure{cam.relay_closed, cam.relay_start_us, at - cam.relay_start_us});
    events.pointing.push_back(PointingRecord{at, mount_pointing(cam.mount, at), "relay-open"});
    cam.relay_closed = -1;
    cam.relay_value = uint8_t(cam.relay_value & ~RELAY_CLOSE);
}

void end_signal(Camera& cam, int64_t at, CameraEvents& events) {
    if (!cam.signal_on)
        return;
    events.closures.push_back(
        RelayClosure{LOST_STAR_SIGNAL, cam.signal_start_us, at - cam.signal_start_us});
    cam.signal_on = false;
}

// The earliest running timer, or INT64_MAX.
int64_t earliest_timer(const Camera& cam) {
    int64_t t = INT64_MAX;
    if (cam.exposing)
        t = std::min(t, cam.exposure_rendered ? cam.readout_end_us : cam.integration_end_us);
    if (cam.step_running)
        t = std::min(t, cam.step_end_us);
    if (cam.peak_running)
        t = std::min(t, cam.peak_end_us);
    if (cam.relay_closed >= 0)
        t = std::min(t, cam.relay_end_us);
    if (cam.signal_on)
        t = std::min(t, cam.signal_end_us);
    return t;
}

void start_exposure(Camera& cam, uint8_t low, int64_t now) {
    cam.exposing = true;
    cam.exposure_rendered = false;
    cam.exposure_light = (low & CONTROL_LIGHT_FRAME) != 0;
    cam.exposure_full = (low & CONTROL_FULL_FRAME) != 0;
    cam.exposure_start_us = now;
    cam.integration_end_us = now + int64_t(cam.exposure_hundredths) * US_PER_HUNDREDTH;
    cam.readout_end_us = cam.integration_end_us + (cam.exposure_full ? cam.timing.readout_full_us
                                                                     : cam.timing.readout_half_us);
    ++cam.exposure_count;
}

void write_control(Camera& cam, const std::vector<uint8_t>& v, int64_t now) {
    uint8_t low = v.empty() ? 0 : v[0];
    uint8_t high = v.size() > 1 ? v[1] : cam.control_high;
    const uint8_t steps =
        CONTROL_START_EXPOSURE | CONTROL_LOW_RES_STEP | CONTROL_DARK_SUBTRACT_STEP;
    cam.control_low = uint8_t(low & ~steps);
    cam.control_high = high;
    if (low & CONTROL_START_EXPOSURE) {
        start_exposure(cam, low, now);
        return;
    }
    uint8_t wanted = low & (CONTROL_LOW_RES_STEP | CONTROL_DARK_SUBTRACT_STEP);
    if (wanted) {
        cam.steps_queued = uint8_t(cam.steps_queued | wanted);
        if (!cam.step_running)
            start_next_step(cam, now);
    }
}

void write_relay(Camera& cam, uint8_t value, int64_t now, CameraEvents& events) {
    end_relay(cam, now, events);
    cam.relay_value = value;
    if (!(value & RELAY_CLOSE))
        return;
    cam.relay_closed = value & RELAY_SELECT;
    cam.relay_start_us = now;
    cam.relay_end_us = now + int64_t(cam.exposure_hundredths) * US_PER_HUNDREDTH;
    mount_close_relay(cam.mount, cam.relay_closed, now, cam.relay_end_us);
    events.pointing.push_back(PointingRecord{now, mount_pointing(cam.mount, now), "relay-close"});
}

void write_peak_control(Camera& cam, uint8_t value, int64_t now, CameraEvents& events) {
    switch (value) {
    case PEAK_START_SEARCH:
        cam.peak_running = true;
        cam.peak_end_us = now + cam.timing.peak_search_us;
        break;
    case PEAK_LOST_STAR_SIGNAL:
        end_signal(cam, now, events);
        cam.signal_on = true;
        cam.signal_start_us = now;
        cam.signal_end_us = now + int64_t(cam.exposure_hundredths) * US_PER_HUNDREDTH;
        break;
    case PEAK_CANCEL:
        end_relay(cam, now, events);
        end_signal(cam, now, events);
        break;
    default: break;
    }
}

Reply handle_set(Camera& cam, const Request& rq, int64_t now, CameraEvents& events) {
    Reply reply{ack_reply(), 0};
    const std::vector<uint8_t>& v = rq.values;
    uint8_t v0 = v.empty() ? 0 : v[0];
    uint8_t v1 = v.size() > 1 ? v[1] : 0;
    switch (rq.command) {
    case REG_CONTROL_STATUS: write_control(cam, v, now); break;
    case REG_EXPOSURE_TIME: cam.exposure_hundredths = uint16_t(v0 | (v1 << 8)); break;
    case REG_WINDOW_FIRST:
    case REG_WINDOW_WIDTH: {
        uint8_t& reg = rq.command == REG_WINDOW_FIRST ? cam.window_first : cam.window_width;
        if (reg != v0) {
            reg = v0;
            ++cam.frame_version; // the frame as delivered changes
        }
        break;
    }
    case REG_ADC_WINDOW:
        cam.adc_top = v0;
        cam.adc_bottom = v1;
        break;
    case REG_RATE:
        cam.rate_value = v0;
        reply.switch_to_baud = baud_from_rate_register(v0);
        break;
    case REG_RELAY: write_relay(cam, v0, now, events); break;
    case REG_PEAK_CONTROL: write_peak_control(cam, v0, now, events); break;
    default: cam.other_registers[rq.command] = v; break;
    }
    return reply;
}

std::vector<uint8_t> register_bytes(const Camera& cam, uint8_t command) {
    switch (command) {
    case REG_CONTROL_STATUS: return {camera_status(cam)};
    case REG_EXPOSURE_TIME:
        return {uint8_t(cam.exposure_hundredths & 0xFF), uint8_t(cam.exposure_hundredths >> 8)};
    case REG_WINDOW_FIRST: return {cam.window_first};
    case REG_WINDOW_WIDTH: return {cam.window_width};
    case REG_ADC_WINDOW: return {cam.adc_top, cam.adc_bottom};
    case REG_PING: return {CAMERA_ID};
    case REG_RATE: return {cam.rate_value};
    case REG_RELAY: return {cam.relay_value};
    case REG_PEAK_CONTROL:
        if (cam.peak_running)
            return {PEAK_START_SEARCH};
        if (cam.signal_on)
            return {PEAK_LOST_STAR_SIGNAL};
        return {0};
    case REG_PEAK_RESULT: return {cam.peak_value, cam.peak_x, cam.peak_line};
    default: return cam.other_registers[command];
    }
}

Reply handle_line(Camera& cam, uint8_t line, CameraEvents& events) {
    if (cam.delivered_version != cam.frame_version) {
        std::vector<uint8_t> view(FRAME_BYTES, 0);
        for (int y = 0; y < SENSOR_LINES; ++y) {
            std::vector<uint8_t> px = camera_line_pixels(cam, y);
            std::copy_n(px.begin(), std::min<size_t>(px.size(), SENSOR_PIXELS),
                        view.begin() + long(y) * SENSOR_PIXELS);
        }
        events.delivered_frames.push_back(std::move(view));
        cam.delivered_version = cam.frame_version;
    }
    std::vector<uint8_t> px = camera_line_pixels(cam, line);
    return Reply{line_reply(line, encode_line(px.data(), int(px.size()))), 0};
}

} // namespace

Camera make_camera(const SkyOptions& sky, const MountOptions& mount, uint64_t seed,
                   int power_on_baud) {
    Camera cam;
    cam.seed = seed;
    cam.sky = make_sky(sky, seed);
    cam.mount = make_mount(mount, seed);
    cam.rate_value = rate_register_from_baud(power_on_baud);
    return cam;
}

uint8_t camera_status(const Camera& cam) {
    uint8_t s = 0;
    bool full = cam.exposing ? cam.exposure_full : cam.frame_full;
    if (full)
        s |= STATUS_FULL_FRAME;
    if (cam.exposing)
        s |= cam.exposure_rendered ? STATUS_READING_OUT : STATUS_INTEGRATING;
    if (cam.step_running == CONTROL_LOW_RES_STEP || (cam.steps_queued & CONTROL_LOW_RES_STEP))
        s |= STATUS_LOW_RES;
    if (cam.step_running == CONTROL_DARK_SUBTRACT_STEP ||
        (cam.steps_queued & CONTROL_DARK_SUBTRACT_STEP))
        s |= STATUS_DARK_SUBTRACT;
    return s;
}

std::vector<uint8_t> camera_line_pixels(const Camera& cam, int line) {
    std::vector<uint8_t> px(cam.window_width, 0);
    if (line < 0 || line >= SENSOR_LINES)
        return px;
    for (int i = 0; i < cam.window_width; ++i) {
        int x = cam.window_first + i;
        if (x < SENSOR_PIXELS)
            px[size_t(i)] = cam.frame[size_t(line) * SENSOR_PIXELS + size_t(x)];
    }
    return px;
}

int64_t camera_next_event_us(const Camera& cam) { return earliest_timer(cam); }

void camera_advance(Camera& cam, int64_t now_us, CameraEvents& events) {
    for (;;) {
        int64_t t = earliest_timer(cam);
        if (t > now_us)
            return;
        if (cam.exposing && !cam.exposure_rendered && t == cam.integration_end_us) {
            render_current_exposure(cam, events);
        } else if (cam.exposing && cam.exposure_rendered && t == cam.readout_end_us) {
            finish_readout(cam);
        } else if (cam.step_running && t == cam.step_end_us) {
            if (cam.step_running == CONTROL_DARK_SUBTRACT_STEP)
                apply_dark_subtract(cam);
            else
                apply_low_res(cam);
            ++cam.frame_version;
            start_next_step(cam, t);
        } else if (cam.peak_running && t == cam.peak_end_us) {
            find_peak(cam);
            cam.peak_running = false;
        } else if (cam.relay_closed >= 0 && t == cam.relay_end_us) {
            end_relay(cam, t, events);
        } else if (cam.signal_on && t == cam.signal_end_us) {
            end_signal(cam, t, events);
        } else {
            return; // cannot happen: every timer is one of the above
        }
    }
}

Reply camera_handle(Camera& cam, const Request& rq, int64_t now_us, CameraEvents& events) {
    camera_advance(cam, now_us, events);
    Reply reply;
    switch (rq.kind) {
    case RequestKind::Set: reply = handle_set(cam, rq, now_us, events); break;
    case RequestKind::Query: {
        std::vector<uint8_t> data = register_bytes(cam, rq.command);
        data.resize(rq.reply_count, 0);
        reply = Reply{data_reply(data), 0};
        break;
    }
    case RequestKind::Line: reply = handle_line(cam, rq.line, events); break;
    }
    if (!cam.trace)
        return reply;
    char head[96];
    double seconds = double(now_us) / 1e6;
    if (rq.kind == RequestKind::Line)
        std::snprintf(head, sizeof head, "%.6f line %d", seconds, rq.line);
    else
        std::snprintf(head, sizeof head, "%.6f %s 0x%02X [%s]", seconds,
                      rq.kind == RequestKind::Set ? "set" : "query", rq.command,
                      hex_bytes(rq.values).c_str());
    events.trace.push_back(std::string(head) + " -> " + hex_bytes(reply.bytes));
    return reply;
}

} // namespace kv9sim
