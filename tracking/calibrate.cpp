#include "tracking/calibrate.h"

#include "camera/camera_registers.h"
#include "camera/camera_steps.h"
#include "core/app.h"
#include "core/camera_options.h"
#include "core/pixel_scale.h"
#include "core/settings.h"
#include "core/timing.h"
#include "core/track_box.h"
#include "platform/clock.h"
#include "tracking/calibration_fit.h"
#include "tracking/guiding_engine.h"
#include "tracking/relay_pulse.h"
#include "tracking/scan_track.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The first trial pulse is sized for a mount at the sidereal rate, the fastest guide rate
// in use, so that it moves the star no more than TRIAL_MOVE_PIXELS whatever the mount.
constexpr double FASTEST_GUIDE_RATE_ARCSEC_S = 15.0;
constexpr double TRIAL_MOVE_PIXELS = 4.0;
// A trial that moved the star less than a measurable distance is made this much longer.
constexpr double TRIAL_GROWTH = 8.0;
constexpr double MEASURABLE_PIXELS = 1.0;
// Each step aims at up to STEP_MOVE_PIXELS (inside the box, which is placed where the star
// is expected), and each relay's moves at PHASE_MOVE_PIXELS in all, or as far as it takes the
// star in RELAY_MOVE_S: far enough for the speed to be measured to a few percent against
// the seeing's jitter, and all four within a minute on a slow mount.
constexpr double STEP_MOVE_PIXELS = 10.0;
constexpr double PHASE_MOVE_PIXELS = 25.0;
// A relay's moves end when less than this is left of them (no step too short to count).
constexpr double LEAST_STEP_PIXELS = 3.0;
constexpr double RELAY_MOVE_S = 9.5;
// A relay bringing the star back is done when the star is within this and a step too short
// to count (LEAST_STEP_PIXELS) of where its axis' moves started: the moves at the end undo
// the rest.
constexpr double BACK_PIXELS = 1.5;
constexpr int MOST_STEPS_PER_RELAY = 6;
// A relay closed this long in all without moving the star measurably does not move it.
constexpr double CLOSED_LIMIT_S = 16.0;
constexpr int SHORTEST_PULSE_HUNDREDTHS = 5;
constexpr int LONGEST_PULSE_HUNDREDTHS = 1500;
// The star is kept this far from the frame's edges.
constexpr double EDGE_MARGIN_PIXELS = 6.0;
// Exposures in a row without the star, or timed out, before it counts as lost.
constexpr int MOST_MISSES = 2;
// After the exposure's time, the camera has this long to report it done.
constexpr uint32_t READY_LIMIT_TICKS = 18;
// Speeds as the settings hold them (x 100): 0.1 to 100 pixels a second.
constexpr int16_t SLOWEST_SPEED_HUNDREDTHS = 10;
constexpr int16_t FASTEST_SPEED_HUNDREDTHS = 10000;
constexpr double DEGREES_PER_RADIAN = 180.0 / M_PI;

const char* const RELAY_NAMES[] = {"X+", "X-", "Y+", "Y-"};
const char* const POLARITY_NAMES[] = {"Forward", "Reverse"};

enum class Stage { Idle, StartExposure, WaitExposure, Download, Pulse, Return };

// The last steps leave the relays' moves this near undone; the moves back undo the rest.
constexpr double RETURN_PIXELS = 1.0;

// The order of the relays' steps: each axis out and back in turn. (Each axis' drift is
// measured while the other axis moves.)
constexpr int PHASE_ORDER[4] = {RelayXPlus, RelayXMinus, RelayYPlus, RelayYMinus};

struct Job {
    CalibrationRequest request = {};
    CalibrationListener listener = {};
    Stage stage = Stage::Idle;
    int32_t hundredths = 100;
    uint64_t start_us = 0;
    uint64_t exposure_mid_us = 0;
    uint32_t exposure_tick = 0;
    bool located = false;
    bool peak_tried = false;
    int misses = 0;
    int32_t threshold = 0;
    double star_x = 0.0;
    double star_y = 0.0;
    double expect_x = 0.0; // where the star should be after the last pulse: the box goes there
    double expect_y = 0.0;

