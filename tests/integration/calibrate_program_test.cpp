// Calibrate through the whole program, headless, against the simulator: what it stores in
// the configuration file when told to, and what the simulator's relay log says of an Esc in
// the middle (every closure ended, the file as it was).
#include "camera_sim_process.h"
#include "program_run.h"
#include "tests/integration/timed_keys.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// The value of a key of the configuration file ("X+_Speed = 300").
std::string config_value(const std::string& config, const std::string& key) {
    std::istringstream in(config);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key + " = ", 0) == 0) {
            return line.substr(key.size() + 3);
        }
    }
    return "";
}

// The number of closures the pointing log saw start: each must be in the relay log, which
// lists a closure once it has ended.
int closures_started(const std::string& pointing_log) {
    std::istringstream in(read_text(pointing_log));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        n += line.find("\trelay-close\t") != std::string::npos ? 1 : 0;
    }
    return n;
}

TEST(CalibrateProgram, StoresTheSpeedsAndPolaritiesWhenToldTo) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(KV9SIM_BIN, {"--guide-rate", "3", "--reverse-x", "--seed", "4",
                                       "--relay-log", "DIR/relays.txt"}))
        << sim.error;
    const auto dir = make_run_directory("calibrate_store");
    const ProgramRun run = run_program(dir,
                                       "key Enter\ntext t\ntext a\ndump asked.txt\ntext y\n"
                                       "dump stored.txt\ntext q\n",
                                       {{"ASTRIVEL_COM1", sim.link_path}}, 180);
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    sim.stop();
    EXPECT_NE(read_text(dir / "asked.txt").find("X relays Reverse"), std::string::npos)
        << read_text(dir / "asked.txt");
    EXPECT_NE(read_text(dir / "stored.txt").find("Calibration stored."), std::string::npos);
    const std::string config = read_text(dir / "astrivel.cfg");
    EXPECT_EQ(config_value(config, "X_Dir"), "1");
    EXPECT_EQ(config_value(config, "Y_Dir"), "0");
    // 3 arcsec/s is 3 pixels a second across and 2.58 lines a second down.
    for (const char* key : {"X+_Speed", "X-_Speed"}) {
        EXPECT_NEAR(std::stoi(config_value(config, key)), 300, 15) << key;
    }
    for (const char* key : {"Y+_Speed", "Y-_Speed"}) {
        EXPECT_NEAR(std::stoi(config_value(config, key)), 258, 13) << key;
    }
}

TEST(CalibrateProgram, EscInTheMiddleLeavesNoRelayClosedAndTheFileAsItWas) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(KV9SIM_BIN, {"--seed", "4", "--relay-log", "DIR/relays.txt",
                                       "--pointing-log", "DIR/pointing.txt"}))
        << sim.error;
    const auto dir = make_run_directory("calibrate_esc");
    // A first run writes the configuration file; the second calibrates at kv9sim's default
    // guide rate (1 arcsec/s, long closures) and has Esc some 12 s in.
    const ProgramRun first =
        run_program(dir, "key Enter\ntext q\n", {{"ASTRIVEL_COM1", sim.link_path}});
    ASSERT_EQ(first.exit_code, 0) << first.errors;
    const std::string before = read_text(dir / "astrivel.cfg");
    const ProgramRun run = run_program_with_timed_keys(dir,
                                                       {{0, "text t"},
                                                        {0, "text a"},
                                                        {12000, "busy key Esc"},
                                                        {2000, "dump after.txt"},
                                                        {0, "text q"}},
                                                       {{"ASTRIVEL_COM1", sim.link_path}}, 120);
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    sim.stop();
    EXPECT_NE(read_text(dir / "after.txt").find("Calibration aborted."), std::string::npos)
        << read_text(dir / "after.txt");
    EXPECT_EQ(read_text(dir / "astrivel.cfg"), before);
    const std::vector<LoggedClosure> closures = read_relay_log(sim.dir + "/relays.txt");
    ASSERT_GE(closures.size(), 2u) << read_text(sim.dir + "/relays.txt");
    EXPECT_EQ(static_cast<int>(closures.size()), closures_started(sim.dir + "/pointing.txt"));
    for (const LoggedClosure& c : closures) {
        EXPECT_EQ(c.relay, "X+"); // Esc came during the X+ relay's steps
    }
}

} // namespace
