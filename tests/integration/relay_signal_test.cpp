// A signal that ends the program while a relay is closed (a Move, a guiding correction):
// SIGTERM, SIGHUP (the terminal closed), SIGQUIT and SIGINT end it as Ctrl-Break does, and
// the camera's cancel opens the relay first. The simulator's relay log says how long the
// relay was really closed.
#include "camera_sim_process.h"
#include "program_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The relay is signalled this long after its closure was seen to start.
constexpr int SIGNAL_AFTER_MS = 1000;
// The closure must end this soon after the signal.
constexpr int CANCEL_WITHIN_MS = 200;

// The pointing log has its "relay-close" line as soon as the camera closes a relay: waits
// for the count-th.
bool wait_for_closure_start(const std::string& pointing_log, int timeout_s, int count) {
    const auto deadline = steady_clock::now() + std::chrono::seconds(timeout_s);
    while (steady_clock::now() < deadline) {
        const std::string log = read_text(pointing_log);
        int seen = 0;
        for (size_t at = log.find("relay-close"); at != std::string::npos;
             at = log.find("relay-close", at + 1)) {
            ++seen;
        }
        if (seen >= count) {
            return true;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    return false;
}

struct SignalledRun {
    ProgramRun run;
    std::vector<LoggedClosure> closures;
    // From the closure's start being seen to the signal; the closure started no later.
    int signalled_after_ms = 0;
};

// Runs the script against the simulator; once a relay closes (the closure-th time), sends
// the signal, and with again_after_ms the same signal once more that long after the first.
SignalledRun signal_during_closure(SimProcess& sim, const std::filesystem::path& dir,
                                   const std::string& script, int sig, int again_after_ms = -1,
                                   int closure = 1) {
    SignalledRun out;
    const StartedProgram started = start_program(dir, script, {{"ASTRIVEL_COM1", sim.link_path}});
    const bool closed = wait_for_closure_start(sim.dir + "/pointing.txt", 60, closure);
    const auto seen = steady_clock::now();
    if (closed) {
        std::this_thread::sleep_for(milliseconds(SIGNAL_AFTER_MS));
    }
    kill(started.pid, sig);
    if (again_after_ms >= 0) {
        std::this_thread::sleep_for(milliseconds(again_after_ms));
        kill(started.pid, sig);
    }
    out.signalled_after_ms = static_cast<int>(
        std::chrono::duration_cast<milliseconds>(steady_clock::now() - seen).count());
    out.run = finish_program(started, 30);
    sim.stop();
    out.closures = read_relay_log(sim.dir + "/relays.txt");
    EXPECT_TRUE(closed) << "no relay closed";
    return out;
}

// Ended as Ctrl-Break ends it: the farewell, no settings written; the exit status of the
// signal (0 for the interrupt, which is Ctrl-Break itself); the closures (one unless told),
// the last ended by the cancel.
void expect_cancelled_at_the_signal(const SignalledRun& s, const std::filesystem::path& dir,
                                    int sig, size_t closures = 1) {
    ASSERT_FALSE(s.run.timed_out) << s.run.errors;
    EXPECT_EQ(s.run.exit_code, sig == SIGINT ? 0 : 128 + sig) << s.run.errors;
    EXPECT_NE(s.run.output.find("Bye from ASTRIVEL.EXE"), std::string::npos) << s.run.output;
    EXPECT_FALSE(std::filesystem::exists(dir / "astrivel.cfg"));
    // A relay still closed when the camera stops is not in its log.
    ASSERT_EQ(s.closures.size(), closures) << "the relay was not opened";
    const LoggedClosure& last = s.closures.back();
    const int after_signal_ms = last.length_ms - s.signalled_after_ms;
    EXPECT_LE(after_signal_ms, CANCEL_WITHIN_MS)
        << last.relay << " closed " << last.length_ms << " ms, signalled after "
        << s.signalled_after_ms << " ms";
    std::printf("[ closure ended at most %d ms after %s ]\n", after_signal_ms, strsignal(sig));
}

class SignalDuringAPulse : public ::testing::TestWithParam<int> {};

TEST_P(SignalDuringAPulse, MoveTelescopeOpensTheRelayAtOnce) {
    const int sig = GetParam();
    SimProcess sim;
    ASSERT_TRUE(sim.start(KV9SIM_BIN,
                          {"--relay-log", "DIR/relays.txt", "--pointing-log", "DIR/pointing.txt"}))
        << sim.error;
    const auto dir = make_run_directory(std::string("signal_move_") + sigabbrev_np(sig));
    // Tracking, Move: Y-, 10 s, 1 cycle.
    const SignalledRun s = signal_during_closure(
        sim, dir, "key Enter\ntext t\ntext m\nkey Right Right Right\ntext \\t10\\t1\\r\n", sig);
    expect_cancelled_at_the_signal(s, dir, sig);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(s.closures[0].relay, "Y-");
}

// Closing the terminal window hangs up twice: the shell passes its own hang-up on to the
// program, and the system sends another as the shell ends. The second is not a reason to
// end before the relay is open.
TEST(TerminalClosedDuringAPulse, TwoHangUpsEndTheProgramAsOne) {
    SimProcess sim;
    ASSERT_TRUE(sim.start(KV9SIM_BIN,
                          {"--relay-log", "DIR/relays.txt", "--pointing-log", "DIR/pointing.txt"}))
        << sim.error;
    const auto dir = make_run_directory("signal_move_hup_twice");
    const SignalledRun s = signal_during_closure(
        sim, dir, "key Enter\ntext t\ntext m\nkey Right Right Right\ntext \\t10\\t1\\r\n", SIGHUP,
        1);
    expect_cancelled_at_the_signal(s, dir, SIGHUP);
}

TEST_P(SignalDuringAPulse, GuidingCorrectionOpensTheRelayAtOnce) {
    const int sig = GetParam();
    SimProcess sim;
    ASSERT_TRUE(sim.start(KV9SIM_BIN, {"--drift-x", "0.3", "--drift-y", "0.35", "--guide-rate",
                                       "7.5", "--seed", "4", "--relay-log", "DIR/relays.txt",
                                       "--pointing-log", "DIR/pointing.txt"}))
        << sim.error;
    const auto dir = make_run_directory(std::string("signal_correction_") + sigabbrev_np(sig));
    // Speeds far below the mount's guide rate, so that the first correction is long; then Go,
    // and Enter on the box where it is.
    const SignalledRun s = signal_during_closure(sim, dir,
                                                 "key Enter\ntext t\ntext c\n"
                                                 "text \\t0.2\\t0.2\\t0.2\\t0.2\\r\n"
                                                 "text t\ntext g\nkey Enter\n",
                                                 sig);
    expect_cancelled_at_the_signal(s, dir, sig);
    ASSERT_FALSE(HasFatalFailure());
    // The correction asked for (the tracking log's first line, written before the pulse)
    // was well beyond the signal.
    std::istringstream log(read_text(dir / "TRACKLOG.TXT"));
    std::string header, time;
    int bright = 0;
    double x = 0, y = 0, x_error = 0, y_error = 0, x_correction = 0;
    std::getline(log, header);
    ASSERT_TRUE(log >> time >> bright >> x >> y >> x_error >> y_error >> x_correction);
    EXPECT_GT(x_correction * 1000, SIGNAL_AFTER_MS + 1000);
}

TEST_P(SignalDuringAPulse, CalibrationStepOpensTheRelayAtOnce) {
    const int sig = GetParam();
    SimProcess sim;
    ASSERT_TRUE(sim.start(KV9SIM_BIN, {"--seed", "4", "--relay-log", "DIR/relays.txt",
                                       "--pointing-log", "DIR/pointing.txt"}))
        << sim.error;
    const auto dir = make_run_directory(std::string("signal_calibrate_") + sigabbrev_np(sig));
    // Tracking, Calibrate at kv9sim's 1 arcsec/s: a short trial on X+, one 8 times as long,
    // then a step of several seconds, signalled a second in.
    const SignalledRun s =
        signal_during_closure(sim, dir, "key Enter\ntext t\ntext a\n", sig, -1, 3);
    expect_cancelled_at_the_signal(s, dir, sig, 3);
    ASSERT_FALSE(HasFatalFailure());
    for (const LoggedClosure& c : s.closures) {
        EXPECT_EQ(c.relay, "X+");
    }
    EXPECT_GT(s.closures[1].length_ms, 1500); // the trial made longer
}

INSTANTIATE_TEST_SUITE_P(EndingSignals, SignalDuringAPulse,
                         ::testing::Values(SIGTERM, SIGHUP, SIGQUIT, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

} // namespace
