// The simulator as a real peer on a pseudo-terminal, run in a child process: wire timing,
// the rate switch after the acknowledge, a rate mismatch, reopening the port, frame files,
// an idle camera that uses no processor time, and a clean stop on SIGTERM.
#include "sim/options.h"
#include "sim/peer.h"
#include "tests/test_directory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// Checks the condition until it holds or the time is up; true when it held.
template <typename Condition> bool eventually(Condition condition, int timeout_ms = 5000) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!condition()) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

struct SimProcess {
    pid_t pid = -1;
    fs::path dir;
    fs::path link;

    explicit SimProcess(const std::string& name) {
        dir = test_temp_directory() / ("kv9sim-test-" + name + "-" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        link = dir / "camera";
        kv9sim::SimOptions o;
        o.link_path = link.string();
        o.frames_dir = (dir / "frames").string();
        pid = fork();
        if (pid == 0) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2); // keep the test's output clean
            _exit(kv9sim::run_simulator(o));
        }
        eventually([&] { return fs::is_symlink(link); }, 2000);
    }
    // Stops the simulator; returns its exit status and the processor time it used.
    int stop(double* cpu_s = nullptr) {
        kill(pid, SIGTERM);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        pid = -1;
        if (cpu_s)
            *cpu_s = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~SimProcess() {
        if (pid > 0)
            stop();
        fs::remove_all(dir);
    }
};

struct Port {
    int fd = -1;
    explicit Port(const fs::path& path, speed_t speed) {
        fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        set_speed(speed);
    }
    ~Port() {
        if (fd >= 0)
            close(fd);
    }
    void set_speed(speed_t speed) {
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        cfsetispeed(&t, speed);
        cfsetospeed(&t, speed);
        tcsetattr(fd, TCSANOW, &t);
    }
    // Sends a packet and collects the reply until `want` bytes came or 300 ms of silence.
    Bytes exchange(const Bytes& packet, size_t want, double* seconds = nullptr) {
        tcflush(fd, TCIFLUSH);
        auto start = Clock::now();
        EXPECT_EQ(write(fd, packet.data(), packet.size()), ssize_t(packet.size()));
        Bytes got;
        while (got.size() < want) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 300) <= 0)
                break;
            uint8_t buf[512];
            ssize_t n = read(fd, buf, sizeof buf);
            if (n > 0)
                got.insert(got.end(), buf, buf + n);
        }
        if (seconds)
            *seconds = std::chrono::duration<double>(Clock::now() - start).count();
        return got;
    }
};

const Bytes PING = {0x02, 0x01, 0x01, 0x37, 0x00, 0x3B};
const Bytes PING_REPLY = {0x02, 0x01, 0x4B, 0x4E};
const Bytes TO_57600 = {0x01, 0x04, 0x01, 0x38, 0x00, 0xFF, 0x3D};

TEST(SimPeer, SpeaksAtItsRateSwitchesAfterTheAcknowledgeAndStopsCleanly) {
    SimProcess sim("rate");
    ASSERT_TRUE(fs::is_symlink(sim.link));
    {
        Port port(sim.link, B9600);
        double seconds = 0;
        EXPECT_EQ(port.exchange(PING, 4, &seconds), PING_REPLY);
        // 6 bytes out and 4 back, 11 bits each at 9600 baud.
        EXPECT_GE(seconds, 10 * 11 / 9600.0);

        Port wrong(sim.link, B1200); // the same line, now set to a rate the camera is not at
        EXPECT_NE(wrong.exchange(PING, 4), PING_REPLY);
        port.set_speed(B9600);
        EXPECT_EQ(port.exchange(TO_57600, 1), Bytes{0x06});
        EXPECT_NE(port.exchange(PING, 4), PING_REPLY); // the camera has moved on
    }
    // The program reopens its port at the new rate.
    Port port(sim.link, B57600);
    EXPECT_EQ(port.exchange(PING, 4), PING_REPLY);
    Bytes line = port.exchange({0x45, 0x45}, 3);
    ASSERT_GE(line.size(), 2u);
    EXPECT_EQ(line[0], 0x45);
    // The frame file is written once the frame is delivered.
    const fs::path frame = sim.dir / "frames" / "frame-0001.raw";
    std::error_code ec;
    EXPECT_TRUE(eventually([&] { return fs::file_size(frame, ec) == 165u * 192u; }))
        << fs::file_size(frame, ec);

    EXPECT_EQ(sim.stop(), 0);
    EXPECT_FALSE(fs::exists(fs::symlink_status(sim.link)));
}

TEST(SimPeer, APortOpenedForExclusiveUseCanBeOpenedAgainAfterItsClose) {
    // A pseudo-terminal keeps the exclusive flag after the last close, so that only root could
    // reopen it; the simulator clears it as a real port would.
    SimProcess sim("exclusive");
    {
        Port port(sim.link, B9600);
        ASSERT_EQ(ioctl(port.fd, TIOCEXCL), 0);
        EXPECT_EQ(port.exchange(PING, 4), PING_REPLY);
    }
    // Until the simulator has seen the close, an ordinary user's open fails and root's shows
    // the flag still set.
    int exclusive = -1;
    EXPECT_TRUE(eventually([&] {
        Port again(sim.link, B9600);
        return again.fd >= 0 && ioctl(again.fd, TIOCGEXCL, &exclusive) == 0 && exclusive == 0;
    })) << "exclusive flag "
        << exclusive;
}

TEST(SimPeer, AnIdleCameraUsesNoProcessorTime) {
    SimProcess sim("idle");
    {
        Port port(sim.link, B9600);
        EXPECT_EQ(port.exchange(PING, 4), PING_REPLY);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    double cpu_s = 1;
    EXPECT_EQ(sim.stop(&cpu_s), 0);
    EXPECT_LT(cpu_s, 0.1);
}

} // namespace
