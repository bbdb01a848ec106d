// Disk and device errors, recorded when they happen and reported in words.
#pragma once

#include <cstdint>
#include <string>

// -1 when no device error was recorded since the last reset, else the DOS critical-error
// code (0-12) of the last one. Every disk command resets it just before its file operation.
extern int16_t disk_error_code;

// Makes the platform's file operations record their device errors in disk_error_code; the
// failing operation then returns to the command, which reports the recorded code.
void install_critical_error_handler();

// The text of a device error code ("Write Protected", ...), or the code in decimal.
std::string device_error_text(int code);
// The message, " Error:" and the recorded device error's text, or with no device error
// recorded, the system's text for the last system error number.
std::string disk_error_message(const char* message);
// Shows disk_error_message(message) in an Alert.
void report_disk_error(const char* message);
// Shows the message, " Error:" and the text in an Alert: a failure that is no disk error
// (a file that is not an image file) reported as the disk errors are.
void report_file_error(const char* message, const char* error_text);

// The error text of a file whose header is not an image header.
inline constexpr const char* NOT_AN_IMAGE_FILE = "Not an image file";
