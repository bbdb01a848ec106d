// A Fixed guiding run through the whole program, headless, against the simulator: each graph
// of the autoguiding screen in turn, and the run's tracking log read back by the guide-log
// tool and compared with what the simulator says happened (its relay log and its log of the
// mount's true pointing).
#include "camera_sim_process.h"
#include "program_run.h"
#include "tests/integration/timed_keys.h"
#include "tests/phd2_log_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

const char* const GRAPHS[] = {"integrated", "histogram", "xy-scatter", "error-vs-t", "none"};
constexpr int GUIDE_MS_PER_GRAPH = 12000;

struct LogLine {
    double x = 0, y = 0; // star position, -1 when lost
};

// The tracking log as tab-separated values: the header's eight columns on every line.
std::vector<LogLine> read_tracking_log_as_tsv(const std::string& text, std::string& problem) {
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    if (line != "System Time\tBright\tXPos\tYPos\tXEr(^s)\tYEr(^s)\tXCor\tYCor") {
        problem = "header: " + line;
    }
    std::vector<LogLine> out;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream cells(line);
        std::string cell;
        while (std::getline(cells, cell, '\t')) {
            fields.push_back(cell);
        }
        if (fields.size() != 8) {
            problem = "not 8 columns: " + line;
            continue;
        }
        for (size_t i = 1; i < fields.size(); ++i) {
            char* end = nullptr;
            std::strtod(fields[i].c_str(), &end);
            if (end == fields[i].c_str() || *end != '\0') {
                problem = "not a number: " + fields[i];
            }
        }
        out.push_back({std::atof(fields[2].c_str()), std::atof(fields[3].c_str())});
    }
    return out;
}

struct Exposure {
    double x_pixels = 0, y_lines = 0;
};

std::vector<Exposure> read_exposures(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::getline(in, line); // the header
    std::vector<Exposure> out;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        double t, xa, ya;
        std::string event;
        Exposure e;
        if (f >> t >> event >> xa >> ya >> e.x_pixels >> e.y_lines && event == "exposure") {
            out.push_back(e);
        }
    }
    return out;
}

// Runs the guide-log tool, its standard output into a file of the run directory, which no
// other run shares.
std::string run_tool(const std::filesystem::path& dir, const std::string& arguments, int& status) {
    const std::string out = dir / "guidelog.out";
    const int s = std::system(
        (std::string("'") + GUIDELOG_BIN + "' " + arguments + " >'" + out + "' 2>/dev/null")
            .c_str());
    status = WIFEXITED(s) ? WEXITSTATUS(s) : -1;
    return read_text(out);
}

// The "RMS about lock ... pixels" row of the statistics: X and Y.
bool stats_rms_pixels(const std::string& stats, double& x, double& y) {
    std::istringstream in(stats);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("RMS about lock", 0) == 0 && line.find("pixels") != std::string::npos) {
            return std::sscanf(line.c_str(), "RMS about lock %lf %lf", &x, &y) == 2;
        }
    }
    return false;
}

// The true pointing of the exposures that made the logged cycles: the last exposures, with
// the one or two after the last cycle that the end cut short found by the best match.
struct Match {
    double rms_x = 0, rms_y = 0;     // of the true offsets from the lock
    double noise_x = 0, noise_y = 0; // the centroid's scatter about them
};

Match match_pointing(const std::vector<LogLine>& log, const std::vector<Exposure>& exposures,
                     int lock_x, int lock_y) {
    Match best;
    double best_noise = 1e9;
    for (size_t skip_end = 0; skip_end < 3 && skip_end + log.size() <= exposures.size();
         ++skip_end) {
        const size_t first = exposures.size() - skip_end - log.size();
        double sx = 0, sy = 0, n = 0;
        for (size_t i = 0; i < log.size(); ++i) {
            sx += log[i].x - lock_x - exposures[first + i].x_pixels;
            sy += log[i].y - lock_y - exposures[first + i].y_lines;
            ++n;
        }
        const double cx = sx / n, cy = sy / n; // the star's place at zero pointing, from the lock
        Match m;
        for (size_t i = 0; i < log.size(); ++i) {
            const double tx = exposures[first + i].x_pixels + cx;
            const double ty = exposures[first + i].y_lines + cy;
            m.rms_x += tx * tx;
            m.rms_y += ty * ty;
            m.noise_x += std::pow(log[i].x - lock_x - tx, 2);
            m.noise_y += std::pow(log[i].y - lock_y - ty, 2);
        }
        for (double* v : {&m.rms_x, &m.rms_y, &m.noise_x, &m.noise_y}) {
            *v = std::sqrt(*v / n);
        }
        if (m.noise_x + m.noise_y < best_noise) {
            best_noise = m.noise_x + m.noise_y;
            best = m;
        }
    }
    return best;
}

