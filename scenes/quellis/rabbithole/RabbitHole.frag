#version 460
#extension GL_GOOGLE_include_directive : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"
// The rabbit hole: a fall down an earthen shaft lit from the mouth far above, past shelves, roots
// and lamps, while keepsakes rise past the eye: pocket watches, jars, books, tags, teacups, keys,
// cards and turning rings. The wall repeats every 112 units down, as the eye's depth does, so the
// wrap never shows; every object is a small distance field marched only where its bounding ball
// is hit.

// The block is 310 floats whose vectors are not on 16-byte bounds (the objects start at float 30),
// so it is read float by float:
//   0 width, height; 2 eye; 5 focal (half the picture's height on the image plane at distance 1);
//   6 forward; 9 right; 12 up; 15 drift; 16 reach (how far down the light carries); 17 count;
//   18 six glows; 24 glint; 25 four bands; 30 fourteen objects of 20 floats: kind, seed, fade, 1,
//   position, param 0, basis row 0, param 1, row 1, param 2, row 2, 0.
layout(std430, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    float v[310];
} u;

vec3 vec3At(int i) {
    return vec3(u.v[i], u.v[i + 1], u.v[i + 2]);
}

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D labelPicture;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(1)) uniform texture2D dialPicture;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(2)) uniform texture2D tagsPicture;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;

layout(location = 0) out vec4 colour;

const float kWall = 2.0;     // the shaft's radius
const float kPeriod = 112.0; // the wall's pattern repeats this far down
const float kScale = 0.4;    // an object's size

// Gradient noise repeating every period.x cells along x and period.y along y.
float wrappedNoise(vec2 p, ivec2 period) {
    ivec2 i = ivec2(floor(p));
    vec2 f = fract(p);
    vec2 w = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
    ivec2 i0 = ((i % period) + period) % period;
    ivec2 i1 = (i0 + 1) % period;
    float a = dot(hash2(i0) * 2.0 - 1.0, f);
    float b = dot(hash2(ivec2(i1.x, i0.y)) * 2.0 - 1.0, f - vec2(1, 0));
    float c = dot(hash2(ivec2(i0.x, i1.y)) * 2.0 - 1.0, f - vec2(0, 1));
    float d = dot(hash2(i1) * 2.0 - 1.0, f - vec2(1, 1));
    return 1.4 * mix(mix(a, b, w.x), mix(c, d, w.x), w.y);
}

// ---- the eight kinds, each about one unit across, in the object's own frame (y its axis)

float box(vec3 p, vec3 b) {
    vec3 q = abs(p) - b;
    return length(max(q, 0.0)) + min(max(q.x, max(q.y, q.z)), 0.0);
}
float cylinder(vec3 p, float r, float h) {
    vec2 d = abs(vec2(length(p.xz), p.y)) - vec2(r, h);
    return min(max(d.x, d.y), 0.0) + length(max(d, 0.0));
}
float torus(vec3 p, float r, float t) {
    return length(vec2(length(p.xz) - r, p.y)) - t;
}
vec3 turnX(vec3 p, float a) {
    float c = cos(a), s = sin(a);
    return vec3(p.x, c * p.y - s * p.z, s * p.y + c * p.z);
}
vec3 turnZ(vec3 p, float a) {
    float c = cos(a), s = sin(a);
    return vec3(c * p.x - s * p.y, s * p.x + c * p.y, p.z);
}

