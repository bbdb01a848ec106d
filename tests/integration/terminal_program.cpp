#include "terminal_program.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr char ESC = '\x1b';

// Complete when it ends in a final byte (a CSI sequence) or has its second byte (others).
bool sequence_complete(const std::string& s) {
    if (s.size() < 2) {
        return false;
    }
    if (s[1] != '[') {
        return true;
    }
    const char last = s.back();
    return s.size() > 2 && last >= 0x40 && last <= 0x7E;
}

size_t utf8_length(unsigned char lead) {
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

void TerminalScreen::clear() { cells.assign(ROWS * COLUMNS, " "); }

void TerminalScreen::put(const std::string& character) {
    if (row >= 0 && row < ROWS && column >= 0 && column < COLUMNS) {
        cells[static_cast<size_t>(row * COLUMNS + column)] = character;
    }
    ++column;
}

void TerminalScreen::control(const std::string& s) {
    if (s[1] != '[') {
        return;
    }
    const char final = s.back();
    const std::string params = s.substr(2, s.size() - 3);
    if (final == 'H') {
        int r = 1;
        int c = 1;
        std::sscanf(params.c_str(), "%d;%d", &r, &c);
        row = r - 1;
        column = c - 1;
    } else if (final == 'J' && params == "2") {
        clear();
    } else if ((final == 'h' || final == 'l') && params == "?1049") {
        alternate = final == 'h';
        clear();
    } else if ((final == 'h' || final == 'l') && params == "?25") {
        cursor_shown = final == 'h';
    }
}

void TerminalScreen::feed(const std::string& bytes) {
    for (char ch : bytes) {
        if (!pending.empty()) {
            pending += ch;
            if (pending[0] == ESC ? sequence_complete(pending)
                                  : pending.size() == utf8_length(pending[0])) {
                const std::string done = pending;
                pending.clear();
                done[0] == ESC ? control(done) : put(done);
            }
            continue;
        }
        const auto c = static_cast<unsigned char>(ch);
        if (ch == ESC || c >= 0xC0) {
            pending = ch;
        } else if (ch == '\r') {
            column = 0;
        } else if (ch == '\n') {
            ++row;
        } else if (c >= 0x20 && c < 0x80) {
            put(std::string(1, ch));
        }
    }
}

std::string TerminalScreen::row_text(int r) const {
    std::string text;
    for (int c = 0; c < COLUMNS; ++c) {
        text += cells[static_cast<size_t>(r * COLUMNS + c)];
    }
    return text;
}

bool TerminalScreen::shows(const std::string& text) const {
    for (int r = 0; r < ROWS; ++r) {
        if (row_text(r).find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TerminalProgram::~TerminalProgram() {
    if (shell > 0) {
        kill(program, SIGKILL);
        kill(shell, SIGKILL);
        waitpid(shell, nullptr, 0);
    }
    // With both gone the terminal has no other holder, and the reader's read ends.
    if (reader.joinable()) {
        reader.join();
    }
    if (master >= 0) {
        close(master);
    }
}

bool TerminalProgram::start(const std::filesystem::path& dir,
                            const std::map<std::string, std::string>& environment) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        return false;
    }
    const std::string slave_path = ptsname(master);
    winsize size{};
    size.ws_row = TerminalScreen::ROWS;
    size.ws_col = TerminalScreen::COLUMNS;
    ioctl(master, TIOCSWINSZ, &size);

    // Everything the children need is made before the fork.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        env[entry.substr(0, eq)] = eq == std::string::npos ? "" : entry.substr(eq + 1);
    }
    env["ASTRIVEL_DISPLAY"] = "terminal";
    env["ASTRIVEL_COM1"] = (dir / "no-such-port").string();
    env["ASTRIVEL_COM2"] = (dir / "no-such-port").string();
    env["TERM"] = "xterm-256color";
    env.erase("ASTRIVEL_KEYS");
    for (const auto& [name, value] : environment) {
        env[name] = value;
    }
    std::vector<std::string> env_text;
    for (const auto& [name, value] : env) {
        env_text.push_back(name + "=" + value);
    }
    std::vector<char*> envp;
    for (std::string& e : env_text) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    const std::string dir_text = dir.string();
    int pid_pipe[2];
    if (pipe(pid_pipe) != 0) {
        return false;
    }

    shell = fork();
    if (shell == 0) {
        // The stand-in shell: a session with the pseudo-terminal as its terminal, the
        // program as its foreground job. It goes with the test process; the program then
        // gets the terminal's hang-up.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        setsid();
        const int slave = open(slave_path.c_str(), O_RDWR);
        if (slave < 0 || ioctl(slave, TIOCSCTTY, 0) != 0) {
            _exit(126);
        }
        int go[2];
        if (pipe(go) != 0) {
            _exit(126);
        }
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            char c = 0;
            if (read(go[0], &c, 1) != 1 || chdir(dir_text.c_str()) != 0) {
                _exit(126);
            }
            dup2(slave, 0);
            dup2(slave, 1);
            dup2(slave, 2);
            execle(ASTRIVEL_BIN, ASTRIVEL_BIN, static_cast<char*>(nullptr), envp.data());
            _exit(127);
        }
        setpgid(job, job);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(slave, job);
        if (write(go[1], "g", 1) != 1 || write(pid_pipe[1], &job, sizeof job) != sizeof job) {
            _exit(126);
        }
        int status = 0;
        while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    close(pid_pipe[1]);
    const bool got_pid = read(pid_pipe[0], &program, sizeof program) == sizeof program;
    close(pid_pipe[0]);
    if (!got_pid) {
        return false;
    }
    reader = std::thread([this] { read_output(); });
    return true;
}

void TerminalProgram::read_output() {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            break; // the last holder of the terminal closed it
        }
        std::lock_guard<std::mutex> guard(lock);
        written.append(buffer, static_cast<size_t>(n));
        shown.feed(std::string(buffer, static_cast<size_t>(n)));
        changed.notify_all();
    }
}

