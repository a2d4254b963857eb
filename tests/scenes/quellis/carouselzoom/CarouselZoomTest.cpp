// The carousel zoom without graphics: the riders (their colour, the body measures, which load and
// how they are placed), the making from the generated carousel and riders on a device that keeps
// what it is asked, the walk of levels and the range each shows, the colours and the blocks, and a
// frame's encode and draw through the recording door.

#include "scenes/quellis/carouselzoom/CarouselZoomScene.h"

#include "platform/pictures/PictureDecoding.h"
#include "platform/pictures/ShellBundle.h"
#include "render/EncodeScope.h"
#include "tests/scenes/framework/RecordingDoor.h"
#include "tests/scenes/quellis/figures/FigureDevice.h"
#include "tests/scenes/quellis/figures/FigureFrame.h"

#include <gtest/gtest.h>

#include <immintrin.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zq::CarouselRange;
using zq::CarouselZoomScene;
using zq::Vec3;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A resources folder of the test's own, its quellis folder filled file by file.
struct Folder {
    explicit Folder(const std::string& which = "") {
        path = fs::temp_directory_path() / ("carouselzoom-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name() + which);
        fs::remove_all(path);
        fs::create_directories(path / "quellis");
    }
    ~Folder() { fs::remove_all(path); }
    // The generated file `from`, under `as`.
    void copy(const std::string& from, const std::string& as) {
        fs::copy_file(fs::path(MOLLO_QUELLIS_FOLDER) / from, path / "quellis" / as);
    }
    void write(const std::string& as, const std::vector<uint8_t>& bytes) {
        std::ofstream(path / "quellis" / as, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    fs::path path;
};

orv::win::ShellBundle bundleOver(const Folder& folder) {
    return orv::win::ShellBundle(folder.path.string(), folder.path.string(), orv::win::decodePictureFile);
}

zq::Model generated(const std::string& name) {
    std::string error;
    zq::Model model = zq::readModel(std::string(MOLLO_QUELLIS_FOLDER) + "/" + name, error);
    EXPECT_FALSE(model.nodes.empty()) << error;
    return model;
}

uint16_t half(float v) { return _cvtss_sh(v, 0); }

// ---- The riders

TEST(CarouselRiders, TheColourIsTheTexelUnderTheCoordinateHeldToThePicture) {
    // 3 x 2 texels: red by column (0, 1, 0.5 linear), green by row (0, 0.5 linear).
    orv::DecodedImage picture;
    picture.width = 3;
    picture.height = 2;
    const float reds[3] = {0.0f, 1.0f, 0.5f}, greens[2] = {0.0f, 0.5f};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            for (float c : {reds[x], greens[y], 0.0f, 1.0f})
                picture.pixels.push_back(half(c));
    // sRGB of 0.5 is 0.7354: 22.8 of 31 and 46.3 of 63.
    const uint16_t red[3] = {0, 31 << 11, 23 << 11}, green[2] = {0, 46 << 5};
    struct Case {
        float u, v;
        int x, y;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0, 0}, {0.4f, 0.2f, 1, 0},  {1.0f, 0.0f, 2, 0},   {0.5f, 1.0f, 1, 1},
        {-0.5f, 0.7f, 0, 1}, {kNaN, kNaN, 0, 0}, {kInf, -kInf, 2, 0}, {0.999f, 0.999f, 2, 1},
        {1e12f, 3.0f, 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zq::riderColour(picture, c.u, c.v), red[c.x] | green[c.y]) << c.u << ", " << c.v;
}

TEST(CarouselRiders, TheBodyProfileTakesTheMedianTopOfTheMiddleBins) {
    EXPECT_EQ(zq::bodyProfile({}).backY, 0.0f);
    // From z 0 to 48, one bin a unit: the middle bins 14 to 32 hold tops 5, 3, 9 and 1; bins 13
    // and 33 lie outside them. Of an even count the upper middle value counts.
    std::vector<Vec3> body{{0, 0, 0},  {0, -1, 48}, {0, 5, 14.5f}, {0, 3, 20.5f},  {0, 9, 30.5f},
                           {0, 1, 32.5f}, {0, 100, 13.5f}, {0, 100, 33.5f}, {0, 7, kNaN}};
    zq::BodyProfile profile = zq::bodyProfile(body);
    EXPECT_EQ(profile.lowY, -1.0f);
    EXPECT_EQ(profile.lowZ, 0.0f);
    EXPECT_EQ(profile.highZ, 48.0f);
    EXPECT_EQ(profile.backY, 5.0f);
    // Nothing in the middle bins: the back is the lowest point.
    const std::vector<Vec3> ends{{0, 2, 0}, {0, 3, 0.5f}, {0, 4, 48}, {0, 6, 47.5f}};
    profile = zq::bodyProfile(ends);
    EXPECT_EQ(profile.backY, profile.lowY);
    EXPECT_EQ(profile.lowY, 2.0f);
}

TEST(CarouselRiders, TheBodyAxisIsFoundAndTheMiddleLiesBetweenTheLegs) {
    // A body along (x, z) = (sin a, cos a), its back a line at height 1 with a wider belly below the
    // band the axis is measured in, four legs down to 0 near its ends, all shifted to (0.3, -0.2).
    const float a = 0.3f;
    const auto at = [&](float along, float across, float y) {
        return Vec3{0.3f + along * std::sin(a) + across * std::cos(a), y, -0.2f + along * std::cos(a) - across * std::sin(a)};
    };
    std::vector<Vec3> points;
    for (int k = -20; k <= 20; ++k) {
        const float along = 0.05f * float(k);
        points.push_back(at(along, 0.0f, 1.0f));
        for (float across : {-0.15f, 0.15f})
            points.push_back(at(along, across, 0.45f));
    }
    for (float along : {-0.8f, 0.8f})
        for (float across : {-0.12f, 0.12f})
            for (float y : {0.0f, 0.2f, 0.4f})
                points.push_back(at(along, across, y));
    EXPECT_NEAR(zq::bodyAxisAngle(points, {}), a, 1e-4f);
    const std::vector<float> wrongLength(3, 5.0f);
    EXPECT_NEAR(zq::bodyAxisAngle(points, wrongLength), a, 1e-4f);

    const zq::Mat4 turn = zq::rotation({0, 1, 0}, -a);
    for (Vec3& p : points)
        p = zq::transformPoint(turn, p);
    const Vec3 centre = zq::transformPoint(turn, at(0, 0, 0));
    const auto [x, z] = zq::bodyMiddle(points);
    EXPECT_NEAR(x, centre.x, 1e-4f);
    EXPECT_NEAR(z, centre.z, 1e-4f);
    EXPECT_EQ(zq::bodyMiddle({}), (std::pair<float, float>{0.0f, 0.0f}));
}

// Each rider's record bytes, by rider.
struct Riders {
    std::vector<zq::FigurePatchRecord> records;
    std::vector<CarouselRange> ranges;
    std::vector<bool> added;
};

Riders addAll(orv::AppBundle* bundle, const zq::AnimalMeasures& measures) {
    Riders made;
    zq::SceneModelBudget budget;
    for (const zq::RiderEntry& row : zq::kRiders) {
        const size_t before = made.records.size(), rangesBefore = made.ranges.size();
        made.added.push_back(zq::addRider(row, bundle, measures, budget, made.records, made.ranges));
        if (!made.added.back()) {
            EXPECT_EQ(made.records.size(), before) << row.name;
            EXPECT_EQ(made.ranges.size(), rangesBefore) << row.name;
        }
    }
    return made;
}

TEST(CarouselRiders, TheUsableLoadInTableOrderTurnedScaledAndColoured) {
    // The deer's model as the deer, the cow and the pig; a goat without a picture, a sheep whose
    // picture does not decode, a cat that is not a model; no dog and no tiger.
    Folder folder;
    folder.copy("carousel-deer.zqm2", "carousel-deer.zqm2");
    folder.copy("carousel-deer.zqm2", "carousel-cow.zqm2");
    folder.copy("carousel-deer.zqm2", "carousel-pig.zqm2");
    zq::Model deer = generated("carousel-deer.zqm2");
    zq::Model plain = deer;
    for (zq::ModelMaterial& material : plain.materials)
        material.picture = -1;
    folder.write("carousel-goat.zqm2", zq::writeModel(plain));
    zq::Model spoilt = deer;
    for (zq::ModelPicture& picture : spoilt.pictures)
        picture.bytes.assign(64, 7);
    folder.write("carousel-sheep.zqm2", zq::writeModel(spoilt));
    folder.write("carousel-cat.zqm2", {'Z', 'Q', 'M', '2'});
    orv::win::ShellBundle bundle = bundleOver(folder);

    // Facing along the way, as the horse does.
    const zq::AnimalMeasures measures{0.12f, 0.3f, 0.22f, std::atan2(-zq::kWaySin, zq::kWayCos)};
    const Riders made = addAll(&bundle, measures);
    EXPECT_EQ(made.added, (std::vector<bool>{true, false, false, true, true, false, false, false}));
    ASSERT_EQ(made.ranges.size(), 3u);
    EXPECT_EQ(made.ranges[0].first, 0u);
    EXPECT_EQ(made.ranges[1].first, made.ranges[0].count);
    EXPECT_EQ(made.ranges[2].first, 2 * made.ranges[0].count);
    EXPECT_EQ(made.records.size(), 3 * size_t{made.ranges[0].count});

    // The cow, the deer's model with the extra half turn, stands turned round about the place; the
    // pig, with none, stands exactly as the deer.
    const uint32_t n = made.ranges[0].count;
    float worst = 0.0f;
    for (uint32_t r = 0; r < n; ++r) {
        const zq::FigurePatchRecord &d = made.records[r], &cow = made.records[n + r], &pig = made.records[2 * n + r];
        EXPECT_EQ(std::memcmp(&d, &pig, sizeof d), 0);
        for (int i = 0; i < 16; ++i) {
            worst = std::max({worst, std::abs(cow.points[i].x - (2 * 0.388f - d.points[i].x)),
                              std::abs(cow.points[i].y - d.points[i].y),
                              std::abs(cow.points[i].z - (2 * -0.041f - d.points[i].z))});
        }
        EXPECT_EQ(d.words[0], 0u);
        EXPECT_EQ(d.words[1], d.words[2]);
        EXPECT_EQ(d.words[1] >> 16, d.words[1] & 0xFFFFu);
        EXPECT_EQ(d.words[3], 1u);
    }
    EXPECT_LT(worst, 1e-5f);

    // Scaled by the smaller factor: no taller than 1.15 times the horse, no longer along its way, and
    // one of the two met; its feet on the horse's lowest point.
    const CarouselRange& range = made.ranges[0];
    float alongLow = 1e9f, alongHigh = -1e9f;
    for (uint32_t r = 0; r < n; ++r)
        for (int corner : {0, 3, 12, 15}) {
            const float along = zq::pivotFrame(made.records[r].points[corner]).along;
            alongLow = std::min(alongLow, along);
            alongHigh = std::max(alongHigh, along);
        }
    const float tall = range.upHigh - range.upLow, length = alongHigh - alongLow;
    EXPECT_LE(tall, 1.15f * measures.height * 1.0001f);
    EXPECT_LE(length, measures.alongLength * 1.0001f);
    EXPECT_TRUE(std::abs(tall - 1.15f * measures.height) < 1e-4f || std::abs(length - measures.alongLength) < 1e-4f);
    EXPECT_NEAR(range.upLow + zq::kCarouselPivot.y, measures.lowY, 1e-5f);

    // Without a bundle there is nothing to read.
    std::vector<zq::FigurePatchRecord> records;
    std::vector<CarouselRange> ranges;
    zq::SceneModelBudget budget;
    EXPECT_FALSE(zq::addRider(zq::kRiders[0], nullptr, measures, budget, records, ranges));
}

// ---- Making

// A frame's worth of what make wrote to the standard error, line by line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    for (size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    return lines;
}

struct Making {
    zq::test::FigureDevice device;
    CarouselZoomScene scene;
    bool made = false;
    std::vector<std::string> lines;

    explicit Making(Folder& folder) {
        orv::win::ShellBundle bundle = bundleOver(folder);
        orv::EffectSetup setup;
        setup.device = &device;
        setup.bundle = &bundle;
        ::testing::internal::CaptureStderr();
        made = scene.make(setup);
        lines = linesOf(::testing::internal::GetCapturedStderr());
    }
};

void fillWithGenerated(Folder& folder, bool allRiders) {
    folder.copy("carousel.zqm2", "carousel.zqm2");
    for (const zq::RiderEntry& row : zq::kRiders)
        if (allRiders || std::string(row.name) == "goat" || std::string(row.name) == "tiger")
            folder.copy(std::string("carousel-") + row.name + ".zqm2", std::string("carousel-") + row.name + ".zqm2");
}

const std::regex kSummary(
    R"(zq: the carousel zoom's animal draws (\d+) patches of bulbs \((\d+) of the roof left out\) and (\d+) kinds of )"
    R"(rider, the largest (\d+); they reach along (-?\d+\.\d{3}) to (-?\d+\.\d{3}), out (-?\d+\.\d{3}) to )"
    R"((-?\d+\.\d{3}), up (-?\d+\.\d{3}) to (-?\d+\.\d{3}); the model's foot (-?\d+\.\d{3})\.)");
const std::regex kRiderLine(
    R"(zq: the carousel zoom's ([a-z]+) turned (-?\d+\.\d) degrees to lie along its way, its body's middle on its place\.)");

TEST(CarouselZoomMaking, TheGeneratedCarouselGivesItsHorseTheBulbsAndEightRiders) {
    Folder folder;
    fillWithGenerated(folder, true);
    Making m(folder);
    ASSERT_TRUE(m.made);
    CarouselZoomScene& scene = m.scene;

    // The horse turned about its pole by the angle that lays it along its way.
    EXPECT_LT(zq::wayAlignment(-0.15163302f), 1e-6f);
    EXPECT_NEAR(zq::wayAlignment(0.15163302f), 0.2986f, 1e-3f);
    const zq::Mat4 expected = zq::translate(zq::rotation({0, 1, 0}, -0.15163302f), zq::kCarouselPivot);
    EXPECT_EQ(std::memcmp(&scene.animalTurn, &expected, sizeof expected), 0);
    ASSERT_EQ(scene.riderRanges.size(), 9u);

    // The patch buffer: the bulb four times (kinds 1 to 4), the horse, then the riders in order.
    const std::vector<zq::PatchRecord> bulb = zq::makeBulb();
    EXPECT_EQ(scene.bulbRecords, 4 * bulb.size());
    ASSERT_EQ(m.device.uploads.size(), 1u);
    const std::vector<uint8_t>& bytes = m.device.uploads[0];
    ASSERT_EQ(bytes.size() % sizeof(zq::FigurePatchRecord), 0u);
    std::vector<zq::FigurePatchRecord> records(bytes.size() / sizeof(zq::FigurePatchRecord));
    std::memcpy(records.data(), bytes.data(), bytes.size());
    for (uint32_t r = 0; r < scene.bulbRecords; ++r) {
        EXPECT_EQ(records[r].words[0], 1 + r / bulb.size());
        EXPECT_EQ(std::memcmp(records[r].points, bulb[r % bulb.size()].points.data(), sizeof records[r].points), 0);
    }
    uint32_t next = scene.bulbRecords, largest = 0;
    for (const CarouselRange& range : scene.riderRanges) {
        EXPECT_EQ(range.first, next);
        EXPECT_GT(range.count, 0u);
        next += range.count;
        largest = std::max(largest, range.count);
    }
    EXPECT_EQ(next, records.size());
    const CarouselRange& horse = scene.riderRanges[0];
    for (uint32_t r = horse.first; r < horse.first + horse.count; ++r)
        EXPECT_EQ(records[r].words[3], 0u) << "the horse samples its picture";

    // The buffers: factors, the numbers of the patches kept by each group of 256 and how many, all of
    // them and their draw, for 128 levels of the largest figure and the bulbs; 640 instances and 256
    // ranges; the picture at eight bytes a texel.
    EXPECT_EQ(scene.patchesPerLevel, largest + scene.bulbRecords);
    EXPECT_EQ(scene.instancesPerLevel, 5u);
    const uint64_t most = uint64_t{scene.patchesPerLevel} * 128;
    EXPECT_EQ(m.device.storageSizes,
              (std::vector<uint64_t>{most * 12, most * 4, (most + 255) / 256 * 4, most * 4, 256 * 20}));
    ASSERT_EQ(m.device.dynamicBuffers.size(), 2u);
    EXPECT_EQ(m.device.dynamicBuffers[0]->size, 71680u);
    EXPECT_EQ(m.device.dynamicBuffers[1]->size, 4096u);
    ASSERT_TRUE(scene.picture);
    EXPECT_EQ(m.device.textureRows, (std::vector<uint64_t>{uint64_t{scene.picture->size().width} * 8}));
    // The figures are drawn four samples a pixel into a layer laid over the backdrop.
    EXPECT_EQ(m.device.plainPipelines, (std::vector<std::pair<std::string, bool>>{{"zqFigureLayerFragment", true},
                                                                                  {"zqCarouselBackdropFragment", true}}));
    ASSERT_EQ(m.device.pipelines.size(), 1u);
    EXPECT_EQ(m.device.pipelines[0].fragment, "zqFigureFragment");
    EXPECT_EQ(m.device.pipelines[0].level, 64u);
    EXPECT_FALSE(m.device.pipelines[0].blend);
    EXPECT_EQ(m.device.pipelines[0].samples, 4u);

    // A line for each rider in table order, then the summary; its reach starts from 0.
    ASSERT_EQ(m.lines.size(), 9u);
    for (size_t k = 0; k < 8; ++k) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(m.lines[k], match, kRiderLine)) << m.lines[k];
        EXPECT_EQ(match[1], zq::kRiders[k].name);
    }
    std::smatch match;
    ASSERT_TRUE(std::regex_match(m.lines[8], match, kSummary)) << m.lines[8];
    EXPECT_EQ(std::stoul(match[1]), scene.bulbRecords);
    EXPECT_GT(std::stoul(match[2]), 0u) << "the roof";
    EXPECT_EQ(match[3], "9");
    EXPECT_EQ(std::stoul(match[4]), largest);
    for (int k : {5, 7, 9})
        EXPECT_LE(std::stod(match[size_t(k)]), 0.0);
    for (int k : {6, 8, 10})
        EXPECT_GE(std::stod(match[size_t(k)]), 0.0);
    EXPECT_EQ(match[11], "0.000");
}

