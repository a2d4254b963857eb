// The dispatch rules without graphics: group counts and grid constants, every sentence with which
// the binding check refuses a dispatch (over hand-made pictures and buffers), what it gathers for
// the dispatches it accepts, and the live scope's own refusals over a frame recorder that keeps
// what it is handed.

#include "render/vulkan/compute/ComputeShared.h"
#include "render/vulkan/compute/DispatchBindings.h"
#include "render/vulkan/compute/DispatchGrid.h"
#include "render/vulkan/compute/KernelPools.h"
#include "render/vulkan/compute/VulkanComputePipeline.h"
#include "render/vulkan/compute/VulkanComputeScope.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/frames/FrameRecorder.h"
#include "render/vulkan/frames/TrackedBuffer.h"
#include "render/vulkan/memory/BufferAccess.h"
#include "render/vulkan/pictures/Picture.h"
#include "tests/render/vulkan/door/DoorFakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace orv::vulkan::detail;
using orv::GridSize;
using orv::vulkan::KernelBinding;

// Turns a chosen number into a Vulkan handle, so that a check can tell which handle reached a
// descriptor. The cast goes through uintptr_t and needs handles that are pointers, as they are in
// 64-bit builds. None of these handles may reach a real Vulkan call.
template <typename Handle>
Handle fakeHandle(uint64_t value) {
    return reinterpret_cast<Handle>(static_cast<uintptr_t>(value));
}

// ---- group counts and grid constants

TEST(DispatchGrid, GroupsCoverTheGridWithinTheLimits) {
    // With 65,535 groups on each axis and 64 threads to a group, 65535 * 64 = 4,194,240 threads
    // just fit. One thread more needs group 65,536 and is refused.
    const uint32_t limits[3] = {65535, 65535, 65535};
    // The counts are compared for accepted grids alone, while the reason is compared for all of
    // them and is empty where the grid is accepted.
    struct Case {
        GridSize grid, group;
        bool ok;
        uint32_t x, y, z;
        std::string reason;
    } cases[] = {
        {{100, 1, 1}, {64, 1, 1}, true, 2, 1, 1, ""},
        {{64, 64, 1}, {8, 8, 1}, true, 8, 8, 1, ""},
        {{65, 9, 3}, {8, 8, 1}, true, 9, 2, 3, ""},
        {{0, 5, 5}, {8, 8, 1}, true, 0, 0, 0, ""},
        {{4294967295u, 1, 1}, {1, 1, 1}, false, 0, 0, 0,
         "a grid of 4294967295 by 1 by 1 threads needs 4294967295 groups across, and these graphics take at most "
         "65535"},
        {{65535u * 64, 1, 1}, {64, 1, 1}, true, 65535, 1, 1, ""},
        {{65535u * 64 + 1, 1, 1}, {64, 1, 1}, false, 0, 0, 0,
         "a grid of 4194241 by 1 by 1 threads needs 65536 groups across, and these graphics take at most 65535"},
        {{1, 65536, 1}, {1, 1, 1}, false, 0, 0, 0,
         "a grid of 1 by 65536 by 1 threads needs 65536 groups down, and these graphics take at most 65535"},
        {{1, 1, 65536}, {1, 1, 1}, false, 0, 0, 0,
         "a grid of 1 by 1 by 65536 threads needs 65536 groups deep, and these graphics take at most 65535"},
        // A group of no thread is wrong even for an empty grid.
        {{0, 0, 0}, {8, 8, 0}, false, 0, 0, 0,
         "a kernel's group of 8 by 8 by 0 threads holds none; its [numthreads] is wrong"},
    };
    // Counts round up on each axis by itself: 65 by 9 by 3 threads in groups of 8 by 8 by 1 need 9
    // by 2 by 3 groups. A grid with a zero on one axis is accepted and gives zero on all three.
    for (const Case& c : cases) {
        const GroupCounts counts = groupsForGrid(c.grid, c.group, limits);
        EXPECT_EQ(counts.ok, c.ok) << c.reason;
        EXPECT_EQ(counts.reason, c.reason);
        if (c.ok) {
            EXPECT_EQ(counts.x, c.x);
            EXPECT_EQ(counts.y, c.y);
            EXPECT_EQ(counts.z, c.z);
        }
    }
}

TEST(DispatchGrid, TheGridOfGroupsSaturatesAndIndirectCountsLieWholeAtAMultipleOfFour) {
    // Groups times group size on each axis: 4 * 8 = 32. The fourth value is 0 and fills the array
    // up to four words.
    EXPECT_EQ(gridOfGroups({4, 4, 1}, {8, 8, 1}), (std::array<uint32_t, 4>{32, 32, 1, 0}));
    // 67,108,864 * 64 is 2 to the 32nd, one more than 32 bits hold, so the result stays at
    // 4,294,967,295 instead of wrapping to 0. One group fewer gives 4,294,967,232, which still
    // fits.
    EXPECT_EQ(gridOfGroups({67108864, 2, 1}, {64, 1, 1}), (std::array<uint32_t, 4>{4294967295u, 2, 1, 0}));
    EXPECT_EQ(gridOfGroups({67108863, 1, 1}, {64, 1, 1}), (std::array<uint32_t, 4>{4294967232u, 1, 1, 0}));

    // Three 32-bit counts take 12 bytes. At offset 4 they end at 16, so 16 bytes hold them and 12
    // do not. Offset 6 of 24 would fit but is no multiple of four. The last offset is 2 to the
    // 64th less 4: adding 12 wraps to 8, so a check on the plain sum would let it through.
    struct Case {
        uint64_t offset, size;
        bool inside;
    } cases[] = {{0, 12, true}, {4, 12, false}, {2, 12, false}, {4, 16, true}, {0, 8, false},
                 {6, 24, false}, {12, 24, true}, {~uint64_t(0) - 3, 12, false}};
    for (const Case& c : cases)
        EXPECT_EQ(indirectCountsInside(c.offset, c.size), c.inside) << c.offset << " of " << c.size;
}