// 0 a book whose covers open and close; 1 a pocket watch; 2 a jar with a label; 3 a card tag;
// 4 a teacup; 5 a key; 6 a playing card; 7 three nested rings turning.
float shape(int kind, vec3 p, vec3 params) {
    if (kind == 0) {
        // Spine along z; the two covers and one loose page are boards hinged there, at angles
        // params.x and pi - params.y and params.z from the x axis.
        float front = box(turnZ(p, -params.x) - vec3(0.5, 0.0, 0.0), vec3(0.5, 0.02, 0.7));
        float back = box(turnZ(p, params.y - kPi) - vec3(0.5, 0.0, 0.0), vec3(0.5, 0.02, 0.7));
        float page = box(turnZ(p, -params.z) - vec3(0.47, 0.0, 0.0), vec3(0.46, 0.004, 0.66));
        return min(min(front, back), page);
    }
    if (kind == 1) {
        float body = cylinder(p, 0.6, 0.07) - 0.04;
        float bow = torus((p - vec3(0.0, 0.0, 0.78)).yxz, 0.13, 0.03);
        return min(body, bow);
    }
    if (kind == 2) {
        float jar = cylinder(p, 0.42, 0.5) - 0.06;
        float lid = cylinder(p - vec3(0.0, 0.62, 0.0), 0.38, 0.08) - 0.02;
        return min(jar, lid);
    }
    if (kind == 3 || kind == 6) {
        return box(p, kind == 3 ? vec3(0.62, 0.015, 0.34) : vec3(0.5, 0.012, 0.72)) - 0.02;
    }
    if (kind == 4) {
        float r = length(p.xz);
        float bowl = length(vec2(r, p.y - 0.3)) - 0.55;
        float cup = max(abs(bowl) - 0.035, p.y - 0.3);
        float handle = torus((p - vec3(0.62, 0.0, 0.0)).xzy, 0.18, 0.04);
        float saucer = cylinder(p + vec3(0.0, 0.3, 0.0), 0.75, 0.015) - 0.01;
        return min(min(cup, handle), saucer);
    }
    if (kind == 5) {
        float bow = torus(p.xzy - vec3(-0.55, 0.0, 0.0), 0.22, 0.05);
        float shaft = box(p - vec3(0.15, 0.0, 0.0), vec3(0.55, 0.04, 0.04));
        float bit = box(p - vec3(0.55, 0.0, -0.12), vec3(0.12, 0.035, 0.1));
        return min(min(bow, shaft), bit);
    }
    // Three rings, each inside the last, turning about their own axes.
    vec3 a = turnX(p, params.x);
    vec3 b = turnZ(a, params.y);
    vec3 c = turnX(b, params.z);
    return min(min(torus(a.xzy, 0.7, 0.035), torus(b, 0.55, 0.035)), min(torus(c.xzy, 0.4, 0.035),
               length(c) - 0.12));
}

vec3 shapeNormal(int kind, vec3 p, vec3 params) {
    const vec2 e = vec2(0.002, -0.002);
    return normalize(e.xyy * shape(kind, p + e.xyy, params) + e.yyx * shape(kind, p + e.yyx, params) +
                     e.yxy * shape(kind, p + e.yxy, params) + e.xxx * shape(kind, p + e.xxx, params));
}

// The picture over a premultiplied ground.
vec3 over(vec3 ground, vec4 picture) {
    return ground * (1.0 - picture.a) + picture.rgb;
}

// The surface colour of a kind at a point of its own frame, with its normal there.
vec3 dress(int kind, vec3 p, vec3 n, float seed, vec3 params) {
    vec3 tint = 0.5 + 0.5 * cosTurns(seed * 0.137 + vec3(0.0, 0.33, 0.67));
    tint *= tint;
    if (kind == 0) {
        vec3 board = mix(vec3(0.30, 0.05, 0.06), tint * 0.5, 0.4);
        vec3 onFront = turnZ(p, -params.x);
        vec3 onBack = turnZ(p, params.y - kPi);
        vec3 onPage = turnZ(p, -params.z);
        float page = box(onPage - vec3(0.47, 0.0, 0.0), vec3(0.46, 0.004, 0.66));
        float front = box(onFront - vec3(0.5, 0.0, 0.0), vec3(0.5, 0.02, 0.7));
        float back = box(onBack - vec3(0.5, 0.0, 0.0), vec3(0.5, 0.02, 0.7));
        if (page < min(front, back)) {
            float lines = smoothstep(0.3, 0.0, abs(fract(onPage.z * 14.0) - 0.5)) * step(0.1, onPage.x) * step(onPage.x, 0.85);
            return vec3(0.82, 0.76, 0.62) * (1.0 - 0.25 * lines * step(abs(onPage.z), 0.55));
        }
        // The label on the outside of each cover.
        vec3 on = front < back ? onFront : onBack;
        vec2 uv = vec2(0.5 + 0.62 * on.z, 1.0 - on.x);
        vec4 label = textureLod(sampler2D(labelPicture, linearClamp), uv, 0.0) * step(abs(uv.x - 0.5), 0.5) *
                     step(abs(uv.y - 0.5), 0.5) * step(0.0, on.y * (front < back ? 1.0 : -1.0));
        return over(board, label * 0.9);
    }
    if (kind == 1) {
        vec3 brass = vec3(0.75, 0.52, 0.18);
        if (n.y > 0.6 && length(p.xz) < 0.58) {
            vec2 uv = p.xz / 1.16 + 0.5;
            return over(brass * 0.6, textureLod(sampler2D(dialPicture, linearClamp), uv, 0.0));
        }
        return brass;
    }
    if (kind == 2) {
        vec3 glass = vec3(0.25, 0.42, 0.38) + 0.3 * tint;
        if (p.y > 0.52)
            return vec3(0.55, 0.35, 0.16);
        vec2 uv = vec2(fract(angleOf(p.xz) / kTau + 0.5) * 2.0 - 0.5, 0.5 - p.y / 0.56);
        vec4 label = textureLod(sampler2D(labelPicture, linearClamp), uv, 0.0) * step(abs(uv.x - 0.5), 0.5) *
                     step(abs(uv.y - 0.5), 0.5);
        return over(glass, label);
    }
    if (kind == 3 || kind == 6) {
        float which = floor(fract(seed * 0.618034) * 4.0);
        vec2 extent = kind == 3 ? vec2(0.64, 0.36) : vec2(0.52, 0.74);
        vec2 local = kind == 3 ? p.xz / extent : p.zx * vec2(-1.0, 1.0) / extent.yx;
        vec2 uv = vec2((which + 0.5 + 0.5 * local.x) * 0.25, 0.5 + 0.5 * local.y);
        vec4 tag = textureLod(sampler2D(tagsPicture, linearClamp), uv, 0.0);
        return over(kind == 3 ? vec3(0.78, 0.70, 0.52) : vec3(0.85, 0.83, 0.78), tag);
    }
    if (kind == 4) {
        vec3 china = vec3(0.82, 0.84, 0.88);
        float band = smoothstep(0.03, 0.015, abs(p.y - 0.05)) + smoothstep(0.012, 0.004, abs(length(p.xz) - 0.6));
        return mix(china, tint * 0.8, clamp(band, 0.0, 1.0));
    }
    if (kind == 5)
        return vec3(0.70, 0.55, 0.22);
    return mix(vec3(0.72, 0.58, 0.25), vec3(0.55, 0.60, 0.66), step(0.3, length(p)));
}

