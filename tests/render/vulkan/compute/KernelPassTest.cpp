// Kernel passes on the software graphics with validation and its synchronisation checks on: real
// kernels writing storage buffers and storage targets that read back right, the grid constant and
// group counts a kernel sees, indirect dispatches, a step down a picture's levels, the refusals
// that need made resources, descriptor pools used up and handed back, the compute device's shared
// record outliving the device while a frame runs, and a pass made through the per-frame door.

#include "render/Buffer.h"
#include "render/FramePasses.h"
#include "render/KernelPipeline.h"
#include "render/KernelScope.h"
#include "render/RenderTarget.h"
#include "render/vulkan/compute/MakeComputeDevice.h"
#include "render/vulkan/compute/VulkanComputeDevice.h"
#include "render/vulkan/device/ComputeScope.h"
#include "render/vulkan/door/DoorState.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/frames/TrackedBuffer.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/pictures/PictureAccess.h"
#include "tests/render/vulkan/device/DeviceFixture.h"
#include "tests/render/vulkan/pictures/PictureFixture.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

namespace {

using orv::GridSize;
using orv::vulkan::ComputeDevice;
using orv::vulkan::ComputePassDescription;
using orv::vulkan::ComputePipeline;
using orv::vulkan::ComputeScope;
using orv::vulkan::Frame;
using orv::vulkan::detail::ComputeShared;
using orv::vulkan::detail::VulkanComputeDevice;
using Words = std::array<uint32_t, 8>;

constexpr uint32_t kAll = 4294967295u;

class KernelPass : public mollo::test::DeviceFixture {
protected:
    KernelPass() { synchronisationChecks = true; }

    void SetUp() override {
        DeviceFixture::SetUp();
        if (HasFatalFailure())
            return;
        std::string error;
        compute = orv::vulkan::makeComputeDevice(*device, MOLLO_KERNEL_FIXTURES, error);
        ASSERT_TRUE(compute) << error;
    }
    void TearDown() override {
        compute.reset();
        DeviceFixture::TearDown();
    }

    std::shared_ptr<ComputeShared> shared() { return static_cast<VulkanComputeDevice&>(*compute).shared(); }

    std::shared_ptr<ComputePipeline> kernel(const char* name) {
        std::shared_ptr<ComputePipeline> made = compute->kernel(name);
        EXPECT_TRUE(made) << name;
        return made;
    }

    static ComputePassDescription pass(std::string name, std::vector<const orv::Buffer*> written = {},
                                       std::vector<orv::RenderTarget*> targets = {}) {
        ComputePassDescription description;
        description.name = std::move(name);
        description.buffersWritten = std::move(written);
        description.targetsWritten = std::move(targets);
        return description;
    }

    static std::vector<uint32_t> words(const std::vector<uint8_t>& bytes) {
        std::vector<uint32_t> out(bytes.size() / 4);
        std::memcpy(out.data(), bytes.data(), out.size() * 4);
        return out;
    }

    // One pass in a frame of its own, then the buffer's words.
    std::vector<uint32_t> runAndRead(ComputePassDescription description, std::function<void(ComputeScope&)> replay,
                                     const orv::Buffer& buffer) {
        std::unique_ptr<Frame> frame = device->createFrame();
        compute->addPass(*frame, std::move(description), std::move(replay));
        std::shared_ptr<orv::vulkan::BufferReadBack> back = frame->readBack(buffer);
        EXPECT_TRUE(frame->submit());
        EXPECT_TRUE(frame->wait());
        EXPECT_TRUE(back->ready);
        return words(back->bytes);
    }

    static std::string sentence(const std::string& pass, const std::string& text) {
        return "Compute pass '" + pass + "': " + text + ".  This is a fault in the program.";
    }

