/*
 * Feeds rows of bytes to the device as pictures and checks what arrives, which descriptions are
 * turned away, and what is released after a failure. Each test describes a picture, passes it with
 * its bytes and row length to createTexture or createMippedTexture, and then looks at the picture
 * beneath the texture's read view or reads its texels back. Some tests put a function of their own
 * into the `vk` table, to watch one Vulkan call and pass it on to `real`, or to make it fail. The
 * counters in `calls` add up over a whole test, so expected counts include what its earlier steps
 * did.
 */
#include "tests/render/vulkan/pictures/PictureFixture.h"

#include "render/PixelFormat.h"
#include "render/Texture.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/pictures/VulkanReadView.h"

#include <functional>
#include <optional>
#include <random>

using namespace orv::vulkan::detail;
using mollo::test::fromHalf;
using mollo::test::toHalf;
using orv::PixelFormat;
using orv::TextureDescription;

namespace {

class Uploads : public mollo::test::PictureFixture {
protected:
    // The cast is unchecked and the texture is dereferenced at once, so this is for textures known
    // to be non-null whose read view is a VulkanReadView. That is why the tests assert the texture
    // before calling it.
    static const Picture& pictureIn(const std::shared_ptr<orv::Texture>& texture) {
        return *static_cast<const VulkanReadView&>(texture->readView()).picture;
    }
};

// Layers, samples and the rest keep TextureDescription's defaults; a test that needs others
// changes the result. In the default format a texel is four half floats, 8 bytes, which is where
// the row lengths of width times 8 in these tests come from.
TextureDescription described(uint32_t width, uint32_t height, PixelFormat format = PixelFormat::RGBA16Float) {
    TextureDescription d;
    d.width = width;
    d.height = height;
    d.format = format;
    return d;
}

// Rows of `packed` bytes, each followed by `spare` bytes of 0xEE, for `rows` rows.
std::vector<uint8_t> rowsWithSpare(uint32_t rows, uint32_t packed, uint32_t spare, uint32_t seed) {
    // A seeded mt19937 gives the same sequence on every run, so a mismatch can be repeated.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes;
    for (uint32_t r = 0; r < rows; ++r) {
        for (uint32_t i = 0; i < packed; ++i)
            bytes.push_back(static_cast<uint8_t>(random()));
        // The last row gets its spare bytes too, so the size is rows times (packed + spare): 7
        // rows of 13 and 3 make 112 bytes.
        bytes.insert(bytes.end(), spare, 0xEE);
    }
    return bytes;
}

// Gives what a tight read-back of some rows should hold: `packed` bytes from the start of each
// row, with the stride `rowBytes` leading to the next. For 16 RGBA8Unorm texels and 8 spare bytes
// a row is 64 of 72 bytes, so layer 1 of a picture 16 high starts at row 16, byte 1152.
std::vector<uint8_t> packedOf(const std::vector<uint8_t>& given, uint32_t firstRow, uint32_t rows, uint32_t packed,
                              uint32_t rowBytes) {
    std::vector<uint8_t> out;
    for (uint32_t r = firstRow; r < firstRow + rows; ++r)
        out.insert(out.end(), given.begin() + r * rowBytes, given.begin() + r * rowBytes + packed);
    return out;
}

TEST_F(Uploads, BytesArriveExactlyAndSpareRowBytesAreSkipped) {
    struct Case {
        PixelFormat format;
        uint32_t width, height, layers, bytesPerTexel, spare;
    };
    // Odd widths with padding catch a copy that takes the row length for the width. The cases with
    // several layers also show that layers follow each other in the given bytes, once with padded
    // rows and once with tight ones.
    const Case cases[] = {
        {PixelFormat::R8Unorm, 13, 7, 1, 1, 3},
        {PixelFormat::RGBA32Float, 9, 5, 1, 16, 16},
        {PixelFormat::RGBA8Unorm, 16, 16, 3, 4, 8},
        {PixelFormat::R16Uint, 31, 2, 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(orv::pixelFormatName(c.format));
        const uint32_t packed = c.width * c.bytesPerTexel;
        // Random bits; floats kept finite so that nothing about them is special.
        auto given = rowsWithSpare(c.height * c.layers, packed, c.spare, c.width);
        // Every fourth byte is the top byte of a little-endian float. The mask clears its sign and
        // the highest exponent bit, so the exponent cannot be all ones, as it is in infinities and
        // NaNs. The index stays in step with the floats across rows because 144 packed and 16
        // spare bytes are both multiples of four.
        if (c.format == PixelFormat::RGBA32Float)
            for (size_t i = 3; i < given.size(); i += 4)
                given[i] &= 0x3F;
        auto desc = described(c.width, c.height, c.format);
        desc.layers = c.layers;
        // The loop makes several textures under the same counters, so the count is taken afresh
        // before each one.
        const int buffers = calls.createBuffer.load();
        auto texture = device->createTexture(desc, given.data(), packed + c.spare);
        ASSERT_TRUE(texture);
        // All layers go through one staging buffer. The cases' packed sizes, 91, 720, 3072 and 248
        // bytes, differ, so no case finds a kept buffer of its own size and each has to create
        // one.
        EXPECT_EQ(calls.createBuffer.load(), buffers + 1);
        // Each staging buffer is kept for the next picture of its size, or destroyed.
        EXPECT_EQ(calls.destroyBuffer.load() + int(context->staging.keptCount()), calls.createBuffer.load());
        const Picture& p = pictureIn(texture);
        EXPECT_EQ(p.layers, c.layers);
        EXPECT_TRUE(p.sampled);
        EXPECT_FALSE(p.copyable || p.levelsMade || p.target || p.readInPlace);
        // Compared whole, so an extra usage bit fails as well. A picture without levels is never
        // the source of a blit, and its usage has no TRANSFER_SRC.
        EXPECT_EQ(calls.lastImageUsage.load(), uint32_t{VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT});
        // The upload must leave the tracked layout at the one for reading, since later barriers
        // start from what is tracked.
        EXPECT_EQ(p.tracking.layout, uint32_t{VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL});
        for (uint32_t layer = 0; layer < c.layers; ++layer)
            EXPECT_EQ(readBack(p, 0, layer, c.bytesPerTexel), packedOf(given, layer * c.height, c.height, packed,
                                                                       packed + c.spare))
                << "layer " << layer;
    }
    EXPECT_TRUE(refusals().empty());
}

TEST_F(Uploads, ADecodedPictureStagesOnlyItsPackedRows) {
    std::vector<uint8_t> pixels(300 * 200 * 8, 0x11);
    uint64_t staged = 0;
    // The hook goes into a table of plain function pointers, so its lambda can capture nothing. It
    // reaches the local `staged` through this static pointer, which therefore has to be set before
    // the hook can run.
    static uint64_t* stagedSize;
    stagedSize = &staged;
    // This takes the place of the table's own entry, so it keeps the createBuffer count itself and
    // then makes the buffer through `real`, letting the upload carry on as usual.
    vk.CreateBuffer = [](VkDevice d, const VkBufferCreateInfo* info, const VkAllocationCallbacks* a, VkBuffer* b) {
        *stagedSize = info->size;
        ++calls.createBuffer;
        return real.CreateBuffer(d, info, a, b);
    };
    auto texture = device->createTexture(described(300, 200), pixels.data(), 2400);
    ASSERT_TRUE(texture);
    // 300 texels of 8 bytes are 2400 bytes a row, and 200 rows make 480000. One byte of padding
    // per row would already show here.
    EXPECT_EQ(staged, 480000u);
    EXPECT_EQ(pictureIn(texture).name, "picture 1, 300 by 200 RGBA16Float");
}

TEST_F(Uploads, LevelsAreTheAverageOfTheFourAbove) {
    // Small whole numbers: their averages are exact in half floats.
    const uint32_t w = 8, h = 4;
    // Values from 0 to 63 averaged twice are multiples of 1/16, at most 63. That takes six bits
    // before the point and four after it, within the eleven a half float holds.
    std::mt19937 random(7);
    std::vector<uint16_t> texels(w * h * 4);
    for (uint16_t& t : texels)
        t = toHalf(static_cast<float>(random() % 64));
    auto texture = device->createMippedTexture(described(w, h), texels.data(), w * 8, orv::kWholeChain);
    ASSERT_TRUE(texture);
    const Picture& p = pictureIn(texture);
    // 8 by 4, 4 by 2, 2 by 1 and 1 by 1.
    ASSERT_EQ(p.levels, 4u);
    EXPECT_TRUE(p.copyable && p.levelsMade);
    EXPECT_EQ(p.name, "picture 1, 8 by 4 RGBA16Float, 4 levels");
    // TRANSFER_SRC joins the usage because each level is blitted from the one above it.
    EXPECT_EQ(calls.lastImageUsage.load(), uint32_t{VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                                                    VK_IMAGE_USAGE_TRANSFER_SRC_BIT});

    auto level0 = readBack(p, 0, 0, 8);
    ASSERT_EQ(level0.size(), texels.size() * 2);
    EXPECT_EQ(std::memcmp(level0.data(), texels.data(), level0.size()), 0);

    std::vector<float> above(texels.size());
    for (size_t i = 0; i < texels.size(); ++i)
        above[i] = fromHalf(texels[i]);
    uint32_t aw = w, ah = h;
    // Stops before level 3: level 2 is 2 by 1, so the last level has no second row above it and
    // the mean of four texels does not apply.
    for (uint32_t level = 1; level < 3; ++level) {
        const uint32_t lw = aw / 2, lh = ah / 2;
        auto bytes = readBack(p, level, 0, 8);
        ASSERT_EQ(bytes.size(), size_t{lw} * lh * 8);
        std::vector<float> expected(size_t{lw} * lh * 4);
        for (uint32_t y = 0; y < lh; ++y)
            for (uint32_t x = 0; x < lw; ++x)
                for (uint32_t ch = 0; ch < 4; ++ch) {
                    // Index into the level above, whose rows are `aw` texels of four channels.
                    // Texel (1, 0) of a level is the mean of (2, 0), (3, 0), (2, 1) and (3, 1)
                    // above it.
                    auto at = [&](uint32_t xx, uint32_t yy) { return above[(size_t{yy} * aw + xx) * 4 + ch]; };
                    const float mean = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) +
                                        at(2 * x + 1, 2 * y + 1)) / 4;
                    expected[(size_t{y} * lw + x) * 4 + ch] = mean;
                    uint16_t got;
                    // The bytes are copied out rather than read through a cast pointer, which
                    // would break the aliasing rules. The offset counts channels and is doubled, a
                    // half float being two bytes.
                    std::memcpy(&got, bytes.data() + ((size_t{y} * lw + x) * 4 + ch) * 2, 2);
                    EXPECT_NEAR(fromHalf(got), mean, 1e-3) << "level " << level << " at " << x << "," << y;
                }
        // The next level is judged against the computed means, not the bytes read back, so an
        // error in one level cannot hide itself in the next.
        above = expected;
        aw = lw;
        ah = lh;
    }
    EXPECT_TRUE(refusals().empty());
}