    int phase = 0;       // the relay being stepped, RelayXPlus ... RelayYMinus
    int phase_index = 0; // its place in PHASE_ORDER
    int phase_steps = 0;
    double phase_closed_s = 0.0;
    double phase_from = 0.0; // the axis' position where this relay's steps began
    double origin[2] = {};   // where each axis' moves began (x, y)
    double speed_guess[4] = {};
    int sign_guess[4] = {};
    int last_hundredths = 0;
    int pulse_hundredths = 0;
    double closed_s[4] = {};

    CalibrationFit fit = {};
    CalibrationResult result = {};
    // The moves that take the star back to its start once measured (relay, hundredths), and
    // the status the calibration ends with after them.
    RelayClosure returns[2] = {};
    int return_count = 0;
    CalibrationStatus measured = CalibrationComplete;
};

Job job;

void tell(CalibrationNoticeKind kind) {
    if (job.listener.notice == nullptr) {
        return;
    }
    CalibrationNotice n;
    n.kind = kind;
    n.relay = static_cast<int16_t>(job.phase);
    n.step = static_cast<int16_t>(job.phase_steps);
    n.hundredths = static_cast<int16_t>(job.last_hundredths);
    n.star_x = job.star_x;
    n.star_y = job.star_y;
    n.result = &job.result;
    job.listener.notice(job.listener.context, n);
}

double seconds_since_start() { return static_cast<double>(plat_now_us() - job.start_us) / 1e6; }

void end_job(CalibrationStatus status, const char* message) {
    CalibrationResult& r = job.result;
    r.status = status;
    if (message != r.message) {
        std::snprintf(r.message, sizeof r.message, "%s", message);
    }
    r.seconds = seconds_since_start();
    r.end_x = job.star_x;
    r.end_y = job.star_y;
    job.stage = Stage::Idle;
    tell(status == CalibrationComplete || status == CalibrationTurned ? CalibrationFinished
                                                                      : CalibrationEnded);
}

void end_with_camera_error(CameraError error) {
    if (error == CAMERA_USER_ABORT) {
        end_job(CalibrationAborted, "Calibration stopped: no setting was changed.");
        return;
    }
    job.result.camera_error = error;
    char text[96];
    std::snprintf(text, sizeof text, "The camera failed: %s.", camera_error_text(error));
    end_job(CalibrationFailed, text);
}

double axis_position(int axis) { return axis == 0 ? job.star_x : job.star_y; }

// Lines are taller than pixels are wide: a move in lines in pixel widths.
double axis_scale(int axis) { return axis == 0 ? 1.0 : LINE_ASPECT; }

// The box centred on a star position, kept inside the image.
void centre_box_on(double x, double y) {
    const ScanBoxOrigin o = scan_box_origin(x, y);
    track_state.box_pixel = o.pixel;
    track_state.box_line = o.line;
}

// The star in the box just downloaded: found, and at least a third as bright as at the start.
bool measure_box() {
    TrackState& t = track_state;
    estimate_background(0);
    find_centroid(1); // the start's measurement: it names no Scanning step
    if (t.start_star_found == 0) {
        return false;
    }
    if (job.located && t.brightness < job.threshold) {
        return false;
    }
    job.star_x = t.star_x;
    job.star_y = t.star_y;
    return true;
}

void begin_phase(int phase) {
    job.phase = phase;
    job.phase_steps = 0;
    job.phase_closed_s = 0.0;
    const int axis = phase / 2;
    job.phase_from = axis_position(axis);
    if (phase % 2 == 0) {
        job.origin[axis] = job.phase_from;
    }
}

// The first guess of a relay's speed: the other relay of its axis, or (for the first Y
// relay) the X relays' speed in lines, taken FIRST_Y_GUESS times faster so that its first
// step falls short rather than throws the star far.
constexpr double FIRST_Y_GUESS = 1.5;

double first_speed_guess(int phase) {
    if (phase % 2 == 1) {
        return job.speed_guess[phase - 1];
    }
    if (phase == RelayYPlus) {
        const double x = std::max(job.speed_guess[RelayXPlus], job.speed_guess[RelayXMinus]);
        return FIRST_Y_GUESS * x / LINE_ASPECT;
    }
    return 0.0;
}

int trial_hundredths() {
    const double scale = arcsec_per_pixel(PIXEL_WIDTH_MM, settings.Focal_length);
    const double seconds = TRIAL_MOVE_PIXELS * scale / FASTEST_GUIDE_RATE_ARCSEC_S;
    return static_cast<int>(seconds * 100.0 + 0.5);
}

