/*
 * Runs an INDI driver end to end for a test: start() launches the simulator, forks indiserver with
 * the driver on a chosen port, connects the client and asks the driver to connect to the camera.
 * The client library's callbacks pass what arrives into maps and counters under one mutex and
 * signal a condition variable, while the test thread sends requests and polls those records
 * through wait_for(). Because answers come asynchronously, connect() and expose() note a counter
 * before sending and compare it afterwards. The last functions turn FITS bytes into pixels and
 * header cards, or hand them to fitsverify.
 */
#include "indi_session.h"

#include <basedevice.h>
#include <fitsio.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// A TCP port nobody listens on just now.
int free_tcp_port() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    int port = 0;
    // Binding to port 0 makes the kernel pick a free port, and getsockname reads back which one;
    // if either call fails the result stays 0.
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        port = ntohs(address.sin_port);
    }
    close(s);
    return port;
}

// A FITS string value without its quotes and trailing blanks.
std::string unquoted(const std::string& value) {
    if (value.size() < 2 || value.front() != '\'') {
        return value;
    }
    // For 'AB  ' in quotes (6 characters) this takes the 4 between the quotes, and the last
    // non-blank at index 1 leaves "AB". With blanks alone find_last_not_of gives npos, and npos +
    // 1 wraps to 0, so the result is empty.
    std::string text = value.substr(1, value.size() - 2);
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Waits until something accepts connections on the port (a failed attempt of the client
// library's own is not retried well, so it is only asked once the server listens).
bool wait_for_listener(int port, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        // Each try needs a new socket: after a failed connect the state of the old one is
        // unspecified.
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        const bool up = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(s);
        if (up) {
            return true;
        }
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

} // namespace

bool RecordingClient::wait_for(const std::function<bool()>& test, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::unique_lock<std::mutex> guard(lock);
    while (true) {
        // The test runs unlocked because it calls has(), state() and the like, which take this
        // same non-recursive mutex; holding it here would deadlock.
        guard.unlock();
        const bool held = test();
        guard.lock();
        if (held) {
            return true;
        }
        // A change that lands between the test and the relock is notified before this thread
        // waits, so its signal is lost. Waiting in slices of at most 100 ms bounds that delay.
        // Once the limit has passed, the test gets one last try.
        if (changed.wait_until(guard, std::min(end, std::chrono::steady_clock::now() + 100ms)) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= end) {
            guard.unlock();
            return test();
        }
    }
}

// An unknown or removed property reads as Idle too; has() tells the two apart.
IPState RecordingClient::state(const std::string& property) {
    std::lock_guard<std::mutex> guard(lock);
    const auto it = states.find(property);
    return it == states.end() ? IPS_IDLE : it->second;
}

bool RecordingClient::has(const std::string& property) {
    std::lock_guard<std::mutex> guard(lock);
    return states.count(property) != 0;
}

double RecordingClient::number(const std::string& element) {
    std::lock_guard<std::mutex> guard(lock);
    const auto it = numbers.find(element);
    return it == numbers.end() ? std::nan("") : it->second;
}

std::string RecordingClient::text(const std::string& element) {
    std::lock_guard<std::mutex> guard(lock);
    const auto it = texts.find(element);
    return it == texts.end() ? std::string() : it->second;
}

// The count outlives removeProperty(), so it only grows, and a caller can compare it with an
// earlier reading.
int RecordingClient::updates(const std::string& property) {
    std::lock_guard<std::mutex> guard(lock);
    const auto it = update_counts.find(property);
    return it == update_counts.end() ? 0 : it->second;
}

int RecordingClient::blob_count() {
    std::lock_guard<std::mutex> guard(lock);
    return blobs;
}

std::string RecordingClient::last_blob() {
    std::lock_guard<std::mutex> guard(lock);
    return blob;
}

std::vector<std::string> RecordingClient::messages() {
    std::lock_guard<std::mutex> guard(lock);
    return message_texts;
}

bool RecordingClient::message_seen(const std::string& part) {
    std::lock_guard<std::mutex> guard(lock);
    for (const std::string& m : message_texts) {
        if (m.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Definitions and updates both come through here, on the client library's thread. Elements are
// keyed by property and element name: BAUD of LINK_BAUD is stored as "LINK_BAUD.BAUD".
void RecordingClient::record(INDI::Property property) {
    {
        std::lock_guard<std::mutex> guard(lock);
        states[property.getName()] = property.getState();
        ++update_counts[property.getName()];
        if (property.getType() == INDI_NUMBER) {
            for (const INumber& n : *property.getNumber()) {
                numbers[std::string(property.getName()) + "." + n.name] = n.value;
            }
        }
        if (property.getType() == INDI_TEXT) {
            for (const IText& t : *property.getText()) {
                texts[std::string(property.getName()) + "." + t.name] = t.text;
            }
        }
        // A BLOB property is also reported when it is defined, before it carries data, so only an
        // Ok state with a non-empty first element counts as a frame. The bytes and the counter
        // change under one lock hold, so whoever sees the new count finds the matching frame.
        if (property.getType() == INDI_BLOB && property.getState() == IPS_OK) {
            INDI::PropertyView<IBLOB>* view = property.getBLOB();
            if (view != nullptr && view->count() > 0 && view->at(0)->getBlobLen() > 0) {
                blob = view->at(0)->getBlobAsString();
                ++blobs;
            }
        }
    }
    // Notified after the lock is released, so that a woken waiter can take it at once.
    changed.notify_all();
}

void RecordingClient::newProperty(INDI::Property property) { record(property); }

void RecordingClient::updateProperty(INDI::Property property) { record(property); }

void RecordingClient::removeProperty(INDI::Property property) {
    {
        std::lock_guard<std::mutex> guard(lock);
        // Only the state goes, which makes has() false; the last numbers, texts and update count
        // stay readable.
        states.erase(property.getName());
    }
    changed.notify_all();
}

void RecordingClient::newMessage(INDI::BaseDevice device, int id) {
    {
        std::lock_guard<std::mutex> guard(lock);
        message_texts.push_back(device.messageQueue(static_cast<size_t>(id)));
    }
    changed.notify_all();
}

bool IndiSession::start(const std::vector<std::string>& sim_args, const char* rate) {
    if (!sim.start(KV9SIM_BIN, sim_args)) {
        error = "kv9sim: " + sim.error;
        return false;
    }
    port = free_tcp_port();
    const std::string port_text = std::to_string(port);
    // Everything the child needs is made before the fork: between fork and exec only
    // async-signal-safe calls (other threads may hold the allocator's lock).
    const std::string log = sim.dir + "/indiserver.log";
    // The driver keeps its configuration under HOME: the test's own directory.
    std::vector<std::string> env_text = {"HOME=" + sim.dir};
    for (char** e = environ; *e != nullptr; ++e) {
        // The inherited HOME is left out, since two HOME entries would leave it to the reader
        // which one wins.
        if (std::strncmp(*e, "HOME=", 5) != 0) {
            env_text.emplace_back(*e);
        }
    }
    // The pointers refer into env_text's strings, so they are taken only once that vector has
    // stopped growing; a reallocation would move the strings. The list ends with a null pointer,
    // as execve requires.
    std::vector<char*> env;
    for (std::string& e : env_text) {
        env.push_back(e.data());
    }
    env.push_back(nullptr);
    // The local socket too is the test's own (the default path is one for the machine).
    std::string args_text[] = {
        INDISERVER_BIN, "-p", port_text, "-u", sim.dir + "/indiserver.socket",
        "-r",           "0",  DRIVER_BIN};
    std::vector<char*> args;
    for (std::string& a : args_text) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    server_pid = fork();
    if (server_pid == 0) {
        // The server's output goes to a log file, which the parent quotes when the client cannot
        // connect.
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
        execve(args[0], args.data(), env.data());
        // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent, which must not run twice.
        _exit(127);
    }
    client.setServer("127.0.0.1", static_cast<unsigned int>(port));
    client.watchDevice(DEVICE);
    if (!wait_for_listener(port, 10s) || !client.connectServer()) {
        std::ifstream in(log);
        error = "the client could not reach indiserver on port " + port_text +
                "; its log: " + std::string(std::istreambuf_iterator<char>(in), {});
        return false;
    }
    // A server sends no BLOBs to a client that has not asked for them; without this blob_count()
    // would stay 0.
    client.setBLOBMode(B_ALSO, DEVICE, nullptr);
    // Both properties must be defined before they are set: set_switch() builds its message from
    // the client's copy of the vector.
    if (!client.wait_for([&] { return client.has("DEVICE_PORT") && client.has("LINK_RATE"); },
                         10s)) {
        error = "the driver did not define its port";
        return false;
    }
    // The port and rate go out ahead of the Connect request, so the driver has them when it opens
    // the link.
    client.sendNewText(DEVICE, "DEVICE_PORT", "PORT", sim.link_path.c_str());
    set_switch("LINK_RATE", rate);
    return connect();
}

bool IndiSession::connect() {
    // The answer is the next CONNECTION the driver sends; an Alert of an earlier try is not.
    const int before = client.updates("CONNECTION");
    set_switch("CONNECTION", "CONNECT");
    // The definition of LINK_BAUD is the sign of success. An Alert counts only with a higher
    // update count: if an earlier try left the count at 3, the fourth CONNECTION message is the
    // first that can end the wait. A Busy update in between raises the count but does not end it.
    client.wait_for(
        [&] {
            return client.has("LINK_BAUD") || (client.updates("CONNECTION") > before &&
                                               client.state("CONNECTION") == IPS_ALERT);
        },
        30s);
    if (!client.has("LINK_BAUD")) {
        error = "the driver did not connect to the camera";
        return false;
    }
    return true;
}

// Linux lists a thread's children in this file, and the first is taken. With no server the path
// does not exist, and with no child there is nothing to read; both give -1.
int IndiSession::driver_pid() const {
    const std::string pid = std::to_string(server_pid);
    std::ifstream children("/proc/" + pid + "/task/" + pid + "/children");
    int child = -1;
    return children >> child ? child : -1;
}

void IndiSession::stop_server() {
    if (client.isServerConnected()) {
        client.disconnectServer();
    }
    if (server_pid > 0) {
        kill(server_pid, SIGTERM);
        // Reaps the child so that no zombie stays behind, and blocks until it has ended. Setting
        // the pid to -1 then makes a second call, such as the destructor's, skip the kill.
        waitpid(server_pid, nullptr, 0);
        server_pid = -1;
    }
}

// The body runs before the members are destroyed, so the server is stopped while the simulator and
// the client still exist.
IndiSession::~IndiSession() { stop_server(); }

void IndiSession::set_number(const char* property, const char* element, double value) {
    client.sendNewNumber(DEVICE, property, element, value);
}

// Sends the values in one message, so the driver gets them together; elements not listed go out as
// the client holds them. An unknown property or element fails the test and nothing is sent.
void IndiSession::set_numbers(const char* property,
                              const std::vector<std::pair<const char*, double>>& values) {
    INDI::BaseDevice device = client.getDevice(DEVICE);
    INDI::PropertyNumber numbers = device.getNumber(property);
    if (!numbers.isValid()) {
        ADD_FAILURE() << "the driver has no property " << property;
        return;
    }
    for (const auto& [element, value] : values) {
        INDI::WidgetView<INumber>* number = numbers.findWidgetByName(element);
        if (number == nullptr) {
            ADD_FAILURE() << property << " has no element " << element;
            return;
        }
        number->setValue(value);
    }
    client.sendNewNumber(numbers);
}

void IndiSession::set_switch(const char* property, const char* element) {
    // The whole vector with only this switch on: the library's one-element form sends the
    // others as it last saw them, so a one-of-many vector would arrive with two switches on.
    INDI::PropertySwitch switches = client.getDevice(DEVICE).getSwitch(property);
    if (!switches.isValid()) {
        client.sendNewSwitch(DEVICE, property, element);
        return;
    }
    // Switching all off first leaves exactly one on: CONNECTION held with DISCONNECT on goes out
    // with CONNECT on and DISCONNECT off.
    switches.reset();
    switches.findWidgetByName(element)->setState(ISS_ON);
    client.sendNewSwitch(switches);
}

IPState IndiSession::expose(double seconds, std::chrono::milliseconds limit) {
    const int before = client.blob_count();
    set_number("CCD_EXPOSURE", "CCD_EXPOSURE_VALUE", seconds);
    // Busy is awaited first because an Ok left by the previous exposure would end the next wait at
    // once. The result is not checked: an exposure too short to be seen as Busy just uses up the 2
    // seconds.
    client.wait_for([&] { return client.state("CCD_EXPOSURE") == IPS_BUSY; }, 2s);
    client.wait_for([&] { return client.state("CCD_EXPOSURE") != IPS_BUSY; }, limit);
    const IPState state = client.state("CCD_EXPOSURE");
    // The frame is a separate property and may arrive after the Ok, so it gets 5 more seconds. The
    // state is returned even if no frame came, and is still Busy when the limit ran out.
    if (state == IPS_OK) {
        client.wait_for([&] { return client.blob_count() > before; }, 5s);
    }
    return state;
}

FitsImage read_fits(const std::string& bytes) {
    FitsImage image;
    // cfitsio takes a non-const buffer and keeps using the addresses of memory and size while the
    // file is open, so all three must live until the close. No reallocation function is needed, as
    // a read-only file does not grow.
    std::string copy = bytes;
    void* memory = copy.data();
    size_t size = copy.size();
    fitsfile* f = nullptr;
    int status = 0;
    fits_open_memfile(&f, "frame", READONLY, &memory, &size, 0, nullptr, &status);
    int naxis = 0;
    long axes[2] = {0, 0};
    // cfitsio calls return at once when status is already non-zero, so a failed open falls through
    // to ok = false without a check after each call.
    fits_get_img_param(f, 2, &image.bitpix, &naxis, axes, &status);
    image.width = axes[0];
    image.height = axes[1];
    // Only two-axis images are read; with another axis count rows and keys stay empty, though ok
    // can still be true.
    if (status == 0 && naxis == 2) {
        image.rows.resize(static_cast<size_t>(axes[0] * axes[1]));
        fits_read_img(f, TBYTE, 1, static_cast<LONGLONG>(image.rows.size()), nullptr,
                      image.rows.data(), nullptr, &status);
        int cards = 0;
        fits_get_hdrspace(f, &cards, nullptr, &status);
        // Header records count from 1. A keyword that occurs more than once, such as COMMENT,
        // keeps its last card.
        for (int i = 1; i <= cards && status == 0; ++i) {
            char name[FLEN_KEYWORD] = "", value[FLEN_VALUE] = "", comment[FLEN_COMMENT] = "";
            int length = 0;
            char card[FLEN_CARD] = "";
            fits_read_record(f, i, card, &status);
            fits_get_keyname(card, name, &length, &status);
            fits_parse_value(card, value, comment, &status);
            image.keys[name] = unquoted(value);
        }
    }
    // Closing has its own status: it must run after a read error too, and its outcome does not
    // change ok.
    int close_status = 0;
    if (f != nullptr) {
        fits_close_file(f, &close_status);
    }
    image.ok = status == 0;
    return image;
}

double fits_number(const FitsImage& image, const std::string& key) {
    const auto it = image.keys.find(key);
    // std::stod throws when the card holds no number, for example a logical T; NaN stands only for
    // a missing card.
    return it == image.keys.end() ? std::nan("") : std::stod(it->second);
}

// fitsverify reads from a path, so the bytes go through a temporary file. Its output is appended
// to the report, and stderr is merged in so that a shell error, such as a missing program, shows
// up there.
bool fitsverify_passes(const std::string& bytes, std::string& report) {
    char path[] = "/tmp/kv9-indi-fits-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        report = "cannot write the file";
        return false;
    }
    close(fd);
    const std::string command = std::string("fitsverify ") + path + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    char line[512];
    while (p != nullptr && std::fgets(line, sizeof line, p) != nullptr) {
        report += line;
    }
    const int status = p != nullptr ? pclose(p) : -1;
    unlink(path);
    // Both the exit status and the summary text must agree; a popen that failed left -1 and so
    // does not pass.
    return status == 0 && report.find("0 warning(s) and 0 error(s)") != std::string::npos;
}
