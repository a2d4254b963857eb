// The rabbit hole on the processor: seed 0's start, the wraps of `fall` and `depth`, fading and
// kinds, the follower at rest, the camera's guards, the block byte for byte, the view and objects
// the shader reads in its place, the tiles the objects are listed in, making with missing, broken
// or oversized pictures, and the draw's refusals.

#include "render/EncodeScope.h"
#include "scenes/framework/StartSeed.h"
#include "scenes/quellis/models/ModelPictures.h"
#include "scenes/quellis/rabbithole/RabbitHoleScene.h"
#include "tests/scenes/quellis/models/PictureFixtures.h"
#include "tests/support/NullRenderDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Copies four bytes at a byte offset with memcpy, so the tests check the layout the shader reads
// and not the member names. Nothing checks the bounds: the offset must leave four bytes before the
// end of the block.
float at(const zq::RabbitHoleUniforms& block, size_t offset) {
    float v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&block) + offset, 4);
    return v;
}

// The result points into the vector passed in, so that vector must outlive it and stay unchanged.
// A number that is not there gives nullptr, which callers assert on before use.
const zq::FallingObject* numbered(const std::vector<zq::FallingObject>& objects, int number) {
    for (const zq::FallingObject& o : objects)
        if (o.number == number)
            return &o;
    return nullptr;
}

} // namespace

// Objects stand 2 apart along the fall. At 26.2 the lowest is floor(26.2 / 2) = 13, at distance
// 0.2, and number 1 is at 24.2.
TEST(RabbitHole, SeedZeroGathersThirteenObjects) {
    zq::RabbitHoleScene scene;
    scene.reseed(0);
    EXPECT_DOUBLE_EQ(scene.fall, 26.2);
    EXPECT_DOUBLE_EQ(scene.spinAngle, 4.3633);
    const auto objects = scene.gatherObjects();
    ASSERT_EQ(objects.size(), 13u);
    for (int number = 1; number <= 13; ++number) {
        const zq::FallingObject* o = numbered(objects, number);
        ASSERT_NE(o, nullptr) << number;
        EXPECT_NEAR(o->distance, 26.2f - 2.0f * float(number), 1e-5f) << number;
    }
    // Number 0 would be at distance 26.2, just past the 26 at which gathering stops.
    EXPECT_EQ(numbered(objects, 0), nullptr);
    // Nearest the eye first.
    const zq::Vec3 eye = scene.camera().eye;
    // Squared distances keep the same order as distances. Starting at 0 lets the first object
    // through, and GE allows ties.
    float last = 0.0f;
    for (const zq::FallingObject& o : objects) {
        const float dx = o.position.x - eye.x, dy = o.position.y - eye.y, dz = o.position.z - eye.z;
        const float d2 = dx * dx + dy * dy + dz * dz;
        EXPECT_GE(d2, last);
        last = d2;
    }
}

// The same seed must give the same start, and the draws must lie inside the periods that `depth`
// (112) and `fall` (120) wrap at.
TEST(RabbitHole, OtherSeedsDrawTheirStart) {
    zq::RabbitHoleScene a, b;
    a.reseed(7);
    b.reseed(7);
    EXPECT_EQ(a.depth, b.depth);
    EXPECT_EQ(a.driftPhase, b.driftPhase);
    EXPECT_GE(a.depth, 0.0);
    EXPECT_LT(a.depth, 112.0);
    EXPECT_LT(a.fall, 120.0);
    b.reseed(8);
    EXPECT_NE(a.fall, b.fall);
}

