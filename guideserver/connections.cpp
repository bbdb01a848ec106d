/*
 * Runs the server's sockets without blocking: takes new clients, turns their bytes into lines, and
 * sends queued text as far as the sockets accept it. poll_connections accepts, reads and writes,
 * then returns what it saw; the caller queues its answers with send_line or send_to_all, and
 * flush_connections sends them. A client to be dropped is first marked closing, and drop_closing
 * later closes its socket and erases it, so loops over the client list are not disturbed. Between
 * calls a client is known by its id, not by its place in the list.
 */
#include "guideserver/connections.h"

#include "platform/tcp_socket.h"

#include <algorithm>

namespace {

constexpr std::size_t READ_CHUNK = 4096;
// At most this much is read from one client in one poll, so that one fast sender cannot
// hold the loop.
constexpr std::size_t READ_PER_POLL = 64 * 1024;

ServerClient* client_by_id(ServerConnections& c, int id) {
    for (ServerClient& client : c.clients) {
        if (client.id == id) {
            return &client;
        }
    }
    return nullptr;
}

// Takes waiting connections until tcp_accept gives a negative result. Ids come from next_id, so a
// later client does not inherit the id of one that left.
void accept_waiting(ServerConnections& c, ConnectionEvents& events) {
    for (;;) {
        std::string peer;
        const int fd = tcp_accept(c.listener, peer);
        if (fd < 0) {
            return;
        }
        if (c.clients.size() >= CLIENT_LIMIT) {
            tcp_close(fd); // no room: refused by closing at once
            continue;
        }
        ServerClient client;
        client.fd = fd;
        client.id = c.next_id++;
        client.peer = peer;
        c.clients.push_back(std::move(client));
        events.connected.push_back(c.clients.back().id);
    }
}

// Cuts complete lines out of the client's input; false when a line is too long.
bool take_lines(ServerClient& client, ConnectionEvents& events) {
    // For the input "a\r\n\nb" this yields the line "a", skips the empty one and leaves "b" for
    // the next read.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = client.input.find('\n', start);
        if (end == std::string::npos) {
            break;
        }
        std::string line = client.input.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!line.empty()) {
            events.lines.push_back({client.id, std::move(line)});
        }
        start = end + 1;
    }
    client.input.erase(0, start);
    // Measured after the complete lines are removed, so many short lines together do not count
    // against the limit.
    return client.input.size() <= LINE_LIMIT;
}

void read_client(ServerClient& client, ConnectionEvents& events) {
    char buffer[READ_CHUNK];
    std::size_t taken = 0;
    while (taken < READ_PER_POLL && !client.closing && !client.input_ended) {
        const long n = tcp_read(client.fd, buffer, sizeof buffer);
        if (n < 0) {
            // Its end (or its half-close, as a one-shot script's): the lines it sent are
            // answered first; a client that has gone entirely fails the write.
            client.input_ended = true;
            return;
        }
        if (n == 0) {
            return;
        }
        client.input.append(buffer, static_cast<std::size_t>(n));
        taken += static_cast<std::size_t>(n);
        // Lines cut before the over-long rest are still in events, though the client is gone from
        // the list when poll_connections returns.
        if (!take_lines(client, events)) {
            client.closing = true;
        }
    }
}

void write_client(ServerClient& client) {
    while (!client.output.empty() && !client.closing) {
        const long n = tcp_write(client.fd, client.output.data(), client.output.size());
        if (n < 0) {
            client.closing = true;
            return;
        }
        if (n == 0) {
            return;
        }
        // A partial write keeps the rest: of 10 bytes with 4 taken, 6 wait for the next call.
        client.output.erase(0, static_cast<std::size_t>(n));
    }
}

void queue_line(ServerClient& client, const std::string& line) {
    if (client.closing) {
        return;
    }
    // The 1 is the line end. A line that does not fit is left out whole, and the erasing is left
    // to drop_closing because send_to_all may still be walking the list.
    if (client.output.size() + line.size() + 1 > OUTPUT_LIMIT) {
        client.closing = true; // it has not read for too long
        return;
    }
    client.output += line;
    client.output += '\n';
}

// answered is false in a poll, whose lines have no replies yet: a client that ended its input
// would otherwise be closed, its queue empty, before its answer is written.
void drop_closing(ServerConnections& c, std::vector<int>* disconnected, bool answered) {
    for (ServerClient& client : c.clients) {
        if (answered && client.input_ended && client.output.empty()) {
            client.closing = true;
        }
        if (client.closing) {
            tcp_close(client.fd);
            if (disconnected != nullptr) {
                disconnected->push_back(client.id);
            }
        }
    }
    std::erase_if(c.clients, [](const ServerClient& client) { return client.closing; });
}

} // namespace

bool open_connections(ServerConnections& c, const std::string& address, uint16_t port,
                      std::string& error) {
    // Whatever was open before goes first, so a second call does not leave the old sockets behind.
    close_connections(c);
    c.listener = tcp_listen(address, port, error);
    if (c.listener < 0) {
        return false;
    }
    c.port = tcp_local_port(c.listener);
    return true;
}

void close_connections(ServerConnections& c) {
    for (ServerClient& client : c.clients) {
        tcp_close(client.fd);
    }
    c.clients.clear();
    tcp_close(c.listener);
    c.listener = -1;
}

ConnectionEvents poll_connections(ServerConnections& c) {
    ConnectionEvents events;
    if (c.listener < 0) {
        return events;
    }
    accept_waiting(c, events);
    for (ServerClient& client : c.clients) {
        read_client(client, events);
        write_client(client);
    }
    drop_closing(c, &events.disconnected, false);
    return events;
}

void send_line(ServerConnections& c, int client, const std::string& line) {
    ServerClient* target = client_by_id(c, client);
    if (target != nullptr) {
        queue_line(*target, line);
    }
}

void send_to_all(ServerConnections& c, const std::string& line) {
    for (ServerClient& client : c.clients) {
        queue_line(client, line);
    }
}

void flush_connections(ServerConnections& c, std::vector<int>* disconnected) {
    for (ServerClient& client : c.clients) {
        write_client(client);
    }
    drop_closing(c, disconnected, true);
}

const ServerClient* find_client(const ServerConnections& c, int client) {
    for (const ServerClient& k : c.clients) {
        if (k.id == client) {
            return &k;
        }
    }
    return nullptr;
}
