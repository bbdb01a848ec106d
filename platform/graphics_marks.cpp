#include "platform/graphics_marks.h"

#include "platform/graphics.h"

#include <algorithm>

namespace {

// More marks than this are not kept: the oldest go first.
constexpr size_t MAX_MARKS = 64;

struct KeptMark {
    std::vector<MarkPoint> points; // sorted, each once
    std::vector<uint8_t> look;     // the pixel at each point once the mark was drawn
};

struct GraphicsMarkRecord {
    std::vector<KeptMark> marks;
};

GraphicsMarkRecord record;

// Shown while at least three quarters of its pixels look as drawn.
bool still_shown(const KeptMark& mark) {
    size_t same = 0;
    for (size_t i = 0; i < mark.points.size(); ++i) {
        same += gr_get_pixel(mark.points[i].x, mark.points[i].y) == mark.look[i] ? 1 : 0;
    }
    return 4 * same >= 3 * mark.points.size();
}

} // namespace

bool graphics_mark_erases(std::vector<MarkPoint>& points) {
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    auto& marks = record.marks;
    std::erase_if(marks, [](const KeptMark& m) { return !still_shown(m); });
    const auto same = std::find_if(marks.begin(), marks.end(),
                                   [&](const KeptMark& m) { return m.points == points; });
    if (same == marks.end()) {
        return false;
    }
    marks.erase(same);
    return true;
}

void graphics_mark_drawn(std::vector<MarkPoint> points) {
    if (points.empty()) {
        return;
    }
    auto& marks = record.marks;
    if (marks.size() >= MAX_MARKS) {
        marks.erase(marks.begin());
    }
    KeptMark kept;
    kept.look.reserve(points.size());
    for (const MarkPoint& p : points) {
        kept.look.push_back(static_cast<uint8_t>(gr_get_pixel(p.x, p.y)));
    }
    kept.points = std::move(points);
    marks.push_back(std::move(kept));
}

void graphics_marks_clear() { record.marks.clear(); }

void graphics_marks_shown(std::vector<MarkPoint>& points) {
    points.clear();
    for (const KeptMark& mark : record.marks) {
        if (still_shown(mark)) {
            points.insert(points.end(), mark.points.begin(), mark.points.end());
        }
    }
}

size_t graphics_marks_kept() { return record.marks.size(); }
