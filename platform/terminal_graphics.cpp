#include "platform/terminal_graphics.h"

#include "platform/cp437.h"
#include "platform/font.h"
#include "platform/graphics.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int CELL = 8;
constexpr char32_t UPPER_HALF_BLOCK = U'\u2580';
constexpr uint32_t NOTE_COLOUR = 0xAAAAAA;
constexpr uint32_t DIM_TEXT_COLOUR = 0xAAAAAA;
// Text whose luminance is closer than this to its cell's (0-255) is given a black cell.
constexpr int LEGIBLE_CONTRAST = 80;
constexpr int DARK_TEXT = 80;
// A mark is drawn light over a half cell darker than this (for white marks; for darker
// ones in proportion), else black.
constexpr int MARK_CONTRAST_LEVEL = 192;
// The lightest a dark text's colour is brought to, in its largest part (as 0xAAAAAA).
constexpr uint32_t DIM_TEXT_LEVEL = 0xAA;
// Text this close after other text on its line keeps its spacing from it.
constexpr int NEAR_GAP_PIXELS = 4 * CELL;

// A run of characters that follow each other across, 8 pixels apart.
struct Segment {
    int x = 0; // the left pixel of its first character
    std::vector<GraphicsTextChar> chars;
    int column = 0; // where it goes in the picture
};

// The characters whose middles lie in one 8-pixel band of the screen.
struct TextLine {
    int band = 0;
    std::vector<Segment> segments;
};

struct PlacedChar {
    int column = 0; // in the picture
    int row = 0;
    GraphicsTextChar shown;
    uint32_t behind = 0; // the colour it is drawn on
};

int band_of(const GraphicsTextChar& c) { return (c.y + CELL / 2) / CELL; }

bool centre_on_screen(const GraphicsTextChar& c, int width, int height) {
    return c.x + CELL / 2 >= 0 && c.y + CELL / 2 >= 0 && c.x + CELL / 2 < width &&
           c.y + CELL / 2 < height;
}

// Leading and trailing blanks only space what they were drawn with: off with them.
void trim_blanks(Segment& s) {
    while (!s.chars.empty() && graphics_text_blank(s.chars.back().ch)) {
        s.chars.pop_back();
    }
    size_t first = 0;
    while (first < s.chars.size() && graphics_text_blank(s.chars[first].ch)) {
        ++first;
    }
    s.chars.erase(s.chars.begin(), s.chars.begin() + static_cast<std::ptrdiff_t>(first));
    if (!s.chars.empty()) {
        s.x = s.chars.front().x;
    }
}

std::vector<TextLine> text_lines(const std::vector<GraphicsTextChar>& text, int width, int height) {
    std::vector<GraphicsTextChar> chars;
    for (const GraphicsTextChar& c : text) {
        if (centre_on_screen(c, width, height)) {
            chars.push_back(c);
        }
    }
    std::stable_sort(chars.begin(), chars.end(),
                     [](const GraphicsTextChar& a, const GraphicsTextChar& b) {
                         return band_of(a) != band_of(b) ? band_of(a) < band_of(b) : a.x < b.x;
                     });
    std::vector<TextLine> lines;
    for (const GraphicsTextChar& c : chars) {
        if (lines.empty() || lines.back().band != band_of(c)) {
            lines.push_back({band_of(c), {}});
        }
        std::vector<Segment>& segments = lines.back().segments;
        if (segments.empty() || segments.back().chars.back().x + CELL != c.x) {
            segments.push_back({c.x, {}, 0});
        }
        segments.back().chars.push_back(c);
    }
    for (TextLine& line : lines) {
        for (Segment& s : line.segments) {
            trim_blanks(s);
        }
        std::erase_if(line.segments, [](const Segment& s) { return s.chars.empty(); });
    }
    std::erase_if(lines, [](const TextLine& line) { return line.segments.empty(); });
    return lines;
}

// Which cells of the picture hold text already.
class Occupancy {
  public:
    Occupancy(int columns, int rows)
        : columns_(columns), taken_(static_cast<size_t>(columns * rows), false) {}