TEST(KernelPoolSizes, FourSizesWithoutRayQueriesAndAFifthForStructures) {
    const std::vector<VkDescriptorPoolSize> plain = kernelPoolSizes(false);
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_EQ(plain[0].type, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
    EXPECT_EQ(plain[0].descriptorCount, 2048u);
    const std::vector<VkDescriptorPoolSize> traced = kernelPoolSizes(true);
    // The structure type belongs to an extension, so a pool may name it only where that extension
    // is in use. That is why it is a separate size at the end and the plain list leaves it out.
    ASSERT_EQ(traced.size(), 5u);
    EXPECT_EQ(traced[4].type, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR);
    EXPECT_EQ(traced[4].descriptorCount, 256u);
}

// ---- the binding check

class FakeStorage final : public orv::Buffer, public BufferAccess, public TrackedBuffer {
public:
    // The name is inherited, so it is set in the body and not in the initializer list. Refusals
    // quote it. Being a TrackedBuffer as well sets this class apart from FakeFixedBuffer, which a
    // written binding refuses.
    FakeStorage(uint64_t handle, std::string label) : handle_(handle) { name = std::move(label); }
    uint64_t length() const override { return 64; }
    VkBuffer vkBuffer() const override { return fakeHandle<VkBuffer>(handle_); }
    uint64_t offset() const override { return 0; }
    uint64_t size() const override { return 64; }
    // A null structure together with a null top level marks a plain buffer. FakeSceneBuffer
    // differs from it in these two answers.
    VkAccelerationStructureKHR builtTopLevel() const override { return VK_NULL_HANDLE; }
    TrackedBuffer* topLevel() const override { return nullptr; }

private:
    uint64_t handle_;
};

// A buffer of the render device: bound like any other, never written on the graphics.
class FakeFixedBuffer final : public orv::Buffer, public BufferAccess {
public:
    // The size matters to the tests that pass one: 1,024 bytes leave room for offsets, and 12
    // bytes hold exactly one set of indirect group counts.
    explicit FakeFixedBuffer(uint64_t bytes = 64) : bytes_(bytes) {}
    uint64_t length() const override { return bytes_; }
    VkBuffer vkBuffer() const override { return fakeHandle<VkBuffer>(0xB0); }
    uint64_t offset() const override { return 0; }
    uint64_t size() const override { return bytes_; }
    VkAccelerationStructureKHR builtTopLevel() const override { return VK_NULL_HANDLE; }
    TrackedBuffer* topLevel() const override { return nullptr; }

private:
    uint64_t bytes_;
};

// What a traced scene binds: its top level, built this frame or not.
class FakeSceneBuffer final : public orv::Buffer, public BufferAccess {
public:
    // The top level is a raw pointer and is not owned. Whoever makes the scene keeps the top level
    // alive for as long as the scene is bound.
    FakeSceneBuffer(TrackedBuffer* top, bool built) : top_(top), built_(built) {}
    uint64_t length() const override { return 64; }
    VkBuffer vkBuffer() const override { return fakeHandle<VkBuffer>(0xC0); }
    uint64_t offset() const override { return 0; }
    uint64_t size() const override { return 64; }
    // An unbuilt scene has no structure but still names its top level. That lets the check ask for
    // a build instead of taking the scene for a plain buffer.
    VkAccelerationStructureKHR builtTopLevel() const override {
        return built_ ? fakeHandle<VkAccelerationStructureKHR>(0xAC) : VK_NULL_HANDLE;
    }
    TrackedBuffer* topLevel() const override { return top_; }

private:
    TrackedBuffer* top_;
    bool built_;
};

// Answers for the graphics. The two flags hold for every format, since the format passed in is
// ignored, so a case can switch reading or writing without a named format off for the whole
// dispatch.
class FakeQueries final : public PictureQueries {
public:
    bool readUnnamed = true;
    bool writeUnnamed = true;
    bool canReadWithoutFormat(uint32_t) override { return readUnnamed; }
    bool canWriteWithoutFormat(uint32_t) override { return writeUnnamed; }
    VkImageView levelView(Picture& p, uint32_t level) override {
        // Null for a level past the last one, and for a volume or a picture of layers even where
        // the level exists. Level 1 of 'layered' has a place among its two levels and is still
        // refused.
        if (level >= p.levels || p.description.depth > 1 || p.layers > 1)
            return VK_NULL_HANDLE;
        // The level can be read off the handle: level 1 gives 0x1001. The picture is not part of
        // it, so the same level of two pictures gives the same handle.
        return fakeHandle<VkImageView>(0x1000 + level);
    }
};

// Describes a buffer binding as a kernel's table holds it. The binding number is the buffer index
// itself, and a name, where given, is quoted in the refusal.
KernelBinding buffer(uint32_t at, bool written = false, std::string name = "") {
    KernelBinding d;
    d.binding = at;
    d.range = 0;
    d.kind = 0;
    d.written = written;
    d.name = std::move(name);
    return d;
}
// A scene shares the buffers' range and index; the kind alone tells them apart. Binding the wrong
// one of the two at an index is therefore a fault the check has to find.
KernelBinding scene(uint32_t at) {
    KernelBinding d = buffer(at);
    d.kind = 8;
    return d;
}
// Pictures follow the 32 buffer indices, so slot 4 is binding 36. A count above 1 makes an array
// over neighbouring slots: picture(4, false, 3) takes slots 4, 5 and 6.
KernelBinding picture(uint32_t slot, bool writes = false, uint32_t count = 1) {
    KernelBinding d;
    d.binding = 32 + slot;
    d.range = 1;
    d.kind = writes ? 3 : 2;
    d.written = writes;
    d.count = count;
    return d;
}
// Takes the binding number as it is, without adding a base as picture does.
KernelBinding sampler(uint32_t at) {
    KernelBinding d;
    d.binding = at;
    d.range = 2;
    d.kind = 4;
    return d;
}
// Changes a copy and returns it, so that a row of a table can set one more field inside its
// initializer list.
template <typename Change>
KernelBinding with(KernelBinding d, Change change) {
    change(d);
    return d;
}

// Everything one dispatch is checked against, with pictures and buffers of every sort.
struct Rig {
    // The sets filled here hold the addresses of this object's own pictures, so a Rig must not be
    // copied or moved: the copy's sets would still point at the pictures of the first.
    Rig() {
        const auto make = [](Picture& p, const char* name, uint32_t levels, bool target, bool sampled) {
            p.name = name;
            p.levels = levels;
            p.target = target;
            p.sampled = sampled;
            p.vkFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
            p.view = fakeHandle<VkImageView>(0x100);
            // A picture of one level has no separate view of its levels. Code that picked
            // levelsView for it would hand on a null view.
            p.levelsView = levels > 1 ? fakeHandle<VkImageView>(0x200) : VK_NULL_HANDLE;
        };
        make(chain, "chain", 3, true, true);
        make(flat, "flat", 1, true, true);
        // Can never be read by a shader, and is left out of the declared targets below, so it
        // serves both for the undeclared and for the unreadable cases.
        make(hidden, "hidden", 1, true, false);
        make(volume, "volume", 1, true, true);
        volume.description.depth = 4;
        make(layered, "layered", 2, true, true);
        layered.layers = 2;
        // Not a target, so it needs no declaration by the pass. A case can use it to fill a slot
        // without bringing in a second fault.
        make(upload, "upload", 3, false, true);
        upload.tracking.layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        // Declares every target but 'hidden' as written. Cases start from this state and take away
        // or add what their fault needs.
        sets.targetsWritten = {&chain, &flat, &layered, &volume};
    }

    // Makes a new kernel from the table and plans one dispatch with it. The bound buffers,
    // pictures, sets and the plan itself stay from one call to the next, so planDispatch has to
    // clear the old plan before it fills it again.
    bool check(std::vector<KernelBinding> table, TrackedBuffer* indirect = nullptr) {
        kernel = std::make_unique<VulkanComputePipeline>(&context, "k", GridSize{8, 8, 1});
        kernel->bindings = std::move(table);
        // These come from the Rig's flags and not from the table. With both false, as they start,
        // the graphics' answers about unnamed formats play no part in the outcome.
        kernel->readsWithoutFormat = readsWithoutFormat;
        kernel->writesWithoutFormat = writesWithoutFormat;
        DispatchInputs in;
        in.kernel = kernel.get();
        in.buffers = &buffers;
        in.textures = &textures;
        in.sets = &sets;
        in.indirect = indirect;
        in.operation = "dispatchThreads";
        // The number, the pass and the operation come back in the barrier text: dispatchThreads 2
        // of compute pass 'pass'.
        in.dispatchNumber = 2;
        in.passName = &passName;
        return planDispatch(in, queries, plan);
    }

    // Expects a buffer that gives a BufferAccess; the result is used without a test for null. Each
    // fake buffer above implements it.
    void bind(uint32_t index, std::shared_ptr<orv::Buffer> b) {
        BufferAccess* access = bufferAccessOf(b.get());
        buffers[index] = {b, access->vkBuffer(), 0, access->size(), false, access->builtTopLevel(), access->topLevel()};
    }
    // A setBytes block has no buffer object, and the flag at the end marks it. The offset of 256
    // and size of 16 are chosen to be recognized later in the descriptor.
    void bindBytes(uint32_t index) { buffers[index] = {nullptr, fakeHandle<VkBuffer>(0xD0), 256, 16, true}; }
    // Level -1 stands for the whole picture; a value from 0 up names one level.
    void read(uint32_t slot, Picture& p) { textures[slot] = {&p, false, -1}; }
    void write(uint32_t slot, Picture& p) { textures[slot] = {&p, true, -1}; }
    void level(uint32_t slot, Picture& p, int32_t level, bool writes) { textures[slot] = {&p, writes, level}; }

    VulkanContext context; // no device: a kernel of none is destroyed without a call
    std::string passName = "pass";
    std::shared_ptr<FakeStorage> storage = std::make_shared<FakeStorage>(0xA0, "storage buffer 1, 64 bytes");
    std::shared_ptr<FakeStorage> top = std::make_shared<FakeStorage>(0xA1, "top level");
    Picture chain, flat, hidden, volume, layered, upload;
    BufferTable buffers;
    PictureTable textures;
    PassSets sets;
    bool readsWithoutFormat = false;
    bool writesWithoutFormat = false;
    FakeQueries queries;
    DispatchPlan plan;
    std::unique_ptr<VulkanComputePipeline> kernel;
};

TEST(BindingCheck, RefusesEachFaultWithItsSentence) {
    // Each row binds something that differs from an accepted dispatch in the fault it names, then
    // compares the whole sentence. The wording, down to its spacing, is part of what is tested.
    struct Case {
        const char* what;
        std::vector<KernelBinding> table;
        std::function<void(Rig&)> bind;
        std::string refusal;
    };
    const std::string b0 = "'k' reads [[buffer(0)]]";
    const std::string t0 = "'k' reads [[texture(0)]]";
    const std::string t1 = "'k' reads [[texture(1)]]";
    const std::string t4 = "'k' reads [[texture(4)]]";
    const std::string samplesBoth =
        "both by pixel coordinates, which Vulkan allows on one level alone, and through a sampler of its levels; "
        "sample it one way";
    // Marks a picture that a kernel both reads by coordinates and samples. That is refused for a
    // picture of several levels, and for an array's element of several levels.
    const auto bothWays = [](KernelBinding d) {
        d.readsByCoordinates = d.samples = true;
        return d;
    };
    const Case cases[] = {
        {"buffer, nothing bound", {buffer(0, false, "values")}, [](Rig&) {},
         b0 + " ('values') and nothing is bound there; the dispatch was refused"},
        {"scene declared, buffer bound", {scene(0)}, [](Rig& r) { r.bind(0, r.storage); },
         b0 + " as a ray-traced scene, and a buffer is bound there; the dispatch was refused"},
        {"buffer declared, scene bound", {buffer(0)},
         [](Rig& r) { r.bind(0, std::make_shared<FakeSceneBuffer>(r.top.get(), true)); },
         b0 + " as a buffer, and a ray-traced scene is bound there; the dispatch was refused"},
        {"scene not built", {scene(0)},
         [](Rig& r) { r.bind(0, std::make_shared<FakeSceneBuffer>(r.top.get(), false)); },
         b0 + ", a ray-traced scene whose top level was not built for this frame; build it "
              "(VulkanRayScene::encodeBuild) in the frame before the pass that traces it.  The dispatch was refused"},
        {"written buffer, bytes", {buffer(0, true)}, [](Rig& r) { r.bindBytes(0); },
         b0 + ", which it may write, and what is bound there is setBytes's block; a kernel writes only a storage "
              "buffer (ComputeDevice::createStorageBuffer)"},
        {"written buffer, fixed", {buffer(0, true)}, [](Rig& r) { r.bind(0, std::make_shared<FakeFixedBuffer>()); },
         b0 + ", which it may write, and what is bound there is a buffer that never changes; a kernel writes only a "
              "storage buffer (ComputeDevice::createStorageBuffer)"},
        {"written buffer, undeclared", {buffer(0, true)}, [](Rig& r) { r.bind(0, r.storage); },
         b0 + ", which it may write, and the pass did not declare buffer 'storage buffer 1, 64 bytes' in "
              "buffersWritten"},
        {"picture, nothing bound", {picture(0)}, [](Rig&) {},
         t0 + " and nothing is bound there; the dispatch was refused"},
        {"level written, bound to read", {picture(0, true)}, [](Rig& r) { r.level(0, r.chain, 1, false); },
         t0 + ", a picture it may write, bound with setTextureLevel; bind it with setWritableTextureLevel"},
        {"level read, bound to write", {picture(0)}, [](Rig& r) { r.level(0, r.chain, 1, true); },
         t0 + ", a picture it only reads, bound with setWritableTextureLevel; bind it with setTextureLevel"},
        {"level of a declared volume", {with(picture(0), [](auto& d) { d.volume = true; })},
         [](Rig& r) { r.level(0, r.chain, 0, false); },
         t0 + ", a volume (texture3d), and one level of 'chain' is a flat picture"},
        {"level of a picture bound whole", {picture(0), picture(1)},
         [](Rig& r) {
             // Bindings are checked in the order of the table, so the fault shows at the second
             // one: slot 0 is taken as whole, and slot 1 then asks for a level of the same
             // picture.
             r.read(0, r.chain);
             r.level(1, r.chain, 1, false);
         },
         t1 + ", and 'chain' is bound to it whole as well as by its levels; bind it one way in a dispatch"},
        {"one level read and written", {picture(0), picture(1, true)},
         [](Rig& r) {
             // The same level on both sides is the fault. Reading level 0 while writing level 1 is
             // accepted, as the step down the levels further on shows.
             r.level(0, r.chain, 1, false);
             r.level(1, r.chain, 1, true);
         },
         t1 + ", and level 1 of 'chain' is bound to it both to read and to write; a dispatch reads one level and "
              "writes another"},
        {"level of an undeclared target", {picture(0)},
         [](Rig& r) {
             // Moves the picture from the written to the read targets, to show that declaring it
             // as read is not enough once one of its levels is bound, even to a binding that
             // reads.
             r.sets.targetsWritten.erase(&r.chain);
             r.sets.targetsRead.insert(&r.chain);
             r.level(0, r.chain, 0, false);
         },
         t0 + ", one level of 'chain', and the pass did not declare it in targetsWritten, as a pass that binds a "
              "target's levels must (its levels are written)"},
        {"level written, format not writable unnamed", {picture(0, true)},
         [](Rig& r) {
             // Both answers are no and the sentence about writing comes out, so for a level the
             // question about writing is asked first. For a picture bound whole it is the other
             // way round.
             r.writesWithoutFormat = r.readsWithoutFormat = true;
             r.queries.writeUnnamed = r.queries.readUnnamed = false;
             r.level(0, r.chain, 1, true);
         },
         t0 + ", which it writes, and these graphics cannot write 'chain' in a kernel without its format named"},
        {"level written, format not readable unnamed", {picture(0, true)},
         [](Rig& r) {
             r.readsWithoutFormat = true;
             r.queries.readUnnamed = false;
             r.level(0, r.chain, 1, true);
         },
         t0 + ", which it reads and writes, and these graphics cannot read 'chain' in a kernel without its format "
              "named"},
        {"level of a layered picture", {picture(0)}, [](Rig& r) { r.level(0, r.layered, 1, false); },
         t0 + ", level 1 of 'layered', which has 2 level(s) (or is a volume or a picture of layers, whose levels are "
              "not bound one at a time)"},
        {"whole picture bound by levels too", {picture(0), picture(1)},
         [](Rig& r) {
             // The mirror of the earlier case: here the level comes first and the whole picture
             // second, so the sentence names the two in the other order.
             r.level(0, r.chain, 0, false);
             r.read(1, r.chain);
         },
         t1 + ", and 'chain' is bound to it by its levels as well as whole; bind it one way in a dispatch"},
        {"declared volume, flat bound", {with(picture(0), [](auto& d) { d.volume = true; })},
         [](Rig& r) { r.read(0, r.flat); }, t0 + ", a volume (texture3d), and 'flat' is a flat picture"},
        {"declared flat, volume bound", {picture(0)}, [](Rig& r) { r.read(0, r.volume); },
         t0 + ", a flat picture, and 'volume' is a volume (Resources, TextureDescription::depth)"},
        {"whole written, bound to read", {picture(0, true)}, [](Rig& r) { r.read(0, r.flat); },
         t0 + ", a picture it may write, bound with setTexture; bind it with setWritableTexture"},
        {"whole read, bound to write", {picture(0)}, [](Rig& r) { r.write(0, r.flat); },
         t0 + ", a picture it only reads, bound with setWritableTexture; bind it with setTexture"},
        {"one picture read and written whole", {picture(0), picture(1, true)},
         [](Rig& r) {
             r.read(0, r.flat);
             r.write(1, r.flat);
         },
         t1 + ", and 'flat' is bound to it both to read and to write; a kernel reads and writes one picture "
              "through one RWTexture2D"},
        {"whole written, undeclared", {picture(0, true)}, [](Rig& r) { r.write(0, r.hidden); },
         t0 + ", which it may write, and the pass did not declare 'hidden' in targetsWritten"},
        {"whole written, format not readable unnamed (read first)", {picture(0, true)},
         [](Rig& r) {
             // The same flags as in the case of a level, but here the sentence about reading comes
             // first. Keep the two orders apart when changing the check.
             r.writesWithoutFormat = r.readsWithoutFormat = true;
             r.queries.writeUnnamed = r.queries.readUnnamed = false;
             r.write(0, r.flat);
         },
         t0 + ", which it reads and writes, and these graphics cannot read 'flat' in a kernel without its format "
              "named"},
        {"whole written, format not writable unnamed", {picture(0, true)},
         [](Rig& r) {
             r.writesWithoutFormat = true;
             r.queries.writeUnnamed = false;
             r.write(0, r.flat);
         },
         t0 + ", which it writes, and these graphics cannot write 'flat' in a kernel without its format named"},
        {"target read, undeclared", {picture(0)},
         [](Rig& r) {
             r.sets.targetsWritten.clear();
             r.read(0, r.flat);
         },
         t0 + ", and the pass did not declare target 'flat' in reads"},
        {"target read, never to be read", {picture(0)},
         [](Rig& r) {
             // Declared as read so that the check gets past the declaration and reaches the fault
             // meant here. Without this line the sentence would be the one about the missing
             // declaration.
             r.sets.targetsRead.insert(&r.hidden);
             r.read(0, r.hidden);
         },
         t0 + ", and 'hidden' was made never to be read by a shader"},
        {"sampled both ways", {bothWays(picture(0))}, [](Rig& r) { r.read(0, r.chain); },
         t0 + ", and samples 'chain' " + samplesBoth},
        {"array element unbound", {picture(2, false, 4)},
         [](Rig& r) {
             // The array covers slots 2 to 5. Elements 0 and 1 are bound, so the first gap is
             // element 2, which is slot 2 + 2 = 4.
             r.read(2, r.upload);
             r.read(3, r.flat);
         },
         "'k' reads [[texture(2)]], an array whose element 2 is [[texture(4)]], and nothing is bound there; every "
         "element of a kernel's array is bound"},
        {"array element written", {picture(4, false, 2)}, [](Rig& r) { r.write(4, r.flat); },
         t4 + ", an array whose element 0 is [[texture(4)]], and 'flat' is bound there to be written; an array's "
              "elements are pictures read whole, bound with setTexture"},
        {"array element by a level", {picture(4, false, 2)},
         [](Rig& r) {
             r.read(4, r.flat);
             r.level(5, r.chain, 0, false);
         },
         "'k' reads [[texture(4)]], an array whose element 1 is [[texture(5)]], and 'chain' is bound there by one "
         "of its levels; an array's elements are pictures read whole, bound with setTexture"},
        {"array element volume", {picture(4, false, 2)}, [](Rig& r) { r.read(4, r.volume); },
         t4 + ", an array whose element 0 is [[texture(4)]], and 'volume' is a volume; an array holds flat "
              "pictures"},
        {"array element written in the dispatch", {picture(0, true), picture(4, false, 2)},
         [](Rig& r) {
             // The write at slot 0 is seen before the array. Element 0 holds another picture, so
             // the sentence has to name element 1 at slot 5.
             r.write(0, r.flat);
             r.read(4, r.upload);
             r.read(5, r.flat);
         },
         "'k' reads [[texture(4)]], an array whose element 1 is [[texture(5)]], and 'flat' is written in the same "
         "dispatch"},
        {"array element target undeclared", {picture(4, false, 2)},
         [](Rig& r) {
             r.sets.targetsWritten.clear();
             r.read(4, r.flat);
         },
         t4 + ", an array whose element 0 is [[texture(4)]], and the pass did not declare target 'flat' in reads"},
        {"array element never to be read", {picture(4, false, 2)},
         [](Rig& r) {
             // Declared for the same reason as in the single-picture case: otherwise the missing
             // declaration would be reported instead.
             r.sets.targetsRead.insert(&r.hidden);
             r.read(4, r.hidden);
         },
         t4 + ", an array whose element 0 is [[texture(4)]], and 'hidden' was made never to be read by a shader"},
        {"array element sampled both ways", {bothWays(picture(4, false, 2))}, [](Rig& r) { r.read(4, r.upload); },
         t4 + ", an array whose element 0 is [[texture(4)]], and samples 'upload' " + samplesBoth},
    };
    for (const Case& c : cases) {
        // A new Rig for each row, because rows change the sets, the flags and the graphics'
        // answers, and a later row must not inherit them.
        Rig rig;
        c.bind(rig);
        EXPECT_FALSE(rig.check(c.table)) << c.what;
        EXPECT_EQ(rig.plan.refusal, c.refusal) << c.what;
    }
}

TEST(BindingCheck, OnlyTheFirstFaultOfADispatchIsGiven) {
    Rig rig;
    // Neither binding has anything bound. The buffer stands first in the table, so its sentence is
    // the one that is kept, and the picture's fault goes unmentioned.
    EXPECT_FALSE(rig.check({buffer(3), picture(0)}));
    EXPECT_EQ(rig.plan.refusal, "'k' reads [[buffer(3)]] and nothing is bound there; the dispatch was refused");
}

TEST(BindingCheck, GathersTheDescriptorsUsesAndWritesOfADispatchItAccepts) {
    Rig rig;
    // Samplers alone: nothing to write, nothing to order.
    ASSERT_TRUE(rig.check({sampler(160), sampler(213)}));
    EXPECT_TRUE(rig.plan.pendingWrites.empty());
    EXPECT_TRUE(rig.plan.pictureUses.empty());
    EXPECT_EQ(rig.plan.barrierText, "dispatchThreads 2 of compute pass 'pass' ('k')");

    // A storage buffer it writes, declared; a block it reads; an uploaded picture, undeclared.
    rig.bind(0, rig.storage);
    // Without this declaration the written binding below would be refused, as the undeclared case
    // above shows.
    rig.sets.buffersWritten.insert(rig.storage.get());
    rig.bindBytes(1);
    rig.read(0, rig.upload);
    ASSERT_TRUE(rig.check({buffer(0, true), buffer(1), picture(0)}, rig.storage.get()));
    // Two uses for three bindings and the group counts: the storage buffer as the kernel's, then
    // the same buffer as the source of the counts. The setBytes block adds none, since there is no
    // tracked buffer behind it.
    ASSERT_EQ(rig.plan.bufferUses.size(), 2u);
    EXPECT_EQ(rig.plan.bufferUses[0].buffer, rig.storage.get());
    EXPECT_EQ(rig.plan.bufferUses[0].access, VK_ACCESS_2_SHADER_STORAGE_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT);
    // The group counts are read last, by the indirect stage.
    EXPECT_EQ(rig.plan.bufferUses[1].stages, VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT);
    EXPECT_EQ(rig.plan.written, std::vector<TrackedBuffer*>{rig.storage.get()});
    EXPECT_TRUE(rig.plan.pictureUses.empty());
    ASSERT_EQ(rig.plan.pendingWrites.size(), 3u);
    // The second buffer descriptor is the setBytes block: its offset and size must come through
    // unchanged, or the kernel would read other bytes of the shared upload memory.
    EXPECT_EQ(rig.plan.bufferInfos[1].offset, 256u);
    EXPECT_EQ(rig.plan.bufferInfos[1].range, 16u);
    // An uploaded picture is sampled through all its levels, in the layout it is in.
    EXPECT_EQ(rig.plan.imageInfos[0].imageView, rig.upload.levelsView);
    EXPECT_EQ(rig.plan.imageInfos[0].imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(rig.plan.pendingWrites[2].type, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);

    // A picture of one level both sampled and read by coordinates: its one level.
    Rig single;
    single.read(0, single.flat);
    // Reading both ways is accepted here because 'flat' has one level. The same binding over
    // 'chain', with three levels, is refused.
    KernelBinding both = picture(0);
    both.readsByCoordinates = both.samples = true;
    ASSERT_TRUE(single.check({both}));
    // The view of the levels is null for a picture of one level, so its plain view has to be
    // taken.
    EXPECT_EQ(single.plan.imageInfos[0].imageView, single.flat.view);
    EXPECT_EQ(single.plan.imageInfos[0].imageLayout, VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL);
    ASSERT_EQ(single.plan.pictureUses.size(), 1u);
    EXPECT_EQ(single.plan.pictureUses[0].access, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT);
}

TEST(BindingCheck, AStepDownTheLevelsReadsOneLevelAndWritesTheNextAsOneUse) {
    Rig rig;
    // Level 0 is bound to read at two slots and level 1 to write at a third. Reading one level
    // twice is no fault, as long as that level is not written as well.
    rig.level(0, rig.chain, 0, false);
    rig.level(1, rig.chain, 1, true);
    rig.level(2, rig.chain, 0, false);
    ASSERT_TRUE(rig.check({picture(0), picture(1, true), picture(2)})) << rig.plan.refusal;
    // The three bindings become one use with their accesses joined. The use covers the whole
    // picture, which has one layout in it, and writing from a kernel needs the general layout, so
    // the levels that are read stand in it too.
    ASSERT_EQ(rig.plan.pictureUses.size(), 1u);
    EXPECT_EQ(rig.plan.pictureUses[0].layout, VK_IMAGE_LAYOUT_GENERAL);
    EXPECT_EQ(rig.plan.pictureUses[0].access, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT |
                                                  VK_ACCESS_2_SHADER_STORAGE_READ_BIT |
                                                  VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT);
    ASSERT_EQ(rig.plan.pendingWrites.size(), 3u);
    EXPECT_EQ(rig.plan.pendingWrites[0].type, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE);
    EXPECT_EQ(rig.plan.pendingWrites[1].type, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE);
    // The views tell the levels apart: 0x1000 is level 0, the one read, and 0x1001 is level 1, the
    // one written.
    EXPECT_EQ(rig.plan.imageInfos[0].imageView, fakeHandle<VkImageView>(0x1000));
    EXPECT_EQ(rig.plan.imageInfos[1].imageView, fakeHandle<VkImageView>(0x1001));
    EXPECT_EQ(rig.plan.imageInfos[1].imageLayout, VK_IMAGE_LAYOUT_GENERAL);

    // An array of pictures is one write of all its elements.
    Rig arrays;
    // The uploaded picture fills two elements and the target one. That gives three image
    // descriptors but a single write, and one use to order, since an uploaded picture needs none.
    arrays.read(4, arrays.upload);
    arrays.read(5, arrays.flat);
    arrays.read(6, arrays.upload);
    ASSERT_TRUE(arrays.check({picture(4, false, 3)})) << arrays.plan.refusal;
    ASSERT_EQ(arrays.plan.pendingWrites.size(), 1u);
    EXPECT_EQ(arrays.plan.pendingWrites[0].count, 3u);
    EXPECT_EQ(arrays.plan.imageInfos.size(), 3u);
    EXPECT_EQ(arrays.plan.pictureUses.size(), 1u); // the target alone
}

TEST(BindingCheck, ATracedSceneBindsItsTopLevelAndReadsItsStorage) {
    Rig rig;
    rig.bind(2, std::make_shared<FakeSceneBuffer>(rig.top.get(), true));
    ASSERT_TRUE(rig.check({scene(2)}));
    // The structure handle is kept in a list of its own, because Vulkan takes acceleration
    // structures through a separate structure chained to the descriptor write, and not as a buffer
    // descriptor.
    ASSERT_EQ(rig.plan.structures.size(), 1u);
    EXPECT_EQ(rig.plan.pendingWrites[0].type, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR);
    EXPECT_TRUE(rig.plan.pendingWrites[0].isStructure);
    ASSERT_EQ(rig.plan.bufferUses.size(), 1u);
    // What is ordered is the top level's storage and not the scene buffer that was bound, so the
    // trace waits for the build that writes that storage.
    EXPECT_EQ(rig.plan.bufferUses[0].buffer, rig.top.get());
    EXPECT_EQ(rig.plan.bufferUses[0].access, VK_ACCESS_2_ACCELERATION_STRUCTURE_READ_BIT_KHR);
    EXPECT_TRUE(rig.plan.written.empty());
}

// ---- the live scope's own refusals

class KeepingRecorder final : public FrameRecorder {
public:
    // Stands in for a frame. It counts declared uses and keeps objects and callbacks, but it never
    // runs a callback, so nothing that waits for the end of the frame happens in these tests.
    explicit KeepingRecorder(VulkanContext* c) : context_(c) {}
    VulkanContext* context() override { return context_; }
    // Hands out a running offset without copying or aligning anything: the first 4,096 bytes land
    // at 0 and the next block at 4,096. With uploads off it fails and leaves both outputs
    // untouched, as when memory has run out.
    bool uploadBytes(const void*, uint64_t size, VkBuffer& buffer, uint64_t& offset) override {
        if (!uploads)
            return false;
        buffer = fakeHandle<VkBuffer>(0xE0);
        offset = uploaded;
        uploaded += size;
        return true;
    }
    void declareUse(VkCommandBuffer, const std::vector<PictureUse>&, const std::vector<BufferUse>&,
                    const std::string&) override {
        ++declared;
    }
    void keepAlive(std::shared_ptr<void> object) override { kept.push_back(std::move(object)); }
    void whenDone(std::function<void()> done) override { doneCalls.push_back(std::move(done)); }

    bool uploads = true;
    uint64_t uploaded = 0;
    int declared = 0;
    std::vector<std::shared_ptr<void>> kept;
    std::vector<std::function<void()>> doneCalls;

private:
    VulkanContext* context_;
};

class ScopeRefusals : public ::testing::Test {
protected:
    void SetUp() override {
        // Sets the step for buffer offsets: 768 is 3 * 256 and is accepted, while 100 is no
        // multiple and is refused.
        reporting.context.properties.limits.minStorageBufferOffsetAlignment = 256;
        shared = std::make_shared<ComputeShared>(&reporting.context, "");
        shared->limits.maxGroups[0] = shared->limits.maxGroups[1] = shared->limits.maxGroups[2] = 65535;
        description.name = "factors";
        // The command buffer is null, so the fixture suits calls that stop before recording. The
        // pass name is set first because the refusals carry it.
        scope = std::make_unique<VulkanComputeScope>(shared, recorder, VK_NULL_HANDLE, description);
    }
    std::vector<std::string>& reports() { return reporting.reports; }
    // Wraps a refusal in the opening with the pass name and the closing sentence, so the tables
    // below hold just the part that differs.
    static std::string sentence(const std::string& text) {
        return "Compute pass 'factors': " + text + ".  This is a fault in the program.";
    }

    // The order of these members matters. The recorder takes the address of the context above it,
    // and since members are destroyed from the last to the first, the scope goes before the
    // objects it was made with.
    orv::vulkan::test::ReportingContext reporting;
    KeepingRecorder recorder{&reporting.context};
    std::shared_ptr<ComputeShared> shared;
    orv::vulkan::ComputePassDescription description;
    std::unique_ptr<VulkanComputeScope> scope;
};

TEST_F(ScopeRefusals, EachBindingRefusalIsReportedOnceAndLeavesTheEntryAsItSays) {
    auto fixed = std::make_shared<FakeFixedBuffer>(1024);
    FakeStorage top(0xA1, "top");
    auto traced = std::make_shared<FakeSceneBuffer>(&top, true);
    auto foreign = std::make_shared<orv::vulkan::test::PlainBuffer>();
    orv::vulkan::test::PlainTarget foreignTarget(orv::TextureDescription{});
    // One byte longer than the largest block accepted, so the refused length still describes
    // memory that exists.
    const uint8_t bytes[4097] = {};

    // An empty entry check means the row looks at the report alone, as for indices past the table,
    // where there is no entry to look at.
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string refusal; // empty: accepted silently
        std::function<bool(const BufferTable&)> entry;
    };
    const auto empty = [](uint32_t i) { return [i](const BufferTable& t) { return t[i].vkBuffer == VK_NULL_HANDLE; }; };
    // Compares offset and size but not which buffer is bound; rows are written so that these two
    // are enough. The values are captured by copy because the inner function outlives this call.
    const auto holds = [](uint32_t i, uint64_t offset, uint64_t size) {
        return [=](const BufferTable& t) {
            return t[i].vkBuffer != VK_NULL_HANDLE && t[i].offset == offset && t[i].size == size;
        };
    };
    // The rows share one scope and run in order. The first fills index 31 and a later one empties
    // it, and the refused offset of 100 clears what offset 768 had bound at index 5. Moving a row
    // can change what another one proves.
    const Case cases[] = {
        {"buffer index 31", [&] { scope->setBuffer(fixed, 31); }, "", holds(31, 0, 1024)},
        {"buffer index 32", [&] { scope->setBuffer(fixed, 32); },
         "a buffer was bound at index 32, past the 32 a kernel has here (VulkanComputeBindings)", nullptr},
        {"bytes index 40", [&] { scope->setBytes(bytes, 4, 40); },
         "a buffer was bound at index 40, past the 32 a kernel has here (VulkanComputeBindings)", nullptr},
        {"texture index 64", [&] { scope->setWritableTexture(foreignTarget, 64); },
         "a texture was bound at index 64, past the 64 a kernel has here (VulkanComputeBindings)", nullptr},
        {"empty buffer empties silently", [&] { scope->setBuffer(nullptr, 31); }, "", empty(31)},
        {"foreign buffer keeps the old binding",
         [&] {
             // Binds a good buffer first, so that the check can show a foreign buffer leaves the
             // entry as it was. A bad offset or a bad block empties it instead.
             scope->setBuffer(fixed, 3);
             scope->setBuffer(foreign, 3);
         },
         "a buffer this Vulkan device did not make was bound at [[buffer(3)]]", holds(3, 0, 1024)},
        {"foreign buffer at an offset keeps the old binding whole",
         [&] {
             // The kept entry still has offset 0 and size 1,024: the refused call must not leave
             // its offset of 256 on the old buffer.
             scope->setBuffer(fixed, 12);
             scope->setBufferAt(foreign, 256, 12);
         },
         "a buffer this Vulkan device did not make was bound at [[buffer(12)]]", holds(12, 0, 1024)},
        {"offset 0 is setBuffer", [&] { scope->setBufferAt(fixed, 0, 4); }, "", holds(4, 0, 1024)},
        {"offset 768 of 1024", [&] { scope->setBufferAt(fixed, 768, 5); }, "", holds(5, 768, 256)},
        {"offset 100 is not aligned", [&] { scope->setBufferAt(fixed, 100, 5); },
         "a buffer was bound at [[buffer(5)]] 100 bytes in, which is past its end or not a multiple of these "
         "graphics' storage buffer alignment (256 bytes); it is not bound",
         empty(5)},
        {"offset at the end", [&] { scope->setBufferAt(fixed, 1024, 6); },
         "a buffer was bound at [[buffer(6)]] 1024 bytes in, which is past its end or not a multiple of these "
         "graphics' storage buffer alignment (256 bytes); it is not bound",
         empty(6)},
        {"offset into a traced scene", [&] { scope->setBufferAt(traced, 256, 7); },
         "a buffer was bound at [[buffer(7)]] 256 bytes in, which is past its end or not a multiple of these "
         "graphics' storage buffer alignment (256 bytes); it is not bound",
         empty(7)},
        {"4096 bytes", [&] { scope->setBytes(bytes, 4096, 8); }, "", holds(8, 0, 4096)},
        {"4097 bytes",
         [&] {
             // Fills the entry first; otherwise it would be empty anyway, and the check could not
             // show that the refused block cleared it.
             scope->setBuffer(fixed, 9);
             scope->setBytes(bytes, 4097, 9);
         },
         "setBytes at [[buffer(9)]] was given 4097 bytes; the Metal framework takes 1 to 4,096 this way, and so "
         "does this backend (a larger block goes in a buffer)",
         empty(9)},
        {"0 bytes", [&] { scope->setBytes(bytes, 0, 9); },
         "setBytes at [[buffer(9)]] was given 0 bytes; the Metal framework takes 1 to 4,096 this way, and so does "
         "this backend (a larger block goes in a buffer)",
         empty(9)},
        {"null bytes", [&] { scope->setBytes(nullptr, 16, 10); },
         "setBytes at [[buffer(10)]] was given 16 bytes; the Metal framework takes 1 to 4,096 this way, and so does "
         "this backend (a larger block goes in a buffer)",
         empty(10)},
        {"no upload memory",
         [&] {
             // Switched off for this one call and back on inside the same function, because the
             // loop runs each row twice and later rows share the recorder.
             recorder.uploads = false;
             scope->setBytes(bytes, 16, 11);
             recorder.uploads = true;
         },
         "the frame's uniform memory could not be had for setBytes", empty(11)},
        {"foreign picture", [&] { scope->setTexture(foreignTarget, 63); },
         "a picture this Vulkan device did not make was bound at [[texture(63)]]", nullptr},
        {"foreign target written", [&] { scope->setWritableTexture(foreignTarget, 2); },
         "a target this Vulkan device did not make was bound for writing at [[texture(2)]]", nullptr},
        {"foreign target by a level", [&] { scope->setTextureLevel(foreignTarget, 0, 3); },
         "a target this Vulkan device did not make was bound by one of its levels at [[texture(3)]]", nullptr},
        {"foreign kernel",
         [&] { scope->setPipeline(std::make_shared<orv::vulkan::test::FakeComputePipeline>("k", GridSize{1, 1, 1})); },
         "a kernel's pipeline this Vulkan device did not make was set; its dispatches are refused", nullptr},
    };
    for (const Case& c : cases) {
        reports().clear();
        c.call();
        const std::vector<std::string> expected =
            c.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{sentence(c.refusal)};
        EXPECT_EQ(reports(), expected) << c.what;
        if (c.entry) {
            // Looked at before the call is repeated. A second setBytes would take a new block at
            // another offset, and the offset of 0 expected for 4,096 bytes would no longer hold.
            EXPECT_TRUE(c.entry(scope->buffers())) << c.what;
        }
        // Made again in the same pass, it is not reported again.
        reports().clear();
        // The repeat has to stay silent, so that a fault made on every draw of a pass does not
        // flood the messages. This goes for the accepted rows as well, which had nothing to say
        // the first time.
        c.call();
        EXPECT_TRUE(reports().empty()) << c.what;
    }
    // Index 63 is the last valid one, so the foreign picture got past the index check and was
    // refused for what it is. Its entry must still be empty.
    EXPECT_TRUE(scope->textures()[63].picture == nullptr);
}

TEST_F(ScopeRefusals, DispatchesRefusedBeforeTheirBindingsAreCheckedRecordNothing) {
    auto kernel = std::make_shared<VulkanComputePipeline>(&reporting.context, "k", GridSize{64, 1, 1});
    auto zeroGroup = std::make_shared<VulkanComputePipeline>(&reporting.context, "z", GridSize{8, 8, 0});
    // Twelve bytes hold the three group counts exactly, so at offset 0 the size is no fault, and
    // the refusal can only be about the sort of buffer.
    auto fixed = std::make_shared<FakeFixedBuffer>(12);
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string refusal;
    };
    // The order carries the state: the first three rows need a scope with no kernel set, the
    // fourth sets the one with an empty group, and the fifth sets 'k', which the remaining rows go
    // on using.
    const Case cases[] = {
        {"threads, no kernel", [&] { scope->dispatchThreads({1, 1, 1}); },
         "dispatchThreads with no kernel's pipeline set"},
        {"groups, no kernel", [&] { scope->dispatchThreadgroups({1, 1, 1}); },
         "dispatchThreadgroups with no kernel's pipeline set"},
        {"indirect, no kernel", [&] { scope->dispatchThreadgroupsIndirect(fixed, 0); },
         "dispatchThreadgroupsIndirect with no kernel's pipeline set"},
        {"a group of none, even for no threads",
         [&] {
             // No threads are asked for, which would otherwise pass silently. The refusal shows
             // that the group is checked before the empty grid is let go.
             scope->setPipeline(zeroGroup);
             scope->dispatchThreads({0, 0, 0});
         },
         "dispatchThreads of 'z' was refused: a kernel's group of 8 by 8 by 0 threads holds none; its [numthreads] "
         "is wrong"},
        {"one group too many across",
         [&] {
             scope->setPipeline(kernel);
             // One thread past 65535 * 64 = 4,194,240, so it takes 65,536 groups where 65,535 are
             // allowed.
             scope->dispatchThreads({65535u * 64 + 1, 1, 1});
         },
         "dispatchThreads of 'k' was refused: a grid of 4194241 by 1 by 1 threads needs 65536 groups across, and "
         "these graphics take at most 65535"},
        {"too many groups", [&] { scope->dispatchThreadgroups({1, 65536, 1}); },
         "dispatchThreadgroups of 'k' asked for 1 by 65536 by 1 groups, more than these graphics run"},
        {"no threads", [&] { scope->dispatchThreads({0, 7, 7}); }, ""},
        {"no groups", [&] { scope->dispatchThreadgroups({7, 0, 7}); }, ""},
        {"indirect from a buffer of the render device", [&] { scope->dispatchThreadgroupsIndirect(fixed, 0); },
         "dispatchThreadgroupsIndirect of 'k' was given a buffer that is not a storage buffer "
         "(ComputeDevice::createStorageBuffer); the groups must come from one a kernel wrote"},
    };
    for (const Case& c : cases) {
        reports().clear();
        c.call();
        const std::vector<std::string> expected =
            c.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{sentence(c.refusal)};
        // Rows with an empty sentence must report nothing: a dispatch with a zero on one axis is
        // dropped without being called a fault.
        EXPECT_EQ(reports(), expected) << c.what;
    }
    // Counts over all the rows, the silent ones included: no dispatch got as far as declaring its
    // uses, and none took a descriptor pool.
    EXPECT_EQ(recorder.declared, 0);
    EXPECT_TRUE(scope->poolsTaken().empty());
}

} // namespace
