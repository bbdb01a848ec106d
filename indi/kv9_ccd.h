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

  private:
    FrameRequest frame_request(float duration) const;
    // The frame of the exposure of the token (dropped when a newer exposure replaced it).
    void exposure_done(const CancelToken& token, const FrameResult& frame, const std::string& fits,
                       const std::string& why);
    // The frame as a file in the upload directory, named by the upload prefix ("XXX" the
    // first number not in use).
    void save_local_image();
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

    bool config_loaded = false;
    int answer_callback = -1;
    int progress_timer = -1;
    // The exposure that runs: its cancel token and when it started.
    CancelToken exposure_token;
    std::chrono::steady_clock::time_point exposure_start;
    double exposure_seconds = 0.0;
    // The FITS bytes of the last frame, kept while the client's copy is sent.
    std::string fits_blob;
};
