/*
 * Lets other programs run the guider over a line-based JSON-RPC protocol: they loop exposures,
 * choose a star, guide, dither and stop, and hear events about it. guide_server_poll takes the
 * clients' lines; call_method carries them out through the hooks in guide_server_program or
 * directly on settings and track_state. A guide request is answered at once and then advances in
 * later polls, through a frame, calibration if needed, and the start of the run. observe_program
 * compares the program's state with the one last announced and sends events for the difference.
 * guide_server_start must succeed before the poll and frame calls do anything.
 */
#include "guideserver/guide_server.h"

#include "astrivel_version.h"
#include "camera/serial_port.h"
#include "core/app.h"
#include "core/data_buffer.h"
#include "core/focus_state.h"
#include "core/settings.h"
#include "core/track_box.h"
#include "guideserver/connections.h"
#include "guideserver/json.h"
#include "guideserver/star_figures.h"
#include "platform/clock.h"
#include "platform/tcp_socket.h"
#include "tracking/guiding_engine.h"
#include "tracking/relay_pulse.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

// The address and port are read in guide_server_start, so a change takes effect at the next start.
GuideServerOptions guide_server_options;
// The program's side of the server. A hook may be null: its users test for that and either do
// without it or refuse the request. Hooks that return a string report success with an empty one
// and otherwise the reason for the client.
GuideServerProgram guide_server_program;

