/*
 * Checks that the device hands kernels, storage buffers and ray structures on to whatever compute
 * device or structure maker is attached, and refuses them with a message when none is. The fakes
 * record what reaches them and answer with pointers whose identity can be compared on the way
 * back. Kernel requests are also written down as recipes, which the last test plays back through
 * tryRecipe and prepareRecipe. The device holds plain pointers to the fakes, which die with the
 * test body while the fixture's device lives on into TearDown, so each test detaches its fake
 * before it ends.
 */
#include "tests/render/vulkan/device/DeviceFixture.h"

#include "render/Buffer.h"
#include "render/vulkan/device/ComputeDevice.h"
#include "render/vulkan/device/StructureMaker.h"

#include <string>
#include <vector>

using namespace orv::vulkan::detail;

namespace {

class Forwarding : public mollo::test::DeviceFixture {};

// Only its address matters: the tests compare the pointer that comes back with the one handed out.
class FakeBuffer : public orv::Buffer {
public:
    uint64_t length() const override { return 1; }
};

// Records what reaches it.
class FakeCompute : public orv::vulkan::ComputeDevice {
public:
    std::vector<std::string> kernels;
    std::shared_ptr<orv::vulkan::ComputePipeline> made; // what kernel() answers
    // Starts as a non-null dummy, so that a null pointer arriving from the device can be told from
    // no call at all.
    const void* bytesSeen = reinterpret_cast<const void*>(1);
    // A copy, because bytes the device supplies itself need not outlive the call.
    std::vector<uint8_t> contentsSeen;
    uint64_t sizeSeen = 0;
    std::shared_ptr<orv::Buffer> answer = std::make_shared<FakeBuffer>();

    std::shared_ptr<orv::vulkan::ComputePipeline> kernel(std::string_view name) override {
        // Stored as a string of its own, since the view need not stay valid after the call.
        kernels.emplace_back(name);
        return made;
    }
    std::shared_ptr<orv::Buffer> createStorageBuffer(const void* bytes, uint64_t size) override {
        bytesSeen = bytes;
        sizeSeen = size;
        // With null bytes the contents of the previous call stay in place, so a test must look at
        // bytesSeen first.
        if (bytes)
            contentsSeen.assign(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size);
        return answer;
    }
    std::shared_ptr<orv::RenderTarget> createStorageTarget(const orv::TextureDescription&) override { return {}; }
    std::shared_ptr<orv::RenderTarget> createMippedStorageTarget(const orv::TextureDescription&, uint32_t) override {
        return {};
    }
    void addPass(orv::vulkan::Frame&, orv::vulkan::ComputePassDescription,
                 std::function<void(orv::vulkan::ComputeScope&)>) override {}
};

// Hands back pointers that only identify themselves; the portable structure types are opaque here.
class FakeStructures : public orv::vulkan::StructureMaker {
public:
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    // The aliasing constructor shares ownership of the int but reports a cast pointer. Such a
    // pointer may be compared and copied but must not be followed, as no structure lies behind it.
    std::shared_ptr<orv::RayStructure> structure{owner, reinterpret_cast<orv::RayStructure*>(owner.get())};
    std::shared_ptr<orv::TracedScene> scene{owner, reinterpret_cast<orv::TracedScene*>(owner.get() + 0)};
    size_t pointsSeen = 0, cornersSeen = 0;
    uint64_t instancesSeen = 0;

