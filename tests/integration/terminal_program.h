// Runs the astrivel executable with the terminal front end on a pseudo-terminal, as a
// shell with job control runs it: the program in its own foreground process group under a
// small stand-in shell, so that it can be stopped and continued. What it writes is read as
// a terminal would show it (cursor moves, the alternate screen, UTF-8 cells).
#pragma once

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <thread>
#include <vector>

// The 80 x 25 cells a terminal shows, fed with what the program writes.
struct TerminalScreen {
    static constexpr int ROWS = 25;
    static constexpr int COLUMNS = 80;
    std::vector<std::string> cells = std::vector<std::string>(ROWS * COLUMNS, " ");
    int row = 0;
    int column = 0;
    bool alternate = false;
    bool cursor_shown = true;

    void feed(const std::string& bytes);
    void clear();
    std::string row_text(int r) const;
    bool shows(const std::string& text) const;

  private:
    std::string pending; // an escape sequence or UTF-8 character not yet complete
    void put(const std::string& character);
    void control(const std::string& sequence);
};

class TerminalProgram {
  public:
    ~TerminalProgram();
    // Starts the program in dir with ASTRIVEL_DISPLAY=terminal, no camera port and the
    // extra environment. False when the pseudo-terminal cannot be made.
    bool start(const std::filesystem::path& dir,
               const std::map<std::string, std::string>& environment = {});
    // Waits up to timeout_ms until what the terminal shows satisfies the test; false at
    // the deadline.
    bool wait_until(const std::function<bool(const TerminalScreen&)>& test, int timeout_ms);
    bool wait_for_text(const std::string& text, int timeout_ms);
    // Waits up to timeout_ms until the program has written the bytes.
    bool wait_for_output(const std::string& bytes, int timeout_ms);
    // Everything the program has written so far.
    std::string output();
    // What the terminal shows now.
    TerminalScreen screen();
    // Blanks the screen, as the shell's own output would while the program is stopped.
    void clear_screen();
    void type(const std::string& bytes);
    // The terminal's modes as the program left them.
    termios modes() const;
    // The program's process state letter (R, S, T ...), or 0 when it is gone.
    char program_state() const;
    // Waits up to timeout_ms for the program state to become the letter.
    bool wait_for_state(char state, int timeout_ms) const;
    pid_t program_pid() const { return program; }
    // Waits for the end; the program's exit code, or -1 at the deadline (then killed).
    int wait_exit(int timeout_ms);

  private:
    int master = -1;
    pid_t shell = -1;
    pid_t program = -1;
    std::thread reader;
    mutable std::mutex lock;
    std::condition_variable changed;
    std::string written;
    TerminalScreen shown;
    void read_output();
};