// The wrap at 120 is a whole round of 60 objects spaced 2 apart, so an object must keep its number
// across it. Before, 119.99 - 2 * 59 = 1.99. After, the same object has index -1, and 0.01 + 2 =
// 2.01.
TEST(RabbitHole, FallWrapKeepsNumbersAndDistances) {
    zq::RabbitHoleScene scene;
    scene.reseed(0);
    // `fall` is set directly, not advanced, so nothing else moves between the two gatherings.
    scene.fall = 119.99;
    const auto before = scene.gatherObjects();
    scene.fall = 0.01;
    const auto after = scene.gatherObjects();
    const zq::FallingObject* o59before = numbered(before, 59);
    const zq::FallingObject* o59after = numbered(after, 59);
    ASSERT_NE(o59before, nullptr);
    ASSERT_NE(o59after, nullptr);
    EXPECT_NEAR(o59before->distance, 1.99f, 1e-4f);
    EXPECT_NEAR(o59after->distance, 2.01f, 1e-4f);
    // Below 0, i modulo 60 stays in 0 to 59.
    for (const zq::FallingObject& o : after) {
        EXPECT_GE(o.number, 0);
        EXPECT_LT(o.number, 60);
    }
}

// The eye's height is minus `depth`, so when `depth` wraps the eye jumps up by nearly 112. Objects
// are placed relative to the eye and must jump with it, or they would leap in the picture.
TEST(RabbitHole, DepthWrapMovesTheEyeAndObjectsTogether) {
    zq::RabbitHoleScene scene;
    scene.reseed(0);
    scene.depth = 111.999;
    const auto before = scene.gatherObjects();
    const zq::Vec3 eyeBefore = scene.camera().eye;
    // At speed 1 the step in depth equals the time: 111.999 + 0.002 passes 112 and wraps to 0.001.
    // `fall` goes from 26.2 to 26.202, so no object enters or leaves and each earlier number can
    // be found again.
    scene.parameters.values[zq::RabbitHoleScene::Speed] = 1.0f;
    scene.advance(0.002);
    EXPECT_NEAR(scene.depth, 0.001, 1e-9);
    const zq::Vec3 eyeAfter = scene.camera().eye;
    EXPECT_NEAR(eyeAfter.y - eyeBefore.y, 111.998f, 1e-3f);
    const auto after = scene.gatherObjects();
    for (const zq::FallingObject& o : before) {
        const zq::FallingObject* same = numbered(after, o.number);
        ASSERT_NE(same, nullptr);
        // Seen from the eye an object may rise only by the 0.002 fallen. The tolerance leaves room
        // for its small wobble and for float rounding at heights near 112.
        EXPECT_NEAR(same->position.y - eyeAfter.y, o.position.y - eyeBefore.y + 0.002f, 1e-3f);
    }
}

TEST(RabbitHole, FadeAndKinds) {
    zq::RabbitHoleScene scene;
    scene.reseed(0);
    scene.fall = 20.0; // distances 0, 2, 4, ...: objects 10 down to 0 and 59 down to 57
    const auto objects = scene.gatherObjects();
    // The fade is a smoothstep over the first 4 units of distance. Number 9 is at 2, halfway,
    // which gives 0.25 * (3 - 1) = 0.5; number 8 is at 4 and fully shown.
    const std::map<int, float> fades = {{10, 0.0f}, {9, 0.5f}, {8, 1.0f}, {1, 1.0f}};
    for (const auto& [number, fade] : fades) {
        const zq::FallingObject* o = numbered(objects, number);
        ASSERT_NE(o, nullptr);
        EXPECT_FLOAT_EQ(o->fade, fade) << number;
    }
    // The kind depends on the last digit of the number alone. Since 60 is a multiple of 10, the
    // pattern carries on unbroken from 59 to 0.
    const int kinds[10] = {0, 1, 7, 3, 0, 2, 5, 4, 0, 6};
    for (const zq::FallingObject& o : objects)
        EXPECT_EQ(o.kind, kinds[o.number % 10]) << o.number;
}