    std::shared_ptr<orv::RayStructure> make(std::span<const float> points,
                                            std::span<const uint32_t> corners) override {
        // Counts single floats, not points: one triangle arrives as 9 here and as 3 corners.
        pointsSeen = points.size();
        cornersSeen = corners.size();
        return structure;
    }
    std::shared_ptr<orv::TracedScene> makeTracedScene(uint64_t instances) override {
        instancesSeen = instances;
        return scene;
    }
};

// Begins with the closing quote of the kernel's name; the tests put "The kernel 'name" in front of
// it.
const std::string kNoKernels = "' was asked for, and this device has no kernels (no compute device attached: "
                               "VulkanDevice::attachCompute); the effect that asked goes without it.";
const std::string kNoStorage = "A buffer the graphics write was asked for, and this device has no kernels to make "
                               "one (no compute device attached: VulkanDevice::attachCompute); the effect that "
                               "asked goes without it.";

TEST_F(Forwarding, WithoutAComputeDeviceKernelsAndStorageAreRefused) {
    EXPECT_EQ(device->computeDevice(), nullptr);
    EXPECT_FALSE(device->createKernel("zqFigureFactors"));
    EXPECT_FALSE(device->createStorageBuffer(nullptr, 64));
    EXPECT_EQ(refusals(), (std::vector<std::string>{"The kernel 'zqFigureFactors" + kNoKernels, kNoStorage}));
    // A refused kernel leaves no recipe behind.
    EXPECT_TRUE(device->recipes().empty());
    // In a recipe of kind 1 the vertex field carries the kernel's name. Here there is neither a
    // compute device nor a shader file, and both calls answer 1.
    EXPECT_EQ(device->tryRecipe(PipelineRecipe{1, "", "zqFigureFactors", "", {}}), 1);
    EXPECT_EQ(device->prepareRecipe(PipelineRecipe{1, "", "zqFigureFactors", "", {}}), 1);
}

TEST_F(Forwarding, KernelsReachTheComputeDeviceAndAreWrittenDownOncePerLabel) {
    FakeCompute compute;
    device->attachCompute(&compute);
    EXPECT_EQ(device->computeDevice(), &compute);

    // The fake makes no kernel, and the empty answer stays empty.
    EXPECT_FALSE(device->createKernel("zqBlur"));
    EXPECT_FALSE(device->createKernel("zqBlur"));
    EXPECT_FALSE(device->createKernel("zqGlow"));
    device->setRecipeLabel("second scene");
    EXPECT_FALSE(device->createKernel("zqBlur"));
    // All four requests arrive, repeats included: only the recipe list drops duplicates, the
    // forwarding does not.
    EXPECT_EQ(compute.kernels, (std::vector<std::string>{"zqBlur", "zqBlur", "zqGlow", "zqBlur"}));

    const std::vector<PipelineRecipe> recipes = device->recipes();
    // Recipes are kept even though every kernel came back empty. Label and name together make an
    // entry, so the second zqBlur under the empty label adds nothing, while the one under "second
    // scene" does: four requests, three recipes, in order of first request.
    ASSERT_EQ(recipes.size(), 3u);
    const std::pair<const char*, const char*> expected[] = {{"", "zqBlur"}, {"", "zqGlow"}, {"second scene", "zqBlur"}};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recipes[i].kind, 1);
        EXPECT_EQ(recipes[i].label, expected[i].first);
        EXPECT_EQ(recipes[i].vertex, expected[i].second);
        EXPECT_TRUE(recipes[i].fragment.empty());
        EXPECT_TRUE(recipes[i].description.colorFormats.empty());
        EXPECT_EQ(recipes[i].description.samples, 1u);
    }
    // An empty answer from an attached compute device is passed on without a refusal of the
    // device's own.
    EXPECT_TRUE(refusals().empty());

    // Detached, the device refuses again and writes nothing down.
    device->attachCompute(nullptr);
    EXPECT_FALSE(device->createKernel("zqHaze"));
    EXPECT_EQ(refusals(), (std::vector<std::string>{"The kernel 'zqHaze" + kNoKernels}));
    EXPECT_EQ(device->recipes().size(), 3u);
}

TEST_F(Forwarding, StorageBuffersStartZeroedAndComeBackUnchanged) {
    FakeCompute compute;
    device->attachCompute(&compute);

    EXPECT_EQ(device->createStorageBuffer(nullptr, 64), compute.answer);
    // The caller gave no bytes, yet the compute device receives some: the device supplies 64 zeros
    // itself, so the buffer does not start with undefined contents.
    EXPECT_NE(compute.bytesSeen, nullptr);
    EXPECT_EQ(compute.sizeSeen, 64u);
    EXPECT_EQ(compute.contentsSeen, std::vector<uint8_t>(64, 0));

    // With a size of 0 there is nothing to zero, and the null pointer goes through as it is.
    EXPECT_EQ(device->createStorageBuffer(nullptr, 0), compute.answer);
    EXPECT_EQ(compute.bytesSeen, nullptr);
    EXPECT_EQ(compute.sizeSeen, 0u);

    const uint8_t bytes[3] = {1, 2, 3};
    EXPECT_EQ(device->createStorageBuffer(bytes, 3), compute.answer);
    // The same address, so the caller's bytes are handed on without a copy in between.
    EXPECT_EQ(compute.bytesSeen, bytes);
    EXPECT_EQ(compute.sizeSeen, 3u);

    compute.answer = nullptr;
    EXPECT_FALSE(device->createStorageBuffer(bytes, 3));
    EXPECT_TRUE(refusals().empty());
    device->attachCompute(nullptr);
}

