// The simulator's record of what really happened: the frames it delivered, the relay
// closures and the mount's true pointing, for tests to compare with what the program did.
#pragma once

#include "sim/camera.h"
#include "sim/options.h"
#include "sim/packets.h"

#include <cstdio>
#include <string>

namespace kv9sim {

struct SimLogs {
    std::string frames_dir;
    int frames_written = 0;
    std::FILE* relay = nullptr;
    std::FILE* pointing = nullptr;
    // The request log: the program's bytes not yet ended by a whole request, the parser that
    // finds the requests in them, and the line rate last written.
    std::FILE* requests = nullptr;
    std::string request_bytes;
    PacketParser request_parser;
    int request_baud = 0;
    double arcsec_per_pixel = 1.0;
    bool trace = false;
};

// Opens the files the options name (the frames directory is created when missing).
bool open_logs(SimLogs& logs, const SimOptions& options, std::string& error);
void close_logs(SimLogs& logs);

// Writes the events out and empties them.
void write_events(SimLogs& logs, CameraEvents& events);
void write_pointing(SimLogs& logs, const PointingRecord& record);
// Logs bytes the program sent at the line rate baud: in hex, a line for each request they
// complete (with any bytes before it that make none), and "rate N" before the first bytes
// sent at a new line rate. Nothing in it depends on when the bytes came.
void log_sent_bytes(SimLogs& logs, const uint8_t* bytes, size_t count, int baud);

const char* relay_name(int relay);
std::string frame_file_name(int number); // "frame-0001.raw" for 1

} // namespace kv9sim
