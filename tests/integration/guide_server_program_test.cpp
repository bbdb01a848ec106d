// The guiding server in the program as started from the command line.
#include "program_run.h"

#include "guideserver/json.h"
#include "platform/tcp_socket.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <poll.h>
#include <regex>
#include <thread>

namespace {

// The first start in a new directory asks for a key (no settings file) and then searches
// for the camera for seconds: the server listens from before the first question, and a
// client that connected meanwhile hears the Version once the program runs.
TEST(GuideServerProgram, ListensWhileTheStartUpAlertsWaitForAKey) {
    const auto dir = make_run_directory("guide_server_start");
    const StartedProgram started =
        start_program(dir, "dump alert.txt\nwait 3000\nkey Enter\nkey Enter\nwait 500\n", {}, {},
                      {"--guide-server=0"});
    const auto alert = dir / "alert.txt";
    for (int i = 0; i < 200 && !std::filesystem::exists(alert); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the dump is whole
    const std::string screen = read_text(alert);
    ASSERT_NE(screen.find("ASTRIVEL.CFG was either not found"), std::string::npos) << screen;
    std::smatch port;
    ASSERT_TRUE(
        std::regex_search(screen, port, std::regex("Guide server on 127\\.0\\.0\\.1:(\\d+)")))
        << screen;

    std::string error;
    const int fd = tcp_connect("127.0.0.1", static_cast<uint16_t>(std::stoi(port[1])), error);
    ASSERT_GE(fd, 0) << error;
    std::string line;
    pollfd ready = {.fd = fd, .events = POLLIN, .revents = 0};
    while (line.find('\n') == std::string::npos && poll(&ready, 1, 30000) == 1) {
        char buffer[4096];
        const long n = tcp_read(fd, buffer, sizeof buffer);
        if (n < 0) {
            break;
        }
        line.append(buffer, static_cast<std::size_t>(n));
    }
    line = line.substr(0, line.find('\n'));
    tcp_close(fd);
    JsonValue version;
    ASSERT_TRUE(json_parse(line, version, error)) << line;
    ASSERT_NE(version.member("Event"), nullptr);
    EXPECT_EQ(version.member("Event")->text, "Version");
    EXPECT_EQ(finish_program(started).exit_code, 0);
}

} // namespace