    std::unique_ptr<ComputeDevice> compute;
};

// When MOLLO_TEST_PICTURES names a folder, the picture goes there as a PPM to be looked at.
void keepPicture(const char* name, const orv::vulkan::ReadBack& back) {
    const char* folder = std::getenv("MOLLO_TEST_PICTURES");
    if (!folder)
        return;
    FILE* file = std::fopen((std::string(folder) + "/" + name + ".ppm").c_str(), "wb");
    if (!file)
        return;
    std::fprintf(file, "P6\n%u %u\n255\n", back.width, back.height);
    for (uint32_t i = 0; i < back.width * back.height; ++i) {
        uint16_t half[4];
        std::memcpy(half, back.bytes.data() + i * 8, 8);
        for (int c = 0; c < 3; ++c) {
            const float v = std::clamp(mollo::test::fromHalf(half[c]), 0.0f, 1.0f);
            std::fputc(static_cast<int>(v * 255.0f + 0.5f), file);
        }
    }
    std::fclose(file);
}

std::array<float, 4> pixelOf(const orv::vulkan::ReadBack& back, uint32_t x, uint32_t y) {
    uint16_t half[4];
    std::memcpy(half, back.bytes.data() + (uint64_t(y) * back.width + x) * 8, 8);
    return {mollo::test::fromHalf(half[0]), mollo::test::fromHalf(half[1]), mollo::test::fromHalf(half[2]),
            mollo::test::fromHalf(half[3])};
}

orv::TextureDescription square(uint32_t side) {
    orv::TextureDescription desc;
    desc.width = desc.height = side;
    desc.format = orv::PixelFormat::RGBA16Float;
    desc.read = true;
    desc.kernelWrites = true;
    return desc;
}

TEST_F(KernelPass, AKernelWritesABufferAndAPictureThatReadBackRight) {
    std::shared_ptr<ComputePipeline> fill = kernel("fx_fill");
    const uint32_t width = 64, height = 48;
    std::shared_ptr<orv::Buffer> values = compute->createStorageBuffer(nullptr, width * height * 4);
    orv::TextureDescription desc = square(0);
    desc.width = width;
    desc.height = height;
    std::shared_ptr<orv::RenderTarget> target = compute->createStorageTarget(desc);
    ASSERT_TRUE(values && target && fill);

    std::unique_ptr<Frame> frame = device->createFrame();
    compute->addPass(*frame, pass("fill", {values.get()}, {target.get()}), [&, fill](ComputeScope& scope) {
        scope.setPipeline(fill);
        scope.setBuffer(values, 0);
        const uint32_t base = 7;
        scope.setBytes(&base, sizeof base, 1);
        scope.setWritableTexture(*target, 0);
        scope.dispatchThreads({width, height, 1});
    });
    std::shared_ptr<orv::vulkan::BufferReadBack> numbers = frame->readBack(*values);
    std::shared_ptr<orv::vulkan::ReadBack> picture = frame->readBack(*target);
    // The scene lets go of its kernel at once; the frame holds what it uses.
    fill.reset();
    ASSERT_TRUE(frame->submit());
    ASSERT_TRUE(frame->wait());
    ASSERT_TRUE(numbers->ready && picture->ready);

    const std::vector<uint32_t> got = words(numbers->bytes);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            ASSERT_EQ(got[y * width + x], 7 + x + 1000 * y) << x << ", " << y;
    keepPicture("kernel-fill", *picture);
    for (auto [x, y] : {std::pair{0u, 0u}, {63u, 0u}, {0u, 47u}, {31u, 20u}}) {
        const std::array<float, 4> p = pixelOf(*picture, x, y);
        EXPECT_NEAR(p[0], (x + 0.5f) / width, 1e-3f);
        EXPECT_NEAR(p[1], (y + 0.5f) / height, 1e-3f);
        EXPECT_NEAR(p[2], 0.25f, 1e-3f);
        EXPECT_EQ(p[3], 1.0f);
    }
    EXPECT_TRUE(refusals().empty()) << refusals().front();
}

TEST_F(KernelPass, KernelsSeeTheirGridAndGroupCounts) {
    std::shared_ptr<ComputePipeline> echo = kernel("fx_echo");       // 64 by 1 by 1
    std::shared_ptr<ComputePipeline> square = kernel("fx_echo_square"); // 8 by 8 by 1
    const uint32_t counts[3] = {3, 1, 1};
    std::shared_ptr<orv::Buffer> groups = compute->createStorageBuffer(counts, sizeof counts);
    std::shared_ptr<orv::Buffer> fixed = device->createBuffer(counts, sizeof counts);
    ASSERT_TRUE(groups && fixed);
    const uint32_t most = shared()->limits.maxGroups[0];
    ASSERT_EQ(most, 65535u);
    const std::string indirectAt = "dispatchThreadgroupsIndirect of 'fx_echo' read its groups at byte ";

    struct Case {
        const char* what;
        std::shared_ptr<ComputePipeline> kernel;
        std::function<void(ComputeScope&)> dispatch;
        Words words; // the grid constant, the group counts, the groups that ran
        std::string refusal;
    };
    const Words none = {};
    const Case cases[] = {
        {"100 threads in groups of 64", echo, [](ComputeScope& s) { s.dispatchThreads({100, 1, 1}); },
         {100, 1, 1, 0, 2, 1, 1, 2}, ""},
        {"4 by 4 groups of 8 by 8", square, [](ComputeScope& s) { s.dispatchThreadgroups({4, 4, 1}); },
         {32, 32, 1, 0, 4, 4, 1, 16}, ""},
        {"groups from a buffer", echo, [&](ComputeScope& s) { s.dispatchThreadgroupsIndirect(groups, 0); },
         {kAll, kAll, kAll, 0, 3, 1, 1, 3}, ""},
        {"groups at byte 4 of 12", echo, [&](ComputeScope& s) { s.dispatchThreadgroupsIndirect(groups, 4); }, none,
         indirectAt + "4 of a buffer of 12 bytes; three 32-bit counts must lie whole inside it, at a multiple of 4"},
        {"groups at byte 2 of 12", echo, [&](ComputeScope& s) { s.dispatchThreadgroupsIndirect(groups, 2); }, none,
         indirectAt + "2 of a buffer of 12 bytes; three 32-bit counts must lie whole inside it, at a multiple of 4"},
        {"groups from the render device's buffer", echo,
         [&](ComputeScope& s) { s.dispatchThreadgroupsIndirect(fixed, 0); }, none,
         "dispatchThreadgroupsIndirect of 'fx_echo' was given a buffer that is not a storage buffer "
         "(ComputeDevice::createStorageBuffer); the groups must come from one a kernel wrote"},
        {"no threads", echo, [](ComputeScope& s) { s.dispatchThreads({0, 1, 1}); }, none, ""},
        {"the most groups across", echo, [&](ComputeScope& s) { s.dispatchThreads({most * 64, 1, 1}); },
         {most * 64, 1, 1, 0, most, 1, 1, most}, ""},
        {"one group more", echo, [&](ComputeScope& s) { s.dispatchThreads({most * 64 + 1, 1, 1}); }, none,
         "dispatchThreads of 'fx_echo' was refused: a grid of 4194241 by 1 by 1 threads needs 65536 groups across, "
         "and these graphics take at most 65535"},
    };
    for (const Case& c : cases) {
        clearMessages();
        std::shared_ptr<orv::Buffer> echoed = compute->createStorageBuffer(nullptr, sizeof(Words));
        ASSERT_TRUE(echoed);
        const std::vector<uint32_t> got = runAndRead(pass("echo", {echoed.get()}),
                                                     [&](ComputeScope& s) {
                                                         s.setPipeline(c.kernel);
                                                         s.setBuffer(echoed, 0);
                                                         c.dispatch(s);
                                                     },
                                                     *echoed);
        EXPECT_EQ(got, std::vector<uint32_t>(c.words.begin(), c.words.end())) << c.what;
        const std::vector<std::string> expected =
            c.refusal.empty() ? std::vector<std::string>{} : std::vector<std::string>{sentence("echo", c.refusal)};
        EXPECT_EQ(refusals(), expected) << c.what;
    }
}

TEST_F(KernelPass, GroupsWhoseThreadsPassThirtyTwoBitsPushTheLargestCount) {
    // No graphics here run so many groups: the limit is raised and the dispatch itself watched.
    shared()->limits.maxGroups[0] = kAll;
    static std::array<uint32_t, 4> pushed;
    static std::array<uint32_t, 3> dispatched;
    orv::vulkan::detail::vk.CmdPushConstants = [](VkCommandBuffer commands, VkPipelineLayout layout,
                                                  VkShaderStageFlags stages, uint32_t offset, uint32_t size,
                                                  const void* values) {
        std::memcpy(pushed.data(), values, sizeof pushed);
        real.CmdPushConstants(commands, layout, stages, offset, size, values);
    };
    orv::vulkan::detail::vk.CmdDispatch = [](VkCommandBuffer, uint32_t x, uint32_t y, uint32_t z) {
        dispatched = {x, y, z};
    };
    std::shared_ptr<ComputePipeline> echo = kernel("fx_echo");
    std::shared_ptr<orv::Buffer> echoed = compute->createStorageBuffer(nullptr, sizeof(Words));
    runAndRead(pass("wide", {echoed.get()}),
               [&](ComputeScope& s) {
                   s.setPipeline(echo);
                   s.setBuffer(echoed, 0);
                   s.dispatchThreadgroups({67108864, 3, 1});
               },
               *echoed);
    EXPECT_EQ(pushed, (std::array<uint32_t, 4>{kAll, 3, 1, 0}));
    EXPECT_EQ(dispatched, (std::array<uint32_t, 3>{67108864, 3, 1}));
    EXPECT_TRUE(refusals().empty());
}

TEST_F(KernelPass, ADispatchIsNumberedInTheBarrierTextsEvenAfterARefusedOne) {
    std::shared_ptr<ComputePipeline> fill = kernel("fx_fill");
    std::shared_ptr<orv::Buffer> values = compute->createStorageBuffer(nullptr, 16 * 16 * 4);
    std::shared_ptr<orv::RenderTarget> target = compute->createStorageTarget(square(16));
    ASSERT_TRUE(values && target);
    const std::string name = orv::vulkan::detail::pictureOf(*target)->name;
    std::unique_ptr<Frame> frame = device->createFrame();
    compute->addPass(*frame, pass("numbered", {values.get()}, {target.get()}), [&](ComputeScope& s) {
        s.dispatchThreads({16, 16, 1});
        s.setPipeline(fill);
        s.setBuffer(values, 0);
        const uint32_t base = 0;
        s.setBytes(&base, 4, 1);
        s.setWritableTexture(*target, 0);
        s.dispatchThreads({16, 16, 1});
        s.dispatchThreads({16, 16, 1});
    });
    ASSERT_TRUE(frame->submit());
    ASSERT_TRUE(frame->wait());
    const std::vector<std::string>& texts = frame->barrierTexts();
    ASSERT_GE(texts.size(), 3u);
    const std::string second = "dispatchThreads 2 of compute pass 'numbered' ('fx_fill'): ";
    EXPECT_EQ(texts[0].rfind(second + "'" + name + "' UNDEFINED -> GENERAL", 0), 0u) << texts[0];
    const std::string third = "dispatchThreads 3 of compute pass 'numbered' ('fx_fill'): ";
    EXPECT_EQ(texts[1].rfind(third, 0), 0u) << texts[1];
    EXPECT_EQ(refusals(), std::vector<std::string>{sentence("numbered", "dispatchThreads with no kernel's pipeline set")});
}

TEST_F(KernelPass, AKernelStepsDownAPicturesLevelsOneLevelAtATime) {
    std::shared_ptr<ComputePipeline> fill = kernel("fx_fill");
    std::shared_ptr<ComputePipeline> step = kernel("fx_mip_step");
    std::shared_ptr<orv::Buffer> values = compute->createStorageBuffer(nullptr, 16 * 16 * 4);
    std::shared_ptr<orv::RenderTarget> chain = compute->createMippedStorageTarget(square(16), 3);
    ASSERT_TRUE(values && chain && step);
    const std::string name = orv::vulkan::detail::pictureOf(*chain)->name;
    std::unique_ptr<Frame> frame = device->createFrame();
    compute->addPass(*frame, pass("levels", {values.get()}, {chain.get()}), [&](ComputeScope& s) {
        s.setPipeline(fill);
        s.setBuffer(values, 0);
        const uint32_t base = 0;
        s.setBytes(&base, 4, 1);
        s.setWritableTexture(*chain, 0);
        s.dispatchThreads({16, 16, 1});
        s.setPipeline(step);
        for (uint32_t level = 1; level < 3; ++level) {
            s.setTextureLevel(*chain, level - 1, 0);
            s.setWritableTextureLevel(*chain, level, 1);
            s.dispatchThreads({16u >> level, 16u >> level, 1});
        }
        // A level the picture does not have, and one level both read and written.
        s.setWritableTextureLevel(*chain, 3, 1);
        s.setTextureLevel(*chain, 2, 0);
        s.setWritableTextureLevel(*chain, 2, 1);
        s.dispatchThreads({2, 2, 1});
    });
    std::shared_ptr<orv::vulkan::ReadBack> one = frame->readBackLevel(chain->readView(), 1);
    std::shared_ptr<orv::vulkan::ReadBack> two = frame->readBackLevel(chain->readView(), 2);
    ASSERT_TRUE(frame->submit());
    ASSERT_TRUE(frame->wait());
    ASSERT_TRUE(one->ready && two->ready);
    ASSERT_EQ(one->width, 8u);
    ASSERT_EQ(two->width, 4u);
    keepPicture("kernel-level-1", *one);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 8; ++x) {
            const std::array<float, 4> p = pixelOf(*one, x, y);
            ASSERT_NEAR(p[0], (2 * x + 1) / 16.0f, 2e-3f) << x << ", " << y;
            ASSERT_NEAR(p[1], (2 * y + 1) / 16.0f, 2e-3f) << x << ", " << y;
        }
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            const std::array<float, 4> p = pixelOf(*two, x, y);
            ASSERT_NEAR(p[0], (4 * x + 2) / 16.0f, 2e-3f) << x << ", " << y;
            ASSERT_NEAR(p[1], (4 * y + 2) / 16.0f, 2e-3f) << x << ", " << y;
        }
    const std::vector<std::string> expected = {
        sentence("levels", "level 3 of '" + name + "', which has 3 level(s), was bound at [[texture(1)]]"),
        sentence("levels", "'fx_mip_step' reads [[texture(1)]] ('below'), and level 2 of '" + name +
                               "' is bound to it both to read and to write; a dispatch reads one level and writes "
                               "another"),
    };
    EXPECT_EQ(refusals(), expected);
}

