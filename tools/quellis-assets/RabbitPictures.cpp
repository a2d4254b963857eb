// The rabbit hole's three pictures: a parchment label with a written line, a clock's dial, and a
// strip of four card tags, each on a clear ground so that the shader can cut them out.

#include "tools/quellis-assets/MeshKit.h"
#include "tools/quellis-assets/Pictures.h"
#include "tools/quellis-assets/QuellisAssets.h"

#include <algorithm>
#include <cmath>

namespace zq::assets {

namespace {

// Signed distance to a box centred on the origin, negative inside; hx and hy are half sizes that
// include the rounding r. With half sizes 230 and 108 and r = 18, the centre gives qx = -212 and
// qy = -90, so 0 - 90 - 18 = -108, the distance to the nearest side.
float roundedBox(float x, float y, float hx, float hy, float r) {
    const float qx = std::abs(x) - hx + r, qy = std::abs(y) - hy + r;
    return std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f)) + std::min(std::max(qx, qy), 0.0f) - r;
}

// A heart one unit tall with its point at the origin, y up.
float heart(float x, float y) {
    x = std::abs(x);
    // Above this diagonal the nearest outline is the round lobe, a circle about (0.25, 0.75).
    if (y + x > 1.0f)
        return std::hypot(x - 0.25f, y - 0.75f) - std::sqrt(2.0f) / 4;
    // Below it the nearest outline is either the notch at (0, 1) or the straight side x = y. m is
    // the foot of the perpendicular on that side, held at 0 so that points under the tip measure
    // to the tip. The sign is positive to the right of the side, which is outside.
    const float m = std::max(x + y, 0.0f) * 0.5f;
    return std::sqrt(std::min((x * x + (y - 1) * (y - 1)), (x - m) * (x - m) + (y - m) * (y - m))) *
           (x - y > 0 ? 1.0f : -1.0f);
}

// The four suits in a unit box centred on the origin, y down as in the picture.
float suit(int k, float x, float y) {
    switch (k) {
    // Dividing by the same factor that scaled the input keeps the result a distance in the
    // caller's units. The subtraction flips y, putting the heart's point at y = 0.5, the bottom of
    // the unit box.
    case 0: return heart(x * 1.1f, 0.55f - y * 1.1f) / 1.1f;
    case 1: return (std::abs(x) * 1.35f + std::abs(y)) * 0.75f - 0.4f;
    case 2: {
        // Taking the smallest distance joins shapes: three discs and a stem here.
        float d = std::hypot(x, y + 0.2f) - 0.19f;
        d = std::min(d, std::hypot(x - 0.2f, y + 0.02f) - 0.19f);
        d = std::min(d, std::hypot(x + 0.2f, y + 0.02f) - 0.19f);
        return std::min(d, roundedBox(x, y - 0.2f, 0.05f, 0.2f, 0.02f));
    }
    default: {
        // y is not flipped this time, so the heart stands with its point up, and the stem goes
        // below it.
        const float d = heart(x * 1.15f, y * 1.15f + 0.5f) / 1.15f;
        return std::min(d, roundedBox(x, y - 0.42f, 0.05f, 0.2f, 0.02f));
    }
    }
}

Colour parchment(float x, float y, uint32_t seed) {
    // The fibre noise is stretched, with cells 3 pixels wide and 60 tall, so it shows as faint
    // upright streaks over the broad blotches.
    const float n = fractalNoise(x / 40, y / 40, seed), fibre = valueNoise(x / 3, y / 60, seed + 1);
    return mix(mix(rgb(0xF3E6C4), rgb(0xE2CC9C), smoothstep(0.3f, 0.8f, n)), rgb(0xD6BD8A), 0.15f * fibre);
}

} // namespace

