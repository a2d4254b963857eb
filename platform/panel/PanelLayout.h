#pragma once
// The controls panel's geometry: a PanelModel laid out into rectangles at a client size and a
// scale (DPI / 96), which element lies under a point, and the sums of scrolling, thumb dragging
// and edge dragging. Lengths are given at 96 DPI and scaled, rounding half away from zero.
// Pure functions, tested without a window; main thread, like the panel.

#include "platform/panel/PanelModel.h"
#include "platform/window/ScreenRect.h"

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace orv::win {

// A UTF-8 text's width in pixels in the panel's body font.
using PanelMeasure = std::function<int(std::string_view)>;

enum class PanelTargetKind : uint8_t {
    none, star, previous, next, sceneRow, scope, interval, extra1, extra2, extra3, extra4, leave, exit, scrollBar,
};

struct PanelTarget {
    PanelTargetKind kind = PanelTargetKind::none;
    int64_t index = 0; // the action's index within the scope or interval row, else 0
    ScreenRect rect;
};

struct PanelRow {
    enum class Kind : uint8_t { heading, scene, note };
    Kind kind = Kind::heading;
    int64_t group = 0;
    int64_t item = 0;
    int32_t top = 0; // list coordinates, 0 at the top of the first row
    int32_t bottom = 0;
};

struct PanelLayout {
    int32_t width = 0;
    int32_t height = 0;
    double scale = 1.0;
    ScreenRect title, sectionLabel, cycleHeading, intervalPrefix, intervalSuffix, cycleNote, list;
    std::vector<PanelTarget> targets; // in layout order
    std::vector<PanelRow> rows;
    int32_t contentHeight = 0;
};

// What lies under a point; also the hover and the pressed target.
struct PanelHit {
    PanelTargetKind kind = PanelTargetKind::none;
    int64_t index = 0; // the segment's index, or a scene row's index in the row list
    uint32_t id = 0;   // the command it sends; 0 for nothing
    bool operator==(const PanelHit&) const = default;
};

// v × scale rounded half away from zero; a scale that is not a finite positive number counts as 1.
int32_t panelPx(double v, double scale);

PanelLayout layOutPanel(const PanelModel& model, int32_t width, int32_t height, double scale,
                        const PanelMeasure& measure);
// The height everything but the list takes.
int32_t panelChromeHeight(const PanelModel& model, double scale, const PanelMeasure& measure);
// The client height that shows one heading and `rows` scene rows.
int32_t panelHeightForRows(const PanelModel& model, double scale, const PanelMeasure& measure, int32_t rows);

// The action a laid-out target stands for; null for kinds that are only hits.
const PanelAction* panelAction(const PanelModel& model, PanelTargetKind kind, int64_t index);

// The interval row's text around its segments, cut from the translated "Every {1} minutes" at
// its first "{1}", both parts trimmed.
struct IntervalTexts {
    std::string prefix, suffix;
};
IntervalTexts intervalTexts();

// The scroll thumb's length for a list `h` high holding `content` pixels; 0 when nothing scrolls.
int64_t panelThumbLength(int32_t h, int32_t content, double scale);
// The largest scroll offset of a layout.
int32_t panelMaxScroll(const PanelLayout& layout);

PanelHit hitTestPanel(const PanelModel& model, const PanelLayout& layout, int32_t scroll, int32_t x, int32_t y);

// The scroll offset after the thumb moved `dy` pixels from where a drag began at `start`.
int32_t scrollForThumbDrag(const PanelLayout& layout, int32_t start, int32_t dy);

// The scroll offset that shows the first current scene row; `scroll` when no row is current.
int32_t scrollCurrentIntoView(const PanelModel& model, const PanelLayout& layout, int32_t scroll);

// The window's rectangle while it is dragged by its caption or an edge.
enum class PanelDrag : uint8_t { none, move, topEdge, bottomEdge };
ScreenRect dragWindowRect(const ScreenRect& start, PanelDrag mode, int32_t dx, int32_t dy, int32_t least,
                          int32_t greatest);

// The segments over [a, b] for `weights`: each segment's left and right.
std::vector<std::pair<int32_t, int32_t>> panelSegments(int32_t a, int32_t b, std::span<const int64_t> weights,
                                                       int32_t spacing);

} // namespace orv::win