TEST(CarouselZoomMaking, OnlyTheRidersThatLoadAreCountedAndABulbWithoutPatchesFailsLast) {
    Folder folder;
    fillWithGenerated(folder, false);
    {
        Making m(folder);
        EXPECT_TRUE(m.made);
        ASSERT_EQ(m.scene.riderRanges.size(), 3u) << "the horse, the goat and the tiger";
        ASSERT_EQ(m.lines.size(), 3u);
        EXPECT_NE(m.lines[2].find(" and 3 kinds of rider, "), std::string::npos) << m.lines[2];
    }
    {
        Folder none("-alone");
        none.copy("carousel.zqm2", "carousel.zqm2");
        Making m(none);
        EXPECT_TRUE(m.made);
        EXPECT_EQ(m.scene.riderRanges.size(), 1u);
    }
    // Without a bulb: the riders, the lines and the buffers are all made, and make fails.
    zq::test::FigureDevice device;
    CarouselZoomScene scene([] { return std::vector<zq::PatchRecord>{}; });
    orv::win::ShellBundle bundle = bundleOver(folder);
    orv::EffectSetup setup;
    setup.device = &device;
    setup.bundle = &bundle;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(scene.make(setup));
    const std::vector<std::string> lines = linesOf(::testing::internal::GetCapturedStderr());
    EXPECT_EQ(scene.riderRanges.size(), 3u);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].rfind("zq: the carousel zoom's animal draws 0 patches of bulbs (", 0), 0u) << lines[2];
    EXPECT_EQ(device.storageSizes.size(), 5u);
    EXPECT_EQ(device.dynamicBuffers.size(), 2u);
    EXPECT_EQ(device.uploads.size(), 1u);
}

