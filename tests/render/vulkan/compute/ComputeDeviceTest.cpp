// The compute device on the software graphics, validation on: made over the render device and
// attached to it, kernels made once per name under several threads, refusals reported on every
// request, the float-atomics twin, and the refusals that depend on what lavapipe reports.

#include "render/KernelPipeline.h"
#include "render/vulkan/compute/MakeComputeDevice.h"
#include "render/vulkan/compute/VulkanComputeDevice.h"
#include "render/vulkan/compute/VulkanComputePipeline.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/pipelines/ShaderSwitch.h"
#include "render/vulkan/pictures/Picture.h"
#include "render/vulkan/pictures/PictureAccess.h"
#include "tests/render/vulkan/device/DeviceFixture.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

using namespace std::chrono_literals;
using orv::vulkan::ComputeDevice;
using orv::vulkan::ComputePipeline;
using orv::vulkan::detail::VulkanComputeDevice;

class Compute : public mollo::test::DeviceFixture {
protected:
    // Uses EXPECT, since ASSERT cannot return from a function that gives back a value. A null
    // device can therefore reach the caller, which is why the tests assert on the result
    // themselves.
    std::unique_ptr<ComputeDevice> makeCompute(std::string folder = MOLLO_KERNEL_FIXTURES) {
        std::string error;
        std::unique_ptr<ComputeDevice> made = orv::vulkan::makeComputeDevice(*device, std::move(folder), error);
        EXPECT_TRUE(made) << error;
        EXPECT_EQ(error, "");
        return made;
    }

    // Counts the compute-pipeline makings; each takes `delay`, then fails with `fail` or calls through.
    static inline std::atomic<int> makings{0};
    // Not atomic, unlike the counter: watchMakings writes it before the test starts its threads,
    // and starting a thread makes earlier writes visible to it.
    static inline std::chrono::milliseconds delay{0};
    static inline VkResult fail = VK_SUCCESS;
    // The specialization the last making was given.
    static inline uint32_t specialized = 0;
    // A copy, because the structures behind a create info need to live no longer than the call. It
    // is filled just for one entry with four bytes of data; otherwise the old value stays, so
    // check specialized before reading it.
    static inline VkSpecializationMapEntry switchEntry{};
    static inline uint32_t switchValue = 0;
    static VKAPI_ATTR VkResult VKAPI_CALL countedCreate(VkDevice d, VkPipelineCache cache, uint32_t count,
                                                        const VkComputePipelineCreateInfo* infos,
                                                        const VkAllocationCallbacks* allocator, VkPipeline* out) {
        // Counted before the delay, so a making that is still asleep, or that is about to fail, is
        // already in the total.
        makings.fetch_add(1);
        const VkSpecializationInfo* given = infos[0].stage.pSpecializationInfo;
        specialized = given ? given->mapEntryCount : 0;
        if (given && given->mapEntryCount == 1 && given->dataSize == 4) {
            switchEntry = given->pMapEntries[0];
            std::memcpy(&switchValue, given->pData, 4);
        }
        // Holds the making open long enough for a second thread to ask for the same kernel while
        // the first is still inside the call.
        std::this_thread::sleep_for(delay);
        if (fail != VK_SUCCESS)
            return fail;
        // Goes through the saved table. The live entry now points at this function, so calling it
        // from here would never end.
        return real.CreateComputePipelines(d, cache, count, infos, allocator, out);
    }
    // Swaps the entry last, after the count, delay and result are in place. Call it before
    // starting threads that ask for kernels. It leaves specialized and the switch fields as they
    // were.
    void watchMakings(std::chrono::milliseconds each, VkResult result = VK_SUCCESS) {
        makings = 0;
        delay = each;
        fail = result;
        orv::vulkan::detail::vk.CreateComputePipelines = countedCreate;
    }

    // Supplies the opening and the closing full stop, so a reason is passed without its own.
    // Refusals worded another way, such as a failed pipeline making, are compared by their own
    // text.
    std::string refusal(const std::string& name, const std::string& reason) const {
        return "The kernel '" + name + "' cannot be used: " + reason + ".";
    }
};