// The regions of every blit recorded, as width x height of source and destination.
std::vector<std::string> blits;

TEST_F(Uploads, TheChainHasItsLengthAndHalvesDownToOne) {
    blits.clear();
    // Captures nothing, as the table holds plain function pointers; hence the list outside the
    // test. The second offset of each region is its far corner, which equals its size when the
    // region starts at the origin.
    vk.CmdBlitImage2 = [](VkCommandBuffer commands, const VkBlitImageInfo2* info) {
        for (uint32_t i = 0; i < info->regionCount; ++i) {
            const auto& r = info->pRegions[i];
            blits.push_back(std::to_string(r.srcOffsets[1].x) + "x" + std::to_string(r.srcOffsets[1].y) + ">" +
                            std::to_string(r.dstOffsets[1].x) + "x" + std::to_string(r.dstOffsets[1].y) + " level " +
                            std::to_string(r.dstSubresource.mipLevel));
        }
        real.CmdBlitImage2(commands, info);
    };
    std::vector<uint8_t> pixels(256 * 128 * 8, 0);
    // Halving rounds down and stops at one: 5 by 3 gives 2 by 1, and then the height stays 1 while
    // the width goes from 2 to 1.
    auto odd = device->createMippedTexture(described(5, 3), pixels.data(), 40, 3);
    ASSERT_TRUE(odd);
    EXPECT_EQ(blits, (std::vector<std::string>{"5x3>2x1 level 1", "2x1>1x1 level 2"}));

    blits.clear();
    // One level asked for through the mipped door is a plain picture: nothing to blit, and
    // levelsMade stays false.
    auto one = device->createMippedTexture(described(5, 3), pixels.data(), 40, 1);
    ASSERT_TRUE(one);
    EXPECT_TRUE(blits.empty());
    EXPECT_FALSE(pictureIn(one).levelsMade);

    auto tall = device->createMippedTexture(described(256, 100), pixels.data(), 256 * 8, orv::kWholeChain);
    ASSERT_TRUE(tall);
    // The longer side decides: 256 halves eight times to reach 1, which makes nine levels with the
    // first. The height of 100 is down to 1 by level 6 and stays there.
    EXPECT_EQ(pictureIn(tall).levels, 9u);
    auto wide = device->createMippedTexture(described(256, 128), pixels.data(), 256 * 8, orv::kWholeChain);
    ASSERT_TRUE(wide);
    EXPECT_EQ(pictureIn(wide).levels, 9u);
    // Eight blits for each of the two nine-level pictures; the list was cleared before the
    // single-level one, which added none.
    EXPECT_EQ(blits.size(), 16u);
    EXPECT_EQ(blits.back(), "2x1>1x1 level 8");
    EXPECT_TRUE(refusals().empty());
}

