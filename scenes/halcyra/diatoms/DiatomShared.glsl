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

// A shape record, as the processor writes it.
struct Shape {
    uint outlineClass, symmetry, ribbed, striped;
    float angle, exponentA, exponentB, exponentC;
    float fit, rimWidth;
    uint ribCount, pattern, poreCount;
    float poreSize, poreTwist;
    uint mirrored;
    float halfWidth, profileExponent;
    uint striaCount, bandCount;
    float bandOffset, hue, hueSpread, glass;
    uint spokes;
    float ornamentScale, texel, extent;
    uint variant;
    float variantAmount, hubSize;
};

Shape diatomShape(vec4 record[8]) {
    const vec4 r0 = record[0], r1 = record[1], r2 = record[2], r3 = record[3];
    const vec4 r4 = record[4], r5 = record[5], r6 = record[6], r7 = record[7];
    Shape s;
    s.outlineClass = floatBitsToUint(r0.x);
    s.symmetry = floatBitsToUint(r0.y);
    s.ribbed = floatBitsToUint(r0.z);
    s.striped = floatBitsToUint(r0.w);
    s.angle = r1.x;
    s.exponentA = r1.y;
    s.exponentB = r1.z;
    s.exponentC = r1.w;
    s.fit = r2.x;
    s.rimWidth = r2.y;
    s.ribCount = floatBitsToUint(r2.z);
    s.pattern = floatBitsToUint(r2.w);
    s.poreCount = floatBitsToUint(r3.x);
    s.poreSize = r3.y;
    s.poreTwist = r3.z;
    s.mirrored = floatBitsToUint(r3.w);
    s.halfWidth = r4.x;
    s.profileExponent = r4.y;
    s.striaCount = floatBitsToUint(r4.z);
    s.bandCount = floatBitsToUint(r4.w);
    s.bandOffset = r5.x;
    s.hue = r5.y;
    s.hueSpread = r5.z;
    s.glass = r5.w;
    s.spokes = floatBitsToUint(r6.x);
    s.ornamentScale = r6.y;
    s.texel = r6.z;
    s.extent = r7.x;
    s.variant = floatBitsToUint(r7.y);
    s.variantAmount = r7.z;
    s.hubSize = r7.w;
    return s;
}

const uint kCentreCard = 0u;
const uint kFarCard = 1u;
const uint kSlice = 2u;

// Each cell's seven cards, in this order: the centre card, the far card, then five slices.
const uint kCardsPerCell = 7u;
const uint kWholeCards = 2u;

// The girdle's width along a round valve's outline, in card units.
const float kRoundGirdleWidth = 0.02;

// How far a card reaches across, in card units: the pennate outlines are narrow.
float cardReachV(uint outlineClass, float extent) {
    return outlineClass == 2u ? extent : 1.0;
}

#endif