namespace {

// JSON-RPC error codes, and the protocol's own for a method that cannot run now.
constexpr int PARSE_ERROR = -32700;
constexpr int INVALID_REQUEST = -32600;
constexpr int METHOD_NOT_FOUND = -32601;
constexpr int INVALID_PARAMS = -32602;
constexpr int CANNOT_NOW = 1;
constexpr int NO_STAR = 2;

constexpr const char* CAMERA_NAME = "KV-9";
constexpr const char* MOUNT_NAME = "KV-9 relays";
constexpr const char* PROFILE_NAME = "KV-9";
constexpr int PROFILE_ID = 1;
// The lock position keeps the star this far inside the guide box.
constexpr double LOCK_MARGIN = 4.0;
// How quickly the reported average distance follows the errors.
constexpr double AVERAGE_DISTANCE_WEIGHT = 0.3;
// Settings hold the exposure in units of 10 ms, so this lower limit is one unit and the upper one
// 60000 units.
constexpr double EXPOSURE_MS_MIN = 10;
constexpr double EXPOSURE_MS_MAX = 600000;
constexpr int GUIDE_PULSE_MS_MAX = 10000;
constexpr int STAR_IMAGE_SIZE_MIN = 15;
// Caps a star image taken from a whole frame at 31 + 1 + 31 = 63 pixels a side.
constexpr int STAR_IMAGE_HALF_MAX = 31;
constexpr double ARCSEC_PER_RADIAN = 206264.806;
constexpr double PIXEL_WIDTH_MM = 0.01375;
constexpr double MM_PER_INCH = 25.4;

// One wait for the star to stay within pixels of the lock position for time_s seconds, given up
// after timeout_s. in_range_since_us has a meaning only while in_range is true; frames counts the
// guide steps since the start, dropped those of them without a star.
struct Settle {
    bool active = false;
    double pixels = 0.0;
    double time_s = 0.0;
    double timeout_s = 0.0;
    uint64_t started_us = 0;
    bool in_range = false;
    uint64_t in_range_since_us = 0;
    int frames = 0;
    int dropped = 0;
};

// Where a client's guide request stands: after a calibration it waits for a frame of the
// looping it starts again (calibrated) before the run starts.
enum class GuideRequest : uint8_t { none, awaiting_frame, calibrating, calibrated, starting };

// A position in pixels, x along a line and y counting lines; in the whole image unless the code
// subtracts a box or cut-out origin.
struct Point {
    double x = 0.0;
    double y = 0.0;
};

// What the server remembers between calls. guide_server_start replaces it as a whole, so a new
// field needs a default that suits a fresh start.
struct ServerState {
    ServerConnections net;
    bool running = false;
    std::string host;
    // What the clients were last told the program is doing.
    std::string app_state = "Stopped";
    // Makes the calibration count as missing without touching the speeds in settings; a completed
    // calibration takes it back.
    bool calibration_cleared = false;
    std::optional<Point> lock;     // the lock position while not guiding
    std::optional<Point> selected; // the star find_star chose
    GuideRequest request = GuideRequest::none;
    // Forces a calibration even when the speeds are known. Each accepted guide request sets it
    // anew, and a completed calibration clears it.
    bool recalibrate = false;
    // Zeroed when a request begins and again after its calibration, so a frame from before either
    // does not start the run.
    int frames_since_request = 0;
    bool single_frame = false; // capture_single_frame: stop after one frame
    Settle settle;
    Settle pending_settle; // for the run a guide request starts
    // Zeroed by start_looping, while guide_frame is zeroed when observe_program sees a run begin.
    int loop_frame = 0;
    int guide_frame = 0;
    uint64_t guide_started_us = 0;
    double average_distance = 0.0;
    uint32_t random = 1;
};

// Shared by the functions below without a lock, so calls into the server must come from one
// thread.
ServerState server;

// ---- events -------------------------------------------------------------------------------

JsonValue event(const char* name) {
    JsonValue e = json_object();
    json_add(e, "Event", json_string(name));
    // Seconds rounded to whole milliseconds: 12.34567 becomes 12.346.
    json_add(e, "Timestamp", json_number(std::round(plat_utc_seconds() * 1000.0) / 1000.0));
    json_add(e, "Host", json_string(server.host));
    json_add(e, "Inst", json_number(1));
    return e;
}

// Queues the event for the connected clients; the bytes go out with the next write or flush.
void emit(const JsonValue& e) { send_to_all(server.net, json_write(e)); }

JsonValue point_event(const char* name, Point p) {
    JsonValue e = event(name);
    json_add(e, "X", json_number(p.x));
    json_add(e, "Y", json_number(p.y));
    return e;
}

void emit_alert(const std::string& text, const char* type) {
    JsonValue e = event("Alert");
    json_add(e, "Msg", json_string(text));
    json_add(e, "Type", json_string(type));
    emit(e);
}

void show(const std::string& text) {
    if (guide_server_program.show != nullptr) {
        guide_server_program.show(("Guide server: " + text).c_str());
    }
}

// ---- the program's state, as the protocol names it ----------------------------------------

bool guiding_now() { return app.app_state == AutoTrack; }
// Focus mode alone is not enough: focus_active must be set too, or the server takes the program as
// stopped.
bool looping_now() { return app.app_state == Focus && app.focus_active != 0; }
bool calibrating_now() { return server.request == GuideRequest::calibrating; }

// Derives the protocol's state name afresh from the program's own state, so changes made at the
// keyboard count as much as those made by clients. The order of the tests decides which name wins
// when several would fit.
std::string current_app_state() {
    // Until the run starts: a client that hears of looping after a calibration takes it
    // for a calibration that failed.
    if (calibrating_now() || server.request == GuideRequest::calibrated) {
        return "Calibrating";
    }
    if (guiding_now()) {
        // Tested before the miss count, so a paused run with lost frames reads as Paused.
        if (focus.focus_paused != 0) {
            return "Paused";
        }
        return track_state.miss_count > 0 ? "LostLock" : "Guiding";
    }
    if (looping_now()) {
        return "Looping";
    }
    return server.selected ? "Selected" : "Stopped";
}

// A lost star or a pause still belongs to the run. Without them here, a single missed frame would
// send GuidingStopped and then StartGuiding when the star returns.
bool is_guiding_state(const std::string& s) {
    return s == "Guiding" || s == "LostLock" || s == "Paused";
}

// During a run the lock lives in track_state; server.lock serves the time before one.
Point lock_position_now() { return {track_state.fixed_x, track_state.fixed_y}; }

// A lock position kept where the star stays inside the guide box.
Point inside_box(Point p) {
    const double left = track_state.box_pixel + LOCK_MARGIN;
    const double top = track_state.box_line + LOCK_MARGIN;
    // With box_pixel at 100 the range for x is 104 to 100 + TRACK_BOX_PIXELS - 5, four pixels in
    // from both edge columns. The clamp needs a box at least 9 pixels wide and 9 lines high, or
    // its lower bound would pass the upper.
    return {std::clamp(p.x, left, left + TRACK_BOX_PIXELS - 1 - 2 * LOCK_MARGIN),
            std::clamp(p.y, top, top + TRACK_BOX_LINES - 1 - 2 * LOCK_MARGIN)};
}

// A null error reports success. With no settle active it does nothing, so callers may use it
// without asking first.
void end_settle(const char* error) {
    if (!server.settle.active) {
        return;
    }
    JsonValue e = event("SettleDone");
    json_add(e, "Status", json_number(error == nullptr ? 0 : 1));
    if (error != nullptr) {
        json_add(e, "Error", json_string(error));
    }
    json_add(e, "TotalFrames", json_number(server.settle.frames));
    json_add(e, "DroppedFrames", json_number(server.settle.dropped));
    emit(e);
    server.settle.active = false;
}

// Replaces the current settle silently; a caller that may interrupt one calls end_settle first, so
// that its clients still get a SettleDone.
void begin_settle(const Settle& s) {
    server.settle = s;
    server.settle.active = true;
    server.settle.started_us = plat_now_us();
    emit(event("SettleBegin"));
}

// A guide request that cannot go on: the client hears why, and its settling ends.
void fail_guide_request(const std::string& why) {
    server.request = GuideRequest::none;
    emit_alert(why, "error");
    // The settle of this request has not begun yet, so it is made active just for end_settle to
    // send a SettleDone with the error and zero frames. A client waiting on that event is thus
    // released.
    server.settle = server.pending_settle;
    server.settle.active = true;
    end_settle(why.c_str());
    show(why);
}

// Events for what changed since the last look, whoever changed it (a client or the keys).
void observe_program() {
    const std::string now = current_app_state();
    // A reference, not a copy: it changes with server.app_state, which is why that is assigned at
    // the very end.
    const std::string& was = server.app_state;
    if (now == was) {
        return;
    }
    // The settle ends before GuidingStopped goes out, so its result is not left hanging after the
    // run.
    if (is_guiding_state(was) && !is_guiding_state(now)) {
        end_settle("guiding stopped");
        emit(event("GuidingStopped"));
        emit(event("LockPositionLost"));
        show("guiding stopped");
    }
    // Calibration stops the frames for its own use and starts them again later, so going from
    // Looping to Calibrating is not reported as an end of looping.
    if (was == "Looping" && now != "Looping" && now != "Calibrating" && !is_guiding_state(now)) {
        JsonValue e = event("LoopingExposuresStopped");
        emit(e);
    }
    if (!is_guiding_state(was) && is_guiding_state(now)) {
        // Fresh counters for the run. The selected star and the waiting lock are dropped because
        // from here the lock is track_state's, and they would be stale after the run.
        server.guide_frame = 0;
        server.guide_started_us = plat_now_us();
        server.average_distance = 0.0;
        server.selected.reset();
        server.lock.reset();
        emit(event("StartGuiding"));
        emit(point_event("LockPositionSet", lock_position_now()));
    }
    if (now == "Paused") {
        emit(event("Paused"));
    } else if (was == "Paused" && is_guiding_state(now)) {
        emit(event("Resumed"));
    }
    JsonValue e = event("AppState");
    json_add(e, "State", json_string(now));
    emit(e);
    server.app_state = now;
}

// ---- parameters ---------------------------------------------------------------------------

// A request's parameters, given by position or by name.
struct Params {
    // Null when the request had no parameters; get then answers null, the same as for a missing
    // one.
    const JsonValue* params = nullptr;
    const JsonValue* get(std::size_t index, const char* name) const {
        if (params == nullptr) {
            return nullptr;
        }
        if (params->is_array()) {
            // A list shorter than the index counts as an omitted parameter.
            return index < params->items.size() ? &params->items[index] : nullptr;
        }
        return params->member(name);
    }
};

// The outcome of a method: code and message count when error is true, result when it is false.
struct Reply {
    bool error = false;
    int code = 0;
    std::string message;
    JsonValue result;
};

// Methods with nothing to return answer with the number 0.
Reply ok(JsonValue result = json_number(0)) { return {false, 0, "", std::move(result)}; }
Reply fail(int code, std::string message) { return {true, code, std::move(message), {}}; }

// Also the test for presence, since a null pointer gives false. 1500 and 1500.0 pass; 1500.5 and
// the string "1500" do not.
bool whole_number(const JsonValue* v) {
    return v != nullptr && v->is_number() && std::floor(v->number) == v->number;
}

// Settle parameters: pixels, time and timeout, all numbers.
bool read_settle(const JsonValue* v, Settle& s, std::string& error) {
    if (v == nullptr || !v->is_object()) {
        error = "expected settle object param";
        return false;
    }
    const JsonValue* pixels = v->member("pixels");
    const JsonValue* time = v->member("time");
    const JsonValue* timeout = v->member("timeout");
    // The distance must be above zero; time and timeout may be zero. A time of 0 settles on the
    // first frame in range.
    if (pixels == nullptr || !pixels->is_number() || time == nullptr || !time->is_number() ||
        timeout == nullptr || !timeout->is_number() || pixels->number <= 0 || time->number < 0 ||
        timeout->number < 0) {
        error = "invalid settle params";
        return false;
    }
    // Clears the counters and flags too, so begin_settle starts its frame count from zero.
    s = {};
    s.pixels = pixels->number;
    // Fractions of a second are cut off: 2.9 becomes 2.
    s.time_s = std::floor(time->number);
    s.timeout_s = std::floor(timeout->number);
    return true;
}

// ---- methods ------------------------------------------------------------------------------

bool camera_connected() { return camera_port_open(); }

// Arc seconds per pixel, from the small-angle ratio of pixel width to focal length in millimetres.
// For 100 inches: 0.01375 / 2540 * 206264.806 is about 1.117. Without a focal length the answer is
// 0 and the division is avoided.
double pixel_scale() {
    return settings.Focal_length > 0
               ? PIXEL_WIDTH_MM / (settings.Focal_length * MM_PER_INCH) * ARCSEC_PER_RADIAN
               : 0.0;
}

// Looks for the brightest pixel and lets the tracking engine measure the star around it. This is
// more than a query: it moves the track box start in settings and resets the tracking state, so it
// must not run during guiding.
std::optional<Point> brightest_star_in_image() {
    if (ImageBuffer == nullptr) {
        return std::nullopt;
    }
    // Starting at -1 lets even a black image give a pixel; whether there is a star there is left
    // to the engine. Of equal pixels the first in reading order wins.
    int best = -1, best_x = 0, best_y = 0;
    // The first and last lines of a frame are not light.
    for (int y = 1; y < IMAGE_LINES - 1; ++y) {
        for (int x = 0; x < IMAGE_WIDTH; ++x) {
            const int v = ImageBuffer[y * IMAGE_WIDTH + x];
            if (v > best) {
                best = v;
                best_x = x;
                best_y = y;
            }
        }
    }
    // The engine measures it in a box centred on the brightest pixel.
    settings.Track_pixel_start =
        centred_box_origin(best_x, TRACK_BOX_CENTRE_COLUMN, TRACK_BOX_PIXEL_MAX);
    settings.Track_line_start =
        centred_box_origin(best_y, TRACK_BOX_CENTRE_ROW, TRACK_BOX_LINE_MAX);
    // Must come after both origins are set, as the result read below is for the box they place.
    track_reset();
    if (track_state.start_star_found == 0) {
        return std::nullopt;
    }
    return Point{track_state.star_x, track_state.star_y};
}

Reply select_star() {
    // Choosing a star resets the tracking state, which a running guide or calibration depends on.
    if (guiding_now()) {
        return fail(CANNOT_NOW, "cannot select a star while guiding");
    }
    if (calibrating_now()) {
        return fail(CANNOT_NOW, "cannot select a star while calibrating");
    }
    // An image already in memory will do when no frames are being taken.
    if (!looping_now() && data_buffer.data_present == 0) {
        return fail(CANNOT_NOW, "no frame: loop first");
    }
    const std::optional<Point> star = brightest_star_in_image();
    if (!star) {
        return fail(CANNOT_NOW, "no star found");
    }
    server.selected = star;
    // Kept as the lock as well, so a guide request that follows uses this star and does not search
    // again.
    server.lock = star;
    emit(point_event("StarSelected", *star));
    emit(point_event("LockPositionSet", *star));
    show("star selected");
    return ok(json_array({json_number(star->x), json_number(star->y)}));
}

// Also answers well when frames are already coming, in looping or guiding, and then leaves the run
// and its frame count alone.
Reply start_looping() {
    if (guiding_now() || looping_now()) {
        return ok();
    }
    if (calibrating_now()) {
        return fail(CANNOT_NOW, "calibrating: looping starts again when it is done");
    }
    if (guide_server_program.start_looping == nullptr) {
        return fail(CANNOT_NOW, "looping is not available");
    }
    const std::string why = guide_server_program.start_looping();
    if (!why.empty()) {
        return fail(CANNOT_NOW, why);
    }
    server.loop_frame = 0;
    show("looping exposures");
    return ok();
}

// Declared early because stop_capture ends a calibration through it, while its own body needs
// start_looping above.
void calibration_step(const CalibrationAsk& ask);

void stop_capture() {
    if (calibrating_now()) {
        calibration_step({.call = CalibrationCall::stop}); // the guide request fails
    }
    // Cleared before the program stops, so that advance_guide_request does not take the end of
    // looping for a failure of the request.
    server.request = GuideRequest::none;
    server.single_frame = false;
    if ((guiding_now() || looping_now()) && guide_server_program.stop_capture != nullptr) {
        guide_server_program.stop_capture();
        show("capture stopped");
    }
}

// Checks the parameters and the camera before changing anything. A good answer means the request
// was accepted; how it went on is told by events.
Reply guide(const Params& p) {
    Settle settle;
    std::string error;
    if (!read_settle(p.get(0, "settle"), settle, error)) {
        return fail(INVALID_PARAMS, error);
    }
    const JsonValue* recalibrate = p.get(1, "recalibrate");
    if (recalibrate != nullptr && !recalibrate->is_bool()) {
        return fail(INVALID_PARAMS, "expected bool value for recalibrate");
    }
    if (!camera_connected()) {
        return fail(CANNOT_NOW, "the camera is not connected");
    }
    // There is room for one request: its pending settle and frame count would be overwritten by a
    // second.
    if (server.request != GuideRequest::none) {
        return fail(CANNOT_NOW, "a guide request is under way");
    }
    server.recalibrate = recalibrate != nullptr && recalibrate->boolean;
    // With a run already going and no recalibration wanted, the lock and the run stay as they are
    // and a new settle is measured.
    if (guiding_now() && !server.recalibrate) {
        end_settle("a new settle began");
        begin_settle(settle);
        return ok();
    }
    if (guiding_now()) {
        // A recalibration needs the run ended; looping then starts below to provide the frame the
        // request waits for.
        stop_capture();
    }
    if (!looping_now()) {
        const Reply looping = start_looping();
        if (looping.error) {
            return looping;
        }
    }
    // Held until the run starts, so time spent on frames and calibration does not count towards
    // the timeout.
    server.pending_settle = settle;
    server.request = GuideRequest::awaiting_frame;
    server.frames_since_request = 0;
    show("guide asked for");
    return ok();
}

void start_guiding_run() {
    // A lock chosen by a client goes first; otherwise the brightest star in the last image is
    // taken.
    std::optional<Point> lock = server.lock;
    if (!lock) {
        lock = brightest_star_in_image();
        if (!lock) {
            fail_guide_request("no star found to guide on");
            return;
        }
        emit(point_event("StarSelected", *lock));
    }
    const std::string why = guide_server_program.start_guiding != nullptr
                                ? guide_server_program.start_guiding(lock->x, lock->y)
                                : "guiding is not available";
    // An empty string is success; a missing hook has put its own reason here and fails in the same
    // way.
    if (!why.empty()) {
        fail_guide_request(why);
        return;
    }
    server.request = GuideRequest::none;
    // The lock the client asked for, inside the box the run placed.
    const Point inside = inside_box(*lock);
    // Set before observe_program, whose LockPositionSet then reports the position really in use.
    track_state.fixed_x = inside.x;
    track_state.fixed_y = inside.y;
    // Called here and not left to the poll, so StartGuiding reaches the clients before
    // SettleBegin.
    observe_program();
    begin_settle(server.pending_settle);
    show("guiding");
}

// Passes one call (start, step or stop) to the calibration hook and turns its progress into
// events. While it runs the request stays as it is; a failure ends the request, and completion
// sends it on to wait for a frame.
void calibration_step(const CalibrationAsk& ask) {
    const CalibrationProgress progress =
        guide_server_program.calibrate != nullptr
            ? guide_server_program.calibrate(ask)
            : CalibrationProgress{CalibrationState::failed, "calibration is not available"};
    if (progress.state == CalibrationState::running) {
        // A step with nothing new to say sends no event, as steps come with each poll.
        if (progress.message.empty()) {
            return;
        }
        JsonValue e = event("Calibrating");
        json_add(e, "Mount", json_string(MOUNT_NAME));
        json_add(e, "State", json_string(progress.message));
        emit(e);
        return;
    }
    JsonValue e = event(progress.state == CalibrationState::complete ? "CalibrationComplete"
                                                                     : "CalibrationFailed");
    json_add(e, "Mount", json_string(MOUNT_NAME));
    if (progress.state == CalibrationState::failed) {
        json_add(e, "Reason", json_string(progress.message));
        emit(e);
        // After the event with the reason, so that clients hear of the failed calibration before
        // the failed settle.
        fail_guide_request(progress.message);
        return;
    }
    emit(e);
    show(progress.message);
    // The measured speeds count again, even if a client had cleared the calibration.
    server.calibration_cleared = false;
    server.recalibrate = false;
    // The mount drifted while the relays moved the star: the run locks on where it is now.
    if (progress.star_x >= 0.0 && progress.star_y >= 0.0) {
        // Negative coordinates mean that no position came back, and the earlier lock, if there is
        // one, stays.
        server.lock = Point{progress.star_x, progress.star_y};
    }
    // Frames again: the run starts on the first.
    server.request = GuideRequest::none;
    // The request was set to none just above because start_looping refuses while a calibration is
    // under way.
    const Reply looping = start_looping();
    if (looping.error) {
        fail_guide_request(looping.message);
        return;
    }
    // Set once looping has begun. Until the run starts, this state keeps the announced name at
    // Calibrating and holds back the LoopingExposures events.
    server.request = GuideRequest::calibrated;
    server.frames_since_request = 0;
}

// Whether looping has taken a frame since the request (or its calibration); a request
// whose looping stopped fails.
bool request_has_frame() {
    if (!looping_now()) {
        // This sets the request to none, so the branches that follow in advance_guide_request find
        // nothing more to do.
        fail_guide_request("looping stopped before guiding began");
        return false;
    }
    return server.frames_since_request > 0;
}

// A guide request goes on once looping has a frame: calibration first when needed (the
// camera to itself, frames stopped, on the star the client chose), then the run.
void advance_guide_request() {
    if (server.request == GuideRequest::awaiting_frame && request_has_frame()) {
        // A calibration is made when the client asks for it or when the known speeds are not all
        // usable.
        if (server.recalibrate || !guide_server_calibrated()) {
            // Set before the frames are stopped, so the stop shows as Calibrating and not as
            // Stopped.
            server.request = GuideRequest::calibrating;
            JsonValue e = event("StartCalibration");
            json_add(e, "Mount", json_string(MOUNT_NAME));
            emit(e);
            show("calibrating (Esc stops it)");
            if (guide_server_program.stop_capture != nullptr) {
                // The hook itself and not stop_capture(), which would end the calibration and drop
                // the request.
                guide_server_program.stop_capture();
            }
            // The pair -1, -1 tells the hook that no star was chosen.
            const Point at = server.lock.value_or(Point{-1.0, -1.0});
            calibration_step({.call = CalibrationCall::start, .star_x = at.x, .star_y = at.y});
        } else {
            server.request = GuideRequest::starting;
        }
    } else if (calibrating_now()) {
        // One step a poll, which keeps the clients served while the calibration goes on.
        calibration_step({.call = CalibrationCall::step});
    } else if (server.request == GuideRequest::calibrated && request_has_frame()) {
        server.request = GuideRequest::starting;
    }
    // Reached in the same poll that set the state. start_guiding_run leaves the request at none
    // whether it succeeds or fails, so it is not repeated.
    if (server.request == GuideRequest::starting) {
        start_guiding_run();
    }
}

uint32_t next_random() {
    // A linear congruential generator; the unsigned product wraps at 32 bits by design. Its low
    // bits vary least, so the upper 24 are returned, 0 to 16777215.
    server.random = server.random * 1664525u + 1013904223u;
    return server.random >> 8;
}

// A uniform offset in -amount..amount.
double random_offset(double amount) {
    // With an amount of 5, a draw of 0 gives -5, 8388608 gives 0 and 12582912 gives 2.5; the upper
    // end itself is not reached.
    return (static_cast<double>(next_random()) / double(1u << 24) * 2.0 - 1.0) * amount;
}

// Moves the lock by a random offset during a run, so that the guider carries the star to a new
// place, and then measures a new settle.
Reply dither(const Params& p) {
    const JsonValue* amount = p.get(0, "amount");
    if (amount == nullptr || !amount->is_number()) {
        return fail(INVALID_PARAMS, "expected dither amount param");
    }
    const JsonValue* ra_only = p.get(1, "raOnly");
    if (ra_only != nullptr && !ra_only->is_bool()) {
        return fail(INVALID_PARAMS, "expected dither raOnly param");
    }
    Settle settle;
    std::string error;
    if (!read_settle(p.get(2, "settle"), settle, error)) {
        return fail(INVALID_PARAMS, error);
    }
    if (!guiding_now()) {
        return fail(CANNOT_NOW, "cannot dither when not guiding");
    }
    const double a = std::fabs(amount->number);
    const Point was = lock_position_now();
    const double dx = random_offset(a);
    // With raOnly the y lock stays; inside_box may still move it if it was outside the margin.
    const double dy = ra_only != nullptr && ra_only->boolean ? 0.0 : random_offset(a);
    const Point moved = inside_box({was.x + dx, was.y + dy});
    track_state.fixed_x = moved.x;
    track_state.fixed_y = moved.y;
    JsonValue e = event("GuidingDithered");
    // The movement made, not the one drawn: 2 pixels from the limit, an offset of 5 is reported as
    // 2.
    json_add(e, "dx", json_number(moved.x - was.x));
    json_add(e, "dy", json_number(moved.y - was.y));
    emit(e);
    emit(point_event("LockPositionSet", moved));
    // An earlier settle is closed with an error, so each SettleBegin still has its SettleDone.
    end_settle("a new settle began");
    begin_settle(settle);
    show("dither");
    return ok();
}

Reply set_lock_position(const Params& p) {
    const JsonValue* x = p.get(0, "x");
    const JsonValue* y = p.get(1, "y");
    if (x == nullptr || y == nullptr || !x->is_number() || !y->is_number()) {
        return fail(INVALID_PARAMS, "expected lock position x, y params");
    }
    const JsonValue* exact = p.get(2, "exact");
    if (exact != nullptr && !exact->is_bool()) {
        return fail(INVALID_PARAMS, "expected boolean param at index 2");
    }
    Point at{x->number, y->number};
    // Column and line must lie within the image, from 0 to its last index.
    if (at.x < 0 || at.y < 0 || at.x > IMAGE_WIDTH - 1 || at.y > IMAGE_LINES - 1) {
        return fail(INVALID_REQUEST, "could not set lock position");
    }
    if (guiding_now()) {
        // During a run the lock is pulled into the box in use. Otherwise it is kept as given,
        // since the box is placed when the run starts and start_guiding_run does the clamping
        // then.
        at = inside_box(at);
        track_state.fixed_x = at.x;
        track_state.fixed_y = at.y;
    } else {
        server.lock = at;
    }
    emit(point_event("LockPositionSet", at));
    return ok();
}

std::string base64(const std::vector<uint8_t>& bytes) {
    static constexpr char DIGITS[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Three bytes become four digits of six bits, and missing bytes at the end become "=". The
    // single byte 0x4D gives n = 0x4D0000, digits 19 and 16, so "TQ=="; 0x4D 0x61 gives "TWE=". No
    // bytes give an empty string.
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const uint32_t n = (uint32_t{bytes[i]} << 16) |
                           (i + 1 < bytes.size() ? uint32_t{bytes[i + 1]} << 8 : 0) |
                           (i + 2 < bytes.size() ? uint32_t{bytes[i + 2]} : 0);
        out += DIGITS[(n >> 18) & 63];
        out += DIGITS[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? DIGITS[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? DIGITS[n & 63] : '=';
    }
    return out;
}

Reply star_image(const Params& p) {
    const JsonValue* size = p.get(0, "size");
    int asked = STAR_IMAGE_SIZE_MIN;
    if (size != nullptr) {
        if (!whole_number(size) || size->number < STAR_IMAGE_SIZE_MIN) {
            return fail(INVALID_PARAMS, "invalid image size param");
        }
        // Limited before the cast, as a large number would not fit an int; the cut-out below is
        // smaller still.
        asked = static_cast<int>(std::min(size->number, 1000.0));
    }
    std::vector<uint8_t> pixels;
    int width = 0, height = 0, frame = 0;
    Point star;
    const auto add = [&pixels](uint8_t v) {
        pixels.push_back(v); // 16-bit little-endian values
        pixels.push_back(0);
    };
    // During a run the whole guide box is sent, whatever size was asked for. With the star lost,
    // neither branch applies and the answer is an error.
    if (guiding_now() && track_state.star_x >= 0) {
        width = TRACK_BOX_PIXELS;
        height = TRACK_BOX_LINES;
        for (const auto& row : track_state.box) {
            for (const uint8_t v : row) {
                add(v);
            }
        }
        // Given relative to the pixels sent, so the client can mark the star without knowing where
        // the box lies.
        star = {track_state.star_x - track_state.box_pixel,
                track_state.star_y - track_state.box_line};
        frame = server.guide_frame;
    } else if (!guiding_now() && server.selected && ImageBuffer != nullptr) {
        // A size of 15 gives 7 on both sides and 15 in all; 20 gives 9 and 19, as the star keeps
        // the middle pixel; 100 is held at 31 and 63.
        const int half = std::min((asked - 1) / 2, STAR_IMAGE_HALF_MAX);
        const int cx = static_cast<int>(std::lround(server.selected->x));
        const int cy = static_cast<int>(std::lround(server.selected->y));
        // Cut at the image's edges, so the result may be smaller and off centre: a star in column
        // 3 with half 7 gives columns 0 to 10, a width of 11.
        const int left = std::max(cx - half, 0), right = std::min(cx + half, IMAGE_WIDTH - 1);
        const int top = std::max(cy - half, 0), bottom = std::min(cy + half, IMAGE_LINES - 1);
        width = right - left + 1;
        height = bottom - top + 1;
        for (int y = top; y <= bottom; ++y) {
            for (int x = left; x <= right; ++x) {
                add(ImageBuffer[y * IMAGE_WIDTH + x]);
            }
        }
        star = {server.selected->x - left, server.selected->y - top};
        frame = server.loop_frame;
    } else {
        return fail(NO_STAR, "no star selected");
    }
    JsonValue r = json_object();
    json_add(r, "frame", json_number(frame));
    json_add(r, "width", json_number(width));
    json_add(r, "height", json_number(height));
    json_add(r, "star_pos", json_array({json_number(star.x), json_number(star.y)}));
    json_add(r, "pixels", json_string(base64(pixels)));
    return ok(r);
}

// The relay of a direction's name (the protocol's compass points and screen directions).
int relay_of_direction(const std::string& name) {
    std::string n;
    for (const char c : name) {
        // Lowers ASCII letters by hand, independent of the locale, so "North" and "NORTH" both
        // match.
        n += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (n == "n" || n == "north" || n == "up") {
        return RelayYPlus;
    }
    if (n == "s" || n == "south" || n == "down") {
        return RelayYMinus;
    }
    if (n == "w" || n == "west" || n == "right") {
        return RelayXPlus;
    }
    if (n == "e" || n == "east" || n == "left") {
        return RelayXMinus;
    }
    // No such direction; guide_pulse refuses the request on a negative relay.
    return -1;
}

// Flips the lowest bit, so the two relays of an axis must be numbered as an even number and the
// odd one after it.
int opposite_relay(int relay) { return relay ^ 1; }

Reply guide_pulse(const Params& p) {
    const JsonValue* amount = p.get(0, "amount");
    if (!whole_number(amount)) {
        return fail(CANNOT_NOW, "expected amount param");
    }
    const JsonValue* direction = p.get(1, "direction");
    // A missing direction, one that is not a string and an unknown name all end as -1.
    int relay =
        direction != nullptr && direction->is_string() ? relay_of_direction(direction->text) : -1;
    if (relay < 0) {
        return fail(CANNOT_NOW, "expected direction param");
    }
    const JsonValue* which = p.get(2, "which");
    if (which != nullptr && (!which->is_string() || which->text != "mount")) {
        return fail(CANNOT_NOW, "invalid 'which' param: this guider has the mount's relays only");
    }
    if (!camera_connected()) {
        return fail(CANNOT_NOW, "device not connected");
    }
    // Guiding and calibration work the relays themselves; a pulse in between would move the star
    // behind their backs.
    if (guiding_now() || server.request != GuideRequest::none) {
        return fail(CANNOT_NOW, "cannot issue guide pulse while calibrating or guiding");
    }
    double ms = amount->number;
    // A negative length means the other way: -500 north becomes 500 south. This comes before the
    // upper limit, which therefore holds for both signs.
    if (ms < 0) {
        ms = -ms;
        relay = opposite_relay(relay);
    }
    if (ms > GUIDE_PULSE_MS_MAX) {
        return fail(INVALID_PARAMS, "a guide pulse is at most 10000 ms");
    }
    if (guide_server_program.guide_pulse == nullptr) {
        return fail(CANNOT_NOW, "guide pulses are not available");
    }
    const std::string why = guide_server_program.guide_pulse(relay, static_cast<int>(ms));
    return why.empty() ? ok() : fail(CANNOT_NOW, why);
}

JsonValue equipment() {
    JsonValue camera = json_object(
        {{"name", json_string(CAMERA_NAME)}, {"connected", json_bool(camera_connected())}});
    // The relays are reached through the camera, so the mount counts as connected when the camera
    // is.
    JsonValue mount = json_object(
        {{"name", json_string(MOUNT_NAME)}, {"connected", json_bool(camera_connected())}});
    return json_object({{"camera", camera}, {"mount", mount}});
}

JsonValue profile() {
    return json_object({{"id", json_number(PROFILE_ID)}, {"name", json_string(PROFILE_NAME)}});
}

Reply set_exposure(const Params& p) {
    const JsonValue* ms = p.get(0, "exposure");
    if (!whole_number(ms)) {
        return fail(INVALID_PARAMS, "expected exposure param");
    }
    if (ms->number < EXPOSURE_MS_MIN || ms->number > EXPOSURE_MS_MAX) {
        return fail(INVALID_PARAMS, "the exposure is 10 to 600000 ms");
    }
    // Milliseconds are rounded to units of 10: 1236 becomes 124, which get_exposure reports as
    // 1240. The range test above keeps the result between 1 and 60000.
    settings.Imaging_time = static_cast<int32_t>(std::lround(ms->number / 10.0));
    show("exposure " + std::to_string(settings.Imaging_time * 10) + " ms");
    return ok();
}

Reply set_paused(const Params& p) {
    const JsonValue* paused = p.get(0, "paused");
    if (paused == nullptr || !paused->is_bool()) {
        return fail(INVALID_PARAMS, "expected bool param at index 0");
    }
    const JsonValue* full = p.get(1, "type");
    if (full != nullptr && !full->is_string()) {
        return fail(INVALID_PARAMS, "expected string param at index 1");
    }
    // With no frames running there is nothing to pause, and the request is still answered as done.
    if ((guiding_now() || looping_now()) && guide_server_program.set_paused != nullptr) {
        guide_server_program.set_paused(paused->boolean);
        show(paused->boolean ? "paused" : "resumed");
    }
    return ok();
}

Reply set_connected(const Params& p) {
    const JsonValue* connect = p.get(0, "connected");
    if (connect == nullptr || !connect->is_bool()) {
        return fail(INVALID_PARAMS, "expected connected boolean param");
    }
    // Disconnecting is refused even if the camera is not connected; asking to connect twice is
    // fine.
    if (!connect->boolean) {
        return fail(CANNOT_NOW, "the camera stays connected while the program runs");
    }
    if (camera_connected()) {
        return ok();
    }
    const std::string why = guide_server_program.connect_camera != nullptr
                                ? guide_server_program.connect_camera()
                                : "cannot connect";
    return why.empty() ? ok() : fail(CANNOT_NOW, why);
}

// Takes one frame by starting the normal looping and having guide_server_frame_done stop it. An
// exposure given here goes into settings and stays there afterwards.
Reply capture_single_frame(const Params& p) {
    const JsonValue* exposure = p.get(0, "exposure");
    if (exposure != nullptr && !whole_number(exposure)) {
        return fail(INVALID_PARAMS, "expected exposure param");
    }
    if (p.params != nullptr && p.params->member("subframe") != nullptr) {
        return fail(INVALID_PARAMS, "invalid subframe param: this camera takes whole frames");
    }
    if (guiding_now() || looping_now()) {
        return fail(CANNOT_NOW, "cannot capture single frame when capture is currently active");
    }
    if (exposure != nullptr) {
        const Reply set = set_exposure(p);
        if (set.error) {
            return set;
        }
    }
    const Reply looping = start_looping();
    if (!looping.error) {
        // Set once looping has started: left set after a failed start, it would cut short the next
        // looping after one frame.
        server.single_frame = true;
    }
    return looping;
}

// Finds the method by its exact name and runs it at once. A name that matches none falls through
// to the error at the end.
Reply call_method(const std::string& m, const Params& p) {
    if (m == "get_app_state") {
        return ok(json_string(current_app_state()));
    }
    if (m == "get_connected") {
        return ok(json_bool(camera_connected()));
    }
    if (m == "set_connected") {
        return set_connected(p);
    }
    if (m == "get_exposure") {
        return ok(json_number(settings.Imaging_time * 10.0));
    }
    if (m == "set_exposure") {
        return set_exposure(p);
    }
    if (m == "get_exposure_durations") {
        JsonValue list = json_array();
        // Suggestions for a client's menu; set_exposure takes other values within its limits too.
        for (const int ms : {100, 200, 500, 1000, 1500, 2000, 2500, 3000, 4000, 5000, 7000, 10000,
                             15000, 20000, 30000}) {
            list.items.push_back(json_number(ms));
        }
        return ok(list);
    }
    if (m == "get_pixel_scale") {
        return ok(json_number(pixel_scale()));
    }
    if (m == "get_profiles") {
        return ok(json_array({profile()}));
    }
    if (m == "get_profile") {
        return ok(profile());
    }
    if (m == "set_profile") {
        const JsonValue* id = p.get(0, "id");
        if (!whole_number(id)) {
            return fail(INVALID_PARAMS, "expected profile id param");
        }
        return id->number == PROFILE_ID ? ok() : fail(CANNOT_NOW, "invalid profile id");
    }
    if (m == "get_dec_guide_mode") { // imaging programs ask it with the pixel scale
        // Off when the y axis has no active polarity; add_pulse leaves out its pulse by the same
        // rule.
        return ok(json_string(settings.Y_Dir == POLARITY_INACTIVE ? "Off" : "Auto"));
    }
    if (m == "get_current_equipment") {
        return ok(equipment());
    }
    if (m == "get_calibrated") {
        return ok(json_bool(guide_server_calibrated()));
    }
    if (m == "clear_calibration") {
        const JsonValue* which = p.get(0, "which");
        if (which != nullptr &&
            (!which->is_string() ||
             (which->text != "mount" && which->text != "ao" && which->text != "both"))) {
            return fail(INVALID_PARAMS, "expected param \"mount\", \"ao\", or \"both\"");
        }
        // The speeds in settings stay, but the next guide request will calibrate.
        server.calibration_cleared = true;
        return ok();
    }
    if (m == "loop") {
        return start_looping();
    }
    if (m == "find_star") {
        return select_star();
    }
    if (m == "get_lock_position") {
        if (guiding_now()) {
            const Point l = lock_position_now();
            return ok(json_array({json_number(l.x), json_number(l.y)}));
        }
        // Null tells the client that no lock has been chosen yet.
        return ok(server.lock
                      ? json_array({json_number(server.lock->x), json_number(server.lock->y)})
                      : json_null());
    }
    if (m == "set_lock_position") {
        return set_lock_position(p);
    }
    if (m == "guide") {
        return guide(p);
    }
    if (m == "dither") {
        return dither(p);
    }
    if (m == "get_settling") {
        return ok(json_bool(server.settle.active));
    }
    if (m == "stop_capture") {
        stop_capture();
        return ok();
    }
    if (m == "get_paused") {
        // The flag counts only while frames are running, so one left over after a stop is not
        // reported.
        return ok(json_bool(focus.focus_paused != 0 && (guiding_now() || looping_now())));
    }
    if (m == "set_paused") {
        return set_paused(p);
    }
    if (m == "capture_single_frame") {
        return capture_single_frame(p);
    }
    if (m == "get_star_image") {
        return star_image(p);
    }
    if (m == "get_use_subframes") {
        return ok(json_bool(true));
    }
    if (m == "get_search_region") {
        return ok(json_number(TRACK_BOX_CENTRE_COLUMN));
    }
    if (m == "guide_pulse") {
        return guide_pulse(p);
    }
    if (m == "shutdown") {
        // The run ends before the program is told to, so the relays and camera are not left in the
        // middle of it.
        stop_capture();
        if (guide_server_program.shutdown != nullptr) {
            guide_server_program.shutdown();
        }
        show("the program is told to end");
        return ok();
    }
    return fail(METHOD_NOT_FOUND, "method not found");
}

JsonValue reply_object(const Reply& r, const JsonValue& id) {
    JsonValue out = json_object();
    json_add(out, "jsonrpc", json_string("2.0"));
    // A reply carries either error or result, not both.
    if (r.error) {
        json_add(out, "error",
                 json_object({{"code", json_number(r.code)}, {"message", json_string(r.message)}}));
    } else {
        json_add(out, "result", r.result);
    }
    json_add(out, "id", id);
    return out;
}

// One request; nullopt for a notification (no id), which gets no reply.
std::optional<JsonValue> handle_request(const JsonValue& request) {
    const JsonValue* method = request.member("method");
    const JsonValue* id = request.member("id");
    if (method == nullptr || !method->is_string()) {
        return reply_object(fail(INVALID_REQUEST, "invalid request - missing method"),
                            json_number(0));
    }
    const JsonValue* params = request.member("params");
    if (params != nullptr && !params->is_array() && !params->is_object()) {
        return reply_object(
            fail(INVALID_REQUEST, "invalid request - params must be an array or object"),
            json_number(0));
    }
    // Run before the id is looked at: a notification has its full effect, but its errors go
    // unreported.
    const Reply r = call_method(method->text, Params{params});
    if (id == nullptr) {
        return std::nullopt;
    }
    return reply_object(r, *id);
}

// Answers one line, which may hold a single request or an array of them. Text that is not JSON,
// and values that are not requests, are answered under id 0.
void handle_line(int client, const std::string& line) {
    JsonValue request;
    std::string error;
    if (!json_parse(line, request, error)) {
        send_line(server.net, client,
                  json_write(reply_object(fail(PARSE_ERROR, error), json_number(0))));
        return;
    }
    if (request.is_array()) {
        // Replies to an array are gathered into one array in the order of the requests.
        JsonValue replies = json_array();
        for (const JsonValue& one : request.items) {
            std::optional<JsonValue> reply =
                one.is_object()
                    ? handle_request(one)
                    : reply_object(fail(INVALID_REQUEST, "invalid request"), json_number(0));
            if (reply) {
                replies.items.push_back(std::move(*reply));
            }
        }
        // Nothing is sent when the requests were all notifications, nor for an empty array.
        if (!replies.items.empty()) {
            send_line(server.net, client, json_write(replies));
        }
        return;
    }
    if (!request.is_object()) {
        send_line(
            server.net, client,
            json_write(reply_object(fail(INVALID_REQUEST, "invalid request"), json_number(0))));
        return;
    }
    const std::optional<JsonValue> reply = handle_request(request);
    if (reply) {
        send_line(server.net, client, json_write(*reply));
    }
}

// What a client hears first: the version, then what is going on now.
void greet(int client) {
    JsonValue v = event("Version");
    json_add(v, "PHDVersion", json_string(ASTRIVEL_VERSION));
    json_add(v, "PHDSubver", json_string("astrivel"));
    json_add(v, "OverlapSupport", json_bool(true));
    json_add(v, "MsgVersion", json_number(1));
    // Sent to this client alone, unlike emit, since the others know all this already.
    send_line(server.net, client, json_write(v));
    if (guiding_now()) {
        send_line(server.net, client,
                  json_write(point_event("LockPositionSet", lock_position_now())));
    } else if (server.lock) {
        send_line(server.net, client, json_write(point_event("LockPositionSet", *server.lock)));
    }
    if (server.selected) {
        send_line(server.net, client, json_write(point_event("StarSelected", *server.selected)));
    }
    if (guide_server_calibrated()) {
        JsonValue c = event("CalibrationComplete");
        json_add(c, "Mount", json_string(MOUNT_NAME));
        send_line(server.net, client, json_write(c));
    }
    // Uses the state last announced, not a fresh one. If the program has changed since,
    // observe_program tells the new client together with the others, and none misses a step.
    if (server.app_state == "Guiding" || server.app_state == "LostLock") {
        send_line(server.net, client, json_write(event("StartGuiding")));
    } else if (server.app_state == "Paused") {
        send_line(server.net, client, json_write(event("Paused")));
    }
    JsonValue s = event("AppState");
    json_add(s, "State", json_string(server.app_state));
    send_line(server.net, client, json_write(s));
}

// The reverse of relay_of_direction; South stands for the remaining relay, RelayYMinus.
const char* direction_of_relay(int relay) {
    switch (relay) {
    case RelayXPlus: return "West";
    case RelayXMinus: return "East";
    case RelayYPlus: return "North";
    default: return "South";
    }
}

void add_pulse(JsonValue& e, const char* duration, const char* direction, bool y_axis) {
    const double corr = y_axis ? track_state.corr_y : track_state.corr_x;
    const int16_t polarity = y_axis ? settings.Y_Dir : settings.X_Dir;
    const int hundredths = correction_hundredths(corr);
    // An axis that is switched off or needs no correction gets neither field in the event.
    if (polarity == POLARITY_INACTIVE || hundredths <= 0) {
        return;
    }
    // Hundredths of a second to milliseconds: 25 becomes 250.
    json_add(e, duration, json_number(hundredths * 10));
    const double mean = y_axis ? track_state.mean_y : track_state.mean_x;
    json_add(e, direction,
             json_string(direction_of_relay(correction_relay(y_axis, mean, polarity))));
}

// Judges one guide step for the active settle. It succeeds when the star has stayed in range for
// the whole settle time, and fails at the timeout; both are looked at when a step arrives and not
// in between.
void settle_step(bool star, double distance) {
    Settle& s = server.settle;
    if (!s.active) {
        return;
    }
    const uint64_t now = plat_now_us();
    ++s.frames;
    if (!star) {
        ++s.dropped;
    }
    const bool in_range = star && distance <= s.pixels;
    // Marks the start of a stretch in range. A step out of range or without a star ends it, and
    // the count begins again from zero.
    if (in_range && !s.in_range) {
        s.in_range_since_us = now;
    }
    s.in_range = in_range;
    const double held_s = in_range ? static_cast<double>(now - s.in_range_since_us) / 1e6 : 0.0;
    JsonValue e = event("Settling");
    json_add(e, "Distance", json_number(distance));
    json_add(e, "Time", json_number(held_s));
    json_add(e, "SettleTime", json_number(s.time_s));
    json_add(e, "StarLocked", json_bool(star));
    emit(e);
    // With time_s at 2, a star in range since second 10.0 settles on the first step from 12.0 on.
    // Tested before the timeout, so a step that meets both counts as settled.
    if (in_range && held_s >= s.time_s) {
        end_settle(nullptr);
        show("settled");
    } else if (static_cast<double>(now - s.started_us) / 1e6 >= s.timeout_s) {
        end_settle("timed-out waiting for guider to settle");
        show("settling timed out");
    }
}

} // namespace

bool guide_server_start(std::string& error) {
    // The old sockets must be closed before the state is replaced, as their descriptors would be
    // lost with it.
    guide_server_stop();
    server = {};
    server.host = tcp_host_name();
    // The clock gives a different series of dithers for each start.
    server.random = static_cast<uint32_t>(plat_now_us()) | 1u;
    if (!open_connections(server.net, guide_server_options.address, guide_server_options.port,
                          error)) {
        return false;
    }
    server.running = true;
    // Taken as already announced, so the first poll does not report the present state as a change.
    server.app_state = current_app_state();
    return true;
}

void guide_server_stop() {
    if (server.running) {
        close_connections(server.net);
    }
    server.running = false;
}

bool guide_server_running() { return server.running; }
uint16_t guide_server_port() { return server.net.port; }

// Relies on the speeds in settings, one for each relay direction; a single one at zero or below
// means calibrating again.
bool guide_server_calibrated() {
    const Settings& s = settings;
    return !server.calibration_cleared && s.X_plus_Speed > 0 && s.X_minus_Speed > 0 &&
           s.Y_plus_Speed > 0 && s.Y_minus_Speed > 0;
}

// One round of the server, to be called regularly. The order matters: requests come first, then
// the guide request they may have begun, then the events for what both changed, and the flush last
// so that all of it leaves in the same round.
void guide_server_poll() {
    if (!server.running) {
        return;
    }
    ConnectionEvents events = poll_connections(server.net);
    for (const int client : events.connected) {
        // Before the lines are handled, so Version comes ahead of the reply to a request that
        // arrived with the connection.
        greet(client);
        const ServerClient* c = find_client(server.net, client);
        show("client " + (c != nullptr ? c->peer : std::string("?")) + " connected");
    }
    for (const ClientLine& line : events.lines) {
        // A client closed in this poll may have left lines behind; they are not carried out.
        if (find_client(server.net, line.client) != nullptr) {
            handle_line(line.client, line.text);
        }
    }
    advance_guide_request();
    observe_program();
    std::vector<int> gone = std::move(events.disconnected);
    // Adds the clients dropped while writing to those the poll dropped, for one count.
    flush_connections(server.net, &gone);
    if (!gone.empty()) {
        show(std::to_string(gone.size()) + " client(s) disconnected");
    }
}

void guide_server_frame_done() {
    if (!server.running) {
        return;
    }
    if (looping_now() && focus.focus_state != FocusAutoTrackLocated) {
        ++server.loop_frame;
        ++server.frames_since_request;
        // After a calibration the clients still see Calibrating, and a looping event would look
        // like a failure to them.
        if (server.request != GuideRequest::calibrated) {
            JsonValue e = event("LoopingExposures");
            json_add(e, "Frame", json_number(server.loop_frame));
            emit(e);
        }
        // Cleared first, then the looping that capture_single_frame began is stopped after this
        // one frame.
        if (server.single_frame) {
            server.single_frame = false;
            stop_capture();
        }
    }
    // Sent now, without waiting for the next poll.
    flush_connections(server.net);
}

void guide_server_guide_step() {
    if (!server.running) {
        return;
    }
    // Comes first because a run begun at the keys is noticed here: it zeroes the frame count and
    // start time, so this step is reported as frame 1.
    observe_program();
    const TrackState& t = track_state;
    ++server.guide_frame;
    const double time_s = static_cast<double>(plat_now_us() - server.guide_started_us) / 1e6;
    // A negative star_x is how the tracking state marks a frame without a star.
    const bool star = t.star_x >= 0.0;
    const StarFigures figures =
        star ? star_figures(t, t.star_x - t.box_pixel, t.star_y - t.box_line) : StarFigures{};
    const double distance = std::hypot(t.err_x, t.err_y);
    if (star) {
        // A running average that moves 0.3 of the way to each new distance. From 0, two steps at
        // 1.0 give 0.3 and then 0.51; frames without a star leave it unchanged.
        server.average_distance += AVERAGE_DISTANCE_WEIGHT * (distance - server.average_distance);
        JsonValue e = event("GuideStep");
        json_add(e, "Frame", json_number(server.guide_frame));
        json_add(e, "Time", json_number(time_s));
        json_add(e, "Mount", json_string(MOUNT_NAME));
        json_add(e, "dx", json_number(t.err_x));
        json_add(e, "dy", json_number(t.err_y));
        json_add(e, "RADistanceRaw", json_number(t.err_x));
        json_add(e, "DECDistanceRaw", json_number(t.err_y));
        // Zero until the averaging window is full, since the mean stands for a whole window.
        json_add(e, "RADistanceGuide",
                 json_number(t.window_count == t.window_len ? t.mean_x : 0.0));
        json_add(e, "DECDistanceGuide",
                 json_number(t.window_count == t.window_len ? t.mean_y : 0.0));
        add_pulse(e, "RADuration", "RADirection", false);
        add_pulse(e, "DECDuration", "DECDirection", true);
        json_add(e, "StarMass", json_number(t.brightness));
        json_add(e, "SNR", json_number(figures.snr));
        json_add(e, "HFD", json_number(figures.hfd));
        json_add(e, "AvgDist", json_number(server.average_distance));
        emit(e);
    } else {
        JsonValue e = event("StarLost");
        json_add(e, "Frame", json_number(server.guide_frame));
        json_add(e, "Time", json_number(time_s));
        json_add(e, "StarMass", json_number(t.brightness));
        json_add(e, "SNR", json_number(0));
        json_add(e, "AvgDist", json_number(server.average_distance));
        json_add(e, "ErrorCode", json_number(1));
        json_add(e, "Status", json_string("Star lost - no star found in the guide box"));
        emit(e);
    }
    // After the step's own event, so a client reads the measurement before the settle verdict
    // drawn from it.
    settle_step(star, distance);
    flush_connections(server.net);
}
