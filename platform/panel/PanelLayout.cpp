/*
 * Works out where everything in the panel lies, in client pixels, and translates points and drags
 * back into targets and offsets. layOutPanel places the header downwards and the buttons upwards,
 * and the list gets what is left between them. Its rows are measured from the top of the content,
 * not the window, so hit testing adds the scroll offset before looking them up. Nothing is stored
 * between calls: targets and rows hold indices into the model, so a layout must be used with the
 * model it was made from.
 */
#include "platform/panel/PanelLayout.h"

#include "render/Texts.h"

#include <algorithm>
#include <cmath>

namespace orv::win {
namespace {

// Infinite, NaN, zero and negative scales count as 1, so no measure can vanish or overflow through
// them.
double saneScale(double scale) { return std::isfinite(scale) && scale > 0 ? scale : 1.0; }

// Without a measuring function each text counts as 0 wide, and buttons are then sized by their
// padding alone.
int measured(const PanelMeasure& measure, std::string_view text) { return measure ? measure(text) : 0; }

// Strips spaces and tabs only. The result views the caller's text and must not outlive it.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

} // namespace

// Rounds to the nearest pixel, halves away from zero: 10 at scale 1.25 is 12.5 and gives 13. Two
// such measures make 26 while 20 gives 25, so sums must be built from the same parts everywhere.
int32_t panelPx(double v, double scale) { return int32_t(std::lround(v * saneScale(scale))); }

// The pointer leads into the model and ends with it. Kinds without a button, such as scene rows
// and the scroll bar, and indices out of range give null.
const PanelAction* panelAction(const PanelModel& model, PanelTargetKind kind, int64_t index) {
    switch (kind) {
    case PanelTargetKind::star: return &model.star;
    case PanelTargetKind::previous: return &model.previous;
    case PanelTargetKind::next: return &model.next;
    case PanelTargetKind::scope: return index >= 0 && index < 4 ? &model.cycleScope[size_t(index)] : nullptr;
    case PanelTargetKind::interval: return index >= 0 && index < 6 ? &model.cycleInterval[size_t(index)] : nullptr;
    case PanelTargetKind::extra1: return &model.extraActions[0];
    case PanelTargetKind::extra2: return &model.extraActions[1];
    case PanelTargetKind::extra3: return &model.extraActions[2];
    case PanelTargetKind::extra4: return &model.extraActions[3];
    case PanelTargetKind::leave: return &model.leave;
    case PanelTargetKind::exit: return &model.exit;
    default: return nullptr;
    }
}

// Splits the translated sentence at its number mark, which gives "Every" and "minutes" for the
// English text. A translation may start with the number, leaving the prefix empty; one without the
// mark becomes all prefix.
IntervalTexts intervalTexts() {
    const std::string_view text = translate(std::string_view("Every {1} minutes"));
    const size_t at = text.size() < 3 ? std::string_view::npos : text.find("{1}");
    if (at == std::string_view::npos) return {std::string(trimmed(text)), {}};
    return {std::string(trimmed(text.substr(0, at))), std::string(trimmed(text.substr(at + 3)))};
}

// Shares the span from a to b by weight, with spacing between parts. From 0 to 100 with three
// equal weights and spacing 4, 92 pixels are shared: 0-30, 34-65 and 69-100. When the spacing
// alone fills the span, the parts are empty.
std::vector<std::pair<int32_t, int32_t>> panelSegments(int32_t a, int32_t b, std::span<const int64_t> weights,
                                                       int32_t spacing) {
    std::vector<std::pair<int32_t, int32_t>> out;
    const size_t n = weights.size();
    if (n == 0) return out;
    int64_t total = 0;
    // Weights below 1 count as 1, which also keeps the total above zero for the division.
    for (int64_t w : weights) total += std::max<int64_t>(w, 1);
    const int64_t avail = std::max<int64_t>(0, int64_t(b) - a - int64_t(n - 1) * spacing);
    int64_t running = 0;
    int32_t left = a;
    for (size_t i = 0; i < n; ++i) {
        running += std::max<int64_t>(weights[i], 1);
        // Divides the running sum rather than each weight, so lost fractions do not pile up, and
        // the last part ends exactly at b.
        int32_t right = i + 1 == n ? b : int32_t(a + int64_t(spacing) * int64_t(i) + running * avail / total);
        right = std::max(right, left);
        out.emplace_back(left, right);
        left = right + spacing;
    }
    return out;
}

PanelLayout layOutPanel(const PanelModel& model, int32_t width, int32_t height, double scale,
                        const PanelMeasure& measure) {
    PanelLayout L;
    L.width = std::max(width, 0);
    L.height = std::max(height, 0);
    L.scale = saneScale(scale);
    auto px = [&](double v) { return panelPx(v, L.scale); };
    // right is held at left or beyond, so a very narrow window gives empty rectangles and not
    // inverted ones.
    const int32_t left = px(16), right = std::max(L.width - px(16), left), gap = px(8), row = px(32);
    // At width 340 and scale 1 the content runs from 16 to 324 and each half is 150 wide.
    const int32_t half = std::max(0, (right - gap - left) / 2);
    auto add = [&](PanelTargetKind kind, int64_t index, ScreenRect r) { L.targets.push_back({kind, index, r}); };

    // The header: title and star, then Previous and Next (their row stays even when both are absent).
    const int32_t top = px(16);
    L.title = {left, top, std::max(left, right - gap - row), top + row};
    if (model.star.id) add(PanelTargetKind::star, 0, {std::max(left, right - row), top, right, top + row});
    const int32_t y2 = top + row + gap;
    if (model.previous.id) add(PanelTargetKind::previous, 0, {left, y2, left + half, y2 + row});
    if (model.next.id) add(PanelTargetKind::next, 0, {right - half, y2, right, y2 + row});
    const int32_t d = y2 + row + px(16);
    L.sectionLabel = {left, d, right, d + px(20)};

    // From the bottom up.
    int32_t y = L.height - px(16);
    if (model.leave.id && model.exit.id) {
        // Two halves when both labels fit them; else each button as wide as its label needs, the
        // rest to the exit; and when the two cannot share the row, the exit under the leave.
        const int32_t pad = 2 * px(12);
        const int32_t leaveNeeds = measured(measure, model.leave.label) + pad,
                      exitNeeds = measured(measure, model.exit.label) + pad;
        if (leaveNeeds <= half && exitNeeds <= half) {
            add(PanelTargetKind::exit, 0, {right - half, y - row, right, y});
            add(PanelTargetKind::leave, 0, {left, y - row, left + half, y});
        } else if (leaveNeeds + gap + exitNeeds <= right - left) {
            // The exit asks for at least half the row, but the leave's label comes first. With 16
            // to 324 to share, a leave needing 180 and an exit needing 90 split at 196; needs of
            // 90 and 180 split at 136.
            const int32_t split = std::max(left + leaveNeeds, right - gap - std::max(exitNeeds, half));
            add(PanelTargetKind::exit, 0, {split + gap, y - row, right, y});
            add(PanelTargetKind::leave, 0, {left, y - row, split, y});
        } else {
            add(PanelTargetKind::exit, 0, {left, y - row, right, y});
            y -= row + gap;
            add(PanelTargetKind::leave, 0, {left, y - row, right, y});
        }
    } else if (model.leave.id) {
        add(PanelTargetKind::leave, 0, {left, y - row, right, y});
    } else if (model.exit.id) {
        add(PanelTargetKind::exit, 0, {left, y - row, right, y});
    }
    // Counts one row for all the cases above; the stacked one has already taken its extra row.
    if (model.leave.id || model.exit.id) y -= row + gap;
    static constexpr PanelTargetKind kExtras[] = {PanelTargetKind::extra1, PanelTargetKind::extra2,
                                                  PanelTargetKind::extra3, PanelTargetKind::extra4};
    // Runs backwards because the blocks grow upwards, so the first extra action ends on top.
    // Absent ones take no room.
    for (int i = 3; i >= 0; --i) {
        if (!model.extraActions[size_t(i)].id) continue;
        add(kExtras[i], 0, {left, y - row, right, y});
        y -= row + gap;
    }
    if (!model.cycleNote.empty()) {
        L.cycleNote = {left, y - px(20), right, y};
        y -= px(20) + gap;
    }
    // The last block already left a gap of 8; this makes it 16 between sections.
    y -= px(16) - gap;

    // Buttons are placed by their position among those present but keep their index in the model,
    // which panelAction needs to find them again.
    auto present = [](const auto& actions) {
        std::vector<int64_t> indices;
        for (size_t i = 0; i < actions.size(); ++i)
            if (actions[i].id) indices.push_back(int64_t(i));
        return indices;
    };
    if (const std::vector<int64_t> shown = present(model.cycleInterval); !shown.empty()) {
        const IntervalTexts texts = intervalTexts();
        const int32_t pw = measured(measure, texts.prefix), sw = measured(measure, texts.suffix);
        // The texts take their measured widths at the two ends of the row, and the buttons share
        // evenly what lies between.
        L.intervalPrefix = {left, y - row, std::min(left + pw, right), y};
        L.intervalSuffix = {std::max(left, right - sw), y - row, right, y};
        const std::vector<int64_t> weights(shown.size(), 1);
        const auto spans = panelSegments(L.intervalPrefix.right + gap, L.intervalSuffix.left - gap, weights, px(4));
        for (size_t i = 0; i < shown.size(); ++i)
            add(PanelTargetKind::interval, shown[i], {spans[i].first, y - row, spans[i].second, y});
        y -= row + gap;
    }
    if (const std::vector<int64_t> shown = present(model.cycleScope); !shown.empty()) {
        std::vector<int64_t> weights;
        // Weighing by label width plus padding gives longer labels wider buttons.
        for (int64_t i : shown) weights.push_back(int64_t(measured(measure, model.cycleScope[size_t(i)].label)) + 2 * px(12));
        const auto spans = panelSegments(left, right, weights, px(4));
        for (size_t i = 0; i < shown.size(); ++i)
            add(PanelTargetKind::scope, shown[i], {spans[i].first, y - row, spans[i].second, y});
        // The heading is placed only together with the scope row, 4 above it and 20 high, with 16
        // more left free below the list.
        const int32_t h = y - row - px(4);
        L.cycleHeading = {left, h - px(20), right, h};
        y = h - px(20) - px(16);
    }

    // At scale 1 the header ends at 128: label top 104, its height of 20 and a gap of 4.
    const int32_t t = d + px(20) + px(4);
    // In a window too short for everything the list becomes empty, not inverted.
    L.list = {left, t, right, std::max(t, y)};

    int32_t at = 0;
    // Scenes listed straight under the scenes menu form one group named as the section label above
    // the list: it needs no heading of its own.
    const bool headed = !(model.groups.size() == 1 && model.groups[0].name == model.sceneHeading);
    for (size_t g = 0; g < model.groups.size(); ++g) {
        if (headed) {
            L.rows.push_back({PanelRow::Kind::heading, int64_t(g), 0, at, at + px(28)});
            at += px(28);
        }
        for (size_t i = 0; i < model.groups[g].items.size(); ++i) {
            L.rows.push_back({PanelRow::Kind::scene, int64_t(g), int64_t(i), at, at + px(32)});
            at += px(32);
        }
    }
    if (!model.listNote.empty()) {
        L.rows.push_back({PanelRow::Kind::note, 0, 0, at, at + px(40)});
        at += px(40);
    }
    L.contentHeight = at;
    return L;
}

int32_t panelChromeHeight(const PanelModel& model, double scale, const PanelMeasure& measure) {
    // Lays the panel out far taller than needed, so the list is not squeezed, and takes the list
    // off again. With an exit button alone at scale 1 the list is 65344 high, which leaves 192.
    // The real width matters, since it decides whether buttons stack.
    const PanelLayout L = layOutPanel(model, panelPx(340, scale), 65536, scale, measure);
    return int32_t(65536 - L.list.height());
}

int32_t panelHeightForRows(const PanelModel& model, double scale, const PanelMeasure& measure, int32_t rows) {
    // Room for the given scene rows and one group heading: five rows at scale 1 add 188.
    return panelChromeHeight(model, scale, measure) + panelPx(32.0 * rows + 28, scale);
}

int64_t panelThumbLength(int32_t h, int32_t content, double scale) {
    if (!(h > 0 && h < content)) return 0;
    // The thumb is to the list as the list is to its content, with a least length of 24 that
    // cannot exceed the list. A list of 200 over 1000 gives 40; over 4000 it gives 24 instead of
    // 10. Content that fits gives 0.
    return std::max<int64_t>(int64_t(h) * h / content, std::min<int64_t>(panelPx(24, scale), h));
}

int32_t panelMaxScroll(const PanelLayout& layout) {
    return std::max<int32_t>(0, layout.contentHeight - int32_t(layout.list.height()));
}

PanelHit hitTestPanel(const PanelModel& model, const PanelLayout& layout, int32_t scroll, int32_t x, int32_t y) {
    auto inside = [&](const ScreenRect& r) { return r.left <= x && x < r.right && r.top <= y && y < r.bottom; };
    if (!inside(layout.list)) {
        for (const PanelTarget& t : layout.targets) {
            if (!inside(t.rect)) continue;
            const PanelAction* a = panelAction(model, t.kind, t.index);
            if (a && a->id && a->enabled) return {t.kind, t.index, a->id};
            // The first target holding the point settles the hit; a disabled button gives a miss.
            return {};
        }
        return {};
    }
    const int32_t h = int32_t(layout.list.height());
    const int64_t thumb = panelThumbLength(h, layout.contentHeight, layout.scale);
    const int32_t track = panelPx(10, layout.scale);
    // The strip along the right edge goes before the rows, so a press there drags and does not
    // pick the scene beneath. The whole strip counts, not just the thumb.
    if (thumb > 0 && track > 0 && x >= layout.list.right - track) return {PanelTargetKind::scrollBar, 0, 0};
    // From window to content coordinates: with the list at 128 and an offset of 64, y = 200
    // becomes 136. Under a heading 28 high that is the fourth scene, 124 to 156.
    const int32_t listY = y - layout.list.top + std::clamp(scroll, 0, panelMaxScroll(layout));
    for (size_t i = 0; i < layout.rows.size(); ++i) {
        const PanelRow& row = layout.rows[i];
        if (!(row.top <= listY && listY < row.bottom)) continue;
        if (row.kind != PanelRow::Kind::scene || row.group < 0 || size_t(row.group) >= model.groups.size()) return {};
        const auto& items = model.groups[size_t(row.group)].items;
        if (row.item < 0 || size_t(row.item) >= items.size()) return {};
        // The index is the row's place in layout.rows, not the item's place in its group.
        return {PanelTargetKind::sceneRow, int64_t(i), items[size_t(row.item)].id};
    }
    return {};
}

int32_t scrollForThumbDrag(const PanelLayout& layout, int32_t start, int32_t dy) {
    const int64_t h = layout.list.height(), T = layout.contentHeight;
    int64_t offset = start;
    if (h > 0 && h < T) {
        const int64_t L = panelThumbLength(int32_t(h), int32_t(T), layout.scale);
        // The thumb travels h - L while the content travels T - h. With a list of 200, content of
        // 1000 and a thumb of 40, 16 pixels of drag scroll 16 * 800 / 160 = 80. A thumb that fills
        // the track would divide by zero and is left out.
        if (panelPx(10, layout.scale) > 0 && L > 0 && h - L > 0)
            offset = std::clamp<int64_t>(start + int64_t(dy) * (T - h) / (h - L), 0, T);
    }
    return int32_t(std::clamp<int64_t>(offset, 0, panelMaxScroll(layout)));
}

int32_t scrollCurrentIntoView(const PanelModel& model, const PanelLayout& layout, int32_t scroll) {
    for (const PanelRow& row : layout.rows) {
        if (row.kind != PanelRow::Kind::scene || row.group < 0 || size_t(row.group) >= model.groups.size()) continue;
        const auto& items = model.groups[size_t(row.group)].items;
        if (row.item < 0 || size_t(row.item) >= items.size() || !items[size_t(row.item)].current) continue;
        const int64_t t = row.top, b = row.bottom, h = layout.list.height();
        int64_t s = scroll;
        // Moves no further than needed: a row below the view is brought to its bottom edge, one
        // above it to its top. Row 320 to 352 in a list of 200 turns offset 100 into 152. A row as
        // tall as the list or taller is aligned by its top.
        if (b - t < h && t >= s) {
            if (b > s + h) s = b - h;
        } else {
            s = t;
        }
        return int32_t(std::clamp<int64_t>(s, 0, panelMaxScroll(layout)));
    }
    // With no current scene among the rows the offset comes back as given, without clamping.
    return scroll;
}

ScreenRect dragWindowRect(const ScreenRect& start, PanelDrag mode, int32_t dx, int32_t dy, int32_t least,
                          int32_t greatest) {
    // Keeps the clamp bounds in order when the least height exceeds the greatest; the least wins.
    greatest = std::max(greatest, least);
    ScreenRect r = start;
    switch (mode) {
    case PanelDrag::move: return {start.left + dx, start.top + dy, start.right + dx, start.bottom + dy};
    case PanelDrag::bottomEdge:
        r.bottom = int32_t(start.top + std::clamp<int64_t>(start.height() + dy, least, greatest));
        return r;
    case PanelDrag::topEdge:
        // The bottom edge stays put and moving down shrinks the window. From 100 to 600, a drag of
        // 150 with a least height of 400 stops at top 200.
        r.top = int32_t(start.bottom - std::clamp<int64_t>(start.height() - dy, least, greatest));
        return r;
    default: return r;
    }
}

} // namespace orv::win
