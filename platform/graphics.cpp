#include "platform/graphics.h"

#include "platform/font.h"
#include "platform/graphics_marks.h"
#include "platform/graphics_text.h"
#include "platform/textscreen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

GraphicsScreen graphics;

namespace {

constexpr int16_t GR_VGA256 = GR_FIRST_USER_DRIVER;
constexpr const char* VGA256_NAME = "VGA256";
constexpr int MAX_USER_DRIVERS = 10;
constexpr int FONT_SIZE = 8;

// The EGA's power-on palette: the 16 PC colours as rgbRGB codes.
constexpr uint8_t DEFAULT_PALETTE[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

// Colour numbers 1-3 of the four CGA palettes (colour 0 is black), as 0xRRGGBB.
constexpr uint32_t CGA_PALETTES[4][3] = {
    {0x55FF55, 0xFF5555, 0xFFFF55}, // light green, light red, yellow
    {0x55FFFF, 0xFF55FF, 0xFFFFFF}, // light cyan, light magenta, white
    {0x00AA00, 0xAA0000, 0xAA5500}, // green, red, brown
    {0x00AAAA, 0xAA00AA, 0xAAAAAA}, // cyan, magenta, light grey
};

struct ModeInfo {
    int16_t driver;
    int16_t mode;
    int width;
    int height;
    int colours;
    ColourModel model;
};

constexpr ModeInfo MODES[] = {
    {GR_CGA, 0, 320, 200, 4, ColourModel::Cga4},
    {GR_CGA, 1, 320, 200, 4, ColourModel::Cga4},
    {GR_CGA, 2, 320, 200, 4, ColourModel::Cga4},
    {GR_CGA, 3, 320, 200, 4, ColourModel::Cga4},
    {GR_CGA, GR_CGA_HI, 640, 200, 2, ColourModel::Mono2},
    {GR_EGA, GR_EGA_LO, 640, 200, 16, ColourModel::Planar16},
    {GR_EGA, GR_EGA_HI, 640, 350, 16, ColourModel::Planar16},
    {GR_EGA64, 0, 640, 200, 16, ColourModel::Planar16},
    {GR_EGA64, 1, 640, 350, 4, ColourModel::Planar16},
    {GR_EGAMONO, GR_EGAMONO_HI, 640, 350, 2, ColourModel::Mono2},
    {GR_HERCMONO, GR_HERC_HI, 720, 348, 2, ColourModel::Mono2},
    {GR_VGA, GR_VGA_LO, 640, 200, 16, ColourModel::Planar16},
    {GR_VGA, GR_VGA_MED, 640, 350, 16, ColourModel::Planar16},
    {GR_VGA, GR_VGA_HI, 640, 480, 16, ColourModel::Planar16},
    {GR_VGA256, GR_VGA256_MODE, 320, 200, 256, ColourModel::Direct256},
};

int16_t fail_next_code = GR_OK;

const ModeInfo* find_mode(int16_t driver, int16_t mode) {
    for (const ModeInfo& info : MODES) {
        if (info.driver == driver && info.mode == mode) {
            return &info;
        }
    }
    return nullptr;
}

bool driver_known(int16_t driver) {
    return std::any_of(std::begin(MODES), std::end(MODES),
                       [driver](const ModeInfo& info) { return info.driver == driver; });
}

uint8_t ega_component(uint8_t code, int primary_bit, int secondary_bit) {
    return static_cast<uint8_t>(((code >> primary_bit) & 1) * 42 +
                                ((code >> secondary_bit) & 1) * 21);
}

// The colour registers as the VGA sets them at a mode change: registers 0-63 hold the
// 64 EGA colours, so that palette entries holding EGA codes show the EGA's colours.
void reset_palette() {
    std::memcpy(graphics.palette, DEFAULT_PALETTE, sizeof graphics.palette);
    std::memset(graphics.dac, 0, sizeof graphics.dac);
    for (int code = 0; code < 64; ++code) {
        const auto c = static_cast<uint8_t>(code);
        graphics.dac[code][0] = ega_component(c, 2, 5);
        graphics.dac[code][1] = ega_component(c, 1, 4);
        graphics.dac[code][2] = ega_component(c, 0, 3);
    }
}

void enter_mode(const ModeInfo& info) {
    graphics.driver = info.driver;
    graphics.mode = info.mode;
    graphics.width = info.width;
    graphics.height = info.height;
    graphics.colours = info.colours;
    graphics.model = info.model;
    std::memset(graphics.pixels, 0, sizeof graphics.pixels);
    reset_palette();
    graphics.colour = info.colours - 1;
    graphics.fill_style = GR_SOLID_FILL;
    graphics.fill_colour = info.colours - 1;
    graphics.write_mode = GR_COPY_PUT;
    graphics.thickness = GR_NORM_WIDTH;
    graphics.cp_x = 0;
    graphics.cp_y = 0;
    graphics.showing = true;
    ++graphics.generation;
    graphics_text_clear();
    graphics_marks_clear();
}

bool on_screen(int x, int y) {
    return x >= 0 && y >= 0 && x < graphics.width && y < graphics.height;
}

uint8_t mode_colour(int colour) { return static_cast<uint8_t>(colour & (graphics.colours - 1)); }

// A line pixel: in the colour, or exclusive-or'ed onto the screen.
void plot_line_pixel(int x, int y) {
    if (!on_screen(x, y)) {
        return;
    }
    uint8_t& pixel = graphics.pixels[y][x];
    const uint8_t colour = mode_colour(graphics.colour);
    pixel = graphics.write_mode == GR_XOR_PUT ? static_cast<uint8_t>(pixel ^ colour) : colour;
}

// The pixels of a line from (x1, y1) to (x2, y2), endpoints included unless skip_first,
// each given to plot; thick lines widen across their main direction.
template <typename Plot>
void trace_line(int x1, int y1, int x2, int y2, bool skip_first, Plot plot) {
    const int dx = std::abs(x2 - x1);
    const int dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1;
    const int sy = y1 < y2 ? 1 : -1;
    const bool mostly_horizontal = dx >= -dy;
    const int half = graphics.thickness == GR_THICK_WIDTH ? 1 : 0;
    int error = dx + dy;
    int x = x1;
    int y = y1;
    bool first = true;
    for (;;) {
        if (!(first && skip_first)) {
            for (int offset = -half; offset <= half; ++offset) {
                plot(mostly_horizontal ? x : x + offset, mostly_horizontal ? y + offset : y);
            }
        }
        first = false;
        if (x == x2 && y == y2) {
            break;
        }
        const int doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x += sx;
        }
        if (doubled <= dx) {
            error += dx;
            y += sy;
        }
    }
}

void draw_line(int x1, int y1, int x2, int y2, bool skip_first) {
    trace_line(x1, y1, x2, y2, skip_first, plot_line_pixel);
    ++graphics.generation;
}

// The screen pixels a line would set.
void add_line_points(int x1, int y1, int x2, int y2, bool skip_first,
                     std::vector<MarkPoint>& points) {
    trace_line(x1, y1, x2, y2, skip_first, [&](int x, int y) {
        if (on_screen(x, y)) {
            points.push_back({static_cast<int16_t>(x), static_cast<int16_t>(y)});
        }
    });
}

// Draws an exclusive-or mark through draw(), and keeps it in the record of marks unless
// it erased one.
template <typename Draw> void draw_mark(std::vector<MarkPoint> points, Draw draw) {
    if (mode_colour(graphics.colour) == 0) {
        draw(); // changes nothing
        return;
    }
    const bool erases = graphics_mark_erases(points);
    draw();
    if (!erases) {
        graphics_mark_drawn(std::move(points));
    }
}

bool angle_in_arc(int x, int y, int start_degrees, int end_degrees) {
    if (end_degrees - start_degrees >= 360) {
        return true;
    }
    constexpr double DEGREES_PER_RADIAN = 57.29577951308232;
    // Screen y grows downwards; angles are counted counter-clockwise as seen.
    double angle = std::atan2(static_cast<double>(-y), static_cast<double>(x)) * DEGREES_PER_RADIAN;
    if (angle < 0) {
        angle += 360.0;
    }
    const int start = ((start_degrees % 360) + 360) % 360;
    const int span = end_degrees - start_degrees;
    double from_start = angle - start;
    if (from_start < 0) {
        from_start += 360.0;
    }
    return from_start <= span;
}

} // namespace

