// Why a file operation failed: the system error number with its text, and the device
// errors (a write-protected or missing medium, a drive that is not ready, a read or write
// fault) told apart from ordinary failures. A device error is passed to the program's
// device error handler with its DOS critical-error code, as the DOS critical-error hook
// does, and the failing operation returns its failure as usual.
#pragma once

// DOS critical-error codes of the device errors this host reports.
constexpr int DEVICE_WRITE_PROTECTED = 0;
constexpr int DEVICE_UNKNOWN_UNIT = 1;
constexpr int DEVICE_NOT_READY = 2;
constexpr int DEVICE_WRITE_FAULT = 10;
constexpr int DEVICE_READ_FAULT = 11;

enum class FileAccess { read, write };

// The device error code of a system error number for a read or a write, or -1 when it is
// an ordinary failure (a missing file, a full disk, no permission).
int device_error_code(int error_number, FileAccess access);

// Installs the handler that receives the code of each device error (none at start).
void plat_set_device_error_handler(void (*handler)(int code));

// Records a failure: error_number becomes the system error number, and a device error is
// passed to the handler. Called by the file operations of the platform layer, and by a
// caller whose own operation reports a system error number.
void plat_file_failed(int error_number, FileAccess access);
// Records a device error that has no system error number of its own (an unknown drive
// letter, a drive whose directory is missing).
void plat_device_failed(int code, int error_number);

// The system error number of the last failed file operation (0 before any); its text is
// plat_error_text's (platform/files.h).
int plat_system_error();
