// The guiding server's connections: the listener and its clients, polled without waiting.
// Each client's input is cut into lines; its output is queued and written as the client
// takes it. A client whose queue would pass OUTPUT_LIMIT (one that never reads), whose line
// passes LINE_LIMIT, or that goes past CLIENT_LIMIT, is closed: the program never waits for
// one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr std::size_t LINE_LIMIT = 64 * 1024;
inline constexpr std::size_t OUTPUT_LIMIT = 1024 * 1024;
inline constexpr std::size_t CLIENT_LIMIT = 128;

struct ServerClient {
    int fd = -1;
    int id = 0; // counts from 1 over the server's life
    std::string peer;
    std::string input;        // bytes of a line not yet complete
    std::string output;       // bytes not yet taken by the client
    bool input_ended = false; // the client sent all it will: answered, then closed
    bool closing = false;
};

struct ServerConnections {
    int listener = -1;
    uint16_t port = 0;
    int next_id = 1;
    std::vector<ServerClient> clients;
};

// One complete line a client sent, without its line end.
struct ClientLine {
    int client = 0;
    std::string text;
};

// What a poll saw: clients that came and went (by id) and the lines that arrived.
struct ConnectionEvents {
    std::vector<int> connected;
    std::vector<int> disconnected;
    std::vector<ClientLine> lines;
};

// Opens the listener. False with why in error.
bool open_connections(ServerConnections& c, const std::string& address, uint16_t port,
                      std::string& error);
// Closes every client and the listener.
void close_connections(ServerConnections& c);
// Accepts, reads and writes what is ready now, without waiting.
ConnectionEvents poll_connections(ServerConnections& c);
// Queues a line (a line end is added) for one client, or for every client.
void send_line(ServerConnections& c, int client, const std::string& line);
void send_to_all(ServerConnections& c, const std::string& line);
// Writes what the clients take now; closes those that failed or went past their limits,
// and those that ended their input once everything queued for them is written.
void flush_connections(ServerConnections& c, std::vector<int>* disconnected = nullptr);
const ServerClient* find_client(const ServerConnections& c, int client);