// A sampler of pixel coordinates addresses one level alone: a picture of levels read through it is
// bound by its first level (the validation layer fails the test otherwise), and a kernel that also
// samples it through a sampler of its levels is refused. A picture of one level may be read both ways.
TEST_F(KernelPass, APictureOfLevelsReadByPixelCoordinatesIsBoundByItsFirstLevelAndSampledOneWay) {
    std::shared_ptr<ComputePipeline> fill = kernel("fx_fill");
    std::shared_ptr<ComputePipeline> byPixels = kernel("fx_pixel_reads");
    std::shared_ptr<ComputePipeline> bothWays = kernel("fx_pixel_reads_smooth");
    std::shared_ptr<orv::Buffer> values = compute->createStorageBuffer(nullptr, 16 * 16 * 4);
    std::shared_ptr<orv::RenderTarget> chain = compute->createMippedStorageTarget(square(16), 3);
    std::shared_ptr<orv::RenderTarget> flat = compute->createStorageTarget(square(16));
    std::shared_ptr<orv::RenderTarget> copy = compute->createStorageTarget(square(16));
    ASSERT_TRUE(fill && byPixels && bothWays && values && chain && flat && copy);
    const std::string name = orv::vulkan::detail::pictureOf(*chain)->name;

    std::unique_ptr<Frame> frame = device->createFrame();
    compute->addPass(*frame, pass("by pixels", {values.get()}, {chain.get(), flat.get(), copy.get()}),
                     [&](ComputeScope& s) {
                         s.setPipeline(fill);
                         s.setBuffer(values, 0);
                         const uint32_t base = 0;
                         s.setBytes(&base, 4, 1);
                         for (orv::RenderTarget* written : {chain.get(), flat.get()}) {
                             s.setWritableTexture(*written, 0);
                             s.dispatchThreads({16, 16, 1});
                         }
                         s.setPipeline(bothWays);
                         s.setTexture(flat->readView(), 0);
                         s.setWritableTexture(*copy, 1);
                         s.dispatchThreads({16, 16, 1});
                         s.setTexture(chain->readView(), 0);
                         s.dispatchThreads({16, 16, 1});
                         s.setPipeline(byPixels);
                         s.dispatchThreads({16, 16, 1});
                     });
    std::shared_ptr<orv::vulkan::ReadBack> copied = frame->readBack(*copy);
    ASSERT_TRUE(frame->submit());
    ASSERT_TRUE(frame->wait());
    ASSERT_TRUE(copied->ready);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const std::array<float, 4> p = pixelOf(*copied, x, y);
            ASSERT_NEAR(p[0], (x + 0.5f) / 16, 2e-3f) << x << ", " << y;
            ASSERT_NEAR(p[1], (y + 0.5f) / 16, 2e-3f) << x << ", " << y;
        }
    const std::vector<std::string> expected = {
        sentence("by pixels", "'fx_pixel_reads_smooth' reads [[texture(0)]] ('picture'), and samples '" + name +
                                  "' both by pixel coordinates, which Vulkan allows on one level alone, and through "
                                  "a sampler of its levels; sample it one way"),
    };
    EXPECT_EQ(refusals(), expected);
}

