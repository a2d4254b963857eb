/*
 * Prepares, once, what the carousel zoom draws from. The make step sets the starting zoom and
 * turn, creates the shaders, reads the carousel, picks the horse out of its groups and packs one
 * list of patch records: four copies of the bulb, then the horse, then each rider that loads. The
 * horse is laid before the riders because they are fitted to measures taken from it. bulbRecords
 * and riderRanges keep where each run lies, and the frame code draws by those positions, so the
 * order of the records must match them.
 */
#include "scenes/quellis/carouselzoom/CarouselZoomScene.h"

#include "render/RenderDevice.h"
#include "scenes/framework/FullTurn.h"
#include "scenes/framework/ParameterTables.h"
#include "scenes/framework/StartSeed.h"
#include "scenes/framework/StartStream.h"
#include "scenes/quellis/models/Model.h"
#include "scenes/quellis/models/ModelPictures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace zq {

namespace {

// The two turns that may lay the horse along its way; the scene takes the better.
constexpr float kAnimalTurn = 0.2f;
// How the horse's body lies in the model.
constexpr Vec3 kBody{0.25409552f, 0.0f, 0.96717912f};

// The group of the figure that is the horse: of the groups of three pieces or more standing over
// 0.3 from the axis, the one nearest the +x bearing; none past 0.2 radians.
int animalGroup(const Figure& figure) {
    // With no fitting group, best stays −1 and the huge bearing makes the last line return −1 too.
    // Of two groups with equal bearings the first is kept.
    int best = -1;
    float bearing = 1e9f;
    for (size_t g = 0; g < figure.groups.size(); ++g) {
        const FigureGroup& group = figure.groups[g];
        if (group.pieces.size() < 3)
            continue;
        // The group stands where the middle of its bounds is. A centre at the pivot, (0.388,
        // −0.041), has a bearing of about 0.105 and passes the limit of 0.2.
        const float cx = (group.lowest.x + group.highest.x) / 2.0f, cz = (group.lowest.z + group.highest.z) / 2.0f;
        const float a = std::abs(std::atan2(cz, cx));
        if (std::hypot(cx, cz) > 0.3f && a < bearing) {
            bearing = a;
            best = int(g);
        }
    }
    return bearing > 0.2f ? -1 : best;
}

// Copies as many bytes as the record's own arrays hold, so both pointers must lead to arrays at
// least that long. The kind is 0 for the horse and 1 to 4 for the bulb's copies.
FigurePatchRecord recordOf(const Vec3* points, const float* uv, uint32_t kind) {
    FigurePatchRecord record;
    std::memcpy(record.points, points, sizeof record.points);
    std::memcpy(record.uv, uv, sizeof record.uv);
    record.words[0] = kind;
    return record;
}

} // namespace

bool isRoof(const FigurePatch& patch, float mid) {
    return std::all_of(std::begin(patch.points), std::end(patch.points), [mid](const Vec3& p) { return p.y > mid; });
}

// The size of the turned body's part along the outward direction; the sign is dropped because
// facing either way along the circle will do. Unturned it is 0.2527 − 0.1016 = 0.151, the sine of
// about 0.1516, so of the default turn's two signs one gives nearly 0 and the other about 0.30.
float wayAlignment(float theta) {
    const Vec3 b = transformPoint(turnY(theta), kBody);
    return std::abs(b.x * kWayCos + b.z * kWaySin);
}