TEST(CarouselZoomMaking, TheBulbIsARoundedCubeOfRadius0013AboutTheOrigin) {
    const std::vector<zq::PatchRecord> bulb = zq::makeBulb();
    ASSERT_FALSE(bulb.empty());
    const Vec3 c = zq::evaluatePatch(bulb.front(), 0.5f, 0.5f).position;
    EXPECT_NEAR(std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z), 0.013f, 1e-7f);
    Vec3 sum;
    for (const zq::PatchRecord& patch : bulb) {
        for (float u : {0.0f, 0.5f, 1.0f})
            for (float v : {0.0f, 0.5f, 1.0f}) {
                const zq::PatchSample s = zq::evaluatePatch(patch, u, v);
                const float r = std::sqrt(s.position.x * s.position.x + s.position.y * s.position.y +
                                          s.position.z * s.position.z);
                EXPECT_GT(r, 0.0115f);
                EXPECT_LT(r, 0.0175f);
                // Outward everywhere.
                EXPECT_GT(s.normal.x * s.position.x + s.normal.y * s.position.y + s.normal.z * s.position.z, 0.0f);
                sum = {sum.x + s.position.x, sum.y + s.position.y, sum.z + s.position.z};
            }
    }
    EXPECT_LT(std::abs(sum.x) + std::abs(sum.y) + std::abs(sum.z), 1e-5f * float(bulb.size()));
}