    // Whether the line's segments fit on the row with a free column either side of each.
    bool fits(const TextLine& line, int row) const {
        for (const Segment& s : line.segments) {
            const int from = std::max(0, s.column - 1);
            const int to = std::min(columns_ - 1, s.column + static_cast<int>(s.chars.size()));
            for (int c = from; c <= to; ++c) {
                if (taken_[static_cast<size_t>(row * columns_ + c)]) {
                    return false;
                }
            }
        }
        return true;
    }

    void take(const TextLine& line, int row) {
        for (const Segment& s : line.segments) {
            for (int i = 0; i < static_cast<int>(s.chars.size()); ++i) {
                const int c = s.column + i;
                if (c >= 0 && c < columns_) {
                    taken_[static_cast<size_t>(row * columns_ + c)] = true;
                }
            }
        }
    }

  private:
    int columns_;
    std::vector<bool> taken_;
};

// The columns of a line's segments: each where its first character lies across the
// picture, or, close after the one before it (a value after its label), as far after it
// as on the screen; never over the one before it. The whole line is then moved left as
// far as it must to end inside the picture.
void place_columns(TextLine& line, int columns, int width) {
    int end = 0;
    int end_x = 0;
    for (size_t i = 0; i < line.segments.size(); ++i) {
        Segment& s = line.segments[i];
        const int gap_x = s.x - end_x;
        if (i > 0 && gap_x < NEAR_GAP_PIXELS) {
            s.column = end + std::max(0, gap_x + CELL / 2) / CELL;
        } else {
            s.column = std::max((s.x + CELL / 2) * columns / width, end);
        }
        end = s.column + static_cast<int>(s.chars.size());
        end_x = s.x + CELL * static_cast<int>(s.chars.size());
    }
    const int shift = std::min(std::max(0, end - columns), line.segments.front().column);
    for (Segment& s : line.segments) {
        s.column -= shift;
    }
}

// The row a line goes on: its own if free, else the nearest free one below, else above.
int free_row(const Occupancy& taken, const TextLine& line, int wanted, int rows) {
    for (int row = wanted; row < rows; ++row) {
        if (taken.fits(line, row)) {
            return row;
        }
    }
    for (int row = wanted - 1; row >= 0; --row) {
        if (taken.fits(line, row)) {
            return row;
        }
    }
    return -1;
}

std::vector<PlacedChar> place_text(std::vector<TextLine>& lines, const GraphicsPlacement& p,
                                   int width, int height) {
    std::vector<PlacedChar> placed;
    Occupancy taken(p.columns, p.rows);
    int last_band = -2;
    int last_row = -2;
    for (TextLine& line : lines) {
        place_columns(line, p.columns, width);
        const int middle = line.band * CELL + CELL / 2;
        int wanted = std::clamp(middle * p.rows / height, 0, p.rows - 1);
        // Lines one under the other on the screen (a table) stay so, without the odd empty
        // row that more rows than lines of text would put between them.
        if (line.band == last_band + 1 && last_row + 1 < wanted) {
            wanted = last_row + 1;
        }
        const int row = free_row(taken, line, wanted, p.rows);
        if (row < 0) {
            continue; // more text than the picture has room for
        }
        taken.take(line, row);
        last_band = line.band;
        last_row = row;
        for (const Segment& s : line.segments) {
            for (size_t i = 0; i < s.chars.size(); ++i) {
                const int column = s.column + static_cast<int>(i);
                if (column < p.columns) {
                    placed.push_back({column, row, s.chars[i], 0});
                }
            }
        }
    }
    return placed;
}

uint32_t pixel_at(const ScreenPicture& picture, int x, int y) {
    return picture.pixels[static_cast<size_t>(y * picture.width + x)];
}