// ---- the shaft

// The wall's colour where the ray meets it: earth in strata, roots, and a shelf every 3.5 units
// down; detail fades where it would be finer than a pixel (`footprint` is a pixel's size there).
vec3 wall(vec3 hit, float footprint) {
    float around = angleOf(hit.xz) / kTau + 0.5; // turns
    float y = mod(hit.y, kPeriod);
    vec2 q = vec2(around * 24.0, y * 2.0);
    float fine = smoothstep(0.5, 0.1, footprint * 2.0);
    float coarse = wrappedNoise(q, ivec2(24, 224));
    float grain = wrappedNoise(q * 4.0, ivec2(96, 896)) * fine;
    float strata = 0.5 + 0.5 * sin(kTau * (y * 1.75 + 0.6 * coarse));
    vec3 earth = mix(vec3(0.20, 0.11, 0.05), vec3(0.34, 0.21, 0.10), strata * smoothstep(0.9, 0.2, footprint * 4.0) +
                     0.5 * (1.0 - smoothstep(0.9, 0.2, footprint * 4.0)));
    earth *= 0.8 + 0.25 * coarse + 0.15 * grain;
    // Shelves: a board every 3.5 units, on two thirds of the way round.
    float shelfY = mod(y, 3.5);
    float shelfIndex = floor(y / 3.5);
    float span = fract(around + 0.37 * shelfIndex);
    float board = smoothstep(0.0, 0.04, span) * smoothstep(0.66, 0.62, span);
    float onBoard = smoothstep(0.12 + footprint, 0.12 - footprint, abs(shelfY - 0.2)) * board;
    earth = mix(earth, vec3(0.42, 0.26, 0.13) * (0.9 + 0.1 * grain), onBoard);
    // Jars on the shelves: rounded shapes sitting on the board.
    float slot = fract(around * 36.0);
    float jarHeight = 0.25 + 0.25 * hash2(ivec2(int(floor(around * 36.0)), int(shelfIndex))).x;
    float jarX = abs(slot - 0.5) * kTau * kWall / 36.0;
    float jarUp = shelfY - 0.32;
    float jar = step(0.0, jarUp) * smoothstep(jarHeight + footprint, jarHeight - footprint, jarUp) *
                smoothstep(0.07 + footprint, 0.07 - footprint, jarX) * board;
    vec3 jarColour = 0.35 * (0.5 + 0.5 * cosTurns(hash2(ivec2(int(floor(around * 36.0)), int(shelfIndex) + 7)).y +
                                                    vec3(0.0, 0.33, 0.67)));
    earth = mix(earth, jarColour * (0.7 + 0.6 * (1.0 - jarX / 0.07)), jar * 0.9);
    return earth;
}

