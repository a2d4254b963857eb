// The seabed scene's graphics: its pipelines, buffers and targets, the bake of the ground's heights
// around the camera, the eight passes of each frame and the final draw.
#include "scenes/halcyra/seabed/RaysScene.h"

#include "scenes/halcyra/seabed/SeabedGround.h"

#include "render/DepthState.h"
#include "render/DynamicBuffer.h"
#include "render/EncodeScope.h"
#include "render/FramePasses.h"
#include "render/PassScope.h"
#include "render/PixelFormat.h"
#include "render/RenderDevice.h"
#include "render/RenderPassDescription.h"
#include "render/RenderPipelineDescription.h"
#include "render/RenderTarget.h"
#include "scenes/framework/SceneDrawing.h"
#include "scenes/framework/StartSeed.h"
#include "scenes/halcyra/shared/FrameUpload.h"
#include "scenes/halcyra/shared/ViewSize.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

namespace zq {

namespace {

using orv::PixelFormat;
using Cull = orv::EncodeScope::CullMode;

// Makes the scene's graphics once and then draws each frame in a fixed order. The ground's heights
// are first baked into a fine and a coarse window near the eye, in strips and squares, and the
// highest ground of their blocks and regions is kept with them. Then come the bodies, a coarse and
// a full trace of the seabed, the shadows, the lines, the ink and the glow. The windows, the
// school's eye and the render targets are the state these steps share. An encode has to succeed
// before drawFinal shows anything.
constexpr uint32_t kQuadVertices = 6;
constexpr uint32_t kWorkingHeight = 720; // the fewest rows the passes work at
// The glow: both radii in pixels at the working height, and the light below which nothing glows.
constexpr float kGlowRadius = 3.0f;
constexpr float kGlowFloor = 0.02f;
constexpr orv::PixelSize kWarmUpSize{64, 36}; // the unseen frame's: every pass, each at little cost
// Units from the eye within which the trace and the coarse trace read a window (they trace no
// farther than 170 units), with room for the lines of the sea stars, which lie near the school.
constexpr double kSeenReach = 180.0;
// Radians added to the view's half width, for the turn of the eye while the squares are baked.
constexpr double kSeenMargin = 0.35;

// The colour formats and the depth must agree with the attachments of the pass that uses the
// pipeline: RGBA32Float with depth, for instance, goes with traceTarget and traceDepth.
std::shared_ptr<orv::Pipeline> described(orv::RenderDevice& device, const char* vertex, const char* fragment,
                                         std::vector<PixelFormat> colours, bool depth,
                                         orv::BlendMode blending = orv::BlendMode::None)
{
    orv::RenderPipelineDescription request;
    request.vertexFunction = vertex;
    request.fragmentFunction = fragment;
    request.colorFormats = std::move(colours);
    request.blending = blending;
    request.hasDepth = depth;
    request.depthFormat = PixelFormat::Depth32Float;
    request.samples = 1;
    return device.createDescribedPipeline(request);
}

// The clear colour, zeros unless given, matters only with LoadAction::clear. The result is stored
// in every case, because a later pass or the final draw samples it.
orv::ColorAttachment attachment(orv::RenderTarget* target, orv::LoadAction load, std::array<double, 4> clear = {})
{
    orv::ColorAttachment colour;
    colour.target = target;
    colour.load = load;
    colour.store = orv::StoreAction::store;
    colour.clearColor = clear;
    return colour;
}

// For passes with one colour target and no depth. The targets a pass samples are declared in
// reads. The result can be null, which the callers test, and they let go of one scope before they
// begin the next.
std::unique_ptr<orv::PassScope> beginPass(orv::FramePasses& door, const char* label, orv::ColorAttachment colour,
                                      std::vector<orv::RenderTarget*> reads = {})
{
    orv::RenderPassDescription description;
    description.name = label;
    description.colorAttachments.push_back(colour);
    description.reads = std::move(reads);
    return door.beginRenderPass(description);
}

Vec3d cross(const Vec3d& a, const Vec3d& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// v divided by its length, with 1e12 in place of the reciprocal of a length below 1e-12.
Vec3d unit(const Vec3d& v)
{
    const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A zero vector stays zero instead of turning into NaN, which matters to camera() when the eye
    // looks straight down or sits on its target.
    const double k = length < 1e-12 ? 1e12 : 1.0 / length;
    return {v.x * k, v.y * k, v.z * k};
}

void put(float* out, const Vec3d& v)
{
    out[0] = static_cast<float>(v.x);
    out[1] = static_cast<float>(v.y);
    out[2] = static_cast<float>(v.z);
}

// The bake's block: where the window starts, its step and side, and the noise's permutation as
// 32-bit integers, which the shader reads with any index.
struct BakeBlock {
    float originX = 0.0f, originZ = 0.0f, cell = 0.0f, side = 0.0f;
    std::array<int32_t, 256> permutation{};
};
// The shader reads the block by its bytes: 16 for the four floats and 1024 for the table, 1040 in
// all, without padding.
static_assert(sizeof(BakeBlock) == 16 + 256 * 4);

BakeBlock bakeBlock(const BakeWindow& window) {
    BakeBlock block{static_cast<float>(window.originX), static_cast<float>(window.originZ),
                    static_cast<float>(window.cell), static_cast<float>(kBakeSide)};
    std::copy(seabedPermutation.begin(), seabedPermutation.end(), block.permutation.begin());
    return block;
}

} // namespace

orv::PixelSize seabedWorkingSize(orv::PixelSize picture, uint32_t largestSide)
{
    orv::PixelSize size = halcyraViewSize(picture);
    if (size.height < kWorkingHeight) {
        // The width is scaled while size.height still holds the old value: a view of 640 by 360
        // becomes 1280 by 720.
        size.width = static_cast<uint32_t>(std::lround(double(size.width) * kWorkingHeight / size.height));
        size.height = kWorkingHeight;
    }
    // A very wide picture would ask for a target the device cannot make; it is worked squeezed.
    if (largestSide > 0) {
        // Each side is cut on its own, so the proportions are not kept: with a limit of 16384,
        // 20000 by 1000 becomes 16384 by 1000. A limit of 0 is taken as none.
        size.width = std::min(size.width, largestSide);
        size.height = std::min(size.height, largestSide);
    }
    return size;
}

bool RaysScene::make(const orv::EffectSetup& setup)
{
    // Comes first because the warm-up at the end bakes around the school's eye and draws its
    // bodies.
    reseed(startSeed());
    device = setup.device;
    if (!device)
        return false;
    // R32 has four 32-bit channels, for the heights and the trace; R16 has a single one, for the
    // shadows; H16 has four half floats, for the lines, the ink and the final picture.
    constexpr auto R32 = PixelFormat::RGBA32Float, R16 = PixelFormat::R16Float, H16 = PixelFormat::RGBA16Float;
    bakePipeline = described(*device, "xkSeabedBakeVertex", "xkSeabedBakeFragment", {R32}, false);
    cornerPipeline = described(*device, "xkRaysCornerVertex", "xkRaysCornerFragment", {R32}, true);
    tracePipeline = described(*device, "xkSeabedCornersVertex", "xkSeabedTraceFragment", {R32}, true);
    shadowPipeline = described(*device, "xkRaysShadowVertex", "xkRaysShadowFragment", {R16}, false);
    shadowBlurPipeline = described(*device, "xkRaysShadowBlurCornersVertex", "xkRaysShadowBlurFragment", {R16}, false);
    // Minimum keeps the lower value in each channel. Over the line pass's white clear, overlapping
    // lines therefore do not add up, and the order in which lines, kelp and rims are drawn makes
    // no difference.
    linePipeline = described(*device, "xkRaysLineVertex", "xkRaysLineFragment", {H16}, false, orv::BlendMode::Minimum);
    kelpPipeline = described(*device, "xkKelpLineVertex", "xkRaysLineFragment", {H16}, false, orv::BlendMode::Minimum);
    rimPipeline = described(*device, "xkRaysRimVertex", "xkRaysRimFragment", {H16}, false, orv::BlendMode::Minimum);
    inkPipeline = described(*device, "xkSeabedCornersVertex", "xkSeabedInkFragment", {H16}, false);
    finishPipeline = device->createPipeline("xkSeabedFinishCornersVertex", "xkSeabedFinishFragment", H16, false, false,
                                            false, false, 1);
    snowPipeline = device->createPipeline("xkSeabedSnowVertex", "xkSeabedSnowFragment", H16, false, true, false,
                                          true, 1);
    depthTestWrite = device->createDepthState(true, true);
    if (!bakePipeline || !cornerPipeline || !tracePipeline || !shadowPipeline || !shadowBlurPipeline ||
        !linePipeline || !kelpPipeline || !rimPipeline || !inkPipeline || !finishPipeline || !snowPipeline || !depthTestWrite)
        return false;
    if (!glow.make(*device))
        return false;
    highestPipeline =
        described(*device, "zqFullscreenVertex", "xkSeabedHighestFragment", {PixelFormat::R32Float}, false);
    asidePipeline = described(*device, "zqFullscreenVertex", "xkSeabedHeightsAsideFragment", {R32}, false);
    highestKeptPipeline = described(*device, "zqFullscreenVertex", "xkSeabedHighestKeptFragment", {R32}, false);
    startPipeline =
        described(*device, "xkSeabedCornersVertex", "xkSeabedStartFragment", {PixelFormat::R32Float}, false);
    if (!highestPipeline || !asidePipeline || !highestKeptPipeline || !startPipeline)
        return false;
    bodyBuffer = device->createDynamicBuffer(kSeabedBodyBytes);
    shadowBuffer = device->createDynamicBuffer(kSeabedShadowBytes);
    lineBuffer = device->createDynamicBuffer(kSeabedLineBytes);
    kelpBuffer = device->createDynamicBuffer(kSeabedKelpBytes);
    snowBuffer = device->createDynamicBuffer(kSeabedSnowBytes);
    // One rectangle buffer for each window, because both windows can be baked within the same
    // frame.
    fineRectBuffer = device->createDynamicBuffer(kSeabedRectBytes);
    coarseRectBuffer = device->createDynamicBuffer(kSeabedRectBytes);
    constexpr auto side = static_cast<uint32_t>(kBakeSide);
    fineHeights = makeTarget(*device, {side, side}, R32);
    coarseHeights = makeTarget(*device, {side, side}, R32);
    shadowTarget = makeTarget(*device, {kShadowTexels, kShadowTexels}, R16);
    shadowSpare = makeTarget(*device, {kShadowTexels, kShadowTexels}, R16);
    // One texel for each block or region of the heights. The division drops a remainder, so
    // kBakeSide has to be a multiple of both sizes for the bounds to cover the whole window.
    constexpr uint32_t blocks = side / kBlockTexels, regions = side / kRegionTexels;
    fineBlocks = makeTarget(*device, {blocks, blocks}, PixelFormat::R32Float);
    fineRegions = makeTarget(*device, {regions, regions}, PixelFormat::R32Float);
    coarseBlocks = makeTarget(*device, {blocks, blocks}, PixelFormat::R32Float);
    coarseRegions = makeTarget(*device, {regions, regions}, PixelFormat::R32Float);
    // One spare serves both windows, since keepHighest handles one at a time and fills the spare
    // anew before reading it. It needs the windows' own size and format.
    heightsAside = makeTarget(*device, {side, side}, R32);
    if (!bodyBuffer || !shadowBuffer || !lineBuffer || !kelpBuffer || !snowBuffer || !fineRectBuffer ||
        !coarseRectBuffer || !fineHeights || !coarseHeights || !shadowTarget || !shadowSpare || !fineBlocks ||
        !fineRegions || !coarseBlocks || !coarseRegions || !heightsAside)
        return false;
    warmUp(setup.size);
    return true;
}

// Works in three stages: squares until none is pending, the highest ground of both windows once,
// then encodeAt at the small size. A failure in the first two leaves a window marked invalid,
// which makes the next frame bake it whole.
void RaysScene::warmUp(orv::PixelSize size)
{
    // Frames drawn and waited for here, on the making thread, none of them shown. Both windows are
    // baked whole, the squares the eye sees first, a few a frame so that no frame waits long, and
    // the first frames shown bake nothing. Then one small frame with every pass: the graphics
    // prepare each shader the first time it draws, which would hold up the first frame shown. A
    // device that cannot run them leaves the work to the first frames.
    // The highest ground of the blocks and regions is worked out once, after the last square.
    const orv::PixelSize working = seabedWorkingSize(size, device->limits().largestSide);
    bool baked = false;
    // While this is set, bakeSeen and drawBake put off keepHighest, which goes over whole targets
    // and would otherwise run again in each round. It must be false again on every way out, or
    // later frames would go without fresh bounds.
    highestLater = true;
    // The count is only a stop. A round takes at least one pending square from each unfinished
    // window as long as squaresAFrame is 1 or more, so the masks run empty well before it.
    for (int k = 0; k < 2 * kBakeTiles * kBakeTiles && !baked; ++k)
        if (!device->runPassesNow([&](orv::FramePasses& door) {
                bakeAhead(door, working, squaresAFrame, squaresAFrame);
                // An invalid window ends the rounds too: it will be baked whole again, so more
                // squares now would be wasted.
                baked = (finePending == 0 && coarsePending == 0) || !fineWindow.valid || !coarseWindow.valid;
            })) {
            highestLater = false;
            fineWindow.valid = coarseWindow.valid = false;
            return;
        }
    highestLater = false;
    const bool kept = device->runPassesNow([&](orv::FramePasses& door) {
        if (!keepHighest(door, *fineHeights, *fineBlocks, *fineRegions))
            fineWindow.valid = false;
        if (!keepHighest(door, *coarseHeights, *coarseBlocks, *coarseRegions))
            coarseWindow.valid = false;
    });
    // If the passes did not run, the heights carry no bounds, and both windows have to be baked
    // again.
    if (!kept)
        fineWindow.valid = coarseWindow.valid = false;
    // The bounds have just been worked out over both whole targets, so no square is still waiting
    // for them.
    fineUnbounded = coarseUnbounded = 0;
    // The size is passed as it is, because seabedWorkingSize would raise its 36 rows to 720.
    // makeTargets replaces the small targets at the first frame of another size.
    device->runPassesNow([&](orv::FramePasses& door) { encodeAt(door, kWarmUpSize); });
    // Keeps drawFinal from showing the small frame: it draws nothing until another encode sets
    // this.
    encoded = false;
    glowMade = false;
}

bool RaysScene::makeTargets(uint32_t width, uint32_t height)
{
    // traceTarget stands for all five targets, which are made together. That is why a failure
    // below drops it, so that the next call makes the whole set again.
    if (traceTarget && traceTarget->size().width == width && traceTarget->size().height == height)
        return true;
    traceTarget = makeTarget(*device, {width, height}, PixelFormat::RGBA32Float);
    traceDepth = makeTarget(*device, {width, height}, PixelFormat::Depth32Float);
    lineTarget = makeTarget(*device, {width, height}, PixelFormat::RGBA16Float);
    inkTarget = makeTarget(*device, {width, height}, PixelFormat::RGBA16Float);
    // Rounded up, so that a partly filled tile at the far edges has a texel of its own.
    startTarget = makeTarget(*device, {(width + kStartTile - 1) / kStartTile, (height + kStartTile - 1) / kStartTile},
                             PixelFormat::R32Float);
    if (traceTarget && traceDepth && lineTarget && inkTarget && startTarget)
        return true;
    traceTarget.reset();
    return false;
}

void RaysScene::bakeHeights(orv::FramePasses& door, orv::RenderTarget& heightTarget, BakeWindow& window,
                            double x, double z)
{
    const bool wasValid = window.valid;
    window.update(x, z, bakeRects);
    if (!bakeRects.empty())
        drawBake(door, heightTarget, window, !wasValid);
}

// Moves one window on by a frame. pending has a bit for each square still to bake, unbounded one
// for each square baked without its highest ground, and both carry over between frames. The result
// is true when the window is valid and no square that the eye sees is left to bake.
bool RaysScene::bakeSeen(orv::FramePasses& door, orv::RenderTarget& heightTarget, BakeWindow& window,
                         uint64_t& pending, uint64_t& unbounded, double x, double z, double halfAngle, int seenSquares,
                         int unseenSquares)
{
    // Taken before update, after which a window that was invalid can count as valid although its
    // texels hold nothing yet.
    const bool wasValid = window.valid;
    window.update(x, z, bakeRects);
    // One rectangle over the full side means that nothing in the window can be kept. It is
    // exchanged for the mask of squares, so that the work can be spread over frames, nearest
    // first. Smaller strips stay in bakeRects and are baked at once.
    const bool whole = !wasValid || (bakeRects.size() == 1 && bakeRects[0].x1 - bakeRects[0].x0 >= kBakeSide &&
                                     bakeRects[0].y1 - bakeRects[0].y0 >= kBakeSide);
    if (whole) {
        pending = ~uint64_t{0};
        bakeRects.clear();
    }
    const Camera c = camera();
    const Vec3d& eye = school.eye;
    // The zq:: is needed because the parameter seenSquares hides the function. With nothing
    // pending the mask is not worked out, and boundsLater is then false anyway through its last
    // test.
    const uint64_t seen =
        pending ? zq::seenSquares(window, eye.x, eye.z, c.viewX, c.viewZ, halfAngle, kSeenReach) : 0;
    // Those the eye sees first; the others once none of those is left.
    uint64_t chosen = 0;
    // chosen keeps a square from being taken twice. With room for 4 and 6 seen squares pending,
    // the nearest 4 are taken and the unseen ones wait; with 2 pending, both are taken and up to
    // unseenSquares others join them.
    for (int n = 0; n < seenSquares && (pending & seen & ~chosen); ++n)
        chosen |= uint64_t{1} << nearestSquare(window, pending & seen & ~chosen, eye.x, eye.z);
    if (!(pending & seen & ~chosen))
        for (int n = 0; n < unseenSquares && (pending & ~chosen); ++n)
            chosen |= uint64_t{1} << nearestSquare(window, pending & ~chosen, eye.x, eye.z);
    // Squares the eye does not see want no bounds yet: the whole targets' highest ground costs a
    // frame several times the squares' bake, and is worked out once the last of them is baked, or
    // sooner with strips, a square seen or one that came into view.
    const bool strips = !bakeRects.empty();
    // strips has to be read before this call, which adds the chosen squares to the same list.
    addSquares(chosen, bakeRects);
    pending &= ~chosen;
    // With two unseen squares pending and one baked, its bounds wait; when the second is baked,
    // pending becomes 0 and the bounds of both are worked out together.
    const bool boundsLater = !whole && !strips && !(chosen & seen) && !(unbounded & seen) && pending != 0;
    if (boundsLater || highestLater) {
        unbounded |= chosen;
        drawBake(door, heightTarget, window, whole, true);
    } else if (!bakeRects.empty() || unbounded) {
        // Cleared completely, because keepHighest covers the whole target. This branch can also
        // run without a rectangle to bake, and drawBake then has only the bounds to do.
        unbounded = 0;
        drawBake(door, heightTarget, window, whole);
    }
    return window.valid && !(pending & seen);
}

// The window must be one of the two members, since its address picks the rectangle buffer and the
// bounds' targets. When an upload or a pass fails, the window is marked invalid, so that it is
// baked whole later instead of being kept half written.
void RaysScene::drawBake(orv::FramePasses& door, orv::RenderTarget& heightTarget, BakeWindow& window, bool clear,
                         bool boundsLater)
{
    const bool fine = &window == &fineWindow;
    if (bakeRects.empty()) {
        if (!boundsLater &&
            !keepHighest(door, heightTarget, fine ? *fineBlocks : *coarseBlocks, fine ? *fineRegions : *coarseRegions))
            window.valid = false;
        return;
    }
    const std::shared_ptr<orv::DynamicBuffer>& rects = fine ? fineRectBuffer : coarseRectBuffer;
    if (!fillForFrame(door, rects, bakeRects)) {
        window.valid = false;
        return;
    }
    // Only a window started afresh is cleared. At other times the target is loaded, because the
    // squares and strips baked before must stay.
    std::unique_ptr<orv::PassScope> scope =
        beginPass(door, "Halcyra: the seabed's heights worked out",
              attachment(&heightTarget, clear ? orv::LoadAction::clear : orv::LoadAction::load));
    if (!scope) {
        window.valid = false;
        return;
    }
    const BakeBlock block = bakeBlock(window);
    scope->setPipeline(bakePipeline);
    scope->setCullMode(Cull::None);
    scope->setUniforms(&block, sizeof block);
    scope->setVertexBuffer(rects, 1);
    scope->drawTrianglesInstanced(kQuadVertices, 0, static_cast<uint32_t>(bakeRects.size()), 0);
    // Ends the bake's pass before keepHighest begins its own, the first of which samples the
    // target just written.
    scope.reset();
    if (!boundsLater && !highestLater &&
        !keepHighest(door, heightTarget, fine ? *fineBlocks : *coarseBlocks, fine ? *fineRegions : *coarseRegions))
        window.valid = false;
}

// Each pass reads what an earlier one wrote, so the order is fixed, and the first that cannot
// begin ends the chain with false. A pass cannot sample the target it draws into, hence the detour
// through heightsAside.
bool RaysScene::keepHighest(orv::FramePasses& door, orv::RenderTarget& target, orv::RenderTarget& blocks,
                            orv::RenderTarget& regions)
{
    // Whole targets each time: a strip also raises or lowers the bounds of the blocks and regions
    // that end on its first texels, and these passes cost little beside the bake. The heights are
    // set aside and written back whole with their bounds, rather than the bounds alone.
    const auto pass = [&](const char* label, orv::RenderTarget& into, std::vector<orv::RenderTarget*> from,
                          const std::shared_ptr<orv::Pipeline>& pipeline) {
        // Nothing has to be loaded, because the full-screen triangle covers the whole target.
        std::unique_ptr<orv::PassScope> scope = beginPass(door, label, attachment(&into, orv::LoadAction::dontCare), from);
        if (!scope)
            return false;
        scope->setPipeline(pipeline);
        scope->setCullMode(Cull::None);
        // This pipeline makes the blocks from the heights and then the regions from the blocks, so
        // it has to be told the size of its source. The other two take no block.
        if (pipeline == highestPipeline) {
            // The side of the texture whose squares it takes the highest of.
            const std::array<float, 4> block{static_cast<float>(from[0]->size().width), 0.0f, 0.0f, 0.0f};
            scope->setUniforms(block.data(), sizeof block);
        }
        // The slots follow the order of the list: in the last pass the heights are 0, the blocks 1
        // and the regions 2.
        for (size_t k = 0; k < from.size(); ++k)
            scope->setTexture(from[k]->readView(), static_cast<uint32_t>(k));
        scope->drawFullscreenTriangle();
        return true;
    };
    return pass("Halcyra: the seabed's highest blocks", blocks, {&target}, highestPipeline) &&
           pass("Halcyra: the seabed's highest regions", regions, {&blocks}, highestPipeline) &&
           pass("Halcyra: the seabed's heights set aside", *heightsAside, {&target}, asidePipeline) &&
           pass("Halcyra: the seabed's highest ground kept", target, {heightsAside.get(), &blocks, &regions},
                highestKeptPipeline);
}

// seen and unseen limit the squares of each window, not of both together. The result is true once
// neither has a seen square left to bake.
bool RaysScene::bakeAhead(orv::FramePasses& door, orv::PixelSize working, int seen, int unseen)
{
    // The windows lie ahead of the eye, the coarse one farther.
    const Camera c = camera();
    const Vec3d& eye = school.eye;
    // How far to either side of the view, across the ground, the picture's corners look.
    const double w = std::max(1u, working.width), h = std::max(1u, working.height);
    // The same focal length in pixels as lineScale in uniforms(), so the two must change together.
    // A picture of 1280 by 720 gives 1280 * 1.1 = 1408, and with a level camera its sides look
    // atan(640 / 1408), about 0.43 radians, from the middle.
    const double focal = std::sqrt(w * h * 16.0 / 9.0) * 1.1;
    double halfAngle = 0.0;
    for (const double a : {-0.5 * w / focal, 0.5 * w / focal})
        for (const double b : {-0.5 * h / focal, 0.5 * h / focal}) {
            // The corner's direction laid on the ground. When the eye looks down, the lower
            // corners reach less far ahead and so open a wider angle than the picture's width
            // alone.
            const double dx = c.forward.x + a * c.right.x + b * c.up.x, dz = c.forward.z + a * c.right.z + b * c.up.z;
            const double ahead = dx * c.viewX + dz * c.viewZ, across = std::abs(dz * c.viewX - dx * c.viewZ);
            // A corner that looks straight down or backward counts as pi, which takes in the
            // ground all around the eye.
            halfAngle = std::max(halfAngle, ahead > 1e-6 ? std::atan2(across, ahead) : std::numbers::pi);
        }
    halfAngle += kSeenMargin;
    const bool fineSeen = bakeSeen(door, *fineHeights, fineWindow, finePending, fineUnbounded,
                                   eye.x + 30.0 * c.viewX, eye.z + 30.0 * c.viewZ, halfAngle, seen, unseen);
    // Called whatever the fine window returned, so that squares missing there do not hold up the
    // coarse one.
    const bool coarseSeen = bakeSeen(door, *coarseHeights, coarseWindow, coarsePending, coarseUnbounded,
                                     eye.x + 60.0 * c.viewX, eye.z + 60.0 * c.viewZ, halfAngle, seen, unseen);
    return fineSeen && coarseSeen;
}

RaysScene::Camera RaysScene::camera() const
{
    Camera c;
    const Vec3d toward{school.target.x - school.eye.x, school.target.y - school.eye.y, school.target.z - school.eye.z};
    const double length = std::sqrt(toward.x * toward.x + toward.y * toward.y + toward.z * toward.z);
    const double d = std::max(length, 1e-12);
    c.forward = {toward.x / d, toward.y / d, toward.z / d};
    // right is level, so the view has no roll, and up needs no scaling, being the product of two
    // perpendicular unit vectors. A view along +z gives right = (-1, 0, 0) and up = (0, 1, 0).
    c.right = unit({-c.forward.z, 0.0, c.forward.x});
    c.up = cross(c.right, c.forward);
    // Brought back to length 1 after the height is dropped, so that the 30 and 60 units to the
    // windows and listKelp's 12 behind the eye are true distances along the ground.
    const Vec3d view = unit({c.forward.x, 0.0, c.forward.z});
    c.viewX = view.x;
    c.viewZ = view.z;
    return c;
}

SeabedUniforms RaysScene::uniforms(uint32_t width, uint32_t height) const
{
    const Camera c = camera();
    const double w = std::max(1u, width), h = std::max(1u, height);
    const Vec3d mean = school.meanPosition();
    SeabedUniforms u{};
    u.width = static_cast<float>(width);
    u.height = static_cast<float>(height);
    u.lineScale = static_cast<float>(std::sqrt(w * h * 16.0 / 9.0) * 1.1);
    u.fineStep = 0.1f;
    put(u.right, c.right);
    u.swayPhase = static_cast<float>(swayPhase);
    put(u.up, c.up);
    // 2 pixels at 1440 rows and 3 at 2160, but not below 1, which is reached at 720.
    u.lineWidth = static_cast<float>(std::max(1.0, 2.0 * height / 1440.0));
    put(u.forward, c.forward);
    u.focalScale = static_cast<float>(1440.0 / height);
    put(u.eye, school.eye);
    u.fineOrigin[0] = static_cast<float>(fineWindow.originX);
    u.fineOrigin[1] = static_cast<float>(fineWindow.originZ);
    u.coarseOrigin[0] = static_cast<float>(coarseWindow.originX);
    u.coarseOrigin[1] = static_cast<float>(coarseWindow.originZ);
    // The corner that encodeAt hands to bodyGeometry, here relative to the eye. If the two
    // differed, the shadows would lie away from their rays.
    u.shadowOrigin[0] = static_cast<float>(mean.x - kShadowHalfSpan - 2.0 - school.eye.x);
    u.shadowOrigin[1] = static_cast<float>(mean.z - kShadowHalfSpan - school.eye.z);
    return u;
}

SeabedFinish RaysScene::finish(uint32_t width, uint32_t height) const
{
    const double w = std::max(1u, width), h = std::max(1u, height);
    SeabedFinish f{};
    f.width = static_cast<float>(width);
    f.height = static_cast<float>(height);
    // Without a glow, drawFinal binds the ink in its place, and the strength of 0 goes with that.
    f.glow = glowMade ? 0.35f : 0.0f;
    f.lineScale = static_cast<float>(std::sqrt(w * h * 16.0 / 9.0) * 1.1);
    f.pixelScale = static_cast<float>(std::max(1.0, height / 720.0));
    f.inkWidth = inkTarget ? static_cast<float>(inkTarget->size().width) : 0.0f;
    f.inkHeight = inkTarget ? static_cast<float>(inkTarget->size().height) : 0.0f;
    // Squared, so that it falls faster in small pictures: 360 rows give 0.5 and then 0.25, while
    // 720 or more give 1.
    const double fade = std::min(1.0, height / 720.0);
    f.fade = static_cast<float>(fade * fade);
    return f;
}

void RaysScene::encode(const orv::FrameEncoder& frame)
{
    // Cleared before the first way out, so that a frame that cannot be encoded does not leave the
    // last one's flags to drawFinal.
    glowMade = false;
    encoded = false;
    snowUploaded = false;
    if (!frame.passes || !device || !cornerPipeline)
        return;
    encodeAt(*frame.passes, seabedWorkingSize(frame.size, device->limits().largestSide));
}

// warmUp calls this without encode, hence the second clearing of the flags. Without the targets,
// the windows, the trace or the ink it returns early and encoded stays false; a list that cannot
// be uploaded, or a glow that fails, only costs the picture that part.
void RaysScene::encodeAt(orv::FramePasses& door, orv::PixelSize working)
{
    glowMade = false;
    encoded = false;
    snowUploaded = false;
    if (!makeTargets(working.width, working.height))
        return;

    // Every square the eye sees (after the making, only those a turn of the eye brings into view,
    // or all of a window made whole again), and a few others.
    bakeAhead(door, working, kBakeTiles * kBakeTiles, unseenSquaresAFrame);
    if (!fineWindow.valid || !coarseWindow.valid)
        return;
    const Camera c = camera();
    const Vec3d& eye = school.eye;
    // Built after bakeAhead, which can move the windows' origins that go into it.
    const SeabedUniforms block = uniforms(working.width, working.height);

    const Vec3d mean = school.meanPosition();
    school.bodyGeometry(bodyVertices, &shadowVertices, mean.x - kShadowHalfSpan - 2.0, mean.z - kShadowHalfSpan,
                        &heights);
    school.lineGeometry(lineSegments, heights);
    listKelp(kelp, eye, c.viewX, c.viewZ, kelpInstances);
    snowInstances.assign(snow.begin(), snow.end());

    // Each list is uploaded on its own, so that one failure takes away only the draws that read
    // that list.
    const bool bodiesOk = fillForFrame(door, bodyBuffer, bodyVertices);
    const bool shadowsOk = fillForFrame(door, shadowBuffer, shadowVertices);
    const bool linesOk = fillForFrame(door, lineBuffer, lineSegments);
    const bool kelpOk = fillForFrame(door, kelpBuffer, kelpInstances);
    snowUploaded = fillForFrame(door, snowBuffer, snowInstances);

    if (!drawBodiesAndSeabed(door, block, bodiesOk))
        return;
    drawShadows(door, shadowsOk);
    drawLines(door, block, linesOk, kelpOk, bodiesOk);
    if (!drawInk(door, block))
        return;
    // 3 pixels at 720 rows and 6 at 1440, so that the glow covers the same share of the picture at
    // any working height.
    const float radius = kGlowRadius * static_cast<float>(working.height) / static_cast<float>(kWorkingHeight);
    glowMade = glow.encode(*device, door, *inkTarget, radius, radius, kGlowFloor);
    door.readInFinalDraw(inkTarget.get());
    // Set last, once the ink is complete and declared for the final draw.
    encoded = true;
}

// The bodies go first with their depth, then the coarse trace, then the full trace into the
// bodies' target. False means that traceTarget was not filled, and the frame is given up.
bool RaysScene::drawBodiesAndSeabed(orv::FramePasses& door, const SeabedUniforms& block, bool bodiesOk)
{
    orv::RenderPassDescription bodies;
    bodies.name = "Halcyra: the rays and the crabs";
    // Not cleared: the trace writes every pixel that no body covers, the water too.
    bodies.colorAttachments.push_back(attachment(traceTarget.get(), orv::LoadAction::dontCare));
    bodies.depthTarget = traceDepth.get();
    // Cleared even when there are no bodies to draw, because the full trace below loads this
    // depth.
    bodies.depthLoad = orv::LoadAction::clear;
    bodies.depthStore = orv::StoreAction::store;
    bodies.depthClear = 1.0;
    {
        std::unique_ptr<orv::PassScope> scope = door.beginRenderPass(bodies);
        if (!scope)
            return false;
        scope->setDepthState(depthTestWrite);
        // The two wings wind opposite ways and a ray's thin surface is seen from both sides, so
        // culling would remove parts of it.
        scope->setCullMode(Cull::None);
        if (bodiesOk) {
            scope->setPipeline(cornerPipeline);
            scope->setUniforms(&block, sizeof block);
            scope->setVertexBuffer(bodyBuffer, 1);
            scope->drawTriangles(static_cast<uint32_t>(bodyVertices.size()), 0);
        }
    }

    // Where each tile's rays start: the full trace of a pixel passes over what its tile's coarse
    // trace found clear. Without it the trace is not drawn.
    {
        std::unique_ptr<orv::PassScope> scope =
            beginPass(door, "Halcyra: the seabed traced coarsely",
                      attachment(startTarget.get(), orv::LoadAction::dontCare), {fineHeights.get(), coarseHeights.get()});
        if (!scope)
            return false;
        scope->setCullMode(Cull::None);
        scope->setPipeline(startPipeline);
        scope->setUniforms(&block, sizeof block);
        scope->setTexture(fineHeights->readView(), 0);
        scope->setTexture(coarseHeights->readView(), 1);
        scope->drawFullscreenTriangle();
    }

    orv::RenderPassDescription seabed;
    seabed.name = "Halcyra: the seabed traced";
    seabed.colorAttachments.push_back(attachment(traceTarget.get(), orv::LoadAction::load));
    seabed.depthTarget = traceDepth.get();
    // Loaded so that the ground is tested against the bodies' depth. It is not stored, because the
    // passes after this one do not attach it.
    seabed.depthLoad = orv::LoadAction::load;
    seabed.depthStore = orv::StoreAction::dontCare;
    seabed.reads = {fineHeights.get(), coarseHeights.get(), startTarget.get()};
    std::unique_ptr<orv::PassScope> scope = door.beginRenderPass(seabed);
    if (!scope)
        return false;
    scope->setDepthState(depthTestWrite);
    scope->setCullMode(Cull::None);
    scope->setPipeline(tracePipeline);
    scope->setUniforms(&block, sizeof block);
    scope->setTexture(fineHeights->readView(), 0);
    scope->setTexture(coarseHeights->readView(), 1);
    scope->setTexture(startTarget->readView(), 2);
    scope->drawFullscreenTriangle();
    return true;
}

void RaysScene::drawShadows(orv::FramePasses& door, bool shadowsOk)
{
    // The pass is begun even without shadows to draw, so that its clear removes those of the last
    // frame.
    if (std::unique_ptr<orv::PassScope> scope =
            beginPass(door, "Halcyra: the rays' shadows", attachment(shadowTarget.get(), orv::LoadAction::clear));
        scope && shadowsOk) {
        scope->setCullMode(Cull::None);
        scope->setPipeline(shadowPipeline);
        scope->setVertexBuffer(shadowBuffer, 1);
        scope->drawTriangles(static_cast<uint32_t>(shadowVertices.size()), 0);
    }
    struct Blur {
        const char* label;
        orv::RenderTarget* from;
        orv::RenderTarget* to;
        float x, y;
    };
    // One blur across and one down spread the shadows both ways, and the second brings the result
    // back to shadowTarget, which drawInk reads.
    const Blur blurs[2] = {{"Halcyra: the rays' shadows, across", shadowTarget.get(), shadowSpare.get(), 1.0f, 0.0f},
                           {"Halcyra: the rays' shadows, down", shadowSpare.get(), shadowTarget.get(), 0.0f, 1.0f}};
    for (const Blur& blur : blurs) {
        std::unique_ptr<orv::PassScope> scope =
            beginPass(door, blur.label, attachment(blur.to, orv::LoadAction::dontCare), {blur.from});
        if (!scope)
            continue;
        const std::array<float, 4> block{blur.x, blur.y, 2.5f, static_cast<float>(kShadowTexels)};
        scope->setCullMode(Cull::None);
        scope->setPipeline(shadowBlurPipeline);
        scope->setUniforms(block.data(), sizeof block);
        scope->setTexture(blur.from->readView(), 0);
        scope->drawFullscreenTriangle();
    }
}

void RaysScene::drawLines(orv::FramePasses& door, const SeabedUniforms& block, bool linesOk, bool kelpOk,
                          bool bodiesOk)
{
    // White is the neutral start for Minimum, as any darker line replaces it; a clear to 0 would
    // hide the lines.
    std::unique_ptr<orv::PassScope> scope =
        beginPass(door, "Halcyra: the lines over the seabed",
              attachment(lineTarget.get(), orv::LoadAction::clear, {1, 1, 1, 1}),
              {traceTarget.get(), fineHeights.get(), coarseHeights.get()});
    if (!scope)
        return;
    scope->setCullMode(Cull::None);
    if (linesOk) {
        scope->setPipeline(linePipeline);
        scope->setUniforms(&block, sizeof block);
        scope->setVertexBuffer(lineBuffer, 1);
        // The vertex stage gets the heights too, since the sea stars' segments arrive with y at 0
        // and not on the ground.
        scope->setVertexTexture(fineHeights->readView(), 0);
        scope->setVertexTexture(coarseHeights->readView(), 1);
        scope->setTexture(traceTarget->readView(), 0);
        scope->drawTrianglesInstanced(kQuadVertices, 0, static_cast<uint32_t>(lineSegments.size()), 0);
    }
    if (kelpOk) {
        scope->setPipeline(kelpPipeline);
        scope->setUniforms(&block, sizeof block);
        scope->setVertexBuffer(kelpBuffer, 1);
        scope->setTexture(traceTarget->readView(), 0);
        // The buffer holds one record for each listed stalk, but each stalk is drawn as kKelpQuads
        // quads, so the instances outnumber the records by that factor.
        scope->drawTrianglesInstanced(kQuadVertices, 0, kKelpQuads * static_cast<uint32_t>(kelpInstances.size()), 0);
    }
    if (bodiesOk) {
        scope->setPipeline(rimPipeline);
        scope->setUniforms(&block, sizeof block);
        scope->setVertexBuffer(bodyBuffer, 1);
        scope->setTexture(traceTarget->readView(), 0);
        // Reads the body buffer again, but the count covers rays alone; their vertices come first
        // in that buffer, before the crabs'.
        scope->drawTrianglesInstanced(kQuadVertices, 0, kRays * kRayOutlineSegments, 0);
    }
}

bool RaysScene::drawInk(orv::FramePasses& door, const SeabedUniforms& block)
{
    // Must follow the trace, the lines and the shadows' blurs, whose results it joins. Nothing is
    // loaded, because every pixel is written.
    std::unique_ptr<orv::PassScope> scope =
        beginPass(door, "Halcyra: the seabed inked", attachment(inkTarget.get(), orv::LoadAction::dontCare),
              {traceTarget.get(), lineTarget.get(), shadowTarget.get()});
    if (!scope)
        return false;
    scope->setCullMode(Cull::None);
    scope->setPipeline(inkPipeline);
    scope->setUniforms(&block, sizeof block);
    scope->setTexture(traceTarget->readView(), 0);
    scope->setTexture(lineTarget->readView(), 1);
    scope->setTexture(shadowTarget->readView(), 2);
    scope->drawFullscreenTriangle();
    return true;
}

void RaysScene::drawFinal(const orv::FinalDraw& draw)
{
    // Only what this frame's encode declared may be sampled; a frame without it draws nothing.
    const bool ready = std::exchange(encoded, false);
    // encoded has just been set back to false, so a second draw shows nothing without another
    // encode.
    if (!draw.scope || !ready || !finishPipeline || !inkTarget)
        return;
    const SeabedFinish block = finish(draw.size.width, draw.size.height);
    orv::EncodeScope& scope = *draw.scope;
    scope.setPipeline(finishPipeline);
    if (draw.noDepth)
        scope.setDepthState(draw.noDepth);
    scope.setCullMode(Cull::None);
    scope.setUniforms(&block, sizeof block);
    scope.setTexture(inkTarget->readView(), 0);
    // Slot 1 gets a texture in either case: the glow, or the ink again when no glow was made.
    scope.setTexture(glowMade && glow.half ? glow.half->readView() : inkTarget->readView(), 1);
    scope.drawFullscreenTriangle();
    // Without this frame's flecks in the buffer its slot holds nothing to draw.
    if (snowInstances.empty() || !snowUploaded)
        return;
    scope.setPipeline(snowPipeline);
    scope.setUniforms(&block, sizeof block);
    scope.setVertexBuffer(snowBuffer, 1);
    // The count is fixed, so the uploaded list has to hold at least kSeabedFlecks records.
    scope.drawTrianglesInstanced(kQuadVertices, 0, static_cast<uint32_t>(kSeabedFlecks), 0);
}

} // namespace zq
