#include "indi/kv9_ccd.h"

#include "astrivel_version.h"
#include "camera/serial_port.h"
#include "core/app.h"
#include "core/pixel_scale.h"
#include "indi/camera_window.h"

#include <fitsio.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

std::unique_ptr<Kv9Ccd> driver(new Kv9Ccd());

constexpr const char* DEFAULT_PORT = "/dev/ttyUSB0";
constexpr int BITS_PER_PIXEL = 8;
constexpr double SHORTEST_EXPOSURE_S = 0.01;
constexpr double LONGEST_EXPOSURE_S = 600.0;
// The longest guide pulse a client may ask for, in milliseconds.
constexpr uint32_t LONGEST_PULSE_MS = 60000;
constexpr uint32_t PROGRESS_PERIOD_MS = 1000;

struct SwitchChoice {
    const char* name;
    const char* label;
};
// The rate codes in the order of the link rate switches, with the PC Setup's labels.
constexpr SwitchChoice RATE_CHOICES[] = {
    {"LINK_AUTO", "Auto"},   {"LINK_57600", "1-57.6K"}, {"LINK_19200", "2-19.2K"},
    {"LINK_9600", "3-9600"}, {"LINK_1200", "4-1200"},
};

// The relays in the order of each relay map's switches (RelayIndex 0-3).
constexpr SwitchChoice RELAY_CHOICES[RELAY_COUNT] = {
    {"X_PLUS", "X+"}, {"X_MINUS", "X-"}, {"Y_PLUS", "Y+"}, {"Y_MINUS", "Y-"}};

struct DirectionText {
    const char* property;
    const char* label;
    int default_relay;
};
// North and south move the star up and down the image (Y+, Y-), east and west across it (X-,
// X+), as the program's own telescope move keys do.
constexpr DirectionText DIRECTIONS[GUIDE_DIRECTIONS] = {
    {"GUIDE_RELAY_NORTH", "North relay", 2},
    {"GUIDE_RELAY_SOUTH", "South relay", 3},
    {"GUIDE_RELAY_EAST", "East relay", 1},
    {"GUIDE_RELAY_WEST", "West relay", 0},
};

void run_answers(int, void*) { driver_thread_run_posted(); }

// The driver's end, whatever ends it: the running job is cancelled (a relay pulse opens its
// relay), the port is closed (its receive thread ends) and the camera thread stops.
void end_camera_work() {
    camera_thread_cancel_all();
    camera_thread_run(close_camera_link);
    camera_thread_stop();
}

// SIGTERM, SIGINT and SIGQUIT (a Ctrl-C or Ctrl-\ at indiserver reaches the whole process
// group) and SIGHUP end the driver through exit, as the end of its input does, so that the
// exit handler opens a relay that a pulse holds closed. The handler only wakes INDI's loop,
// which exits.
int end_signal_fd = -1;
volatile sig_atomic_t end_signal = 0;

void note_end_signal(int sig) {
    end_signal = sig;
    const uint64_t one = 1;
    if (write(end_signal_fd, &one, sizeof one) < 0) {
        // The counter is already non-zero: the loop wakes all the same.
    }
}

void end_on_signal(int, void*) { std::exit(128 + end_signal); }

void end_on_signals() {
    end_signal_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    IEAddCallback(end_signal_fd, end_on_signal, nullptr);
    struct sigaction action {};
    action.sa_handler = note_end_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGQUIT, SIGHUP}) {
        sigaction(sig, &action, nullptr);
    }
}

// The camera code's messages, on INDI's thread.
void relay_camera_message(const std::string& text, bool error);
// On the camera thread, after a job: the rate the link is at now (a camera found again at
// another rate), for LINK_BAUD.
void post_link_rate();

// libindi's exposure completion runs on a thread of its own. Its end, however the completion
// ends, is seen through an object of that thread, made on it at the first call of ours there
// and destroyed when the thread ends.
struct CompletionEnd {
    std::mutex lock;
    std::condition_variable changed;
    bool ended = true;
};
CompletionEnd completion;
// Long enough for any frame; only a completion that never called back would wait it out.
constexpr std::chrono::seconds COMPLETION_LIMIT{30};