TEST(AutoTrackProgram, EachGraphInTurnAndTheLogAgreesWithTheSimulator) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(KV9SIM_BIN, {"--rate", "1", "--seed", "4", "--relay-log",
                                       "DIR/relays.txt", "--pointing-log", "DIR/pointing.txt"}))
        << sim.error;
    const auto dir = make_run_directory("autotrack");
    const std::map<std::string, std::string> env = {{"ASTRIVEL_COM1", sim.link_path}};
    // A first start writes the configuration; the run uses the 640 x 350 screen.
    ASSERT_EQ(run_program(dir, "key Enter\ntext q\n", env).exit_code, 0);
    std::string config = read_text(dir / "astrivel.cfg");
    const size_t card = config.find("Video_card = ");
    ASSERT_NE(card, std::string::npos);
    config.replace(card, config.find('\n', card) - card, "Video_card = 1");
    std::ofstream(dir / "astrivel.cfg") << config;

    // Tracking, Go; Enter places the box where it is; then guiding with each graph in turn.
    std::vector<KeyLineAfter> keys = {{0, "text t"}, {0, "text g"}, {0, "key Enter"}};
    for (const char* graph : GRAPHS) {
        keys.push_back({GUIDE_MS_PER_GRAPH, "busy dump-png " + (dir / graph).string() + ".png"});
        keys.push_back({0, "busy text g"});
    }
    // Paused, the run waits for a key: Esc ends it there, between cycles.
    keys.push_back({1000, "busy key Space"});
    keys.push_back({0, "text \\e"});
    keys.push_back({0, "dump menu.txt"});
    keys.push_back({0, "text q"});
    const ProgramRun run = run_program_with_timed_keys(dir, keys, env, 200);
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    sim.stop();

    for (const char* graph : GRAPHS) {
        EXPECT_GT(std::filesystem::file_size(dir / (std::string(graph) + ".png")), 1000u) << graph;
    }
    const std::string log_path = (dir / "TRACKLOG.TXT").string();
    std::string problem;
    const std::vector<LogLine> log = read_tracking_log_as_tsv(read_text(log_path), problem);
    EXPECT_EQ(problem, "");
    ASSERT_GT(log.size(), 15u);
    for (const LogLine& l : log) {
        ASSERT_GE(l.x, 0.0) << "the star was lost";
    }

    // The RMS the tool finds against the true pointing: within the centroid's scatter.
    int status = 0;
    const std::string stats = run_tool(dir, "stats '" + log_path + "'", status);
    ASSERT_EQ(status, 0) << stats;
    double rms_x = 0, rms_y = 0;
    ASSERT_TRUE(stats_rms_pixels(stats, rms_x, rms_y)) << stats;
    int lock_x = 0, lock_y = 0;
    ASSERT_EQ(std::sscanf(stats.c_str() + stats.find("lock position: pixel "),
                          "lock position: pixel %d, line %d", &lock_x, &lock_y),
              2)
        << stats;
    const Match truth =
        match_pointing(log, read_exposures(read_text(sim.dir + "/pointing.txt")), lock_x, lock_y);
    EXPECT_LT(truth.noise_x, 0.2);
    EXPECT_LT(truth.noise_y, 0.2);
    EXPECT_NEAR(rms_x, truth.rms_x, truth.noise_x + 0.01) << stats;
    EXPECT_NEAR(rms_y, truth.rms_y, truth.noise_y + 0.01) << stats;

    // The PHD2 log: a row a cycle, and its pulses are the relay closures, in order.
    const std::string guide_path = (dir / "guide.txt").string();
    run_tool(dir, "phd2 '" + log_path + "' -o '" + guide_path + "'", status);
    ASSERT_EQ(status, 0);
    const Phd2Section s = read_phd2_guiding_section(read_text(guide_path));
    ASSERT_EQ(s.rows.size(), log.size());
    // The guide rates of the run's correction speeds (the defaults, 1.00 pixel and line a
    // second), from the astrivel.cfg beside the log.
    EXPECT_NE(std::find(s.header.begin(), s.header.end(),
                        "Mount = KV-9 relays, connected, guiding enabled, xAngle = 0.0, "
                        "xRate = 1.000, yAngle = 90.0, yRate = 1.164"),
              s.header.end());
    std::vector<LoggedClosure> pulses;
    for (size_t i = 0; i < s.rows.size(); ++i) {
        const std::vector<std::string>& row = s.rows[i];
        ASSERT_EQ(row.size(), 18u) << i;
        EXPECT_EQ(row[0], std::to_string(i + 1));
        EXPECT_EQ(row[2], "Mount");
        const struct { int duration, direction; } axes[] = {{9, 10}, {11, 12}};
        for (const auto& axis : axes) {
            const int ms = std::atoi(row[axis.duration].c_str());
            if (ms == 0) {
                EXPECT_EQ(row[axis.direction], "") << i;
                continue;
            }
            const std::string& d = row[axis.direction];
            const char* relay = d == "W"   ? "X-"
                                : d == "E" ? "X+"
                                : d == "S" ? "Y-"
                                : d == "N" ? "Y+"
                                           : "?";
            pulses.push_back({.relay = relay, .length_ms = ms});
        }
    }
    std::vector<LoggedClosure> closures;
    for (const LoggedClosure& c : read_relay_log(sim.dir + "/relays.txt")) {
        if (c.relay != "LOST") {
            closures.push_back(c);
        }
    }
    ASSERT_EQ(pulses.size(), closures.size()) << read_text(sim.dir + "/relays.txt");
    ASSERT_GT(pulses.size(), 10u);
    for (size_t i = 0; i < pulses.size(); ++i) {
        EXPECT_EQ(pulses[i].relay, closures[i].relay) << i;
        EXPECT_EQ(pulses[i].length_ms, closures[i].length_ms) << i;
    }
    // Esc left the run for the menu bar.
    EXPECT_NE(read_text(dir / "menu.txt").find("Tracking   Quit"), std::string::npos);
}

} // namespace