// Room for a move on the axis in the direction of sign before the star nears the edge.
double room_towards(int axis, int sign) {
    const double size = axis == 0 ? IMAGE_WIDTH : IMAGE_LINES;
    const double pos = axis_position(axis);
    return sign > 0 ? size - 1.0 - EDGE_MARGIN_PIXELS - pos : pos - EDGE_MARGIN_PIXELS;
}

// Whether the steps of the current relay are done, after its last measurement.
bool phase_done(double from_origin, double moved_in_phase) {
    if (job.phase_steps >= MOST_STEPS_PER_RELAY || job.phase_closed_s >= CLOSED_LIMIT_S) {
        return true;
    }
    const bool far =
        std::fabs(from_origin) * axis_scale(job.phase / 2) >= PHASE_MOVE_PIXELS - LEAST_STEP_PIXELS;
    if (job.phase % 2 == 0) {
        return far || (job.phase_closed_s >= RELAY_MOVE_S &&
                       std::fabs(moved_in_phase) * axis_scale(job.phase / 2) >= MEASURABLE_PIXELS);
    }
    const double out = std::fabs(job.origin[job.phase / 2] - job.phase_from);
    if (out < MEASURABLE_PIXELS) {
        // The plus relay did not move the star: this one moves it out on its own.
        return far;
    }
    // Back near the start, past it (the same relay would take it further), or short of it
    // by less than a step worth measuring: the moves back at the end take it the rest.
    const double out_side = job.phase_from - job.origin[job.phase / 2];
    return job.phase_steps > 0 &&
           (std::fabs(from_origin) * axis_scale(job.phase / 2) <= LEAST_STEP_PIXELS + BACK_PIXELS ||
            from_origin * out_side < 0.0);
}

// The closing time of the current relay's next step, in hundredths; 0 when the star has no
// room left to move that way.
int next_step_hundredths(double from_origin) {
    const int phase = job.phase;
    const int axis = phase / 2;
    const bool returning =
        phase % 2 == 1 && std::fabs(job.origin[axis] - job.phase_from) >= MEASURABLE_PIXELS;
    const double scale = axis_scale(axis);
    double goal = STEP_MOVE_PIXELS;
    if (returning) {
        goal = std::fabs(from_origin) * scale; // back in one step
    } else if (phase % 2 == 0) {
        goal = std::min(PHASE_MOVE_PIXELS - std::fabs(from_origin) * scale, STEP_MOVE_PIXELS);
    }
    if (!returning && job.sign_guess[phase] != 0) {
        const double room = room_towards(axis, job.sign_guess[phase]) * scale;
        if (room < LEAST_STEP_PIXELS) {
            return 0;
        }
        goal = std::min(goal, room);
    }
    double hundredths = 0.0;
    if (job.speed_guess[phase] > 0.0) {
        hundredths = goal / (job.speed_guess[phase] * scale) * 100.0;
    } else if (job.phase_steps == 0) {
        hundredths = trial_hundredths();
    } else {
        hundredths = job.last_hundredths * TRIAL_GROWTH;
    }
    // A relay that moves the star goes on for RELAY_MOVE_S at most; one that has not yet
    // moved it, until CLOSED_LIMIT_S tells that it does not.
    const double limit_s =
        phase % 2 == 0 && job.speed_guess[phase] > 0.0 ? RELAY_MOVE_S : CLOSED_LIMIT_S;
    const double left = (limit_s - job.phase_closed_s) * 100.0 + 1.0;
    hundredths = std::min({hundredths, left, double{LONGEST_PULSE_HUNDREDTHS}});
    return std::max(static_cast<int>(hundredths + 0.5), SHORTEST_PULSE_HUNDREDTHS);
}

void finish();

// After a measurement: on to the next step, the next relay, or the end.
void plan_next_step() {
    for (;;) {
        const int axis = job.phase / 2;
        const double pos = axis_position(axis);
        const double from_origin = pos - job.origin[axis];
        const double moved = pos - job.phase_from;
        if (job.phase_steps > 0 && std::fabs(moved) * axis_scale(axis) >= MEASURABLE_PIXELS) {
            job.speed_guess[job.phase] = std::fabs(moved) / job.phase_closed_s;
            job.sign_guess[job.phase] = moved > 0 ? 1 : -1;
        }
        int hundredths = 0;
        if (!phase_done(from_origin, moved)) {
            hundredths = next_step_hundredths(from_origin);
        }
        if (hundredths > 0) {
            job.pulse_hundredths = hundredths;
            job.stage = Stage::Pulse;
            return;
        }
        if (job.phase_index == 3) {
            finish();
            return;
        }
        ++job.phase_index;
        begin_phase(PHASE_ORDER[job.phase_index]);
        job.speed_guess[job.phase] = first_speed_guess(job.phase);
    }
}