TEST_F(Compute, IsMadeOverTheDeviceWithLavapipesLimitsAndServesItsKernelSlotsOnceAttached) {
    std::unique_ptr<ComputeDevice> compute = makeCompute();
    ASSERT_TRUE(compute);
    const auto& limits = static_cast<VulkanComputeDevice&>(*compute).limits();
    const VkPhysicalDeviceLimits& from = context->properties.limits;
    EXPECT_EQ(limits.maxThreadsPerGroup, from.maxComputeWorkGroupInvocations);
    EXPECT_EQ(limits.maxGroupSize[2], from.maxComputeWorkGroupSize[2]);
    EXPECT_EQ(limits.maxGroups[0], from.maxComputeWorkGroupCount[0]);
    EXPECT_EQ(limits.sharedMemoryBytes, from.maxComputeSharedMemorySize);
    EXPECT_TRUE(limits.simdGroupsInKernels);
    // lavapipe runs SIMD groups of 8, so our kernels' 32-wide sums are not theirs.
    EXPECT_EQ(limits.simdWidth, 8u);
    // The reason is a clause without a capital or a full stop because it is also set into the
    // middle of a kernel's refusal, as the fx_simd case at the end shows.
    EXPECT_EQ(limits.plainTwinReason,
              "these graphics run SIMD groups of 8 threads, and its sums were written for groups of 32, Apple's width "
              "(COMPUTE.md, \"SIMD groups\"); the effect takes its plain twin");

    // Asked before attaching on purpose: this request fails and leaves the one refusal that is
    // counted at the end of the test.
    EXPECT_FALSE(impl->createKernel("fx_plain"));
    device->attachCompute(compute.get());
    EXPECT_EQ(device->computeDevice(), compute.get());
    std::shared_ptr<orv::KernelPipeline> kernel = impl->createKernel("fx_plain");
    ASSERT_TRUE(kernel);
    // fx_plain has groups of 8 by 8 by 1, and 8 * 8 * 1 is 64.
    EXPECT_EQ(kernel->maxThreadsPerGroup(), 64u);
    EXPECT_TRUE(impl->createStorageBuffer(nullptr, 64));
    orv::TextureDescription written;
    written.width = written.height = 16;
    written.kernelWrites = true;
    std::shared_ptr<orv::RenderTarget> target = impl->createRenderTarget(written);
    ASSERT_TRUE(target);
    EXPECT_EQ(orv::vulkan::detail::pictureOf(*target)->name, "storage target 2, 16 by 16 RGBA16Float");
    // The compute device dies at the end of this body, before TearDown destroys the render device,
    // so the raw pointer given above is taken back first.
    device->attachCompute(nullptr);

    // Only the refusal without a compute device was reported.
    ASSERT_EQ(refusals().size(), 1u);
    EXPECT_NE(refusals()[0].find("no compute device attached"), std::string::npos) << refusals()[0];
}

TEST_F(Compute, AKernelIsMadeOnceWhenTwoThreadsAskAtOnceAndLaysOutItsResources) {
    std::unique_ptr<ComputeDevice> compute = makeCompute();
    ASSERT_TRUE(compute);
    watchMakings(300ms);
    std::shared_ptr<ComputePipeline> first, second;
    std::thread a([&] { first = compute->kernel("fx_plain"); });
    // The second thread arrives about 50 ms into a making that takes at least 300 ms, so it has to
    // wait for it. The checks hold whichever thread turns out to be the maker.
    std::this_thread::sleep_for(50ms);
    std::thread b([&] { second = compute->kernel("fx_plain"); });
    a.join();
    b.join();
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(makings.load(), 1);
    // A request after the making has finished gets the same object, and the count stays at 1.
    EXPECT_EQ(compute->kernel("fx_plain"), first);
    EXPECT_EQ(makings.load(), 1);

    auto& made = static_cast<orv::vulkan::detail::VulkanComputePipeline&>(*first);
    EXPECT_EQ(made.name(), "fx_plain");
    EXPECT_EQ(made.groupSize(), (orv::GridSize{8, 8, 1}));
    EXPECT_NE(made.pipeline, VK_NULL_HANDLE);
    EXPECT_TRUE(made.usesPushConstants);
    EXPECT_EQ(made.bindings.size(), 4u);
    EXPECT_TRUE(refusals().empty());
}

TEST_F(Compute, TheShaderSwitchIsHandedToAKernelOnlyWhenItIsSet) {
    std::unique_ptr<ComputeDevice> compute = makeCompute();
    ASSERT_TRUE(compute);
    watchMakings(0ms);
    ASSERT_TRUE(compute->kernel("fx_plain"));
    EXPECT_EQ(specialized, 0u) << "no specialization while the switch is 0";

    orv::vulkan::detail::shaderSwitch.store(0xC0FFEEu);
    // Asks for another kernel than above, because fx_plain is already made and a repeat would not
    // reach the counting entry.
    const bool made = compute->kernel("fx_fill") != nullptr;
    // Put back before the assertion: a failed ASSERT leaves the test at once, and the switch would
    // stay set for the tests that follow in this process.
    orv::vulkan::detail::shaderSwitch.store(0);
    ASSERT_TRUE(made);
    ASSERT_EQ(specialized, 1u);
    EXPECT_EQ(switchEntry.constantID, 0x7FFF5A17u);
    EXPECT_EQ(switchEntry.offset, 0u);
    EXPECT_EQ(switchEntry.size, 4u);
    EXPECT_EQ(switchValue, 0xC0FFEEu);
    EXPECT_TRUE(refusals().empty());
}