std::vector<uint8_t> rabbitLabel() {
    constexpr int kW = 512, kH = 256;
    Canvas c(kW, kH, {0, 0, 0, 0});
    const float cx = kW / 2.0f, cy = kH / 2.0f;
    // A luggage label: a rounded card with its left corners cut off.
    auto card = [&](float x, float y) {
        const float box = roundedBox(x - cx, y - cy, 230, 108, 18);
        // The factor 0.7071 turns the diagonal sum into a true pixel distance. On the left edge,
        // 230 from the centre, the cut begins where |y - cy| passes 48. The larger of the two
        // distances keeps only what lies inside both shapes.
        const float cut = (-(x - cx) + std::abs(y - cy) - 278) * 0.7071f;
        return std::max(box, cut);
    };
    c.paint([&](float x, float y, Colour) {
        // The edge darkens as old paper does.
        Colour p = mix(parchment(x, y, 3u), rgb(0xB08A58), 0.5f * smoothstep(-14.0f, 0.0f, card(x, y)));
        p.a = coverage(card(x, y));
        return p;
    });
    const Colour ink = rgb(0x5B2A22), red = rgb(0xA8322E);
    // Taking the absolute value of a shifted distance draws an outline: this one is centred 12
    // pixels inside the card's edge and 5 pixels wide.
    c.cover(red, [&](float x, float y) { return coverage(std::abs(card(x, y) + 12) - 2.5f) * coverage(card(x, y)); });
    c.cover(red, [&](float x, float y) { return coverage(std::abs(card(x, y) + 20) - 1.0f) * coverage(card(x, y)); });
    // The eyelet.
    c.cover(rgb(0xC9A45A), [&](float x, float y) { return coverage(std::abs(std::hypot(x - 72, y - cy) - 17) - 5); });
    // Two lines of writing in a slanted hand: each letter a loop of its own height, words apart,
    // a rule under each line.
    for (int line = 0; line < 2; ++line) {
        const float base = line == 0 ? 128.0f : 178.0f, size = line == 0 ? 1.0f : 0.75f;
        const float x0 = line == 0 ? 132.0f : 152.0f, x1 = line == 0 ? 436.0f : 420.0f;
        struct Letter {
            float x, w, h;
        };
        std::vector<Letter> letters;
        float x = x0;
        // k numbers the letters and drives all the noise below, so the writing is the same on
        // every run. The second line starts at 97 and so gets different letters.
        uint32_t k = uint32_t(line) * 97u;
        while (x < x1 - 20 * size) {
            // The word's length comes from the number of its first letter: a noise of 0.5 gives 3
            // + 2 = 5 letters.
            const int count = 3 + int(valueNoise(float(k), 0.5f, 5u) * 5);
            for (int i = 0; i < count && x < x1 - 10 * size; ++i, ++k) {
                const float tall = valueNoise(float(k) * 1.7f, 2.5f, 9u) > 0.72f ? 2.1f : 1.0f;
                const float w = (7 + 4 * valueNoise(float(k) * 0.9f, 4.5f, 11u)) * size;
                // The letter is stored by its centre and half sizes. At size 1 a width noise of
                // 0.5 gives w = 9, so the centre lies at x + 9 and the next letter starts 19.5
                // further on.
                letters.push_back({x + w, w, 11 * size * tall});
                x += 2 * w + 1.5f * size;
            }
            x += 16 * size;
        }
        c.cover(ink, [&, base, size](float px, float py) {
            float d = 1e9f;
            for (const Letter& l : letters) {
                // The extra 14 pixels leave room for the slant. A tall letter at size 1 rises 46.2
                // above the base line, where its top has shifted about 16 pixels, still within w +
                // 14 because w is at least 7.
                if (std::abs(px - l.x) > l.w + 14)
                    continue;
                // The slant: the letter leans right as it rises.
                const float lx = (px - l.x) + 0.35f * (py - base), ly = py - (base - l.h);
                // r is 1 on the ellipse. Scaling |r - 1| by the shorter half size only
                // approximates the distance, so the stroke swells at the ends of a tall loop, much
                // as a pen's would.
                const float r = std::hypot(lx / l.w, ly / l.h);
                d = std::min(d, std::abs(r - 1) * std::min(l.w, l.h));
            }
            return coverage(d - 1.1f * size);
        });
        c.cover(ink, [&, base, x0, x1](float px, float py) {
            // The second smoothstep has its edges reversed, so the rule fades in over 8 pixels at
            // the left and out over 8 at the right.
            return 0.45f * smoothstep(x0, x0 + 8, px) * smoothstep(x1, x1 - 8, px) * coverage(std::abs(py - base - 5) - 0.7f);
        });
    }
    return c.png();
}

