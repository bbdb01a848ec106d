// The graphics adapter: an indexed framebuffer in each of the PC's graphics modes, the
// EGA palette and the VGA colour registers, and a small set of drawing operations (lines,
// rectangles, bars, ellipses, 8 x 8 text, screen blocks, copy and exclusive-or writing).
// Drawing is clipped to the screen. The adapter on this host is a VGA; drivers and modes
// are numbered as the PC graphics libraries number them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Drivers.
constexpr int16_t GR_DETECT = 0;
constexpr int16_t GR_CGA = 1;
constexpr int16_t GR_EGA = 3;
constexpr int16_t GR_EGA64 = 4;
constexpr int16_t GR_EGAMONO = 5;
constexpr int16_t GR_HERCMONO = 7;
constexpr int16_t GR_VGA = 9;
// Drivers registered by name get numbers from here on.
constexpr int16_t GR_FIRST_USER_DRIVER = 134;

// Modes by driver.
constexpr int16_t GR_CGA_C1 = 1;      // 320 x 200, 4 colours, palette 1
constexpr int16_t GR_CGA_HI = 4;      // 640 x 200, 2 colours
constexpr int16_t GR_EGA_LO = 0;      // 640 x 200, 16 colours
constexpr int16_t GR_EGA_HI = 1;      // 640 x 350, 16 colours (4 on EGA64)
constexpr int16_t GR_EGAMONO_HI = 3;  // 640 x 350, 2 colours
constexpr int16_t GR_HERC_HI = 0;     // 720 x 348, 2 colours
constexpr int16_t GR_VGA_LO = 0;      // 640 x 200, 16 colours
constexpr int16_t GR_VGA_MED = 1;     // 640 x 350, 16 colours
constexpr int16_t GR_VGA_HI = 2;      // 640 x 480, 16 colours
constexpr int16_t GR_VGA256_MODE = 0; // 320 x 200, 256 colours

// Error codes of the last operation.
constexpr int16_t GR_OK = 0;
constexpr int16_t GR_NO_INIT = -1;
constexpr int16_t GR_NOT_DETECTED = -2;
constexpr int16_t GR_FILE_NOT_FOUND = -3;
constexpr int16_t GR_INVALID_DRIVER = -4;
constexpr int16_t GR_NO_LOAD_MEM = -5;
constexpr int16_t GR_INVALID_MODE = -10;
constexpr int16_t GR_ERROR = -11;
constexpr int16_t GR_INVALID_VERSION = -18;

constexpr int GR_MAX_WIDTH = 720;
constexpr int GR_MAX_HEIGHT = 480;

// Write modes of lines and rectangles.
constexpr int GR_COPY_PUT = 0;
constexpr int GR_XOR_PUT = 1;

// Fill styles of bars.
constexpr int GR_EMPTY_FILL = 0; // colour 0, whatever colour is given
constexpr int GR_SOLID_FILL = 1;

// Line thicknesses.
constexpr int GR_NORM_WIDTH = 1;
constexpr int GR_THICK_WIDTH = 3;

// How the framebuffer's colour numbers become colours on the screen.
enum class ColourModel : uint8_t {
    Planar16,  // 16 attribute-palette entries, each naming one of 256 colour registers
    Direct256, // the pixel value is the colour register
    Cga4,      // the fixed colours of CGA palette 1
    Mono2,     // black and white
};

struct GraphicsScreen {
    // Whether the screen shows graphics (true) or the text screen (false).
    bool showing = false;
    // Grows with every change a front end must show: pixels, palette, text/graphics switch.
    uint32_t generation = 0;
    bool initialised = false;
    int16_t driver = 0;
    int16_t mode = 0;
    int width = 0;
    int height = 0;
    int colours = 0;
    ColourModel model = ColourModel::Planar16;
    uint8_t pixels[GR_MAX_HEIGHT][GR_MAX_WIDTH] = {};
    uint8_t palette[16] = {}; // attribute palette: colour register of each entry
    uint8_t dac[256][3] = {}; // colour registers: red, green, blue levels 0-63
    int colour = 15;
    int fill_style = GR_SOLID_FILL;
    int fill_colour = 15;
    int write_mode = GR_COPY_PUT;
    int thickness = GR_NORM_WIDTH;
    int cp_x = 0; // the current point of relative lines
    int cp_y = 0;
    int16_t result = GR_OK;
    std::vector<std::string> registered; // drivers registered by name, in order
};

extern GraphicsScreen graphics;

// Reports the adapter: a VGA with its 640 x 480 mode.
void gr_detect(int16_t& driver, int16_t& mode);
// Registers a driver by name; returns its number (134 for the first), or a negative error.
int16_t gr_register_driver(const char* name);
// Initialises the adapter in the mode (driver files would come from driver_path; none are
// needed here). Detect (0) picks the adapter's best mode. On failure gr_result() says why.
void gr_init(int16_t driver, int16_t mode, const char* driver_path);
// The code of the last error, cleared by reading it.
int16_t gr_result();
// A readable text for an error code.
const char* gr_error_text(int16_t code);
void gr_close();
// Back to the graphics mode after text mode: the screen is cleared, drawing state reset.
void gr_set_mode(int16_t mode);
// Shows the text screen again (in the text mode it had).
void gr_restore_text_mode();

int gr_max_colour();
int gr_max_x();
int gr_max_y();

// Text in the 8 x 8 font, top-left at (x, y), in the current colour; background unchanged.
int gr_text_width(const char* text);
int gr_text_height(const char* text);
void gr_out_text(int x, int y, const char* text);

void gr_set_colour(int colour);
int gr_colour();
void gr_set_fill_style(int style, int colour);
void gr_set_write_mode(int mode);
void gr_set_line_thickness(int thickness);

void gr_put_pixel(int x, int y, int colour);
int gr_get_pixel(int x, int y);
// Filled bar with the fill style, corners inclusive.
void gr_bar(int left, int top, int right, int bottom);
void gr_rectangle(int left, int top, int right, int bottom);
void gr_line(int x1, int y1, int x2, int y2);
void gr_move_to(int x, int y);
void gr_line_rel(int dx, int dy);
void gr_line_to(int x, int y);
// Elliptical arc from start to end degrees (counter-clockwise from 3 o'clock).
void gr_ellipse(int x, int y, int start_degrees, int end_degrees, int x_radius, int y_radius);

// A saved screen block.
struct ScreenBlock {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};
void gr_get_image(int left, int top, int right, int bottom, ScreenBlock& block);
void gr_put_image(int left, int top, const ScreenBlock& block);

// Sets the first size entries of the 16-entry palette to the colours (EGA rgbRGB codes).
void gr_set_all_palette(int size, const uint8_t* colours);
void gr_set_palette(int entry, int colour);
// Loads colour registers first..first+count-1 from red, green, blue triples (0-63 each).
void gr_set_dac_block(int first, int count, const uint8_t* rgb);

// Direct access for the row writers: one row of colour numbers (nullptr off the screen).
uint8_t* gr_row(int y);
// Tells the front ends that pixels changed through gr_row.
void gr_touch();

// The screen colours: 0xRRGGBB for each colour number of the mode.
void gr_colour_table(uint32_t table[256]);

// Tests: the next gr_init or gr_register_driver fails with this code (0 for none).
void gr_fail_next(int16_t code);
// Tests: back to the power-on state (text shown, nothing initialised or registered).
void gr_reset();