TEST_F(Uploads, RefusalsSayWhy) {
    // One refusal. `mipped` chooses the door: empty calls createTexture, a number calls
    // createMippedTexture with that many levels. `synthetic` alters the shared context just before
    // the call, and the loop undoes it afterwards.
    struct Case {
        const char* what;
        TextureDescription desc;
        uint64_t rowBytes;
        std::optional<uint32_t> mipped;
        std::string sentence; // empty: refused without a sentence
        std::function<void(VulkanContext&)> synthetic;
    };
    auto with = [](TextureDescription d, const std::function<void(TextureDescription&)>& change) {
        change(d);
        return d;
    };
    const std::string astcRemedy =
        " cannot read that compression (most PC graphics cannot).  Such pictures are to be shipped compressed as BC6H "
        "or BC7 for Windows (the red book, rendering, row 29).";
    // Taken from the device the test runs on, so the sentence holds whatever its limit is.
    const std::string maxLayers = std::to_string(context->properties.limits.maxImageArrayLayers);
    const std::string layersTail = " samples a pixel was refused: a picture to upload has from 1 to " + maxLayers +
                                   " layers here, one sample, and levels only with one layer, as the Metal framework's "
                                   "door.  This is a fault in the program.";
    // The order matters: names carry a running number, and "picture 2" and "picture 3" are
    // expected below, so a new case that gets as far as being named shifts the later ones. A row
    // of ASTC is counted in 4 by 4 blocks of 16 bytes: 30 texels need 8 blocks, 128 bytes, and 127
    // are refused. Asking for 0 levels gives the whole chain, five for 16 by 16.
    const std::vector<Case> cases = {
        {"depth", described(8, 8, PixelFormat::Depth32Float), 64, {},
         "A picture in Depth32Float was offered for upload; a picture is colour, and depth or stencil is drawn, never "
         "uploaded.  This is a fault in the program.",
         {}},
        {"stencil", described(8, 8, PixelFormat::Stencil8), 64, {},
         "A picture in Stencil8 was offered for upload; a picture is colour, and depth or stencil is drawn, never "
         "uploaded.  This is a fault in the program.",
         {}},
        {"past the table", described(8, 8, PixelFormat{25}), 64, {},
         "A picture in  was offered for upload; a picture is colour, and depth or stencil is drawn, never uploaded.  "
         "This is a fault in the program.",
         {}},
        // The software graphics read no ASTC.
        {"ASTC LDR", described(32, 32, PixelFormat::ASTC4x4sRGB), 128, {},
         "A picture compressed as ASTC4x4sRGB cannot be shown: " + graphics() + astcRemedy, {}},
        {"ASTC HDR", described(32, 32, PixelFormat::ASTC4x4HDR), 128, {},
         "A picture compressed as ASTC4x4HDR cannot be shown: " + graphics() + astcRemedy,
         [](VulkanContext& c) { c.capabilities.astcLdr = true; }},
        {"short rows", described(300, 200), 2399, {},
         "A picture's rows were said to be 2399 bytes, and a row of 300 by 200 RGBA16Float is 2400, so it was refused "
         "rather than read past its end.  This is a fault in the program.",
         {}},
        {"short ASTC rows", described(30, 30, PixelFormat::ASTC4x4sRGB), 127, {},
         "A picture's rows were said to be 127 bytes, and a row of 30 by 30 ASTC4x4sRGB is 128, so it was refused "
         "rather than read past its end.  This is a fault in the program.",
         [](VulkanContext& c) { c.capabilities.astcLdr = true; }},
        {"layers with levels", with(described(64, 64), [](auto& d) { d.layers = 3; }), 512, 2u,
         "A picture of 3 layers, 2 levels and 1" + layersTail, {}},
        {"no layers", with(described(64, 64), [](auto& d) { d.layers = 0; }), 512, {},
         "A picture of 0 layers and 1" + layersTail, {}},
        {"samples", with(described(64, 64), [](auto& d) { d.samples = 4; }), 512, {},
         "A picture of 1 layers and 4" + layersTail, {}},
        {"layers past the limit", with(described(8, 8), [](auto& d) { d.layers = 5; }), 64, {},
         "A picture of 5 layers and 1 samples a pixel was refused: a picture to upload has from 1 to 4 layers here, "
         "one sample, and levels only with one layer, as the Metal framework's door.  This is a fault in the program.",
         [](VulkanContext& c) { c.properties.limits.maxImageArrayLayers = 4; }},
        {"too many levels", described(256, 128), 2048, 10u,
         "A picture with mip levels was refused: a picture of 256 by 128 has 9 levels down to 1 by 1, and 10 were "
         "asked for; ask for kWholeChain, or 9 or fewer.  This is a fault in the program.",
         {}},
        {"compressed with levels", described(32, 32, PixelFormat::ASTC4x4sRGB), 128, 2u,
         "A picture with mip levels was refused: a compressed picture's levels are compressed with it, never made "
         "from its first here; ship its levels with it.",
         [](VulkanContext& c) { c.capabilities.astcLdr = true; }},
        {"not filtered", described(16, 16, PixelFormat::R32Uint), 64, 0u,
         "A picture with mip levels was refused: " + graphics() +
             " cannot filter picture 2, 16 by 16 R32Uint, 5 levels from one level to the next (its format's blit and "
             "linear-filter features), as the Metal framework's generateMipmaps also needs a format it can filter; a "
             "format these graphics filter (RGBA16Float is filtered by every graphics card Vulkan allows) is the "
             "remedy.",
         {}},
        // The graphics cannot make an ASTC image even when told they read it.
        {"ASTC not offered", described(32, 32, PixelFormat::ASTC4x4sRGB), 128, {},
         graphics() + " cannot make a picture 3, 32 by 32 ASTC4x4sRGB for reading (that format is not offered so).  "
                      "The effect that needed it cannot be drawn on these graphics.",
         [](VulkanContext& c) { c.capabilities.astcLdr = true; }},
        {"null bytes", described(8, 8), 64, 0u, "", {}},
        {"no row bytes", described(8, 8), 0, {}, "", {}},
        {"no height", described(8, 0), 64, {}, "", {}},
        {"lost", described(8, 8), 64, 2u, "", [](VulkanContext& c) { c.lost = true; }},
    };

    // The context outlives each case, so what a case may alter is copied here and put back at the
    // end of every turn.
    const orv::vulkan::Capabilities keptCapabilities = context->capabilities;
    const VkPhysicalDeviceLimits keptLimits = context->properties.limits;
    std::vector<uint8_t> bytes(300 * 200 * 8 * 3, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearMessages();
        if (c.synthetic)
            c.synthetic(*context);
        // Compared by content, since `what` is a char pointer and == on it would compare
        // addresses.
        const void* given = std::string_view(c.what) == "null bytes" ? nullptr : bytes.data();
        const auto texture = c.mipped ? device->createMippedTexture(c.desc, given, c.rowBytes, *c.mipped)
                                      : device->createTexture(c.desc, given, c.rowBytes);
        EXPECT_FALSE(texture);
        // An empty sentence expects an empty list, not a list holding an empty string.
        EXPECT_EQ(refusals(), c.sentence.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sentence});
        context->capabilities = keptCapabilities;
        context->properties.limits = keptLimits;
        context->lost = false;
    }
    // Numbers 1 to 3 were spent by the refusals after the naming; nothing was made.
    EXPECT_EQ(calls.createBuffer.load(), 0);
    // Every refusal comes before Vulkan is asked for a buffer or an image, even the one for a
    // format the graphics do not offer.
    EXPECT_EQ(calls.createImage.load(), 0);
}

