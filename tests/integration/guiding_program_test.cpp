// Guiding and telescope moves through the whole program, headless, against the simulator:
// what the simulator's relay log and its log of the mount's true pointing say happened.
#include "camera_sim_process.h"
#include "program_run.h"
#include "tests/integration/timed_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct PointingSample {
    double t_s = 0, x_arcsec = 0, y_arcsec = 0;
};

std::vector<PointingSample> read_pointing_samples(const std::string& path) {
    std::istringstream in(read_text(path));
    std::string line;
    std::getline(in, line);
    std::vector<PointingSample> out;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        PointingSample p;
        std::string event;
        double x_px = 0, y_lines = 0;
        if (fields >> p.t_s >> event >> p.x_arcsec >> p.y_arcsec >> x_px >> y_lines &&
            event == "sample") {
            out.push_back(p);
        }
    }
    return out;
}

// The program with its key script through a pipe, each line after its delay.
ProgramRun run_with_timed_keys(const std::filesystem::path& dir, const std::string& sim_link,
                               const std::vector<KeyLineAfter>& lines, int timeout_s) {
    return run_program_with_timed_keys(dir, lines, {{"ASTRIVEL_COM1", sim_link}}, timeout_s);
}

TEST(GuidingProgram, MoveTelescopeClosesTheRelayForEachCycle) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(KV9SIM_BIN, {"--relay-log", "DIR/relays.txt"})) << sim.error;
    const auto dir = make_run_directory("move_telescope");
    // Tracking, Move: X+ (the default), 0.50 s, 3 cycles.
    const ProgramRun run = run_program(dir,
                                       "key Enter\ntext t\ntext m\ntext \\t0.5\\t3\\r\n"
                                       "dump moved.txt\ntext q\n",
                                       {{"ASTRIVEL_COM1", sim.link_path}});
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    sim.stop();
    const std::vector<LoggedClosure> closures = read_relay_log(sim.dir + "/relays.txt");
    ASSERT_EQ(closures.size(), 3u) << read_text(sim.dir + "/relays.txt");
    for (const LoggedClosure& c : closures) {
        EXPECT_EQ(c.relay, "X+");
        EXPECT_EQ(c.length_ms, 500);
    }
    EXPECT_NE(read_text(dir / "moved.txt").find("Move completed OK."), std::string::npos);
}

TEST(GuidingProgram, CtrlBreakDuringAMoveOpensTheRelay) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(KV9SIM_BIN, {"--relay-log", "DIR/relays.txt"})) << sim.error;
    const auto dir = make_run_directory("move_break");
    // A 10-second move on Y-, ended by Ctrl-Break about a second in.
    const ProgramRun run = run_with_timed_keys(dir, sim.link_path,
                                               {{0, "key Enter"},
                                                {0, "text t"},
                                                {0, "text m"},
                                                {0, "key Right Right Right"},
                                                {0, "text \\t10\\t1\\r"},
                                                {3000, "busy break"}},
                                               60);
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    sim.stop();
    const std::vector<LoggedClosure> closures = read_relay_log(sim.dir + "/relays.txt");
    ASSERT_EQ(closures.size(), 1u) << read_text(sim.dir + "/relays.txt");
    EXPECT_EQ(closures[0].relay, "Y-");
    EXPECT_LT(closures[0].length_ms, 5000);
}

TEST(GuidingProgram, FixedRunHoldsTheDriftingStarAndEndsWithEsc) {
    SimProcess sim;
    ASSERT_TRUE(
        sim.start(KV9SIM_BIN, {"--drift-x", "0.3", "--drift-y", "0.35", "--guide-rate", "7.5",
                               "--seed", "4", "--relay-log", "DIR/relays.txt", "--pointing-log",
                               "DIR/pointing.txt", "--pointing-interval", "200"}))
        << sim.error;
    const auto dir = make_run_directory("fixed_run");
    // Speeds for the guide rate (7.5 pixels/s across, 6.4 lines/s down), then Go; Enter on
    // the box where it is (the guide star lies near the middle); Esc some 40 s later.
    const ProgramRun run = run_with_timed_keys(dir, sim.link_path,
                                               {{0, "key Enter"},
                                                {0, "text t"},
                                                {0, "text c"},
                                                {0, "text \\t7.5\\t7.5\\t6.4\\t6.4\\r"},
                                                {0, "text t"},
                                                {0, "text g"},
                                                {0, "key Enter"},
                                                {45000, "busy key Esc"},
                                                {3000, "dump after.txt"},
                                                {0, "text q"}},
                                               120);
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    sim.stop();
    // The tracking log: its header line, then a line a cycle.
    const std::string header = "System Time\tBright\tXPos\tYPos\tXEr(^s)\tYEr(^s)\tXCor\tYCor\n";
    const std::string log = read_text(dir / "TRACKLOG.TXT");
    EXPECT_EQ(log.substr(0, header.size()), header);
    EXPECT_GT(std::count(log.begin(), log.end(), '\n'), 10);
    const std::vector<LoggedClosure> closures = read_relay_log(sim.dir + "/relays.txt");
    ASSERT_GT(closures.size(), 10u) << read_text(sim.dir + "/relays.txt");
    for (const LoggedClosure& c : closures) {
        EXPECT_NE(c.relay, "LOST");
        EXPECT_LT(c.length_ms, 1000); // corrections of a drift that guiding keeps small
    }
    // The true pointing from 10 s after the first correction to the last one: held within a
    // few arcseconds, where the drift alone would have carried it 0.3 arcsec a second.
    const double from_s = closures.front().start_s + 10;
    const double to_s = closures.back().start_s;
    ASSERT_GT(to_s - from_s, 20.0);
    std::vector<PointingSample> held;
    for (const PointingSample& p : read_pointing_samples(sim.dir + "/pointing.txt")) {
        if (p.t_s >= from_s && p.t_s <= to_s) {
            held.push_back(p);
        }
    }
    ASSERT_GT(held.size(), 100u);
    double mean_x = 0, mean_y = 0;
    for (const PointingSample& p : held) {
        mean_x += p.x_arcsec / held.size();
        mean_y += p.y_arcsec / held.size();
    }
    for (const PointingSample& p : held) {
        EXPECT_LT(std::fabs(p.x_arcsec - mean_x), 3.0) << p.t_s;
        EXPECT_LT(std::fabs(p.y_arcsec - mean_y), 3.0) << p.t_s;
    }
    // Back at the menu, after the run.
    EXPECT_NE(read_text(dir / "after.txt").find("Tracking"), std::string::npos);
}

} // namespace
