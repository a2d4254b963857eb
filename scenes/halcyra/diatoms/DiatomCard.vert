#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"
#include "scenes/halcyra/diatoms/DiatomShared.glsl"
// One card of a diatom: the outline, mapped onto the picture by the card's two projected axes, is
// covered by a rectangle turned with the long axis of its picture and grown by its softening and a
// pixel and a half, so that a card turned edge-on still covers every pixel its thin outline
// touches while few pixels around it are shaded for nothing. The fragment stage receives the card
// coordinates at each pixel and the card's map from pixels to them.
//
// Built twice: the whole cards' function draws each cell's first two cards, the slices'
// (XK_DIATOM_SLICES) its other five, each draw numbering only its own.
// Each is built once for each outline class, XK_DIATOM_CLASS: a card of another class is drawn by
// another draw, and here folds to a point outside the picture.

layout(std430, binding = ORV_VK_VERTEX_BUFFER(0)) readonly buffer Block {
    vec2 size;       // the drawing's size in pixels
    float ratio;     // pixels per pixel of a picture of 1408 across
    float entries;   // rows of the colour table
} u;
layout(std430, binding = ORV_VK_VERTEX_BUFFER(1)) readonly buffer Cards { vec4 cards[]; };
layout(std430, binding = ORV_VK_VERTEX_BUFFER(2)) readonly buffer Shapes { vec4 shapes[]; };

layout(location = 0) out vec2 local;           // card units
layout(location = 1) flat out vec4 toLocal;    // d(local)/dx, d(local)/dy per pixel
layout(location = 2) flat out vec2 look;   // intensity, phase
layout(location = 3) flat out vec4 water;  // the cosine inside the glass, the depth mix per colour
layout(location = 4) flat out uint kind;
layout(location = 5) flat out vec4 shapeRecord[8]; // the diatom's shape record, as stored
layout(location = 13) flat out vec4 spread; // the blur, the edges' softening along u and v, 1 + defocus
// What the fragment stage would otherwise work out from the shape record at every pixel.
layout(location = 14) flat out vec4 periods; // of the ribs, the striae, the spokes and the bands
layout(location = 15) flat out vec4 scales;  // the fine striae's period, the pores' cell per unit of reach, -1 / A,
                                             // the colour table's entries

// Past the outline, its softened edge reaches half its width, 1 + defocus pixels; a pixel more
// keeps the curved and tapering outlines' slopes inside.
const float kMargin = 1.0; // pixels

