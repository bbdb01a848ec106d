// The simulator's end of the line: a pseudo-terminal whose slave the program opens as its
// serial port. The simulator keeps the slave open itself, so that the master never reports a
// hang-up while the program reopens the port, and watches the slave for the program's closes:
// after each one it clears the exclusive-use flag (which a pseudo-terminal, unlike a real port,
// keeps after the last close) and drops the bytes the program did not read, as a real port
// loses what arrives while it is closed.
#pragma once

#include <string>

namespace kv9sim {

struct PtyLink {
    int master = -1;
    int slave = -1;
    int watch = -1; // inotify descriptor watching the slave
    std::string slave_path;
    std::string link_path;
};

bool pty_open(PtyLink& link, const std::string& link_path, std::string& error);
void pty_close(PtyLink& link);

// The rate the program set on the line (0 when it is not a standard rate or hung up).
int pty_line_baud(const PtyLink& link);

// Reads the watch's events; after a close of the slave by the program, resets the slave as
// described above.
void pty_handle_watch(PtyLink& link);

// Clears the exclusive-use flag the program may have set when it opened the port. Done after
// each read of the program's bytes too: a program that closes and at once reopens its port
// (as it does on every rate change) could otherwise be refused before the close is seen.
void pty_allow_reopen(const PtyLink& link);

} // namespace kv9sim