TEST_F(KernelPass, AWrittenBufferMustBeDeclaredAndAStorageBufferInEveryFramesPass) {
    std::shared_ptr<ComputePipeline> echo = kernel("fx_echo");
    std::shared_ptr<orv::Buffer> echoed = compute->createStorageBuffer(nullptr, sizeof(Words));
    const Words bytes = {};
    std::shared_ptr<orv::Buffer> fixed = device->createBuffer(bytes.data(), sizeof bytes);
    const auto faulty = [&](ComputeScope& s) {
        s.setPipeline(echo);
        s.setBuffer(echoed, 0);
        s.dispatchThreads({1, 1, 1});
        s.dispatchThreads({1, 1, 1});
        s.setBuffer(fixed, 0);
        s.dispatchThreads({1, 1, 1});
    };
    const std::string storageName = dynamic_cast<orv::vulkan::detail::TrackedBuffer&>(*echoed).name;
    const std::vector<std::string> once = {
        sentence("undeclared", "'fx_echo' reads [[buffer(0)]], which it may write, and the pass did not declare "
                               "buffer '" + storageName + "' in buffersWritten"),
        sentence("undeclared", "'fx_echo' reads [[buffer(0)]], which it may write, and what is bound there is a "
                               "buffer that never changes; a kernel writes only a storage buffer "
                               "(ComputeDevice::createStorageBuffer)"),
    };
    EXPECT_EQ(runAndRead(pass("undeclared"), faulty, *echoed), std::vector<uint32_t>(8, 0));
    EXPECT_EQ(refusals(), once);
    // Each frame's pass has a scope of its own, which reports afresh.
    runAndRead(pass("undeclared"), faulty, *echoed);
    std::vector<std::string> twice = once;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(refusals(), twice);
}

