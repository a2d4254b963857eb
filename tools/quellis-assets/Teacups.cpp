// The teacup ride: a round platform, a teapot on a pedestal at its hub, and six teacups on
// saucers around it, 60 degrees apart, each in its own pastel. Node 0 is the platform, node 1 the
// hub, nodes 2 to 7 the cups; a copy of the whole ride at 0.17 fits inside a cup's rim.

#include "tools/quellis-assets/MeshKit.h"
#include "tools/quellis-assets/Pictures.h"
#include "tools/quellis-assets/QuellisAssets.h"

#include <cmath>

namespace zq::assets {

namespace {

constexpr float kTurn = 34.0f;
constexpr float kPlatformTop = 0.08f;
constexpr float kCupRing = 0.62f; // the cups' distance from the axis

// The six pastels, one a stripe of the picture, and a deeper tone of each for its pattern.
constexpr uint32_t kPastels[6] = {0xF7C6D3, 0xFBDDB8, 0xF6EDB0, 0xC8EBCF, 0xC2DDF6, 0xDCCDF4};
constexpr uint32_t kDeeper[6] = {0xE48AA6, 0xEDAF6E, 0xDDC860, 0x80C792, 0x7CB0E4, 0xA98AE0};

UvRect stripe(int k) { return {float(k) / 6 + 0.012f, 0.02f, float(k + 1) / 6 - 0.012f, 0.98f}; }

ModelPart platform() {
    Profile p;
    p.sharp(0, 0).sharp(0.95f, 0).sharp(0.95f, kPlatformTop).sharp(0, kPlatformTop);
    MeshBuilder mesh;
    mesh.lathe(p.sample(kTurn, 0.6f), {}, 18, {0.01f, 0.02f, 0.99f, 0.98f}, 0);
    return mesh.part("platform");
}

ModelPart hub() {
    // A pedestal and a teapot whose lid carries a knob; spout and handle swept on.
    Profile p;
    p.sharp(0, 0).sharp(0.2f, 0).smooth(0.19f, 0.04f).smooth(0.1f, 0.12f).smooth(0.085f, 0.27f);
    p.smooth(0.2f, 0.36f).smooth(0.3f, 0.5f).smooth(0.25f, 0.65f).sharp(0.17f, 0.72f);
    p.smooth(0.14f, 0.78f).smooth(0.05f, 0.83f).smooth(0.045f, 0.88f).sharp(0, 0.92f);
    MeshBuilder mesh;
    mesh.lathe(p.sample(kTurn, 0.3f), {}, 12, {0.01f, 0.02f, 0.99f, 0.98f}, 0);
    const UvRect white{0.02f, 0.02f, 0.14f, 0.3f};
    std::vector<Ring> spout = sweep(bezier({0.22f, 0.46f, 0}, {0.34f, 0.47f, 0}, {0.36f, 0.6f, 0}, {0.43f, 0.68f, 0}, 6),
                                    {0, 0, 1}, [](float t) { return 0.05f - 0.028f * t; },
                                    [](float t) { return 0.045f - 0.025f * t; });
    // The spout's root and the handle's ends lie inside the pot: flat ends, never seen.
    mesh.tube(spout, spout.front().centre, spout.back().centre + (spout.back().centre - spout[spout.size() - 2].centre) * 0.3f,
              10, white, 0);
    std::vector<Ring> handle = sweep(bezier({-0.25f, 0.62f, 0}, {-0.42f, 0.66f, 0}, {-0.44f, 0.42f, 0}, {-0.27f, 0.42f, 0}, 8),
                                     {0, 0, 1}, [](float) { return 0.022f; }, [](float) { return 0.02f; });
    mesh.tube(handle, handle.front().centre, handle.back().centre, 10, white, 0);
    return mesh.part("hub");
}

ModelPart cup(int k) {
    const UvRect uv = stripe(k);
    MeshBuilder mesh;
    // The saucer: a shallow dish the cup stands in.
    Profile s;
    s.sharp(0, 0).sharp(0.12f, 0).smooth(0.2f, 0.012f).smooth(0.27f, 0.03f).smooth(0.285f, 0.045f).smooth(0.27f, 0.05f);
    s.smooth(0.2f, 0.035f).sharp(0, 0.03f);
    mesh.lathe(s.sample(kTurn, 0.3f), {}, 12, uv, 0);
    // The cup: a round belly, a rolled lip and an inside that goes down to a flat floor.
    Profile c;
    c.sharp(0, 0.03f).sharp(0.09f, 0.03f).smooth(0.11f, 0.05f).smooth(0.16f, 0.1f).smooth(0.19f, 0.17f);
    c.smooth(0.2f, 0.225f).smooth(0.192f, 0.238f).smooth(0.182f, 0.225f).smooth(0.172f, 0.17f);
    c.smooth(0.14f, 0.1f).smooth(0.08f, 0.07f).sharp(0, 0.065f);
    mesh.lathe(c.sample(kTurn, 0.3f), {}, 12, uv, 0);
    // The handle loops out on the cup's +x side and ends inside its wall.
    std::vector<Ring> handle = sweep(bezier({0.18f, 0.2f, 0}, {0.3f, 0.22f, 0}, {0.29f, 0.09f, 0}, {0.15f, 0.1f, 0}, 5),
                                     {0, 0, 1}, [](float t) { return 0.012f + 0.008f * std::sin(t * kPi); },
                                     [](float t) { return 0.014f + 0.006f * std::sin(t * kPi); });
    mesh.tube(handle, handle.front().centre, handle.back().centre, 10, uv, 0);
    return mesh.part("cup " + std::to_string(k + 1));
}

std::vector<uint8_t> teacupPicture() {
    // Six pastel stripes, each with a lattice of soft dots in its deeper tone.
    constexpr int kW = 768, kH = 256, kStripe = kW / 6;
    Canvas canvas(kW, kH, {});
    canvas.paint([&](float x, float y, Colour) {
        const int k = std::min(5, int(x) / kStripe);
        const float lx = std::fmod(x, 32.0f) - 16, ly = std::fmod(y + (int(x) / 32 % 2) * 16, 32.0f) - 16;
        const float dot = coverage(std::hypot(lx, ly) - 6.0f);
        const float shade = 0.04f * (fractalNoise(x / 48, y / 48, 5u) - 0.5f);
        Colour base = rgb(kPastels[k]);
        base = {base.r + shade, base.g + shade, base.b + shade, 1};
        return mix(base, rgb(kDeeper[k]), 0.55f * dot);
    });
    return canvas.png();
}

} // namespace

Model teacupsModel() {
    Model model;
    model.pictures.push_back({"pastels", teacupPicture()});
    model.materials.push_back({"pastel glaze", {}, 0});
    model.parts.push_back(platform());
    model.parts.push_back(hub());
    model.nodes.push_back({"platform", -1, 0, -1, {}, {0, 0, 0, 1}, {1, 1, 1}});
    model.nodes.push_back({"hub", -1, 1, -1, {0, kPlatformTop, 0}, {0, 0, 0, 1}, {1, 1, 1}});
    for (int k = 0; k < 6; ++k) {
        model.parts.push_back(cup(k));
        // Each cup's handle points away from the hub.
        const float a = 2 * kPi * float(k) / 6 + kPi / 6;
        const Vec3 at = turnY({kCupRing, 0, 0}, a);
        model.nodes.push_back({"cup " + std::to_string(k + 1), -1, int32_t(k + 2), -1, {at.x, kPlatformTop, at.z},
                               quaternionY(a), {1, 1, 1}});
    }
    boundModel(model);
    return model;
}

} // namespace zq::assets