struct CompletionThreadEnd {
    // Told under the lock: once INDI's thread sees the end, this thread no longer touches
    // the record (which goes when the driver ends).
    ~CompletionThreadEnd() {
        std::lock_guard<std::mutex> guard(completion.lock);
        completion.ended = true;
        completion.changed.notify_all();
    }
};

void note_completion_thread() { thread_local CompletionThreadEnd end; }

// The gain expansion as a client sees it (1-4) and as the camera takes it (0-3).
constexpr int GAIN_FACTORS = 4;
constexpr int OFFSET_MAX = 255;

// The time in UTC to the millisecond, as FITS dates are written.
std::string fits_time(std::chrono::system_clock::time_point when) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch());
    const time_t seconds = static_cast<time_t>(ms.count() / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(ms.count() % 1000));
    return text;
}

uint16_t hundredths_of(double seconds) {
    const double h = std::round(seconds * 100.0);
    return static_cast<uint16_t>(std::clamp(h, 1.0, LONGEST_EXPOSURE_S * 100.0));
}

} // namespace

Kv9Ccd::Kv9Ccd() { setVersion(ASTRIVEL_VERSION_MAJOR, ASTRIVEL_VERSION_MINOR); }

Kv9Ccd::~Kv9Ccd() = default;

const char* Kv9Ccd::getDefaultName() { return "KV-9"; }

bool Kv9Ccd::initProperties() {
    INDI::CCD::initProperties();
    SetCCDCapability(CCD_CAN_ABORT | CCD_CAN_BIN | CCD_CAN_SUBFRAME | CCD_HAS_ST4_PORT);

    IUFillText(&port_text[0], "PORT", "Port", DEFAULT_PORT);
    IUFillTextVector(&port_property, port_text, 1, getDeviceName(), "DEVICE_PORT", "Ports",
                     CONNECTION_TAB, IP_RW, 60, IPS_IDLE);
    for (size_t i = 0; i < std::size(RATE_CHOICES); ++i) {
        IUFillSwitch(&rate_switches[i], RATE_CHOICES[i].name, RATE_CHOICES[i].label,
                     i == 0 ? ISS_ON : ISS_OFF);
    }
    IUFillSwitchVector(&rate_property, rate_switches, std::size(RATE_CHOICES), getDeviceName(),
                       "LINK_RATE", "Link rate", CONNECTION_TAB, IP_RW, ISR_1OFMANY, 60, IPS_IDLE);
    IUFillNumber(&baud_number[0], "BAUD", "Baud", "%.0f", 0, 57600, 0, 0);
    IUFillNumberVector(&baud_property, baud_number, 1, getDeviceName(), "LINK_BAUD", "Link at",
                       CONNECTION_TAB, IP_RO, 60, IPS_IDLE);
    for (int d = 0; d < GUIDE_DIRECTIONS; ++d) {
        for (int r = 0; r < RELAY_COUNT; ++r) {
            IUFillSwitch(&relay_switches[d][r], RELAY_CHOICES[r].name, RELAY_CHOICES[r].label,
                         r == DIRECTIONS[d].default_relay ? ISS_ON : ISS_OFF);
        }
        IUFillSwitchVector(&relay_properties[d], relay_switches[d], RELAY_COUNT, getDeviceName(),
                           DIRECTIONS[d].property, DIRECTIONS[d].label, GUIDE_CONTROL_TAB, IP_RW,
                           ISR_1OFMANY, 60, IPS_IDLE);
    }
    // The Camera Setup's options, with INDI's names for the gain and the offset.
    IUFillNumber(&gain_number[0], "GAIN", "Gain expansion (x)", "%.0f", 1, GAIN_FACTORS, 1, 1);
    IUFillNumberVector(&gain_property, gain_number, 1, getDeviceName(), "CCD_GAIN", "Gain",
                       MAIN_CONTROL_TAB, IP_RW, 60, IPS_IDLE);
    IUFillNumber(&offset_number[0], "OFFSET", "Baseline level", "%.0f", 0, OFFSET_MAX, 1, 0);
    IUFillNumberVector(&offset_property, offset_number, 1, getDeviceName(), "CCD_OFFSET", "Offset",
                       MAIN_CONTROL_TAB, IP_RW, 60, IPS_IDLE);
    IUFillSwitch(&antiblooming_switches[0], "INDI_ENABLED", "Enabled", ISS_OFF);
    IUFillSwitch(&antiblooming_switches[1], "INDI_DISABLED", "Disabled", ISS_ON);
    IUFillSwitchVector(&antiblooming_property, antiblooming_switches, 2, getDeviceName(),
                       "CCD_ANTI_BLOOMING", "Anti-Blooming gate", MAIN_CONTROL_TAB, IP_RW,
                       ISR_1OFMANY, 60, IPS_IDLE);
    IUFillSwitch(&dark_subtract_switches[0], "INDI_ENABLED", "Yes", ISS_OFF);
    IUFillSwitch(&dark_subtract_switches[1], "INDI_DISABLED", "No", ISS_ON);
    IUFillSwitchVector(&dark_subtract_property, dark_subtract_switches, 2, getDeviceName(),
                       "CCD_DARK_SUBTRACT", "Dark subtract", MAIN_CONTROL_TAB, IP_RW, ISR_1OFMANY,
                       60, IPS_IDLE);

    addCaptureFormat({"INDI_MONO", "Mono", BITS_PER_PIXEL, true});
    SetCCDParams(IMAGE_WIDTH, IMAGE_LINES, BITS_PER_PIXEL, PIXEL_WIDTH_UM, PIXEL_HEIGHT_UM);
    PrimaryCCD.setMinMaxStep("CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", SHORTEST_EXPOSURE_S,
                             LONGEST_EXPOSURE_S, SHORTEST_EXPOSURE_S, false);
    PrimaryCCD.setMinMaxStep("CCD_BINNING", "HOR_BIN", 1, 2, 1, false);
    PrimaryCCD.setMinMaxStep("CCD_BINNING", "VER_BIN", 1, 2, 1, false);
    addDebugControl();
    return true;
}

