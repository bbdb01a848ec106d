/*
 * Wraps the IPv4 socket calls so that failures come back as return values, with the system's
 * reason in error where a socket is set up. Listening and connecting both turn their address text
 * into a sockaddr_in first, so a malformed address fails before a descriptor exists. From then on
 * the caller owns the descriptor: it passes it to the read and write calls and ends with
 * tcp_close. No state is kept here between calls.
 */
#include "platform/tcp_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool ipv4_address(const std::string& text, in_addr& out) {
    // inet_pton parses dotted numbers only and looks up no names, so "localhost" is swapped for
    // its address first; other host names fail.
    const std::string name = text == "localhost" ? "127.0.0.1" : text;
    return inet_pton(AF_INET, name.c_str(), &out) == 1;
}

bool make_non_blocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// Reads errno, so it has to run before close, which may overwrite it.
std::string system_error(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

// The socket address of an IPv4 address and a port; false with why in error.
bool ipv4_endpoint(const std::string& address, uint16_t port, sockaddr_in& where,
                   std::string& error) {
    where = {};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    if (!ipv4_address(address, where.sin_addr)) {
        error = "'" + address + "' is not an IPv4 address";
        return false;
    }
    return true;
}

} // namespace

int tcp_listen(const std::string& address, uint16_t port, std::string& error) {
    sockaddr_in where;
    if (!ipv4_endpoint(address, port, where, error)) {
        return -1;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = system_error("socket");
        return -1;
    }
    const int on = 1;
    // Lets a restarted server bind its port while old connections on it are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0) {
        error = system_error(("cannot listen on " + address + ":" + std::to_string(port)).c_str());
        close(fd);
        return -1;
    }
    if (listen(fd, SOMAXCONN) != 0) {
        error = system_error("listen");
        close(fd);
        return -1;
    }
    return fd;
}

uint16_t tcp_local_port(int fd) {
    sockaddr_in where = {};
    socklen_t size = sizeof where;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&where), &size) != 0) {
        return 0;
    }
    return ntohs(where.sin_port);
}

int tcp_accept(int listener, std::string& peer) {
    sockaddr_in from = {};
    socklen_t size = sizeof from;
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so the flags
    // are given again.
    const int fd =
        accept4(listener, reinterpret_cast<sockaddr*>(&from), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    peer = std::string(text) + ":" + std::to_string(ntohs(from.sin_port));
    const int on = 1;
    // Small writes go out at once instead of waiting for earlier data to be acknowledged.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// size must be above 0: recv returns 0 for an empty buffer too, which would read here as a closed
// connection.
long tcp_read(int fd, char* buffer, std::size_t size) {
    const ssize_t n = recv(fd, buffer, size, 0);
    if (n > 0) {
        return static_cast<long>(n);
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        return 0;
    }
    return -1;
}

long tcp_write(int fd, const char* data, std::size_t size) {
    const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
    if (n >= 0) {
        return static_cast<long>(n);
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        // An interrupted send also counts as 0 bytes taken, so the caller simply offers the same
        // data again.
        return 0;
    }
    return -1;
}

void tcp_close(int fd) {
    if (fd >= 0) {
        close(fd);
    }
}

std::string tcp_host_name() {
    char name[256] = {};
    // The last byte stays zero, so a name cut to fit is still terminated.
    if (gethostname(name, sizeof name - 1) != 0) {
        return "localhost";
    }
    return name;
}

int tcp_connect(const std::string& address, uint16_t port, std::string& error) {
    sockaddr_in where;
    if (!ipv4_endpoint(address, port, where, error)) {
        return -1;
    }
    // Left blocking so that connect waits for the outcome; non-blocking mode is set only
    // afterwards.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = system_error("socket");
        return -1;
    }
    if (connect(fd, reinterpret_cast<const sockaddr*>(&where), sizeof where) != 0 ||
        !make_non_blocking(fd)) {
        error = system_error("connect");
        close(fd);
        return -1;
    }
    return fd;
}
