#version 460
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_scalar_block_layout : require
#include "render/vulkan/shaders/VulkanBindings.h"
#include "scenes/framework/SceneCommon.glsl"
#include "scenes/halcyra/shared/ScreenTiles.glsl"
// The rabbit hole: a fall down an earthen shaft lit from the mouth far above, past shelves, roots
// and lamps, while keepsakes rise past the eye: pocket watches, jars, books, tags, teacups, keys,
// cards and turning rings. The wall repeats every 112 units down, as the eye's depth does, so the
// wrap never shows; every object is a small distance field marched only where its bounding ball
// is hit.
//
// A device that shades on the processor runs every branch of an `if` for all the pixels it shades
// together, and every turn of a loop once at least; only further turns are skipped once no pixel
// needs them. So the pixel looks only at the objects its screen tile lists whose bounding balls its
// ray enters, the book and the rings march in loops of their own and the other kinds share one, the
// surface's slope is three more turns of the same loop, and the one surface the pixel shows is
// dressed and lit once, after all the marching.

// The cosines and sines of the turns an object's kind makes of its frame: a book's covers and loose
// page about its spine, the three rings' turns about their axes.
struct Turns {
    vec3 cosines;
    vec3 sines;
};

// One object as a pixel reads it, in three loads of four: where it lies from the eye, with its
// kind, number and fade packed in the fourth word; the first two rows of its frame; and its
// kind's turns. Rows, cosines and sines come as pairs of 16-bit signed fractions.
struct Placed {
    vec4 at;
    uvec4 rows;
    uvec4 turns;
};

// Every read of the buffer costs a device that shades on the processor dearly at every pixel, so
// the shader reads the scene's block through what the processor works out from it once a frame:
// the view and the objects placed, each in loads of four.
layout(scalar, binding = ORV_VK_FRAGMENT_BUFFER(0)) readonly buffer Block {
    float block[310];
    // The objects (bit i for object i) whose bounding balls may cover each tile.
    uint tiles[kTiles];
    // The view ahead and a pixel's angle; the eye and how far down the light carries; half the
    // picture's size in pixels, the sound's glow and the glint's phase.
    vec4 view[3];
    Placed placed[14]; // nearest first
} u;

layout(binding = ORV_VK_FRAGMENT_TEXTURE(0)) uniform texture2D labelPicture;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(1)) uniform texture2D dialPicture;
layout(binding = ORV_VK_FRAGMENT_TEXTURE(2)) uniform texture2D tagsPicture;
layout(binding = ORV_VK_SAMPLER(ORV_VK_LINEAR_CLAMP)) uniform sampler linearClamp;

layout(location = 0) out vec4 colour;

const float kWall = 2.0;     // the shaft's radius
const float kPeriod = 112.0; // the wall's pattern repeats this far down
const float kScale = 0.4;    // an object's size