TEST(CarouselZoomMaking, RoofIsWhatStandsWhollyAboveMid) {
    struct Case {
        float low;   // one control point's y
        float other; // every other point's
        bool roof;
    };
    for (const Case& c : {Case{0.6f, 0.9f, true}, Case{0.5f, 0.9f, false}, Case{0.1f, 0.9f, false},
                          Case{0.7f, 0.5f, false}}) {
        zq::FigurePatch patch{};
        for (Vec3& p : patch.points)
            p.y = c.other;
        patch.points[9].y = c.low;
        EXPECT_EQ(zq::isRoof(patch, 0.5f), c.roof) << c.low << " " << c.other;
    }
}

TEST(CarouselZoomMaking, SeedsSetBothPhases) {
    CarouselZoomScene a, b;
    a.zoom = a.turn = 3.0;
    a.reseed(0);
    EXPECT_EQ(a.zoom, 0.0);
    EXPECT_EQ(a.turn, 0.0);
    a.reseed(12345);
    b.reseed(12345);
    EXPECT_EQ(a.zoom, b.zoom);
    EXPECT_EQ(a.turn, b.turn);
    EXPECT_GE(a.zoom, 0.0);
    EXPECT_LT(a.zoom, 1024.0);
    EXPECT_GE(a.turn, 0.0);
    EXPECT_LT(a.turn, 6.283185307179586);
    b.reseed(12346);
    EXPECT_NE(a.zoom, b.zoom);
}

// ---- Motion, the walk and the draw

// A scene made by hand on the fake device: three ranges (5, 6 and 7 records after 4 of bulbs).
struct Standing {
    zq::test::FigureDevice device;
    CarouselZoomScene scene;

    Standing() {
        scene.bulbRecords = 4;
        scene.instancesPerLevel = 5;
        scene.riderRanges = {CarouselRange{4, 5}, CarouselRange{9, 6}, CarouselRange{15, 7}};
        scene.patchesPerLevel = 11;
        scene.backdropPipeline = device.createPipeline("", "zqCarouselBackdropFragment", {}, true, false, false,
                                                       false, 1);
        zq::FigurePatchList list;
        list.records.resize(22);
        EXPECT_TRUE(scene.path.makeShaders(device, "zqFigureFragment", 64, false));
        EXPECT_TRUE(scene.path.makeBuffers(device, std::move(list), zq::FigureCapacity{640, 256, 11 * 128}));
    }
    void set(CarouselZoomScene::Row row, float value) { scene.parameters.values[row] = value; }
    std::vector<int64_t> walk(float width = 640, float height = 360) {
        std::vector<int64_t> levels;
        scene.walkLevels(width, height, levels);
        return levels;
    }
};

TEST(CarouselZoomWalk, TheLevelsShownAreInFrontInViewAndAtLeastAPixelTall) {
    Standing s;
    const std::vector<int64_t> all = s.walk();
    ASSERT_GT(all.size(), 8u);
    EXPECT_LE(all.size(), 128u);
    // Consecutive from the nearest in front of the eye to the last a pixel tall.
    const auto tall = [&](int64_t i, float height) {
        const float j = std::pow(0.7f, 0.25f * float(i));
        const float depth = 0.4f + 1.1291769f - j * 0.4f;
        return std::pair{depth, height * (1.2f * j / (depth * 0.48305506f) * 0.5f)};
    };
    for (size_t k = 1; k < all.size(); ++k)
        EXPECT_EQ(all[k], all[k - 1] + 1);
    EXPECT_GT(tall(all.front(), 360).first, 0.05f);
    EXPECT_LE(tall(-120, 360).first, 0.05f) << "the walk starts behind the eye";
    EXPECT_GT(all.front(), -120) << "and goes on past the levels there";
    EXPECT_GE(tall(all.back(), 360).second, 1.0f);
    if (all.size() < 128) {
        EXPECT_LT(tall(all.back() + 1, 360).second, 1.0f);
    }
    // A taller picture shows smaller levels.
    EXPECT_GT(s.walk(1280, 1080).back(), all.back());

    // "levels" holds the walk to four levels each, rounded, from 4 to 128: the walk is then the
    // shorter of that and the levels from the first in front of the eye to the last a pixel tall.
    // (Where the walk starts does not hang on the limit.)
    const auto pixelTall = [&](float height) {
        size_t count = 0;
        for (int64_t i = s.walk(640, height).front(); tall(i, height).second >= 1.0f && count < 1000; ++i)
            ++count;
        return count;
    };
    struct Case {
        float levels;
        float height;
        size_t most;
    };
    for (const Case& c : {Case{1, 4000, 4}, Case{0.4f, 4000, 4}, Case{2, 4000, 8}, Case{2.6f, 4000, 12},
                          Case{5, 4000, 20}, Case{32, 4000, 128}, Case{20, 200000, 80}, Case{31.6f, 200000, 128},
                          Case{40, 200000, 128}}) {
        SCOPED_TRACE(c.levels);
        s.set(CarouselZoomScene::Levels, c.levels);
        const std::vector<int64_t> some = s.walk(640, c.height);
        ASSERT_FALSE(some.empty());
        EXPECT_EQ(some.size(), std::min(c.most, pixelTall(c.height)));
    }
    EXPECT_GT(pixelTall(4000), 20u) << "a walk long enough to tell the limits";
    EXPECT_GT(pixelTall(200000), 128u);
}