void main() {
    vec2 p = scenePoint(gl_FragCoord.xy, vec2(u.v[0], u.v[1])) * 2.0 * u.v[5];
    vec3 ray = normalize(vec3At(6) + p.x * vec3At(9) + p.y * vec3At(12));
    float pixel = 2.0 * u.v[5] / vec2(u.v[0], u.v[1]).y; // a pixel's angle

    // The wall: the ray leaves the cylinder of radius kWall.
    vec2 o = vec3At(2).xz, d = ray.xz;
    float a = dot(d, d), b = dot(o, d), c = dot(o, o) - kWall * kWall;
    float tWall = a > 1e-8 ? (-b + sqrt(max(b * b - a * c, 0.0))) / a : 1e4;
    tWall = min(tWall, 1e4);
    vec3 hit = vec3At(2) + tWall * ray;
    float slant = max(abs(dot(normalize(vec3(hit.x, 0.0, hit.z)), ray)), 0.05);
    vec3 col = wall(hit, tWall * pixel / slant);
    // Light from the mouth far above and a lamp carried with the eye.
    float below = vec3At(2).y - hit.y;
    float fromAbove = exp(-max(below, 0.0) / (0.4 * u.v[16]));
    float lamp = 1.0 / (1.0 + 0.25 * tWall * tWall);
    vec3 light = vec3(1.0, 0.82, 0.6) * (0.25 + 1.2 * lamp) + vec3(0.35, 0.45, 0.7) * 0.5 * fromAbove;
    col *= light * slant;
    float tBest = tWall;

    // Objects, nearest first.
    int n = int(u.v[17]);
    for (int k = 0; k < n; ++k) {
        int at = 30 + 20 * k;
        vec4 head = vec4(u.v[at], u.v[at + 1], u.v[at + 2], u.v[at + 3]);
        vec3 centre = vec3At(at + 4);
        vec3 params = vec3(u.v[at + 7], u.v[at + 11], u.v[at + 15]);
        mat3 toLocal = mat3(vec3At(at + 8), vec3At(at + 12), vec3At(at + 16)); // rows: the frame's axes
        vec3 toObject = centre - vec3At(2);
        float along = dot(toObject, ray);
        float miss = dot(toObject, toObject) - along * along;
        float bound = 1.1 * kScale;
        if (miss > bound * bound || along + bound < 0.0 || along - bound > tBest)
            continue;
        float chord = sqrt(bound * bound - miss);
        float t = max(along - chord, 0.0);
        float tEnd = min(along + chord, tBest);
        int kind = int(head.x + 0.5);
        bool found = false;
        for (int i = 0; i < 48 && t < tEnd; ++i) {
            vec3 local = (vec3At(2) + t * ray - centre) * toLocal / kScale;
            float dist = shape(kind, local, params) * kScale;
            if (dist < 0.0004 * t + 0.0005) {
                found = true;
                break;
            }
            t += dist * 0.9;
        }
        if (!found)
            continue;
        tBest = t;
        vec3 local = (vec3At(2) + t * ray - centre) * toLocal / kScale;
        vec3 nLocal = shapeNormal(kind, local, params);
        vec3 normal = normalize(toLocal * nLocal);
        normal = dot(normal, ray) > 0.0 ? -normal : normal;
        vec3 base = dress(kind, local, nLocal, head.y, params);
        vec3 toLight = normalize(vec3(-0.2, 1.0, 0.3));
        float diffuse = max(dot(normal, toLight), 0.0);
        float facingEye = max(dot(normal, -ray), 0.0);
        float spec = pow(max(dot(reflect(ray, normal), toLight), 0.0), 24.0);
        float rim = pow(1.0 - facingEye, 3.0);
        float lampHere = 1.0 / (1.0 + 0.25 * t * t);
        vec3 lit = base * (vec3(0.35, 0.45, 0.7) * 0.35 * (0.5 + 0.5 * normal.y) + vec3(1.0, 0.85, 0.65) *
                           (0.9 * diffuse + 1.1 * lampHere * facingEye)) +
                   vec3(1.0, 0.9, 0.75) * (0.35 * spec + 0.08 * rim) * (0.6 + 0.4 * sinTurns(u.v[24] + head.y * 0.01));
        // Rising out of the dark below: the object fades in from the shaft's colour there.
        col = mix(col, lit, head.z);
    }

    // The depth of the shaft swallows what is far.
    float haze = exp(-tBest / u.v[16] * 2.2);
    vec3 deep = vec3(0.006, 0.004, 0.008);
    col = mix(deep, col, haze);
    // A soft glow of the sound, when there is any, along the wall.
    float glow = u.v[18] + u.v[19] + u.v[20] + u.v[21] + u.v[22] + u.v[23];
    col += vec3(0.3, 0.2, 0.5) * 0.05 * glow * haze;
    colour = vec4(col, 1.0);
}
