#include "indi/kv9_ccd.h"

#include "astrivel_version.h"
#include "camera/serial_port.h"
#include "core/app.h"
#include "core/pixel_scale.h"
#include "core/settings.h"
#include "imagefile/image_export.h"
#include "imagefile/image_file.h"
#include "indi/camera_window.h"
#include "platform/files.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <memory>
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

// The value when it is set (above 0), else the other.
double set_or(double value, double other) { return value > 0.0 ? value : other; }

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
    INDI::CCD::ISGetProperties(dev);
    defineProperty(&port_property);
    defineProperty(&rate_property);
    if (!config_loaded) {
        config_loaded = true;
        loadConfig(true, port_property.name);
        loadConfig(true, rate_property.name);
    }
}

bool Kv9Ccd::updateProperties() {
    INDI::CCD::updateProperties();
    if (isConnected()) {
        SetCCDParams(IMAGE_WIDTH, IMAGE_LINES, BITS_PER_PIXEL, PIXEL_WIDTH_UM, PIXEL_HEIGHT_UM);
        PrimaryCCD.setFrameBufferSize(IMAGE_PIXELS);
        defineProperty(&baud_property);
        for (ISwitchVectorProperty& relays : relay_properties) {
            defineProperty(&relays);
            loadConfig(true, relays.name);
        }
    } else {
        deleteProperty(baud_property.name);
        for (ISwitchVectorProperty& relays : relay_properties) {
            deleteProperty(relays.name);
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
    }
    return INDI::CCD::ISNewSwitch(dev, name, states, names, n);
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
    const LinkRequest request{port_text[0].text, desired_rate()};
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
    return true;
}

FrameRequest Kv9Ccd::frame_request(float duration) const {
    FrameRequest request;
    request.hundredths = hundredths_of(duration);
    const INDI::CCDChip::CCD_FRAME type = PrimaryCCD.getFrameType();
    request.dark = type == INDI::CCDChip::DARK_FRAME || type == INDI::CCDChip::BIAS_FRAME;
    request.window = camera_window_for(
        {PrimaryCCD.getSubX(), PrimaryCCD.getSubY(), PrimaryCCD.getSubW(), PrimaryCCD.getSubH()},
        PrimaryCCD.getBinX());
    // The telescope of the image record: SCOPE_INFO where it is set, else the mount's, else
    // the program's default telescope.
    const double focal_mm = set_or(ScopeInfoNP[FocalLength].getValue(), snoopedFocalLength);
    const double aperture_mm = set_or(ScopeInfoNP[Aperture].getValue(), snoopedAperture);
    request.focal_length_in = focal_mm > 0.0 ? static_cast<float>(focal_mm / MM_PER_INCH)
                                             : SETTINGS_DEFAULTS.Focal_length;
    request.area_sq_in = aperture_mm > 0.0 ? static_cast<float>(M_PI * aperture_mm * aperture_mm /
                                                                4.0 / (MM_PER_INCH * MM_PER_INCH))
                                           : SETTINGS_DEFAULTS.Area;
    return request;
}

bool Kv9Ccd::StartExposure(float duration) {
    // A new exposure replaces the one that runs, as INDI clients expect: that one ends at
    // once and its result is dropped.
    if (exposure_token != nullptr) {
        camera_thread_cancel(exposure_token);
    }
    const FrameRequest request = frame_request(duration);
    exposure_seconds = request.hundredths / 100.0;
    exposure_start = std::chrono::steady_clock::now();
    const CancelToken token = make_cancel_token();
    exposure_token = token;
    PrimaryCCD.setExposureDuration(exposure_seconds);
    InExposure = true;
    const int binning = request.window.low_res ? 2 : 1;
    camera_thread_post(
        [this, request, binning, token] {
            const FrameResult frame = take_frame(request);
            std::string fits;
            std::string why;
            if (frame.error == CAMERA_NO_ERROR) {
                const FitsFrame image = {
                    .pixels = frame.pixels.data(),
                    .width = frame.width,
                    .lines = frame.lines,
                    .header = image_header_of(frame.record),
                    .binning = binning,
                    .image_type = request.dark ? "Dark Frame" : "Light Frame",
                };
                frame_fits_bytes(image, fits, why);
            }
            driver_thread_post(
                [this, token, frame, fits, why] { exposure_done(token, frame, fits, why); });
            post_link_rate();
        },
        token);
    return true;
}

bool Kv9Ccd::AbortExposure() {
    if (exposure_token != nullptr) {
        camera_thread_cancel(exposure_token);
    }
    return true;
}

void Kv9Ccd::exposure_done(const CancelToken& token, const FrameResult& frame,
                           const std::string& fits, const std::string& why) {
    if (token != exposure_token) {
        return; // replaced by a newer exposure
    }
    InExposure = false;
    exposure_token = nullptr;
    // A failure's message was posted before this answer, so that a client has it when it
    // sees the exposure fail.
    if (frame.error != CAMERA_NO_ERROR) {
        PrimaryCCD.setExposureFailed();
        return;
    }
    if (fits.empty()) {
        LOGF_ERROR("The frame could not be made into a FITS file: %s", why.c_str());
        PrimaryCCD.setExposureFailed();
        return;
    }
    fits_blob = fits;
    const bool keep_local = UploadS[UPLOAD_LOCAL].s == ISS_ON || UploadS[UPLOAD_BOTH].s == ISS_ON;
    if (keep_local) {
        save_local_image();
    }
    if (UploadS[UPLOAD_LOCAL].s == ISS_ON) {
        PrimaryCCD.setExposureLeft(0);
        PrimaryCCD.setExposureComplete();
        return;
    }
    INDI::PropertyBlob blob = getBLOB("CCD1");
    blob[0].setBlob(fits_blob.data());
    blob[0].setBlobLen(static_cast<int>(fits_blob.size()));
    blob[0].setSize(static_cast<int>(fits_blob.size()));
    blob[0].setFormat(".fits");
    blob.setState(IPS_OK);
    PrimaryCCD.setExposureLeft(0);
    blob.apply();
    PrimaryCCD.setExposureComplete();
}

void Kv9Ccd::save_local_image() {
    const std::string dir = UploadSettingsT[UPLOAD_DIR].text;
    std::string prefix = UploadSettingsT[UPLOAD_PREFIX].text;
    const size_t counter = prefix.find("XXX");
    std::string path;
    for (int n = 1;; ++n) {
        std::string name = prefix;
        if (counter != std::string::npos) {
            char number[16];
            std::snprintf(number, sizeof number, "%03d", n);
            name.replace(counter, 3, number);
        }
        path = dir + "/" + name + ".fits";
        if (counter == std::string::npos || access(path.c_str(), F_OK) != 0) {
            break;
        }
    }
    const int error = plat_replace_file(path, fits_blob.data(), fits_blob.size());
    if (error != 0) {
        LOGF_ERROR("The image could not be saved as %s: %s", path.c_str(),
                   plat_error_text(error).c_str());
    } else {
        LOGF_INFO("Image saved to %s", path.c_str());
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
    const SensorFrame f = clamp_sensor_frame({x, y, w, h});
    if (f.x != x || f.y != y || f.width != w || f.height != h) {
        LOGF_ERROR("The frame %d,%d %dx%d does not lie on the 192 x 165 sensor.", x, y, w, h);
        return false;
    }
    PrimaryCCD.setFrame(x, y, w, h);
    return true;
}

bool Kv9Ccd::UpdateCCDBin(int hor, int ver) {
    if (hor != ver || (hor != 1 && hor != 2)) {
        LOG_ERROR("The camera bins 1 x 1, or 2 x 2 in its low-resolution frame.");
        return false;
    }
    PrimaryCCD.setBin(hor, ver);
    return true;
}

bool Kv9Ccd::UpdateCCDFrameType(INDI::CCDChip::CCD_FRAME type) {
    PrimaryCCD.setFrameType(type);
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
    camera_thread_post([this, direction, relay, hundredths] {
        const CameraError result = guide_relay(relay, hundredths);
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
