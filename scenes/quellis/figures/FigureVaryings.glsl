// What the patch vertex function hands each figure fragment function. The includer defines
// FIGURE_VARYING as `out` (the patch vertex function) or `in` (a fragment function).

#ifndef FIGURE_VARYING
#error "FIGURE_VARYING is out in the patch vertex function and in in a fragment function"
#endif

// Every location is a whole slot of four through the drawing stages, so the texture coordinates
// ride in the fourth places of the spot and the normal, and the two single words share a slot.
// A fragment function reads them as figureUv; the patch vertex function writes figureU and figureV.
layout(location = 0) FIGURE_VARYING vec3 figureSpot;          // in the instances' space
layout(location = 0, component = 3) FIGURE_VARYING float figureU; // the patch's texture coordinates
layout(location = 1) FIGURE_VARYING vec3 figureNormal;        // the same space; unit, or 0 where none
layout(location = 1, component = 3) FIGURE_VARYING float figureV;
layout(location = 2, component = 0) flat FIGURE_VARYING uint figureInstance;
layout(location = 2, component = 1) flat FIGURE_VARYING uint figureRangeWord; // the scene's word of the patch's run
layout(location = 3) flat FIGURE_VARYING uvec4 figureWords;   // the scene's words of the patch record
layout(location = 4) flat FIGURE_VARYING vec4 figureColor[3]; // the instance's colour matrix rows
layout(location = 7) flat FIGURE_VARYING float figureScale;   // the instance's scale: its first axis's length

#define figureUv vec2(figureU, figureV)
