// The barrier rules without the graphics: sequences of declared uses against a picture's or a
// buffer's last use, with the barriers and lines each use must give, and the words of the lines.

#include "render/vulkan/context/Capabilities.h"
#include "render/vulkan/frames/Barriers.h"
#include "render/vulkan/frames/TrackedBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace orv::vulkan::detail;

// Single-stage masks that serve both as declared uses and as expected results. They are or-ed
// where one barrier must wait for several stages, as in kVertex | kFragment | kCompute for the
// last buffer step.
constexpr uint64_t kColourOut = VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
constexpr uint64_t kFragment = VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT;
constexpr uint64_t kVertex = VK_PIPELINE_STAGE_2_VERTEX_SHADER_BIT;
constexpr uint64_t kCompute = VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
constexpr uint64_t kCopy = VK_PIPELINE_STAGE_2_COPY_BIT;

// The handle is a made-up number, which is enough because planning runs here without a device; it
// must never reach a real Vulkan call. Tracking keeps its defaults, which the first step below
// reads as layout UNDEFINED with nothing to wait for.
Picture fakePicture(const char* name) {
    Picture p;
    p.image = reinterpret_cast<VkImage>(uintptr_t{0x1000});
    p.aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    p.name = name;
    return p;
}

// Gives the planner a buffer to name without any memory behind it. The handle is made up too, and
// is only compared with the one that comes back in the barrier.
struct FakeBuffer : TrackedBuffer {
    VkBuffer handle = reinterpret_cast<VkBuffer>(uintptr_t{0x2000});
    VkBuffer vkBuffer() const override { return handle; }
};

// One declared use and what it must give. srcAccess keeps its default of 0 where no barrier is
// expected, and where the barrier has no earlier write to make available: a first use, or a wait
// for readers only.
struct PictureStep {
    VkImageLayout layout;
    uint64_t stages;
    uint64_t access;
    bool discard;
    const char* text; // the one line expected, or null for no barrier
    uint64_t srcAccess = 0;
};

// One picture goes through all the steps, so their order matters: each expected line depends on
// the tracking the steps before it left behind. The last step shows this best. It waits for vertex
// and fragment shaders because both reads since the last write were remembered, and it starts from
// UNDEFINED because its discard flag gives up the old contents.
TEST(BarrierRules, PictureUsesInSequence) {
    const PictureStep steps[] = {
        // Drawn into first: from nothing, but the layout changes.
        {VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, kColourOut, VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, false,
         "pass: 'p' UNDEFINED -> ATTACHMENT_OPTIMAL, after nothing, before colour output"},
        // Drawn into again in the same layout: a write after the write.
        {VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, kColourOut, VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, false,
         "pass: 'p' ATTACHMENT_OPTIMAL -> ATTACHMENT_OPTIMAL, after colour output, before colour output",
         VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT},
        // Sampled after the write: one barrier from the write ...
        {VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL, kFragment, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, false,
         "pass: 'p' ATTACHMENT_OPTIMAL -> READ_ONLY_OPTIMAL, after colour output, before fragment shaders",
         VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT},
        // ... and none for the next piece that only samples it.
        {VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL, kFragment, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, false, nullptr},
        // A read by a new stage in the same layout waits for the change of layout, with no access.
        {VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL, kVertex, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, false,
         "pass: 'p' READ_ONLY_OPTIMAL -> READ_ONLY_OPTIMAL, after fragment shaders, before vertex shaders"},
        // Written by a copy: waits for every reader, no source access.
        {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, kCopy, VK_ACCESS_2_TRANSFER_WRITE_BIT, true,
         "pass: 'p' UNDEFINED -> TRANSFER_DST_OPTIMAL, after vertex shaders and fragment shaders, before copies"},
    };
    // Made once, outside the loop, since a fresh picture for each step would start from UNDEFINED
    // again and lose the writes and reads to wait for.
    Picture p = fakePicture("p");
    for (const PictureStep& step : steps) {
        SCOPED_TRACE(step.text ? step.text : "(no barrier)");
        // Planning does two things: it returns the barriers and moves the picture's tracking on to
        // this use. Calling it twice for one step would therefore compare the use with itself.
        const BarrierBatch batch = planBarriers({{&p, step.layout, step.stages, step.access, step.discard}}, {}, "pass");
        // A step without text wants neither a barrier nor a line, and must leave here because the
        // checks below read element 0.
        if (!step.text) {
            EXPECT_TRUE(batch.empty());
            EXPECT_TRUE(batch.texts.empty());
            continue;
        }
        ASSERT_EQ(batch.images.size(), 1u);
        ASSERT_EQ(batch.texts.size(), 1u);
        EXPECT_EQ(batch.texts[0], step.text);
        // Only a write has to be made available to what follows. Waiting for readers needs their
        // stages alone, so the mask is 0 there.
        EXPECT_EQ(batch.images[0].srcAccessMask, step.srcAccess);
        EXPECT_EQ(batch.images[0].dstStageMask, step.stages);
        // Tracking holds one layout for the whole picture, so a barrier must move all levels and
        // layers together; a narrower range would leave some of them in another layout than the
        // one recorded.
        EXPECT_EQ(batch.images[0].subresourceRange.levelCount, VK_REMAINING_MIP_LEVELS);
        EXPECT_EQ(batch.images[0].subresourceRange.layerCount, VK_REMAINING_ARRAY_LAYERS);
        EXPECT_EQ(batch.images[0].srcQueueFamilyIndex, VK_QUEUE_FAMILY_IGNORED);
    }
    // The copy's write replaces the history before it. The read stages are back to 0, so the next
    // use waits for the copy and not again for the vertex and fragment shaders.
    EXPECT_EQ(p.tracking.layout, uint32_t{VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL});
    EXPECT_EQ(p.tracking.writeStages, kCopy);
    EXPECT_EQ(p.tracking.writeAccess, uint64_t{VK_ACCESS_2_TRANSFER_WRITE_BIT});
    EXPECT_EQ(p.tracking.readStages, 0u);
}