std::vector<uint8_t> rabbitDial() {
    constexpr int kS = 512;
    Canvas c(kS, kS, {0, 0, 0, 0});
    const float m = kS / 2.0f;
    auto r = [&](float x, float y) { return std::hypot(x - m, y - m); };
    // Brass rim with a turned look, an enamel face.
    c.cover(rgb(0xB8893A), [&](float x, float y) { return coverage(r(x, y) - 250); });
    c.paint([&](float x, float y, Colour under) {
        const float d = r(x, y);
        // The band reaches just past the disc's edge at 250 so that its half-covered pixels take
        // the new colour too; their alpha is kept from the disc below.
        if (d > 251 || d < 212)
            return under;
        // Doubling the angle gives two highlights on opposite sides of the rim.
        const float shine = 0.5f + 0.5f * std::cos(std::atan2(y - m, x - m) * 2 + 0.8f);
        const float groove = 0.5f + 0.5f * std::cos((d - 212) * 0.45f);
        Colour b = mix(rgb(0x8C6224), rgb(0xF0CF7A), 0.55f * shine + 0.25f * groove);
        b.a = under.a;
        return b;
    });
    c.paint([&](float x, float y, Colour under) {
        const float d = r(x, y);
        if (d > 216)
            return under;
        Colour face = mix(rgb(0xFBF6EA), rgb(0xE8DFC8), smoothstep(120, 215, d) + 0.1f * fractalNoise(x / 30, y / 30, 7u));
        // The face fades into the rim around radius 214, so the rim has to be painted first.
        return mix(under, face, coverage(d - 214));
    });
    const Colour ink = rgb(0x2B2430);
    // Minute ticks, hour bars, and a lozenge at each quarter.
    c.cover(ink, [&](float x, float y) {
        const float a = std::atan2(y - m, x - m), d = r(x, y);
        const float step = 2 * kPi / 60;
        const float k = std::round(a / step);
        // The angle to the nearest tick times the radius is a length in pixels, so a bar keeps the
        // same width along its whole length.
        const float off = std::abs(a - k * step) * d;
        // k runs from -30 to 30, and adding 60 keeps it positive without changing which ticks are
        // multiples of five. Straight up is k = -15, giving 45, an hour.
        const bool hour = int(std::lround(k + 60)) % 5 == 0;
        const float inner = hour ? 168.0f : 190.0f;
        const float half = hour ? 4.5f : 1.3f;
        return coverage(off - half) * coverage(inner - d) * coverage(d - 204);
    });
    c.cover(rgb(0x8E2F3A), [&](float x, float y) {
        float best = 1e9f;
        for (int q = 0; q < 4; ++q) {
            const float a = q * kPi / 2, px = m + std::cos(a) * 140, py = m + std::sin(a) * 140;
            // The pixel is turned into the lozenge's own axes, lx along the radius and ly across
            // it. The weight 0.45 makes the lozenge reach 20 pixels along the radius but only 9
            // across.
            const float lx = (x - px) * std::cos(a) + (y - py) * std::sin(a), ly = -(x - px) * std::sin(a) + (y - py) * std::cos(a);
            best = std::min(best, std::abs(lx) * 0.45f + std::abs(ly) - 9);
        }
        return coverage(best);
    });
    c.cover(ink, [&](float x, float y) { return coverage(std::abs(r(x, y) - 208) - 1.2f); });
    c.cover(ink, [&](float x, float y) { return coverage(std::abs(r(x, y) - 100) - 0.8f); });
    c.cover(rgb(0xB8893A), [&](float x, float y) { return coverage(r(x, y) - 13); });
    c.cover(ink, [&](float x, float y) { return coverage(r(x, y) - 5); });
    return c.png();
}

std::vector<uint8_t> rabbitTags() {
    constexpr int kT = 256, kH = 256;
    Canvas c(4 * kT, kH, {0, 0, 0, 0});
    const uint32_t border[4] = {0xB3262E, 0xC2553A, 0x2F3B4C, 0x27402E};
    for (int k = 0; k < 4; ++k) {
        const float cx = kT * (k + 0.5f), cy = kH / 2.0f;
        const float lean = (k % 2 == 0 ? 1.0f : -1.0f) * 0.06f;
        auto local = [&](float x, float y) {
            const float dx = x - cx, dy = y - cy;
            return std::pair{dx * std::cos(lean) + dy * std::sin(lean), -dx * std::sin(lean) + dy * std::cos(lean)};
        };
        auto tag = [&](float x, float y) {
            const auto [lx, ly] = local(x, y);
            const float box = roundedBox(lx, ly, 78, 112, 14);
            // The larger of the box and the negated circle cuts a hole of radius 9 out of the tag,
            // 84 pixels above its centre.
            return std::max(box, -(std::hypot(lx, ly + 84) - 9));
        };
        const int x0 = k * kT, x1 = x0 + kT;
        c.paint([&](float x, float y, Colour under) {
            // paint visits the whole strip and replaces what it finds, so without this test each
            // tag would wipe out the ones before it.
            if (x < x0 || x >= x1)
                return under;
            const float d = tag(x, y);
            Colour p = parchment(x, y, 17u + uint32_t(k));
            // d also measures to the hole, so the border drawn 9 pixels inside the edge appears as
            // a ring around the hole as well, from radius 15 to 21.
            p = mix(p, rgb(border[k]), coverage(std::abs(d + 9) - 3.0f));
            p = mix(p, rgb(0x8A6A44), 0.6f * coverage(std::abs(d + 1) - 1.0f));
            p.a = coverage(d);
            return p;
        });
        c.coverIn(x0, 0, x1, kH, rgb(border[k]), [&](float x, float y) {
            const auto [lx, ly] = local(x, y);
            // One unit of the suit is 96 pixels; multiplying the distance back by 96 keeps the
            // soft edge one pixel wide. The suit sits 8 pixels below the tag's centre.
            return coverage(suit(k, lx / 96, (ly - 8) / 96) * 96);
        });
        // The eyelet's ring around the hole.
        c.coverIn(x0, 0, x1, kH, rgb(0xC9A45A), [&](float x, float y) {
            const auto [lx, ly] = local(x, y);
            // The ring covers radius 9 to 15, from the hole's edge to where the coloured border
            // begins.
            return coverage(std::abs(std::hypot(lx, ly + 84) - 12) - 3);
        });
    }
    return c.png();
}

} // namespace zq::assets
