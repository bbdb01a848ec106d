// The palettes that turn display levels into colours, loaded on every entry into graphics.
#include "core/settings.h"
#include "display/graphics_mode.h"
#include "display/screen_geometry.h"
#include "platform/graphics.h"

namespace {

constexpr int NITE_VISION = 2;
constexpr int VGA16_REGISTERS = 16;
constexpr int VGA256_REGISTERS = 256;
constexpr int TOP_REGISTER_LEVEL = 63;

// EGA palettes (rgbRGB codes) by Color_display; the colour one sets only entries 0-8.
constexpr uint8_t EGA_COLOUR[9] = {0x00, 0x08, 0x01, 0x29, 0x19, 0x0B, 0x1B, 0x1F, 0x3F};
constexpr uint8_t EGA_MONOCHROME[16] = {0x00, 0x08, 0x01, 0x04, 0x05, 0x0C, 0x02, 0x25,
                                        0x0A, 0x2A, 0x07, 0x0F, 0x27, 0x17, 0x1F, 0x3F};
constexpr uint8_t EGA_NITE_VISION[16] = {0x00, 0x20, 0x04, 0x24, 0x3C, 0x24, 0x24, 0x24,
                                         0x24, 0x24, 0x24, 0x24, 0x24, 0x24, 0x24, 0x24};

// The 16-colour false-colour palette before scaling: black, blues, greens, yellows to red,
// pinks and white.
constexpr uint8_t FALSE_COLOUR_BASE[16][3] = {
    {0, 0, 0},  {0, 0, 33},   {0, 0, 43},   {0, 0, 53},   {0, 0, 63},  {0, 32, 0},
    {0, 48, 0}, {0, 63, 0},   {32, 63, 0},  {63, 63, 0},  {63, 48, 0}, {63, 32, 0},
    {63, 0, 0}, {63, 32, 32}, {63, 48, 48}, {63, 63, 63},
};

void set_grey(uint8_t* rgb, int level) {
    const auto l = static_cast<uint8_t>(level);
    rgb[0] = l;
    rgb[1] = settings.Color_display == NITE_VISION ? 0 : l;
    rgb[2] = settings.Color_display == NITE_VISION ? 0 : l;
}

// VGA: palette entry i shows colour register i; then the registers are loaded at once.
void load_vga_registers(const uint8_t* rgb, int count) {
    for (int i = 0; i < VGA16_REGISTERS; ++i) {
        gr_set_palette(i, i);
    }
    gr_set_dac_block(0, count, rgb);
}

void load_ega_palette() {
    switch (settings.Color_display) {
    case 0: gr_set_all_palette(9, EGA_COLOUR); break;
    case 1: gr_set_all_palette(16, EGA_MONOCHROME); break;
    case NITE_VISION: gr_set_all_palette(16, EGA_NITE_VISION); break;
    default: break;
    }
}

void load_vga256_palette() {
    uint8_t rgb[VGA256_REGISTERS * 3];
    for (int i = 0; i < VGA256_REGISTERS; ++i) {
        set_grey(&rgb[3 * i], i < TOP_REGISTER_LEVEL ? i : TOP_REGISTER_LEVEL);
    }
    load_vga_registers(rgb, VGA256_REGISTERS);
}

void load_vga16_palette() {
    uint8_t rgb[VGA16_REGISTERS * 3];
    for (int i = 0; i < VGA16_REGISTERS; ++i) {
        if (view_options.grey_scale != 0) {
            set_grey(&rgb[3 * i], i * TOP_REGISTER_LEVEL / VGA16_REGISTERS);
        } else {
            for (int c = 0; c < 3; ++c) {
                rgb[3 * i + c] = static_cast<uint8_t>(FALSE_COLOUR_BASE[i][c] * (3 * i + 19) / 64);
            }
        }
    }
    load_vga_registers(rgb, VGA16_REGISTERS);
}

} // namespace

void load_palette() {
    switch (screen_geometry.display_kind) {
    case VideoEga: load_ega_palette(); break;
    case VideoVga256: load_vga256_palette(); break;
    case VideoVga16: load_vga16_palette(); break;
    default: break; // CGA and Hercules have fixed colours
    }
}