// Descriptor pools: made when none is free, handed back reset when the frame is done, and taken
// again last in, first out.
class KernelPools : public KernelPass {
protected:
    void SetUp() override {
        KernelPass::SetUp();
        made.clear();
        allocatedFrom.clear();
        heldBy.clear();
        destroyed = 0;
        using orv::vulkan::detail::vk;
        vk.CreateDescriptorPool = [](VkDevice d, const VkDescriptorPoolCreateInfo* info,
                                     const VkAllocationCallbacks* a, VkDescriptorPool* pool) {
            const VkResult result = real.CreateDescriptorPool(d, info, a, pool);
            made.push_back(*pool);
            return result;
        };
        // lavapipe allocates past a pool's sizes; the seam holds each pool to its 256 sets and 2,048
        // storage buffers as other drivers do.
        vk.CreateDescriptorSetLayout = [](VkDevice d, const VkDescriptorSetLayoutCreateInfo* info,
                                          const VkAllocationCallbacks* a, VkDescriptorSetLayout* layout) {
            const VkResult result = real.CreateDescriptorSetLayout(d, info, a, layout);
            uint32_t buffers = 0;
            for (uint32_t i = 0; i < info->bindingCount; ++i)
                if (info->pBindings[i].descriptorType == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER)
                    buffers += info->pBindings[i].descriptorCount;
            buffersOfLayout[*layout] = buffers;
            return result;
        };
        vk.AllocateDescriptorSets = [](VkDevice d, const VkDescriptorSetAllocateInfo* info, VkDescriptorSet* sets) {
            allocatedFrom.push_back(info->descriptorPool);
            Held& held = heldBy[info->descriptorPool];
            const uint32_t buffers = buffersOfLayout[info->pSetLayouts[0]];
            if (held.sets + 1 > 256 || held.buffers + buffers > 2048)
                return VK_ERROR_OUT_OF_POOL_MEMORY;
            held.sets += 1;
            held.buffers += buffers;
            return real.AllocateDescriptorSets(d, info, sets);
        };
        vk.ResetDescriptorPool = [](VkDevice d, VkDescriptorPool pool, VkDescriptorPoolResetFlags flags) {
            heldBy.erase(pool);
            return real.ResetDescriptorPool(d, pool, flags);
        };
        vk.DestroyDescriptorPool = [](VkDevice d, VkDescriptorPool pool, const VkAllocationCallbacks* a) {
            ++destroyed;
            real.DestroyDescriptorPool(d, pool, a);
        };
    }

