// The eight riders that take the carousel horse's place: a deer, a goat, a sheep, a cow, a pig,
// a dog, a cat and a tiger, each with a coat of its own. All face +z but the cow, which the
// carousel turns round by half a turn.

#include "tools/quellis-assets/Animals.h"
#include "tools/quellis-assets/QuellisAssets.h"

namespace zq::assets {

namespace {

// Turns a rider's number into a finished model. rider() looks up a body shape and a coat by that
// number; riderModel() builds the mesh from the shape, paints a picture from the coat and joins
// the two under the rider's name. The same number picks the case here and the name in kRiders, so
// the two orders must stay in step.
struct Rider {
    AnimalShape shape;
    CoatStyle coat;
};

// Both lists in each case are positional: a value's place decides which field it fills, so
// inserting or dropping one in the middle shifts all that follow.
Rider rider(int k) {
    Rider r;
    AnimalShape& a = r.shape;
    CoatStyle& c = r.coat;
    c.seed = uint32_t(k + 1) * 17u;
    switch (k) {
    case 0: // deer
        a = {0.9f, 0.19f, 0.14f, 0.62f, 0.05f, 0.8f, 0.4f, 0.12f, 0.08f, 0.3f, 0.095f, 0.075f, 0.5f, 0.55f,
             0.15f, 0.055f, 0.9f, 0.12f, 0.035f, 0.4f, Horns::antlers, 0.38f};
        c = {rgb(0x9A6436), rgb(0xEADCC4), rgb(0x8C5A30), rgb(0x2A201C), rgb(0x8A5A32), rgb(0x2E2520),
             rgb(0x7E5230), rgb(0xF2EADC), rgb(0xD9C9A6), CoatStyle::spots, rgb(0xF4ECDA)};
        break;
    case 1: // goat
        a = {0.85f, 0.22f, 0.16f, 0.45f, 0.055f, 0.85f, 0.26f, 0.12f, 0.09f, 0.3f, 0.1f, 0.082f, 0.55f, 0.65f,
             0.12f, 0.045f, 1.75f, 0.12f, 0.03f, 0.7f, Horns::goat, 0.32f};
        c = {rgb(0xE9E3D6), rgb(0xF6F2EA), rgb(0xE2DACB), rgb(0x6E5C58), rgb(0xDCD4C4), rgb(0x3E3632),
             rgb(0xD8CDBB), rgb(0xE0D8C8), rgb(0x5C534B), CoatStyle::patches, rgb(0x8E857A)};
        break;
    case 2: // sheep
        // Horns::none and 0.0f are spelled out only to reach the last value, which no other rider
        // gives.
        a = {0.9f, 0.3f, 0.25f, 0.36f, 0.05f, 0.9f, 0.12f, 0.12f, 0.11f, 0.28f, 0.11f, 0.09f, 0.6f, 0.8f,
             0.11f, 0.045f, 1.75f, 0.14f, 0.04f, -0.8f, Horns::none, 0.0f, 0.1f};
        c = {rgb(0xF0E9D8), rgb(0xE4DAC4), rgb(0x3A3431), rgb(0x1E1A18), rgb(0x3A3431), rgb(0x1E1A18),
             rgb(0x3A3431), rgb(0xEDE5D2), rgb(0x3A3431), CoatStyle::wool, rgb(0xD9CDB4)};
        break;
    case 3: // cow
        a = {1.1f, 0.3f, 0.24f, 0.5f, 0.075f, 0.9f, 0.08f, 0.16f, 0.15f, 0.4f, 0.14f, 0.12f, 0.8f, 0.6f,
             0.12f, 0.05f, 1.65f, 0.6f, 0.025f, -0.95f, Horns::cow, 0.14f};
        c = {rgb(0xF4F1EA), rgb(0xF7F2EC), rgb(0xF2EEE8), rgb(0xE8A9A4), rgb(0xF2EEE8), rgb(0x2A2624),
             rgb(0x27221F), rgb(0x27221F), rgb(0xE6DCC4), CoatStyle::patches, rgb(0x1F1C1B)};
        break;
    case 4: // pig
        // The list stops after twenty numbers, just before the horns, so the fields from there on
        // keep their defaults. Dog, cat and tiger do the same.
        a = {1.0f, 0.3f, 0.27f, 0.25f, 0.075f, 0.8f, -0.04f, 0.06f, 0.2f, 0.34f, 0.16f, 0.15f, 0.8f, 0.15f,
             0.13f, 0.075f, 0.9f, 0.14f, 0.022f, 0.5f};
        // Nine colours and no pattern: the pattern and its colour stay at their defaults, as for
        // the dog.
        c = {rgb(0xF1B3AE), rgb(0xF6C6C0), rgb(0xF0AFA9), rgb(0xE58B8B), rgb(0xEDA9A3), rgb(0x9A6A66),
             rgb(0xE99C98), rgb(0xEDA9A3), rgb(0xEDA9A3)};
        break;
    case 5: // dog
        a = {0.8f, 0.18f, 0.14f, 0.4f, 0.055f, 1.25f, 0.22f, 0.12f, 0.09f, 0.32f, 0.12f, 0.105f, 0.55f, 0.25f,
             0.15f, 0.065f, 1.95f, 0.35f, 0.03f, 0.5f};
        c = {rgb(0xC48A4A), rgb(0xF2E8D8), rgb(0xC08446), rgb(0x1E1A18), rgb(0xC48A4A), rgb(0xF0E6D6),
             rgb(0x6E4424), rgb(0xC48A4A), rgb(0xC48A4A)};
        break;
    case 6: // cat
        a = {0.72f, 0.17f, 0.13f, 0.27f, 0.048f, 1.25f, 0.13f, 0.08f, 0.085f, 0.2f, 0.11f, 0.105f, 0.6f, 0.15f,
             0.11f, 0.05f, 0.12f, 0.55f, 0.025f, 0.8f};
        c = {rgb(0x8E8C92), rgb(0xDCDAD8), rgb(0x8A888E), rgb(0xD58A8E), rgb(0x8A888E), rgb(0xE4E2E0),
             rgb(0x7A787E), rgb(0x8E8C92), rgb(0x8E8C92), CoatStyle::tabby, rgb(0x4E4C52)};
        break;
    // Reached by 7, and by any other number without a case.
    default: // tiger
        a = {1.2f, 0.24f, 0.2f, 0.45f, 0.085f, 1.3f, 0.08f, 0.12f, 0.15f, 0.34f, 0.16f, 0.16f, 0.62f, 0.2f,
             0.08f, 0.05f, 0.3f, 0.75f, 0.04f, -0.3f};
        c = {rgb(0xE0862C), rgb(0xF4EEE4), rgb(0xE28A30), rgb(0xF2E6DA), rgb(0xDE8430), rgb(0xF2EAE0),
             rgb(0x2A1E18), rgb(0xE0862C), rgb(0xE0862C), CoatStyle::stripes, rgb(0x1E1612)};
        break;
    }
    // Has to follow the switch, since assigning a braced list replaces the whole coat, seed
    // included. The deer (k = 0) gets 17, the tiger (k = 7) gets 136.
    c.seed = uint32_t(k + 1) * 17u;
    return r;
}

} // namespace

// k must be a valid index into kRiders: the tiger fallback in rider() does not cover the name
// lookup below.
Model riderModel(int k) {
    const Rider r = rider(k);
    MeshBuilder mesh;
    // Comes before the half turn, which can only move points already in the mesh.
    buildAnimal(mesh, r.shape, {});
    // The cow's model looks down -z; the carousel's table turns it round.
    if (k == 3)
        mesh.transform(0, [](Vec3 p) { return turnY(p, kPi); });
    Canvas coat(256, 256, {});
    // The painted area spans the whole canvas, so its size must change together with the canvas's.
    paintCoat(coat, 0, 0, 256, 256, r.coat);
    return singlePartModel(mesh.part(kRiders[k]), std::string(kRiders[k]) + " coat", coat.png());
}

} // namespace zq::assets