void record_sample() {
    CalibrationSample s;
    s.t_s = static_cast<double>(job.exposure_mid_us - job.start_us) / 1e6;
    for (int r = 0; r < 4; ++r) {
        s.closed_s[r] = job.closed_s[r];
    }
    s.x = job.star_x;
    s.y = job.star_y;
    calibration_fit_add(job.fit, s);
    CalibrationResult& r = job.result;
    ++r.exposures;
    if (job.phase / 2 == 0) {
        r.moved_x_pixels = std::max(r.moved_x_pixels, std::fabs(job.star_x - r.start_x));
    } else {
        r.moved_y_lines = std::max(r.moved_y_lines, std::fabs(job.star_y - r.start_y));
    }
}

// The star of the first box: under the guide box, or else at the frame's brightest pixel.
void locate() {
    if (measure_box()) {
        job.located = true;
        job.threshold = std::max<int32_t>(track_state.brightness / 3, 1);
        job.misses = 0;
        job.result.start_x = job.star_x;
        job.result.start_y = job.star_y;
        begin_phase(RelayXPlus);
        record_sample();
        tell(CalibrationStarted);
        plan_next_step();
        return;
    }
    if (job.peak_tried || job.request.star_x >= 0.0) {
        end_job(CalibrationFailed, "No star found in the guide box or at the frame's brightest "
                                   "pixel: place the box on a star with Go, or take a longer "
                                   "exposure.");
        return;
    }
    job.peak_tried = true;
    const PeakResult peak = find_peak_in_camera();
    if (peak.error != CAMERA_NO_ERROR) {
        end_with_camera_error(peak.error);
        return;
    }
    centre_box_on(peak.peak.x + 0.5, peak.peak.line + 0.5);
    job.stage = Stage::Download; // the same frame, at the peak
}

void poll_start_exposure() {
    const ExposureRequest exposure = {.hundredths = static_cast<uint16_t>(job.hundredths),
                                      .options = camera_options};
    const CameraError r = start_exposure(exposure);
    if (r != CAMERA_NO_ERROR) {
        end_with_camera_error(r);
        return;
    }
    job.exposure_mid_us = plat_now_us() + static_cast<uint64_t>(job.hundredths) * 5000;
    job.exposure_tick = tick_count();
    job.stage = Stage::WaitExposure;
}

void missed(const char* why) {
    if (++job.misses >= MOST_MISSES) {
        end_job(CalibrationFailed, why);
        return;
    }
    job.stage = Stage::StartExposure;
}

void poll_wait_exposure() {
    if (escape_pending() != 0) {
        end_with_camera_error(CAMERA_USER_ABORT);
        return;
    }
    const uint32_t exposure_ticks = static_cast<uint32_t>(job.hundredths) * 19 / 100;
    const uint32_t elapsed = tick_count() - job.exposure_tick;
    if (elapsed < exposure_ticks) {
        wait_ticks(1);
        return;
    }
    const ExposureStatus status = exposure_finished();
    if (status.error != CAMERA_NO_ERROR) {
        end_with_camera_error(status.error);
        return;
    }
    if (status.ready == 0) {
        if (elapsed - exposure_ticks > READY_LIMIT_TICKS) {
            missed("The camera did not finish its exposures.");
        } else {
            wait_ticks(1);
        }
        return;
    }
    if (camera_options.dark_subtract != 0) {
        const CameraError r = scan_dark();
        if (r != CAMERA_NO_ERROR) {
            end_with_camera_error(r);
            return;
        }
    }
    job.stage = Stage::Download;
}

void poll_download() {
    if (job.located) {
        centre_box_on(job.expect_x, job.expect_y);
    }
    const CameraError r = scan_download_box();
    if (r != CAMERA_NO_ERROR) {
        end_with_camera_error(r);
        return;
    }
    if (!job.located) {
        locate();
        return;
    }
    if (!measure_box()) {
        const ScanBoxOrigin last = scan_box_origin(job.star_x, job.star_y);
        if (last.pixel != track_state.box_pixel || last.line != track_state.box_line) {
            // Not where it was expected: a relay that did not move it leaves it where it was.
            job.expect_x = job.star_x;
            job.expect_y = job.star_y;
            return; // the same frame again, there
        }
        missed("The star was lost: it left the box, or clouds hid it. Nothing was changed.");
        return;
    }
    job.misses = 0;
    record_sample();
    tell(CalibrationStep);
    plan_next_step();
}

