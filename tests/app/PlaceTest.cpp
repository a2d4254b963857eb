// The place without graphics: the sentences of each failing step of its making and whether the
// scene was stopped, the clamped step, sizes with a zero side, the two passes it adds (names,
// loads, clear colours, depth), the depth states every final draw receives, the dither pass's
// draw, picture remakes that the graphics refuse, and the GPU readings it keeps.

#include "scenes/framework/SceneCatalogue.h"
#include "tests/render/vulkan/door/DoorFakes.h"
#include "tests/app/PlaceFakes.h"
#include "app/MolloPlace.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orv {
// Compares both sides. It stands in orv, the type's own namespace, because the comparison inside
// gtest's EXPECT_EQ finds it by its argument's namespace; from the unnamed namespace below it
// would not be found there.
static bool operator==(PixelSize a, PixelSize b) {
    return a.width == b.width && a.height == b.height;
}
} // namespace orv

namespace zq::win {
namespace {

using test::KeptDepthState;
using test::KeptTarget;
using test::PlaceDevice;
using test::PlaceFrame;

// What the scene of the rows below did, in order, and how it is told to behave.
struct Journal {
    // Entries in the order they happened. The tests compare the whole list, so one more or one
    // fewer call fails them; advance writes to steps instead and leaves no entry here.
    std::vector<std::string> calls;
    bool makeSucceeds = true;
    // A copy of what drawFinal was given. The encoder in it is a bare address, good for comparing
    // only while that encoder lives.
    orv::FinalDraw lastDraw;
    orv::PixelSize lastStepSize;
    std::vector<double> steps;
} journal;

// One row in spite of the name, since a C++ array cannot have zero elements.
constexpr zq::SceneParameter kNoParameters[1] = {{"unused", 0, 1, 0, 0, -1}};

// Draws nothing and writes down what it is asked, so the order of calls can be checked without
// graphics. It writes to the global journal, which can still be read after the scene is deleted.
class JournalScene final : public zq::Scene {
public:
    JournalScene() : Scene(kNoParameters) {}
    // The entry shows that a failed making leaves no scene behind, and that stop came before the
    // deletion.
    ~JournalScene() override { journal.calls.push_back("deleted"); }
    bool make(const orv::EffectSetup& setup) override {
        // One entry carries both the size and the reserved field, so comparing the calls checks
        // both: 64 by 32 with every bit set gives "make 64x32 all ones".
        journal.calls.push_back("make " + std::to_string(setup.size.width) + "x" + std::to_string(setup.size.height) +
                                (setup.reserved == 0xFFFFFFFFu ? " all ones" : " not all ones"));
        return journal.makeSucceeds;
    }
    void start(int n) override { journal.calls.push_back("start " + std::to_string(n)); }
    void stop() noexcept override { journal.calls.push_back("stop"); }
    // Keeps the size the scene holds at the moment of the step, which shows what the place told it
    // beforehand.
    void advance(double dt) override {
        journal.steps.push_back(dt);
        journal.lastStepSize = size;
    }
    void encode(const orv::FrameEncoder&) override { journal.calls.push_back("encode"); }
    void drawFinal(const orv::FinalDraw& draw) override {
        journal.calls.push_back("drawFinal");
        journal.lastDraw = draw;
    }
};

std::unique_ptr<zq::Scene> makeJournalScene() {
    return std::make_unique<JournalScene>();
}
// A factory that is there but returns null. The place answers this with another sentence than a
// row whose factory is missing.
std::unique_ptr<zq::Scene> makeNothing() {
    return nullptr;
}

// The third and fourth values steer the scene pass: 1 in the third makes its load dontCare instead
// of clear, and 1 in the fourth adds a depth picture.
const zq::SceneInfo kPlain{"plain", "a scene that clears", 0, 0, {}};
const zq::SceneInfo kFilling{"filling", "a scene that covers every pixel", 1, 0, {}};
const zq::SceneInfo kDeep{"deep", "a scene with depth", 0, 1, {}};
const zq::SceneEntry kPlainRow{&kPlain, makeJournalScene, {}};
const zq::SceneEntry kFillingRow{&kFilling, makeJournalScene, {}};
const zq::SceneEntry kDeepRow{&kDeep, makeJournalScene, {}};

class Place : public ::testing::Test {
protected:
    // The journal is global and outlives each test, so every test starts by emptying it.
    void SetUp() override { journal = Journal{}; }