void Kv9Ccd::ISGetProperties(const char* dev) {
    // The device's own list defines every property defined before, these among them: they
    // are defined here only the first time, when they join the list. (INDI::CCD's own
    // ISGetProperties would define ACTIVE_DEVICES a second time; it defines nothing else
    // this camera has.)
    const bool first = !getProperty("DEVICE_PORT").isValid();
    INDI::DefaultDevice::ISGetProperties(dev);
    if (first) {
        defineProperty(&ActiveDeviceTP);
        defineProperty(&port_property);
        defineProperty(&rate_property);
        loadConfig(true, port_property.name);
        loadConfig(true, rate_property.name);
    }
}

bool Kv9Ccd::updateProperties() {
    INDI::CCD::updateProperties();
    if (isConnected()) {
        SetCCDParams(IMAGE_WIDTH, IMAGE_LINES, BITS_PER_PIXEL, PIXEL_WIDTH_UM, PIXEL_HEIGHT_UM);
        frame_asked = {};
        binning_asked = 1;
        PrimaryCCD.setFrameBufferSize(IMAGE_PIXELS);
        defineProperty(&baud_property);
        for (ISwitchVectorProperty& relays : relay_properties) {
            defineProperty(&relays);
            loadConfig(true, relays.name);
        }
        for (INumberVectorProperty* option : {&gain_property, &offset_property}) {
            defineProperty(option);
            loadConfig(true, option->name);
        }
        for (ISwitchVectorProperty* option : {&antiblooming_property, &dark_subtract_property}) {
            defineProperty(option);
            loadConfig(true, option->name);
        }
    } else {
        deleteProperty(baud_property.name);
        for (ISwitchVectorProperty& relays : relay_properties) {
            deleteProperty(relays.name);
        }
        for (const char* option : {gain_property.name, offset_property.name,
                                   antiblooming_property.name, dark_subtract_property.name}) {
            deleteProperty(option);
        }
    }
    return true;
}