namespace {

// The true pointing along x over time, from the simulator's log.
std::vector<std::pair<double, double>> pointing_x(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::getline(in, line);
    std::vector<std::pair<double, double>> out;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        double t, xa, ya, xp, yl;
        std::string event;
        if (f >> t >> event >> xa >> ya >> xp >> yl && event == "exposure") {
            out.push_back({t, xp});
        }
    }
    return out;
}

TEST(ScanningProgram, TheStarSweepsWithTheDesiredXUntilEsc) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(KV9SIM_BIN,
                          {"--rate", "1", "--seed", "4", "--jitter", "0.2", "--drift-x", "0",
                           "--drift-y", "0", "--periodic-error", "0", "--guide-rate", "5",
                           "--relay-log", "DIR/relays.txt", "--pointing-log", "DIR/pointing.txt"}))
        << sim.error;
    const auto dir = make_run_directory("scanning");
    const std::map<std::string, std::string> env = {{"ASTRIVEL_COM1", sim.link_path}};
    ASSERT_EQ(run_program(dir, "key Enter\ntext q\n", env).exit_code, 0);
    // Scanning between pixels 80 and 92 (the guide star lies near 86) in 30 s there and back,
    // with correction speeds that match the mount's 5 arcsec/s (5 pixels, 4.3 lines).
    std::string config = read_text(dir / "astrivel.cfg");
    const std::vector<std::pair<std::string, std::string>> changes = {
        {"Mode", "1"},       {"X_Min", "80"},     {"X_Max", "92"},
        {"Y_Center", "74"},  {"Period", "30"},    {"X+_Speed", "500"},
        {"X-_Speed", "500"}, {"Y+_Speed", "430"}, {"Y-_Speed", "430"}};
    for (const auto& [key, value] : changes) {
        const size_t at = config.find("\n" + key + " = ");
        ASSERT_NE(at, std::string::npos) << key;
        config.replace(at + 1, config.find('\n', at + 1) - at - 1, key + " = " + value);
    }
    std::ofstream(dir / "astrivel.cfg") << config;
    const ProgramRun run = run_program_with_timed_keys(dir,
                                                       {{0, "text t"},
                                                        {0, "text g"},
                                                        {0, "key Enter"},
                                                        {20000, "busy dump scanning.txt"},
                                                        {45000, "busy text \\e"},
                                                        {0, "dump ended.txt"},
                                                        {0, "text x"},
                                                        {0, "text q"},
                                                        {0, "text y"}},
                                                       env, 150);
    ASSERT_FALSE(run.timed_out) << run.errors;
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    sim.stop();
    const std::string scanning = read_text(dir / "scanning.txt");
    EXPECT_NE(scanning.find("Desired Position:"), std::string::npos) << scanning;
    EXPECT_NE(scanning.find("RMS Error:"), std::string::npos);
    EXPECT_NE(read_text(dir / "ended.txt").find("Tracking complete."), std::string::npos)
        << read_text(dir / "ended.txt");
    // The star is moved to and fro: the pointing spans most of the 12-pixel sweep and turns
    // about every 15 s.
    const auto points = pointing_x(read_text(sim.dir + "/pointing.txt"));
    ASSERT_GT(points.size(), 20u);
    double low = 1e9, high = -1e9;
    for (const auto& [t, x] : points) {
        low = std::min(low, x);
        high = std::max(high, x);
    }
    EXPECT_GT(high - low, 9.0);
    EXPECT_LT(high - low, 14.0);
    int x_plus = 0, x_minus = 0;
    for (const LoggedClosure& c : read_relay_log(sim.dir + "/relays.txt")) {
        x_plus += c.relay == "X+" ? 1 : 0;
        x_minus += c.relay == "X-" ? 1 : 0;
    }
    EXPECT_GT(x_plus, 3);
    EXPECT_GT(x_minus, 3);
}

} // namespace
