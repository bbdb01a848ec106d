// The camera's serial port.
#pragma once

void open_camera_port();
void close_camera_port();