bool Kv9Ccd::ISNewText(const char* dev, const char* name, char* texts[], char* names[], int n) {
    if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0 &&
        std::strcmp(name, port_property.name) == 0) {
        IUUpdateText(&port_property, texts, names, n);
        port_property.s = IPS_OK;
        IDSetText(&port_property, nullptr);
        return true;
    }
    return INDI::CCD::ISNewText(dev, name, texts, names, n);
}

bool Kv9Ccd::ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[], int n) {
    if (dev != nullptr && std::strcmp(dev, getDeviceName()) == 0) {
        if (std::strcmp(name, rate_property.name) == 0) {
            IUUpdateSwitch(&rate_property, states, names, n);
            rate_property.s = IPS_OK;
            IDSetSwitch(&rate_property,
                        isConnected() ? "The new rate is used at the next Connect." : nullptr);
            return true;
        }
        for (ISwitchVectorProperty& relays : relay_properties) {
            if (std::strcmp(name, relays.name) == 0) {
                IUUpdateSwitch(&relays, states, names, n);
                relays.s = IPS_OK;
                IDSetSwitch(&relays, nullptr);
                return true;
            }
        }
        // The options reach the camera with the next exposure.
        for (ISwitchVectorProperty* option : {&antiblooming_property, &dark_subtract_property}) {
            if (std::strcmp(name, option->name) == 0) {
                IUUpdateSwitch(option, states, names, n);
                const int16_t on = option->sp[0].s == ISS_ON ? 1 : 0;
                (option == &antiblooming_property ? options_asked.antiblooming
                                                  : options_asked.dark_subtract) = on;
                option->s = IPS_OK;
                IDSetSwitch(option, nullptr);
                return true;
            }
        }
    }
    return INDI::CCD::ISNewSwitch(dev, name, states, names, n);
}

bool Kv9Ccd::ISNewNumber(const char* dev, const char* name, double values[], char* names[], int n) {
    if (dev == nullptr || std::strcmp(dev, getDeviceName()) != 0) {
        return INDI::CCD::ISNewNumber(dev, name, values, names, n);
    }
    if (refuse_bad_numbers(name, values, names, n)) {
        return false;
    }
    if (std::strcmp(name, gain_property.name) == 0 ||
        std::strcmp(name, offset_property.name) == 0) {
        return new_camera_option(name, values, names, n);
    }
    if (std::strcmp(name, "CCD_FRAME") == 0) {
        return new_frame(values, names, n);
    }
    return INDI::CCD::ISNewNumber(dev, name, values, names, n);
}

bool Kv9Ccd::refuse_bad_numbers(const char* name, const double values[], char* names[], int n) {
    INDI::PropertyNumber property = getNumber(name);
    if (!property.isValid()) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        const INDI::WidgetView<INumber>* element = property.findWidgetByName(names[i]);
        if (element == nullptr) {
            continue;
        }
        const double v = values[i];
        const double low = element->getMin();
        const double high = element->getMax();
        // A bias is the shortest exposure whatever time is asked (INDI::CCD takes its
        // minimum), so a client may ask it for 0 s.
        const bool bias_time = std::strcmp(name, "CCD_EXPOSURE") == 0 &&
                               PrimaryCCD.getFrameType() == INDI::CCDChip::BIAS_FRAME;
        const bool ranged = low < high && !bias_time;
        if (std::isfinite(v) && (!ranged || (v >= low && v <= high))) {
            continue;
        }
        if (!std::isfinite(v)) {
            LOGF_ERROR("%s.%s: %g is not a number that can be set.", name, names[i], v);
        } else {
            LOGF_ERROR("%s.%s: %g is outside %g to %g.", name, names[i], v, low, high);
        }
        property.setState(IPS_ALERT);
        property.apply();
        return true;
    }
    return false;
}