TEST(CarouselZoomWalk, EachLevelShowsItsRange) {
    Standing s;
    struct Case {
        float riders, animal, each;
        int64_t level;
        size_t range;
    };
    const Case cases[] = {
        {0, 5, 1, 0, 2},    {0, 5, 1, 13, 2},   {0, -1, 1, 7, 0},  {0, 1.4f, 1, 7, 1}, {0, 1.5f, 1, 7, 2},
        {1, 0, 2, 0, 0},    {1, 0, 2, 7, 0},    {1, 0, 2, 8, 1},   {1, 0, 2, 15, 1},  {1, 0, 2, 16, 2},
        {1, 0, 2, 24, 0},   {1, 0, 2, -1, 2},   {1, 0, 2, -8, 2},  {1, 0, 2, -9, 1},  {1, 0, 1, 4, 1},
        {1, 0, 2.5f, 8, 1}, {1, 0, 3.5f, 15, 0}, {1, 0, 3.5f, 16, 1}, {0.5f, 3, 1, 5, 1},
    };
    for (const Case& c : cases) {
        s.set(CarouselZoomScene::Riders, c.riders);
        s.set(CarouselZoomScene::Animal, c.animal);
        s.set(CarouselZoomScene::Each, c.each);
        EXPECT_EQ(s.scene.rangeOfLevel(c.level), c.range)
            << "riders " << c.riders << ", animal " << c.animal << ", each " << c.each << ", level " << c.level;
    }
}

TEST(CarouselZoomWalk, TheTurnWrapsAndTheZoomDoesNot) {
    Standing s;
    s.set(CarouselZoomScene::Turn, -0.1f);
    s.set(CarouselZoomScene::Pace, 0.5f);
    s.scene.zoom = 2000.0;
    s.scene.advance(1.0);
    EXPECT_NEAR(s.scene.turn, 6.283185307179586 - double(-0.1f) * -1.0, 1e-12);
    EXPECT_EQ(s.scene.zoom, 2000.5);
    s.set(CarouselZoomScene::Turn, 0.5f);
    s.scene.turn = 6.2;
    s.scene.advance(1.0);
    EXPECT_NEAR(s.scene.turn, 6.7 - 6.283185307179586, 1e-12);
}

TEST(CarouselZoomWalk, WithoutWanderTheLevelsStandOnTheAxisAndTheBackdropCentresOnTheOrigin) {
    zq::LevelShape shape;
    shape.twist = 0.733f;
    shape.foot = 0.0f;
    for (double a : {-3.0, 0.0, 2.5, 17.0}) {
        const zq::Mat4 m = zq::levelMatrix(a, 1.3, 0.4, shape);
        EXPECT_EQ(m.m[12], 0.0f);
        EXPECT_EQ(m.m[14], 0.0f);
        EXPECT_FLOAT_EQ(m.m[13], std::pow(0.7f, float(a / 4 - 1.3)) * 0.4f) << "at its rise, scaled";
    }
    shape.wander = 0.2f;
    EXPECT_NE(zq::levelMatrix(2.0, 1.3, 0.4, shape).m[12], 0.0f);

    for (float tilt : {0.0f, 0.4f}) {
        const auto [x, y] = zq::spiralPointOnScreen(12.7, 0.0f, 10.0f, 0.7f, 0.12f, tilt, 640, 360);
        const zq::CarouselCamera camera = zq::carouselCamera(0.7f, 0.12f, tilt, 640, 360);
        const Vec3 origin = zq::projectPoint(camera.matrix, {});
        EXPECT_FLOAT_EQ(x, 320.0f * (1.0f + origin.x));
        EXPECT_FLOAT_EQ(y, 180.0f * (1.0f - origin.y));
    }
    EXPECT_FLOAT_EQ(zq::spiralPointOnScreen(12.7, 0.0f, 10.0f, 0.7f, 0.12f, 0.0f, 640, 360).first, 320.0f);
}