void gr_detect(int16_t& driver, int16_t& mode) {
    driver = GR_VGA;
    mode = GR_VGA_HI;
}

int16_t gr_register_driver(const char* name) {
    if (fail_next_code != GR_OK) {
        graphics.result = fail_next_code;
        fail_next_code = GR_OK;
        return graphics.result;
    }
    for (size_t i = 0; i < graphics.registered.size(); ++i) {
        if (graphics.registered[i] == name) {
            return static_cast<int16_t>(GR_FIRST_USER_DRIVER + i);
        }
    }
    if (graphics.registered.size() >= MAX_USER_DRIVERS) {
        graphics.result = GR_ERROR;
        return graphics.result;
    }
    graphics.registered.emplace_back(name);
    return static_cast<int16_t>(GR_FIRST_USER_DRIVER + graphics.registered.size() - 1);
}

void gr_init(int16_t driver, int16_t mode, const char* driver_path) {
    (void)driver_path; // the modes are built in; no driver files are read
    if (fail_next_code != GR_OK) {
        graphics.result = fail_next_code;
        fail_next_code = GR_OK;
        return;
    }
    if (driver == GR_DETECT) {
        gr_detect(driver, mode);
    }
    if (driver >= GR_FIRST_USER_DRIVER) {
        const size_t index = static_cast<size_t>(driver - GR_FIRST_USER_DRIVER);
        if (index >= graphics.registered.size()) {
            graphics.result = GR_INVALID_DRIVER;
            return;
        }
        // Only the 256-colour driver exists; any other name has no driver file.
        if (graphics.registered[index] != VGA256_NAME) {
            graphics.result = GR_FILE_NOT_FOUND;
            return;
        }
        driver = GR_VGA256;
    } else if (!driver_known(driver)) {
        graphics.result = GR_NOT_DETECTED;
        return;
    }
    const ModeInfo* info = find_mode(driver, mode);
    if (info == nullptr) {
        graphics.result = GR_INVALID_MODE;
        return;
    }
    graphics.initialised = true;
    graphics.result = GR_OK;
    enter_mode(*info);
}