bool TerminalProgram::wait_until(const std::function<bool(const TerminalScreen&)>& test,
                                 int timeout_ms) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                            [&] { return test(shown); });
}

bool TerminalProgram::wait_for_text(const std::string& text, int timeout_ms) {
    return wait_until([&](const TerminalScreen& s) { return s.shows(text); }, timeout_ms);
}

bool TerminalProgram::wait_for_output(const std::string& bytes, int timeout_ms) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::milliseconds(timeout_ms),
                            [&] { return written.find(bytes) != std::string::npos; });
}

std::string TerminalProgram::output() {
    std::lock_guard<std::mutex> guard(lock);
    return written;
}

TerminalScreen TerminalProgram::screen() {
    std::lock_guard<std::mutex> guard(lock);
    return shown;
}

void TerminalProgram::clear_screen() {
    std::lock_guard<std::mutex> guard(lock);
    shown.clear();
}

void TerminalProgram::type(const std::string& bytes) {
    if (write(master, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::perror("type");
    }
}

termios TerminalProgram::modes() const {
    termios t{};
    tcgetattr(master, &t); // a master reads and sets its slave's modes
    return t;
}

char TerminalProgram::program_state() const {
    std::ifstream in("/proc/" + std::to_string(program) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t close_paren = stat.rfind(')');
    return close_paren == std::string::npos || close_paren + 2 >= stat.size()
               ? 0
               : stat[close_paren + 2];
}

bool TerminalProgram::wait_for_state(char state, int timeout_ms) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (program_state() != state) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        // The process state has no notification to wait on: look again shortly.
        pollfd none{-1, 0, 0};
        poll(&none, 0, 10);
    }
    return true;
}

int TerminalProgram::wait_exit(int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    for (;;) {
        const pid_t done = waitpid(shell, &status, WNOHANG);
        if (done == shell) {
            shell = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return -1;
        }
        pollfd none{-1, 0, 0};
        poll(&none, 0, 10);
    }
}
