/*
 * Runs the simulated camera on the master side of a pseudo-terminal in one single-threaded loop.
 * Bytes the program writes are converted to what the camera hears at its own rate, queued with due
 * times and fed to the parser; a complete request is answered, and the reply passes through
 * faults, rate mismatch, the outbound queue and the adapter before it is written back. Times are
 * microseconds since the start, and the loop sleeps until the earliest of them or until input
 * arrives. Signals must be blocked before the loop starts, because only its wait lets them in.
 */
#include "sim/peer.h"

#include "sim/camera.h"
#include "sim/faults.h"
#include "sim/logs.h"
#include "sim/packets.h"
#include "sim/pty_link.h"
#include "sim/uart_line.h"
#include "sim/usb_adapter.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace kv9sim {

namespace {

// Must differ from the other stream numbers, such as the sky's 1, or the faults would repeat that
// stream's random sequence.
constexpr uint64_t STREAM_FAULTS = 3;
constexpr size_t READ_CHUNK = 512;

volatile std::sig_atomic_t stop_requested = 0;

void on_stop_signal(int) { stop_requested = 1; }

// The monotonic clock keeps due times valid when the wall clock is set.
int64_t monotonic_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

struct Peer {
    // Held by reference, so the options must outlive the Peer.
    const SimOptions& options;
    PtyLink link;
    SimLogs logs;
    Camera camera;
    CameraEvents events;
    PacketParser parser;
    Random fault_random;
    int64_t epoch_us = 0;

    int camera_baud = 0;
    int next_baud = 0; // switch pending once the acknowledge is out
    // INT64_MAX means no switch is pending and drops out of the minimum in next_wake_us().
    int64_t next_baud_at_us = INT64_MAX;
    std::deque<TimedByte> inbound;  // received by the camera, waiting to be taken
    std::deque<TimedByte> outbound; // sent by the camera, waiting to be written
    UsbAdapter adapter;             // between the camera's line and the program
    // When the last burst in each direction ends. The directions have separate values, so a reply
    // does not delay the program's bytes.
    int64_t rx_line_free_us = 0;
    int64_t tx_line_free_us = 0;
    int64_t next_sample_us = 0;

    explicit Peer(const SimOptions& o)
        : options(o), camera(make_camera(o.sky, o.mount, o.seed, baud_from_rate_code(o.rate_code))),
          fault_random(random_stream(o.seed, STREAM_FAULTS)),
          camera_baud(baud_from_rate_code(o.rate_code)) {
        camera.trace = o.trace;
        adapter.latency_us = int64_t(o.adapter_latency_ms) * 1000;
    }

    int64_t now() const { return monotonic_us() - epoch_us; }

    // Takes the time of the event being handled, not the current time, so a loop that wakes late
    // still applies the switch before a byte that was due after it.
    void switch_rate_if_due(int64_t t) {
        if (next_baud && t >= next_baud_at_us) {
            camera_baud = next_baud;
            next_baud = 0;
            next_baud_at_us = INT64_MAX;
            if (options.trace)
                std::fprintf(stderr, "kv9sim: camera now at %d baud\n", camera_baud);
        }
    }

    void answer(const Request& request, int64_t t) {
        Reply reply = camera_handle(camera, request, t, events);
        std::vector<uint8_t> bytes = apply_faults(reply.bytes, options.faults, fault_random);
        int line_baud = pty_line_baud(link);
        std::vector<uint8_t> heard = receive_at_rate(bytes, camera_baud, line_baud);
        // The count is that of the bytes sent, not heard: bytes lost to a rate mismatch still
        // occupy the line.
        schedule_burst(outbound, heard, bytes.size(), camera_baud, t, tx_line_free_us,
                       options.wire_timing);
        if (reply.switch_to_baud) {
            next_baud = reply.switch_to_baud;
            // The acknowledge must leave at the old rate, so the switch waits for the end of its
            // burst. Without wire timing tx_line_free_us stays 0, which makes the switch due at t,
            // and it is done at once.
            next_baud_at_us = std::max(t, tx_line_free_us);
            if (!options.wire_timing)
                switch_rate_if_due(next_baud_at_us);
        }
    }

    // Bytes are handled at their own due times, so a late wake-up does not shift the reply.
    // Looking only at the front is enough because bursts are queued in time order.
    void take_inbound(int64_t t) {
        while (!inbound.empty() && inbound.front().due_us <= t) {
            TimedByte b = inbound.front();
            inbound.pop_front();
            switch_rate_if_due(b.due_us);
            if (auto request = parser_feed(parser, b.byte, b.due_us))
                answer(*request, b.due_us);
        }
    }

    void read_master(int64_t t) {
        uint8_t buf[READ_CHUNK];
        for (;;) {
            // The master is non-blocking, so the loop drains it and leaves when read() has nothing
            // more to give.
            ssize_t n = read(link.master, buf, sizeof buf);
            if (n <= 0)
                return;
            pty_allow_reopen(link);
            int line_baud = pty_line_baud(link);
            // Logged before the camera_off test, so the log also shows what was sent to a camera
            // that is off.
            log_sent_bytes(logs, buf, size_t(n), line_baud);
            if (options.faults.camera_off)
                continue;
            std::vector<uint8_t> sent(buf, buf + n);
            // A due switch has to come first, since the next call decodes the bytes with
            // camera_baud.
            switch_rate_if_due(t);
            std::vector<uint8_t> heard = receive_at_rate(sent, line_baud, camera_baud);
            // The program's bytes take its own line rate to cross the wire.
            schedule_burst(inbound, heard, sent.size(), line_baud ? line_baud : camera_baud, t,
                           rx_line_free_us, options.wire_timing);
        }
    }