TEST_F(Forwarding, RayStructuresGoThroughTheStructureMaker) {
    const float points[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint32_t corners[3] = {0, 1, 2};

    // Each of the two makers refuses with a message of its own; hasRayQuery only answers false and
    // adds none, as the list below shows.
    EXPECT_FALSE(device->createRayStructure(points, corners));
    EXPECT_FALSE(device->createTracedScene(4));
    EXPECT_FALSE(device->hasRayQuery());
    EXPECT_EQ(refusals(),
              (std::vector<std::string>{
                  "Triangles for rays to meet were asked for, and this device makes none (no structure maker "
                  "attached: VulkanDevice::attachStructures); the effect that asked goes without them.",
                  "A ray-traced scene was asked for, and this device makes none (no structure maker attached: "
                  "VulkanDevice::attachStructures); the effect that asked goes without it."}));

    // Emptied so that the later checks count only messages from after the maker was attached.
    clearMessages();
    FakeStructures maker;
    device->attachStructures(&maker);
    EXPECT_EQ(device->structureMaker(), &maker);
    EXPECT_EQ(device->createRayStructure(points, corners), maker.structure);
    EXPECT_EQ(maker.pointsSeen, 9u);
    EXPECT_EQ(maker.cornersSeen, 3u);
    EXPECT_EQ(device->createTracedScene(12), maker.scene);
    EXPECT_EQ(maker.instancesSeen, 12u);
    EXPECT_TRUE(refusals().empty());

    device->attachStructures(nullptr);
    EXPECT_FALSE(device->createTracedScene(1));
    EXPECT_EQ(refusals().size(), 1u);
}

TEST_F(Forwarding, KernelRecipesAreMadeAgainThroughTheComputeDevice) {
    // The contents are no real shader code. For a kernel only the file's presence counts here,
    // since the fake compute device does the making.
    shaders.write("zqBlur.spv", "words");
    shaders.write("zqVertex.spv", "words");
    const PipelineRecipe blur{1, "", "zqBlur", "", {}};
    const PipelineRecipe missing{1, "", "zqNowhere", "", {}};
    // Its vertex function has a file but its fragment function has none, and one missing file is
    // enough for the answer 1.
    const PipelineRecipe noFragment{0, "", "zqVertex", "zqNoFragment", {}};

    FakeCompute compute;
    device->attachCompute(&compute);
    // The answers are 0 for made, 1 for something the recipe needs not being there, and 2 for a
    // making that failed.
    struct Case {
        const char* name;
        bool kernelMade;
        const PipelineRecipe& recipe;
        uint8_t expected;
    };
    const Case cases[] = {
        {"a kernel the compute device makes", true, blur, 0},
        {"a kernel the compute device refuses", false, blur, 2},
        {"a kernel without a file", true, missing, 1},
        {"a render recipe whose fragment function has no file", true, noFragment, 1},
    };
    auto owner = std::make_shared<int>(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Any non-null pointer passes for a made kernel; it is only tested for being there.
        compute.made = c.kernelMade ? std::shared_ptr<orv::vulkan::ComputePipeline>(
                                          owner, reinterpret_cast<orv::vulkan::ComputePipeline*>(owner.get()))
                                    : nullptr;
        EXPECT_EQ(device->tryRecipe(c.recipe), c.expected);
        EXPECT_EQ(device->prepareRecipe(c.recipe), c.expected);
    }
    // Two cases have a kernel file, and each is run through tryRecipe and prepareRecipe, which
    // gives four requests. The two cases with a missing file are answered before the compute
    // device is asked.
    EXPECT_EQ(compute.kernels, (std::vector<std::string>{"zqBlur", "zqBlur", "zqBlur", "zqBlur"}));
    EXPECT_TRUE(device->recipes().empty()); // making again writes nothing down

    context->lost = true;
    // On lost graphics both calls answer 2 without reaching the compute device, so its count stays
    // at 4.
    EXPECT_EQ(device->tryRecipe(blur), 2);
    EXPECT_EQ(device->prepareRecipe(blur), 2);
    context->lost = false;
    EXPECT_EQ(compute.kernels.size(), 4u);
    device->attachCompute(nullptr);
    // The file is still there, so this 1 comes from the missing compute device alone.
    EXPECT_EQ(device->tryRecipe(blur), 1);
}

} // namespace
