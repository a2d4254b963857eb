// The carousel: a round platform, a centre column, a striped roof with a finial, and six horses
// on brass poles. The horse at the front stands with its pole through the point (0.388, 0.289,
// -0.041), its body along (0.2541, 0, 0.9672) head first; the others follow at sixths of a turn.

#include "tools/quellis-assets/Animals.h"
#include "tools/quellis-assets/QuellisAssets.h"

#include <cmath>

namespace zq::assets {

namespace {

constexpr float kTurn = 22.0f;
const Vec3 kPivot{0.388f, 0.289f, -0.041f};
const Vec3 kBody{0.25409552f, 0.0f, 0.96717912f};
// How long a horse's body is in the carousel; the horse's own measures are for a body of 1.
constexpr float kHorseScale = 0.2f;

const UvRect kHorseCoat{0.01f, 0.01f, 0.49f, 0.99f};
const UvRect kPlatform{0.505f, 0.02f, 0.62f, 0.98f};
const UvRect kColumn{0.63f, 0.02f, 0.745f, 0.98f};
const UvRect kPole{0.755f, 0.02f, 0.87f, 0.98f};
const UvRect kRoof{0.88f, 0.02f, 0.995f, 0.98f};

AnimalShape horse() {
    AnimalShape a;
    a.length = 1.0f;
    a.girth = 0.2f;
    a.width = 0.15f;
    a.legHeight = 0.55f;
    a.legThick = 0.06f;
    a.hoof = 0.85f;
    a.neckRise = 0.42f;
    a.neckReach = 0.16f;
    a.neckThick = 0.1f;
    a.headLength = 0.38f;
    a.headHeight = 0.11f;
    a.headWidth = 0.085f;
    a.muzzle = 0.68f;
    a.headDrop = 0.85f;
    a.earLength = 0.1f;
    a.earWidth = 0.04f;
    a.earLean = 0.2f;
    a.tailLength = 0.5f;
    a.tailThick = 0.05f;
    a.tailLift = -0.55f;
    a.mane = 0.045f;
    return a;
}

std::vector<uint8_t> carouselPicture() {
    constexpr int kW = 512, kH = 256;
    Canvas canvas(kW, kH, {});
    CoatStyle coat{rgb(0xF4F0EA), rgb(0xFBF8F4), rgb(0xF2EEE8), rgb(0x7A6A66), rgb(0xF0ECE6), rgb(0xD6A93C),
                   rgb(0xEDE6DE), rgb(0xE1B64A), rgb(0xE1B64A), CoatStyle::dapples, rgb(0xC9C4C2), rgb(0xC0303A)};
    coat.seed = 41u;
    paintCoat(canvas, 0, 0, kW / 2, kH, coat);
    const Colour red = rgb(0xC8333B), cream = rgb(0xF6E8CF), gold = rgb(0xE0B44C), teal = rgb(0x3C8C8A);
    auto local = [](const UvRect& r, float x, float y) {
        return std::pair{(x / kW - r.u0) / (r.u1 - r.u0), (y / kH - r.v0) / (r.v1 - r.v0)};
    };
    canvas.paint([&](float x, float y, Colour under) {
        const float u = x / kW;
        if (u < 0.5f)
            return under;
        if (u < 0.625f) { // the platform: teal boards, a red and gold band at its edge
            const auto [lu, lv] = local(kPlatform, x, y);
            const float board = 0.06f * std::sin(lu * 2 * kPi * 24);
            Colour c{teal.r + board, teal.g + board, teal.b + board, 1};
            c = mix(c, red, smoothstep(0.3f, 0.32f, lv) * smoothstep(0.62f, 0.6f, lv));
            return mix(c, gold, smoothstep(0.4f, 0.42f, lv) * smoothstep(0.52f, 0.5f, lv));
        }
        if (u < 0.75f) { // the column: gold with red bands
            const auto [lu, lv] = local(kColumn, x, y);
            (void)lu;
            return mix(gold, red, smoothstep(0.3f, 0.35f, std::abs(std::sin(lv * kPi * 6))));
        }
        if (u < 0.875f) { // the poles: brass twisted with cream
            const auto [lu, lv] = local(kPole, x, y);
            return mix(gold, cream, smoothstep(0.2f, 0.3f, std::sin(2 * kPi * (lu + lv * 8))));
        }
        const auto [lu, lv] = local(kRoof, x, y);
        // The roof: twelve red and cream panels around, a gold edge at the bottom.
        const float panel = std::sin(lu * 2 * kPi * 6);
        const Colour c = mix(red, cream, smoothstep(-0.08f, 0.08f, panel));
        return mix(c, gold, smoothstep(0.72f, 0.74f, lv) * smoothstep(0.9f, 0.88f, lv));
    });
    return canvas.png();
}

} // namespace

Model carouselModel() {
    MeshBuilder mesh;
    Profile platform;
    platform.sharp(0, 0).sharp(0.54f, 0).smooth(0.555f, 0.015f).sharp(0.56f, 0.045f).sharp(0.56f, 0.07f);
    platform.sharp(0.45f, 0.07f).sharp(0, 0.07f);
    mesh.lathe(platform.sample(kTurn, 0.3f), {}, 24, kPlatform, 0);
    Profile column;
    column.sharp(0, 0.06f).sharp(0.1f, 0.06f).smooth(0.1f, 0.09f).smooth(0.065f, 0.13f).smooth(0.058f, 0.35f);
    column.smooth(0.08f, 0.4f).smooth(0.058f, 0.45f).smooth(0.058f, 0.62f).sharp(0.09f, 0.68f).sharp(0, 0.68f);
    mesh.lathe(column.sample(kTurn, 0.3f), {}, 16, kColumn, 0);
    Profile roof;
    roof.sharp(0, 0.665f).sharp(0.6f, 0.665f).sharp(0.63f, 0.665f).sharp(0.63f, 0.72f).sharp(0.6f, 0.73f);
    roof.smooth(0.42f, 0.79f).smooth(0.22f, 0.87f).smooth(0.06f, 0.925f).smooth(0.028f, 0.94f);
    roof.smooth(0.032f, 0.955f).smooth(0.03f, 0.985f).sharp(0, 1.0f);
    mesh.lathe(roof.sample(kTurn, 0.35f), {}, 24, kRoof, 0);

    MeshBuilder one;
    buildAnimal(one, horse(), CoatLayout{}.within(kHorseCoat));
    // The horse's own pivot: where its pole passes through its back.
    const AnimalShape h = horse();
    const Vec3 own{0, h.legHeight + h.girth, 0};
    const float facing = std::atan2(kBody.x, kBody.z);
    for (int k = 0; k < 6; ++k) {
        const float around = 2 * kPi * float(k) / 6;
        mesh.append(one, [&](Vec3 p) { return turnY(turnY((p - own) * kHorseScale, facing) + kPivot, around); });
        Profile pole;
        pole.sharp(0, 0.06f).sharp(0.011f, 0.06f).sharp(0.011f, 0.67f).sharp(0, 0.67f);
        const uint32_t first = mesh.vertexCount();
        mesh.lathe(pole.sample(kTurn, 1.0f), {}, 10, kPole, 0);
        const Vec3 at = turnY(kPivot, around);
        mesh.transform(first, [&](Vec3 p) { return Vec3{p.x + at.x, p.y, p.z + at.z}; });
    }
    return singlePartModel(mesh.part("carousel"), "painted wood", carouselPicture());
}

} // namespace zq::assets