    // Catches standard output only around the making, so log holds what the making printed and
    // nothing of the test's own. The reason for a null place comes back in error.
    std::unique_ptr<MolloPlace> make(const zq::SceneEntry& row, orv::PixelSize size, std::string& error) {
        ::testing::internal::CaptureStdout();
        std::unique_ptr<MolloPlace> place = MolloPlace::make(row, device, nullptr, size, error);
        log = ::testing::internal::GetCapturedStdout();
        return place;
    }

    // A member of the fixture, so it outlives the places, which are locals of the test bodies.
    PlaceDevice device;
    std::string log;
};

TEST_F(Place, EachFailingStepOfTheMakingSaysWhyAndStopsOnlyAStartedScene) {
    struct Case {
        const char* name;
        zq::SceneEntry row;
        // May be null, when the row itself is what fails and the device needs no change.
        std::function<void(PlaceDevice&)> refuse;
        std::string error;
        std::vector<std::string> calls;
    };
    // The scene is started directly after its own making succeeds, before the dither, the depth
    // states and the pictures. Whichever of those fails must therefore stop it and then delete it.
    const std::vector<std::string> started = {"make 64x32 all ones", "start 0", "stop", "deleted"};
    // The numbers given are how many requests the device grants before it refuses. Two depth
    // states given refuses the third. Pictures are asked for in the order scene, final, depth, so
    // one given refuses the final picture and two given refuses the depth of the deep scene.
    const Case cases[] = {
        {"no information", {nullptr, makeJournalScene, {}}, nullptr,
         "the scene's row in the table has nothing to make", {}},
        {"no factory", {&kPlain, nullptr, {}}, nullptr, "the scene's row in the table has nothing to make", {}},
        {"the factory makes nothing", {&kPlain, makeNothing, {}}, nullptr, "the table made nothing for plain", {}},
        {"the scene's own making fails", kPlainRow, [](PlaceDevice&) { journal.makeSucceeds = false; },
         "its shaders or its models could not be made ready (the log says which); they are looked for in the program's "
         "Shaders and Resources folders",
         {"make 64x32 all ones", "deleted"}},
        {"no dither", kPlainRow, [](PlaceDevice& d) { d.refusePipelines = true; },
         "the graphics would not make the picture's last step, its dither (the log says why)", started},
        {"the last depth state refused", kPlainRow, [](PlaceDevice& d) { d.depthStatesGiven = 2; },
         "the graphics refused the depth states (the log says why)", started},
        {"the final picture refused", kPlainRow, [](PlaceDevice& d) { d.targetsGiven = 1; },
         "the graphics refused a picture 64 by 32 (the graphics card's memory may be full: close other programs that "
         "draw, or make the window smaller)",
         started},
        {"the depth picture refused", kDeepRow, [](PlaceDevice& d) { d.targetsGiven = 2; },
         "the graphics refused the scene's depth (the log says why)", started},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both resets come before refuse, since a row may change either the journal or the device;
        // without them one row's refusal would carry over into the next.
        journal = Journal{};
        device = PlaceDevice{};
        if (c.refuse)
            c.refuse(device);
        std::string error;
        EXPECT_EQ(make(c.row, {64, 32}, error), nullptr);
        EXPECT_EQ(error, c.error);
        // The list ends in "deleted" wherever a scene was made, so the scene must already be gone
        // when make returns.
        EXPECT_EQ(journal.calls, c.calls);
    }
}

TEST_F(Place, AMadePlaceLogsItsStepsAndHoldsWhatItMade) {
    std::string error;
    std::unique_ptr<MolloPlace> place = make(kPlainRow, {64, 32}, error);
    ASSERT_NE(place, nullptr) << error;
    // The exact text, so the two lines must come in this order and nothing else may be printed
    // during the making.
    EXPECT_EQ(log, "scene: plain's own making begun\nscene: plain's own making done; the dither next\n");
    // The journal's scene makes no pipeline, so the single one is the place's dither.
    ASSERT_EQ(device.pipelines.size(), 1u);
    EXPECT_EQ(device.pipelines[0].vertex, "zqScreenDitherVertex");
    EXPECT_EQ(device.pipelines[0].fragment, "zqScreenDitherCopy");
    EXPECT_EQ(device.pipelines[0].color, orv::PixelFormat::RGBA16Float);
    EXPECT_FALSE(device.pipelines[0].depth || device.pipelines[0].blend || device.pipelines[0].stencil ||
                 device.pipelines[0].additive);
    EXPECT_EQ(device.pipelines[0].samples, 1u);
    // Each pair is write, then test: depth off, test with write, test only. The place must ask for
    // them in this order.
    const std::vector<std::pair<bool, bool>> states = {{false, false}, {true, true}, {false, true}};
    EXPECT_EQ(device.depthStates, states);
    // The scene picture and the final picture; a scene without depth asks for no third.
    ASSERT_EQ(device.targets.size(), 2u);
    for (const orv::TextureDescription& d : device.targets) {
        EXPECT_EQ(d.width, 64u);
        EXPECT_EQ(d.height, 32u);
        EXPECT_EQ(d.format, orv::PixelFormat::RGBA16Float);
        EXPECT_FALSE(d.tileOnly || d.read || d.kernelWrites);
        // A product of 1 means that each of the four counts is 1, and a count left at 0 makes it
        // 0.
        EXPECT_EQ(d.samples * d.layers * d.mipLevels * d.depth, 1u);
    }
    EXPECT_EQ(place->size, (orv::PixelSize{64, 32}));
    EXPECT_EQ(place->depthPicture, nullptr);
    // Ends the place inside the test, so that its stopping and deleting of the scene can be read
    // from the journal.
    place.reset();
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"make 64x32 all ones", "start 0", "stop", "deleted"}));
}

