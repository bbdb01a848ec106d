// Runs the camera simulator on a pseudo-terminal for a test or a benchmark: started with
// --link in a fresh temporary directory, ready once it says so, stopped with SIGTERM.
#pragma once

#include <string>
#include <vector>

// One closure in the simulator's --relay-log: the relay (X+, X-, Y+, Y-, or LOST for the
// lost-star signal), when it closed (s) and how long it stayed closed (ms).
struct LoggedClosure {
    std::string relay;
    double start_s = 0;
    int length_ms = 0;
};
// The closures of the relay log at path, in the order they ended; a relay still closed when
// the simulator stopped is not among them.
std::vector<LoggedClosure> read_relay_log(const std::string& path);

struct SimProcess {
    int pid = -1;
    std::string dir;       // the temporary directory
    std::string link_path; // the pty link inside it
    std::string error;     // why it did not start

    // Starts the simulator at sim_path with --link and the extra arguments; waits up to
    // 10 s for its ready line. False (with error set) when it does not come up.
    bool start(const std::string& sim_path, const std::vector<std::string>& args);
    // Sends SIGTERM and waits for the process; returns its exit status (-1 if not running).
    int stop();
    // Starts it again as before, on the same link path (a camera switched off and on).
    bool start_again();
    // The frame files written with --frames DIR (DIR inside dir): frame n (from 1).
    std::vector<unsigned char> frame(const std::string& frames_dir, int n) const;
    ~SimProcess();

  private:
    std::string sim_path_kept;
    std::vector<std::string> args_kept;
    bool spawn();
};