// The star's expected place after a pulse of the current relay: moved by its speed so far
// in the direction it went (towards the start, for a relay bringing it back), or where it
// was while neither is known.
void expect_after_pulse(double seconds) {
    job.expect_x = job.star_x;
    job.expect_y = job.star_y;
    const int axis = job.phase / 2;
    int sign = job.sign_guess[job.phase];
    if (sign == 0 && job.phase % 2 == 1) {
        sign = job.origin[axis] > axis_position(axis) ? 1 : -1;
    }
    if (sign == 0 || job.speed_guess[job.phase] <= 0.0) {
        return;
    }
    const double move = sign * job.speed_guess[job.phase] * seconds;
    (axis == 0 ? job.expect_x : job.expect_y) += move;
}

void poll_pulse() {
    const int relay = job.phase;
    const CameraError r = pulse_relay({.relay = relay,
                                       .hundredths = job.pulse_hundredths,
                                       .antiblooming = camera_options.antiblooming != 0});
    if (r != CAMERA_NO_ERROR) {
        end_with_camera_error(r);
        return;
    }
    const double seconds = job.pulse_hundredths / 100.0;
    expect_after_pulse(seconds);
    job.closed_s[relay] += seconds;
    job.phase_closed_s += seconds;
    job.last_hundredths = job.pulse_hundredths;
    ++job.phase_steps;
    ++job.result.pulses;
    job.stage = Stage::StartExposure;
}

int16_t storable_speed(double speed) {
    const double hundredths = std::round(speed * 100.0);
    return static_cast<int16_t>(
        std::clamp<double>(hundredths, SLOWEST_SPEED_HUNDREDTHS, FASTEST_SPEED_HUNDREDTHS));
}

// A relay moved the star measurably over its closures: its move in pixel widths.
bool relay_moved(const CalibrationSolution& s, int relay) {
    const double moved =
        std::hypot(s.x_per_s[relay], s.y_per_s[relay] * LINE_ASPECT) * job.closed_s[relay];
    return moved >= MEASURABLE_PIXELS;
}

// "" when both relays of the axis moved the star; else what did not.
void axis_failure(const CalibrationSolution& s, int plus, char* text, size_t size) {
    const bool p = relay_moved(s, plus);
    const bool m = relay_moved(s, plus + 1);
    if (p && m) {
        text[0] = 0;
    } else if (!p && !m) {
        std::snprintf(text, size, "%c relays", plus == RelayXPlus ? 'X' : 'Y');
    } else {
        std::snprintf(text, size, "%s relay", RELAY_NAMES[p ? plus + 1 : plus]);
    }
}

// The polarity of an axis from its relays' moves along it (plus relay towards + is
// Forward), and the speeds by the correction law's entries.
void axis_figures(const CalibrationSolution& s, int plus, int16_t& dir) {
    const double* along = plus == RelayXPlus ? s.x_per_s : s.y_per_s;
    dir = along[plus] - along[plus + 1] >= 0.0 ? POLARITY_FORWARD : POLARITY_REVERSE;
    CalibrationResult& r = job.result;
    const int towards_plus = dir == POLARITY_FORWARD ? plus : plus + 1;
    const int towards_minus = dir == POLARITY_FORWARD ? plus + 1 : plus;
    r.speed[plus] = std::fabs(along[towards_plus]);
    r.speed[plus + 1] = std::fabs(along[towards_minus]);
    r.speed_hundredths[plus] = storable_speed(r.speed[plus]);
    r.speed_hundredths[plus + 1] = storable_speed(r.speed[plus + 1]);
}

// The angle of an axis' move to the row (X) or column (Y) it should follow, in degrees
// turned from +x towards +y, from the mean move of its two relays in pixel widths.
double axis_angle(const CalibrationSolution& s, int plus, int16_t dir) {
    const double sign = dir == POLARITY_FORWARD ? 1.0 : -1.0;
    const double dx = sign * (s.x_per_s[plus] - s.x_per_s[plus + 1]) / 2.0;
    const double dy = sign * (s.y_per_s[plus] - s.y_per_s[plus + 1]) / 2.0 * LINE_ASPECT;
    const double a = plus == RelayXPlus ? std::atan2(dy, dx) : std::atan2(-dx, dy);
    return a * DEGREES_PER_RADIAN;
}