TEST_F(Place, StepsAreClampedAndSummed) {
    std::string error;
    std::unique_ptr<MolloPlace> place = make(kPlainRow, {64, 32}, error);
    ASSERT_NE(place, nullptr);
    const double inf = std::numeric_limits<double>::infinity();
    // Infinity counts as no step at all, not as a very long one cut to 0.25, and so does NaN. The
    // limit itself, 0.25, passes unchanged.
    const struct {
        double asked, taken;
    } cases[] = {{-1.0, 0.0}, {0.3, 0.25}, {std::nan(""), 0.0}, {inf, 0.0}, {-inf, 0.0}, {0.1, 0.1}, {0.25, 0.25}};
    // After the last row it is 0.25 + 0.1 + 0.25 = 0.6; the other four rows add nothing.
    double sum = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(clampedStep(c.asked), c.taken);
        // The first argument stays at 1.0 through all rows while the time grows, so the place's
        // time comes from the clamped steps alone.
        place->step(1.0, c.asked);
        sum += c.taken;
        EXPECT_DOUBLE_EQ(place->time, sum);
        ASSERT_FALSE(journal.steps.empty());
        EXPECT_DOUBLE_EQ(journal.steps.back(), c.taken);
    }
    EXPECT_EQ(journal.lastStepSize, (orv::PixelSize{64, 32}));
}

TEST_F(Place, AZeroSideMakesNoPicturesAndAddsNoPass) {
    std::string error;
    // A zero side is no failure: the place is made and its scene started, only without pictures.
    std::unique_ptr<MolloPlace> place = make(kPlainRow, {0, 32}, error);
    ASSERT_NE(place, nullptr) << error;
    EXPECT_TRUE(device.targets.empty());
    place->step(0.0, 0.1);
    // Without pictures the scene is told 1 by 1, so it never steps with a zero side here.
    EXPECT_EQ(journal.lastStepSize, (orv::PixelSize{1, 1}));
    PlaceFrame frame;
    // True although nothing was added: having nothing to draw is not an error.
    EXPECT_TRUE(place->add(frame, {0, 0}, error));
    EXPECT_TRUE(frame.passes.empty());
    // The place's size is that of its pictures, so it reads 0 by 0 until there are some, and not
    // the 0 by 32 it was made with.
    EXPECT_EQ(place->size, (orv::PixelSize{0, 0}));

    // Once pictures exist, a zero side keeps them and draws at the earlier size.
    EXPECT_TRUE(place->add(frame, {40, 20}, error));
    // Holding the picture keeps its address in use, so a new picture could not pass for the old
    // one in the comparison below.
    const std::shared_ptr<orv::RenderTarget> kept = place->finalPicture;
    // A fresh frame, as the first already holds the two passes of the draw at 40 by 20.
    PlaceFrame later;
    EXPECT_TRUE(place->add(later, {40, 0}, error));
    EXPECT_EQ(place->finalPicture, kept);
    EXPECT_EQ(place->size, (orv::PixelSize{40, 20}));
    EXPECT_EQ(later.passes.size(), 2u);
}

