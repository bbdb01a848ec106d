#include "camera_sim_process.h"
#include "tests/test_directory.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int READY_TIMEOUT_MS = 10000;

} // namespace

std::vector<LoggedClosure> read_relay_log(const std::string& path) {
    std::ifstream in(path);
    std::string header;
    std::getline(in, header);
    std::vector<LoggedClosure> out;
    LoggedClosure c;
    while (in >> c.relay >> c.start_s >> c.length_ms) {
        out.push_back(c);
    }
    return out;
}

bool SimProcess::start(const std::string& sim_path, const std::vector<std::string>& args) {
    std::string tmpl = (test_temp_directory() / "kv9sim-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    dir = tmpl;
    link_path = dir + "/camera";
    sim_path_kept = sim_path;
    args_kept = args;
    return spawn();
}

bool SimProcess::start_again() {
    stop();
    return spawn();
}

bool SimProcess::spawn() {
    const std::string& sim_path = sim_path_kept;
    const std::vector<std::string>& args = args_kept;
    int err_pipe[2];
    if (pipe(err_pipe) != 0) {
        error = std::strerror(errno);
        return false;
    }
    std::vector<std::string> argv_text = {sim_path, "--link", link_path};
    for (const std::string& a : args) {
        argv_text.push_back(a.find("DIR/") == 0 ? dir + a.substr(3) : a);
    }
    std::vector<char*> argv;
    for (std::string& a : argv_text) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    pid = fork();
    if (pid == 0) {
        // A test process that dies without stopping the simulator (a crash, an exit inside a
        // test) takes it along, so that no simulator holds the test's output open.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) {
            _exit(127);
        }
        dup2(err_pipe[1], STDERR_FILENO);
        close(err_pipe[0]);
        close(err_pipe[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(err_pipe[1]);
    std::string seen;
    const std::string ready = "kv9sim: ready";
    bool ok = false;
    for (int waited_ms = 0; waited_ms < READY_TIMEOUT_MS;) {
        pollfd p = {err_pipe[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            waited_ms += 100;
            continue;
        }
        char buf[512];
        const ssize_t n = read(err_pipe[0], buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        seen.append(buf, static_cast<size_t>(n));
        if (seen.find(ready) != std::string::npos) {
            ok = true;
            break;
        }
    }
    if (!ok) {
        error = "no ready line; stderr: " + seen;
        close(err_pipe[0]);
        stop();
        return false;
    }
    // Whatever the simulator writes from now on is drained, so that a full pipe never holds
    // it up; the thread ends when the simulator does.
    std::thread([fd = err_pipe[0]] {
        char buf[512];
        while (read(fd, buf, sizeof buf) > 0) {
        }
        close(fd);
    }).detach();
    return true;
}

int SimProcess::stop() {
    if (pid <= 0) {
        return -1;
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<unsigned char> SimProcess::frame(const std::string& frames_dir, int n) const {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%04d.raw", n);
    std::ifstream in(dir + "/" + frames_dir + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

SimProcess::~SimProcess() {
    stop();
    if (!dir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
}