// Opposite moves of the two relays of an axis, as they must be.
bool relays_oppose(const CalibrationSolution& s, int plus) {
    const double* along = plus == RelayXPlus ? s.x_per_s : s.y_per_s;
    return along[plus] * along[plus + 1] < 0.0;
}

// The moves that undo what is left of the relays' moves (the star's offset from its start
// without the mount's drift meanwhile), at the speeds measured, as a correction of that
// offset would be made.
void plan_return(const CalibrationSolution& s) {
    const CalibrationResult& r = job.result;
    job.return_count = 0;
    const CalibrationFit& f = job.fit;
    const double elapsed = f.samples[f.count - 1].t_s - f.samples[0].t_s;
    const double offset[2] = {job.star_x - r.start_x - s.drift_x * elapsed,
                              job.star_y - r.start_y - s.drift_y * elapsed};
    for (int axis = 0; axis < 2; ++axis) {
        if (std::fabs(offset[axis]) * axis_scale(axis) < RETURN_PIXELS) {
            continue;
        }
        const int16_t polarity = axis == 0 ? r.x_dir : r.y_dir;
        const double speed = r.speed[2 * axis + (offset[axis] >= 0.0 ? 1 : 0)];
        job.returns[job.return_count++] = {
            .relay = correction_relay(axis == 1, offset[axis], polarity),
            .hundredths = correction_hundredths(std::fabs(offset[axis]) / speed),
            .antiblooming = camera_options.antiblooming != 0};
        (axis == 0 ? job.star_x : job.star_y) -= offset[axis];
    }
    job.stage = Stage::Return;
}

void poll_return() {
    for (int i = 0; i < job.return_count; ++i) {
        const CameraError r = pulse_relay(job.returns[i]);
        if (r != CAMERA_NO_ERROR) {
            end_with_camera_error(r);
            return;
        }
        ++job.result.pulses;
    }
    end_job(job.measured, job.result.message);
}

void finish() {
    CalibrationSolution s;
    if (!calibration_fit_solve(job.fit, s)) {
        end_job(CalibrationFailed, "Too few measurements of the star to calibrate.");
        return;
    }
    char x_fault[16];
    char y_fault[16];
    axis_failure(s, RelayXPlus, x_fault, sizeof x_fault);
    axis_failure(s, RelayYPlus, y_fault, sizeof y_fault);
    char text[160];
    if (x_fault[0] != 0 || y_fault[0] != 0) {
        if (x_fault[0] != 0 && y_fault[0] != 0) {
            std::snprintf(text, sizeof text,
                          "The %s and the %s did not move the star: check the cable.", x_fault,
                          y_fault);
        } else {
            std::snprintf(text, sizeof text, "The %s did not move the star: check the cable.",
                          x_fault[0] != 0 ? x_fault : y_fault);
        }
        end_job(CalibrationFailed, text);
        return;
    }
    for (int plus : {RelayXPlus, RelayYPlus}) {
        if (!relays_oppose(s, plus)) {
            const char axis = plus == RelayXPlus ? 'X' : 'Y';
            std::snprintf(text, sizeof text,
                          "The %c+ and %c- relays moved the star the same way: check the "
                          "wiring.",
                          axis, axis);
            end_job(CalibrationFailed, text);
            return;
        }
    }
    CalibrationResult& r = job.result;
    axis_figures(s, RelayXPlus, r.x_dir);
    axis_figures(s, RelayYPlus, r.y_dir);
    r.x_angle_deg = axis_angle(s, RelayXPlus, r.x_dir);
    r.y_angle_deg = axis_angle(s, RelayYPlus, r.y_dir);
    r.camera_angle_deg = (r.x_angle_deg + r.y_angle_deg) / 2.0;
    r.orthogonality_deg = r.y_angle_deg - r.x_angle_deg;
    const double turned = std::max(std::fabs(r.x_angle_deg), std::fabs(r.y_angle_deg));
    if (turned > CALIBRATION_TURNED_LIMIT_DEG) {
        std::snprintf(r.message, sizeof r.message,
                      "The camera is turned %.1f degrees against the mount's axes; guiding "
                      "assumes the X and Y moves along the rows and columns. Turn the camera "
                      "about %.0f degrees and calibrate again.",
                      r.camera_angle_deg, std::fabs(r.camera_angle_deg));
        job.measured = CalibrationTurned;
    } else {
        std::snprintf(r.message, sizeof r.message,
                      "Calibrated: X+ %.2f, X- %.2f pixels/s (%s), Y+ %.2f, Y- %.2f lines/s (%s).",
                      r.speed[0], r.speed[1], POLARITY_NAMES[r.x_dir], r.speed[2], r.speed[3],
                      POLARITY_NAMES[r.y_dir]);
        job.measured = CalibrationComplete;
    }
    plan_return(s);
}

} // namespace