// The character's dots in the picture take the colour of the rest of its cell, which is
// what the character is drawn on; returns that colour.
uint32_t take_out_dots(ScreenPicture& picture, const GraphicsTextChar& c) {
    static constexpr uint8_t NO_DOTS[CELL] = {};
    const BitmapFont& font = font_8x8();
    const uint8_t* glyph = font.loaded ? font.rows[c.ch] : NO_DOTS;
    auto on_picture = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < picture.width && y < picture.height;
    };
    uint32_t sum[3] = {0, 0, 0};
    uint32_t n = 0;
    for (int row = 0; row < CELL; ++row) {
        for (int dot = 0; dot < CELL; ++dot) {
            if ((glyph[row] & (0x80 >> dot)) == 0 && on_picture(c.x + dot, c.y + row)) {
                const uint32_t colour = pixel_at(picture, c.x + dot, c.y + row);
                sum[0] += (colour >> 16) & 0xFF;
                sum[1] += (colour >> 8) & 0xFF;
                sum[2] += colour & 0xFF;
                ++n;
            }
        }
    }
    if (n == 0) {
        return 0x000000;
    }
    const uint32_t rest = ((sum[0] / n) << 16) | ((sum[1] / n) << 8) | (sum[2] / n);
    for (int row = 0; row < CELL; ++row) {
        for (int dot = 0; dot < CELL; ++dot) {
            if ((glyph[row] & (0x80 >> dot)) != 0 && on_picture(c.x + dot, c.y + row)) {
                picture.pixels[static_cast<size_t>((c.y + row) * picture.width + c.x + dot)] = rest;
            }
        }
    }
    return rest;
}

// The average colour of the picture's pixels in [x0, x1) x [y0, y1) (one pixel at least).
uint32_t average_colour(const ScreenPicture& picture, int x0, int x1, int y0, int y1) {
    uint32_t sum[3] = {0, 0, 0};
    uint32_t n = 0;
    for (int y = y0; y < std::max(y1, y0 + 1); ++y) {
        for (int x = x0; x < std::max(x1, x0 + 1); ++x) {
            const uint32_t c = pixel_at(picture, x, y);
            sum[0] += (c >> 16) & 0xFF;
            sum[1] += (c >> 8) & 0xFF;
            sum[2] += c & 0xFF;
            ++n;
        }
    }
    return ((sum[0] / n) << 16) | ((sum[1] / n) << 8) | (sum[2] / n);
}

int luminance(uint32_t c) {
    return static_cast<int>(
        (299 * ((c >> 16) & 0xFF) + 587 * ((c >> 8) & 0xFF) + 114 * (c & 0xFF)) / 1000);
}

void draw_picture(const ScreenPicture& picture, const GraphicsPlacement& p, GraphicsView& view) {
    for (int row = 0; row < p.rows; ++row) {
        const int y0 = (2 * row) * picture.height / (2 * p.rows);
        const int y1 = (2 * row + 1) * picture.height / (2 * p.rows);
        const int y2 = (2 * row + 2) * picture.height / (2 * p.rows);
        for (int column = 0; column < p.columns; ++column) {
            const int x0 = column * picture.width / p.columns;
            const int x1 = (column + 1) * picture.width / p.columns;
            const uint32_t top = average_colour(picture, x0, x1, y0, y1);
            const uint32_t bottom = average_colour(picture, x0, x1, y1, y2);
            // A cell of one colour is a blank: it reads as one, and is shorter to send.
            view.at(p.left + column, row) = top == bottom
                                                ? GraphicsCell{U' ', top, bottom}
                                                : GraphicsCell{UPPER_HALF_BLOCK, top, bottom};
        }
    }
}

// The colour a mark shows in over the dark parts of the picture: the lightest colour of the
// screen's colour table, which is white but for a screen of one hue (NiteVision's reds),
// where white would be the brightest thing on it.
uint32_t light_mark_colour(const uint32_t colours[256]) {
    uint32_t lightest = 0;
    for (int i = 0; i < 256; ++i) {
        if (luminance(colours[i]) > luminance(lightest)) {
            lightest = colours[i];
        }
    }
    return lightest != 0 ? lightest : 0xFFFFFF;
}

