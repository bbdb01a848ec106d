#include "program_run.h"
#include "tests/test_directory.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iterator>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

std::filesystem::path make_run_directory(const std::string& name) {
    auto dir = test_temp_directory() / ("astrivel-run-" + std::to_string(getpid()) + "-" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

std::string read_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

StartedProgram start_program(const std::filesystem::path& dir, const std::string& script,
                             const std::map<std::string, std::string>& environment, RunAs user,
                             const std::vector<std::string>& arguments) {
    const auto script_path = dir / "keys.txt";
    std::ofstream(script_path) << script;
    const auto out_path = dir / "stdout.txt";
    const auto err_path = dir / "stderr.txt";

    const pid_t child = fork();
    if (child == 0) {
        if (user.gid != static_cast<gid_t>(-1) &&
            (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0)) {
            _exit(126);
        }
        if (user.uid != static_cast<uid_t>(-1) && setuid(user.uid) != 0) {
            _exit(126);
        }
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        // An interrupt or quit that the tests ignore (run as a background job) is not passed
        // on: the program starts as from a terminal.
        signal(SIGINT, SIG_DFL);
        signal(SIGQUIT, SIG_DFL);
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        setenv("ASTRIVEL_DISPLAY", "headless", 1);
        setenv("ASTRIVEL_KEYS", script_path.c_str(), 1);
        setenv("ASTRIVEL_DUMP", (dir / "screen.txt").c_str(), 1);
        // No camera unless the test gives one.
        setenv("ASTRIVEL_COM1", (dir / "no-such-port").c_str(), 1);
        setenv("ASTRIVEL_COM2", (dir / "no-such-port").c_str(), 1);
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char*> argv = {const_cast<char*>(ASTRIVEL_BIN)};
        for (const std::string& a : arguments) {
            argv.push_back(const_cast<char*>(a.c_str()));
        }
        argv.push_back(nullptr);
        execv(ASTRIVEL_BIN, argv.data());
        _exit(127);
    }
    return {child, dir};
}

ProgramRun finish_program(const StartedProgram& started, int timeout_s) {
    ProgramRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_s);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(started.pid, &status, WNOHANG);
        if (done == started.pid)
            break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(started.pid, SIGKILL);
            waitpid(started.pid, &status, 0);
            run.timed_out = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (WIFEXITED(status))
        run.exit_code = WEXITSTATUS(status);
    run.output = read_text(started.dir / "stdout.txt");
    run.errors = read_text(started.dir / "stderr.txt");
    return run;
}

ProgramRun run_program(const std::filesystem::path& dir, const std::string& script,
                       const std::map<std::string, std::string>& environment, int timeout_s,
                       const std::vector<std::string>& arguments) {
    return finish_program(start_program(dir, script, environment, {}, arguments), timeout_s);
}