void main() {
#ifdef XK_DIATOM_SLICES
    const uint perCell = kCardsPerCell - kWholeCards;
    const uint first = kWholeCards;
#else
    const uint perCell = kWholeCards;
    const uint first = 0u;
#endif
    const uint i = kCardsPerCell * (uint(gl_InstanceIndex) / perCell) + first + uint(gl_InstanceIndex) % perCell;
    const DiatomCard card = diatomCard(cards[4 * i], cards[4 * i + 1], cards[4 * i + 2], cards[4 * i + 3]);
    vec4 record[8];
    for (uint row = 0u; row < 8u; ++row)
        record[row] = shapes[8u * card.shape + row];
    shapeRecord = record;
    const Shape shape = diatomShape(record);
    if (shape.outlineClass != uint(XK_DIATOM_CLASS)) {
        gl_Position = vec4(2.0, 2.0, 0.0, 1.0);
        return;
    }
    const uint outlineClass = uint(XK_DIATOM_CLASS);
    const float reachV = cardReachV(outlineClass, shape.extent);

    // The outline lies within a disc of the card (a round valve: a circle of radius `fit`, a
    // superformula within the unit disc) or within the card's rectangle of half-height reachV (a
    // pennate one); its picture is an ellipse or a parallelogram. The rectangle runs along the
    // long axis of that ellipse, the direction in which the two axes together reach farthest.
    const vec2 a = card.axisU;
    const vec2 b = reachV * card.axisV;
    const vec3 moments = vec3(a.x * a.x + b.x * b.x, a.x * a.y + b.x * b.y, a.y * a.y + b.y * b.y);
    const float lean = moments.x - moments.z;
    const float turn = abs(lean) + abs(moments.y) > 0.0 ? 0.5 * atan(2.0 * moments.y, lean) : 0.0;
    const vec2 along = vec2(cos(turn), sin(turn));
    const vec2 across = vec2(-along.y, along.x);
    const vec2 reachAlong = vec2(dot(a, along), dot(b, along));
    const vec2 reachAcross = vec2(dot(a, across), dot(b, across));
    vec2 reach;
    if (outlineClass == 2u)
        reach = vec2(abs(reachAlong.x) + abs(reachAlong.y), abs(reachAcross.x) + abs(reachAcross.y));
    else
        reach = (outlineClass == 0u ? shape.fit : 1.0) * vec2(length(reachAlong), length(reachAcross));
#ifdef XK_DIATOM_SLICES
    // A slice's girdle lies inside the outline; a round one needs no pixel more than its softening.
    reach += vec2((outlineClass == 2u ? kMargin : 0.0) + 0.5 * (1.0 + card.defocus));
#else
    reach += vec2(kMargin + 0.5 * (1.0 + card.defocus));
#endif

    const int corner = gl_VertexIndex % 6;
    const vec2 offset = vec2(corner == 1 || corner == 4 || corner == 5 ? 1.0 : -1.0,
                             corner == 2 || corner == 3 || corner == 5 ? 1.0 : -1.0);
    const vec2 at = card.centre + offset.x * reach.x * along + offset.y * reach.y * across;

    // The inverse of the card's map. A card seen edge-on keeps a tiny area so that the
    // coordinates stay finite (its outline then comes down to a line a pixel wide): its shorter
    // axis leans out of line with the longer by a small fraction of a pixel, so that the card
    // keeps its length; scaling the whole inverse instead would draw it larger the nearer it
    // turns to edge-on.
    vec2 axisU = card.axisU;
    vec2 axisV = card.axisV;
    const float lengthU2 = dot(axisU, axisU);
    const float lengthV2 = dot(axisV, axisV);
    float det = axisU.x * axisV.y - axisU.y * axisV.x;
    const float least = 1e-4 * (lengthU2 + lengthV2) + 1e-12;
    if (abs(det) < least) {
        const float missing = (det < 0.0 ? -1.0 : 1.0) * least - det;
        if (lengthU2 >= lengthV2)
            axisV += missing / max(lengthU2, 1e-12) * vec2(-axisU.y, axisU.x);
        else
            axisU += missing / lengthV2 * vec2(axisV.y, -axisV.x);
        det = axisU.x * axisV.y - axisU.y * axisV.x;
        det = abs(det) < least ? (det < 0.0 ? -least : least) : det;
    }
    const mat2 inverse = mat2(axisV.y, -axisU.y, -axisV.x, axisU.x) / det;
    local = inverse * (at - card.centre);
    toLocal = vec4(inverse[0], inverse[1]);
    look = vec2(card.intensity, card.phase);
    // Card units a pixel spans along each card direction, grown by the depth of field; the far
    // face is blurred at least to two texels of its shape.
    const vec2 foot = vec2(length(vec2(inverse[0].x, inverse[1].x)), length(vec2(inverse[0].y, inverse[1].y)));
    const float grow = 1.0 + card.defocus;
    const float blur = max(foot.x, foot.y) * grow;
    spread = vec4(card.kind == kFarCard ? max(blur, card.texelStep) : blur, foot * grow, grow);
    water = vec4(card.cosInside, card.depthMix);
    periods = vec4(kTau / float(max(shape.ribCount, 1u)),
                   2.0 / float(max(shape.striaCount, 1u)),
                   kTau / float(max(shape.spokes, 1u)),
                   2.0 / float(max(shape.bandCount, 1u)));
    const bool scattered = shape.pattern == 0u;
    scales = vec4(3.0 / shape.ornamentScale,
                  scattered ? sqrt(kPi / float(max(shape.poreCount, 1u)))
                            : 2.4 * max(shape.poreSize, 0.02),
                  -1.0 / shape.exponentA, u.entries);
    kind = card.kind;

    const vec2 clip = at / u.size * 2.0 - 1.0;
    gl_Position = vec4(clip.x, -clip.y, 0.0, 1.0);
}
