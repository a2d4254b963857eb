#pragma once
// "seabed": a school of small rays over an endless seabed, with crabs, sea stars, kelp and marine
// snow, the camera following the school, drawn in line. This holds the scene's numbers (the height
// tiles, the kelp, the snow, the school, the sound follower, the scene's clocks) and moves them on
// (RaysScene.cpp); its graphics (RaysDrawing.cpp) bake the seabed's heights around the camera, draw
// the bodies, the traced seabed, the shadows and the lines off screen, ink them into one picture
// and lay it with its glow and the snow into the place's scene pass. Constructed and made on a
// scene-making thread, then stepped and drawn on the main thread only.

#include "render/PixelSize.h"
#include "scenes/framework/Glow.h"
#include "scenes/framework/Scene.h"
#include "scenes/framework/SoundFollowers.h"
#include "scenes/halcyra/seabed/KelpField.h"
#include "scenes/halcyra/seabed/RaySchool.h"
#include "scenes/halcyra/seabed/SeabedBake.h"
#include "scenes/halcyra/seabed/SeabedHeights.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace orv {
class DepthState;
class DynamicBuffer;
class FramePasses;
class Pipeline;
class RenderDevice;
class RenderTarget;
} // namespace orv

namespace zq {

inline constexpr std::array<SceneParameter, 8> kSeabedParameters{{
    {"pace", 0.2f, 1.6f, 1.0f, 3.0f, 0.3f},
    {"glide", 0.4f, 1.0f, 0.8f, 1.0f, 0.2f},
    {"align", 0.3f, 1.7f, 1.0f, 1.0f, 0.5f},
    {"cohere", 0.2f, 1.2f, 0.7f, 1.0f, 0.4f},
    {"turn", -1.0f, 1.0f, 0.0f, 2.5f, 0.4f},
    {"stride", 0.35f, 1.0f, 0.6f, 1.0f, 0.3f},
    {"pulse", 0.3f, 2.5f, 1.0f, 4.0f, 0.3f},
    {"sway", 0.3f, 1.0f, 0.65f, 1.0f, 0.3f},
}};

inline constexpr int kSeabedFlecks = 700;

// A fleck of marine snow in the camera's space: z its distance ahead of the eye (1.5 to 30), x and
// y its offsets across and up, w (0.3 to 1) a per-fleck value for the snow shader.
struct SeabedFleck {
    float x, y, z, w;
};
static_assert(sizeof(SeabedFleck) == 16);

using SeabedSnow = std::array<SeabedFleck, kSeabedFlecks>;

// The snow table of a seed.
SeabedSnow makeSeabedSnow(uint64_t seed);
// Moves the snow on by t seconds of scene time at glide g: toward the eye and slowly up, each fleck
// wrapped back into the box that widens with its distance. Worked in single precision, as the
// flecks are kept (only the rise is summed in double).
void moveSeabedSnow(SeabedSnow& snow, double t, double glide);

// The block of the scene's off-screen passes (112 bytes). Positions are relative to the eye; the
// origins are the bake windows' first cells and the shadow map's corner less the eye.
struct SeabedUniforms {
    float width, height; // the working size
    float lineScale;     // the focal length in working pixels
    float fineStep;      // the fine window's cell
    float right[3];
    float swayPhase;
    float up[3];
    float lineWidth; // an ink line's width in working pixels
    float forward[3];
    float focalScale; // 1440 / working height
    float eye[3];
    float unused0;
    float fineOrigin[2];
    float coarseOrigin[2];
    float shadowOrigin[2];
    float unused1[2];
};
static_assert(sizeof(SeabedUniforms) == 112);

// The final draw's block (32 bytes).
struct SeabedFinish {
    float width, height; // the final picture's size
    float glow;          // the glow's strength, 0 without it
    float lineScale;     // the focal length in final pixels
    float pixelScale;    // max(1, height / 720)
    float inkWidth, inkHeight;
    float fade; // min(1, height / 720) squared
};
static_assert(sizeof(SeabedFinish) == 32);

// The shadow map: 900 x 900 texels of the single-precision 0.02 each, twice over, so 36 units a
// side; its corner lies 18 units (and 2 more across x) before the school's mean position.
inline constexpr uint32_t kShadowTexels = 900;
inline constexpr double kShadowHalfSpan = 17.999999597668648; // 900 x 0.02f

// The per-frame buffers' bytes: exactly the largest lists (the lines leave room).
inline constexpr uint64_t kSeabedBodyBytes = uint64_t{kBodyVertices} * sizeof(BodyVertex);
inline constexpr uint64_t kSeabedShadowBytes = uint64_t{kShadowVertices} * sizeof(ShadowVertex);
inline constexpr uint64_t kSeabedLineBytes = 8192 * sizeof(LineSegment);
inline constexpr uint64_t kSeabedKelpBytes = kMaxKelpInstances * sizeof(KelpInstance);
inline constexpr uint64_t kSeabedSnowBytes = kSeabedFlecks * sizeof(SeabedFleck);
// The rectangles' room holds a frame's strips and the squares it bakes (see kSquaresAFrame).
inline constexpr uint64_t kSeabedRectBytes = 16 * sizeof(BakeRect);
// A window's squares the eye sees baked in a frame of the making at most, and of those it does not
// see in a frame shown (a frame shown bakes every square the eye sees).
inline constexpr int kSquaresAFrame = 8;
inline constexpr int kUnseenSquaresAFrame = 2;

// Each ray's outline is drawn as this many segments (RaysOutline.glsl).
inline constexpr uint32_t kRayOutlineSegments = 40;

// Each kelp stalk is drawn as this many quads: its stem and its blades.
inline constexpr uint32_t kKelpQuads = 29;

// The size the off-screen passes work at, from the picture's: at most 2560 x 1440 pixels' worth
// keeping the shape, then at least 720 rows (the width following), then each side no longer than
// the device's largest picture side (`largestSide`, 0 for no limit).
orv::PixelSize seabedWorkingSize(orv::PixelSize picture, uint32_t largestSide);

class RaysScene : public Scene {
public:
    RaysScene();

