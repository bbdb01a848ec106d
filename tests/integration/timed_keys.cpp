#include "tests/integration/timed_keys.h"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

ProgramRun run_program_with_timed_keys(const std::filesystem::path& dir,
                                       const std::vector<KeyLineAfter>& lines,
                                       const std::map<std::string, std::string>& environment,
                                       int timeout_s) {
    const std::string fifo = (dir / "keys.pipe").string();
    mkfifo(fifo.c_str(), 0600);
    std::thread writer([&] {
        int fd = -1;
        for (int i = 0; i < 1000 && fd < 0; ++i) {
            fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (fd < 0) {
            return;
        }
        for (const KeyLineAfter& l : lines) {
            std::this_thread::sleep_for(std::chrono::milliseconds(l.delay_ms));
            const std::string text = l.line + "\n";
            if (write(fd, text.data(), text.size()) < 0) {
                break;
            }
        }
        close(fd);
    });
    std::map<std::string, std::string> env = environment;
    env["ASTRIVEL_KEYS"] = fifo;
    const ProgramRun run = run_program(dir, "", env, timeout_s);
    writer.join();
    return run;
}
