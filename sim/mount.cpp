/*
 * Computes where the star field lies on the sensor at a given microsecond, directly from the time,
 * the options and the recorded relay moves, with no stepping from one call to the next. make_mount
 * draws the random phases and frequencies once; after that the list of moves is what changes: a
 * closing appends to it and an opening shortens entries in it. The mean over an exposure is built
 * from single pointings, so both views rest on the same formula.
 */
#include "sim/mount.h"

#include "sim/random.h"

#include <algorithm>
#include <cmath>

namespace kv9sim {

namespace {
constexpr uint64_t STREAM_MOUNT = 2;
constexpr double US_PER_S = 1e6;
} // namespace

Mount make_mount(const MountOptions& options, uint64_t seed) {
    Mount m;
    m.options = options;
    // The draws below share one generator, so their order decides what a seed gives: a draw added
    // in front changes the mount of existing seeds.
    Random r = random_stream(seed, STREAM_MOUNT);
    m.periodic_phase = random_range(r, 0, 2 * M_PI);
    // Each term is a sine of amplitude A, rms A / sqrt(2); four independent terms add up to
    // an rms of A * sqrt(2) per axis.
    m.jitter_amplitude = options.jitter_arcsec / std::sqrt(2.0);
    for (int k = 0; k < JITTER_TERMS; ++k) {
        m.jitter_hz[k] = random_range(r, 0.2, 3.0);
        m.jitter_phase_x[k] = random_range(r, 0, 2 * M_PI);
        m.jitter_phase_y[k] = random_range(r, 0, 2 * M_PI);
    }
    return m;
}

double relay_rate(const MountOptions& o, int relay) {
    const double rate = o.relay_rate_arcsec_per_s[relay];
    return rate < 0 ? o.guide_rate_arcsec_per_s : rate;
}

Pointing mount_pointing(const Mount& m, int64_t t_us) {
    const MountOptions& o = m.options;
    double t = double(t_us) / US_PER_S;
    Pointing p;
    p.x_arcsec = o.drift_x_arcsec_per_s * t;
    p.y_arcsec = o.drift_y_arcsec_per_s * t;
    if (o.periodic_period_s > 0)
        p.x_arcsec += o.periodic_error_arcsec *
                      std::sin(2 * M_PI * t / o.periodic_period_s + m.periodic_phase);
    for (int k = 0; k < JITTER_TERMS; ++k) {
        double w = 2 * M_PI * m.jitter_hz[k] * t;
        p.x_arcsec += m.jitter_amplitude * std::sin(w + m.jitter_phase_x[k]);
        p.y_arcsec += m.jitter_amplitude * std::sin(w + m.jitter_phase_y[k]);
    }
    // The relays' moves along the mount's axes, then turned onto the sensor.
    double axis_x = 0, axis_y = 0;
    for (const RelayMove& move : m.moves) {
        if (move.relay < RELAY_X_PLUS || move.relay > RELAY_Y_MINUS)
            continue;
        // How long the relay has been closed by t_us: 0 before the start, the full length after
        // the end. A move from 2 s to 5 s gives 1 s at t = 3 s and 3 s at t = 9 s, so a finished
        // move keeps its shift.
        int64_t closed_us = std::clamp(t_us, move.start_us, move.end_us) - move.start_us;
        double shift = relay_rate(o, move.relay) * double(closed_us) / US_PER_S;
        double x_sign = o.reverse_x ? -1 : 1;
        double y_sign = o.reverse_y ? -1 : 1;
        switch (move.relay) {
        case RELAY_X_PLUS: axis_x += x_sign * shift; break;
        case RELAY_X_MINUS: axis_x -= x_sign * shift; break;
        case RELAY_Y_PLUS: axis_y += y_sign * shift; break;
        case RELAY_Y_MINUS: axis_y -= y_sign * shift; break;
        default: break;
        }
    }
    if (o.camera_angle_deg == 0) {
        p.x_arcsec += axis_x;
        p.y_arcsec += axis_y;
    } else {
        const double a = o.camera_angle_deg * M_PI / 180.0;
        p.x_arcsec += axis_x * std::cos(a) - axis_y * std::sin(a);
        p.y_arcsec += axis_x * std::sin(a) + axis_y * std::cos(a);
    }
    return p;
}

Pointing mount_mean_pointing(const Mount& m, int64_t start_us, int64_t end_us) {
    constexpr int SAMPLES = 16;
    Pointing mean;
    for (int i = 0; i < SAMPLES; ++i) {
        // Takes the middle of each of 16 equal slices: an interval from 0 to 3200 us is sampled at
        // 100, 300 and so on up to 3100.
        int64_t t = start_us + (end_us - start_us) * (2 * i + 1) / (2 * SAMPLES);
        Pointing p = mount_pointing(m, t);
        mean.x_arcsec += p.x_arcsec / SAMPLES;
        mean.y_arcsec += p.y_arcsec / SAMPLES;
    }
    return mean;
}

void mount_close_relay(Mount& m, int relay, int64_t start_us, int64_t end_us) {
    if (relay < RELAY_X_PLUS || relay > RELAY_Y_MINUS)
        return;
    // An end before the start is stored as a move of no length, because std::clamp in
    // mount_pointing needs its bounds in order.
    m.moves.push_back(RelayMove{relay, start_us, std::max(start_us, end_us)});
}

void mount_open_relays(Mount& m, int64_t at_us) {
    // A move that starts after at_us shrinks to no length at its own start; one that has already
    // ended stays as it is.
    for (RelayMove& move : m.moves)
        if (move.end_us > at_us)
            move.end_us = std::max(move.start_us, at_us);
}

} // namespace kv9sim