TEST_F(Uploads, StagingIsFreedWhenTheSubmissionFails) {
    // The submission fails after the image and its staging buffer exist, so both have to be given
    // back.
    vk.QueueSubmit2 = [](VkQueue, uint32_t, const VkSubmitInfo2*, VkFence) { return VK_ERROR_OUT_OF_DEVICE_MEMORY; };
    std::vector<uint8_t> pixels(16 * 16 * 8, 0);
    EXPECT_FALSE(device->createMippedTexture(described(16, 16), pixels.data(), 128, orv::kWholeChain));
    // Put back so that the second half fails at its staging buffer and nowhere else.
    vk.QueueSubmit2 = real.QueueSubmit2;
    EXPECT_EQ(calls.createBuffer.load(), 1);
    // After a failed submission the staging buffer is destroyed, not kept for another picture.
    EXPECT_EQ(calls.destroyBuffer.load(), 1);
    EXPECT_EQ(calls.createImage.load(), 1);
    EXPECT_EQ(calls.destroyImage.load(), 1);
    EXPECT_EQ(calls.freeMemory.load(), calls.allocateMemory.load());
    ASSERT_EQ(refusals().size(), 1u);
    // rfind from position 0 matches only at the start, so this tests how the sentence begins and
    // leaves its ending open.
    EXPECT_EQ(refusals()[0].rfind("Uploading a picture", 0), 0u) << refusals()[0];

    // A staging buffer that cannot be made gives the picture up too.
    clearMessages();
    // Fails without touching the counters or making a buffer.
    vk.CreateBuffer = [](VkDevice, const VkBufferCreateInfo*, const VkAllocationCallbacks*, VkBuffer*) {
        return VK_ERROR_OUT_OF_DEVICE_MEMORY;
    };
    EXPECT_FALSE(device->createTexture(described(16, 16), pixels.data(), 128));
    // One from the first half and one from now: the image is made before its staging buffer, so it
    // has to go when the buffer cannot be had.
    EXPECT_EQ(calls.destroyImage.load(), 2);
    EXPECT_EQ(calls.freeMemory.load(), calls.allocateMemory.load());
    ASSERT_EQ(refusals().size(), 1u);
    EXPECT_EQ(refusals()[0].rfind("Staging for a picture", 0), 0u) << refusals()[0];
}

} // namespace