// Gradient noise repeating every period.x cells along x and period.y along y (the period's cells
// counted from 0, so p is taken at or above 0).
float wrappedNoise(vec2 p, vec2 period) {
    vec2 cell = floor(p);
    vec2 f = p - cell;
    vec2 w = f * f * f * (f * (f * 6.0 - 15.0) + 10.0);
    vec2 c0 = cell - period * floor(cell / period);
    vec2 c1 = c0 + 1.0;
    c1 = mix(c1, vec2(0.0), greaterThanEqual(c1, period));
    ivec2 i0 = ivec2(c0), i1 = ivec2(c1);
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
// p turned about x or z by the angle whose cosine and sine are c and s.
vec3 turnX(vec3 p, float c, float s) {
    return vec3(p.x, c * p.y - s * p.z, s * p.y + c * p.z);
}
vec3 turnZ(vec3 p, float c, float s) {
    return vec3(c * p.x - s * p.y, s * p.x + c * p.y, p.z);
}

// The three boards of a book, each in its own frame: the front cover, the back cover and the page.
void bookBoards(vec3 p, vec3 c, vec3 s, out vec3 onFront, out vec3 onBack, out vec3 onPage) {
    onFront = turnZ(p, c.x, s.x);
    onBack = turnZ(p, c.y, s.y);
    onPage = turnZ(p, c.z, s.z);
}
float cover(vec3 on) {
    return box(on - vec3(0.5, 0.0, 0.0), vec3(0.5, 0.02, 0.7));
}
// A pixel's width at the distance of the object marched or dressed, in the object's units.
float objectPixel = 0.0;
// The loose page's half thickness: never under half a pixel, so that seen edge-on it stays a line
// rather than a row of dots where the march happens to meet it.
float page(vec3 on) {
    return box(on - vec3(0.47, 0.0, 0.0), vec3(0.46, max(0.004, 0.5 * objectPixel), 0.66));
}
// The rings' tubes' radius: never under three quarters of a pixel, so that far rings stay rings
// rather than threads broken by the gaps between them; `ringsShare` is how much of the widened
// tube the tube itself would cover.
const float kRingTube = 0.035;
float ringTube() {
    return max(kRingTube, 0.75 * objectPixel);
}
float ringsShare() {
    return kRingTube / ringTube();
}

// The normal a surface is lit by, n being its field's and `toEye` the way to the eye, both in the
// object's frame: the loose page is a sheet, so its sides, thinner than a pixel or two, are lit as
// its face toward the eye rather than as a dark thread along its edge; and so are a cover's sides
// where the board is under three pixels thick, wholly under two.
vec3 litNormal(int kind, vec3 p, vec3 n, vec3 toEye, vec3 c, vec3 s) {
    vec3 onFront, onBack, onPage;
    bookBoards(p, c, s, onFront, onBack, onPage);
    float front = cover(onFront), back = cover(onBack);
    bool onSheet = page(onPage) < min(front, back);
    vec3 face = onSheet ? vec3(s.z, c.z, 0.0) : front < back ? vec3(s.x, c.x, 0.0) : vec3(s.y, c.y, 0.0);
    face = dot(face, toEye) < 0.0 ? -face : face;
    float thin = onSheet ? 1.0 : clamp(3.0 - 0.04 / max(objectPixel, 1e-6), 0.0, 1.0);
    return kind == 0 ? normalize(mix(n, face, thin)) : n;
}

// 0 a book whose covers open and close; 1 a pocket watch; 2 a jar with a label; 3 a card tag;
// 4 a teacup; 5 a key; 6 a playing card; 7 three nested rings turning. `which` is a constant (3
// standing for the tag and the card, told apart by `kind`), so each use holds one kind's field; c
// and s are the cosines and sines of the kind's turns.
float kindShape(const int which, int kind, vec3 p, vec3 c, vec3 s) {
    if (which == 0) {
        vec3 onFront, onBack, onPage;
        bookBoards(p, c, s, onFront, onBack, onPage);
        return min(min(cover(onFront), cover(onBack)), page(onPage));
    }
    if (which == 1) {
        float body = cylinder(p, 0.6, 0.07) - 0.04;
        float bow = torus((p - vec3(0.0, 0.0, 0.78)).yxz, 0.13, 0.03);
        return min(body, bow);
    }
    if (which == 2) {
        float jar = cylinder(p, 0.42, 0.5) - 0.06;
        float lid = cylinder(p - vec3(0.0, 0.62, 0.0), 0.38, 0.08) - 0.02;
        return min(jar, lid);
    }
    if (which == 3)
        return box(p, kind == 3 ? vec3(0.62, 0.015, 0.34) : vec3(0.5, 0.012, 0.72)) - 0.02;
    if (which == 4) {
        float r = length(p.xz);
        float bowl = length(vec2(r, p.y - 0.3)) - 0.55;
        float cup = max(abs(bowl) - 0.035, p.y - 0.3);
        float handle = torus((p - vec3(0.62, 0.0, 0.0)).xzy, 0.18, 0.04);
        float saucer = cylinder(p + vec3(0.0, 0.3, 0.0), 0.75, 0.015) - 0.01;
        return min(min(cup, handle), saucer);
    }
    if (which == 5) {
        float bow = torus(p.xzy - vec3(-0.55, 0.0, 0.0), 0.22, 0.05);
        float shaft = box(p - vec3(0.15, 0.0, 0.0), vec3(0.55, 0.04, 0.04));
        float bit = box(p - vec3(0.55, 0.0, -0.12), vec3(0.12, 0.035, 0.1));
        return min(min(bow, shaft), bit);
    }
    // Three rings, each inside the last, turning about their own axes.
    vec3 a = turnX(p, c.x, s.x);
    vec3 b = turnZ(a, c.y, s.y);
    vec3 d = turnX(b, c.z, s.z);
    float tube = ringTube();
    return min(min(torus(a.xzy, 0.7, tube), torus(b, 0.55, tube)), min(torus(d.xzy, 0.4, tube), length(d) - 0.12));
}

// The field a march follows: one kind's, or with `which` 8 any of the kinds that do not turn
// (watch, jar, tag, teacup, key and card), each worked out and the pixel's kind picked. Every
// march costs every pixel its first step, so those six share one; the book and the rings, the
// dearest fields, march on their own.
float shape(const int which, int kind, vec3 p, vec3 c, vec3 s) {
    if (which != 8)
        return kindShape(which, kind, p, c, s);
    float watch = kindShape(1, kind, p, c, s), jar = kindShape(2, kind, p, c, s),
          slab = kindShape(3, kind, p, c, s), cup = kindShape(4, kind, p, c, s), key = kindShape(5, kind, p, c, s);
    return kind == 1 ? watch : kind == 2 ? jar : kind == 4 ? cup : kind == 5 ? key : slab;
}

// Where the surface was met along a ray, in the object's frame, and the rise of the field from
// there along the frame's three axes (its normal, unnormalised).
struct Meeting {
    bool met;
    float t;
    vec3 at;
    vec3 rise;
};

// Where a ray passed nearest to a surface it did not meet before the one it met (an object's
// outline, or the edge of a book's page before its cover), in the object's frame: the share of
// the pixel the surface covers there, and a place a pixel nearer the eye with the field and its
// rise there (see `march`). The share falls from 1 where the ray would have met the surface to 0
// about a pixel's width beyond, so that an outline fades over a pixel rather than stepping from
// one row of pixels to the next. A ray may pass several (the tubes of the rings, a page and a
// cover): the pixel is dressed as the one that covers most of it, over the share all of them
// leave bare of it.
struct Glance {
    float cover;
    float t;
    vec3 at;
    float field;
    vec3 rise;
    float bare;
};
const Glance kNoGlance = Glance(0.0, 0.0, vec3(0.0), 0.0, vec3(0.0), 1.0);

// The distance from the surface at which a march takes it as met, `t` along the ray.
float meetingDistance(float t) {
    return 0.0004 * t + 0.0005;
}

// The share of the pixel (of angle `pixel`) a surface covers whose nearest pass, `t` along the
// ray, is `dist` from it.
float glanceCover(float dist, float t, float pixel) {
    return clamp(0.75 - (dist - meetingDistance(t)) / (pixel * t), 0.0, 1.0);
}

// The march of the ray origin + t dir (in the object's frame, t in world units) from t toward tEnd,
// for the pixels whose object is of the kind `which` stands for: until the surface, then three
// more turns for the field's rise there; and, where the ray passed near a surface without meeting
// it, four for the field and its rise near there (see below). Updates `meeting` where the surface
// is met, and `glance` with the passes. What the loop carries is kept few, as a device that shades
// on the processor keeps it for every pixel it shades together.
void march(const int which, bool mine, int kind, vec3 origin, vec3 dir, float t, float tEnd, vec3 c, vec3 s,
           float pixel, inout Meeting meeting, inout Glance glance) {
    bool marching = mine && t < tEnd;
    bool met = false;
    // 0 to 2 the meeting's rise; 3 the field and 4 to 6 the rise near the pass; none while marching.
    int probe = 0, probeEnd = 0;
    vec3 rise = vec3(0.0);
    float here = 0.0;
    // The pass that covers most of the pixel, where along the ray, and the share all leave bare.
    float cover = 0.0, passT = 0.0, bare = 1.0;
    // The distance at the step before (which lay that much less 0.9 times back along the ray),
    // where the ray may have passed nearest to the surface, and whether the ray drew nearer to it
    // there.
    float lastDist = 1e9;
    bool nearing = true;
    // Where the ray passed nearest, the surface is seen edge on, while the part of the pixel it
    // covers sees it within the outline: the face beyond a box's edge, a curve turned toward the
    // eye. That part is dressed where the surface lies nearest to a point a pixel nearer the eye,
    // no brighter than the pixels within the outline, which see the surface edge on too.
    const vec3 back = normalize(dir) * (pixel / kScale);
    for (int i = 0; i < 55 && (marching || probe < probeEnd); ++i) {
        bool probing = probe < probeEnd;
        int axis = probe < 3 ? probe : probe - 4;
        vec3 e = vec3(axis == 0 ? 0.002 : 0.0, axis == 1 ? 0.002 : 0.0, axis == 2 ? 0.002 : 0.0);
        bool byPass = probing && probe >= 3;
        vec3 p = origin + (byPass ? passT : t) * dir - (byPass ? passT * back : vec3(0.0)) + (probing ? e : vec3(0.0));
        float field = shape(which, kind, p, c, s);
        float dist = field * kScale;
        if (probing) {
            if (probe == 2)
                meeting.rise = rise + (field - here) * e;
            rise = probe == 3 ? vec3(0.0) : rise + (field - here) * e;
            here = probe == 3 ? field : here;
            ++probe;
        } else if (marching) {
            if (dist < meetingDistance(t)) {
                met = true;
                marching = false;
                here = field;
            } else {
                // Farther than the step before, which was nearer than the one before it: the ray
                // passed nearest to the surface there. A march that runs out of turns or leaves the
                // ball still nearing the surface passes nearest where it stops.
                bool passed = nearing && dist > lastDist;
                nearing = dist <= lastDist;
                float nextT = t + dist * 0.9;
                marching = nextT < tEnd && i < 47;
                float passAt = passed ? t - 0.9 * lastDist : t;
                float share = passed || (!marching && nearing) ? glanceCover(passed ? lastDist : dist, passAt, pixel) : 0.0;
                bare *= 1.0 - share;
                passT = share > cover ? passAt : passT;
                cover = max(cover, share);
                lastDist = dist;
                t = nextT;
            }
            if (!marching) {
                probe = met ? 0 : 3;
                probeEnd = cover > 0.0 ? 7 : 3;
            }
        }
    }
    if (met) {
        meeting.met = true;
        meeting.t = t;
        meeting.at = origin + t * dir;
    }
    if (mine)
        glance = Glance(cover, passT, origin + passT * dir - passT * back, here, rise, bare);
}

// The picture over a premultiplied ground.
vec3 over(vec3 ground, vec4 picture) {
    return ground * (1.0 - picture.a) + picture.rgb;
}

// A picture (which has no smaller levels) over the pixel's footprint on it, (dx, dy) the change of
// uv to the next pixel across and up: 3 x 3 taps (4 x 4 where it is wider than a few texels)
// spread across a footprint twice the pixel's where it is wider than half a texel, so that a far label's lines, a card's border and a watch's dial
// do not break into speckles, nor a line of the picture a pixel or two wide, seen slanting, into a
// dash a row of pixels (two taps a side leave gaps between them that a line of a texel or two
// passes through). The spread is held to a few texels a tap, as the footprint's measure runs wild
// where the pixel's neighbours show another surface.
const float kFootprintWidth = 2.0;
vec4 pictureOver(texture2D picture, vec2 uv, vec2 dx, vec2 dy) {
    vec2 texels = vec2(textureSize(sampler2D(picture, linearClamp), 0));
    float reach = max(length(dx * texels), length(dy * texels));
    float held = min(reach, 9.0) / max(reach, 1e-6);
    dx *= held;
    dy *= held;
    int taps = reach <= 0.5 ? 1 : reach <= 4.5 ? 3 : 4;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < taps; ++i) {
        for (int j = 0; j < taps; ++j) {
            vec2 o = taps == 1 ? vec2(0.0) : (vec2(i, j) / float(taps - 1) - 0.5) * kFootprintWidth;
            sum += textureLod(sampler2D(picture, linearClamp), uv + o.x * dx + o.y * dy, 0.0);
        }
    }
    return sum / float(taps * taps);
}