void calibrate_start(const CalibrationRequest& request, CalibrationListener listener) {
    calibrate_abort();
    job = {};
    job.request = request;
    job.listener = listener;
    job.hundredths = request.exposure_hundredths > 0 ? request.exposure_hundredths
                                                     : std::max<int32_t>(settings.Imaging_time, 1);
    job.start_us = plat_now_us();
    job.result.status = CalibrationRunning;
    if (request.star_x >= 0.0 && request.star_y >= 0.0) {
        centre_box_on(request.star_x, request.star_y);
    } else {
        track_state.box_pixel =
            std::clamp<int16_t>(settings.Track_pixel_start, 0, TRACK_BOX_PIXEL_MAX);
        track_state.box_line =
            std::clamp<int16_t>(settings.Track_line_start, 0, TRACK_BOX_LINE_MAX);
    }
    job.stage = Stage::StartExposure;
}

bool calibrate_poll() {
    switch (job.stage) {
    case Stage::Idle: return false;
    case Stage::StartExposure: poll_start_exposure(); break;
    case Stage::WaitExposure: poll_wait_exposure(); break;
    case Stage::Download: poll_download(); break;
    case Stage::Pulse: poll_pulse(); break;
    case Stage::Return: poll_return(); break;
    }
    return job.stage != Stage::Idle;
}

void calibrate_abort() {
    if (job.stage != Stage::Idle) {
        end_job(CalibrationAborted, "Calibration stopped: no setting was changed.");
    }
}

bool calibrate_running() { return job.stage != Stage::Idle; }

const CalibrationResult& calibration_result() { return job.result; }

void calibrate_store(const CalibrationResult& r) {
    if (r.status != CalibrationComplete && r.status != CalibrationTurned) {
        return;
    }
    Settings& s = settings;
    s.X_plus_Speed = r.speed_hundredths[RelayXPlus];
    s.X_minus_Speed = r.speed_hundredths[RelayXMinus];
    s.Y_plus_Speed = r.speed_hundredths[RelayYPlus];
    s.Y_minus_Speed = r.speed_hundredths[RelayYMinus];
    s.X_Dir = r.x_dir;
    s.Y_Dir = r.y_dir;
}

namespace {

// An angle as shown to a tenth: one that rounds to 0 is 0, not -0.0.
double shown(double degrees) { return std::fabs(degrees) < 0.05 ? 0.0 : degrees; }

} // namespace

int calibration_summary(const CalibrationResult& r, char lines[][72], int max_lines) {
    int n = 0;
    auto line = [&](const char* format, auto... values) {
        if (n < max_lines) {
            std::snprintf(lines[n++], 72, format, values...);
        }
    };
    line("X+ %6.2f  X- %6.2f pixels/s   X relays %s", r.speed[0], r.speed[1],
         POLARITY_NAMES[r.x_dir == POLARITY_REVERSE ? 1 : 0]);
    line("Y+ %6.2f  Y- %6.2f lines/s    Y relays %s", r.speed[2], r.speed[3],
         POLARITY_NAMES[r.y_dir == POLARITY_REVERSE ? 1 : 0]);
    line("Angles: X %+.1f deg to the rows, Y %+.1f deg to the columns", shown(r.x_angle_deg),
         shown(r.y_angle_deg));
    line("Axes %.1f deg from square; the camera is turned %+.1f deg",
         shown(std::fabs(r.orthogonality_deg)), shown(r.camera_angle_deg));
    line("The star moved %.1f pixels on X and %.1f lines on Y", r.moved_x_pixels, r.moved_y_lines);
    line("%d exposures and %d moves in %.0f s", r.exposures, r.pulses, r.seconds);
    return n;
}