TEST(RabbitHole, FollowerRestsWithoutSound) {
    zq::RabbitHoleScene scene;
    scene.reseed(3);
    // Ten seconds of frames without a spectrum, long enough for any drift away from rest to show.
    for (int i = 0; i < 600; ++i)
        scene.step(orv::FrameInput{.dt = 1.0 / 60.0});
    for (float g : scene.follower.glows)
        EXPECT_EQ(g, 0.0f);
    for (float b : scene.follower.bands)
        EXPECT_EQ(b, 0.0f);
    // The tilt rests at its middle, 0.5, not at 0 like the glows and bands.
    EXPECT_EQ(scene.follower.tilt, 0.5f);
    const auto block = scene.fillUniforms(64.0f, 64.0f);
    // The six floats between the count at 68 and the glint at 96 must be zero in silence.
    for (size_t offset = 72; offset < 96; offset += 4)
        EXPECT_EQ(at(block, offset), 0.0f);
}

TEST(RabbitHole, HeardSoundLightsTheGlows) {
    zq::RabbitHoleScene scene;
    scene.reseed(0);
    std::vector<float> spectrum(64, 0.0f);
    // Bins 20 to 29 all fall in the second quarter of 64 bins, 16 to 31. Ten of its sixteen bins
    // hold 0.6, so that quarter's mean is 0.375.
    for (size_t j = 20; j < 30; ++j)
        spectrum[j] = 0.6f;
    // Two seconds of the same sound give the follower time to rise. Only the sum of the glows is
    // checked, so the test does not fix how they share the sound.
    for (int i = 0; i < 120; ++i)
        scene.step(orv::FrameInput{.spectrum = spectrum, .dt = 1.0 / 60.0});
    float total = 0.0f;
    for (float g : scene.follower.glows)
        total += g;
    EXPECT_GT(total, 0.05f);
    const zq::SpectrumSummary s = zq::summarizeSpectrum(spectrum);
    EXPECT_TRUE(s.present);
    EXPECT_FLOAT_EQ(s.quarters[1], 0.6f * 10.0f / 16.0f);
    EXPECT_FALSE(zq::summarizeSpectrum({}).present);
    // NaN and negative bins count as 0 but still count in the length: (0 + 0 + 1) / 3.
    const float odd[] = {std::numeric_limits<float>::quiet_NaN(), -1.0f, 1.0f};
    EXPECT_FLOAT_EQ(zq::summarizeSpectrum(odd).mean, 1.0f / 3.0f);
}