// How much of the pixel a band `half_` wide either side of d = 0 covers, the pixel's footprint taken
// as a box half as wide again as the pixel (`across` the change of d over it): a band thinner than
// the pixel fades with its share of it, and where it steps from one row of pixels to the next it
// stays a line rather than a dash a row.
float bandOver(float d, float half_, float across) {
    float w = max(1.5 * across, 1e-6);
    return max(min(d + 0.5 * w, half_) - max(d - 0.5 * w, -half_), 0.0) / w;
}

// The surface colour of a kind at a point of its own frame, with its normal there. Each picture
// is read once, at the place the kind that uses it wants. Where `measured`, the pixel's footprint
// on the surface is measured against its neighbours'; elsewhere (an outline, whose neighbours show
// another surface) it is taken as `footprint` across, in the object's units, and a picture is read
// at one point.
vec3 dress(int kind, vec3 p, vec3 n, float seed, vec3 c, vec3 s, bool measured, float footprint) {
    vec3 tint = 0.5 + 0.5 * cosTurns(seed * 0.137 + vec3(0.0, 0.33, 0.67));
    tint *= tint;

    // A book: the boards, and the label on the outside of each cover.
    vec3 onFront, onBack, onPage;
    bookBoards(p, c, s, onFront, onBack, onPage);
    float front = cover(onFront), back = cover(onBack);
    bool onCover = page(onPage) >= min(front, back);
    vec3 on = front < back ? onFront : onBack;
    vec2 bookUv = vec2(0.5 + 0.62 * on.z, 1.0 - on.x);
    float outside = step(0.0, on.y * (front < back ? 1.0 : -1.0));
    // A jar: the label round its side.
    vec2 jarUv = vec2(fract(angleOf(p.xz) / kTau + 0.5) * 2.0 - 0.5, 0.5 - p.y / 0.56);
    vec2 labelUv = kind == 0 ? bookUv : jarUv;
    // A watch's dial, and the tag's or the card's face.
    vec2 dialUv = p.xz / 1.16 + 0.5;
    float which = floor(fract(seed * 0.618034) * 4.0);
    vec2 extent = kind == 3 ? vec2(0.64, 0.36) : vec2(0.52, 0.74);
    vec2 local = kind == 3 ? p.xz / extent : p.zx * vec2(-1.0, 1.0) / extent.yx;
    vec2 tagUv = vec2((which + 0.5 + 0.5 * local.x) * 0.25, 0.5 + 0.5 * local.y);
    // Only the kind's own picture is read, over its footprint: the taps of the other two would
    // cost every pixel as much again. The footprint is measured first, where every pixel of the
    // quad takes part.
    vec2 shownUv = kind == 1 ? dialUv : kind == 0 || kind == 2 ? labelUv : tagUv;
    vec2 dx = measured ? dFdx(shownUv) : vec2(0.0), dy = measured ? dFdy(shownUv) : vec2(0.0);
    vec4 picture;
    if (kind == 1)
        picture = pictureOver(dialPicture, dialUv, dx, dy);
    else if (kind == 0 || kind == 2)
        picture = pictureOver(labelPicture, labelUv, dx, dy) *
                  (step(abs(labelUv.x - 0.5), 0.5) * step(abs(labelUv.y - 0.5), 0.5));
    else
        picture = pictureOver(tagsPicture, tagUv, dx, dy);

    // Each kind's ground, and the picture laid over it with how much of it shows: worked out for
    // every kind and picked, as a device that shades on the processor runs every branch anyway.
    // The page's ruled lines give way to their mean where they come closer than a few pixels.
    float ruled = onPage.z * 14.0;
    float ruledAcross = measured ? fwidth(ruled) : 14.0 * footprint;
    float lines = mix(smoothstep(0.3, 0.0, abs(fract(ruled) - 0.5)), 0.3, smoothstep(0.15, 0.4, ruledAcross)) *
                  step(0.1, onPage.x) * step(onPage.x, 0.85);
    vec3 paper = vec3(0.82, 0.76, 0.62) * (1.0 - 0.25 * lines * step(abs(onPage.z), 0.55));
    vec3 brass = vec3(0.75, 0.52, 0.18);
    bool onDial = n.y > 0.6 && length(p.xz) < 0.58;
    bool onLid = p.y > 0.52;
    float rimRadius = length(p.xz) - 0.6;
    float band = bandOver(p.y - 0.05, 0.0225, measured ? fwidth(p.y) : footprint) +
                 bandOver(rimRadius, 0.008, measured ? fwidth(rimRadius) : footprint);
    vec3 ground = pick8(kind, onCover ? mix(vec3(0.30, 0.05, 0.06), tint * 0.5, 0.4) : paper, // book
                        onDial ? brass * 0.6 : brass,                                           // watch
                        onLid ? vec3(0.55, 0.35, 0.16) : vec3(0.25, 0.42, 0.38) + 0.3 * tint,   // jar
                        vec3(0.78, 0.70, 0.52),                                                 // tag
                        mix(vec3(0.82, 0.84, 0.88), tint * 0.8, clamp(band, 0.0, 1.0)),         // teacup
                        vec3(0.70, 0.55, 0.22),                                                 // key
                        vec3(0.85, 0.83, 0.78),                                                 // card
                        mix(vec3(0.72, 0.58, 0.25), vec3(0.55, 0.60, 0.66), step(0.3, length(p)))); // rings
    float shows = kind == 0   ? (onCover ? 0.9 * outside : 0.0)
                  : kind == 1 ? (onDial ? 1.0 : 0.0)
                  : kind == 2 ? (onLid ? 0.0 : 1.0)
                  : kind == 3 || kind == 6 ? 1.0
                                           : 0.0;
    return over(ground, picture * shows);
}

