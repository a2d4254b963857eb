// The chess pieces: six turned shapes in the Staunton manner, one unit tall and no wider than
// the board's square allows each kind, with a knight's head, a rook's battlements and a king's
// cross built on. White pieces take their colour from the light marble of the shared picture,
// black ones from the dark.

#include "tools/quellis-assets/MeshKit.h"
#include "tools/quellis-assets/Pictures.h"
#include "tools/quellis-assets/QuellisAssets.h"

#include <cmath>

namespace zq::assets {

namespace {

// The widest each kind may be, as a share of its own height.
constexpr float kHalfWidth[6] = {0.322f, 0.323f, 0.287f, 0.257f, 0.225f, 0.197f};
constexpr int kAround = 12;
constexpr float kTurn = 32.0f; // degrees a band may turn from the next
constexpr float kStep = 0.3f;

// The foot every piece stands on: a flat sole with a crisp edge, a rounded plinth and a cove
// that rises into the stem at `stem` radius and `top` height.
void foot(Profile& p, float w, float stem, float top) {
    p.sharp(0, 0).sharp(w, 0);
    p.smooth(w, 0.04f).smooth(0.9f * w, 0.085f).smooth(0.76f * w, 0.11f).smooth(stem, top);
}

// A collar: a disc of radius `r` around height `y`, its rim rounded.
void collar(Profile& p, float neck, float r, float y, float thick) {
    p.smooth(neck, y - thick * 1.2f).smooth(r, y - thick * 0.3f).smooth(r * 0.96f, y + thick * 0.5f);
    p.smooth(neck, y + thick * 1.2f);
}

// A ball of radius `r` centred at height `y`, from where it meets a neck of radius `neck` up to
// the axis.
void ball(Profile& p, float neck, float r, float y) {
    const float a0 = -std::acos(std::min(0.95f, neck / r));
    for (float a : {a0, -0.2f, 0.75f})
        if (a >= a0)
            p.smooth(r * std::cos(a), y + r * std::sin(a));
    p.sharp(0, y + r);
}

std::vector<ProfilePoint> pawn(float w) {
    Profile p;
    foot(p, w, 0.5f * w, 0.22f);
    p.smooth(0.4f * w, 0.36f).smooth(0.33f * w, 0.5f);
    collar(p, 0.36f * w, 0.62f * w, 0.585f, 0.03f);
    ball(p, 0.3f * w, 0.185f, 0.815f);
    return p.sample(kTurn, kStep);
}

std::vector<ProfilePoint> rook(float w) {
    Profile p;
    foot(p, w, 0.6f * w, 0.2f);
    p.smooth(0.54f * w, 0.4f).smooth(0.52f * w, 0.6f);
    collar(p, 0.56f * w, 0.7f * w, 0.69f, 0.025f);
    // The turret: a drum whose top is hollowed; the battlements stand on its rim.
    p.smooth(0.66f * w, 0.78f).sharp(0.7f * w, 0.9f).sharp(0.5f * w, 0.9f).sharp(0.5f * w, 0.85f).sharp(0, 0.85f);
    return p.sample(kTurn, kStep);
}

std::vector<ProfilePoint> bishop(float w) {
    Profile p;
    foot(p, w, 0.42f * w, 0.2f);
    p.smooth(0.33f * w, 0.38f).smooth(0.3f * w, 0.5f);
    collar(p, 0.34f * w, 0.7f * w, 0.57f, 0.025f);
    // The mitre: an egg that narrows to a small knob.
    p.smooth(0.55f * w, 0.68f).smooth(0.5f * w, 0.8f).smooth(0.14f * w, 0.905f);
    ball(p, 0.14f * w, 0.045f, 0.945f);
    return p.sample(kTurn, kStep);
}

std::vector<ProfilePoint> queen(float w) {
    Profile p;
    foot(p, w, 0.48f * w, 0.18f);
    p.smooth(0.36f * w, 0.36f).smooth(0.3f * w, 0.52f);
    collar(p, 0.34f * w, 0.66f * w, 0.62f, 0.032f);
    // The crown flares out to a rim and dips into a shallow dome, topped by a pearl.
    p.smooth(0.5f * w, 0.76f).smooth(0.78f * w, 0.85f).sharp(0.8f * w, 0.875f);
    p.smooth(0.6f * w, 0.87f).smooth(0.35f * w, 0.9f).smooth(0.17f * w, 0.92f);
    ball(p, 0.16f * w, 0.045f, 0.955f);
    return p.sample(kTurn, kStep);
}

std::vector<ProfilePoint> king(float w) {
    Profile p;
    foot(p, w, 0.52f * w, 0.17f);
    p.smooth(0.4f * w, 0.34f).smooth(0.34f * w, 0.48f);
    collar(p, 0.38f * w, 0.68f * w, 0.58f, 0.025f);
    p.smooth(0.55f * w, 0.72f).smooth(0.75f * w, 0.79f).sharp(0.76f * w, 0.81f);
    p.smooth(0.45f * w, 0.82f).sharp(0, 0.835f);
    return p.sample(kTurn, kStep);
}

std::vector<ProfilePoint> knightFoot(float w) {
    Profile p;
    foot(p, w, 0.66f * w, 0.2f);
    p.smooth(0.45f * w, 0.29f).sharp(0, 0.31f);
    return p.sample(kTurn, kStep);
}

// The knight's head: a neck rising out of the foot, a head laid on it from the poll forward and
// down to the muzzle, and two ears.
void knightHead(MeshBuilder& mesh, float w, UvRect uv) {
    const std::vector<Vec3> neck = bezier({0, 0.2f, -0.06f}, {0, 0.45f, -0.07f}, {0, 0.62f, -0.06f}, {0, 0.74f, -0.02f}, 4);
    // A section's "up" lies front to back, "across" its width.
    mesh.capsule(sweep(neck, {0, 0, 1}, [](float t) { return 0.15f - 0.05f * t; },
                       [&](float t) { return (0.6f - 0.16f * t) * w; }),
                 10, uv, 0, 1.0f, false);
    const std::vector<Vec3> head = bezier({0, 0.77f, -0.04f}, {0, 0.74f, 0.04f}, {0, 0.67f, 0.13f}, {0, 0.6f, 0.19f}, 3);
    mesh.capsule(sweep(head, {0, 1, 0}, [](float t) { return 0.09f - 0.03f * t; },
                       [&](float t) { return (0.37f - 0.1f * t) * w; }),
                 10, uv, 0, 1.0f);
    // Ears: small flattened cones leaning back.
    for (float side : {-1.0f, 1.0f}) {
        const Vec3 root{side * 0.04f, 0.79f, 0.0f}, tip{side * 0.055f, 0.88f, -0.035f};
        std::vector<Ring> ear = sweep({root, root + (tip - root) * 0.5f, tip}, {0, 0, 1},
                                      [](float t) { return 0.027f * (1 - 0.7f * t); },
                                      [](float t) { return 0.023f * (1 - 0.65f * t); });
        // Six sides: the ears' edges are meant to be crisp.
        mesh.tube(ear, root - Vec3{0, 0.02f, 0}, tip + Vec3{0, 0.015f, -0.006f}, 6, uv, 0);
    }
}

// Merlons on the rook's rim: six blocks between the notches.
void battlements(MeshBuilder& mesh, float w, UvRect uv) {
    const float r = 0.6f * w;
    for (int k = 0; k < 6; ++k) {
        const float a = 2 * kPi * float(k) / 6.0f;
        const Vec3 out{std::cos(a), 0, -std::sin(a)}, side{std::sin(a), 0, std::cos(a)};
        mesh.box(Vec3{0, 0.945f, 0} + out * r, {0.1f * w, 0.055f, 0.19f * w}, out, {0, 1, 0}, side, uv, 0);
    }
}

void cross(MeshBuilder& mesh, UvRect uv) {
    mesh.box({0, 0.915f, 0}, {0.022f, 0.09f, 0.022f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, uv, 0);
    mesh.box({0, 0.94f, 0}, {0.065f, 0.022f, 0.022f}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, uv, 0);
}

} // namespace

std::vector<uint8_t> chessPicture() {
    // Left half ivory marble, right half ebony; each half repeats across its width, so a piece
    // wrapped in it shows no seam.
    constexpr int kW = 512, kH = 256, kCells = 4;
    Canvas canvas(kW, kH, {});
    const Colour ivory[3] = {rgb(0xF3EBDC), rgb(0xE2D6C1), rgb(0xB9AC98)};
    const Colour ebony[3] = {rgb(0x2A211D), rgb(0x3B2F29), rgb(0x6B5B50)};
    canvas.paint([&](float x, float y, Colour) {
        const bool light = x < kW / 2;
        const float hx = (light ? x : x - kW / 2) / (kW / 2) * kCells, hy = y / (kW / 2) * kCells;
        const float turbulence = fractalNoise(hx, hy, light ? 11u : 23u, kCells);
        const float vein = std::pow(1.0f - std::abs(std::sin(2 * kPi * (hy * 0.35f + 1.8f * turbulence))), 6.0f);
        const float cloud = fractalNoise(hx * 2, hy * 2, light ? 31u : 47u, 2 * kCells);
        const Colour* tone = light ? ivory : ebony;
        return mix(mix(tone[0], tone[1], smoothstep(0.35f, 0.75f, cloud)), tone[2], 0.75f * vein);
    });
    return canvas.png();
}

Model chessModel(int kind, bool white, const std::vector<uint8_t>& picture) {
    const float w = kHalfWidth[kind];
    const UvRect uv = white ? UvRect{0.02f, 0.02f, 0.48f, 0.98f} : UvRect{0.52f, 0.02f, 0.98f, 0.98f};
    MeshBuilder mesh;
    switch (kind) {
    case 0: mesh.lathe(pawn(w), {}, kAround, uv, 0); break;
    case 1:
        mesh.lathe(rook(w), {}, kAround, uv, 0);
        battlements(mesh, w, uv);
        break;
    case 2:
        mesh.lathe(knightFoot(w), {}, kAround, uv, 0);
        knightHead(mesh, w, uv);
        break;
    case 3: mesh.lathe(bishop(w), {}, kAround, uv, 0); break;
    case 4: mesh.lathe(queen(w), {}, kAround, uv, 0); break;
    default:
        mesh.lathe(king(w), {}, kAround, uv, 0);
        cross(mesh, uv);
        break;
    }
    return singlePartModel(mesh.part(std::string(white ? "white " : "black ") + kChessPieces[kind]),
                           white ? "ivory" : "ebony", picture);
}

} // namespace zq::assets
