// TCP sockets for a server polled from the main loop: a listener and its connections, all
// non-blocking, so that a call never waits on the network. Descriptors are plain ints; -1
// is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Listens on address (a dotted IPv4 address, "localhost" for 127.0.0.1) and port (0: one
// the system chooses). The descriptor, or -1 with why in error.
int tcp_listen(const std::string& address, uint16_t port, std::string& error);
// The port a socket is bound to (a listener on port 0 learns its own here); 0 when unknown.
uint16_t tcp_local_port(int fd);
// A waiting connection, non-blocking; -1 when none waits. peer receives "address:port".
int tcp_accept(int listener, std::string& peer);
// Reads what has arrived, up to size bytes: the count, 0 when nothing waits, -1 when the
// peer closed the connection or it failed.
long tcp_read(int fd, char* buffer, std::size_t size);
// Writes what the connection takes now: the count (0 when its buffer is full), -1 when the
// connection failed. Never raises SIGPIPE.
long tcp_write(int fd, const char* data, std::size_t size);
void tcp_close(int fd);

// This host's name, as a peer would see it announced.
std::string tcp_host_name();

// A client connection (tests and tools): connected before it returns, then non-blocking.
int tcp_connect(const std::string& address, uint16_t port, std::string& error);