    std::vector<VkDescriptorPool> freePools() {
        std::lock_guard lock(shared()->poolMutex);
        return shared()->freePools;
    }

    // A pass of `dispatches` dispatches of the kernel that writes eight buffers.
    void addEightPass(Frame& frame, const std::array<std::shared_ptr<orv::Buffer>, 8>& buffers, int dispatches) {
        std::vector<const orv::Buffer*> written;
        for (const auto& b : buffers)
            written.push_back(b.get());
        compute->addPass(frame, pass("eight", written), [this, buffers, dispatches](ComputeScope& s) {
            s.setPipeline(compute->kernel("fx_eight"));
            for (uint32_t i = 0; i < 8; ++i)
                s.setBuffer(buffers[i], i);
            for (int d = 0; d < dispatches; ++d)
                s.dispatchThreads({64, 1, 1});
        });
    }

    std::array<std::shared_ptr<orv::Buffer>, 8> eightBuffers() {
        std::array<std::shared_ptr<orv::Buffer>, 8> buffers;
        for (auto& b : buffers)
            b = compute->createStorageBuffer(nullptr, 256);
        return buffers;
    }

    struct Held {
        uint32_t sets = 0;
        uint32_t buffers = 0;
    };
    static inline std::map<VkDescriptorSetLayout, uint32_t> buffersOfLayout;
    static inline std::map<VkDescriptorPool, Held> heldBy;
    static inline std::vector<VkDescriptorPool> made;
    static inline std::vector<VkDescriptorPool> allocatedFrom;
    static inline int destroyed = 0;
};