CameraOptions Kv9Ccd::camera_options_now() const {
    CameraOptions options = options_asked;
    options.baseline = std::max<int16_t>(0, gain_limited_baseline(options.baseline, options.gain));
    return options;
}

bool Kv9Ccd::new_camera_option(const char* name, const double values[], char* names[], int n) {
    const bool gain = std::strcmp(name, gain_property.name) == 0;
    INumberVectorProperty& property = gain ? gain_property : offset_property;
    IUUpdateNumber(&property, const_cast<double*>(values), names, n);
    const int value = static_cast<int>(std::lround(property.np[0].value));
    (gain ? options_asked.gain : options_asked.baseline) =
        static_cast<int16_t>(gain ? value - 1 : value);
    // The offset shown is the one the camera gets: at 1x always 0, at 4x at most 192; the one
    // asked for is kept for a later gain.
    offset_number[0].value = camera_options_now().baseline;
    gain_property.s = IPS_OK;
    offset_property.s = IPS_OK;
    IDSetNumber(&gain_property, nullptr);
    IDSetNumber(&offset_property, nullptr);
    return true;
}

bool Kv9Ccd::new_frame(const double values[], char* names[], int n) {
    SensorFrame f = frame_asked;
    for (int i = 0; i < n; ++i) {
        const int v = static_cast<int>(std::lround(values[i]));
        if (std::strcmp(names[i], "X") == 0) {
            f.x = v;
        } else if (std::strcmp(names[i], "Y") == 0) {
            f.y = v;
        } else if (std::strcmp(names[i], "WIDTH") == 0) {
            f.width = v;
        } else if (std::strcmp(names[i], "HEIGHT") == 0) {
            f.height = v;
        }
    }
    INDI::PropertyNumber property = getNumber("CCD_FRAME");
    if (!(clamp_sensor_frame(f) == f)) {
        LOGF_ERROR("The frame %d,%d %dx%d does not lie on the 192 x 165 sensor.", f.x, f.y, f.width,
                   f.height);
        property.setState(IPS_ALERT);
        property.apply();
        return true;
    }
    frame_asked = f;
    property.setState(IPS_OK);
    if (!InExposure) {
        if (!apply_asked_frame()) {
            property.apply(); // the same frame as before: the answer all the same
        }
        return true;
    }
    // The exposure that runs keeps the chip's frame; the client sees the one it asked for.
    const SensorFrame shown = frame_for_binning(f, binning_asked);
    property[0].setValue(shown.x);
    property[1].setValue(shown.y);
    property[2].setValue(shown.width);
    property[3].setValue(shown.height);
    property.apply();
    return true;
}

bool Kv9Ccd::apply_asked_frame() {
    const SensorFrame f = frame_for_binning(frame_asked, binning_asked);
    if (PrimaryCCD.getBinX() != binning_asked) {
        PrimaryCCD.setBin(binning_asked, binning_asked);
    }
    PrimaryCCD.setFrameType(frame_type_asked);
    if (f.x == PrimaryCCD.getSubX() && f.y == PrimaryCCD.getSubY() &&
        f.width == PrimaryCCD.getSubW() && f.height == PrimaryCCD.getSubH()) {
        return false;
    }
    PrimaryCCD.setFrame(f.x, f.y, f.width, f.height);
    return true;
}

int16_t Kv9Ccd::desired_rate() const {
    const int on = IUFindOnSwitchIndex(&rate_property);
    return static_cast<int16_t>(on < 0 ? 0 : on);
}

bool Kv9Ccd::Connect() {
    if (answer_callback < 0) {
        set_camera_message_sink(relay_camera_message);
        camera_thread_start();
        answer_callback = IEAddCallback(driver_thread_fd(), run_answers, nullptr);
        // An exit handler registered now runs before the destructors of everything that
        // existed at start, so the camera work ends while the program's records are there.
        std::atexit(end_camera_work);
        end_on_signals();
    }
    const LinkRequest request{port_text[0].text, desired_rate(), camera_options_now()};
    LinkResult link;
    camera_thread_run([&] { link = open_camera_link(request); });
    // The camera code's messages go out before the connection's new state.
    driver_thread_run_posted();
    if (!link.port_opened) {
        LOGF_ERROR("The port %s could not be opened: %s.", request.port.c_str(),
                   link.port_failure.c_str());
        return false;
    }
    if (link.error != CAMERA_NO_ERROR) {
        return false;
    }
    baud_number[0].value = baud_for_rate_code(link.actual_rate);
    baud_property.s = IPS_OK;
    if (progress_timer >= 0) {
        RemoveTimer(progress_timer);
    }
    progress_timer = SetTimer(PROGRESS_PERIOD_MS);
    return true;
}

