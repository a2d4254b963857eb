// The rays' edges as the ink draws them. Each pixel of a ray (the creatures 1 to 20) carries in the
// traced picture the distance from its centre in to the ray's nearest edge (RaysCorner.frag); the
// pixels outside a ray get the distance out to its outline in the lines' picture (RaysRim.frag).
// The crabs carry none: their outlines are no edges of their shells.
#ifndef XK_SEABED_RIMS_GLSL
#define XK_SEABED_RIMS_GLSL

const float kLastRay = 20.5;
const float kRimFar = 4.0; // pixels: an edge farther than this is no matter to the ink

// The creature a traced pixel shows (a ray's or a crab's number), 0 for the seabed and the water.
float creatureOf(vec4 s) {
    return s.g > 0.5 ? floor(s.g) : 0.0;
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

#endif