TEST(RabbitHole, CameraGuardsItsParameters) {
    struct Case {
        float down, sway, pitch;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Down in degrees and the pitch it must give: NaN falls back to 70, 50 is held to 60, 90 is
    // held to about 82, and 70 passes unchanged. Stopping short of 90 keeps the view from pointing
    // straight down, where the right vector would have no direction.
    const Case cases[] = {
        {nan, 0.0f, -70.0f * 3.14159265f / 180.0f},
        {50.0f, 0.0f, -1.0471976f},
        {90.0f, 0.0f, -1.43117f},
        {70.0f, 0.0f, -70.0f * 3.14159265f / 180.0f},
    };
    for (const Case& c : cases) {
        zq::RabbitHoleScene scene;
        scene.reseed(0);
        // Seed 0 starts this phase at 0, where its sine is 0 and sway would have no effect
        // whatever its size. At 1 the sine is about 0.84, so a Sway of 0 has something to cancel.
        scene.swayPhaseA = 1.0;
        scene.parameters.values[zq::RabbitHoleScene::Down] = c.down;
        scene.parameters.values[zq::RabbitHoleScene::Sway] = c.sway;
        // The forward vector has unit length and its y is the sine of the pitch, so asin gives the
        // pitch back.
        EXPECT_NEAR(std::asin(scene.camera().forward.y), c.pitch, 1e-5f) << c.down;
    }
    // Sway that is not finite counts as 70, held to 1.
    zq::RabbitHoleScene a, b;
    a.reseed(0);
    b.reseed(0);
    a.swayPhaseA = b.swayPhaseA = 1.0;
    a.parameters.values[zq::RabbitHoleScene::Sway] = nan;
    b.parameters.values[zq::RabbitHoleScene::Sway] = 1.0f;
    // Exact equality holds because both cameras must reach the same clamped sway and then do the
    // same arithmetic.
    EXPECT_EQ(a.camera().forward.y, b.camera().forward.y);
    const zq::RabbitHoleCamera cam = a.camera();
    EXPECT_NEAR(cam.right.y, 0.0f, 1e-6f);
    // With right.y at 0, x and z alone make up the dot product, so this shows that right is level
    // and square to forward.
    EXPECT_NEAR(cam.right.x * cam.forward.x + cam.right.z * cam.forward.z, 0.0f, 1e-6f);
}

TEST(RabbitHole, BlockByteForByte) {
    zq::RabbitHoleScene scene;
    scene.reseed(0);
    // 0.25 and 0.75 are exact in binary, so they survive the narrowing from double to float and
    // can be compared with EXPECT_EQ.
    scene.driftPhase = 0.25;
    scene.glintPhase = 0.75;
    const auto block = scene.fillUniforms(1280.0f, 720.0f);
    const auto objects = scene.gatherObjects();
    const zq::RabbitHoleCamera cam = scene.camera();
    EXPECT_EQ(at(block, 0), 1280.0f);
    EXPECT_EQ(at(block, 4), 720.0f);
    // Vectors are three packed floats with no padding: eye at 8, forward at 24, right at 36, up at
    // 48. For the last three one component is enough to pin the offset, as with right.y at 36 + 4
    // = 40.
    EXPECT_EQ(at(block, 8), cam.eye.x);
    EXPECT_EQ(at(block, 12), cam.eye.y);
    EXPECT_EQ(at(block, 16), cam.eye.z);
    EXPECT_EQ(at(block, 20), 0.6249f);
    EXPECT_EQ(at(block, 24), cam.forward.x);
    EXPECT_EQ(at(block, 40), cam.right.y);
    EXPECT_EQ(at(block, 56), cam.up.z);
    EXPECT_EQ(at(block, 60), 0.25f);
    EXPECT_EQ(at(block, 64), 50.0f);
    EXPECT_EQ(at(block, 68), 13.0f);
    EXPECT_EQ(at(block, 96), 0.75f);
    // The bits are compared because -0.0 equals 0.0 as a float but has a different pattern.
    EXPECT_EQ(std::bit_cast<uint32_t>(at(block, 116)), 0u);
    for (size_t k = 0; k < objects.size(); ++k) {
        // The header takes 120 bytes and each object 80, so object 2 starts at 280. Fourteen slots
        // end at 1240.
        const size_t base = 120 + 80 * k;
        const zq::FallingObject& o = objects[k];
        EXPECT_EQ(at(block, base + 0), float(o.kind));
        // The seed is made from the object's number, so it stays with the object as it moves
        // through the sorted list. Number 13 gives 492, which a float holds exactly.
        EXPECT_EQ(at(block, base + 4), 37.0f * float(o.number) + 11.0f);
        EXPECT_EQ(at(block, base + 8), o.fade);
        EXPECT_EQ(at(block, base + 12), 1.0f);
        EXPECT_EQ(at(block, base + 16), o.position.x);
        EXPECT_EQ(at(block, base + 24), o.position.z);
        // Each three-float vector leaves a fourth float free. The params fill those after the
        // position and the first two basis rows, and the one after the last row stays zero.
        EXPECT_EQ(at(block, base + 28), o.params[0]);
        EXPECT_EQ(at(block, base + 32), o.basis[0].x);
        EXPECT_EQ(at(block, base + 44), o.params[1]);
        EXPECT_EQ(at(block, base + 52), o.basis[1].y);
        EXPECT_EQ(at(block, base + 60), o.params[2]);
        EXPECT_EQ(at(block, base + 72), o.basis[2].z);
        EXPECT_EQ(std::bit_cast<uint32_t>(at(block, base + 76)), 0u);
    }
    // The fourteenth entry is past the count: all zero.
    for (size_t offset = 120 + 80 * 13; offset < 1240; offset += 4)
        EXPECT_EQ(std::bit_cast<uint32_t>(at(block, offset)), 0u) << offset;
}

// The shader reads the block only through the view and the objects placed: they must say what the
// block says, to the packing's precision, whatever the seed, the time, the size and the sound.
TEST(RabbitHole, ViewAndPlacedObjectsRestateTheBlock) {
    struct Case {
        uint32_t seed;
        double seconds;
        float width, height;
        bool heard;
    };
    const Case cases[] = {{0, 0.0, 640.0f, 360.0f, false}, {7, 5.0, 1920.0f, 1080.0f, true},
                          {11, 40.0, 333.0f, 500.0f, false}};
    // Unpacks one signed 16-bit half of a word, half 0 being the low one. 32767 stands for 1, and
    // the clamp brings -32768, which would come out slightly below -1, back to -1.
    const auto pair = [](uint32_t word, int half) {
        return std::max(float(int16_t(uint16_t(word >> (16 * half)))) / 32767.0f, -1.0f);
    };
    for (const Case& c : cases) {
        zq::RabbitHoleScene scene;
        scene.reseed(c.seed);
        for (double t = 0.0; t < c.seconds; t += 0.25)
            scene.advance(0.25);
        // Set after the advancing so that nothing changes them before the frame is made. They add
        // up to 1, the single glow the view must then carry.
        if (c.heard)
            scene.follower.glows = {0.1f, 0.2f, 0.0f, 0.4f, 0.05f, 0.25f};
        const zq::RabbitHoleFrame frame = scene.frame(c.width, c.height);
        const zq::RabbitHoleUniforms& u = frame.block;
        const zq::RabbitHoleView& view = frame.view;
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(view.forward[j], u.forward[j]);
            EXPECT_EQ(view.eye[j], u.eye[j]);
        }
        // The picture's height spans 2 * 0.6249 at unit distance, so this is one pixel's share:
        // about 0.00347 at 360 rows.
        EXPECT_FLOAT_EQ(view.pixel, 2.0f * 0.6249f / c.height);
        EXPECT_EQ(view.reach, 50.0f);
        EXPECT_EQ(view.half[0], 0.5f * c.width);
        EXPECT_EQ(view.half[1], 0.5f * c.height);
        EXPECT_FLOAT_EQ(view.glow, c.heard ? 1.0f : 0.0f);
        EXPECT_EQ(view.glint, u.glint);
        const int count = int(u.count);
        ASSERT_GT(count, 0);
        for (int k = 0; k < 14; ++k) {
            const zq::RabbitHolePlaced& placed = frame.placed[k];
            if (k >= count) {
                // Slots past the count must be zero in every byte, so nothing from another object
                // is left for the shader to read.
                const zq::RabbitHolePlaced zero{};
                EXPECT_EQ(std::memcmp(&placed, &zero, sizeof zero), 0) << k;
                continue;
            }
            const zq::RabbitHoleObject& o = u.objects[k];
            // Positions are stored relative to the eye. The subtraction is the same one in single
            // floats, so the match must be exact.
            for (int j = 0; j < 3; ++j)
                EXPECT_EQ(placed.toObject[j], o.position[j] - u.eye[j]) << k;
            // `look` packs the kind in bits 0 to 2, the number in bits 3 to 8 (up to 63, enough
            // for 59) and the fade in the top 16 bits. The seed is not stored, as it follows from
            // the number.
            EXPECT_EQ(float(placed.look & 7u), o.kind) << k;
            EXPECT_EQ(37.0f * float((placed.look >> 3) & 63u) + 11.0f, o.seed) << k;
            // Rounding to one of 65535 steps is off by at most about 7.6e-6, inside the tolerance.
            EXPECT_NEAR(float(placed.look >> 16) / 65535.0f, o.fade, 1e-5f) << k;
            // Three words hold the first two basis rows, row0.x and row0.y in the first, row0.z
            // and row1.x in the second. The third row is not carried, since it is the cross
            // product of these two.
            const float rows[6] = {pair(placed.rows[0], 0), pair(placed.rows[0], 1), pair(placed.rows[1], 0),
                                   pair(placed.rows[1], 1), pair(placed.rows[2], 0), pair(placed.rows[2], 1)};
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(rows[j], o.row0[j], 2e-5f) << k;
                EXPECT_NEAR(rows[3 + j], o.row1[j], 2e-5f) << k;
            }
            // A book turns its covers and page by params 0, pi - params 1 and params 2 (the first
            // and last the other way); the rings by their params; nothing else turns.
            const float params[3] = {o.param0, o.param1, o.param2};
            for (int j = 0; j < 3; ++j) {
                // Kinds that do not turn use angle 0, so their pairs must hold cosine 1 and sine
                // 0. A book with param0 at 0.25 has the angle -0.25, stored as about 0.969 and
                // -0.247.
                const float angle = o.kind == 0.0f   ? (j == 1 ? params[j] - 3.14159265f : -params[j])
                                    : o.kind == 7.0f ? params[j]
                                                     : 0.0f;
                EXPECT_NEAR(pair(placed.turns[j], 0), std::cos(angle), 2e-5f) << k << " " << j;
                EXPECT_NEAR(pair(placed.turns[j], 1), std::sin(angle), 2e-5f) << k << " " << j;
            }
        }
    }
}