bool Kv9Ccd::Disconnect() {
    camera_thread_cancel_all();
    camera_thread_run(close_camera_link);
    exposure_token = nullptr;
    InExposure = false;
    return true;
}

bool Kv9Ccd::StartExposure(float duration) {
    // A new exposure replaces the one that runs, as INDI clients expect: that one ends at
    // once and its result is dropped.
    if (exposure_token != nullptr) {
        camera_thread_cancel(exposure_token);
    }
    // The next frame of a fast exposure is asked for while libindi still writes this one
    // from the chip's frame: that frame stays until the completion is over.
    if (!handing_over) {
        apply_asked_frame();
    }
    FrameRequest request;
    request.hundredths = hundredths_of(duration);
    const INDI::CCDChip::CCD_FRAME type = PrimaryCCD.getFrameType();
    frame_type_taken = type;
    request.dark = type == INDI::CCDChip::DARK_FRAME || type == INDI::CCDChip::BIAS_FRAME;
    request.window = camera_window_for(
        {PrimaryCCD.getSubX(), PrimaryCCD.getSubY(), PrimaryCCD.getSubW(), PrimaryCCD.getSubH()},
        PrimaryCCD.getBinX());
    request.options = camera_options_now();
    exposure_seconds = request.hundredths / 100.0;
    exposure_start = std::chrono::steady_clock::now();
    const CancelToken token = make_cancel_token();
    exposure_token = token;
    PrimaryCCD.setExposureDuration(exposure_seconds);
    InExposure = true;
    camera_thread_post(
        [this, request, token] {
            const FrameResult frame = take_frame(request);
            driver_thread_post(
                [this, token, request, frame] { exposure_done(token, request, frame); });
            post_link_rate();
        },
        token);
    return true;
}

bool Kv9Ccd::AbortExposure() {
    // The exposure ends at once, its frame (or its USER ABORT) dropped: INDI::CCD shows the
    // exposure Idle, as for any camera a user stops.
    if (exposure_token != nullptr) {
        camera_thread_cancel(exposure_token);
        exposure_token = nullptr;
    }
    InExposure = false;
    apply_asked_frame();
    return true;
}

void Kv9Ccd::exposure_done(const CancelToken& token, const FrameRequest& request,
                           const FrameResult& frame) {
    if (token != exposure_token) {
        return; // replaced by a newer exposure, or aborted
    }
    InExposure = false;
    exposure_token = nullptr;
    // A failure's message was posted before this answer, so that a client has it when it
    // sees the exposure fail.
    if (frame.error != CAMERA_NO_ERROR) {
        PrimaryCCD.setExposureFailed();
    } else {
        hand_over_frame(request, frame);
    }
    if (!InExposure) {
        apply_asked_frame();
    }
}

