// What the diatoms' card stages share: a card record (64 bytes, read as four vec4) and a shape
// record (128 bytes, read as eight vec4), laid out as the processor writes them.
#ifndef XK_DIATOM_SHARED_GLSL
#define XK_DIATOM_SHARED_GLSL

struct DiatomCard {
    vec2 centre; // pixels, y down
    vec2 axisU;  // pixels per card unit
    vec2 axisV;
    float intensity;
    float defocus; // pixels
    float texelStep;
    float phase;
    float cosInside;
    vec3 depthMix;
    uint kind; // 0 the centre card, 1 the far face, 2 a slice between
    uint shape;
};

DiatomCard diatomCard(vec4 a, vec4 b, vec4 c, vec4 d) {
    DiatomCard card;
    card.centre = a.xy;
    card.axisU = a.zw;
    card.axisV = b.xy;
    card.intensity = b.z;
    card.defocus = b.w;
    card.texelStep = c.x;
    card.phase = c.y;
    card.cosInside = c.z;
    card.depthMix = vec3(c.w, d.x, d.y);
    card.kind = floatBitsToUint(d.z);
    card.shape = floatBitsToUint(d.w);
    return card;
}

const uint kCentreCard = 0u;
const uint kFarCard = 1u;
const uint kSlice = 2u;

// Each cell's seven cards, in this order: the centre card, the far card, then five slices.
const uint kCardsPerCell = 7u;
const uint kWholeCards = 2u;

// A slice is drawn as a ring of four quadrilaterals, two triangles each.
const uint kSliceVertices = 24u;

// The girdle's width along a round valve's outline, in card units.
const float kRoundGirdleWidth = 0.02;

// How far a card reaches across, in card units: the pennate outlines are narrow.
float cardReachV(uint outlineClass, float extent) {
    return outlineClass == 2u ? extent : 1.0;
}

#endif