int16_t gr_result() {
    const int16_t code = graphics.result;
    graphics.result = GR_OK;
    return code;
}

const char* gr_error_text(int16_t code) {
    switch (code) {
    case GR_OK: return "No error";
    case GR_NO_INIT: return "Graphics not initialized";
    case GR_NOT_DETECTED: return "Graphics hardware not detected";
    case GR_FILE_NOT_FOUND: return "Device driver file not found";
    case GR_INVALID_DRIVER: return "Invalid device driver file";
    case GR_NO_LOAD_MEM: return "Not enough memory to load driver";
    case GR_INVALID_MODE: return "Invalid graphics mode for selected driver";
    case GR_ERROR: return "Graphics error";
    case GR_INVALID_VERSION: return "Invalid driver version number";
    default: return "Graphics error (unknown code)";
    }
}

void gr_close() {
    if (!graphics.initialised) {
        return;
    }
    graphics.initialised = false;
    gr_restore_text_mode();
}

void gr_set_mode(int16_t mode) {
    if (!graphics.initialised) {
        graphics.result = GR_NO_INIT;
        return;
    }
    const ModeInfo* info = find_mode(graphics.driver, mode);
    if (info == nullptr) {
        graphics.result = GR_INVALID_MODE;
        return;
    }
    enter_mode(*info);
}

void gr_restore_text_mode() {
    graphics_text_clear();
    graphics_marks_clear();
    if (graphics.showing) {
        graphics.showing = false;
        ++graphics.generation;
        ++text_screen.generation;
    }
}

int gr_max_colour() { return graphics.colours - 1; }
int gr_max_x() { return graphics.width - 1; }
int gr_max_y() { return graphics.height - 1; }

int gr_text_width(const char* text) { return static_cast<int>(std::strlen(text)) * FONT_SIZE; }
int gr_text_height(const char* text) {
    (void)text;
    return FONT_SIZE;
}

void gr_out_text(int x, int y, const char* text) {
    const BitmapFont& font = font_8x8();
    const uint8_t colour = mode_colour(graphics.colour);
    const int left = x;
    for (const char* p = text; *p != '\0'; ++p, x += FONT_SIZE) {
        if (!font.loaded) {
            continue;
        }
        const uint8_t* rows = font.rows[static_cast<uint8_t>(*p)];
        for (int row = 0; row < FONT_SIZE; ++row) {
            for (int dot = 0; dot < FONT_SIZE; ++dot) {
                if ((rows[row] & (0x80 >> dot)) != 0 && on_screen(x + dot, y + row)) {
                    graphics.pixels[y + row][x + dot] = colour;
                }
            }
        }
    }
    graphics_text_drawn(left, y, colour, text);
    ++graphics.generation;
}

