// The marks on the graphics screen: lines and outlines drawn in exclusive-or mode (a box
// moved over the picture to choose a part of it), and the lines a view enters itself (the
// crosshair's guide lines, drawn in copy mode over a saved strip), each kept with its pixels
// as they were once it was drawn. A mark counts as shown while most of its pixels still look so
// (another mark across it changes a few); drawing the same mark again, which erases it from the
// screen, takes it out of the record. A new mode and the text screen clear the record. A
// front end that shows the screen reduced (the terminal) draws these marks over the
// picture, where the average of a cell would lose a one-pixel line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct MarkPoint {
    int16_t x = 0;
    int16_t y = 0;
    auto operator<=>(const MarkPoint&) const = default;
};

// Before an exclusive-or line or outline through the pixels is drawn (or the screen under a
// mark drawn in copy mode is put back): true when it erases a mark the screen shows, which
// then leaves the record. The points are sorted, each once.
bool graphics_mark_erases(std::vector<MarkPoint>& points);
// After it was drawn (when it erased nothing): the screen shows it.
void graphics_mark_drawn(std::vector<MarkPoint> points);
// The screen was cleared or left: no mark is shown any more.
void graphics_marks_clear();
// The pixels of the marks the screen shows now.
void graphics_marks_shown(std::vector<MarkPoint>& points);
// How many marks the record holds (tests).
size_t graphics_marks_kept();