TEST(CarouselZoomWalk, ColoursStepRoundEachGroupOfFourAlsoBelowZero) {
    for (int32_t i : {-7, -1, 0, 5}) {
        const zq::ColorMatrix a = zq::levelColours(i, 1, 0.8f, 1, 0.3f), b = zq::levelColours(i + 8, 1, 0.8f, 1, 0.3f);
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
    }
    // One colour: every pixel of the figure the same.
    const zq::ColorMatrix one = zq::levelColours(-3, 1, 0.8f, 1, 1);
    for (int row = 0; row < 3; ++row) {
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(one.m[row][j], 0.0f);
        EXPECT_GT(one.m[row][3], 0.0f);
    }
    const zq::ColorMatrix next = zq::levelColours(-2, 1, 0.8f, 1, 1);
    EXPECT_NE(std::memcmp(&one, &next, sizeof one), 0);
    // Fully vivid: the hue's own colour on the diagonal.
    const zq::ColorMatrix red = zq::hueMatrix(0.0f, zq::fadeMatrix(0.8f), 1.0f);
    EXPECT_FLOAT_EQ(red.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(red.m[1][1], 0.2f);
    EXPECT_FLOAT_EQ(red.m[0][3], 0.0f);
}

TEST(CarouselZoomWalk, TheBackdropBlock) {
    Standing s;
    s.scene.zoom = 3.0;
    s.scene.turn = 1.0;
    struct Case {
        float arms;
        float four;
    };
    for (const Case& c : {Case{0, 4}, Case{6, 8}, Case{12, 12}, Case{24, 24}}) {
        s.set(CarouselZoomScene::Arms, c.arms);
        const zq::CarouselBackdrop block = s.scene.backdropBlock(640, 360);
        EXPECT_EQ(block.arms, c.four) << c.arms;
        EXPECT_FLOAT_EQ(block.wind, float(0.733f * (c.four / 4) * -3.04 / std::log(double(0.7f))));
    }
    const zq::CarouselBackdrop block = s.scene.backdropBlock(640, 360);
    EXPECT_FLOAT_EQ(block.phase, float(std::fmod(double(0.733f) * 3.0 + 1.0 + 0.59, 6.283185307179586)));
    EXPECT_EQ(block.centreX, 320.0f);
    EXPECT_FLOAT_EQ(block.deep[0], 0.0119870845f);
    EXPECT_FLOAT_EQ(block.light[2], 0.043965358f);
}

using Frame = zq::test::FigureFrame;

TEST(CarouselZoomWalk, AFrameListsFiveInstancesAndTwoRunsALevel) {
    Standing s;
    Frame frame;
    frame.run(s.scene, {640, 2160});
    const std::vector<int64_t> levels = s.walk(640, 2160);
    ASSERT_EQ(s.scene.levelsDrawn, levels.size());
    const std::vector<zq::FigureRange>& ranges = s.scene.path.ranges();
    ASSERT_EQ(ranges.size(), 2 * levels.size());
    ASSERT_EQ(s.scene.path.instances().size(), 5 * levels.size());
    uint32_t total = 0;
    for (size_t k = 0; k < levels.size(); ++k) {
        const zq::FigureRange bulbs = ranges[2 * k], figure = ranges[2 * k + 1];
        const CarouselRange& shown = s.scene.riderRanges[s.scene.rangeOfLevel(levels[k])];
        EXPECT_EQ(bulbs.firstOutput, total);
        EXPECT_EQ(bulbs.firstSource, 0u);
        EXPECT_EQ(bulbs.instance, 5 * k);
        EXPECT_EQ(bulbs.word, 0xFFFFFFFFu);
        EXPECT_EQ(figure.firstOutput, total + 4);
        EXPECT_EQ(figure.firstSource, shown.first);
        EXPECT_EQ(figure.instance, 5 * k);
        EXPECT_EQ(figure.word, 0u);
        total += 4 + shown.count;
        for (int q = 1; q <= 4; ++q)
            EXPECT_EQ(s.scene.path.instances()[5 * k + q].color.m[0][3], 2.4f);
    }
    EXPECT_EQ(s.scene.path.totalPatches(), total);
    EXPECT_EQ(frame.door.done.size(), 2u);
    ASSERT_EQ(frame.door.kernelPasses.size(), 1u);
    EXPECT_EQ(frame.door.kernelPasses[0].description.name, "the carousel zoom, each patch's cut worked out");

    // The view block: the scene's constants, "stray" scaled for a picture over 1080 high.
    const std::vector<uint8_t>& view = frame.door.kernelPasses[0].calls.at(1).bytes;
    ASSERT_EQ(view.size(), 208u);
    const auto floatAt = [&](size_t at) {
        float v;
        std::memcpy(&v, view.data() + at, 4);
        return v;
    };
    const auto wordAt = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, view.data() + at, 4);
        return v;
    };
    EXPECT_FLOAT_EQ(floatAt(68), 0.4f + 1.1291769f) << "the eye straight above";
    EXPECT_EQ(floatAt(80), 0.3f);
    EXPECT_EQ(floatAt(92), 0.35f);
    EXPECT_EQ(floatAt(104), 64.0f);
    EXPECT_EQ(floatAt(108), 1.0f);
    EXPECT_EQ(wordAt(112), total);
    EXPECT_EQ(wordAt(116), 5u);
    EXPECT_EQ(wordAt(124), ranges.size());
    EXPECT_EQ(floatAt(132), 2.0701573f);

    const std::vector<std::string> calls = frame.drawn();
    EXPECT_EQ(calls.front(), "setPipeline");
    EXPECT_EQ(calls.back(), "drawIndexedQuadPatchesIndirect");
    EXPECT_EQ(frame.door.passes.at(0).calls.back().number, 256u); // the list kernel's draws
}

TEST(CarouselZoomWalk, AFailedRangeUpdateKeepsTheInstanceReleaseAndDrawsOnlyTheBackdrop) {
    Standing s;
    s.device.dynamicBuffers.at(1)->refuse = true;
    Frame frame;
    frame.run(s.scene);
    EXPECT_EQ(s.scene.levelsDrawn, 0u);
    ASSERT_EQ(frame.door.done.size(), 1u);
    frame.door.runDone();
    EXPECT_EQ(s.device.dynamicBuffers.at(0)->released, 1);
    EXPECT_TRUE(frame.door.kernelPasses.empty());
    EXPECT_EQ(frame.drawn(),
              (std::vector<std::string>{"setPipeline", "setDepthState", "setUniforms", "drawFullscreenTriangle"}));
}

} // namespace

namespace {

// A level's place worked out apart from the scene's code: T(Q) S(s) T(0, Y, 0) R_y(theta) T(0, -foot, 0).
zq::Mat4 workedLevel(double a, double zoom, double turn, float shrink, float drop, float twist, float wander,
                     float lap, float foot) {
    constexpr double kTau = 6.283185307179586;
    const float s = float(std::pow(double(shrink), a / 4 - zoom));
    const float y = drop / (1 - shrink);
    const double r = 2.0 * wander * ((y + 1.1291769f) * 0.48305506f);
    const double n = std::max(1.0f, lap);
    const double phi = kTau * std::fmod(a / 4, n) / n;
    const zq::Vec3 q{float(r * std::cos(phi)), 0.0f, float(r * std::sin(phi))};
    const float theta = float(std::fmod((kTau + twist) * a * 0.25, kTau) + turn);
    return zq::multiply(zq::multiply(zq::translation(q), zq::scaling(s)),
                        zq::multiply(zq::translation({0.0f, y, 0.0f}),
                                     zq::multiply(zq::rotationY(theta), zq::translation({0.0f, -foot, 0.0f}))));
}

} // namespace