namespace {

// The radius of the ball about an object's centre that the shader marches in, read from the shader:
// its `bound`, a multiple of its `kScale`.
float shaderBall() {
    // An unreadable file leaves the text empty, so both numbers come back as 0 and the caller's
    // check on the ball stops the test.
    std::ifstream file(MOLLO_RABBIT_HOLE_SHADER);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Takes the first place where the exact text stands and reads the number after it. strtof
    // stops at the first character that is not part of a number, so a product yields its leading
    // factor. Respacing or renaming these constants in the shader gives 0.
    const auto number = [&text](const std::string& before) {
        const size_t at = text.find(before);
        return at == std::string::npos ? 0.0f : std::strtof(text.c_str() + at + before.size(), nullptr);
    };
    return number("const float bound = ") * number("const float kScale = ");
}

} // namespace

// The shader looks at an object only where the tiles list it: every pixel whose ray meets an
// object's bounding ball (as the shader tests it) must lie in a tile that lists the object, near
// objects that cover much of the picture and far ones alike, while the far ones leave most tiles
// alone.
TEST(RabbitHole, TilesListEveryObjectWhereItsBallMayShow) {
    const float ball = shaderBall();
    ASSERT_GT(ball, 0.1f) << "the shader's bound and kScale";
    struct Case {
        uint32_t seed;
        double seconds;
        float width, height;
    };
    const Case cases[] = {{0, 0.0, 640.0f, 360.0f}, {0, 2.0, 1280.0f, 720.0f}, {7, 5.0, 640.0f, 360.0f},
                          {8, 20.0, 333.0f, 500.0f}, {11, 40.0, 640.0f, 360.0f}};
    for (const Case& c : cases) {
        zq::RabbitHoleScene scene;
        scene.reseed(c.seed);
        for (double t = 0.0; t < c.seconds; t += 0.25)
            scene.advance(0.25);
        const zq::RabbitHoleFrame frame = scene.frame(c.width, c.height);
        const zq::RabbitHoleUniforms& u = frame.block;
        const auto v3 = [](const float* f) { return zq::Vec3{f[0], f[1], f[2]}; };
        const zq::Vec3 eye = v3(u.eye), forward = v3(u.forward), right = v3(u.right), up = v3(u.up);
        const int count = int(u.count);
        ASSERT_GT(count, 0);
        int marks = 0;
        for (uint32_t mask : frame.tiles.masks)
            marks += std::popcount(mask);
        // Listing every object in every tile would satisfy the check below, so at least half of
        // all object and tile pairs must be left out.
        EXPECT_LT(marks, count * zq::ScreenTiles::kColumns * zq::ScreenTiles::kRows / 2) << c.seed;
        int met = 0;
        // Every second pixel each way is tried, at its centre, which keeps the run short.
        for (float y = 0.5f; y < c.height; y += 2.0f) {
            for (float x = 0.5f; x < c.width; x += 2.0f) {
                // Both axes are divided by the height, so pixels stay square at any shape of
                // picture. The left edge of 640 by 360 gives about -1.109. y is negated because
                // rows count downwards.
                const float px = (x - 0.5f * c.width) / c.height * 2.0f * u.focal;
                const float py = -(y - 0.5f * c.height) / c.height * 2.0f * u.focal;
                zq::Vec3 ray{forward.x + px * right.x + py * up.x, forward.y + px * right.y + py * up.y,
                             forward.z + px * right.z + py * up.z};
                const float length = std::sqrt(ray.x * ray.x + ray.y * ray.y + ray.z * ray.z);
                // `along` and `miss` below are distances only if the ray has unit length.
                ray = {ray.x / length, ray.y / length, ray.z / length};
                // The min keeps the index inside the grid should rounding carry the last pixel up
                // to the column count.
                const int column = std::min(int(x * zq::ScreenTiles::kColumns / c.width), zq::ScreenTiles::kColumns - 1);
                const int row = std::min(int(y * zq::ScreenTiles::kRows / c.height), zq::ScreenTiles::kRows - 1);
                const uint32_t listed = frame.tiles.masks[row * zq::ScreenTiles::kColumns + column];
                for (int k = 0; k < count; ++k) {
                    const zq::Vec3 to{u.objects[k].position[0] - eye.x, u.objects[k].position[1] - eye.y,
                                      u.objects[k].position[2] - eye.z};
                    const float along = to.x * ray.x + to.y * ray.y + to.z * ray.z;
                    // The squared distance from the ball's centre to the ray's line, by
                    // Pythagoras: the squared distance to the eye less the squared part along the
                    // ray.
                    const float miss = to.x * to.x + to.y * to.y + to.z * to.z - along * along;
                    // Skipped when the line passes outside the ball or the ball lies wholly behind
                    // the eye. A ball around the eye still counts.
                    if (miss > ball * ball || along + ball < 0.0f)
                        continue;
                    ++met;
                    // Bit k stands for the object's place in the sorted block, not for its number.
                    // The assert ends the test at the first miss, which spares a message for each
                    // of thousands of pixels.
                    ASSERT_NE(listed & (1u << k), 0u)
                        << "seed " << c.seed << " object " << k << " at pixel " << x << ", " << y;
                }
            }
        }
        // Without a single hit the loop above would have proved nothing.
        EXPECT_GT(met, 0) << c.seed;
    }
}

