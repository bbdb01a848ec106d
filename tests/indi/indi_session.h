// A whole INDI set-up for a test: the camera simulator on a pseudo-terminal, indiserver on a
// free TCP port running the driver with the simulator's link as its port, and a client on
// libindi's client library that records what the driver sends.
#pragma once

#include "../integration/camera_sim_process.h"

#include <baseclient.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

inline constexpr const char* DEVICE = "KV-9";

// What the client has seen, guarded by its lock.
class RecordingClient : public INDI::BaseClient {
  public:
    // Waits until the test holds, for at most the time; true when it did.
    bool wait_for(const std::function<bool()>& test, std::chrono::milliseconds limit);
    IPState state(const std::string& property);
    bool has(const std::string& property);
    // The value of a number element ("LINK_BAUD.BAUD"); NaN when none was seen.
    double number(const std::string& element);
    // The value of a text element ("CCD_FILE_PATH.FILE_PATH"); empty when none was seen.
    std::string text(const std::string& element);
    // How many times the driver has sent the property.
    int updates(const std::string& property);
    int blob_count();
    std::string last_blob();
    // The messages of the device so far, one string each.
    std::vector<std::string> messages();
    bool message_seen(const std::string& part);

  protected:
    void newProperty(INDI::Property property) override;
    void updateProperty(INDI::Property property) override;
    void removeProperty(INDI::Property property) override;
    void newMessage(INDI::BaseDevice device, int id) override;

  private:
    void record(INDI::Property property);

    std::mutex lock;
    std::condition_variable changed;
    std::map<std::string, IPState> states;
    std::map<std::string, int> update_counts;
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
    std::vector<std::string> message_texts;
    std::string blob;
    int blobs = 0;
};

struct IndiSession {
    SimProcess sim;
    int server_pid = -1;
    int port = 0;
    std::string error;
    RecordingClient client;

    // Starts the simulator (with the extra arguments), the server and the client, sets the
    // port and the link rate switch (e.g. "LINK_AUTO") and connects. False with error set.
    bool start(const std::vector<std::string>& sim_args, const char* rate = "LINK_AUTO");
    // Asks for Connect and waits for the driver's answer to it: true when connected.
    bool connect();
    // The driver's process (indiserver's child), -1 when there is none.
    int driver_pid() const;
    void stop_server();
    ~IndiSession();

    void set_number(const char* property, const char* element, double value);
    void set_numbers(const char* property, const std::vector<std::pair<const char*, double>>& v);
    void set_switch(const char* property, const char* element);
    // Starts an exposure and waits until it ends: the exposure's state (Ok or Alert).
    IPState expose(double seconds, std::chrono::milliseconds limit = std::chrono::seconds(60));
};

// The image of a FITS file: its pixels in file order, and its header cards.
struct FitsImage {
    bool ok = false;
    int bitpix = 0;
    long width = 0;
    long height = 0;
    std::vector<uint8_t> rows; // FITS row 1 first (readout order: the sensor's top line)
    std::map<std::string, std::string> keys;
};
FitsImage read_fits(const std::string& bytes);
// The number of a card ("EXPTIME"); NaN when the image has none.
double fits_number(const FitsImage& image, const std::string& key);
// fitsverify's verdict on the bytes: true when it finds no error and no warning.
bool fitsverify_passes(const std::string& bytes, std::string& report);