    void reseed(uint32_t seed) override;
    void advance(double dt) override;
    void hear(const orv::FrameInput& input) override;

    // The steering of a step of t seconds of scene time, from the smoothed parameters.
    SchoolSteer steering(double t) const;

    // Seeds the start, then asks the device for the ten pipelines, the depth state, the glow, the
    // seven per-frame buffers and the four fixed targets; false when any of them did not come.
    // Scene-making thread.
    bool make(const orv::EffectSetup& setup) override;
    // Bakes what the camera uncovered, then this frame's eight passes and the glow, and names the
    // targets the final draw reads. Main thread.
    void encode(const orv::FrameEncoder& frame) override;
    // The inked picture and its glow, then the snow, into the place's scene pass; nothing unless
    // this frame's encode named what it reads. Main thread.
    void drawFinal(const orv::FinalDraw& draw) override;
    // Keeps the four working-size targets when the trace target is already width x height, else
    // makes them again; false (and the trace target dropped, so the next frame tries again) when
    // one did not come.
    bool makeTargets(uint32_t width, uint32_t height);
    // Brings one window up to date around (x, z) and bakes what it gained in one pass; a refused
    // upload or pass leaves the window invalid, so the next frame bakes the whole target.
    void bakeHeights(orv::FramePasses& door, orv::RenderTarget& target, BakeWindow& window, double x, double z);
    // After a bake: the highest ground of the target's blocks and regions worked out again and kept
    // in its blue and alpha. False when the door refuses a pass.
    bool keepHighest(orv::FramePasses& door, orv::RenderTarget& target, orv::RenderTarget& blocks,
                     orv::RenderTarget& regions);
    // The passes' block for a working size, from the camera and the windows as they stand.
    SeabedUniforms uniforms(uint32_t width, uint32_t height) const;
    // The final draw's block for a picture of that size.
    SeabedFinish finish(uint32_t width, uint32_t height) const;

    SeabedHeights heights;
    KelpField kelp;
    SeabedSnow snow{};
    RaySchool school;
    BandFollower hearing;
    double swayPhase = 0.0; // [0, 128 pi)
    double clock = 0.0;     // seconds of scene time
    double heardLevel = 0.0;
    bool heardSinceAdvance = false;
    float centroidMean = 0.5f;
    bool centroidMeanSet = false;
    double trimClock = 0.0;