namespace {

using zq::test::FolderBundle;

// Gives every pipeline asked for unless told to refuse, and a texture for every picture, keeping
// what was asked.
class PictureDevice final : public mollo::test::NullRenderDevice<> {
public:
    // The name is copied into a string, since the view passed in need not outlive the call.
    struct Asked {
        std::string fragment;
        bool hasDepth;
    };
    std::vector<Asked> pipelines;
    std::vector<uint64_t> rowBytes;
    bool refusePipelines = false;

    std::shared_ptr<orv::Pipeline> createPipeline(std::string_view, std::string_view fragment, orv::PixelFormat,
                                                  bool hasDepth, bool, bool, bool, uint32_t) override {
        // The request is noted before the refusal is decided, so a refused pipeline still counts
        // as asked for.
        pipelines.push_back({std::string(fragment), hasDepth});
        struct Made final : orv::Pipeline {};
        return refusePipelines ? nullptr : std::make_shared<Made>();
    }
    std::shared_ptr<orv::Texture> createTexture(const orv::TextureDescription& d, const void*,
                                                uint64_t rows) override {
        rowBytes.push_back(rows);
        return std::make_shared<zq::test::KeptPicture>(d);
    }
};

// A temporary folder that lives as long as this object. Its path joins the process id and the
// running test's name, so test processes side by side do not collide. It can be made only inside a
// running test.
struct Folder {
    Folder() {
        path = fs::temp_directory_path() / ("rabbithole-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run may have left under the same name, which could otherwise pass
        // for a picture that should be missing.
        fs::remove_all(path);
        fs::create_directories(path / "quellis");
    }
    ~Folder() { fs::remove_all(path); }
    void write(const char* name, const std::string& bytes) {
        std::ofstream(path / "quellis" / name, std::ios::binary) << bytes;
    }
    fs::path path;
};

} // namespace

TEST(RabbitHole, MakeTriesEveryPicture) {
    struct Case {
        const char* what;
        bool refusePipeline;
        const char* dial; // nullptr: missing
        bool made;
    };
    const Case cases[] = {
        {"all there", false, "ok", true},
        {"pipeline refused", true, "ok", false},
        {"dial missing", false, nullptr, false},
        {"dial undecodable", false, "not a picture", false},
    };
    for (const Case& c : cases) {
        // Made afresh for each case under the same path; the destructor empties it in between, so
        // one case's dial cannot reach the next.
        Folder folder;
        folder.write("rabbit-label.png", "ok");
        folder.write("rabbit-tags.png", "ok");
        if (c.dial)
            folder.write("rabbit-dial.png", c.dial);
        FolderBundle bundle(folder.path);
        PictureDevice device;
        device.refusePipelines = c.refusePipeline;
        zq::RabbitHoleScene scene;
        EXPECT_EQ(scene.make({.device = &device, .bundle = &bundle}), c.made) << c.what;
        // A failure must not cut the work short: all three pictures are decoded even when the
        // pipeline is refused, and the undecodable dial counts as tried. Only a missing file
        // lowers the count, to 2.
        EXPECT_EQ(bundle.decoded, c.dial ? 3 : 2) << c.what;
        ASSERT_EQ(device.pipelines.size(), 1u);
        EXPECT_EQ(device.pipelines[0].fragment, "zqRabbitHoleFragment");
        EXPECT_TRUE(device.pipelines[0].hasDepth);
        for (uint64_t rows : device.rowBytes)
            EXPECT_EQ(rows, 16u);
        // The label stays loaded even where making fails because of something else.
        EXPECT_EQ(bool(scene.label), true) << c.what;
        EXPECT_EQ(bool(scene.dial), c.dial && std::string(c.dial) == "ok") << c.what;
    }
    zq::RabbitHoleScene scene;
    PictureDevice device;
    // Without a bundle, or without a device as well, making must return false and not crash.
    EXPECT_FALSE(scene.make({.device = &device}));
    EXPECT_FALSE(scene.make({}));
}

TEST(RabbitHole, PictureOverTheCapIsNotRead) {
    Folder folder;
    {
        std::ofstream out(folder.path / "quellis" / "big.png", std::ios::binary);
        // Seeking to the cap and writing one byte makes the file exactly one byte too long without
        // filling the disk. The inner scope closes the stream, so the full size is on disk before
        // the load.
        out.seekp(std::streamoff(zq::kLargestScenePictureFile));
        out.put('x'); // one byte over, sparse
    }
    folder.write("fits.png", "ok");
    FolderBundle bundle(folder.path);
    PictureDevice device;
    const orv::EffectSetup setup{.device = &device, .bundle = &bundle};
    EXPECT_EQ(zq::loadQuellisPicture(setup, "big.png"), nullptr);
    // Nothing was decoded, so the size alone turned the picture away.
    EXPECT_EQ(bundle.decoded, 0);
    // The small file in the same folder loads, which shows that the refusal above was not due to
    // the path or the setup.
    EXPECT_NE(zq::loadQuellisPicture(setup, "fits.png"), nullptr);
}