// The layout already matches and nothing is tracked before the use, so neither a change of layout
// nor a wait calls for a barrier. The discard flag alone does, because only an old layout of
// UNDEFINED tells the driver that the contents may be dropped. The second half repeats the
// situation without the flag and gets none.
TEST(BarrierRules, DiscardInTheLayoutItHasStillComesFromUndefined) {
    Picture p = fakePicture("kept");
    // Only the layout is set by hand; the write and read stages stay 0, which is what the line
    // words as "after nothing".
    p.tracking.layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL; // nothing used it since
    const BarrierBatch batch = planBarriers(
        {{&p, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, kCopy, VK_ACCESS_2_TRANSFER_READ_BIT, true}}, {}, "clear");
    ASSERT_EQ(batch.images.size(), 1u);
    EXPECT_EQ(batch.images[0].oldLayout, VK_IMAGE_LAYOUT_UNDEFINED);
    EXPECT_EQ(batch.images[0].newLayout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    EXPECT_EQ(batch.images[0].srcStageMask, 0u);
    EXPECT_EQ(batch.images[0].srcAccessMask, 0u);
    EXPECT_EQ(batch.texts[0], "clear: 'kept' UNDEFINED -> TRANSFER_DST_OPTIMAL, after nothing, before copies");

    // Keeping the contents in the same layout with nothing before: no barrier at all.
    Picture q = fakePicture("q");
    q.tracking.layout = VK_IMAGE_LAYOUT_GENERAL;
    EXPECT_TRUE(planBarriers({{&q, VK_IMAGE_LAYOUT_GENERAL, kCompute, VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT, false}},
                             {}, "k")
                    .empty());
    // A use without a barrier is still recorded. If this write were forgotten, the next use of the
    // picture would not wait for it.
    EXPECT_EQ(q.tracking.writeStages, kCompute);
}

// A buffer has no layout, so its barriers come only from a write before a read or write, or a read
// before a write. As with the picture, one buffer carries its tracking through all the steps.
TEST(BarrierRules, BufferReadThenWrittenWaitsForItsReaders) {
    FakeBuffer b;
    b.name = "particles";
    // srcStages and srcAccess are what the barrier must wait for; they are not looked at when text
    // is null.
    struct Step {
        uint64_t stages, access;
        const char* text;
        uint64_t srcStages, srcAccess;
    };
    // The first read gives no barrier but is remembered, so the compute write waits for vertex
    // shaders with access 0. The vertex read then waits for that write, and its repeat does not,
    // as the write is already visible there. Fragment shaders are a new stage and wait for the
    // same write, not for the vertex read. The copy waits for both readers and the compute write,
    // whose access is the only one named.
    const Step steps[] = {
        {kVertex, VK_ACCESS_2_SHADER_STORAGE_READ_BIT, nullptr, 0, 0}, // read before any write
        {kCompute, VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT, "step: buffer 'particles', after vertex shaders, before compute shaders",
         kVertex, 0},
        {kVertex, VK_ACCESS_2_SHADER_STORAGE_READ_BIT, "step: buffer 'particles', after compute shaders, before vertex shaders",
         kCompute, VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT},
        {kVertex, VK_ACCESS_2_SHADER_STORAGE_READ_BIT, nullptr, 0, 0}, // nothing new read
        {kFragment, VK_ACCESS_2_SHADER_STORAGE_READ_BIT, "step: buffer 'particles', after compute shaders, before fragment shaders",
         kCompute, VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT},
        {kCopy, VK_ACCESS_2_TRANSFER_WRITE_BIT,
         "step: buffer 'particles', after vertex shaders and fragment shaders and compute shaders, before copies",
         kVertex | kFragment | kCompute, VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.text ? step.text : "(no barrier)");
        const BarrierBatch batch = planBarriers({}, {{&b, step.stages, step.access}}, "step");
        if (!step.text) {
            EXPECT_TRUE(batch.empty());
            continue;
        }
        ASSERT_EQ(batch.buffers.size(), 1u);
        EXPECT_EQ(batch.texts[0], step.text);
        EXPECT_EQ(batch.buffers[0].srcStageMask, step.srcStages);
        EXPECT_EQ(batch.buffers[0].srcAccessMask, step.srcAccess);
        // The handle has to come from vkBuffer(), the only way the planner can reach it through
        // TrackedBuffer.
        EXPECT_EQ(batch.buffers[0].buffer, b.handle);
        EXPECT_EQ(batch.buffers[0].offset, 0u);
        // Tracking keeps no ranges within a buffer, so the barrier covers it from offset 0 to the
        // end.
        EXPECT_EQ(batch.buffers[0].size, VK_WHOLE_SIZE);
    }
}

// Both pictures change layout from UNDEFINED and the buffer has a write to wait for, so three uses
// give three barriers in one batch. The lines list the pictures in the order given, then the
// buffer.
TEST(BarrierRules, OneCallGathersEveryBarrierInUseOrder) {
    Picture a = fakePicture("a"), c = fakePicture("c");
    FakeBuffer b;
    b.name = "b";
    // The earlier compute write is put in by hand, in place of a first planning call that would
    // declare it.
    b.tracking.writeStages = kCompute;
    b.tracking.writeAccess = VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT;
    const BarrierBatch batch = planBarriers(
        {{&a, VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, kColourOut, VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT, true},
         {&c, VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL, kFragment, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, false}},
        {{&b, kVertex, VK_ACCESS_2_SHADER_STORAGE_READ_BIT}}, "scene");
    EXPECT_EQ(batch.images.size(), 2u);
    EXPECT_EQ(batch.buffers.size(), 1u);
    ASSERT_EQ(batch.texts.size(), 3u);
    // rfind with position 0 can match only at the very start, so this tests the prefix and leaves
    // the rest of the line to the tests above.
    EXPECT_EQ(batch.texts[0].rfind("scene: 'a'", 0), 0u);
    EXPECT_EQ(batch.texts[1].rfind("scene: 'c'", 0), 0u);
    EXPECT_EQ(batch.texts[2], "scene: buffer 'b', after compute shaders, before vertex shaders");
}

// The stages a resource made ready outside the frames is handed on to: every one this program's
// work can run in, named one by one (the validation layer's best practices warn of "all
// commands"), and only those the device has switched on, since naming one it has not is invalid.
TEST(BarrierRules, EveryUseNamesTheStagesInUseAndOnlyThoseTheDeviceHas) {
    constexpr uint64_t kDraws = VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT |
                                VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT | kVertex | kFragment |
                                VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT |
                                VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT |
                                VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT;
    constexpr uint64_t kAlways = kDraws | kCompute | VK_PIPELINE_STAGE_2_COPY_BIT | VK_PIPELINE_STAGE_2_BLIT_BIT |
                                 VK_PIPELINE_STAGE_2_CLEAR_BIT | VK_PIPELINE_STAGE_2_RESOLVE_BIT;
    // These stages are valid in a barrier only when the matching device feature is on, so they are
    // kept apart from the set expected on every device.
    constexpr uint64_t kTessellation = VK_PIPELINE_STAGE_2_TESSELLATION_CONTROL_SHADER_BIT |
                                       VK_PIPELINE_STAGE_2_TESSELLATION_EVALUATION_SHADER_BIT;
    constexpr uint64_t kBuilds = VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR;
    constexpr uint64_t kNeverNamed = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_2_ALL_GRAPHICS_BIT |
                                     VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT | VK_PIPELINE_STAGE_2_BOTTOM_OF_PIPE_BIT |
                                     VK_PIPELINE_STAGE_2_HOST_BIT | VK_PIPELINE_STAGE_2_GEOMETRY_SHADER_BIT;
    struct Case {
        bool tessellation, rayQuery;
        uint64_t stages;
    };
    // The four combinations of the two switches, so a stage tied to the wrong switch shows up in
    // at least one row.
    const Case cases[] = {
        {false, false, kAlways},
        {true, false, kAlways | kTessellation},
        {false, true, kAlways | kBuilds},
        {true, true, kAlways | kTessellation | kBuilds},
    };
    for (const Case& c : cases) {
        orv::vulkan::Capabilities capabilities;
        capabilities.tessellation = c.tessellation;
        capabilities.rayQuery = c.rayQuery;
        const uint64_t stages = everyUseStages(capabilities);
        EXPECT_EQ(stages, c.stages) << c.tessellation << c.rayQuery;
        // The comparison above already fixes the mask. This one guards the table: a catch-all
        // stage added both to kAlways and to everyUseStages would pass the first check and fail
        // here.
        EXPECT_EQ(stages & kNeverNamed, 0u);
    }
}

TEST(BarrierTexts, StageAndLayoutWords) {
    struct Stage {
        uint64_t mask;
        const char* words;
    };
    // The words follow an order of their own, not that of the bits: index input comes before
    // indirect arguments although its bit is the higher one. A stage without words reads "other
    // stages" when alone and is dropped beside named ones, as top of pipe is in the fourth row.
    const Stage stages[] = {
        {0, "nothing"},
        {VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT, "other stages"},
        {kVertex | kFragment, "vertex shaders and fragment shaders"},
        {VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_2_HOST_BIT | VK_PIPELINE_STAGE_2_TOP_OF_PIPE_BIT,
         "the processor and everything"},
        {VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT,
         "early depth tests and late depth tests"},
        {VK_PIPELINE_STAGE_2_INDEX_INPUT_BIT | VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_2_BLIT_BIT |
             VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR,
         "index input and indirect arguments and blits and scene builds"},
    };
    for (const Stage& s : stages)
        EXPECT_EQ(stageWords(s.mask), s.words);
    // Every stage in use reads as "all commands" does, on any device.
    orv::vulkan::Capabilities plain, full;
    // With both switches on the mask has more stages than the plain one, yet both must shorten to
    // the same word; the host stage is still named separately.
    full.tessellation = full.rayQuery = true;
    EXPECT_EQ(stageWords(everyUseStages(plain)), "everything");
    EXPECT_EQ(stageWords(everyUseStages(full) | VK_PIPELINE_STAGE_2_HOST_BIT), "the processor and everything");

    struct Layout {
        uint32_t layout;
        const char* word;
    };
    // PRESENT_SRC and RENDERING_LOCAL_READ lose their KHR ending. A layout without a word falls
    // back to its number, as SHADER_READ_ONLY_OPTIMAL does with 5.
    const Layout layouts[] = {
        {VK_IMAGE_LAYOUT_UNDEFINED, "UNDEFINED"},
        {VK_IMAGE_LAYOUT_GENERAL, "GENERAL"},
        {VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, "TRANSFER_SRC_OPTIMAL"},
        {VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, "TRANSFER_DST_OPTIMAL"},
        {VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, "PRESENT_SRC"},
        {VK_IMAGE_LAYOUT_RENDERING_LOCAL_READ_KHR, "RENDERING_LOCAL_READ"},
        {VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL, "READ_ONLY_OPTIMAL"},
        {VK_IMAGE_LAYOUT_ATTACHMENT_OPTIMAL, "ATTACHMENT_OPTIMAL"},
        {VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, "layout 5"},
    };
    for (const Layout& l : layouts)
        EXPECT_EQ(layoutWord(l.layout), l.word);

    // The number counts the levels made, not those the picture has: a picture of four levels is
    // reported with 3.
    EXPECT_EQ(levelsText("target 1, 64 by 64 RGBA16Float", 6),
              "levels of 'target 1, 64 by 64 RGBA16Float': 6 levels made, each from the one above by a linear blit, "
              "after blits, before blits");
}

} // namespace