void Kv9Ccd::hand_over_frame(const FrameRequest& request, const FrameResult& frame) {
    // The chip's frame is still the exposure's (apply_asked_frame waits for its end), so the
    // image libindi describes is this one: width / binning by height / binning.
    const int bin = PrimaryCCD.getBinX();
    if (frame.width != PrimaryCCD.getSubW() / bin || frame.lines != PrimaryCCD.getSubH() / bin) {
        LOGF_ERROR("The frame came in as %d x %d, not as the %d x %d asked for.", frame.width,
                   frame.lines, PrimaryCCD.getSubW() / bin, PrimaryCCD.getSubH() / bin);
        PrimaryCCD.setExposureFailed();
        return;
    }
    PrimaryCCD.setFrameBufferSize(static_cast<uint32_t>(frame.pixels.size()));
    std::memcpy(PrimaryCCD.getFrameBuffer(), frame.pixels.data(), frame.pixels.size());
    completing = {.started = frame.started, .options = request.options};
    // EXPTIME is the time the camera says it exposed.
    PrimaryCCD.setExposureDuration(frame.record.exposure_time / 100.0);
    PrimaryCCD.setExposureLeft(0);
    {
        std::lock_guard<std::mutex> guard(completion.lock);
        completion.ended = false;
    }
    handing_over = true;
    ExposureComplete(&PrimaryCCD);
    std::unique_lock<std::mutex> guard(completion.lock);
    if (!completion.changed.wait_for(guard, COMPLETION_LIMIT, [] { return completion.ended; })) {
        LOG_WARN("The image's completion has not ended in time.");
    }
    handing_over = false;
}

bool Kv9Ccd::processFastExposure(INDI::CCDChip* chip) {
    // The first call of ours on libindi's completion thread.
    note_completion_thread();
    return INDI::CCD::processFastExposure(chip);
}

void Kv9Ccd::addFITSKeywords(INDI::CCDChip* chip) {
    INDI::CCD::addFITSKeywords(chip);
    fitsfile* f = *chip->fitsFilePointer();
    int status = 0;
    // The start as the camera took it, not as the client asked for it.
    const std::string start = fits_time(completing.started);
    fits_update_key_str(f, "DATE-OBS", start.c_str(), "UTC start of the exposure", &status);
    const CameraOptions& o = completing.options;
    fits_update_key_lng(f, "GAIN", o.gain + 1, "Gain expansion (1x-4x)", &status);
    fits_update_key_lng(f, "OFFSET", o.baseline, "Baseline level (A/D window bottom)", &status);
    fits_update_key_log(f, "ANTIBLOM", o.antiblooming != 0, "Anti-blooming gate on", &status);
    fits_update_key_log(f, "DARKSUB", o.dark_subtract != 0, "Dark frame subtracted by the camera",
                        &status);
    if (status != 0) {
        char text[FLEN_STATUS] = "";
        fits_get_errstatus(status, text);
        LOGF_WARN("The camera's FITS keywords could not all be written: %s", text);
    }
}

void Kv9Ccd::link_rate_found(int16_t code) {
    const double baud = baud_for_rate_code(code);
    if (isConnected() && baud_number[0].value != baud) {
        baud_number[0].value = baud;
        IDSetNumber(&baud_property, nullptr);
    }
}

void Kv9Ccd::camera_message(const std::string& text, bool error) {
    if (error) {
        LOG_ERROR(text.c_str());
    } else {
        LOG_INFO(text.c_str());
    }
}

namespace {

void relay_camera_message(const std::string& text, bool error) {
    driver->camera_message(text, error);
}

void post_link_rate() {
    const int16_t code = camera_link.actual_rate;
    driver_thread_post([code] { driver->link_rate_found(code); });
}

} // namespace

bool Kv9Ccd::UpdateCCDFrame(int x, int y, int w, int h) {
    // CCD_FRAME comes through new_frame; a reset of the frame (CCD_FRAME_RESET) through here.
    frame_asked = {x, y, w, h};
    if (!InExposure) {
        apply_asked_frame();
    }
    return true;
}

bool Kv9Ccd::UpdateCCDBin(int hor, int ver) {
    if (hor != ver || (hor != 1 && hor != 2)) {
        LOG_ERROR("The camera bins 1 x 1, or 2 x 2 in its low-resolution frame.");
        return false;
    }
    binning_asked = hor;
    if (!InExposure) {
        apply_asked_frame();
    }
    return true;
}

bool Kv9Ccd::UpdateCCDFrameType(INDI::CCDChip::CCD_FRAME type) {
    frame_type_asked = type;
    // INDI::CCD has set the chip's type already: while an exposure runs, its frame keeps the
    // type it was started as.
    PrimaryCCD.setFrameType(InExposure ? frame_type_taken : type);
    return true;
}

