// The graphics choice over described computers: which device wins, what is refused and what is
// missing, and the exact words of the refusal and of the log line.

#include "app/DeviceChoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zq::win {
namespace {

using Graphics = orv::vulkan::StartChecks::Graphics;
using orv::vulkan::StartChecks;

// Builds StartChecks values by hand, so that the choice is tried without Vulkan or a real graphics
// card, and compares the results with fixed tables. Small builders make one card or a whole
// computer, and the tests then spoil single facts in them. The checks go to chooseDevice first;
// its DeviceChoice then goes, with the same checks, to refusalText when the computer is refused or
// to describeDevices when it fits. requirementLine is also tried alone, on requirements made by
// hand. The tests share only constants and builders, so their order does not matter.
constexpr uint32_t v12 = (1u << 22) | (2u << 12);
// Vulkan's packing: the minor version starts at bit 12 and the major at bit 22, so 1.3 is
// 0x403000. The low 12 bits hold the patch, which the cases below add with an OR.
constexpr uint32_t v13 = (1u << 22) | (3u << 12);
constexpr uint32_t v14 = (1u << 22) | (4u << 12);
constexpr uint64_t GiB = 1ull << 30;

// The values of Vulkan's VkPhysicalDeviceType, not flags to be combined: 3 is a virtual GPU, which
// no case here uses.
constexpr uint8_t integrated = 1, discrete = 2, processor = 4;

Graphics card(std::string name, uint32_t vendor, uint32_t version, uint8_t type, uint64_t bytes, bool rays,
              uint32_t driver = 0) {
    // Filled by position, so these values must stay in the order of Graphics's fields; several are
    // plain integers, and a swap between them could compile unnoticed.
    return {std::move(name), vendor, version, type, bytes, rays, driver};
}

// A good discrete card: nothing missing.
Graphics goodCard(std::string name = "Good Card", uint64_t bytes = 12 * GiB) {
    // The patch 0x123 is there on purpose: a version comparison that forgot to drop the patch
    // would not see plain 1.4 here.
    return card(std::move(name), 0x10DE, v14 | 0x123, discrete, bytes, true);
}

// Loader found and instance made, so that a case fails only by what it changes. processorMissing
// keeps its default, and the cases about the processor set it afterwards.
StartChecks computer(std::vector<Graphics> graphics, uint32_t loader = v14 | 0x111) {
    StartChecks c;
    c.loaderFound = true;
    c.instanceMade = true;
    c.instanceVersion = loader;
    c.graphics = std::move(graphics);
    return c;
}

// Expected requirements are compared whole, so the second value counts too: it is true for the
// processor, dedicated graphics and memory, and false for Vulkan, its version, ray tracing and
// missing graphics.
const Requirement dedicated{Requirement::dedicatedGraphics, true, 0, 0};
const Requirement noRays{Requirement::rayTracing, false, 0, 0};
// The found version is expected without its patch: lavapipe below reports 1.3 with patch 255, and
// its row still expects plain v13.
Requirement versionMissing(uint32_t found, uint32_t needed) { return {Requirement::vulkanVersion, false, found, needed}; }

const std::string lavapipeName = "llvmpipe (LLVM 15.0.6, 256 bits)";
// Its 2 GiB are far below the 7.5 GiB asked of a discrete card, yet no row expects a memory
// requirement for it; the same holds for the integrated cards.
Graphics lavapipe() { return card(lavapipeName, 0x10005, v13 | 255, processor, 2 * GiB, false, 13); }

const char* const kMakerAdvice =
    "  \u2022  Install the newest graphics driver from the web site of your computer's maker or your graphics card's "
    "maker, then start Orvane again.\n";
const char* const kHeader = "Orvane needs more of this computer than it has.  It needs:\n\n";
const char* const kWhatToDo = "\nWhat you can do:\n\n";

TEST(DeviceChoice, ChoosesAmongDescribedComputers) {
    struct Case {
        const char* name;
        StartChecks checks;
        bool allowCpu;
        bool fits;
        // An index into checks.graphics as given, counting the entries passed over, or -1 for
        // none. It can be set on a refusal too: with a 1.2 loader and one good card it is 0, which
        // tells whose driver is at fault.
        int64_t chosen;
        std::vector<Requirement> refusals;
        // What a fitting computer lacks for the full mode. It stays empty on a refusal, where the
        // reasons stand in refusals instead.
        std::vector<Requirement> missing;
        // The index of a discrete card passed over for its old Vulkan, or -1. It is expected only
        // when the chosen device lacks something, since otherwise there is nothing to regret.
        int64_t olderDiscrete;
    };
    StartChecks noLoader;
    noLoader.graphics = {goodCard()}; // never looked at
    // The good card stays in the list, yet the row expects -1: without an instance the graphics
    // must not be considered.
    StartChecks noInstance = computer({goodCard()});
    noInstance.instanceMade = false;
    StartChecks slowProcessor = computer({goodCard()});
    // Any value but zero is a refusal: 3 here and 1 below both give a single processor
    // requirement, not one for each missing part.
    slowProcessor.processorMissing = 3;
    StartChecks slowProcessorNoLoader = noLoader;
    slowProcessorNoLoader.processorMissing = 1;

    const Requirement vulkan{Requirement::vulkan, false, 0, 0};
    const Requirement none{Requirement::anyGraphics, false, 0, 0};
    const Requirement cpu{Requirement::processor, true, 0, 0};
    // The ranking the rows fix: a device lacking nothing wins, then a discrete one even if it
    // lacks more, then more memory, then the first listed. Starting takes Vulkan 1.3 from both
    // loader and device, so a 1.2 loader refuses a 1.4 card. The full mode takes 1.4, except for
    // Qualcomm, where 1.3 suffices. Memory is found in whole GiB, rounded down: 8053063680 bytes
    // are exactly 7.5 GiB and pass, while one byte less is reported as 7, and GiB - 1 as 0.
    const Case cases[] = {
        {"no loader", noLoader, false, false, -1, {vulkan}, {}, -1},
        {"no instance", noInstance, false, false, -1, {vulkan}, {}, -1},
        {"processor and no loader", slowProcessorNoLoader, false, false, -1, {cpu, vulkan}, {}, -1},
        {"no graphics at all", computer({}), false, false, -1, {none}, {}, -1},
        {"software renderers only",
         computer({lavapipe(), card("Microsoft Basic Render Driver", 0x1414, v13, integrated, 0, false)}), false, false,
         -1, {none}, {}, -1},
        {"a good card after the software renderers",
         computer({lavapipe(), card("Microsoft Basic Render Driver", 0x1414, v14, discrete, 16 * GiB, true), goodCard()}),
         false, true, 2, {}, {}, -1},
        {"the processor type with the opt-in", computer({lavapipe()}, v13 | 239), true, true, 0, {},
         {dedicated, versionMissing(v13, v14), noRays}, -1},
        {"Vulkan 1.2 discrete against 1.3 integrated",
         computer({card("Old Discrete", 0x1002, v12 | 7, discrete, 16 * GiB, true),
                   card("New Integrated", 0x8086, v13, integrated, 1 * GiB, false)}),
         false, true, 1, {}, {dedicated, versionMissing(v13, v14), noRays}, 0},
        {"the older discrete is not sought when nothing is missing",
         computer({card("Old Discrete", 0x1002, v12, discrete, 16 * GiB, true), goodCard()}), false, true, 1, {}, {}, -1},
        {"Direct3D 12 layers are never the older discrete",
         computer({card("Microsoft Direct3D12 (Old Card)", 0x1414, v12, discrete, 8 * GiB, true),
                   card("Mesa over D3D12", 0x1414, v12, discrete, 8 * GiB, true, 23),
                   card("New Integrated", 0x8086, v13, integrated, GiB, false)}),
         false, true, 2, {}, {dedicated, versionMissing(v13, v14), noRays}, -1},
        {"equal cards: more memory wins",
         computer({card("A", 0x10DE, v13, discrete, 10 * GiB, false), card("B", 0x10DE, v13, discrete, 11 * GiB, false)}),
         false, true, 1, {}, {versionMissing(v13, v14), noRays}, -1},
        {"equal cards with equal memory: the first",
         computer({card("A", 0x10DE, v13, discrete, 10 * GiB, false), card("B", 0x10DE, v13, discrete, 10 * GiB, false)}),
         false, true, 0, {}, {versionMissing(v13, v14), noRays}, -1},
        {"lacking nothing beats discrete",
         computer({card("Discrete", 0x10DE, v13, discrete, 16 * GiB, true), card("Snapdragon", 0x5143, v13, integrated, 0, false)}),
         false, true, 1, {}, {}, -1},
        {"discrete beats lacking fewer",
         computer({card("Integrated", 0x8086, v14, integrated, GiB, true), card("Discrete", 0x10DE, v13, discrete, 4 * GiB, false)}),
         false, true, 1, {}, {versionMissing(v13, v14), noRays, {Requirement::graphicsMemory, true, 4, 0}}, -1},
        {"loader 1.2 with a 1.4 device", computer({goodCard()}, v12 | 0x99), false, false, 0, {versionMissing(v12, v13)},
         {}, -1},
        {"processor refusal with a fitting device", slowProcessor, false, false, 0, {cpu}, {}, -1},
        {"Qualcomm at 1.3 lacks nothing", computer({card("Adreno", 0x5143, v13, integrated, 0, false)}), false, true, 0,
         {}, {}, -1},
        {"Qualcomm at 1.2 is refused", computer({card("Adreno", 0x5143, v12, integrated, 0, false)}), false, false, 0,
         {versionMissing(v12, v13)}, {}, -1},
        {"exactly 7.5 GiB is enough", computer({goodCard("Card", 8053063680ull)}), false, true, 0, {}, {}, -1},
        {"a byte less is not", computer({goodCard("Card", 8053063679ull)}), false, true, 0, {},
         {{Requirement::graphicsMemory, true, 7, 0}}, -1},
        {"below 1 GiB", computer({goodCard("Card", GiB - 1)}), false, true, 0, {}, {{Requirement::graphicsMemory, true, 0, 0}},
         -1},
        {"the variant bits and patch do not count", computer({goodCard("Card")}, (7u << 29) | v14 | 0xFFF), false, true, 0,
         {}, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceChoice choice = chooseDevice(c.checks, c.allowCpu);
        EXPECT_EQ(choice.fits, c.fits);
        EXPECT_EQ(choice.chosen, c.chosen);
        // Order counts as well as content: the processor comes before Vulkan here, and missing
        // runs dedicated graphics, version, ray tracing, memory. The texts list them in this
        // order.
        EXPECT_EQ(choice.refusals, c.refusals);
        EXPECT_EQ(choice.missing, c.missing);
        // The flag must agree with the list, so it is false on a refusal as well, where missing is
        // empty.
        EXPECT_EQ(choice.featuresMissing, !c.missing.empty());
        EXPECT_EQ(choice.olderDiscrete, c.olderDiscrete);
    }
}

TEST(DeviceChoice, RequirementLines) {
    // Discrete and with 8 GiB, yet rows below expect it to have 7 GB or to be built into the
    // processor: the sentence takes its facts from the requirement and only the name from the
    // card.
    const Graphics named = card("Radeon RX 580", 0x1002, v13, discrete, 8 * GiB, false);
    const Graphics unnamed = card("", 0x1002, v13, discrete, 8 * GiB, false);
    struct Case {
        Requirement requirement;
        // May be null, which must read like an empty name: "this computer's graphics". The cards
        // pointed to are locals above and outlive the table.
        const Graphics* graphics;
        const char* line;
    };
    // Two fallbacks are fixed here: a needed version of 0 reads as Vulkan 1.4, and a kind outside
    // the known ones, such as 7 or 255, gets the sentence for no graphics found.
    const Case cases[] = {
        {{Requirement::processor, true, 0, 0}, nullptr,
         "A processor with the AVX2 and FMA instructions (most made since 2015): this computer's processor lacks them."},
        {{Requirement::vulkan, false, 0, 0}, &named,
         "Vulkan, which draws every picture: this computer's graphics driver does not offer it."},
        {versionMissing(v12, v13), &named, "Vulkan 1.3: this computer offers Vulkan 1.2."},
        {versionMissing(v13, 0), &named, "Vulkan 1.4: this computer offers Vulkan 1.3."},
        {{Requirement::rayTracing, false, 0, 0}, &named, "Ray tracing in the graphics hardware: Radeon RX 580 does not offer it."},
        {{Requirement::rayTracing, false, 0, 0}, &unnamed,
         "Ray tracing in the graphics hardware: this computer's graphics does not offer it."},
        {{Requirement::rayTracing, false, 0, 0}, nullptr,
         "Ray tracing in the graphics hardware: this computer's graphics does not offer it."},
        {{Requirement::graphicsMemory, true, 7, 0}, &named, "8 GB of graphics memory: Radeon RX 580 has 7 GB."},
        {{Requirement::graphicsMemory, true, 0, 0}, &named, "8 GB of graphics memory: Radeon RX 580 has less than 1 GB."},
        {{Requirement::dedicatedGraphics, true, 0, 0}, &named,
         "A dedicated graphics card, an NVIDIA GeForce RTX 3060, an AMD Radeon RX 6700 XT or an Intel Arc B580, or "
         "better: Radeon RX 580 is built into the processor."},
        {{Requirement::anyGraphics, false, 0, 0}, &named, "Graphics that Vulkan can draw with: none was found."},
        {{uint8_t(7), false, 0, 0}, &named, "Graphics that Vulkan can draw with: none was found."},
        {{uint8_t(255), false, 0, 0}, nullptr, "Graphics that Vulkan can draw with: none was found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(requirementLine(c.requirement, c.graphics), c.line);
    }
}

TEST(DeviceChoice, RefusalTexts) {
    StartChecks noLoader;
    StartChecks slowProcessor = computer({goodCard("GeForce RTX 4090")});
    slowProcessor.processorMissing = 1;
    // Two faults at once, one that a driver can mend and one that it cannot, so the advice must
    // hold both the maker's address and the warning about the processor.
    StartChecks slowProcessorOldLoader = computer({card("Arc", 0x8086, v14, discrete, 16 * GiB, true)}, v12);
    slowProcessorOldLoader.processorMissing = 1;
    // The card itself is good and only the loader is old, so the refusal is the same for each
    // vendor and the advice alone varies. Vendor 0x1414 under the plain name "Card" is not passed
    // over as a software renderer.
    auto oldLoader = [](uint32_t vendor) {
        return computer({card("Card", vendor, v14, discrete, 16 * GiB, true)}, v12);
    };
    const std::string oldLine = "  \u2022  Vulkan 1.3: this computer offers Vulkan 1.2.\n";
    auto vendorAdvice = [](const char* maker, const char* address) {
        return std::string("  \u2022  Install the newest graphics driver from ") + maker + "'s web site, " + address +
               ", then start Orvane again.\n";
    };
    const std::string windowsUpdate =
        "  \u2022  Install the newest graphics driver through Windows Update (Settings, then Windows Update), then start "
        "Orvane again.\n";
    const std::string processorLine =
        "  \u2022  A processor with the AVX2 and FMA instructions (most made since 2015): this computer's processor lacks "
        "them.\n";
    struct Case {
        const char* name;
        StartChecks checks;
        std::string listed; // the bullets between the header and "What you can do:"
        std::string advice; // what follows it
    };
    const Case cases[] = {
        {"no loader", noLoader,
         "  \u2022  Vulkan, which draws every picture: this computer's graphics driver does not offer it.\n", kMakerAdvice},
        {"software only: the processor's graphics named, and how to draw with them", computer({lavapipe()}),
         "  \u2022  Graphics that Vulkan can draw with: only " + lavapipeName +
             " was found, which draws with the processor, slowly, and is passed over.\n",
         kMakerAdvice + std::string("  \u2022  To draw with ") + lavapipeName +
             " all the same, slowly, start Orvane with the environment variable ORV_ALLOW_CPU_GRAPHICS=1.\n"},
        {"no graphics at all", computer({}), "  \u2022  Graphics that Vulkan can draw with: none was found.\n",
         kMakerAdvice},
        {"Intel", oldLoader(0x8086), oldLine,
         vendorAdvice("Intel", "https://www.intel.com/content/www/us/en/support/detect.html")},
        {"NVIDIA", oldLoader(0x10DE), oldLine, vendorAdvice("NVIDIA", "https://www.nvidia.com/Download/index.aspx")},
        {"AMD", oldLoader(0x1002), oldLine, vendorAdvice("AMD", "https://www.amd.com/en/support/download/drivers.html")},
        {"Microsoft", oldLoader(0x1414), oldLine, windowsUpdate},
        {"Qualcomm", oldLoader(0x5143), oldLine, windowsUpdate},
        {"another vendor", oldLoader(0x13B5), oldLine, kMakerAdvice},
        {"processor only: no driver advice", slowProcessor, processorLine,
         "  \u2022  Orvane needs a computer with what is listed above.\n"},
        {"processor and driver", slowProcessorOldLoader, processorLine + oldLine,
         vendorAdvice("Intel", "https://www.intel.com/content/www/us/en/support/detect.html") +
             "  \u2022  A newer driver cannot change the processor: Orvane needs a computer with what is listed above.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Leaves allowCpu at its default, which must be false: the row with lavapipe alone expects
        // a refusal.
        const DeviceChoice choice = chooseDevice(c.checks);
        ASSERT_FALSE(choice.fits);
        // The checks are needed again because the choice refers to graphics by index; with
        // software renderers only, chosen is -1, yet the text must still name lavapipe.
        const RefusalText refusal = refusalText(choice, c.checks);
        EXPECT_EQ(refusal.title, "Orvane cannot run on this computer");
        EXPECT_EQ(refusal.text, kHeader + c.listed + kWhatToDo + c.advice);
    }
}

TEST(DeviceChoice, DescribesTheChosenGraphics) {
    const std::string lavapipeLine =
        lavapipeName +
        ": Vulkan 1.3, 2.0 GB of its own, ray tracing not offered: THE REDUCED MODE, every place drawn at 921600 pixels "
        "at most; it lacks: A dedicated graphics card, an NVIDIA GeForce RTX 3060, an AMD Radeon RX 6700 XT or an Intel "
        "Arc B580, or better: " +
        lavapipeName + " is built into the processor. Vulkan 1.4: this computer offers Vulkan 1.3. Ray tracing in the "
                       "graphics hardware: " +
        lavapipeName + " does not offer it.";
    // Longer than the 299 characters that the first part of the line may hold. The cut takes the
    // version, memory and ray tracing with it, but the reduced mode's text is added after it
    // uncut, with the name at its full 400 characters.
    const std::string longName(400, 'x');
    struct Case {
        const char* name;
        StartChecks checks;
        bool allowCpu;
        std::string line;
    };
    // Sizes are in GiB with one decimal, though written GB: 24 GiB less 200 MiB is 23.80, shown as
    // 23.8. The Adreno row shows the device's 1.4 although the loader is 1.3, and no reduced mode
    // although it traces no rays, since a Qualcomm device at 1.3 lacks nothing.
    const Case cases[] = {
        {"a card lacking nothing", computer({goodCard("GeForce RTX 4090", 24 * GiB - 200 * (1ull << 20))}), false,
         "GeForce RTX 4090: Vulkan 1.4, 23.8 GB of its own, ray tracing in hardware"},
        {"the device's own version, not the loader's", computer({card("Adreno", 0x5143, v14, integrated, 0, false)}, v13),
         false, "Adreno: Vulkan 1.4, 0.0 GB of its own, ray tracing not offered"},
        {"processor-type graphics with the opt-in", computer({lavapipe()}), true, lavapipeLine},
        {"the discrete card passed over",
         computer({card("Old Discrete", 0x1002, v12 | 7, discrete, 16 * GiB, true),
                   card("New Integrated", 0x8086, v13, integrated, GiB + GiB / 2, true)}),
         false,
         "New Integrated: Vulkan 1.3, 1.5 GB of its own, ray tracing in hardware: THE REDUCED MODE, every place drawn at "
         "921600 pixels at most; it lacks: A dedicated graphics card, an NVIDIA GeForce RTX 3060, an AMD Radeon RX 6700 "
         "XT or an Intel Arc B580, or better: New Integrated is built into the processor. Vulkan 1.4: this computer "
         "offers Vulkan 1.3.; Old Discrete passed over, its driver offering Vulkan 1.2"},
        {"a name too long for the line's buffer", computer({goodCard(longName)}), false, longName.substr(0, 299)},
        {"a long name in the reduced mode",
         computer({card(longName, 0x10DE, v14, discrete, 12 * GiB, false)}), false,
         longName.substr(0, 299) + ": THE REDUCED MODE, every place drawn at 921600 pixels at most; it lacks: Ray "
                                   "tracing in the graphics hardware: " + longName + " does not offer it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceChoice choice = chooseDevice(c.checks, c.allowCpu);
        // Stops the whole test, not just this case: a line about the chosen device means nothing
        // when the computer was refused.
        ASSERT_TRUE(choice.fits);
        EXPECT_EQ(describeDevices(choice, c.checks), c.line);
    }
}

} // namespace
} // namespace zq::win