void gr_set_colour(int colour) { graphics.colour = colour; }
int gr_colour() { return graphics.colour; }

void gr_set_fill_style(int style, int colour) {
    graphics.fill_style = style;
    graphics.fill_colour = colour;
}

void gr_set_write_mode(int mode) { graphics.write_mode = mode; }
void gr_set_line_thickness(int thickness) { graphics.thickness = thickness; }

void gr_put_pixel(int x, int y, int colour) {
    if (on_screen(x, y)) {
        graphics.pixels[y][x] = mode_colour(colour);
        ++graphics.generation;
    }
}

int gr_get_pixel(int x, int y) { return on_screen(x, y) ? graphics.pixels[y][x] : 0; }

void gr_bar(int left, int top, int right, int bottom) {
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, graphics.width - 1);
    bottom = std::min(bottom, graphics.height - 1);
    const uint8_t colour =
        graphics.fill_style == GR_EMPTY_FILL ? 0 : mode_colour(graphics.fill_colour);
    for (int y = top; y <= bottom; ++y) {
        if (left <= right) {
            std::memset(&graphics.pixels[y][left], colour, static_cast<size_t>(right - left + 1));
        }
    }
    ++graphics.generation;
}

void gr_rectangle(int left, int top, int right, int bottom) {
    gr_move_to(left, top);
    auto outline = [&] {
        const bool xor_mode = graphics.write_mode == GR_XOR_PUT;
        draw_line(left, top, right, top, false);
        draw_line(right, top, right, bottom, xor_mode);
        draw_line(right, bottom, left, bottom, xor_mode);
        draw_line(left, bottom, left, top, xor_mode);
        if (xor_mode) {
            // The closing line ends on the first corner, already drawn: put it back once.
            plot_line_pixel(left, top);
        }
    };
    if (graphics.write_mode != GR_XOR_PUT) {
        outline();
        return;
    }
    std::vector<MarkPoint> points;
    add_line_points(left, top, right, top, false, points);
    add_line_points(right, top, right, bottom, false, points);
    add_line_points(right, bottom, left, bottom, false, points);
    add_line_points(left, bottom, left, top, false, points);
    draw_mark(std::move(points), outline);
}

void gr_line(int x1, int y1, int x2, int y2) {
    if (graphics.write_mode != GR_XOR_PUT) {
        draw_line(x1, y1, x2, y2, false);
        return;
    }
    std::vector<MarkPoint> points;
    add_line_points(x1, y1, x2, y2, false, points);
    draw_mark(std::move(points), [&] { draw_line(x1, y1, x2, y2, false); });
}

void gr_move_to(int x, int y) {
    graphics.cp_x = x;
    graphics.cp_y = y;
}

// Lines from the current point: in exclusive-or mode the current point itself is left to
// the line that ended there, so a closed outline drawn with them has each corner once and
// drawing it twice erases it exactly.
void gr_line_to(int x, int y) {
    if (graphics.write_mode != GR_XOR_PUT) {
        draw_line(graphics.cp_x, graphics.cp_y, x, y, false);
    } else {
        std::vector<MarkPoint> points;
        add_line_points(graphics.cp_x, graphics.cp_y, x, y, true, points);
        draw_mark(std::move(points), [&] { draw_line(graphics.cp_x, graphics.cp_y, x, y, true); });
    }
    gr_move_to(x, y);
}

void gr_line_rel(int dx, int dy) { gr_line_to(graphics.cp_x + dx, graphics.cp_y + dy); }