IPState Kv9Ccd::GuideNorth(uint32_t ms) { return guide(GuideNorthward, ms); }
IPState Kv9Ccd::GuideSouth(uint32_t ms) { return guide(GuideSouthward, ms); }
IPState Kv9Ccd::GuideEast(uint32_t ms) { return guide(GuideEastward, ms); }
IPState Kv9Ccd::GuideWest(uint32_t ms) { return guide(GuideWestward, ms); }

IPState Kv9Ccd::guide(GuideDirection direction, uint32_t ms) {
    if (!isConnected()) {
        return IPS_ALERT;
    }
    const uint16_t hundredths = static_cast<uint16_t>((std::min(ms, LONGEST_PULSE_MS) + 5) / 10);
    if (hundredths == 0) {
        return IPS_OK;
    }
    const int relay = std::max(0, IUFindOnSwitchIndex(&relay_properties[direction]));
    if (InExposure) {
        LOG_WARN("The camera is exposing: the guide pulse follows once the frame is in.");
    }
    const bool antiblooming = options_asked.antiblooming != 0;
    camera_thread_post([this, direction, relay, hundredths, antiblooming] {
        const CameraError result = guide_relay(relay, hundredths, antiblooming);
        driver_thread_post([this, direction, result] { guide_done(direction, result); });
        post_link_rate();
    });
    return IPS_BUSY;
}

void Kv9Ccd::guide_done(GuideDirection direction, CameraError result) {
    const bool north_south = direction == GuideNorthward || direction == GuideSouthward;
    if (result == CAMERA_NO_ERROR) {
        GuideComplete(north_south ? AXIS_DE : AXIS_RA);
        return;
    }
    INDI::PropertyNumber pulse =
        getNumber(north_south ? "TELESCOPE_TIMED_GUIDE_NS" : "TELESCOPE_TIMED_GUIDE_WE");
    if (pulse.isValid()) {
        pulse[0].setValue(0);
        pulse[1].setValue(0);
        pulse.setState(IPS_ALERT);
        pulse.apply();
    }
}

void Kv9Ccd::TimerHit() {
    progress_timer = -1;
    if (!isConnected()) {
        return;
    }
    if (InExposure) {
        const std::chrono::duration<double> elapsed =
            std::chrono::steady_clock::now() - exposure_start;
        PrimaryCCD.setExposureLeft(std::max(0.0, exposure_seconds - elapsed.count()));
    }
    progress_timer = SetTimer(PROGRESS_PERIOD_MS);
}

bool Kv9Ccd::saveConfigItems(FILE* fp) {
    INDI::CCD::saveConfigItems(fp);
    IUSaveConfigText(fp, &port_property);
    IUSaveConfigSwitch(fp, &rate_property);
    for (const ISwitchVectorProperty& relays : relay_properties) {
        IUSaveConfigSwitch(fp, &relays);
    }
    IUSaveConfigNumber(fp, &gain_property);
    IUSaveConfigNumber(fp, &offset_property);
    IUSaveConfigSwitch(fp, &antiblooming_property);
    IUSaveConfigSwitch(fp, &dark_subtract_property);
    return true;
}

void ISGetProperties(const char* dev) { driver->ISGetProperties(dev); }

void ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[], int n) {
    driver->ISNewSwitch(dev, name, states, names, n);
}

void ISNewText(const char* dev, const char* name, char* texts[], char* names[], int n) {
    driver->ISNewText(dev, name, texts, names, n);
}

void ISNewNumber(const char* dev, const char* name, double values[], char* names[], int n) {
    driver->ISNewNumber(dev, name, values, names, n);
}

void ISNewBLOB(const char* dev, const char* name, int sizes[], int blobsizes[], char* blobs[],
               char* formats[], char* names[], int n) {
    driver->ISNewBLOB(dev, name, sizes, blobsizes, blobs, formats, names, n);
}

void ISSnoopDevice(XMLEle* root) { driver->ISSnoopDevice(root); }