TEST_F(KernelPools, APassThatUsesUpAPoolTakesASecondAndBothComeBackToBeTakenLastInFirstOut) {
    std::array<std::shared_ptr<orv::Buffer>, 8> buffers = eightBuffers();
    std::unique_ptr<Frame> frame = device->createFrame();
    // 256 sets of 8 buffers use up a pool's 256 sets and 2,048 buffers at once.
    addEightPass(*frame, buffers, 257);
    std::vector<std::shared_ptr<orv::vulkan::BufferReadBack>> backs;
    for (const auto& b : buffers)
        backs.push_back(frame->readBack(*b));
    ASSERT_TRUE(frame->submit());
    ASSERT_EQ(made.size(), 2u);
    EXPECT_TRUE(freePools().empty());
    ASSERT_TRUE(frame->wait());
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(words(backs[i]->bytes), std::vector<uint32_t>(64, i)) << i;
    EXPECT_EQ(freePools(), made);
    // 256 sets from the first pool, the refusal of one more, then the second pool.
    ASSERT_EQ(allocatedFrom.size(), 258u);
    EXPECT_EQ(allocatedFrom[256], made[0]);
    EXPECT_EQ(allocatedFrom.back(), made[1]);
    frame.reset();

    // The next pass takes the pool given back last; two frames in flight take one each.
    allocatedFrom.clear();
    std::unique_ptr<Frame> first = device->createFrame();
    std::unique_ptr<Frame> second = device->createFrame();
    addEightPass(*first, buffers, 1);
    addEightPass(*second, buffers, 1);
    ASSERT_TRUE(first->submit());
    ASSERT_TRUE(second->submit());
    EXPECT_EQ(allocatedFrom, (std::vector<VkDescriptorPool>{made[1], made[0]}));
    EXPECT_TRUE(freePools().empty());
    ASSERT_TRUE(first->wait());
    ASSERT_TRUE(second->wait());
    EXPECT_EQ(freePools(), (std::vector<VkDescriptorPool>{made[1], made[0]}));
    std::unique_ptr<Frame> third = device->createFrame();
    allocatedFrom.clear();
    addEightPass(*third, buffers, 1);
    ASSERT_TRUE(third->submit());
    ASSERT_TRUE(third->wait());
    EXPECT_EQ(allocatedFrom, std::vector<VkDescriptorPool>{made[0]});
    EXPECT_EQ(made.size(), 2u);
    EXPECT_TRUE(refusals().empty());
}