// Part way down the spiral, with the levels wandering, twisting and tilted from the eye: the camera,
// the levels the walk keeps and every figure's and bulb's place are those worked out here.
TEST(CarouselZoomWalk, TheCameraLevelsAndPlacesAsWorkedOut) {
    Standing s;
    const float shrink = 0.62f, drop = 0.2f, twist = 0.41f, wander = 0.15f, lap = 7.0f, tilt = 0.3f, ring = 0.5f,
                lift = 0.07f;
    s.set(CarouselZoomScene::Shrink, shrink);
    s.set(CarouselZoomScene::Drop, drop);
    s.set(CarouselZoomScene::Twist, twist);
    s.set(CarouselZoomScene::Wander, wander);
    s.set(CarouselZoomScene::Lap, lap);
    s.set(CarouselZoomScene::Tilt, tilt);
    s.set(CarouselZoomScene::Ring, ring);
    s.set(CarouselZoomScene::Lift, lift);
    s.scene.lowest.y = -0.03f;
    s.scene.zoom = 37.5; // the level before the first kept only just outside the view
    s.scene.turn = 1.9;
    const float width = 1280, height = 720;
    Frame frame;
    frame.run(s.scene, {uint32_t(width), uint32_t(height)});

    // The camera.
    const float y = drop / (1 - shrink), d = y + 1.1291769f;
    const zq::Vec3 eye{0.0f, d * std::cos(tilt), d * std::sin(tilt)};
    const zq::Mat4 camera = zq::multiply(zq::perspective(0.9f, width / height, 0.01f, 4 * d + 10),
                                         zq::lookAt(eye, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}));
    ASSERT_EQ(frame.door.kernelPasses.size(), 1u);
    const std::vector<uint8_t>& view = frame.door.kernelPasses[0].calls.at(1).bytes;
    ASSERT_EQ(view.size(), 208u);
    float words[19];
    std::memcpy(words, view.data(), sizeof words);
    for (int k = 0; k < 16; ++k)
        EXPECT_NEAR(words[k], camera.m[k], 1e-5f) << "camera " << k;
    EXPECT_NEAR(words[16], eye.x, 1e-6f);
    EXPECT_NEAR(words[17], eye.y, 1e-6f);
    EXPECT_NEAR(words[18], eye.z, 1e-6f);

    // The walk: in front of the eye, a pixel tall at least, inside the view.
    const float h = std::atan(std::sqrt(width * width / (height * height) + 1) * 0.48305506f) + tilt;
    const float limit = std::tan(h);
    const float reach = 2 * wander * (d * 0.48305506f), top = 0.6f * shrink - 0.02f;
    std::vector<int64_t> levels;
    const int64_t m0 = int64_t(std::floor(s.scene.zoom));
    size_t passedBy = 0;
    for (int64_t i = 4 * m0 - 120; i < 4 * m0 + 800 && levels.size() < 128; ++i) {
        const float j = float(std::pow(double(shrink), 0.25 * double(i) - s.scene.zoom));
        const float depth = d - j * y;
        if (depth <= 0.05f)
            continue;
        if (height * (1.2f * j / (depth * 0.48305506f) * 0.5f) < 1)
            break;
        if ((j * top - reach) / depth > limit) {
            ++passedBy;
            continue;
        }
        levels.push_back(i);
    }
    EXPECT_GT(passedBy, 0u) << "levels outside the view";
    ASSERT_GT(levels.size(), 8u);
    ASSERT_EQ(s.scene.levelsDrawn, levels.size());
    const std::vector<zq::FigureInstance>& instances = s.scene.path.instances();
    ASSERT_EQ(instances.size(), 5 * levels.size());

    // Each level's figure out on the ring and up by the lift, its four bulbs between it and the next.
    const float out = ring - std::hypot(0.388f, -0.041f), bulbs = ring + 0.16f;
    const auto expectPlace = [](const zq::Mat4& got, const zq::Mat4& want, const char* what) {
        for (int k = 0; k < 16; ++k)
            EXPECT_NEAR(got.m[k], want.m[k], 2e-5f * (1 + std::abs(want.m[k]))) << what << " " << k;
    };
    for (size_t k = 0; k < levels.size(); ++k) {
        SCOPED_TRACE(levels[k]);
        const double a = double(levels[k]);
        expectPlace(instances[5 * k].transform,
                    zq::multiply(workedLevel(a, s.scene.zoom, s.scene.turn, shrink, drop, twist, wander, lap, -0.03f),
                                 zq::translation({out * 0.99446326f, lift, out * -0.10508504f})),
                    "figure");
        for (int q = 0; q < 4; ++q)
            expectPlace(instances[5 * k + 1 + size_t(q)].transform,
                        zq::multiply(workedLevel(a + (q + 0.5) / 4, s.scene.zoom, s.scene.turn, shrink, drop, twist,
                                                 wander, lap, -0.03f),
                                     zq::translation({bulbs * 0.99446326f, 0.26f, bulbs * -0.10508504f})),
                        "bulb");
    }
}

// A level's colours worked out apart from the scene's code (the framework's tint, fade and
// combination aside): the hue's own colour mixed by "vivid" with the tinted and faded palette
// colour, four hue steps a group, and "onecolor" mixing toward the single colour of the step.
TEST(CarouselZoomWalk, LevelColoursAsWorkedOut) {
    const auto hue = [](float h, const zq::ColorMatrix& fade, float vivid) {
        const float f = h - std::floor(h);
        const auto shown = [](float v) { return 0.2f + 0.8f * std::clamp(v, 0.0f, 1.0f); };
        const float own[3] = {shown(std::abs(6 * f - 3) - 1), shown(2 - std::abs(6 * f - 2)),
                              shown(2 - std::abs(6 * f - 4))};
        const zq::Vec3 v{0.5f + 0.5f * std::cos(6.2831855f * h), 0.5f + 0.5f * std::cos(6.2831855f * (h - 1.0f / 3)),
                         0.5f + 0.5f * std::cos(6.2831855f * (h - 2.0f / 3))};
        const zq::ColorMatrix g = zq::combine(zq::tintMatrix(v, 0.7f), fade);
        zq::ColorMatrix out;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 4; ++c)
                out.m[r][c] = g.m[r][c] + vivid * ((r == c ? own[r] : 0.0f) - g.m[r][c]);
        return out;
    };
    const float hues = 0.7f, pastel = 0.3f, vivid = 0.6f, onecolor = 0.4f;
    const zq::ColorMatrix fade = zq::fadeMatrix(pastel);
    for (int32_t i : {-3, 5, 10, 7, 0}) {
        SCOPED_TRACE(i);
        const float k = float(i & 3);
        const zq::ColorMatrix a = hue(k * hues * 0.25f, fade, vivid), b = hue(k * 0.25f, fade, vivid);
        const zq::ColorMatrix got = zq::levelColours(i, hues, pastel, vivid, onecolor);
        for (int r = 0; r < 3; ++r) {
            const float single = 0.6f * b.m[r][0] + 0.55f * b.m[r][1] + 0.44f * b.m[r][2] + b.m[r][3];
            for (int c = 0; c < 4; ++c) {
                const float want = a.m[r][c] + onecolor * ((c == 3 ? single : 0.0f) - a.m[r][c]);
                EXPECT_NEAR(got.m[r][c], want, 1e-5f) << r << " " << c;
            }
        }
    }
}

