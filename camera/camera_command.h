// The single entry to the camera: one packet exchanged with up to four attempts, and the
// recovery that looks for the camera at each rate when it stops answering.
#pragma once

#include "camera/camera_error.h"

#include <cstdint>

inline constexpr int PACKET_ATTEMPTS = 4;

// What reading back the effect of a set finds before the set is sent again.
enum class SetReadBack {
    SendAgain,   // the camera has not acted on it
    DoNotRepeat, // it has (its acknowledge was lost), or may have: count the set as done
    NoAnswer,    // the read-back was not answered
};
// Reads back the effect of the set just tried; it may exchange packets of its own.
using SetReadBackCheck = SetReadBack (*)();

// Sends a packet of the type (0-26) and reads its reply (see camera/packet.h for what data
// hold). In the link's automatic rate mode (camera_link.desired_rate 0) a failure runs recover_link
// and, when that finds the camera, the packet is sent once more; then, when the camera was
// found at another rate (its power-on rate after it was switched off and on), the fastest
// rate that works is negotiated again.
//
// A set that the camera must not be given twice (a relay closure, which the camera would
// start over) comes with a check: before the packet is sent again (a repeated attempt, or
// the send after a recovery) the check reads back whether an earlier send took effect.
// DoNotRepeat ends with success; NoAnswer ends with the failure so far.
CameraError camera_command(int type, uint8_t* data = nullptr, SetReadBackCheck check = nullptr);

// Reads the reply to the packet just sent; first_byte is its first byte.
CameraError read_reply(int type, uint8_t first_byte, uint8_t* data);
// Up to four exchanges of one packet, repeats paced 2 ticks apart. A time-out caused by a
// damaged byte is reported as the line error.
CameraError send_packet(int type, uint8_t* data);
// Up to count exchanges of the ping query.
CameraError ping_camera(int count);
// Tries the current rate (unless current_rate_first is false: it was just tried), then
// 57600, 19200, 9600 and 1200 until the camera answers; the link's rate ends at the last
// rate tried.
CameraError recover_link(bool current_rate_first = true);