void gr_ellipse(int cx, int cy, int start_degrees, int end_degrees, int x_radius, int y_radius) {
    const uint8_t colour = mode_colour(graphics.colour);
    auto plot4 = [&](int x, int y) {
        const int points[4][2] = {{x, y}, {-x, y}, {x, -y}, {-x, -y}};
        for (const auto& p : points) {
            if (angle_in_arc(p[0], p[1], start_degrees, end_degrees) &&
                on_screen(cx + p[0], cy + p[1])) {
                graphics.pixels[cy + p[1]][cx + p[0]] = colour;
            }
        }
    };
    const int64_t a2 = static_cast<int64_t>(x_radius) * x_radius;
    const int64_t b2 = static_cast<int64_t>(y_radius) * y_radius;
    if (x_radius <= 0 || y_radius <= 0) {
        // A degenerate ellipse is a line (or a point) along its other axis.
        for (int x = -x_radius; x <= x_radius; ++x)
            plot4(x, 0);
        for (int y = -y_radius; y <= y_radius; ++y)
            plot4(0, y);
        ++graphics.generation;
        return;
    }
    // Midpoint algorithm: region 1 steps in x while the slope is below 1, region 2 in y.
    int64_t x = 0;
    int64_t y = y_radius;
    int64_t d = b2 - a2 * y_radius + a2 / 4;
    while (b2 * x < a2 * y) {
        plot4(static_cast<int>(x), static_cast<int>(y));
        if (d < 0) {
            d += b2 * (2 * x + 3);
        } else {
            d += b2 * (2 * x + 3) + a2 * (2 - 2 * y);
            --y;
        }
        ++x;
    }
    d = b2 * (2 * x + 1) * (2 * x + 1) / 4 + a2 * (y - 1) * (y - 1) - a2 * b2;
    while (y >= 0) {
        plot4(static_cast<int>(x), static_cast<int>(y));
        if (d > 0) {
            d += a2 * (3 - 2 * y);
        } else {
            d += b2 * (2 * x + 2) + a2 * (3 - 2 * y);
            ++x;
        }
        --y;
    }
    ++graphics.generation;
}

void gr_get_image(int left, int top, int right, int bottom, ScreenBlock& block) {
    block.width = std::max(0, right - left + 1);
    block.height = std::max(0, bottom - top + 1);
    block.pixels.assign(static_cast<size_t>(block.width) * static_cast<size_t>(block.height), 0);
    for (int row = 0; row < block.height; ++row) {
        for (int column = 0; column < block.width; ++column) {
            block.pixels[static_cast<size_t>(row * block.width + column)] =
                static_cast<uint8_t>(gr_get_pixel(left + column, top + row));
        }
    }
}

void gr_put_image(int left, int top, const ScreenBlock& block) {
    for (int row = 0; row < block.height; ++row) {
        for (int column = 0; column < block.width; ++column) {
            if (on_screen(left + column, top + row)) {
                graphics.pixels[top + row][left + column] =
                    block.pixels[static_cast<size_t>(row * block.width + column)];
            }
        }
    }
    ++graphics.generation;
}

void gr_set_all_palette(int size, const uint8_t* colours) {
    for (int i = 0; i < size && i < 16; ++i) {
        graphics.palette[i] = colours[i] & 0x3F;
    }
    ++graphics.generation;
}

void gr_set_palette(int entry, int colour) {
    if (entry >= 0 && entry < 16) {
        graphics.palette[entry] = static_cast<uint8_t>(colour);
        ++graphics.generation;
    }
}

void gr_set_dac_block(int first, int count, const uint8_t* rgb) {
    for (int i = 0; i < count && first + i < 256; ++i) {
        for (int c = 0; c < 3; ++c) {
            graphics.dac[first + i][c] = rgb[3 * i + c] & 0x3F;
        }
    }
    ++graphics.generation;
}

uint8_t* gr_row(int y) {
    if (y < 0 || y >= graphics.height) {
        return nullptr;
    }
    return graphics.pixels[y];
}

void gr_touch() { ++graphics.generation; }

void gr_colour_table(uint32_t table[256]) {
    auto level8 = [](uint8_t level) { return static_cast<uint32_t>((level << 2) | (level >> 4)); };
    auto from_dac = [&](int reg) {
        return (level8(graphics.dac[reg][0]) << 16) | (level8(graphics.dac[reg][1]) << 8) |
               level8(graphics.dac[reg][2]);
    };
    for (int i = 0; i < 256; ++i) {
        table[i] = 0;
    }
    switch (graphics.model) {
    case ColourModel::Planar16:
        for (int i = 0; i < 16; ++i) {
            table[i] = from_dac(graphics.palette[i]);
        }
        break;
    case ColourModel::Direct256:
        for (int i = 0; i < 256; ++i) {
            table[i] = from_dac(i);
        }
        break;
    case ColourModel::Cga4:
        for (int i = 0; i < 3; ++i) {
            table[i + 1] = CGA_PALETTES[graphics.mode & 3][i];
        }
        break;
    case ColourModel::Mono2: table[1] = 0xFFFFFF; break;
    }
}

void gr_fail_next(int16_t code) { fail_next_code = code; }

void gr_reset() {
    static const GraphicsScreen power_on = {};
    graphics = power_on;
    fail_next_code = GR_OK;
    graphics_text_clear();
    graphics_marks_clear();
}