namespace {

struct WorkedProfile {
    float lowY, backY, lowZ, highZ;
};

// The profile of a body: the lowest y, the ends along z, and the median of the tops of bins 14 to
// 32 of 48 along z.
WorkedProfile workedProfile(const std::vector<zq::Vec3>& points) {
    WorkedProfile p{1e30f, 0.0f, 1e30f, -1e30f};
    for (const zq::Vec3& q : points) {
        p.lowY = std::min(p.lowY, q.y);
        p.lowZ = std::min(p.lowZ, q.z);
        p.highZ = std::max(p.highZ, q.z);
    }
    std::vector<float> bins(48, -1e9f);
    for (const zq::Vec3& q : points) {
        const int bin = std::clamp(int((q.z - p.lowZ) / std::max(1e-6f, p.highZ - p.lowZ) * 48), 0, 47);
        bins[size_t(bin)] = std::max(bins[size_t(bin)], q.y);
    }
    std::vector<float> tops;
    for (int b = 14; b <= 32; ++b)
        if (bins[size_t(b)] > -1e8f)
            tops.push_back(bins[size_t(b)]);
    std::sort(tops.begin(), tops.end());
    p.backY = tops.empty() ? p.lowY : tops[tops.size() / 2];
    return p;
}

} // namespace

namespace {

std::vector<zq::Vec3> bodyOnLegs(float lean) {
    std::vector<zq::Vec3> points;
    uint32_t state = 12345u;
    const auto unit = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / 16777216.0f;
    };
    const float cl = std::cos(lean), sl = std::sin(lean);
    const auto place = [&](float x, float y, float z) {
        points.push_back({0.07f + x * cl + z * sl, y, -0.04f - x * sl + z * cl});
    };
    for (int i = 0; i < 3000; ++i) {
        // The body: an ellipsoid 1 long, 0.3 wide, 0.25 high, its middle at (0.07, 0.6, -0.04), its
        // front half bent aside (so that how far along the back is looked at tells).
        const float a = 6.2831855f * unit(), b = std::acos(2 * unit() - 1);
        const float z = 0.5f * std::sin(b) * std::sin(a);
        place(0.15f * std::sin(b) * std::cos(a) + 0.25f * std::max(0.0f, z), 0.6f + 0.125f * std::cos(b), z);
    }
    for (int leg = 0; leg < 4; ++leg)
        for (int i = 0; i < 200; ++i) {
            const float y = 0.5f * unit();
            const float along = (leg < 2 ? 0.34f : -0.26f) * (0.6f + 0.8f * y);
            place((leg % 2 ? 0.06f : -0.06f) + 0.02f * (unit() - 0.5f), y, along);
        }
    return points;
}

} // namespace

// A long body on four legs, its points worked through the body's rules apart from the scene's code:
// leaning off +z, the axis from the spread of the back's band; along +z, the middle between the
// legs (which splay outward up to the body, so that where they are cut tells) and across the back.
TEST(CarouselRiders, TheBodyAxisAndMiddleAsWorkedOut) {
    std::vector<zq::Vec3> points = bodyOnLegs(0.3f);
    uint32_t state = 777u;
    const auto unit = [&state] {
        state = state * 1664525u + 1013904223u;
        return float(state >> 8) / 16777216.0f;
    };
    const WorkedProfile p = workedProfile(points);
    const zq::BodyProfile got = zq::bodyProfile(points);
    EXPECT_EQ(got.lowY, p.lowY);
    EXPECT_EQ(got.backY, p.backY);
    EXPECT_EQ(got.lowZ, p.lowZ);
    EXPECT_EQ(got.highZ, p.highZ);

    // The axis: the weighted spread of the band between 0.55 of the way up to the back and the
    // back, within 0.3 of the length of the middle.
    const float yFrom = p.lowY + 0.55f * (p.backY - p.lowY), zMid = (p.lowZ + p.highZ) / 2;
    std::vector<float> weights(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        weights[i] = 0.5f + unit();
    double w = 0, mz = 0, mx = 0, zz = 0, xx = 0, zx = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const zq::Vec3& q = points[i];
        if (q.y < yFrom || q.y > p.backY || std::abs(q.z - zMid) > 0.3f * (p.highZ - p.lowZ))
            continue;
        w += weights[i];
        mz += weights[i] * q.z;
        mx += weights[i] * q.x;
        zz += weights[i] * double(q.z) * q.z;
        xx += weights[i] * double(q.x) * q.x;
        zx += weights[i] * double(q.z) * q.x;
    }
    mz /= w;
    mx /= w;
    const double axis = 0.5 * std::atan2(2 * (zx / w - mz * mx), (zz / w - mz * mz) - (xx / w - mx * mx));
    EXPECT_NEAR(zq::bodyAxisAngle(points, weights), axis, 1e-5);

    // The middle, of the body along +z: across the back within a sixth of the length, between the legs below 0.1 of the
    // way up and outside the middle 0.3 of the back's width.
    points = bodyOnLegs(0.0f);
    const WorkedProfile q = workedProfile(points);
    const float slab = std::max(1e-6f, q.highZ - q.lowZ) / 6, backFrom = q.lowY + 0.55f * (q.backY - q.lowY),
                middle = (q.lowZ + q.highZ) / 2;
    float xLow = 1e9f, xHigh = -1e9f;
    for (const zq::Vec3& v : points)
        if (v.y >= backFrom && v.y <= q.backY && std::abs(v.z - middle) <= slab) {
            xLow = std::min(xLow, v.x);
            xHigh = std::max(xHigh, v.x);
        }
    const float yLegs = q.lowY + 0.1f * (q.backY - q.lowY);
    const float xMid = (xLow + xHigh) / 2, xHalf = 0.15f * (xHigh - xLow);
    float zLow = 1e9f, zHigh = -1e9f;
    for (const zq::Vec3& v : points)
        if (v.y <= yLegs && std::abs(v.x - xMid) > xHalf) {
            zLow = std::min(zLow, v.z);
            zHigh = std::max(zHigh, v.z);
        }
    ASSERT_LE(zLow, zHigh);
    const float z0 = (zLow + zHigh) / 2;
    float x0Low = 1e9f, x0High = -1e9f;
    for (const zq::Vec3& v : points)
        if (v.y >= backFrom && v.y <= q.backY && std::abs(v.z - z0) <= slab) {
            x0Low = std::min(x0Low, v.x);
            x0High = std::max(x0High, v.x);
        }
    const auto [x, z] = zq::bodyMiddle(points);
    EXPECT_FLOAT_EQ(x, (x0Low + x0High) / 2);
    EXPECT_FLOAT_EQ(z, z0);
}