// Each half cell a mark runs through shows in black or in the light colour, whichever its
// picture is not.
void draw_marks(const std::vector<MarkPoint>& marks, const ScreenPicture& picture,
                const uint32_t colours[256], const GraphicsPlacement& p, GraphicsView& view) {
    const uint32_t light = light_mark_colour(colours);
    const int level = MARK_CONTRAST_LEVEL * luminance(light) / 255;
    std::vector<bool> marked(static_cast<size_t>(2 * p.rows * p.columns), false);
    for (const MarkPoint& m : marks) {
        if (m.x < 0 || m.y < 0 || m.x >= picture.width || m.y >= picture.height) {
            continue;
        }
        const int column = m.x * p.columns / picture.width;
        const int half_row = m.y * 2 * p.rows / picture.height;
        const size_t at = static_cast<size_t>(half_row * p.columns + column);
        if (marked[at]) {
            continue;
        }
        marked[at] = true;
        GraphicsCell& cell = view.at(p.left + column, half_row / 2);
        uint32_t& half = half_row % 2 == 0 ? cell.foreground : cell.background;
        half = luminance(half) < level ? light : 0x000000;
        cell.ch = cell.foreground == cell.background ? U' ' : UPPER_HALF_BLOCK;
    }
}

// A dark text colour made light enough to read on black, in its own hue: a grey becomes
// 0xAAAAAA, a dark red a red (NiteVision's text stays red), black 0xAAAAAA.
uint32_t lifted_text_colour(uint32_t colour) {
    const uint32_t parts[3] = {(colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF};
    const uint32_t largest = std::max({parts[0], parts[1], parts[2]});
    if (largest == 0) {
        return DIM_TEXT_COLOUR;
    }
    if (largest >= DIM_TEXT_LEVEL) {
        return colour;
    }
    uint32_t lifted = 0;
    for (const uint32_t part : parts) {
        lifted = (lifted << 8) | (part * DIM_TEXT_LEVEL / largest);
    }
    return lifted;
}

// A character in its cell of the terminal, in its own colour on what it is drawn on, where
// that can be read.
void draw_char(const PlacedChar& c, const uint32_t colours[256], const GraphicsPlacement& p,
               GraphicsView& view) {
    uint32_t foreground = colours[c.shown.colour];
    uint32_t background = c.behind;
    if (std::abs(luminance(foreground) - luminance(background)) < LEGIBLE_CONTRAST) {
        background = 0x000000;
        if (luminance(foreground) < DARK_TEXT) {
            foreground = lifted_text_colour(foreground);
        }
    }
    view.at(p.left + c.column, c.row) = {cp437_to_unicode(c.shown.ch), foreground, background};
}

void draw_note(const char* note, const GraphicsPlacement& p, GraphicsView& view) {
    if (!p.note || note == nullptr || p.rows >= view.rows) {
        return;
    }
    const int room = std::max(0, view.columns - 1); // the last column would wrap
    for (int i = 0; i < room && note[i] != '\0'; ++i) {
        view.at(i, p.rows) = {static_cast<char32_t>(static_cast<uint8_t>(note[i])), NOTE_COLOUR,
                              0x000000};
    }
}

} // namespace

GraphicsPlacement graphics_placement(int screen_width, int screen_height, int terminal_columns,
                                     int terminal_rows) {
    const int across = std::max(1, terminal_columns);
    const int down = std::max(1, terminal_rows);
    const int text_columns = std::max(1, (screen_width + CELL - 1) / CELL);
    const int text_rows = std::max(1, (screen_height + CELL - 1) / CELL);
    GraphicsPlacement p;
    p.rows = down;
    if (down - 1 >= text_rows) {
        p.rows = down - 1;
        p.note = true;
    }
    // A cell is about twice as tall as it is wide and shows two picture rows: a 4:3
    // picture R rows tall is 8R/3 columns wide.
    const int four_to_three = p.rows * 8 / 3;
    p.columns = std::min(across, std::max(text_columns, four_to_three));
    if (p.columns < four_to_three) {
        p.rows = std::min(p.rows, std::max(text_rows, (p.columns * 3 + 7) / 8));
    }
    p.left = (across - p.columns) / 2;
    return p;
}

void graphics_screen_shown(GraphicsScreenShown& shown) {
    picture_of_graphics(shown.picture);
    graphics_text_shown(shown.text);
    graphics_marks_shown(shown.marks);
    gr_colour_table(shown.colours);
}