// The surface of the object `look` tells (its kind, number and fade) dressed and lit where the ray
// meets it, t along it: `at` in the object's frame, `rise` the field's rise there, `frame` its rows
// and `turns` its kind's turns; `objectPixel` at the object's distance is `across`. `measured` as
// for `dress`. A rise of nothing (a march that met the surface where its field is flat to the
// probe) would normalise to NaN, which even a fade of 0 would carry into the picture; `seen` false
// takes the normal straight up. The rings' widened tubes lower `fade` by as much as they widen.
vec3 shade(uint look, bool seen, vec3 at, vec3 rise, mat3 frame, Turns turns, float across, float t, vec3 ray,
           float pixel, float glint, bool measured, inout float fade) {
    int kind = int(look & 7u);
    float seed = float(37u * ((look >> 3) & 63u) + 11u);
    objectPixel = across;
    vec3 nLocal = seen && dot(rise, rise) > 1e-20 ? normalize(rise) : vec3(0.0, 1.0, 0.0);
    // The frame's rows are of length 1 and square to each other, so the ray into the frame is ray * frame.
    vec3 normal = frame * litNormal(kind, at, nLocal, -ray * frame, turns.cosines, turns.sines);
    normal = dot(normal, ray) > 0.0 ? -normal : normal;
    // The rings' tubes, where only a few pixels across, are lit as their mean across, which faces
    // the eye: their lit and shaded sides a pixel apart would break into dots. Widened, they are
    // fainter by as much.
    bool onTube = kind == 7 && length(at) > 0.3;
    float meanAcross = onTube ? clamp((3.0 - ringTube() / max(objectPixel, 1e-6)) / 2.5, 0.0, 1.0) : 0.0;
    normal = normalize(mix(normal, -ray, 0.85 * meanAcross));
    fade *= onTube ? ringsShare() : 1.0;
    vec3 base = dress(kind, at, nLocal, seed, turns.cosines, turns.sines, measured, pixel * t / kScale);
    vec3 toLight = normalize(vec3(-0.2, 1.0, 0.3));
    float diffuse = max(dot(normal, toLight), 0.0);
    float facingEye = max(dot(normal, -ray), 0.0);
    float spec = max(dot(reflect(ray, normal), toLight), 0.0);
    spec *= spec;
    spec *= spec;
    spec *= spec; // to the 8th
    spec *= spec * spec; // to the 24th
    float rim = (1.0 - facingEye) * (1.0 - facingEye) * (1.0 - facingEye);
    float lampHere = 1.0 / (1.0 + 0.25 * t * t);
    return base * (vec3(0.35, 0.45, 0.7) * 0.35 * (0.5 + 0.5 * normal.y) + vec3(1.0, 0.85, 0.65) *
                   (0.9 * diffuse + 1.1 * lampHere * facingEye)) +
           vec3(1.0, 0.9, 0.75) * (0.35 * spec + 0.08 * rim) * (0.6 + 0.4 * sinTurns(glint + seed * 0.01));
}