    orv::RenderDevice* device = nullptr; // not owned
    std::shared_ptr<orv::Pipeline> bakePipeline;
    std::shared_ptr<orv::Pipeline> cornerPipeline;
    std::shared_ptr<orv::Pipeline> tracePipeline;
    std::shared_ptr<orv::Pipeline> shadowPipeline;
    std::shared_ptr<orv::Pipeline> shadowBlurPipeline;
    std::shared_ptr<orv::Pipeline> linePipeline;
    std::shared_ptr<orv::Pipeline> kelpPipeline;
    std::shared_ptr<orv::Pipeline> rimPipeline; // the rays' outlines' outer side, into the lines' alpha
    std::shared_ptr<orv::Pipeline> inkPipeline;
    std::shared_ptr<orv::Pipeline> finishPipeline;
    std::shared_ptr<orv::Pipeline> snowPipeline;
    // The highest ground of each 8 x 8 block and 64 x 64 region of a height window's cells, worked
    // out after each bake and kept in the height targets' blue and alpha beside every texel, so that
    // the trace can pass over ground lying wholly below the ray.
    std::shared_ptr<orv::Pipeline> highestPipeline;
    std::shared_ptr<orv::Pipeline> asidePipeline;
    std::shared_ptr<orv::Pipeline> highestKeptPipeline;
    // The seabed traced coarsely, one ray a tile of kStartTile x kStartTile working pixels, into
    // `startTarget`: how far each tile's rays surely stay above the ground, where the full trace
    // starts.
    std::shared_ptr<orv::Pipeline> startPipeline;
    std::shared_ptr<orv::DepthState> depthTestWrite;
    std::shared_ptr<orv::DynamicBuffer> bodyBuffer;
    std::shared_ptr<orv::DynamicBuffer> shadowBuffer;
    std::shared_ptr<orv::DynamicBuffer> lineBuffer;
    std::shared_ptr<orv::DynamicBuffer> kelpBuffer;
    std::shared_ptr<orv::DynamicBuffer> snowBuffer;
    std::shared_ptr<orv::DynamicBuffer> fineRectBuffer;
    std::shared_ptr<orv::DynamicBuffer> coarseRectBuffer;
    std::shared_ptr<orv::RenderTarget> fineHeights;
    std::shared_ptr<orv::RenderTarget> coarseHeights;
    std::shared_ptr<orv::RenderTarget> traceTarget;
    std::shared_ptr<orv::RenderTarget> traceDepth;
    std::shared_ptr<orv::RenderTarget> lineTarget;
    std::shared_ptr<orv::RenderTarget> inkTarget;
    std::shared_ptr<orv::RenderTarget> startTarget; // R32Float, the working size over kStartTile, rounded up
    std::shared_ptr<orv::RenderTarget> shadowTarget;
    std::shared_ptr<orv::RenderTarget> shadowSpare;
    std::shared_ptr<orv::RenderTarget> fineBlocks, fineRegions;     // 128 x 128 and 16 x 16
    std::shared_ptr<orv::RenderTarget> coarseBlocks, coarseRegions;
    std::shared_ptr<orv::RenderTarget> heightsAside; // a height target's copy while its bounds are kept
    Glow glow;
    bool glowMade = false; // the glow was drawn this frame
    // This frame's encode named the targets the final draw reads; the final draw samples nothing
    // the frame's scene pass did not declare.
    bool encoded = false;
    // The squares of each height target still to bake after the window was made whole again
    // (bit 8 row + column, see seenSquares).
    uint64_t finePending = 0, coarsePending = 0;
    // The squares baked since the highest ground of their window was last worked out: unseen ones,
    // whose bounds wait until the last of them is baked or one comes into view.
    uint64_t fineUnbounded = 0, coarseUnbounded = 0;
    int squaresAFrame = kSquaresAFrame;             // a window's seen squares baked in a making's frame
    int unseenSquaresAFrame = kUnseenSquaresAFrame; // a window's unseen squares baked in a frame shown
    bool highestLater = false; // the making's bakes leave the highest ground to one pass after them
    bool snowUploaded = false; // this frame's snow is in its buffer
    BakeWindow fineWindow{kFineCell};
    BakeWindow coarseWindow{kCoarseCell};

    // The per-frame lists, refilled in place each frame.
    std::vector<BodyVertex> bodyVertices;
    std::vector<ShadowVertex> shadowVertices;
    std::vector<LineSegment> lineSegments;
    std::vector<KelpInstance> kelpInstances;
    std::vector<SeabedFleck> snowInstances;
    std::vector<BakeRect> bakeRects;

private:
    // Bakes the squares of the windows the eye sees, a few a frame, then draws one small frame, all
    // at once and unseen, so that the first frame shown draws and the graphics have prepared every
    // shader before it.
    void warmUp(orv::PixelSize size);
    // A frame's passes at the working size, with every pending square the eye sees baked first.
    void encodeAt(orv::FramePasses& door, orv::PixelSize working);
    // Brings both windows up to date ahead of the eye, baking up to `seen` of their pending squares
    // the eye sees or, with none of those left, up to `unseen` others; true when no square the eye
    // sees is left.
    bool bakeAhead(orv::FramePasses& door, orv::PixelSize working, int seen, int unseen);
    // Moves the window to cover (x, z), bakes the strips it gained and, when it was made whole
    // again, marks all its squares pending; then bakes pending squares, nearest the eye first, as
    // bakeAhead says. True when none the eye sees is left.
    bool bakeSeen(orv::FramePasses& door, orv::RenderTarget& target, BakeWindow& window, uint64_t& pending,
                  uint64_t& unbounded, double x, double z, double halfAngle, int seen, int unseen);
    // Bakes `bakeRects` into the window's target (cleared first when `clear`) and, unless `boundsLater`,
    // keeps its highest ground (even with nothing to bake); a refusal invalidates the window.
    void drawBake(orv::FramePasses& door, orv::RenderTarget& target, BakeWindow& window, bool clear,
                  bool boundsLater = false);
    struct Camera {
        Vec3d right, up, forward;
        double viewX = 0.0, viewZ = 0.0; // the horizontal view direction
    };
    Camera camera() const;
    // Pass 1 and 2; false when the door refused either, which ends the frame's passes.
    bool drawBodiesAndSeabed(orv::FramePasses& door, const SeabedUniforms& block, bool bodiesOk);
    void drawShadows(orv::FramePasses& door, bool shadowsOk);
    // The lines and the kelp, and the outer side of the rays' outlines, each left out without its
    // upload (the outlines without the bodies').
    void drawLines(orv::FramePasses& door, const SeabedUniforms& block, bool linesOk, bool kelpOk, bool bodiesOk);
    // Pass 7; false when the door refused it.
    bool drawInk(orv::FramePasses& door, const SeabedUniforms& block);
};

} // namespace zq