    // The camera's bytes reach the adapter when their stop bit ends; the program sees what
    // the adapter passes on.
    void write_outbound(int64_t t) {
        std::vector<uint8_t> passed;
        while (!outbound.empty() && outbound.front().due_us <= t) {
            // Bytes go in before the adapter is advanced to t; otherwise a packet released between
            // two wake-ups would miss bytes that arrived before its release.
            adapter_receive(adapter, outbound.front().byte, outbound.front().due_us, passed);
            outbound.pop_front();
        }
        adapter_advance(adapter, t, passed);
        if (!passed.empty() && write(link.master, passed.data(), passed.size()) < 0) {
            // Nobody reading and the terminal's buffer full: the bytes are lost, as on a line.
        }
    }

    void sample_pointing(int64_t t) {
        if (options.pointing_interval_ms <= 0)
            return;
        // Catches up after a long sleep with one record per interval, stamped with the planned
        // time. With 500 ms, a wake-up at 1200000 that finds 1000000 pending writes that one
        // record and moves on to 1500000.
        while (next_sample_us <= t) {
            write_pointing(logs,
                           PointingRecord{next_sample_us,
                                          mount_pointing(camera.mount, next_sample_us), "sample"});
            next_sample_us += options.pointing_interval_ms * 1000;
        }
    }

    // Any timed work the loop does must be counted here, or the loop could sleep past it.
    // INT64_MAX means nothing is scheduled.
    int64_t next_wake_us() const {
        int64_t t = camera_next_event_us(camera);
        if (!inbound.empty())
            t = std::min(t, inbound.front().due_us);
        if (!outbound.empty())
            t = std::min(t, outbound.front().due_us);
        t = std::min(t, next_baud_at_us);
        t = std::min(t, adapter_release_us(adapter));
        if (options.pointing_interval_ms > 0)
            t = std::min(t, next_sample_us);
        return t;
    }

    int run() {
        std::string error;
        // If the logs fail, the link is never opened; pty_close() still works then because its
        // descriptors are -1 and its path is empty.
        if (!open_logs(logs, options, error) || !pty_open(link, options.link_path, error)) {
            std::fprintf(stderr, "kv9sim: %s\n", error.c_str());
            pty_close(link);
            close_logs(logs);
            return 1;
        }
        epoch_us = monotonic_us();
        std::fprintf(stderr, "kv9sim: ready %s\n", options.link_path.c_str());

        // The mask for the wait is the current one with the two stop signals let through.
        sigset_t during_wait;
        sigprocmask(SIG_SETMASK, nullptr, &during_wait);
        sigdelset(&during_wait, SIGTERM);
        sigdelset(&during_wait, SIGINT);
        while (!stop_requested) {
            int64_t t = now();
            // Requests come first because they can queue replies and change the camera's state,
            // which the steps after them then see in the same pass.
            take_inbound(t);
            camera_advance(camera, t, events);
            write_events(logs, events);
            write_outbound(t);
            sample_pointing(t);
            switch_rate_if_due(t);

            int64_t wake = next_wake_us();
            timespec timeout{};
            timespec* timeout_ptr = nullptr;
            if (wake != INT64_MAX) {
                // The clock is read again because the work above took time. An overdue event gives
                // 0, as ppoll() rejects a negative timeout; 1250000 us becomes 1 s and 250000000
                // ns. With no event the pointer stays null and the wait has no limit.
                int64_t wait = std::max<int64_t>(0, wake - now());
                timeout.tv_sec = time_t(wait / 1000000);
                timeout.tv_nsec = long(wait % 1000000) * 1000;
                timeout_ptr = &timeout;
            }
            pollfd fds[2] = {{link.master, POLLIN, 0}, {link.watch, POLLIN, 0}};
            int ready = ppoll(fds, link.watch >= 0 ? 2 : 1, timeout_ptr, &during_wait);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                std::fprintf(stderr, "kv9sim: poll: %s\n", std::strerror(errno));
                break;
            }
            if (link.watch >= 0 && (fds[1].revents & POLLIN))
                pty_handle_watch(link);
            // A fresh time is needed, since t dates from before the wait.
            if (fds[0].revents & POLLIN)
                read_master(now());
        }
        pty_close(link);
        close_logs(logs);
        return 0;
    }
};

} // namespace

// Four bytes sent at 9600 baud span 4 * 1146 = 4584 us; if three are received, they fall due 1528,
// 3056 and 4584 us after the burst begins. If none are received nothing is queued, but the line
// stays busy for the whole span.
void schedule_burst(std::deque<TimedByte>& queue, const std::vector<uint8_t>& received,
                    size_t sent_count, int baud, int64_t start_us, int64_t& line_free_us,
                    bool wire_timing) {
    if (!wire_timing) {
        for (uint8_t b : received)
            queue.push_back(TimedByte{start_us, b});
        return;
    }
    int64_t begin = std::max(start_us, line_free_us);
    int64_t span = int64_t(sent_count) * byte_time_us(baud);
    for (size_t i = 0; i < received.size(); ++i)
        queue.push_back(
            TimedByte{begin + span * int64_t(i + 1) / int64_t(received.size()), received[i]});
    if (sent_count > 0)
        line_free_us = begin + span;
}

// The signals are blocked before the Peer is built, so a stop request during setup stays pending
// until the first wait and then ends the loop.
int run_simulator(const SimOptions& options) {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // Signals arrive only inside the wait, so a stop request is never missed between checks.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigprocmask(SIG_BLOCK, &blocked, nullptr);
    // Wake-ups as close to the byte times as the kernel allows.
    prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
    Peer peer(options);
    return peer.run();
}

} // namespace kv9sim