void compose_graphics_view(GraphicsScreenShown& shown, int terminal_columns, int terminal_rows,
                           const char* note, GraphicsView& view) {
    view.columns = std::max(1, terminal_columns);
    view.rows = std::max(1, terminal_rows);
    view.cells.assign(static_cast<size_t>(view.columns * view.rows), GraphicsCell{});
    ScreenPicture& picture = shown.picture;
    if (picture.width <= 0 || picture.height <= 0) {
        return;
    }
    const GraphicsPlacement p =
        graphics_placement(picture.width, picture.height, view.columns, view.rows);
    std::vector<TextLine> lines = text_lines(shown.text, picture.width, picture.height);
    std::vector<PlacedChar> placed = place_text(lines, p, picture.width, picture.height);
    for (PlacedChar& c : placed) {
        c.behind = take_out_dots(picture, c.shown);
    }
    draw_picture(picture, p, view);
    draw_marks(shown.marks, picture, shown.colours, p, view);
    for (const PlacedChar& c : placed) {
        draw_char(c, shown.colours, p, view);
    }
    draw_note(note, p, view);
}

void picture_of_graphics_view(const GraphicsView& view, ScreenPicture& picture) {
    constexpr int CELL_HEIGHT = 16;
    const BitmapFont& font = font_8x16();
    picture.width = view.columns * CELL;
    picture.height = view.rows * CELL_HEIGHT;
    picture.pixels.assign(static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height),
                          0);
    for (int row = 0; row < view.rows; ++row) {
        for (int column = 0; column < view.columns; ++column) {
            const GraphicsCell& cell = view.at(column, row);
            const uint8_t* glyph = font.rows[cp437_from_unicode(cell.ch)];
            for (int line = 0; line < CELL_HEIGHT; ++line) {
                uint32_t* out = &picture.pixels[static_cast<size_t>(
                    (row * CELL_HEIGHT + line) * picture.width + column * CELL)];
                for (int dot = 0; dot < CELL; ++dot) {
                    // A terminal draws the half block as exactly the upper half of its cell.
                    const bool on = cell.ch == UPPER_HALF_BLOCK
                                        ? line < CELL_HEIGHT / 2
                                        : font.loaded && (glyph[line] & (0x80 >> dot)) != 0;
                    out[dot] = on ? cell.foreground : cell.background;
                }
            }
        }
    }
}

std::string graphics_view_update(const GraphicsView* previous, const GraphicsView& next) {
    const bool whole = previous == nullptr || previous->columns != next.columns ||
                       previous->rows != next.rows || previous->cells.size() != next.cells.size();
    std::string out = whole ? "\x1b[?25l\x1b[0m\x1b[2J" : "\x1b[?25l";
    int64_t foreground = -1;
    int64_t background = -1;
    int at_row = -1;
    int at_column = -1;
    char sequence[64];
    for (int row = 0; row < next.rows; ++row) {
        for (int column = 0; column < next.columns; ++column) {
            const GraphicsCell& cell = next.at(column, row);
            if (!whole && previous->at(column, row) == cell) {
                continue;
            }
            if (row != at_row || column != at_column) {
                std::snprintf(sequence, sizeof sequence, "\x1b[%d;%dH", row + 1, column + 1);
                out += sequence;
            }
            // A blank shows only its background.
            const bool new_fg = cell.foreground != foreground && cell.ch != U' ';
            const bool new_bg = cell.background != background;
            if (new_fg || new_bg) {
                out += "\x1b[";
                if (new_fg) {
                    std::snprintf(sequence, sizeof sequence, "38;2;%u;%u;%u",
                                  (cell.foreground >> 16) & 0xFF, (cell.foreground >> 8) & 0xFF,
                                  cell.foreground & 0xFF);
                    out += sequence;
                    foreground = cell.foreground;
                }
                if (new_bg) {
                    std::snprintf(sequence, sizeof sequence, "%s48;2;%u;%u;%u", new_fg ? ";" : "",
                                  (cell.background >> 16) & 0xFF, (cell.background >> 8) & 0xFF,
                                  cell.background & 0xFF);
                    out += sequence;
                    background = cell.background;
                }
                out += 'm';
            }
            append_utf8(out, cell.ch);
            at_row = row;
            at_column = column + 1;
        }
    }
    out += "\x1b[0m";
    return out;
}
