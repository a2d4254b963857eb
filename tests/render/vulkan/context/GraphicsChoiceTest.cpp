// The choice of graphics card over described cards, versions in words and the version asked for.

#include "render/vulkan/context/GraphicsChoice.h"

#include <gtest/gtest.h>

namespace orv::vulkan::detail {
namespace {

// Checks the choosing of a graphics card on descriptions written by hand, so no driver or instance
// is needed. Small tests settle the parts first: versions as text, the version asked of the
// instance, name matching and the score of a card type. The large table then runs chooseCard over
// lists of cards and compares the chosen index, the queue family and the whole refusal. The cards
// below are shared by its rows, which vary the options around them.
constexpr uint32_t v13 = VK_MAKE_API_VERSION(0, 1, 3, 280);
constexpr uint32_t v12 = VK_MAKE_API_VERSION(0, 1, 2, 195);

// The defaults describe a card that fits: Vulkan 1.3, a queue family and a swap chain. A row
// spells out only what it spoils, and a family of -1 means that no queue is suitable.
CardDescription card(std::string name, VkPhysicalDeviceType type, uint32_t version = v13, int32_t family = 0,
                     bool swapchain = true) {
    return {std::move(name), version, type, family, swapchain};
}

const CardDescription kDiscreteA = card("Radiant X 7900", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU);
// Its family is 2 where the first card has 0, so a choice that returned the right card with
// another card's family would be noticed.
const CardDescription kDiscreteB = card("Verdant RTX 4070", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, v13, 2);
const CardDescription kIntegrated = card("Ember Graphics 770", VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU);
// The version is high enough, so its type is the one thing that can keep it from being chosen.
const CardDescription kCpu =
    card("llvmpipe (LLVM 15.0.6, 256 bits)", VK_PHYSICAL_DEVICE_TYPE_CPU, VK_MAKE_API_VERSION(0, 1, 3, 230));
// A discrete card has the best score, yet 1.2 rules it out before scores matter.
const CardDescription kOld = card("Ancient 9800", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, v12);

// Starts with the bracket that closes the list of seen cards, so a row appends it directly to that
// list. Rows that join it to a plain literal wrap it in std::string, as two character pointers
// cannot be added.
constexpr const char* kRemedy =
    ").  Updating the graphics driver is the remedy; a graphics card older than about 2016 cannot run this.";

TEST(GraphicsChoice, VersionsInWords) {
    // Major 1 is shifted by 22 bits (0x400000) and minor 4 by 12 (0x4000), which together give
    // 0x404000.
    EXPECT_EQ(apiVersionText(0x404000), "1.4.0");
    EXPECT_EQ(apiVersionText(VK_MAKE_API_VERSION(0, 1, 3, 280)), "1.3.280");
    // 4095 is the largest patch its twelve bits can hold, and 7 fills the three variant bits above
    // the major number. Neither may spill into the text of the others.
    EXPECT_EQ(apiVersionText(VK_MAKE_API_VERSION(7, 1, 2, 4095)), "1.2.4095") << "the variant is not shown";
    EXPECT_EQ(apiVersionText(0), "0.0.0");
}

TEST(GraphicsChoice, VersionAskedOfTheInstance) {
    // The answer is held between 1.3 and 1.4, with patch and variant dropped: 1.0 and 1.2 rise to
    // 1.3, 1.3.275 becomes 1.3.0, and 1.5 and 2.0 fall to 1.4. Zero is the exception, as it gives
    // 1.4 and not the lower end.
    const std::vector<std::pair<uint32_t, uint32_t>> cases = {
        {0, 0x404000},
        {VK_MAKE_API_VERSION(0, 1, 5, 0), 0x404000},
        {VK_MAKE_API_VERSION(0, 1, 2, 0), 0x403000},
        {VK_MAKE_API_VERSION(0, 1, 3, 0), 0x403000},
        {VK_MAKE_API_VERSION(0, 1, 3, 275), 0x403000},
        {VK_MAKE_API_VERSION(0, 1, 4, 309), 0x404000},
        {VK_MAKE_API_VERSION(0, 1, 0, 0), 0x403000},
        {VK_MAKE_API_VERSION(3, 1, 3, 5), 0x403000},
        {VK_MAKE_API_VERSION(0, 2, 0, 0), 0x404000},
    };
    for (const auto& [asked, expected] : cases) {
        EXPECT_EQ(requestedInstanceVersion(asked), expected) << apiVersionText(asked);
    }
}

TEST(GraphicsChoice, NamesMatchWithoutRegardToCase) {
    struct Case {
        const char* wanted;
        bool wholeNameOnly;
        const char* name;
        bool matches;
    };
    // An empty wish matches every name, even when the whole name is demanded. Otherwise the wish
    // must be contained in the name, or equal it when wholeNameOnly is set. A wish longer than the
    // name, like the one ending in "Ti", cannot match.
    const std::vector<Case> cases = {
        {"", false, "anything", true},
        {"", true, "anything", true},
        {"RTX", false, "Verdant RTX 4070", true},
        {"rtx 40", false, "Verdant RTX 4070", true},
        {"VERDANT RTX 4070", true, "Verdant rtx 4070", true},
        {"RTX", true, "Verdant RTX 4070", false},
        {"Verdant RTX 4070 Ti", false, "Verdant RTX 4070", false},
        {"LLVMPIPE", false, "llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"Ä", false, "ä", false}, // bytes outside ASCII are compared as they are
    };
    for (const Case& c : cases) {
        DeviceOptions options;
        options.graphicsName = c.wanted;
        options.wholeNameOnly = c.wholeNameOnly;
        EXPECT_EQ(matchesGraphicsName(c.name, options), c.matches) << c.wanted << " / " << c.name;
    }
}

TEST(GraphicsChoice, ScoresByType) {
    // The scores do not follow Vulkan's numbering of the types, where the processor has the
    // highest value and here the lowest score. Discrete comes first, then integrated, virtual and
    // other.
    EXPECT_EQ(cardScore(VK_PHYSICAL_DEVICE_TYPE_OTHER), 1);
    EXPECT_EQ(cardScore(VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU), 3);
    EXPECT_EQ(cardScore(VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU), 4);
    EXPECT_EQ(cardScore(VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU), 2);
    EXPECT_EQ(cardScore(VK_PHYSICAL_DEVICE_TYPE_CPU), 0);
    // A type Vulkan does not define ranks with the processor and raises no error.
    EXPECT_EQ(cardScore(static_cast<VkPhysicalDeviceType>(9)), 0);
}

// One call of chooseCard and what it must return. The index counts among the cards left over after
// choosing, while `chosen` is a position in `cards`, so the two can differ. A refused row's family
// is not compared.
struct ChoiceCase {
    const char* what;
    std::vector<CardDescription> cards;
    std::string graphicsName;
    bool wholeNameOnly;
    bool allowCpu;
    int32_t index;
    bool surface;
    int32_t chosen;      // -1: refused
    uint32_t family;     // of the chosen card
    std::string error;   // the whole refusal
};

TEST(GraphicsChoice, ChoosesOrRefusesAsTheTableSays) {
    const std::string seenTwo = "Radiant X 7900 (Vulkan 1.3.280), Verdant RTX 4070 (Vulkan 1.3.280)";
    const std::string seenCpu = "llvmpipe (LLVM 15.0.6, 256 bits) (Vulkan 1.3.230)";
    // Unfit and unnamed cards drop out first, then those below the best score, and the index
    // counts what remains. With an integrated and a discrete card, index 1 is refused because one
    // card is left. A processor takes part when it is allowed or when a name matches it. With a
    // window, a card also needs a swap chain, and a missing queue is told as "cannot show in this
    // window" instead of "cannot draw". Refusals list all cards seen, whatever was asked for.
    const std::vector<ChoiceCase> cases = {
        {"two discrete, index 0", {kDiscreteA, kDiscreteB}, "", false, false, 0, false, 0, 0, ""},
        {"two discrete, index 1", {kDiscreteA, kDiscreteB}, "", false, false, 1, false, 1, 2, ""},
        {"two discrete, index 2", {kDiscreteA, kDiscreteB}, "", false, false, 2, false, -1, 0,
         "Graphics number 2 (0 the first) of those named like \"\" was asked for, and there are 2 (seen: " + seenTwo +
             ").  Ask for a number below 2."},
        {"discrete beats integrated", {kIntegrated, kDiscreteA}, "", false, false, 0, false, 1, 0, ""},
        {"discrete and integrated, index 1", {kIntegrated, kDiscreteA}, "", false, false, 1, false, -1, 0,
         "Graphics number 1 (0 the first) of those named like \"\" was asked for, and there is one (seen: Ember "
         "Graphics 770 (Vulkan 1.3.280), Radiant X 7900 (Vulkan 1.3.280)).  Ask for a number below 1."},
        {"named integrated, index -1", {kIntegrated, kDiscreteA}, "ember", false, false, -1, false, -1, 0,
         "Graphics number -1 (0 the first) of those named like \"ember\" was asked for, and there is one (seen: "
         "Ember Graphics 770 (Vulkan 1.3.280), Radiant X 7900 (Vulkan 1.3.280)).  Ask for a number below 1."},
        {"processor alone", {kCpu}, "", false, false, 0, false, -1, 0,
         "No graphics here offer Vulkan 1.3 (seen: " + seenCpu + kRemedy},
        {"processor alone, allowed", {kCpu}, "", false, true, 0, false, 0, 0, ""},
        {"processor alone, named", {kCpu}, "LLVMpipe", false, false, 0, false, 0, 0, ""},
        {"processor named by part, whole name only", {kCpu}, "llvmpipe", true, false, 0, false, -1, 0,
         "No graphics here named like \"llvmpipe\" offer Vulkan 1.3 (seen: " + seenCpu + kRemedy},
        {"processor by whole name", {kCpu}, "LLVMPIPE (llvm 15.0.6, 256 BITS)", true, false, 0, false, 0, 0, ""},
        {"processor loses to integrated even when allowed", {kCpu, kIntegrated}, "", false, true, 0, false, 1, 0, ""},
        {"1.2 beside 1.3", {kOld, kIntegrated}, "", false, false, 0, false, 1, 0, ""},
        {"1.2 alone", {kOld}, "", false, false, 0, false, -1, 0,
         "No graphics here offer Vulkan 1.3 (seen: Ancient 9800 (Vulkan 1.2.195)" + std::string(kRemedy)},
        {"1.2 named", {kOld}, "Ancient", false, false, 0, false, -1, 0,
         "No graphics here named like \"Ancient\" offer Vulkan 1.3 (seen: Ancient 9800 (Vulkan 1.2.195)" +
             std::string(kRemedy)},
        {"none seen", {}, "", false, false, 0, false, -1, 0, std::string("No graphics here offer Vulkan 1.3 (seen: none") + kRemedy},
        {"no queue that draws", {card("Radiant X 7900", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, v13, -1)}, "", false,
         false, 0, false, -1, 0,
         "No graphics here offer Vulkan 1.3 (seen: Radiant X 7900 (Vulkan 1.3.280) cannot draw" + std::string(kRemedy)},
        {"window: no queue shows, no swap chain, one fits",
         {card("Radiant X 7900", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, v13, -1),
          card("Verdant RTX 4070", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, v13, 0, false), kIntegrated},
         "", false, false, 0, true, 2, 0, ""},
        {"window: none fits",
         {card("Radiant X 7900", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, v13, -1),
          card("Verdant RTX 4070", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, v13, 0, false)},
         "", false, false, 0, true, -1, 0,
         "No graphics here offer Vulkan 1.3 and can show in a test window (seen: Radiant X 7900 (Vulkan 1.3.280) "
         "cannot show in this window, Verdant RTX 4070 (Vulkan 1.3.280) has no swap chain (VK_KHR_swapchain)" +
             std::string(kRemedy) +
             "  Graphics that cannot show in this window may still show on a display they drive themselves."},
        {"without a window the swap chain is not asked for",
         {card("Verdant RTX 4070", VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU, v13, 3, false)}, "", false, false, 0, false,
         0, 3, ""},
        {"a passed-over card gets no reason", {kCpu, kDiscreteA}, "radiant", false, false, 5, false, -1, 0,
         "Graphics number 5 (0 the first) of those named like \"radiant\" was asked for, and there is one (seen: " +
             seenCpu + ", Radiant X 7900 (Vulkan 1.3.280)).  Ask for a number below 1."},
    };
    for (const ChoiceCase& c : cases) {
        DeviceOptions options;
        options.graphicsName = c.graphicsName;
        options.wholeNameOnly = c.wholeNameOnly;
        options.allowCpuGraphics = c.allowCpu;
        options.graphicsIndex = c.index;
        // The last argument is the window's name in words, which appears in the refusal as "can
        // show in a test window".
        const CardChoice choice = chooseCard(c.cards, options, c.surface, "a test window");
        EXPECT_EQ(choice.card, c.chosen) << c.what;
        EXPECT_EQ(choice.error, c.error) << c.what;
        // Without a chosen card there is no family to compare.
        if (c.chosen >= 0) {
            EXPECT_EQ(choice.queueFamily, c.family) << c.what;
        }
    }
}

TEST(GraphicsChoice, ExplainsMissingRayQueries) {
    // Both explanations share this beginning and part right after the card's name, so it ends
    // there without a space: one goes on with "'s driver", the other with " offers".
    const std::string head =
        "Vulkan's ray query (the extensions VK_KHR_acceleration_structure, VK_KHR_ray_query and "
        "VK_KHR_deferred_host_operations, with the features accelerationStructure, rayQuery, bufferDeviceAddress and "
        "shaderInt64), which llvmpipe";
    // The second argument tells whether the card offers ray queries. With false the remedy is a
    // newer driver; with true the device was made without them, and a driver update would not
    // help.
    EXPECT_EQ(explainNoRayQuery("llvmpipe", false),
              head + "'s driver does not offer, so an effect that traces rays cannot be drawn on these graphics.  The "
                     "remedy is the graphics card maker's newest driver; every card this version names as its least "
                     "traces rays (docs/windows/README.md, section 12)");
    EXPECT_EQ(explainNoRayQuery("llvmpipe", true),
              head + " offers and this device was made without (DeviceOptions::useRayQuery), so nothing can be traced "
                     "on it.  This is a fault in the program: an effect that traces rays asks Capabilities::rayQuery "
                     "first");
}

} // namespace
} // namespace orv::vulkan::detail
