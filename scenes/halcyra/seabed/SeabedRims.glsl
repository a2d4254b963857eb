// The rays' edges as the ink draws them. Each pixel of a ray (the creatures 1 to 20) carries in the
// traced picture the distance from its centre in to the ray's nearest edge of its own triangle's
// station (RaysCorner.frag); every pixel near a ray's outline, on the ray or beside it, gets the
// distance to the nearest segment of the outline it can see in the lines' picture, with how clear
// of the water that segment is (RaysRim.frag). The crabs carry none: their outlines are no edges of
// their shells.
#ifndef XK_SEABED_RIMS_GLSL
#define XK_SEABED_RIMS_GLSL

const float kLastRay = 20.5;
const float kRimFar = 4.0; // pixels: an edge farther than this is no matter to the ink

// The creature a traced pixel shows (a ray's or a crab's number), 0 for the seabed and the water.
float creatureOf(vec4 s) {
    return s.g > 0.5 ? floor(s.g) : 0.0;
}

// How far the ink's pen reaches either side of its middle less half a pixel, in whole working pixels
// (the pen's middle lies on the edge, and it reaches o + 0.5 pixels to either side).
int penReach(float lineWidth) {
    return max(1, int(lineWidth * 0.75 + 0.5));
}

// A ray's pixel carries its distance in to the edge as sixteenths of the creature's number above
// it (half a sixteenth more, so that a crab's whole number says it has none).
float withInside(float id, float inside) {
    return id + (min(inside, kRimFar) + 0.5) / 16.0;
}

// A traced pixel's distance in to its ray's edge; kRimUnknown where it carries none.
const float kRimUnknown = 64.0;

float insideOf(vec4 s) {
    const float share = s.g - floor(s.g);
    return s.g > 0.5 && share > 0.0 ? share * 16.0 - 0.5 : kRimUnknown;
}

// The lines' alpha near an outline: the distance to the nearest segment in sixteenths of a pixel
// (below kRimFar) and, under it, how clear of the water that segment is in 32 steps, as a count of
// 2048ths, which a half float holds exactly. Minimum blending keeps the nearest segment and, of
// segments as near, the clearer. The alpha left at 1 says no segment is near.
float withEdgeClearness(float d, float clear) {
    const float sixteenths = min(floor(d * 16.0), kRimFar * 16.0 - 1.0);
    return (sixteenths * 32.0 + floor((1.0 - clamp(clear, 0.0, 1.0)) * 31.0 + 0.5)) / 2048.0;
}

// The distance to the nearest segment the lines' alpha carries (kRimFar where it carries none).
float edgeDistanceOf(float alpha) {
    return min((floor(alpha * 64.0) + 0.5) / 16.0, kRimFar);
}

// How clear of the water that segment is (0 where the alpha carries none).
float edgeClearnessOf(float alpha) {
    const float n = floor(alpha * 2048.0 + 0.5);
    return n >= 2048.0 ? 0.0 : 1.0 - mod(n, 32.0) / 31.0;
}

#endif
