#include "sim/logs.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace kv9sim {

namespace {

std::FILE* open_log(const std::string& path, const char* header, std::string& error) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::fputs(header, f);
    std::fflush(f);
    return f;
}

void write_frame(SimLogs& logs, const std::vector<uint8_t>& frame) {
    if (logs.frames_dir.empty())
        return;
    std::string path = logs.frames_dir + "/" + frame_file_name(++logs.frames_written);
    std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    bool ok = f && std::fwrite(frame.data(), 1, frame.size(), f) == frame.size();
    if (f && std::fclose(f) != 0)
        ok = false;
    // Renamed into place, so that a reader never sees half a frame.
    if (!ok || std::rename(temp.c_str(), path.c_str()) != 0)
        std::fprintf(stderr, "kv9sim: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
}

double seconds(int64_t t_us) { return double(t_us) / 1e6; }

} // namespace

const char* relay_name(int relay) {
    switch (relay) {
    case RELAY_X_PLUS: return "X+";
    case RELAY_X_MINUS: return "X-";
    case RELAY_Y_PLUS: return "Y+";
    case RELAY_Y_MINUS: return "Y-";
    default: return "LOST";
    }
}

std::string frame_file_name(int number) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%04d.raw", number);
    return name;
}

bool open_logs(SimLogs& logs, const SimOptions& o, std::string& error) {
    logs.arcsec_per_pixel = o.sky.arcsec_per_pixel;
    logs.trace = o.trace;
    logs.frames_dir = o.frames_dir;
    if (!o.frames_dir.empty() && mkdir(o.frames_dir.c_str(), 0777) != 0 && errno != EEXIST) {
        error = o.frames_dir + ": " + std::strerror(errno);
        return false;
    }
    if (!o.relay_log.empty() &&
        !(logs.relay = open_log(o.relay_log, "relay\tstart_s\tlength_ms\n", error)))
        return false;
    if (!o.pointing_log.empty() &&
        !(logs.pointing = open_log(
              o.pointing_log, "time_s\tevent\tx_arcsec\ty_arcsec\tx_pixels\ty_lines\n", error)))
        return false;
    if (!o.request_log.empty() && !(logs.requests = open_log(o.request_log, "", error)))
        return false;
    return true;
}

void close_logs(SimLogs& logs) {
    if (logs.requests && !logs.request_bytes.empty())
        std::fprintf(logs.requests, "%s\n", logs.request_bytes.c_str());
    logs.request_bytes.clear();
    for (std::FILE** f : {&logs.relay, &logs.pointing, &logs.requests}) {
        if (*f)
            std::fclose(*f);
        *f = nullptr;
    }
}

void log_sent_bytes(SimLogs& logs, const uint8_t* bytes, size_t count, int baud) {
    if (!logs.requests || count == 0)
        return;
    if (baud != logs.request_baud) {
        if (!logs.request_bytes.empty())
            std::fprintf(logs.requests, "%s\n", logs.request_bytes.c_str());
        logs.request_bytes.clear();
        std::fprintf(logs.requests, "rate %d\n", baud);
        logs.request_baud = baud;
    }
    for (size_t i = 0; i < count; ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%s%02X", logs.request_bytes.empty() ? "" : " ", bytes[i]);
        logs.request_bytes += hex;
        // One time for every byte: the parser never takes them for a packet abandoned.
        if (parser_feed(logs.request_parser, bytes[i], 0)) {
            std::fprintf(logs.requests, "%s\n", logs.request_bytes.c_str());
            logs.request_bytes.clear();
        }
    }
    std::fflush(logs.requests);
}

void write_pointing(SimLogs& logs, const PointingRecord& r) {
    if (!logs.pointing)
        return;
    std::fprintf(logs.pointing, "%.6f\t%s\t%.4f\t%.4f\t%.4f\t%.4f\n", seconds(r.t_us),
                 r.event.c_str(), r.pointing.x_arcsec, r.pointing.y_arcsec,
                 r.pointing.x_arcsec / logs.arcsec_per_pixel,
                 r.pointing.y_arcsec / (logs.arcsec_per_pixel * PIXEL_ASPECT));
    std::fflush(logs.pointing);
}

void write_events(SimLogs& logs, CameraEvents& events) {
    for (const std::vector<uint8_t>& frame : events.delivered_frames)
        write_frame(logs, frame);
    if (logs.relay) {
        for (const RelayClosure& c : events.closures)
            std::fprintf(logs.relay, "%s\t%.6f\t%lld\n", relay_name(c.relay), seconds(c.start_us),
                         (long long)((c.length_us + 500) / 1000));
        if (!events.closures.empty())
            std::fflush(logs.relay);
    }
    for (const PointingRecord& r : events.pointing)
        write_pointing(logs, r);
    if (logs.trace)
        for (const std::string& line : events.trace)
            std::fprintf(stderr, "kv9sim: %s\n", line.c_str());
    events.delivered_frames.clear();
    events.closures.clear();
    events.pointing.clear();
    events.trace.clear();
}

} // namespace kv9sim
