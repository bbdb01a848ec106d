// The telescope mount as the camera sees it: where the star field lies on the sensor over
// time. The pointing is an offset in arcseconds (x along the sensor lines, y down the lines):
// a steady drift on both axes, the periodic error of the drive on x, a seeing jitter, and the
// moves of the guide relays, each of which shifts the pointing at its guide rate while it is
// closed (X+ towards +x, X- towards -x, Y+ towards +y, Y- towards -y, unless an axis is
// reversed), along the mount's axes: those are turned against the sensor by the camera
// angle, from +x towards +y. Time is given by the caller in microseconds since the
// simulator started.
#pragma once

#include <cstdint>
#include <vector>

namespace kv9sim {

constexpr int RELAY_X_PLUS = 0;
constexpr int RELAY_X_MINUS = 1;
constexpr int RELAY_Y_PLUS = 2;
constexpr int RELAY_Y_MINUS = 3;
constexpr int LOST_STAR_SIGNAL = 4; // not a relay: the camera's alarm output
constexpr int JITTER_TERMS = 4;

struct MountOptions {
    double drift_x_arcsec_per_s = 0.05;
    double drift_y_arcsec_per_s = -0.03;
    double periodic_error_arcsec = 6.0; // amplitude on x
    double periodic_period_s = 480.0;
    double jitter_arcsec = 0.4; // rms on each axis
    // 1 arcsec/s is 1 pixel/s at the default scale: the program's default correction speed.
    double guide_rate_arcsec_per_s = 1.0;
    // The rate of each relay (X+, X-, Y+, Y-); a negative one is guide_rate_arcsec_per_s.
    double relay_rate_arcsec_per_s[4] = {-1.0, -1.0, -1.0, -1.0};
    // The mount's axes turned against the sensor, in degrees from +x towards +y.
    double camera_angle_deg = 0.0;
    bool reverse_x = false; // X+ moves towards -x (a mount wired the other way round)
    bool reverse_y = false;
};

struct RelayMove {
    int relay = 0;
    int64_t start_us = 0;
    int64_t end_us = 0;
};

struct Pointing {
    double x_arcsec = 0;
    double y_arcsec = 0;
};

struct Mount {
    MountOptions options;
    double periodic_phase = 0;
    double jitter_amplitude = 0;
    double jitter_hz[JITTER_TERMS] = {};
    double jitter_phase_x[JITTER_TERMS] = {};
    double jitter_phase_y[JITTER_TERMS] = {};
    std::vector<RelayMove> moves;
};

Mount make_mount(const MountOptions& options, uint64_t seed);

// How fast a closed relay (0-3) moves the pointing, in arcsec/s along its axis.
double relay_rate(const MountOptions& options, int relay);

// The true pointing at time t.
Pointing mount_pointing(const Mount& mount, int64_t t_us);

// The mean pointing over [start, end] (sampled), as an exposure of that interval sees it.
Pointing mount_mean_pointing(const Mount& mount, int64_t start_us, int64_t end_us);

// A relay closes at start for at most until end; mount_open_relays cuts every move still
// running at `at` short.
void mount_close_relay(Mount& mount, int relay, int64_t start_us, int64_t end_us);
void mount_open_relays(Mount& mount, int64_t at_us);

} // namespace kv9sim