TEST_F(Compute, ARefusedKernelIsReportedAgainOnTheNextRequest) {
    std::unique_ptr<ComputeDevice> compute = makeCompute();
    ASSERT_TRUE(compute);
    EXPECT_FALSE(compute->kernel("fx_absent"));
    EXPECT_FALSE(compute->kernel("fx_absent"));
    ASSERT_EQ(refusals().size(), 2u);
    EXPECT_EQ(refusals()[0], refusals()[1]);
    // rfind with position 0 can match only at the very start, so this is a test for a prefix; the
    // reason after it is left open.
    EXPECT_EQ(refusals()[0].rfind("The kernel 'fx_absent' cannot be used: ", 0), 0u) << refusals()[0];
}

TEST_F(Compute, AWaiterWhoseMakerWasRefusedMakesItOnceAndStopsAfterTheSecondRefusal) {
    std::unique_ptr<ComputeDevice> compute = makeCompute();
    ASSERT_TRUE(compute);
    watchMakings(300ms, VK_ERROR_OUT_OF_DEVICE_MEMORY);
    std::shared_ptr<ComputePipeline> first, second;
    std::thread a([&] { first = compute->kernel("fx_plain"); });
    std::this_thread::sleep_for(50ms);
    std::thread b([&] { second = compute->kernel("fx_plain"); });
    a.join();
    b.join();
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    // The first making fails after about 300 ms. The waiter then makes the kernel itself, fails
    // too, and gives up: two makings and two refusals. A waiter that kept trying would raise the
    // count, and one that took over the first failure would leave it at 1.
    EXPECT_EQ(makings.load(), 2);
    ASSERT_EQ(refusals().size(), 2u);
    EXPECT_EQ(refusals()[0].rfind("Making the pipeline of kernel 'fx_plain' failed (", 0), 0u) << refusals()[0];
}

TEST_F(Compute, GraphicsWithoutFloatAtomicsRunTheTwinOrRefuseTheKernel) {
    // Turned off before the compute devices are made, so all three in this test see graphics
    // without the feature.
    context->capabilities.floatAtomics = false;
    std::unique_ptr<ComputeDevice> withTwin = makeCompute();
    ASSERT_TRUE(withTwin);
    EXPECT_TRUE(withTwin->kernel("fx_float_atomics"));
    EXPECT_TRUE(refusals().empty());

    // This folder gets the kernel's own file and no twin, so the refusal names the missing
    // feature.
    mollo::test::TempFolder folder;
    folder.write("fx_float_atomics.spv",
                 mollo::test::readFile(std::string(MOLLO_KERNEL_FIXTURES) + "/fx_float_atomics.spv"));
    std::unique_ptr<ComputeDevice> withoutTwin = makeCompute(folder.path());
    ASSERT_TRUE(withoutTwin);
    EXPECT_FALSE(withoutTwin->kernel("fx_float_atomics"));
    ASSERT_EQ(refusals().size(), 1u);
    EXPECT_EQ(refusals()[0], refusal("fx_float_atomics", "it adds floats atomically, and " + context->capabilities.name +
                                                             " does not (VK_EXT_shader_atomic_float's "
                                                             "shaderBufferFloat32AtomicAdd); a newer graphics driver "
                                                             "may offer it"));

    // A twin that cannot be read is damage, not a missing feature.
    clearMessages();
    folder.write("fx_float_atomics.swap.spv", "not a module");
    std::unique_ptr<ComputeDevice> damagedTwin = makeCompute(folder.path());
    ASSERT_TRUE(damagedTwin);
    EXPECT_FALSE(damagedTwin->kernel("fx_float_atomics"));
    ASSERT_EQ(refusals().size(), 1u);
    // The middle of this message is the reader's own account of the bad file, so just its start
    // and its end are compared.
    const std::string text = refusals()[0];
    EXPECT_EQ(text.rfind("The kernel 'fx_float_atomics' cannot be used: these graphics cannot add floats atomically, "
                         "and the kernel's twin that adds them another way cannot be read: ",
                         0),
              0u)
        << text;
    const std::string end = ".  The program's files are damaged; reinstalling the program is the remedy.";
    EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
}

// (A file without the kernel's entry point is refused by the shader library before the rules see it.)
TEST_F(Compute, LavapipeRefusesKernelsThatSumOverSimdGroupsAndKernelsThatAreNone) {
    std::unique_ptr<ComputeDevice> compute = makeCompute();
    ASSERT_TRUE(compute);
    EXPECT_FALSE(compute->kernel("fx_simd"));
    EXPECT_FALSE(compute->kernel("fx_vertex"));
    // The whole list is compared, so the order counts too: the refusals stand in the order of the
    // two requests.
    const std::vector<std::string> expected = {
        refusal("fx_simd", "it uses SIMD-group operations, and these graphics run SIMD groups of 8 threads, and its "
                           "sums were written for groups of 32, Apple's width (COMPUTE.md, \"SIMD groups\"); the "
                           "effect takes its plain twin"),
        refusal("fx_vertex", "its entry point is a vertex function, not a kernel"),
    };
    EXPECT_EQ(refusals(), expected);
}

} // namespace
