/*
 * Turns a set of body measures into a closed-piece mesh, and paints the matching coat picture.
 * buildAnimal fixes the torso's centre height and half length first, derives the neck and head
 * roots from them, and hangs the other parts on those points. Parts follow one path: a spine of
 * points, rings swept along it, then a capsule appended to the shared MeshBuilder. paintCoat works
 * apart from the mesh and meets it only through CoatLayout, so the regions and the directions of u
 * and v must agree on both sides.
 */
#include "tools/quellis-assets/Animals.h"

#include <algorithm>
#include <cmath>

namespace zq::assets {

// Maps the regions from the unit square into r by scaling and shifting. With r = {0.01, 0.01,
// 0.49, 0.99} the body's v1 of 0.48 becomes 0.01 + 0.48 * 0.98 = 0.4804.
CoatLayout CoatLayout::within(UvRect r) const {
    auto squeeze = [&](UvRect a) {
        const float w = r.u1 - r.u0, h = r.v1 - r.v0;
        return UvRect{r.u0 + a.u0 * w, r.v0 + a.v0 * h, r.u0 + a.u1 * w, r.v0 + a.v1 * h};
    };
    // The order must follow the fields of CoatLayout. They share one type, so a swapped pair would
    // still compile and put a part's texture on another.
    return {squeeze(body), squeeze(neck), squeeze(head), squeeze(legs), squeeze(ears), squeeze(tail), squeeze(horns)};
}

namespace {

constexpr int kBodyAround = 12, kLimbAround = 10, kSmallAround = 10;

float mixf(float a, float b, float t) { return a + (b - a) * t; }

// Sweeps a round section whose radius falls evenly from thick to tip. The root end is left flat,
// because callers start the spine inside the head.
void horn(MeshBuilder& mesh, const std::vector<Vec3>& spine, float thick, float tip, const UvRect& uv) {
    std::vector<Ring> rings = sweep(spine, {0, 1, 0}, [&](float t) { return mixf(thick, tip, t); },
                                    [&](float t) { return mixf(thick, tip, t); });
    mesh.capsule(rings, kSmallAround, uv, 0, 1.0f, false);
}

} // namespace

void buildAnimal(MeshBuilder& mesh, const AnimalShape& a, const CoatLayout& coat) {
    // y0 is the height of the torso's axis, not of its back. The back lies a further girth above
    // it, which is why headRoot adds girth once more.
    const float y0 = a.legHeight + a.girth, half = a.length / 2;
    // The torso: fuller at the chest than at the hips, the back dipping a little behind the withers.
    {
        std::vector<Vec3> spine;
        for (int i = 0; i <= 8; ++i) {
            const float t = float(i) / 8;
            // The whole axis sinks, belly included, by at most 6% of the girth at mid length; a
            // girth of 0.2 gives 0.012.
            spine.push_back({0, y0 - 0.06f * a.girth * std::sin(kPi * t), -half + a.length * t});
        }
        // The sine's argument stays between 0.06 and 0.94 of a half turn, so the root never sees a
        // negative number and the ends keep about 0.78 of the full size. The curve is symmetric;
        // the factors in the sweep below make the chest larger than the hips.
        auto fullness = [](float t) { return 0.62f + 0.38f * std::sqrt(std::sin(kPi * (0.06f + 0.88f * t))); };
        std::vector<Ring> rings =
            sweep(spine, {0, 1, 0}, [&](float t) { return a.girth * fullness(t) * (0.94f + 0.1f * t); },
                  [&](float t) { return a.width * fullness(t) * (0.95f + 0.08f * t); }, 2.2f);
        // Taken before the capsule is added, so the lumps move the torso's vertices and leave
        // whatever the mesh already held alone.
        const uint32_t first = mesh.vertexCount();
        mesh.capsule(rings, kBodyAround, coat.body, 0, 0.8f);
        if (a.lump > 0)
            mesh.transform(first, [&](Vec3 p) {
                // Points from the torso's axis to the vertex, with no z, so lumps push sideways
                // and up or down but never along the body.
                const Vec3 out{p.x, p.y - y0, 0};
                const float l = length(out);
                // A vertex on the axis has no outward direction, and the division by l would fail.
                if (l <= 0)
                    return p;
                // Subtracting 0.5 lets the surface sink as well as swell. With lump and girth both
                // 0.2, a noise value of 1 moves a vertex out by 0.02 and a value of 0 moves it in
                // by as much. Dividing z by the length keeps the number of lumps the same on a
                // longer body.
                const float bump = a.lump * a.girth *
                                   (valueNoise(std::atan2(out.y, out.x) * 1.3f + 7, p.z / a.length * 5 + 3, 77u) - 0.5f);
                return p + out * (bump / l);
            });
    }
    // The neck, from inside the chest up to the back of the head.
    const Vec3 neckRoot{0, y0 + 0.3f * a.girth, half - 0.45f * a.girth};
    // Neck, head, ears and horns all start from this point, so a change to neckRise or neckReach
    // carries them along together.
    const Vec3 headRoot{0, y0 + a.girth + a.neckRise, half + a.neckReach};
    {
        const std::vector<Vec3> spine =
            bezier(neckRoot, neckRoot + Vec3{0, 0.5f * (headRoot.y - neckRoot.y), 0.05f},
                   headRoot - Vec3{0, 0.3f * (headRoot.y - neckRoot.y), 0.35f * a.neckReach}, headRoot, 4);
        // The neck climbs, so the hint is forward rather than up: the first radius is then its
        // depth from front to back and the second its half width.
        std::vector<Ring> rings =
            sweep(spine, {0, 0, 1}, [&](float t) { return a.neckThick * mixf(1.25f, 0.85f, t); },
                  [&](float t) { return a.neckThick * mixf(0.95f, 0.72f, t); });
        // Neither end is rounded, as one lies in the chest and the other in the skull.
        mesh.capsule(rings, kBodyAround, coat.neck, 0, 0.9f, false, false);
        if (a.mane > 0) {
            std::vector<Vec3> crest;
            // From the withers, inside the torso, so that the mane ties the neck to the body.
            for (size_t i = 0; i < spine.size(); ++i)
                crest.push_back(spine[i] + Vec3{0, 0.25f * a.neckThick, -0.8f * a.neckThick});
            // The hint points backward, so the first radius is how far the mane stands off the
            // neck. A mane of 0.045 starts at 0.063 by the withers and ends at 0.036 by the head.
            // It shares the tail's texture region.
            std::vector<Ring> mane = sweep(crest, {0, 0, -1}, [&](float t) { return a.mane * (1.4f - 0.6f * t); },
                                           [&](float) { return 0.6f * a.mane; });
            mesh.capsule(mane, kSmallAround, coat.tail, 0, 1.0f, false);
        }
    }
    // The head, pointing forward and down, narrowing to the muzzle.
    const Vec3 ahead{0, -std::sin(a.headDrop), std::cos(a.headDrop)};
    {
        // Runs from 0.15 of the head's length behind headRoot to 0.85 before it, so that the skull
        // covers the open top of the neck.
        std::vector<Vec3> spine;
        for (int i = 0; i <= 5; ++i)
            spine.push_back(headRoot + ahead * (a.headLength * (-0.15f + 1.0f * float(i) / 5)));
        // Full size over the first 15% of the head, then a smooth fall to the muzzle share at the
        // tip. A headHeight of 0.11 with a muzzle of 0.68 ends at about 0.075.
        auto taper = [&](float t) { return 1.0f - (1.0f - a.muzzle) * smoothstep(0.15f, 1.0f, t); };
        std::vector<Ring> rings = sweep(spine, {0, 1, 0}, [&](float t) { return a.headHeight * taper(t); },
                                        [&](float t) { return a.headWidth * taper(t); }, 2.2f);
        mesh.capsule(rings, kBodyAround, coat.head, 0, 0.75f);
    }
    // Four legs, each ending in a hoof or a paw on the ground.
    for (int k = 0; k < 4; ++k) {
        // k counts front left, front right, hind left, hind right, with left at -x.
        const bool front = k < 2;
        const float side = (k % 2 == 0) ? -1.0f : 1.0f;
        const float z = front ? half - 0.75f * a.girth : -half + 0.8f * a.girth;
        // The foot's radius, and also the height at which the leg's spine stops, which leaves room
        // below it for a cap about one radius long before y = 0.
        const float foot = a.legThick * 0.55f * a.hoof;
        const Vec3 top{side * 0.55f * a.width, y0 - 0.2f * a.girth, z};
        const Vec3 bottom{side * 0.5f * a.width, foot, z + (front ? 0.02f : -0.02f) * a.length};
        const float h = top.y - bottom.y;
        // Front legs bow forward at the knee and hind legs backward at the hock. The second
        // control point below leans the other way by 0.6 of the bend, which gives the leg its S
        // shape.
        const float bend = (front ? 0.04f : -0.09f) * a.length;
        const std::vector<Vec3> spine =
            bezier(top, top + Vec3{0, -0.4f * h, bend}, bottom + Vec3{0, 0.35f * h, -0.6f * bend}, bottom, 5);
        // The square root thins the leg quickly near the top and slowly further down. The blend to
        // the foot's radius starts from weight 0 at t = 0.8, so there is no step: a legThick of
        // 0.06 with a hoof of 1 is about 0.034 there and 0.033 at the ground.
        auto radius = [&](float t) {
            const float r = a.legThick * mixf(1.0f, 0.52f, std::sqrt(t));
            return t > 0.8f ? mixf(r, foot, smoothstep(0.8f, 1.0f, t)) : r;
        };
        std::vector<Ring> rings = sweep(spine, {0, 0, 1}, radius, radius);
        mesh.capsule(rings, kLimbAround, coat.legs, 0, 1.0f, false);
    }
    // The tail, from the rump.
    {
        const Vec3 root{0, y0 + 0.45f * a.girth, -half + 0.1f * a.girth};
        // The clamp keeps 1 - lift * lift from going negative under the square root below.
        const float len = a.tailLength, lift = std::clamp(a.tailLift, -1.0f, 1.0f);
        // Height and reach form a vector of length len, and the extra tenth carries even a
        // vertical tail clear of the rump. A length of 0.4 with a lift of -0.8 ends 0.32 below the
        // root and 0.28 behind it.
        const Vec3 end = root + Vec3{0, len * lift, -len * std::sqrt(1 - lift * lift) - 0.1f * len};
        const std::vector<Vec3> spine = bezier(root, root + Vec3{0, 0.05f * len, -0.35f * len},
                                               end - Vec3{0, 0.45f * len * lift, -0.1f * len}, end, 5);
        std::vector<Ring> rings = sweep(spine, {0, 1, 0}, [&](float t) { return a.tailThick * mixf(1.0f, 0.6f, t); },
                                        [&](float t) { return a.tailThick * mixf(1.0f, 0.6f, t); });
        mesh.capsule(rings, kLimbAround, coat.tail, 0, 1.0f, false);
    }
    // Ears, leaning back (or hanging when the lean is past upright's quarter turn).
    for (float side : {-1.0f, 1.0f}) {
        const Vec3 root = headRoot + Vec3{side * 0.55f * a.headWidth, 0.6f * a.headHeight, -0.05f * a.headLength};
        // The sideways 0.45 makes the vector longer than 1, so it is normalized to keep earLength
        // the true length.
        const Vec3 dir = normalize({side * 0.45f, std::cos(a.earLean), -std::sin(a.earLean)});
        const std::vector<Vec3> spine = {root, root + dir * (0.5f * a.earLength), root + dir * a.earLength};
        // With the hint sideways, the first radius is the ear's breadth and the second its
        // thickness, about a third of that, which makes a flat blade.
        std::vector<Ring> rings =
            sweep(spine, {side, 0, 0}, [&](float t) { return a.earWidth * mixf(1.0f, 0.35f, t * t); },
                  [&](float t) { return a.earWidth * 0.35f * mixf(1.0f, 0.5f, t); });
        mesh.capsule(rings, kSmallAround, coat.ears, 0, 0.8f, false);
    }
    // Horns and antlers.
    const float L = a.hornLength;
    // s mirrors the shape across x = 0. Sizes are shares of L, so hornLength scales a horn's
    // thickness along with its curve.
    for (float s : {-1.0f, 1.0f}) {
        const Vec3 root = headRoot + Vec3{s * 0.35f * a.headWidth, 0.75f * a.headHeight, 0.05f * a.headLength};
        switch (a.horns) {
        case Horns::none: break;
        case Horns::antlers: {
            const std::vector<Vec3> beam =
                bezier(root, root + Vec3{s * 0.1f * L, 0.45f * L, -0.1f * L}, root + Vec3{s * 0.35f * L, 0.8f * L, -0.15f * L},
                       root + Vec3{s * 0.3f * L, 1.0f * L, 0.05f * L}, 6);
            horn(mesh, beam, 0.02f * L / 0.25f, 0.008f * L / 0.25f, coat.horns);
            // Indices into the beam's seven points, so the tines sprout a third and two thirds of
            // the way along its curve parameter. A coarser beam must still have a point 4.
            for (int tine : {2, 4}) {
                const Vec3 from = beam[size_t(tine)];
                horn(mesh, {from, from + Vec3{s * 0.02f * L, 0.12f * L, 0.15f * L}, from + Vec3{s * 0.03f * L, 0.3f * L, 0.22f * L}},
                     0.011f * L / 0.25f, 0.006f * L / 0.25f, coat.horns);
            }
            break;
        }
        case Horns::goat:
            horn(mesh,
                 bezier(root, root + Vec3{s * 0.05f * L, 0.55f * L, -0.1f * L}, root + Vec3{s * 0.15f * L, 0.65f * L, -0.6f * L},
                        root + Vec3{s * 0.22f * L, 0.3f * L, -0.85f * L}, 5),
                 0.16f * L, 0.04f * L, coat.horns);
            break;
        case Horns::cow:
            horn(mesh,
                 bezier(root, root + Vec3{s * 0.5f * L, 0.0f, 0.0f}, root + Vec3{s * 0.9f * L, 0.25f * L, 0.1f * L},
                        root + Vec3{s * 0.95f * L, 0.6f * L, 0.15f * L}, 5),
                 0.14f * L, 0.05f * L, coat.horns);
            break;
        }
    }
}

void paintCoat(Canvas& canvas, int x0, int y0, int w, int h, const CoatStyle& s) {
    // The unsqueezed layout, since u and v below are already shares of the target rectangle.
    const CoatLayout layout;
    auto in = [&](const UvRect& r, float u, float v) { return u >= r.u0 && u <= r.u1 && v >= r.v0 && v <= r.v1; };
    auto local = [](const UvRect& r, float u, float v) {
        return std::pair{(u - r.u0) / (r.u1 - r.u0), (v - r.v0) / (r.v1 - r.v0)};
    };
    canvas.paint([&](float px, float py, Colour under) {
        // Pixels outside the rectangle keep their colour, so several pictures can share one
        // canvas.
        if (px < x0 || py < y0 || px >= x0 + w || py >= y0 + h)
            return under;
        const float u = (px - x0) / w, v = (py - y0) / h;
        // Sampled in pixels rather than in shares of the rectangle, so the grain keeps its size
        // whatever w and h are.
        const float grain = 0.05f * (fractalNoise(px / 9, py / 9, s.seed) - 0.5f);
        auto grained = [&](Colour c) { return Colour{c.r + grain, c.g + grain, c.b + grain, 1}; };
        // Markings wrap around a part (its u) without a seam: periodic noise of 8 cells.
        auto marking = [&](float lu, float lv, float scale) {
            switch (s.marking) {
            case CoatStyle::plain: return 0.0f;
            case CoatStyle::spots: {
                // Fawn spots in two rows along the back.
                const float back = smoothstep(0.3f, 0.15f, std::min(lu, 1 - lu));
                return back * smoothstep(0.68f, 0.74f, valueNoise(lu * 16 * scale, lv * 10 * scale, s.seed + 3, int(16 * scale)));
            }
            case CoatStyle::patches: return smoothstep(0.5f, 0.56f, fractalNoise(lu * 4 * scale, lv * 3 * scale, s.seed + 5, int(4 * scale)));
            case CoatStyle::stripes: {
                // Stripes run down from the spine and thin out toward the belly.
                const float flank = smoothstep(0.45f, 0.2f, std::min(lu, 1 - lu));
                const float wobble = 0.35f * fractalNoise(lu * 4, lv * 2, s.seed + 7, 4);
                // Zero wherever the bracket reaches a whole number, and the stripes are centred
                // there, about nine along the torso at scale 1. The added sine makes a full period
                // around the part, so it closes without a seam.
                const float band = std::abs(std::sin(kPi * (lv * 9 * scale + wobble + 0.15f * std::sin(2 * kPi * lu))));
                // Full on the flank at a band below 0.12 and gone above 0.3. Where flank is 0
                // these limits shrink to 0 and 0.1 and the strength to 0.3, leaving faint thin
                // lines.
                return smoothstep(0.3f - 0.2f * (1 - flank), 0.12f - 0.12f * (1 - flank), band) * (0.3f + 0.7f * flank);
            }
            case CoatStyle::wool: return fractalNoise(lu * 16, lv * 12, s.seed + 9, 16);
            case CoatStyle::tabby: {
                // Thin broken bands on the back and flanks, none under the belly.
                const float flank = smoothstep(0.4f, 0.15f, std::min(lu, 1 - lu));
                const float band = std::abs(std::sin(kPi * (lv * 8 * scale + 0.45f * fractalNoise(lu * 4, lv * 3, s.seed, 4))));
                // Noise gates the bands, so that a stripe comes and goes along its length.
                const float broken = smoothstep(0.3f, 0.55f, fractalNoise(lu * 8, lv * 6, s.seed + 2, 8));
                return 0.75f * flank * broken * smoothstep(0.22f, 0.08f, band);
            }
            case CoatStyle::dapples: return 0.6f * smoothstep(0.62f, 0.7f, valueNoise(lu * 16, lv * 10, s.seed + 11, 16));
            }
            return 0.0f;
        };
        if (in(layout.body, u, v)) {
            const auto [lu, lv] = local(layout.body, u, v);
            // u runs around the torso from the back (0) through the belly (0.5).
            const float belly = smoothstep(0.22f, 0.08f, std::abs(lu - 0.5f));
            Colour c = mix(s.body, s.belly, belly);
            // Marks go over the belly blend but fade where it is strong, and the saddle comes last
            // so that it covers both.
            c = mix(c, s.mark, marking(lu, lv, 1.0f) * (1 - belly));
            if (s.saddle.a > 0) {
                // The larger of the two excesses is negative only when both are, which gives a
                // rectangle: lu within 0.2 of the back, lv from 0.43 to 0.67.
                const float across = std::min(lu, 1 - lu), along = std::abs(lv - 0.55f);
                c = mix(c, s.saddle, coverage((std::max(across - 0.2f, along - 0.12f)) * 300));
            }
            return grained(c);
        }
        if (in(layout.neck, u, v)) {
            const auto [lu, lv] = local(layout.neck, u, v);
            const float throat = smoothstep(0.2f, 0.05f, std::abs(lu - 0.5f));
            // lv runs from chest to head, so the neck meets each neighbour in that neighbour's
            // colour.
            Colour c = mix(mix(s.body, s.head, lv), s.belly, 0.6f * throat);
            return grained(mix(c, s.mark, marking(lu, lv, 0.5f) * (1 - throat)));
        }
        if (in(layout.head, u, v)) {
            const auto [lu, lv] = local(layout.head, u, v);
            Colour c = mix(s.head, s.nose, smoothstep(0.78f, 0.9f, lv));
            return grained(mix(c, s.mark, marking(lu, lv, 0.5f) * smoothstep(0.8f, 0.6f, lv)));
        }
        if (in(layout.legs, u, v)) {
            const auto [lu, lv] = local(layout.legs, u, v);
            Colour c = mix(s.legs, s.feet, smoothstep(0.8f, 0.86f, lv));
            // The markings have faded out by lv = 0.7, before the feet's colour begins at 0.8.
            return grained(mix(c, s.mark, marking(lu, lv, 0.5f) * smoothstep(0.7f, 0.5f, lv)));
        }
        if (in(layout.ears, u, v))
            return grained(s.ears);
        if (in(layout.tail, u, v)) {
            const auto [lu, lv] = local(layout.tail, u, v);
            // The last stretch takes on some of the feet's colour. The mane is mapped here too, so
            // its end by the head gets the same tint.
            return grained(mix(mix(s.tail, s.mark, marking(lu, lv, 0.5f)), s.feet, 0.6f * smoothstep(0.85f, 0.95f, lv)));
        }
        if (in(layout.horns, u, v))
            return grained(s.horns);
        // The gaps between regions get the body colour, so a texture lookup that strays over an
        // edge still finds coat.
        return grained(s.body);
    });
}

} // namespace zq::assets
