#include "platform/file_errors.h"

#include <cerrno>

namespace {

struct FileErrorState {
    int last_error = 0;
    void (*handler)(int code) = nullptr;
};

FileErrorState state = {};

void raise_device_error(int code) {
    if (state.handler != nullptr) {
        state.handler(code);
    }
}

} // namespace

int device_error_code(int error_number, FileAccess access) {
    switch (error_number) {
    case EROFS: return DEVICE_WRITE_PROTECTED;
    // The medium or the device behind a mount has gone away.
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ENOTCONN:
    case ESTALE: return DEVICE_NOT_READY;
    case EIO: return access == FileAccess::write ? DEVICE_WRITE_FAULT : DEVICE_READ_FAULT;
    default: return -1;
    }
}

void plat_set_device_error_handler(void (*handler)(int code)) { state.handler = handler; }

void plat_file_failed(int error_number, FileAccess access) {
    state.last_error = error_number;
    const int code = device_error_code(error_number, access);
    if (code >= 0) {
        raise_device_error(code);
    }
}

void plat_device_failed(int code, int error_number) {
    state.last_error = error_number;
    raise_device_error(code);
}

int plat_system_error() { return state.last_error; }
