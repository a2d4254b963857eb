/*
 * Picks the graphics device to draw with and words the result for the user and the log.
 * chooseDevice passes over software renderers, ranks the others with compareDevices and sorts the
 * outcome into three: a device that fits, one that fits but lacks something (featuresMissing, the
 * reduced mode), or refusals that stop the start. Gaps and refusals are both Requirement values,
 * and requirementLine words them for refusalText and for describeDevices. Devices are passed
 * around as indexes into StartChecks::graphics, with -1 for none, so a choice must be read with
 * the same checks it was made from.
 */
#include "app/DeviceChoice.h"

#include "render/Texts.h"

#include <cstdio>
#include <string_view>

namespace zq::win {

namespace {

using Graphics = orv::vulkan::StartChecks::Graphics;

// PCI vendor numbers as Vulkan reports them in vendorID. They choose the driver advice in
// refusalText and a few special cases in the ranking.
constexpr uint32_t kVendorIntel = 0x8086;
constexpr uint32_t kVendorNvidia = 0x10DE;
constexpr uint32_t kVendorAmd = 0x1002;
constexpr uint32_t kVendorMicrosoft = 0x1414;
constexpr uint32_t kVendorQualcomm = 0x5143;
// These two follow Vulkan's VkPhysicalDeviceType: 2 is a discrete GPU and 4 is a CPU.
constexpr uint8_t kDiscrete = 2;
constexpr uint8_t kProcessor = 4;
constexpr uint32_t kDriverMesaDozen = 23; // Mesa's Vulkan over Direct3D 12

// Software renderers that would draw every picture on the processor.
bool isBasicRender(const Graphics& g) {
    // Needs both the vendor and the name, as other devices can carry the same vendor number.
    return g.vendorID == kVendorMicrosoft && g.name.find("Basic Render") != std::string::npos;
}

std::string tr(std::string_view english) {
    return std::string(orv::translate(english));
}

std::string graphicsName(const Graphics* graphics) {
    // Also covers refusals made before a device was chosen, so the sentences read whole without a
    // name.
    if (graphics == nullptr || graphics->name.empty())
        return tr("this computer's graphics");
    return graphics->name;
}

std::string bulletLine(std::string_view line) {
    return "  \u2022  " + std::string(line) + "\n";
}

const Graphics* graphicsAt(const orv::vulkan::StartChecks& checks, int64_t index) {
    // The sign is tested before the cast, because -1 as an unsigned number would be huge.
    if (index < 0 || static_cast<uint64_t>(index) >= checks.graphics.size())
        return nullptr;
    return &checks.graphics[static_cast<size_t>(index)];
}

// The first of the tests on which two devices differ decides; 0 when none does.
int compareDevices(const Graphics& a, const std::vector<Requirement>& aMissing, const Graphics& b,
                   const std::vector<Requirement>& bMissing, uint32_t instanceVersion) {
    // Below Vulkan 1.3 a device cannot be used, so this test outranks the others: built-in
    // graphics with 1.3 win over a dedicated card with 1.2. chooseDevice notes such a card in
    // olderDiscrete.
    const bool aCurrent = effectiveVersion(a.apiVersion, instanceVersion) >= kVulkan13;
    const bool bCurrent = effectiveVersion(b.apiVersion, instanceVersion) >= kVulkan13;
    if (aCurrent != bCurrent)
        return aCurrent ? 1 : -1;
    // Lacking nothing comes before being discrete, which matters for the built-in graphics that
    // missingRequirements accepts as complete.
    if (aMissing.empty() != bMissing.empty())
        return aMissing.empty() ? 1 : -1;
    if ((a.deviceType == kDiscrete) != (b.deviceType == kDiscrete))
        return a.deviceType == kDiscrete ? 1 : -1;
    // Between two devices of the same standing, fewer gaps win, whatever those gaps are.
    if (aMissing.size() != bMissing.size())
        return aMissing.size() < bMissing.size() ? 1 : -1;
    if (a.deviceLocalBytes != b.deviceLocalBytes)
        return a.deviceLocalBytes > b.deviceLocalBytes ? 1 : -1;
    // A full tie leaves the earlier device in place, because chooseDevice replaces its best only
    // on a result above 0.
    return 0;
}

} // namespace

uint32_t effectiveVersion(uint32_t apiVersion, uint32_t instanceVersion) {
    // Without the patch number versions compare by major and minor alone: a 1.3.280 device,
    // 0x403118, becomes 0x403000. The lower of device and loader counts, so that device under a
    // 1.4 loader stays at 1.3.
    constexpr uint32_t kMajorMinor = 0x1FFFF000; // no variant (top 3 bits), no patch (low 12)
    const uint32_t device = apiVersion & kMajorMinor;
    const uint32_t loader = instanceVersion & kMajorMinor;
    return device < loader ? device : loader;
}

std::string versionText(uint32_t version) {
    // Major is the 7 bits from bit 22 and minor the 10 bits from bit 12, so 0x403000 reads "1.3";
    // the patch is left out.
    return std::to_string((version >> 22) & 0x7F) + "." + std::to_string((version >> 12) & 0x3FF);
}

std::vector<Requirement> missingRequirements(const Graphics& graphics, uint32_t instanceVersion) {
    std::vector<Requirement> missing;
    const uint32_t version = effectiveVersion(graphics.apiVersion, instanceVersion);
    // For this vendor Vulkan 1.3 is enough: the list stays empty, and the checks for a dedicated
    // card, ray tracing and memory are skipped.
    if (graphics.vendorID == kVendorQualcomm && version >= kVulkan13)
        return missing;
    if (graphics.deviceType != kDiscrete)
        missing.push_back({Requirement::dedicatedGraphics, true, 0, 0});
    // 1.4 is what full quality asks for, while 1.3 is the least that runs; a 1.3 device is
    // therefore listed here and still accepted by chooseDevice.
    if (version < kVulkan14)
        missing.push_back({Requirement::vulkanVersion, false, version, kVulkan14});
    if (!graphics.rayTracing)
        missing.push_back({Requirement::rayTracing, false, 0, 0});
    // Asked of discrete cards only, as other devices are already listed for not being dedicated.
    // `found` is in whole GB, rounded down: 6.9 GB gives 6, and anything under 1 GB gives 0.
    if (graphics.deviceType == kDiscrete && graphics.deviceLocalBytes < kEnoughGraphicsMemory)
        missing.push_back({Requirement::graphicsMemory, true, static_cast<uint32_t>(graphics.deviceLocalBytes >> 30), 0});
    return missing;
}

DeviceChoice chooseDevice(const orv::vulkan::StartChecks& checks, bool allowCpuGraphics) {
    DeviceChoice choice;
    // Recorded without returning, so the search goes on and the refusal can name the graphics and
    // list their faults too.
    if (checks.processorMissing != 0)
        choice.refusals.push_back({Requirement::processor, true, 0, 0});
    // Without the loader or an instance there are no devices to rank, so this refusal ends the
    // search.
    if (!checks.loaderFound || !checks.instanceMade) {
        choice.refusals.push_back({Requirement::vulkan, false, 0, 0});
        return choice;
    }

    int64_t best = -1;
    std::vector<Requirement> bestMissing;
    for (size_t i = 0; i < checks.graphics.size(); ++i) {
        const Graphics& g = checks.graphics[i];
        if (g.deviceType == kProcessor && !allowCpuGraphics) {
            // Keeps the first one passed over, so that a refusal can name it and tell how to allow
            // it.
            if (choice.passedOverProcessor < 0)
                choice.passedOverProcessor = static_cast<int64_t>(i);
            continue;
        }
        if (isBasicRender(g))
            continue;
        std::vector<Requirement> missing = missingRequirements(g, checks.instanceVersion);
        // The `best < 0` test must come first: it takes the first usable device and keeps the
        // index -1 from being read.
        if (best < 0 || compareDevices(g, missing, checks.graphics[static_cast<size_t>(best)], bestMissing,
                                       checks.instanceVersion) > 0) {
            best = static_cast<int64_t>(i);
            bestMissing = std::move(missing);
        }
    }
    if (best < 0) {
        choice.refusals.push_back({Requirement::anyGraphics, false, 0, 0});
        return choice;
    }
    // Cleared so that refusalText does not offer slow drawing on the processor when another device
    // was found.
    choice.passedOverProcessor = -1; // something else draws

    choice.chosen = best;
    const Graphics& chosen = checks.graphics[static_cast<size_t>(best)];
    const uint32_t version = effectiveVersion(chosen.apiVersion, checks.instanceVersion);
    // The device stays in `chosen` although it is refused, so the texts can name it and pick its
    // maker's driver page.
    if (version < kVulkan13) {
        choice.refusals.push_back({Requirement::vulkanVersion, false, version, kVulkan13});
    } else {
        // Anything refused earlier, such as the processor, still stops the start here. Gaps are
        // handed over only for a device that fits, so `missing` describes the reduced mode and not
        // a refusal.
        choice.fits = choice.refusals.empty();
        if (choice.fits) {
            choice.missing = std::move(bestMissing);
            choice.featuresMissing = !choice.missing.empty();
        }
    }

    // Looks for a dedicated card that lost only through an old driver, since updating it could end
    // the reduced mode. The first one found is enough.
    if (choice.featuresMissing) {
        for (size_t i = 0; i < checks.graphics.size(); ++i) {
            const Graphics& g = checks.graphics[i];
            // Skips the chosen device, software renderers and Vulkan layered over Direct3D 12,
            // whose version says nothing about a card's own driver.
            if (static_cast<int64_t>(i) == best || g.deviceType == kProcessor || isBasicRender(g) ||
                g.driverID == kDriverMesaDozen || g.name.starts_with("Microsoft Direct3D12 ("))
                continue;
            // The chosen device reached 1.3, so the loader offers at least that, and a lower
            // result here comes from this card's driver.
            if (g.deviceType == kDiscrete && effectiveVersion(g.apiVersion, checks.instanceVersion) < kVulkan13) {
                choice.olderDiscrete = static_cast<int64_t>(i);
                break;
            }
        }
    }
    return choice;
}

std::string requirementLine(const Requirement& requirement, const Graphics* graphics) {
    switch (requirement.kind) {
    case Requirement::processor:
        return tr("A processor with the AVX2 and FMA instructions (most made since 2015): this computer's processor "
                  "lacks them.");
    case Requirement::vulkan:
        return tr("Vulkan, which draws every picture: this computer's graphics driver does not offer it.");
    case Requirement::vulkanVersion: {
        // A `needed` of 0 reads as 1.4. A refusal passes 1.3 and a reduced-mode gap 1.4, so the
        // sentence names the version that was really missed.
        const std::string needed = versionText(requirement.needed != 0 ? requirement.needed : kVulkan14);
        const std::string found = versionText(requirement.found);
        return orv::fillPlaceholders(orv::translate(std::string_view("Vulkan {1}: this computer offers Vulkan {2}.")),
                                     {needed, found});
    }
    case Requirement::rayTracing:
        return orv::fillPlaceholders(
            orv::translate(std::string_view("Ray tracing in the graphics hardware: {1} does not offer it.")),
            {graphicsName(graphics)});
    case Requirement::graphicsMemory:
        // 0 means less than one whole GB, and "has 0 GB" would mislead, so it gets a sentence of
        // its own.
        if (requirement.found == 0)
            return orv::fillPlaceholders(
                orv::translate(std::string_view("8 GB of graphics memory: {1} has less than 1 GB.")),
                {graphicsName(graphics)});
        return orv::fillPlaceholders(orv::translate(std::string_view("8 GB of graphics memory: {1} has {2} GB.")),
                                     {graphicsName(graphics), std::to_string(requirement.found)});
    case Requirement::dedicatedGraphics:
        return orv::fillPlaceholders(
            orv::translate(std::string_view("A dedicated graphics card, {1}: {2} is built into the processor.")),
            {tr("an NVIDIA GeForce RTX 3060, an AMD Radeon RX 6700 XT or an Intel Arc B580, or better"),
             graphicsName(graphics)});
    default:
        // Graphics that draw on the processor were seen and passed over: say so, not "none".
        if (graphics != nullptr && graphics->deviceType == kProcessor)
            return orv::fillPlaceholders(
                orv::translate(std::string_view("Graphics that Vulkan can draw with: only {1} was found, which draws "
                                                "with the processor, slowly, and is passed over.")),
                {graphicsName(graphics)});
        return tr("Graphics that Vulkan can draw with: none was found.");
    }
}

RefusalText refusalText(const DeviceChoice& choice, const orv::vulkan::StartChecks& checks) {
    const std::string_view name = orv::kEngineName;
    const Graphics* chosen = graphicsAt(checks, choice.chosen);
    RefusalText out;
    out.title = orv::fillPlaceholders(orv::translate(std::string_view("{1} cannot run on this computer")), {name});

    std::string& text = out.text;
    text = orv::fillPlaceholders(orv::translate(std::string_view("{1} needs more of this computer than it has.  It needs:")),
                                 {name});
    text += "\n\n";
    // Set from the refusals below and decide the advice: a new driver, new hardware, or both.
    bool driverMayHelp = false;
    bool hardwareNeeded = false;
    const Graphics* processorGraphics = graphicsAt(checks, choice.passedOverProcessor);
    for (const Requirement& refusal : choice.refusals) {
        // With anyGraphics refused there is no chosen device, so the line gets the processor
        // renderer that was passed over, if there was one, and can name it.
        text += bulletLine(requirementLine(refusal, refusal.kind == Requirement::anyGraphics ? processorGraphics : chosen));
        (refusal.newHardware ? hardwareNeeded : driverMayHelp) = true;
    }
    text += "\n";
    text += tr("What you can do:");
    text += "\n\n";

    if (driverMayHelp) {
        // 0 matches no vendor, so a refusal without a device ends in the general advice below.
        const uint32_t vendor = chosen ? chosen->vendorID : 0;
        const char* maker = nullptr;
        const char* address = nullptr;
        switch (vendor) {
        case kVendorIntel:
            maker = "Intel";
            address = "https://www.intel.com/content/www/us/en/support/detect.html";
            break;
        case kVendorNvidia:
            maker = "NVIDIA";
            address = "https://www.nvidia.com/Download/index.aspx";
            break;
        case kVendorAmd:
            maker = "AMD";
            address = "https://www.amd.com/en/support/download/drivers.html";
            break;
        default:
            break;
        }
        std::string advice;
        if (chosen != nullptr && maker != nullptr) {
            advice = orv::fillPlaceholders(
                orv::translate(std::string_view("Install the newest graphics driver from {1}'s web site, {2}, then start {3} again.")),
                {maker, address, name});
        } else if (chosen != nullptr && (vendor == kVendorMicrosoft || vendor == kVendorQualcomm)) {
            advice = orv::fillPlaceholders(
                orv::translate(std::string_view("Install the newest graphics driver through Windows Update (Settings, then "
                                                "Windows Update), then start {1} again.")),
                {name});
        } else {
            advice = orv::fillPlaceholders(
                orv::translate(std::string_view("Install the newest graphics driver from the web site of your computer's "
                                                "maker or your graphics card's maker, then start {1} again.")),
                {name});
        }
        text += bulletLine(advice);
        // With both kinds of refusal the driver advice alone would raise false hopes, so a second
        // line says that it is not enough.
        if (hardwareNeeded)
            text += bulletLine(orv::fillPlaceholders(
                orv::translate(std::string_view(
                    "A newer driver cannot change the processor: {1} needs a computer with what is listed above.")),
                {name}));
    } else if (hardwareNeeded) {
        text += bulletLine(orv::fillPlaceholders(
            orv::translate(std::string_view("{1} needs a computer with what is listed above.")), {name}));
    }
    // Set only when nothing else could draw, so this way out is not offered beside a real device.
    if (processorGraphics != nullptr)
        text += bulletLine(orv::fillPlaceholders(
            orv::translate(std::string_view("To draw with {1} all the same, slowly, start {2} with the environment "
                                            "variable ORV_ALLOW_CPU_GRAPHICS=1.")),
            {graphicsName(processorGraphics), name}));
    return out;
}

std::string describeDevices(const DeviceChoice& choice, const orv::vulkan::StartChecks& checks) {
    const Graphics* chosen = graphicsAt(checks, choice.chosen);
    if (chosen == nullptr)
        return {};
    // snprintf cuts at 299 characters, so a very long device name shortens this first part; what
    // is added afterwards goes into a string and is not cut.
    char buffer[300];
    std::snprintf(buffer, sizeof buffer, "%s: Vulkan %u.%u, %.1f GB of its own, ray tracing %s", chosen->name.c_str(),
                  (chosen->apiVersion >> 22) & 0x7Fu, (chosen->apiVersion >> 12) & 0x3FFu,
                  static_cast<double>(chosen->deviceLocalBytes) / 1073741824.0,
                  chosen->rayTracing ? "in hardware" : "not offered");
    std::string line = buffer;
    if (choice.featuresMissing) {
        // Each gap follows as a full sentence from requirementLine, in the translated wording the
        // user would read.
        line += ": THE REDUCED MODE, every place drawn at ";
        line += kReducedModePixels;
        line += " pixels at most; it lacks:";
        for (const Requirement& requirement : choice.missing) {
            line += " ";
            line += requirementLine(requirement, chosen);
        }
    }
    if (const Graphics* older = graphicsAt(checks, choice.olderDiscrete)) {
        line += "; ";
        line += older->name;
        line += " passed over, its driver offering Vulkan ";
        // The card's own version is shown, without the loader's limit, because its driver is what
        // held it back.
        line += versionText(older->apiVersion);
    }
    return line;
}

} // namespace zq::win
