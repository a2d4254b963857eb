/*
 * Takes picture records through making, viewing, failing and teardown on a real device. Each test
 * fills a record, mostly through `filled`, hands it to `makeImage`, and then checks the handles on
 * the record, the messages from `refusals()` or the fixture's counters. Failures are forced by
 * swapping single entries of the dispatch table `vk`, which have to be put back before the next
 * step that needs them. Messages pile up until `clearMessages` is called, so exact comparisons
 * depend on what ran before.
 */
#include "tests/render/vulkan/pictures/PictureFixture.h"

#include "render/PixelFormat.h"
#include "render/vulkan/memory/MemoryKind.h"
#include "render/vulkan/driver/VulkanDispatch.h"

#include <functional>
#include <memory>

using namespace orv::vulkan::detail;

namespace {

// Supplies records that are ready for `makeImage`, so that each test changes just the field it is
// about.
class PictureRecord : public mollo::test::PictureFixture {
protected:
    // A picture filled as a maker would fill it, before its image is made.
    std::unique_ptr<Picture, void (*)(Picture*)> filled(uint32_t width, uint32_t height, uint32_t levels,
                                                        uint32_t layers = 1, uint32_t depth = 1) {
        orv::TextureDescription d;
        d.width = width;
        d.height = height;
        d.depth = depth;
        d.layers = layers;
        // `destroyPicture` releases the Vulkan objects but does not delete the record, so the
        // deleter does both, in that order. It also runs on records whose making failed partway,
        // which is what the leak checks lean on.
        std::unique_ptr<Picture, void (*)(Picture*)> p(newPicture(context, d), [](Picture* made) {
            destroyPicture(*made);
            delete made;
        });
        p->vkFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
        p->aspect = VK_IMAGE_ASPECT_COLOR_BIT;
        p->levels = levels;
        p->layers = layers;
        // The refusals quote this name after an article, as in "a picture 9, test", so the
        // expected messages below depend on its exact text.
        p->name = "picture 9, test";
        return p;
    }
};

TEST_F(PictureRecord, ANewPictureIsEmpty) {
    orv::TextureDescription d;
    d.width = 3;
    // A plain `unique_ptr` deletes just the record here, which is why `destroyPicture` is called
    // by hand at the end.
    std::unique_ptr<Picture> p(newPicture(context, d));
    EXPECT_EQ(p->context, context);
    EXPECT_EQ(p->description.width, 3u);
    EXPECT_EQ(p->image, VK_NULL_HANDLE);
    EXPECT_EQ(p->levels, 1u);
    EXPECT_EQ(p->layers, 1u);
    EXPECT_TRUE(p->owned);
    EXPECT_FALSE(p->target || p->sampled || p->copyable || p->readInPlace || p->levelsMade);
    EXPECT_EQ(p->tracking.layout, uint32_t{VK_IMAGE_LAYOUT_UNDEFINED});
    destroyPicture(*p); // harmless without any Vulkan object
}

TEST_F(PictureRecord, TheGraphicsLimitsAreNamed) {
    VkImageFormatProperties limits{};
    // The limits are asked of the driver for the same format and usage as the pictures below, so
    // that one past them is too large on whatever graphics run the test.
    ASSERT_EQ(vk.GetPhysicalDeviceImageFormatProperties(context->physicalDevice, VK_FORMAT_R16G16B16A16_SFLOAT,
                                                        VK_IMAGE_TYPE_2D, VK_IMAGE_TILING_OPTIMAL,
                                                        VK_IMAGE_USAGE_SAMPLED_BIT, 0, &limits),
              VK_SUCCESS);
    const std::string most =
        " (at most " + std::to_string(limits.maxExtent.width) + " by " + std::to_string(limits.maxExtent.height) + ")";

    auto wide = filled(limits.maxExtent.width + 1, 1, 1);
    EXPECT_FALSE(context->makeImage(*wide, VK_IMAGE_USAGE_SAMPLED_BIT, MemoryKind::Device));
    auto wideTarget = filled(limits.maxExtent.width + 1, 1, 1);
    // The flag, not the usage, picks the wording: the usage is still sampled, yet the message says
    // "for drawing into" instead of "for reading".
    wideTarget->target = true;
    EXPECT_FALSE(context->makeImage(*wideTarget, VK_IMAGE_USAGE_SAMPLED_BIT, MemoryKind::Device));
    // Levels are named first, even where the size is past the limit too.
    auto deep = filled(limits.maxExtent.width + 1, 1, limits.maxMipLevels + 1);
    EXPECT_FALSE(context->makeImage(*deep, VK_IMAGE_USAGE_SAMPLED_BIT, MemoryKind::Device));
    auto notOffered = filled(8, 8, 1);
    // Counts on graphics that do not offer this ASTC format for sampling; where it is offered, the
    // last of the four messages would not appear.
    notOffered->vkFormat = VK_FORMAT_ASTC_4x4_SRGB_BLOCK;
    EXPECT_FALSE(context->makeImage(*notOffered, VK_IMAGE_USAGE_SAMPLED_BIT, MemoryKind::Device));

    const std::string tail = ".  The effect that needed it cannot be drawn on these graphics.";
    // The whole list is compared, so the messages must come in the order of the calls above and
    // none may be added.
    EXPECT_EQ(refusals(), (std::vector<std::string>{
                              graphics() + " cannot make a picture 9, test for reading" + most + tail,
                              graphics() + " cannot make a picture 9, test for drawing into" + most + tail,
                              graphics() + " cannot make a picture 9, test for reading with " +
                                  std::to_string(limits.maxMipLevels + 1) + " levels (at most " +
                                  std::to_string(limits.maxMipLevels) + ")" + tail,
                              graphics() + " cannot make a picture 9, test for reading (that format is not offered so)" +
                                  tail,
                          }));
    // The refusals come from checking the limits beforehand: Vulkan was not asked to create an
    // image.
    EXPECT_EQ(calls.createImage.load(), 0);

    // A volume's limit names its depth too.
    VkImageFormatProperties volumeLimits{};
    // Volumes have limits of their own, so they are queried again with the 3D type; a depth above
    // 1 is what makes the picture a volume.
    ASSERT_EQ(vk.GetPhysicalDeviceImageFormatProperties(context->physicalDevice, VK_FORMAT_R16G16B16A16_SFLOAT,
                                                        VK_IMAGE_TYPE_3D, VK_IMAGE_TILING_OPTIMAL,
                                                        VK_IMAGE_USAGE_SAMPLED_BIT, 0, &volumeLimits),
              VK_SUCCESS);
    // Drops the four earlier messages so that the next comparison sees the volume's message alone.
    clearMessages();
    auto thick = filled(4, 4, 1, 1, volumeLimits.maxExtent.depth + 1);
    EXPECT_FALSE(context->makeImage(*thick, VK_IMAGE_USAGE_SAMPLED_BIT, MemoryKind::Device));
    EXPECT_EQ(refusals(), (std::vector<std::string>{graphics() + " cannot make a picture 9, test for reading (at most " +
                                                    std::to_string(volumeLimits.maxExtent.width) + " by " +
                                                    std::to_string(volumeLimits.maxExtent.height) + " by " +
                                                    std::to_string(volumeLimits.maxExtent.depth) + ")" + tail}));
}

// Covers two kinds of view: `levelsView`, made with the image when a sampled picture has more than
// one level, and the single-level views that `levelView` makes when first asked. The lone refusal
// expected at the end also shows that asking for a level past the end, or for a level of a layered
// picture, gives null without a message.
TEST_F(PictureRecord, ViewsOfLevels) {
    auto single = filled(16, 16, 1);
    ASSERT_TRUE(context->makeImage(*single, VK_IMAGE_USAGE_SAMPLED_BIT, MemoryKind::Device));
    EXPECT_EQ(single->levelsView, VK_NULL_HANDLE);

    // Drawn into but never sampled nor written by kernels: no view of every level.
    auto drawn = filled(16, 16, 2);
    ASSERT_TRUE(context->makeImage(*drawn, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, MemoryKind::Device));
    EXPECT_EQ(drawn->levelsView, VK_NULL_HANDLE);

    auto chain = filled(16, 8, 3);
    ASSERT_TRUE(context->makeImage(*chain, VK_IMAGE_USAGE_SAMPLED_BIT, MemoryKind::Device));
    EXPECT_NE(chain->levelsView, VK_NULL_HANDLE);
    // Level 0 is served by the picture's main view, so no second view is made for it.
    EXPECT_EQ(chain->levelView(0), chain->view);
    const VkImageView second = chain->levelView(2);
    EXPECT_NE(second, VK_NULL_HANDLE);
    // The same handle comes back, so a level's view is kept once made. The list holds one slot per
    // level, 3 here, though level 1 was not asked for.
    EXPECT_EQ(chain->levelView(2), second);
    EXPECT_EQ(chain->levelViews.size(), 3u);
    EXPECT_EQ(chain->levelView(3), VK_NULL_HANDLE);

    auto layered = filled(16, 16, 2, 2);
    ASSERT_TRUE(context->makeImage(*layered, VK_IMAGE_USAGE_SAMPLED_BIT, MemoryKind::Device));
    // A level view covers a single layer, so a picture with two layers gets none, even for a level
    // it has.
    EXPECT_EQ(layered->levelView(1), VK_NULL_HANDLE);

    auto failing = filled(16, 16, 2);
    ASSERT_TRUE(context->makeImage(*failing, VK_IMAGE_USAGE_SAMPLED_BIT, MemoryKind::Device));
    // Swapped in after `makeImage`, so that the picture's own views succeed and just the level
    // view made on request fails.
    vk.CreateImageView = [](VkDevice, const VkImageViewCreateInfo*, const VkAllocationCallbacks*, VkImageView*) {
        return VK_ERROR_OUT_OF_HOST_MEMORY;
    };
    EXPECT_EQ(failing->levelView(1), VK_NULL_HANDLE);
    vk.CreateImageView = real.CreateImageView;
    ASSERT_EQ(refusals().size(), 1u);
    // `rfind` with position 0 tests whether the message begins with the text, leaving the rest of
    // it free.
    EXPECT_EQ(refusals()[0].rfind("Making a view of level 1 of a picture 9, test failed (VK_ERROR_OUT_OF_HOST_MEMORY)", 0),
              0u)
        << refusals()[0];
}

// Mimics a swap chain picture by making an ordinary one and then taking ownership away from the
// record. `destroyPicture` must then drop the views, which belong to the record, and leave the
// image alone. The deleter calls it again at the end of the test, so the first call has to leave a
// record that can stand a second.
TEST_F(PictureRecord, ASwapChainPictureKeepsItsImage) {
    auto p = filled(8, 8, 2);
    ASSERT_TRUE(context->makeImage(*p, VK_IMAGE_USAGE_SAMPLED_BIT, MemoryKind::Device));
    ASSERT_NE(p->levelView(1), VK_NULL_HANDLE);
    const VkImage image = p->image;
    // Copied before the record's block is cleared; this copy is what lets the test free the memory
    // itself.
    MemoryBlock memory = p->memory;
    p->memory = {}; // the swap chain owns the memory as well as the image
    p->owned = false;
    destroyPicture(*p);
    EXPECT_EQ(calls.destroyImage.load(), 0);
    EXPECT_EQ(p->view, VK_NULL_HANDLE);
    EXPECT_EQ(p->levelsView, VK_NULL_HANDLE);
    EXPECT_TRUE(p->levelViews.empty());
    EXPECT_TRUE(p->name.empty());
    // Comes after the check of the counter, since this call goes through the counting seam as
    // well. The image goes before the memory it is bound to.
    vk.DestroyImage(context->device, image, nullptr);
    freeMemory(*context, memory);
}

// Breaks one step of `makeImage` at a time and expects a single message that names that step, with
// nothing left behind.
TEST_F(PictureRecord, FailuresOnTheWayAreWordedByTheirStep) {
    struct Case {
        const char* what;
        std::function<void()> fail;
        const char* begins;
    };
    const Case cases[] = {
        {"image",
         [] {
             // This replaces the counting seam, so the failed attempt is not counted as an image
             // made and the totals still balance.
             vk.CreateImage = [](VkDevice, const VkImageCreateInfo*, const VkAllocationCallbacks*, VkImage*) {
                 return VK_ERROR_OUT_OF_DEVICE_MEMORY;
             };
         },
         "Making a picture 9, test failed"},
        {"memory",
         [] {
             vk.AllocateMemory = [](VkDevice, const VkMemoryAllocateInfo*, const VkAllocationCallbacks*,
                                    VkDeviceMemory*) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; };
         },
         "A picture 9, test"},
        {"binding",
         [] {
             vk.BindImageMemory = [](VkDevice, VkImage, VkDeviceMemory, VkDeviceSize) {
                 return VK_ERROR_OUT_OF_DEVICE_MEMORY;
             };
         },
         "Binding the memory of a picture 9, test failed"},
        {"view",
         [] {
             vk.CreateImageView = [](VkDevice, const VkImageViewCreateInfo*, const VkAllocationCallbacks*,
                                     VkImageView*) { return VK_ERROR_OUT_OF_HOST_MEMORY; };
         },
         "Making a view of a picture 9, test failed"},
        // The first view is made; the view of every level is not.
        {"view of every level",
         [] {
             vk.CreateImageView = [](VkDevice d, const VkImageViewCreateInfo* info, const VkAllocationCallbacks* a,
                                     VkImageView* view) {
                 // The main view covers one level and passes through to the driver. The picture
                 // has 2 levels, so the view of both is the one that fails.
                 if (info->subresourceRange.levelCount > 1)
                     return VK_ERROR_OUT_OF_HOST_MEMORY;
                 return real.CreateImageView(d, info, a, view);
             };
         },
         "Making a view of every level of a picture 9, test failed"},
    };
    // The whole table is copied, so one assignment undoes whichever entry a case replaced.
    const VulkanDispatch counting = vk; // with the fixture's counting seams
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearMessages();
        auto p = filled(8, 8, 2);
        c.fail();
        EXPECT_FALSE(context->makeImage(*p, VK_IMAGE_USAGE_SAMPLED_BIT, MemoryKind::Device));
        // Restored right after the failure, so that the next case has one broken step and not two.
        vk = counting;
        ASSERT_EQ(refusals().size(), 1u);
        EXPECT_EQ(refusals()[0].rfind(c.begins, 0), 0u) << refusals()[0];
        // Whatever was made on the way goes with the half-made picture.
        p.reset();
        // These are running totals over the cases so far, and must match after each one; a leak in
        // one case would show in the later ones too.
        EXPECT_EQ(calls.destroyImage.load(), calls.createImage.load());
        EXPECT_EQ(calls.freeMemory.load(), calls.allocateMemory.load());
    }
}

} // namespace
