// ASTRIVEL: imaging and autoguiding with the KV-9 camera.
#include "app/command_line.h"
#include "app/program.h"
#include "guideserver/guide_server.h"
#include "platform/frontend.h"

#include <cstdio>

int main(int argc, char** argv) {
    // Answered before the screen or the configuration is touched.
    const CommandLine command_line = read_command_line(argc, argv, stdout, stderr);
    if (!command_line.run) {
        return command_line.exit_code;
    }
    guide_server_options = {.enabled = command_line.guide_server,
                            .address = command_line.guide_server_address,
                            .port = command_line.guide_server_port};
    if (!frontend_start()) {
        return 1;
    }
    return astrivel_main();
}