TEST_F(KernelPools, APassWithoutCallsTakesNoPool) {
    std::unique_ptr<Frame> frame = device->createFrame();
    compute->addPass(*frame, pass("empty"), [](ComputeScope&) {});
    compute->addPass(*frame, pass("none"), nullptr);
    ASSERT_TRUE(frame->submit());
    ASSERT_TRUE(frame->wait());
    EXPECT_TRUE(made.empty());
    EXPECT_TRUE(refusals().empty());
}

TEST_F(KernelPools, TheSharedRecordOutlivesADestroyedComputeDeviceUntilItsFrameIsDone) {
    std::array<std::shared_ptr<orv::Buffer>, 8> buffers = eightBuffers();
    std::weak_ptr<ComputeShared> kept = shared();
    std::unique_ptr<Frame> frame = device->createFrame();
    addEightPass(*frame, buffers, 3);
    std::shared_ptr<orv::vulkan::BufferReadBack> back = frame->readBack(*buffers[5]);
    ASSERT_TRUE(frame->submit());
    compute.reset();
    buffers = {};
    EXPECT_FALSE(kept.expired());
    EXPECT_EQ(destroyed, 0);
    ASSERT_TRUE(frame->wait());
    EXPECT_EQ(words(back->bytes), std::vector<uint32_t>(64, 5));
    // The pool came back to the list; the record goes with the frame's last hold, the pass itself.
    ASSERT_FALSE(kept.expired());
    EXPECT_EQ(kept.lock()->freePools, made);
    frame.reset();
    EXPECT_TRUE(kept.expired());
    EXPECT_EQ(made.size(), 1u);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(KernelPass, APassMadeThroughTheDoorRunsOnTheComputeDevice) {
    device->attachCompute(compute.get());
    std::shared_ptr<orv::KernelPipeline> echo = impl->createKernel("fx_echo");
    std::shared_ptr<orv::Buffer> echoed = impl->createStorageBuffer(nullptr, sizeof(Words));
    ASSERT_TRUE(echo && echoed);
    std::unique_ptr<Frame> frame = device->createFrame();
    std::unique_ptr<orv::FramePasses> door = orv::vulkan::detail::makeDoor(*context, *frame, compute.get(), nullptr);
    {
        std::unique_ptr<orv::KernelScope> scope = door->beginKernelPass(pass("through the door", {echoed.get()}));
        ASSERT_TRUE(scope);
        scope->setPipeline(echo);
        scope->setBuffer(echoed, 0);
        scope->dispatchThreads({130, 1, 1}, {64, 1, 1});
    }
    door.reset();
    std::shared_ptr<orv::vulkan::BufferReadBack> back = frame->readBack(*echoed);
    ASSERT_TRUE(frame->submit());
    ASSERT_TRUE(frame->wait());
    EXPECT_EQ(words(back->bytes), (std::vector<uint32_t>{130, 1, 1, 0, 3, 1, 1, 3}));
    device->attachCompute(nullptr);
    EXPECT_TRUE(refusals().empty());
}

} // namespace
