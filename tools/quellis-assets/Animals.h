#pragma once
// Four-legged animals from a handful of measures: a torso swept along the back, a neck rising to
// a head that narrows to its muzzle, four legs with a bend at the knee, a tail, ears and horns.
// Each part is a closed piece of its own, pushed into the torso, so the patch maker keeps every
// part round. The animal faces +z with its feet on y = 0. Their coats are painted into a picture
// laid out in regions: body, neck, head, legs and the small parts (ears, tail, horns).

#include "tools/quellis-assets/MeshKit.h"
#include "tools/quellis-assets/Pictures.h"

namespace zq::assets {

enum class Horns { none, antlers, goat, cow };

struct AnimalShape {
    float length = 1.0f;     // the torso along z
    float girth = 0.2f;      // the torso's half height
    float width = 0.16f;     // the torso's half width
    float legHeight = 0.5f;  // ground to the torso's underside
    float legThick = 0.06f;  // a leg's radius at the top
    float hoof = 1.0f;       // the foot's size against the ankle: above 1 a paw, below a slim hoof
    float neckRise = 0.35f;  // how far the head's root stands above the back
    float neckReach = 0.2f;  // how far it stands before the chest
    float neckThick = 0.1f;
    float headLength = 0.4f;
    float headHeight = 0.12f;
    float headWidth = 0.1f;
    float muzzle = 0.6f;     // the nose's size against the skull
    float headDrop = 0.6f;   // radians the head points below level
    float earLength = 0.12f;
    float earWidth = 0.05f;
    float earLean = 0.3f;    // radians back from upright; past 1.6 the ears hang
    float tailLength = 0.4f;
    float tailThick = 0.03f;
    float tailLift = -0.8f;  // -1 hangs straight down, 1 stands straight up
    Horns horns = Horns::none;
    float hornLength = 0.2f;
    float lump = 0.0f;       // a woolly coat's lumps, as a share of the girth
    float mane = 0.0f;       // a mane's thickness along the back of the neck; 0 for none
};

// Where each part's texture lies in the animal's picture.
struct CoatLayout {
    UvRect body{0.0f, 0.0f, 1.0f, 0.48f};
    UvRect neck{0.0f, 0.52f, 0.32f, 0.98f};
    UvRect head{0.34f, 0.52f, 0.66f, 0.98f};
    UvRect legs{0.68f, 0.52f, 0.82f, 0.98f};
    UvRect ears{0.84f, 0.52f, 1.0f, 0.66f};
    UvRect tail{0.84f, 0.68f, 1.0f, 0.82f};
    UvRect horns{0.84f, 0.84f, 1.0f, 0.98f};
    // The same layout squeezed into a part of the picture.
    CoatLayout within(UvRect r) const;
};

void buildAnimal(MeshBuilder& mesh, const AnimalShape& shape, const CoatLayout& coat);

// A coat's colours and markings.
struct CoatStyle {
    Colour body, belly, head, nose, legs, feet, ears, tail, horns;
    enum Marking { plain, spots, patches, stripes, wool, tabby, dapples } marking = plain;
    Colour mark;
    Colour saddle{0, 0, 0, 0}; // a saddle across the back when not clear
    uint32_t seed = 1;
};

// Paints the coat into the canvas's rectangle (x, y, w, h) in the layout of CoatLayout{}.
void paintCoat(Canvas& canvas, int x, int y, int w, int h, const CoatStyle& style);

} // namespace zq::assets
