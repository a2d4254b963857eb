// The deep water behind the comb jellies and the sea angels: dark blue, lighter toward the surface
// far above, with faint shafts of light that wander as the water's slow phases turn and a sparse
// snow of specks drifting through it. Every motion is a whole number of turns of a phase that
// wraps, so nothing jumps when one does.
#ifndef ZQ_DARK_WATER_GLSL
#define ZQ_DARK_WATER_GLSL

// Light shafts slanting down from the surface: bands across the picture from two sets of waves
// running opposite ways, sharpened where they agree; their phases, in turns, as the processor works
// them out from the water's slow phases (`shaftTurns`). Each wave is a `pulse`, 16 (g - g^2)^2 for g
// the fraction of its turns half a turn on, its factor 16 taken out with the sum of the weights.
float waterShafts(vec2 uv, vec3 forwardTurns, vec3 backwardTurns) {
    float x = uv.x + 0.42 * uv.y;
    vec3 along = vec3(1.9, 3.1, 4.7) * x;
    vec3 f = fract(along + (forwardTurns + 0.5));
    vec3 b = fract(1.37 * along + (backwardTurns + 0.8));
    f -= f * f;
    b -= b * b;
    vec3 waves = f * f + b * b;
    float s = (waves.x + waves.y + 0.6 * waves.z) * (16.0 / 5.2);
    s = s * s;
    return s * s;
}

// One sparse layer of specks: one at most in each cell, away from the cell's edges so that it never
// meets a neighbour's; `pixel` is the picture height's share of a pixel.
// `cycle` is the clock in turns of its 600 s.
float waterSnow(vec2 uv, float cell, float fall, float cycle, float pixel, int layer) {
    vec2 p = uv / cell + vec2(0.0, fall);
    ivec2 id = ivec2(floor(p));
    uint h = hashU(uint(id.x) * 0x9e3779b1u + uint(id.y) * 0x85ebca77u + uint(layer) * 0xc2b2ae3du);
    vec2 r = vec2(uvec2(h, h >> 8) & 255u) / 255.0;
    float sway = 0.24 * pulse(float(7 + int(h >> 28)) * cycle + r.y);
    vec2 at = vec2(0.18 + 0.4 * r.x + sway, 0.3 + 0.4 * r.y);
    float d = length(fract(p) - at) * cell;
    // A speck is at least a pixel and a half across, so it neither sparkles nor vanishes.
    float radius = max(cell * 0.045 * (0.4 + 0.6 * float((h >> 16) & 255u) / 255.0), 1.5 * pixel);
    float shown = step(0.45, float((h >> 24) & 15u) / 15.0);
    float core = 1.0 - smoothstep(0.0, radius, d);
    return shown * core * core * min(1.0, cell * 0.05 / radius);
}

// The water at the picture point uv (picture heights, y up), its shafts at their phases in turns
// and its snow at `cycle` turns of the 600 s clock and `drift` turns of its fall; `light` scales its
// brightness.
vec3 darkWaterAt(vec2 uv, float pixel, vec3 forwardTurns, vec3 backwardTurns, float cycle, float drift, float light) {
    float height = smoothstep(-0.7, 0.75, uv.y + 0.08 * uv.x);
    vec3 col = mix(vec3(0.0009, 0.0028, 0.0075), vec3(0.0052, 0.017, 0.037), height * height);
    col += vec3(0.005, 0.017, 0.03) * waterShafts(uv, forwardTurns, backwardTurns) * height * height;
    // Specks fall slowly through the water: a whole number of cells for each turn of the drift.
    float snow = waterSnow(uv, 0.045, -6.0 * drift, cycle, pixel, 0);
    col += vec3(0.035, 0.05, 0.06) * snow * (0.4 + 0.6 * height);
    return col * light;
}

// A fixed, faint grain, so that the wide dark gradients do not band once the picture is cut to
// eight bits; it does not move, so it cannot flicker.
vec3 waterGrain(vec3 col, vec2 fragCoord) {
    uint h = hashU(uint(fragCoord.x) * 0x9e3779b1u + uint(fragCoord.y) * 0x85ebca77u);
    float n = float(h & 0xffffu) / 65535.0 + float(h >> 16) / 65535.0 - 1.0;
    return max(col + n * (0.00035 + 0.012 * col), vec3(0.0));
}

#endif