// ---- the shaft

// The wall's colour where the ray meets it: earth in strata, roots, and a shelf every 3.5 units
// down; detail fades where it would be finer than a pixel (`footprint` is a pixel's size there).
vec3 wall(vec3 hit, float footprint) {
    float around = angleOf(hit.xz) / kTau + 0.5; // turns
    float y = mod(hit.y, kPeriod);
    vec2 q = vec2(around * 24.0, y * 2.0);
    float fine = smoothstep(0.5, 0.1, footprint * 2.0);
    float coarse = wrappedNoise(q, vec2(24.0, 224.0));
    float grain = wrappedNoise(q * 4.0, vec2(96.0, 896.0)) * fine;
    float strata = 0.5 + 0.5 * sinTurns(y * 1.75 + 0.6 * coarse);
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

// What the shading needs of object k: its look (kind, number and fade), its frame (the rows are its
// axes; the third is the cross of the first two) and its kind's turns. Returns a pixel's width at
// its distance, in its own units, and sets `objectPixel` to it.
float unpackPlaced(int k, vec3 ray, float pixel, out uint look, out mat3 frame, out Turns turns) {
    const vec4 at = u.placed[k].at;
    look = floatBitsToUint(at.w);
    int kind = int(look & 7u);
    const uvec3 rows = u.placed[k].rows.xyz;
    const vec2 r0 = unpackSnorm2x16(rows.x), r1 = unpackSnorm2x16(rows.y), r2 = unpackSnorm2x16(rows.z);
    vec3 row0 = vec3(r0, r1.x), row1 = vec3(r1.y, r2);
    frame = mat3(row0, row1, cross(row0, row1));
    turns = Turns(vec3(1.0), vec3(0.0));
    if (kind == 0 || kind == 7) {
        const uvec3 packedTurns = u.placed[k].turns.xyz;
        const vec2 a = unpackSnorm2x16(packedTurns.x), b = unpackSnorm2x16(packedTurns.y),
                   c = unpackSnorm2x16(packedTurns.z);
        turns = Turns(vec3(a.x, b.x, c.x), vec3(a.y, b.y, c.y));
    }
    objectPixel = pixel * max(dot(at.xyz, ray), 0.0) / kScale;
    return objectPixel;
}

void main() {
    const vec4 view0 = u.view[0], view1 = u.view[1], view2 = u.view[2];
    const vec3 forward = view0.xyz;
    const float pixel = view0.w; // a pixel's angle
    const vec3 right = normalize(vec3(-forward.z, 0.0, forward.x));
    const vec3 up = cross(right, forward);
    const vec2 p = (gl_FragCoord.xy - view2.xy) * pixel;
    vec3 ray = normalize(forward + p.x * right - p.y * up);
    const float reach = view1.w;

    // The wall: the ray leaves the cylinder of radius kWall.
    vec3 eye = view1.xyz;
    vec2 o = eye.xz, d = ray.xz;
    float a = dot(d, d), b = dot(o, d), c = dot(o, o) - kWall * kWall;
    float tWall = a > 1e-8 ? (-b + sqrt(max(b * b - a * c, 0.0))) / a : 1e4;
    tWall = min(tWall, 1e4);
    vec3 hit = eye + tWall * ray;
    float slant = max(abs(dot(normalize(vec3(hit.x, 0.0, hit.z)), ray)), 0.05);
    vec3 col = wall(hit, tWall * pixel / slant);
    // Light from the mouth far above and a lamp carried with the eye.
    float below = eye.y - hit.y;
    float fromAbove = exp(-max(below, 0.0) / (0.4 * reach));
    float lamp = 1.0 / (1.0 + 0.25 * tWall * tWall);
    vec3 light = vec3(1.0, 0.82, 0.6) * (0.25 + 1.2 * lamp) + vec3(0.35, 0.45, 0.7) * 0.5 * fromAbove;
    col *= light * slant;
    float tBest = tWall;

    // The objects the tile lists whose bounding balls the ray enters before the wall. Each turn of
    // a loop that marches costs every kind's first step, so the balls are sorted out first.
    const float bound = 1.1 * kScale;
    uint entered = 0u;
    uint listed = u.tiles[screenTile(gl_FragCoord.xy, 2.0 * view2.xy)];
    while (listed != 0u) {
        int k = findLSB(listed);
        listed &= listed - 1u;
        vec3 toObject = u.placed[k].at.xyz;
        float along = dot(toObject, ray);
        float miss = dot(toObject, toObject) - along * along;
        bool inBall = miss <= bound * bound && along + bound >= 0.0 && along - bound <= tWall;
        entered |= inBall ? 1u << k : 0u;
    }

    // Those objects, nearest first: each marched inside its bounding ball, up to the nearest
    // surface met so far. The last one met is the nearest.
    Meeting meeting = Meeting(false, 0.0, vec3(0.0), vec3(0.0));
    // What the shading needs of the object met, kept as it is met rather than read again.
    uint shownLook = 0u;
    mat3 shownFrame = mat3(1.0);
    Turns shownTurns = Turns(vec3(1.0), vec3(0.0));
    float shownPixel = 0.0;
    // And the surface the ray passed nearest to without meeting it, in front of the one it met,
    // with the number of its object only: what the loop carries costs every step of its marches.
    Glance glance = kNoGlance;
    int glanced = 0; // any, while there is no pass
    while (entered != 0u) {
        int k = findLSB(entered);
        entered &= entered - 1u;
        vec3 toObject = u.placed[k].at.xyz;
        float along = dot(toObject, ray);
        float miss = dot(toObject, toObject) - along * along;
        float chord = sqrt(max(bound * bound - miss, 0.0));
        float t = max(along - chord, 0.0);
        float tEnd = along - bound <= tBest ? min(along + chord, tBest) : -1.0;
        uint look;
        mat3 frame;
        Turns turns;
        unpackPlaced(k, ray, pixel, look, frame, turns);
        int kind = int(look & 7u);
        vec3 origin = -toObject * frame * (1.0 / kScale);
        vec3 dir = ray * frame * (1.0 / kScale);
        vec3 cs = turns.cosines, sn = turns.sines;
        Meeting found = Meeting(false, 0.0, vec3(0.0), vec3(0.0));
        Glance passed = kNoGlance;
        march(0, kind == 0, kind, origin, dir, t, tEnd, cs, sn, pixel, found, passed);
        march(8, kind != 0 && kind != 7, kind, origin, dir, t, tEnd, cs, sn, pixel, found, passed);
        march(7, kind == 7, kind, origin, dir, t, tEnd, cs, sn, pixel, found, passed);
        float bare = glance.bare * passed.bare;
        glanced = passed.cover > glance.cover ? k : glanced;
        glance = passed.cover > glance.cover ? passed : glance;
        glance.bare = bare;
        if (found.met) {
            meeting = found;
            tBest = found.t;
            shownLook = look;
            shownFrame = frame;
            shownTurns = turns;
            shownPixel = objectPixel;
        }
    }

    // The share of the pixel the passes cover, unless the one it is dressed as lies behind the
    // surface met.
    glance.cover = glance.t < tBest ? 1.0 - glance.bare : 0.0;
    // The place near the pass is taken down its slope onto the surface.
    glance.at -= (dot(glance.rise, glance.rise) > 1e-20 ? normalize(glance.rise) : vec3(0.0)) * glance.field;

    // The surface met, dressed and lit, and swallowed by the depth of the shaft with what lies
    // behind it; then, where the ray passed near a surface in front of it, that surface over the
    // rest with the share of the pixel it covers. Both are worked out for every pixel, without a
    // loop: a device that shades on the processor runs every branch anyway, and a loop about the
    // pictures' reads would cost every pixel dearly.
    const vec3 deep = vec3(0.006, 0.004, 0.008);
    float fade = float(shownLook >> 16) * (1.0 / 65535.0);
    vec3 lit = shade(shownLook, meeting.met, meeting.at, meeting.rise, shownFrame, shownTurns, shownPixel, tBest, ray,
                     pixel, view2.w, true, fade);
    // Rising out of the dark below: the object fades in from the shaft's colour there.
    col = meeting.met ? mix(col, lit, fade) : col;
    float haze = exp(-tBest / reach * 2.2);
    col = mix(deep, col, haze);

    uint glanceLook;
    mat3 glanceFrame;
    Turns glanceTurns;
    float glancePixel = unpackPlaced(glanced, ray, pixel, glanceLook, glanceFrame, glanceTurns);
    float glanceFade = float(glanceLook >> 16) * (1.0 / 65535.0);
    vec3 glanceLit = shade(glanceLook, true, glance.at, glance.rise, glanceFrame, glanceTurns, glancePixel, glance.t,
                           ray, pixel, view2.w, false, glanceFade);
    float share = glanceFade * glance.cover;
    float glanceHaze = exp(-glance.t / reach * 2.2);
    col = mix(col, mix(deep, glanceLit, glanceHaze), share);

    // A soft glow of the sound, when there is any, along the wall.
    col += vec3(0.3, 0.2, 0.5) * 0.05 * view2.z * mix(haze, glanceHaze, share);
    colour = vec4(col, 1.0);
}