TEST_F(Place, TheScenePassAndTheDitherPass) {
    struct Case {
        const zq::SceneEntry* row;
        const char* name;
        orv::LoadAction load;
        bool depth;
    };
    // Only the scene that covers every pixel may skip the clear; the others would show what was in
    // the picture before.
    const Case cases[] = {
        {&kPlainRow, "Mollo's scene (plain)", orv::LoadAction::clear, false},
        {&kFillingRow, "Mollo's scene (filling)", orv::LoadAction::dontCare, false},
        {&kDeepRow, "Mollo's scene (deep)", orv::LoadAction::clear, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        journal = Journal{};
        device = PlaceDevice{};
        std::string error;
        std::unique_ptr<MolloPlace> place = make(*c.row, {64, 32}, error);
        ASSERT_NE(place, nullptr) << error;
        PlaceFrame frame;
        ASSERT_TRUE(place->add(frame, {64, 32}, error)) << error;
        ASSERT_EQ(frame.passes.size(), 2u);

        // The scene pass must be the first of the two, since the dither reads the picture it
        // draws.
        const orv::vulkan::PassDescription& scene = frame.passes[0].description;
        EXPECT_EQ(scene.name, c.name);
        ASSERT_EQ(scene.colorAttachments.size(), 1u);
        EXPECT_EQ(scene.colorAttachments[0].target, place->scenePicture.get());
        EXPECT_EQ(scene.colorAttachments[0].load, c.load);
        EXPECT_EQ(scene.colorAttachments[0].store, orv::StoreAction::store);
        EXPECT_EQ(scene.colorAttachments[0].clearColor, (std::array<float, 4>{0.0039f, 0.0075f, 0.0222f, 1.0f}));
        EXPECT_FALSE(scene.colorAttachments[0].readInPlace);
        EXPECT_EQ(scene.colorAttachments[0].resolveTarget, nullptr);
        EXPECT_EQ(scene.stencilTarget, nullptr);
        EXPECT_TRUE(scene.reads.empty());
        if (c.depth) {
            ASSERT_NE(place->depthPicture, nullptr);
            EXPECT_EQ(scene.depthTarget, place->depthPicture.get());
            EXPECT_EQ(scene.depthLoad, orv::LoadAction::clear);
            // The depth is used within this pass only, so it is cleared at the start, not stored
            // at the end, and its picture can be tile-only.
            EXPECT_EQ(scene.depthStore, orv::StoreAction::dontCare);
            EXPECT_EQ(scene.depthClear, 1.0f);
            const orv::TextureDescription& d = place->depthPicture->size();
            EXPECT_EQ(d.format, orv::PixelFormat::Depth32Float);
            EXPECT_TRUE(d.tileOnly);
            EXPECT_EQ(d.width, 64u);
        } else {
            EXPECT_EQ(scene.depthTarget, nullptr);
        }

        const orv::vulkan::PassDescription& dither = frame.passes[1].description;
        EXPECT_EQ(dither.name, "Mollo's dither");
        ASSERT_EQ(dither.colorAttachments.size(), 1u);
        EXPECT_EQ(dither.colorAttachments[0].target, place->finalPicture.get());
        EXPECT_EQ(dither.colorAttachments[0].load, orv::LoadAction::dontCare);
        EXPECT_EQ(dither.colorAttachments[0].store, orv::StoreAction::store);
        EXPECT_EQ(dither.depthTarget, nullptr);
        // The dither pass names the scene picture as something it reads; the scene pass above
        // names nothing.
        EXPECT_EQ(dither.reads, (std::vector<orv::RenderTarget*>{place->scenePicture.get()}));

        // The final draw receives the live encoder, the three depth states in their order and the size.
        orv::vulkan::test::LoggingPassScope encoder;
        // Adding a pass only keeps a function; the scene's drawFinal runs here, when that function
        // is called, so the place must still be alive.
        frame.passes[0].encode(encoder);
        EXPECT_EQ(journal.lastDraw.scope, &encoder);
        EXPECT_EQ(journal.lastDraw.noDepth, place->depthOff);
        EXPECT_EQ(journal.lastDraw.depthTestWrite, place->depthTestWrite);
        EXPECT_EQ(journal.lastDraw.depthTest, place->depthTestOnly);
        // The cast is unchecked and relies on every depth state coming from PlaceDevice.
        const auto* off = static_cast<KeptDepthState*>(journal.lastDraw.noDepth.get());
        const auto* testWrite = static_cast<KeptDepthState*>(journal.lastDraw.depthTestWrite.get());
        const auto* testOnly = static_cast<KeptDepthState*>(journal.lastDraw.depthTest.get());
        EXPECT_TRUE(!off->write && !off->test && testWrite->write && testWrite->test && !testOnly->write &&
                    testOnly->test);
        EXPECT_EQ(journal.lastDraw.size, (orv::PixelSize{64, 32}));

        // The dither: its pipeline, the scene picture at slot 0, one triangle; no uniforms.
        orv::vulkan::test::LoggingPassScope ditherEncoder;
        // The names are asked of the same encoder that writes the log, so the expected lines use
        // its own naming.
        const std::string pipeline = ditherEncoder.name(place->ditherPipeline.get());
        const std::string picture = ditherEncoder.name(&place->scenePicture->readView());
        frame.passes[1].encode(ditherEncoder);
        // The whole log is compared, so any further call, such as one setting uniforms, would fail
        // here.
        EXPECT_EQ(ditherEncoder.log, (std::vector<std::string>{"setPipeline(" + pipeline + ")",
                                                               "setTexture(" + picture + " 0)", "drawTriangles(3 0)"}));
    }
}

TEST_F(Place, ARefusedRemakeKeepsTheOldPicturesAndIsTriedAgain) {
    std::string error;
    std::unique_ptr<MolloPlace> place = make(kPlainRow, {64, 32}, error);
    ASSERT_NE(place, nullptr);
    const std::shared_ptr<orv::RenderTarget> scene = place->scenePicture;
    const std::shared_ptr<orv::RenderTarget> last = place->finalPicture;
    // The count runs from the device's start: two pictures for 64 by 32, then one more for the new
    // size, and the fourth request is refused.
    device.targetsGiven = 3; // the new scene picture, not the final one
    PlaceFrame frame;
    EXPECT_FALSE(place->add(frame, {128, 64}, error));
    EXPECT_EQ(error, "the graphics refused a picture 128 by 64 (the graphics card's memory may be full: close other "
                     "programs that draw, or make the window smaller)");
    EXPECT_TRUE(frame.passes.empty());
    // Both pictures change or neither does. Taking over the new scene picture alone would leave a
    // pair of different sizes.
    EXPECT_EQ(place->scenePicture, scene);
    EXPECT_EQ(place->finalPicture, last);
    EXPECT_EQ(place->size, (orv::PixelSize{64, 32}));

    // The largest size_t, which amounts to no limit.
    device.targetsGiven = static_cast<size_t>(-1);
    EXPECT_TRUE(place->add(frame, {128, 64}, error));
    EXPECT_EQ(place->size, (orv::PixelSize{128, 64}));
    // Refused requests are counted too: two at the making, two in the refused attempt and two in
    // this one.
    EXPECT_EQ(device.targets.size(), 6u);
    // An unchanged size makes no picture.
    PlaceFrame next;
    EXPECT_TRUE(place->add(next, {128, 64}, error));
    EXPECT_EQ(device.targets.size(), 6u);
}

TEST_F(Place, OnlyGpuTimesBetweenZeroAndOneSecondAreKept) {
    std::string error;
    std::unique_ptr<MolloPlace> place = make(kPlainRow, {64, 32}, error);
    ASSERT_NE(place, nullptr);
    const std::shared_ptr<orv::GpuReadings> readings = place->gpuReadings;
    // The rows share one place and depend on their order: 0.004 is kept, the next five readings
    // leave it alone, and 0.999 replaces it. Both ends, 0 and 1, are outside the range.
    const struct {
        double seconds, kept;
    } cases[] = {{0.004, 0.004}, {0.0, 0.004}, {1.0, 0.004}, {-0.5, 0.004}, {2.5, 0.004},
                 {std::nan(""), 0.004}, {0.999, 0.999}};
    PlaceFrame frame;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        ASSERT_TRUE(place->add(frame, {64, 32}, error));
        // Each add hands the frame another function to call with its GPU time; the last one
        // belongs to the add just above.
        frame.timed.back()(c.seconds);
        EXPECT_EQ(readings->lastSeconds, c.kept);
    }
    // A frame completing after the place is gone writes into the readings it shares.
    place.reset();
    // The function must hold the readings themselves and not reach them through the place, which
    // no longer exists.
    frame.timed.back()(0.5);
    EXPECT_EQ(readings->lastSeconds, 0.5);
}

} // namespace
} // namespace zq::win
