// The INDI driver of the KV-9: a CCD with a guider port, on the program's own camera code.
// INDI's thread handles the properties; the camera work runs on the camera thread
// (indi/camera_thread.h) and its results come back to INDI's thread as answers.
#pragma once

#include "camera/camera_error.h"
#include "indi/camera_jobs.h"
#include "indi/camera_thread.h"

#include <indiccd.h>

#include <chrono>
#include <string>

// The four guide directions, in the order of the relay map properties.
enum GuideDirection { GuideNorthward = 0, GuideSouthward, GuideEastward, GuideWestward };
inline constexpr int GUIDE_DIRECTIONS = 4;
// The telescope relays X+, X-, Y+, Y- (RelayIndex 0-3).
inline constexpr int RELAY_COUNT = 4;

class Kv9Ccd : public INDI::CCD {
  public:
    Kv9Ccd();
    ~Kv9Ccd() override;

    const char* getDefaultName() override;
    bool initProperties() override;
    void ISGetProperties(const char* dev) override;
    bool updateProperties() override;
    bool ISNewText(const char* dev, const char* name, char* texts[], char* names[], int n) override;
    bool ISNewSwitch(const char* dev, const char* name, ISState* states, char* names[],
                     int n) override;
    bool ISNewNumber(const char* dev, const char* name, double values[], char* names[],
                     int n) override;

  protected:
    bool Connect() override;
    bool Disconnect() override;
    bool StartExposure(float duration) override;
    bool AbortExposure() override;
    bool UpdateCCDFrame(int x, int y, int w, int h) override;
    bool UpdateCCDBin(int hor, int ver) override;
    bool UpdateCCDFrameType(INDI::CCDChip::CCD_FRAME type) override;
    IPState GuideNorth(uint32_t ms) override;
    IPState GuideSouth(uint32_t ms) override;
    IPState GuideEast(uint32_t ms) override;
    IPState GuideWest(uint32_t ms) override;
    void TimerHit() override;
    bool saveConfigItems(FILE* fp) override;
    void addFITSKeywords(INDI::CCDChip* chip) override;
    bool processFastExposure(INDI::CCDChip* chip) override;

  private:
    // The exposure of the token is done (dropped when a newer exposure replaced it, or it was
    // aborted): its frame goes to libindi's image path.
    void exposure_done(const CancelToken& token, const FrameRequest& request,
                       const FrameResult& frame);
    // The frame in the primary chip's buffer, then libindi's exposure completion (the FITS
    // file, its upload, the next frame of a fast exposure), which runs on a thread of its own:
    // INDI's thread waits for it, so that nothing of the driver runs beside it.
    void hand_over_frame(const FrameRequest& request, const FrameResult& frame);
    // The frame, binning and frame type the client asked for, on the chip: they change
    // between exposures, never under one (the chip's frame describes the frame being taken).
    // True when the frame changed (and went to the clients).
    bool apply_asked_frame();
    bool refuse_bad_numbers(const char* name, const double values[], char* names[], int n);
    bool new_camera_option(const char* name, const double values[], char* names[], int n);
    bool new_frame(const double values[], char* names[], int n);
    // The options for the camera: the offset asked for, kept below the top of the A/D
    // window as the Camera Setup keeps it.
    CameraOptions camera_options_now() const;
    IPState guide(GuideDirection direction, uint32_t ms);
    void guide_done(GuideDirection direction, CameraError result);

  public:
    // A message of the camera code (an alert, an error or a status line) for the clients.
    void camera_message(const std::string& text, bool error);
    // The link's rate code after a camera job: LINK_BAUD follows a rate the link recovery
    // changed.
    void link_rate_found(int16_t code);

  private:
    int16_t desired_rate() const;

    IText port_text[1] = {};
    ITextVectorProperty port_property = {};
    ISwitch rate_switches[5] = {};
    ISwitchVectorProperty rate_property = {};
    INumber baud_number[1] = {};
    INumberVectorProperty baud_property = {};
    ISwitch relay_switches[GUIDE_DIRECTIONS][RELAY_COUNT] = {};
    ISwitchVectorProperty relay_properties[GUIDE_DIRECTIONS] = {};
    INumber gain_number[1] = {};
    INumberVectorProperty gain_property = {};
    INumber offset_number[1] = {};
    INumberVectorProperty offset_property = {};
    ISwitch antiblooming_switches[2] = {};
    ISwitchVectorProperty antiblooming_property = {};
    ISwitch dark_subtract_switches[2] = {};
    ISwitchVectorProperty dark_subtract_property = {};

    // The camera options as the client set them (the offset as asked, before the gain's
    // limit).
    CameraOptions options_asked = CAMERA_OPTIONS_DEFAULTS;
    SensorFrame frame_asked;
    int binning_asked = 1;
    INDI::CCDChip::CCD_FRAME frame_type_asked = INDI::CCDChip::LIGHT_FRAME;
    INDI::CCDChip::CCD_FRAME frame_type_taken = INDI::CCDChip::LIGHT_FRAME; // the exposure's

    int answer_callback = -1;
    int progress_timer = -1;
    // The exposure that runs: its cancel token and when it started.
    CancelToken exposure_token;
    std::chrono::steady_clock::time_point exposure_start;
    double exposure_seconds = 0.0;
    // While libindi's completion runs: what its FITS header takes from the frame.
    struct FrameFacts {
        std::chrono::system_clock::time_point started;
        CameraOptions options;
    } completing = {};
    bool handing_over = false;
};