// The three low bits of a corner's index choose the signs of x, y and z. The cube is turned into
// patches at full size and shrunk afterwards.
std::vector<PatchRecord> makeBulb() {
    std::vector<Vec3> corners(8);
    for (int i = 0; i < 8; ++i)
        corners[size_t(i)] = {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, i < 4 ? -1.0f : 1.0f};
    constexpr uint32_t kFaces[6][4] = {{0, 2, 6, 4}, {1, 3, 7, 5}, {0, 1, 5, 4},
                                       {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    std::vector<ModelTriangle> triangles;
    for (const auto& q : kFaces) {
        for (const auto& t : {std::array<uint32_t, 3>{q[0], q[1], q[2]}, std::array<uint32_t, 3>{q[0], q[2], q[3]}}) {
            const Vec3 p = corners[t[0]], a = corners[t[1]], b = corners[t[2]];
            const Vec3 e1{a.x - p.x, a.y - p.y, a.z - p.z}, e2{b.x - p.x, b.y - p.y, b.z - p.z};
            const Vec3 n{e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x};
            // The cube is centred on the origin, so a normal points outward when it agrees with
            // the sum of the corners. The faces {0, 2, 6, 4} and {1, 3, 7, 5} both give a normal
            // along +x; that is outward only for the second, so the first has two corners swapped.
            const bool outward = n.x * (p.x + a.x + b.x) + n.y * (p.y + a.y + b.y) + n.z * (p.z + a.z + b.z) > 0.0f;
            ModelTriangle& row = triangles.emplace_back();
            row.a = t[0];
            row.b = outward ? t[1] : t[2];
            row.c = outward ? t[2] : t[1];
        }
    }
    std::vector<PatchRecord> bulb = makePatches(corners, triangles, PatchOptions{0.0f, 4, 0.3f, true});
    if (bulb.empty())
        return bulb;
    // The middle of the first patch is brought to 0.013 from the origin. One factor serves all the
    // patches, so their shared edges still meet.
    const Vec3 c = evaluatePatch(bulb.front(), 0.5f, 0.5f).position;
    const float k = 0.013f / std::max(1e-6f, std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z));
    for (PatchRecord& record : bulb) {
        for (Vec3& p : record.points)
            p = {p.x * k, p.y * k, p.z * k};
    }
    return bulb;
}

CarouselZoomScene::CarouselZoomScene(std::vector<PatchRecord> (*bulbMaker)(), float animalTurn)
    : Scene(kCarouselZoomParameters), bulbMaker(bulbMaker), animalTurnAngle(animalTurn) {}

CarouselZoomScene::~CarouselZoomScene() = default;

// Seed 0 gives the fixed start; any other seed gives the same start each time, as long as zoom is
// drawn before turn.
void CarouselZoomScene::reseed(uint32_t seed) {
    if (seed == 0) {
        zoom = 0.0;
        turn = 0.0;
        return;
    }
    StartStream draw(seed);
    zoom = 1024.0 * draw.next();
    turn = kTwoPi * draw.next();
}

// A carousel that cannot be used ends this with false, while a rider that fails is only left out.
// The seeding comes before the device check, so zoom and turn are set even when there is no
// device.
bool CarouselZoomScene::make(const orv::EffectSetup& setup) {
    reseed(startSeed());
    if (!setup.device)
        return false;
    orv::RenderDevice& device = *setup.device;
    // Four samples a pixel: the creases where a head meets a neck, and riders a few pixels tall at
    // the centre, cover their share of each pixel rather than all of it or none.
    const bool figures = path.makeShaders(device, "zqFigureFragment", 64, false, 4);
    backdropPipeline = device.createPipeline("xkCarouselBackdropVertex", "zqCarouselBackdropFragment",
                                             orv::PixelFormat::RGBA16Float, true, false, false, false, 1);
    if (!figures || !backdropPipeline || !setup.bundle)
        return false;

    std::string error;
    const std::string modelPath = setup.bundle->resourcesFolder() + "/quellis/carousel.zqm2";
    const Model model = readModel(modelPath, error);
    SceneModelBudget budget;
    if (model.nodes.empty() || !budget.take(model, modelPath))
        return false; // the reader or the budget said why
    carousel = buildFigure(model, FigureOptions{0.5f, {}});
    lowest = model.lowest;
    highest = model.highest;
    if (carousel.groups.empty()) {
        std::printf("carousel zoom: %s makes no patch to draw\n", modelPath.c_str());
        return false;
    }
    const int animal = animalGroup(carousel);
    if (animal < 0) {
        std::printf("carousel zoom: %s has no animal to carry the riders\n", modelPath.c_str());
        return false;
    }
    // The smaller alignment lies nearer the way, and a tie takes the negative turn.
    const float theta =
        wayAlignment(animalTurnAngle) < wayAlignment(-animalTurnAngle) ? animalTurnAngle : -animalTurnAngle;
    animalTurn = translate(turnY(theta), kCarouselPivot);

    // What stands wholly above half the carousel's height is roof; of the rest only the horse shows.
    const float mid = lowest.y + (highest.y - lowest.y) * 0.5f;
    uint32_t roof = 0;
    std::vector<const FigurePatch*> horse;
    for (const FigurePatch& patch : carousel.patches) {
        // The roof test comes first, so a patch of the horse's own group that lies wholly above
        // the middle is left out as well.
        if (isRoof(patch, mid))
            ++roof;
        else if (patch.group == uint32_t(animal))
            horse.push_back(&patch);
    }

    // The four copies of the bulb lead the patch buffer.
    const std::vector<PatchRecord> bulb = bulbMaker();
    FigurePatchList list;
    std::vector<FigurePatchRecord>& records = list.records;
    // The same bulb four times over, differing only in kind, one for each light of a level. It
    // must start at record 0, where encode begins the bulbs' run.
    for (uint32_t kind = 1; kind <= 4; ++kind) {
        for (const PatchRecord& patch : bulb)
            records.push_back(recordOf(patch.points.data(), patch.uv.data(), kind));
    }
    bulbRecords = uint32_t(4 * bulb.size());
    riderRanges.clear();

    // The horse, turned about its pole to lie along its way, and what the riders are fitted to.
    CarouselRange range;
    range.first = uint32_t(records.size());
    // These bounds are kept apart from the range's because they hold plain y, not the pivot
    // frame's up.
    float lowY = 1e30f, highY = -1e30f, alongLow = 1e30f, alongHigh = -1e30f, topAlong = 0.0f;
    for (const FigurePatch* patch : horse) {
        Vec3 points[16];
        for (int i = 0; i < 16; ++i) {
            const Vec3 q = transformPoint(animalTurn, patch->points[i]);
            points[i] = q;
            range.widen(q);
            const PivotFrame f = pivotFrame(q);
            // The highest point tells which way the horse faces. This must be read before highY is
            // raised below, or the test would never hold.
            if (q.y > highY)
                topAlong = f.along;
            lowY = std::min(lowY, q.y);
            highY = std::max(highY, q.y);
            alongLow = std::min(alongLow, f.along);
            alongHigh = std::max(alongHigh, f.along);
        }
        records.push_back(recordOf(points, patch->uv, 0));
    }
    range.count = uint32_t(horse.size());
    riderRanges.push_back(range);

    AnimalMeasures measures;
    measures.lowY = lowY;
    measures.height = highY - lowY;
    measures.alongLength = alongHigh - alongLow;
    const float facing = topAlong >= 0.0f ? 1.0f : -1.0f;
    // A turn of h about y takes +z to (sin h, 0, cos h), which is set equal to the way, reversed
    // if the horse faces back along it: about 0.105 forward and −3.036 backward.
    measures.heading = std::atan2(-facing * kWaySin, facing * kWayCos);
    // The result is not needed: a rider that fails adds neither records nor a range, and the
    // levels share out those that loaded.
    for (const RiderEntry& row : kRiders)
        addRider(row, setup.bundle, measures, budget, records, riderRanges);

    uint32_t largest = 0;
    // Starts from zeros, so the reach reported always includes the pivot. It serves the message
    // only, whereas largest sizes the buffers.
    float reach[6] = {};
    for (const CarouselRange& r : riderRanges) {
        largest = std::max(largest, r.count);
        reach[0] = std::min(reach[0], r.alongLow);
        reach[1] = std::max(reach[1], r.alongHigh);
        reach[2] = std::min(reach[2], r.outLow);
        reach[3] = std::max(reach[3], r.outHigh);
        reach[4] = std::min(reach[4], r.upLow);
        reach[5] = std::max(reach[5], r.upHigh);
    }
    std::fprintf(stderr,
                 "zq: the carousel zoom's animal draws %u patches of bulbs (%u of the roof left out) and %zu kinds of "
                 "rider, the largest %u; they reach along %.3f to %.3f, out %.3f to %.3f, up %.3f to %.3f; the "
                 "model's foot %.3f.\n",
                 bulbRecords, roof, riderRanges.size(), largest, double(reach[0]), double(reach[1]), double(reach[2]),
                 double(reach[3]), double(reach[4]), double(reach[5]), double(lowest.y));

    // The worst case for one level: the largest figure and all four bulbs.
    patchesPerLevel = largest + bulbRecords;
    // One figure and its four lights, as encode adds them. With two runs a level, 128 levels need
    // room for 640 instances and 256 ranges; a change in encode must be matched here.
    instancesPerLevel = 5;
    // The list is moved away here, and records refers into it, so neither may be read afterwards.
    const bool buffers = path.makeBuffers(device, std::move(list),
                                          FigureCapacity{instancesPerLevel * kMostLevels, 2 * kMostLevels,
                                                         patchesPerLevel * kMostLevels});
    picture = uploadPicture(device, firstMaterialPicture(setup.bundle, model));
    if (bulb.empty())
        std::puts("carousel zoom: the bulb gave no patch");
    else if (!buffers)
        std::puts("carousel zoom: the graphics refused the figures' buffers");
    else if (!picture)
        std::printf("carousel zoom: %s's picture could not be used\n", modelPath.c_str());
    // A failure above prints only the first reason that applies, but any one of the three makes
    // the scene unusable.
    return buffers && picture && !bulb.empty();
}

} // namespace zq
