/*
 * Picks one graphics card from a list of plain descriptions, or words the refusal when none fits.
 * A card must pass the filters for version, name or processor type, queue family and swap chain;
 * those left are scored by type, and the number asked for picks among the ones sharing the highest
 * score. The same pass gathers the text of the cards seen, which only the refusals use. No state
 * is kept between calls, so the result depends on the arguments alone.
 */
#include "render/vulkan/context/GraphicsChoice.h"

#include <algorithm>

namespace orv::vulkan {

std::string explainNoRayQuery(std::string_view graphicsName, bool offeredButOff) {
    // The text stops at "which " so that the card's name and either ending complete one sentence.
    // Neither ending has a full stop, so a caller can set the text inside a longer sentence.
    std::string text =
        "Vulkan's ray query (the extensions VK_KHR_acceleration_structure, VK_KHR_ray_query and "
        "VK_KHR_deferred_host_operations, with the features accelerationStructure, rayQuery, "
        "bufferDeviceAddress and shaderInt64), which ";
    text += graphicsName;
    if (offeredButOff) {
        text += " offers and this device was made without (DeviceOptions::useRayQuery), so nothing can be traced on "
                "it.  This is a fault in the program: an effect that traces rays asks Capabilities::rayQuery first";
    } else {
        text += "'s driver does not offer, so an effect that traces rays cannot be drawn on these graphics.  The "
                "remedy is the graphics card maker's newest driver; every card this version names as its least "
                "traces rays (docs/windows/README.md, section 12)";
    }
    return text;
}

} // namespace orv::vulkan

namespace orv::vulkan::detail {

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Only A to Z change, whatever the locale; other bytes, such as those of accented letters
        // in UTF-8, pass as they are and must match exactly.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

} // namespace

std::string apiVersionText(uint32_t version) {
    return std::to_string(VK_API_VERSION_MAJOR(version)) + "." + std::to_string(VK_API_VERSION_MINOR(version)) +
           "." + std::to_string(VK_API_VERSION_PATCH(version));
}

bool matchesGraphicsName(std::string_view name, const DeviceOptions& options) {
    if (options.graphicsName.empty()) return true;
    const std::string card = lowered(name);
    const std::string wanted = lowered(options.graphicsName);
    if (options.wholeNameOnly) return card == wanted;
    // "x 40" is found in both "X 40" and "X 400"; wholeNameOnly is what tells such cards apart.
    return card.find(wanted) != std::string::npos;
}

int32_t cardScore(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_OTHER: return 1;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    // The processor type lands here. Its 0 is still above the -1 of a card that was filtered out,
    // so it wins when nothing better passed.
    default: return 0;
    }
}

uint32_t requestedInstanceVersion(uint32_t vulkanVersion) {
    if (vulkanVersion == 0) return VK_API_VERSION_1_4;
    // The variant sits in the top bits, so leaving it in would make a request compare above 1.4.
    // Without the patch, 1.3.250 becomes 1.3.0, and a request for 1.2 is raised to 1.3.0.
    const uint32_t asked = VK_MAKE_API_VERSION(0, VK_API_VERSION_MAJOR(vulkanVersion),
                                               VK_API_VERSION_MINOR(vulkanVersion), 0);
    return std::clamp<uint32_t>(asked, VK_API_VERSION_1_3, VK_API_VERSION_1_4);
}

CardChoice chooseCard(const std::vector<CardDescription>& cards, const DeviceOptions& options, bool hasSurface,
                      const std::string& windowText) {
    std::string seen;
    std::vector<int32_t> scores(cards.size(), -1);
    for (size_t i = 0; i < cards.size(); ++i) {
        const CardDescription& card = cards[i];
        if (i > 0) seen += ", ";
        // Written before the filters, so that a refusal also lists the cards that were passed
        // over.
        seen += card.name + " (Vulkan " + apiVersionText(card.apiVersion) + ")";
        if (card.apiVersion < VK_API_VERSION_1_3) continue;
        // A given name replaces the processor-type test: naming such a card is enough, even with
        // allowCpuGraphics off.
        if (!options.graphicsName.empty()) {
            if (!matchesGraphicsName(card.name, options)) continue;
        } else if (card.type == VK_PHYSICAL_DEVICE_TYPE_CPU && !options.allowCpuGraphics) {
            continue;
        }
        if (card.queueFamily < 0) {
            seen += hasSurface ? " cannot show in this window" : " cannot draw";
            continue;
        }
        if (hasSurface && !card.swapchain) {
            seen += " has no swap chain (VK_KHR_swapchain)";
            continue;
        }
        scores[i] = cardScore(card.type);
    }

    CardChoice choice;
    // An empty list has no largest element to read, hence the separate -1.
    const int32_t best = scores.empty() ? -1 : *std::max_element(scores.begin(), scores.end());
    std::vector<int32_t> candidates;
    if (best >= 0) {
        for (size_t i = 0; i < cards.size(); ++i) {
            // Scores 4, 3, 4 leave cards 0 and 2, so graphicsIndex 1 means card 2, not card 1.
            if (scores[i] == best) candidates.push_back(static_cast<int32_t>(i));
        }
    }
    const int64_t count = static_cast<int64_t>(candidates.size());
    if (options.graphicsIndex >= 0 && options.graphicsIndex < count) {
        choice.card = candidates[static_cast<size_t>(options.graphicsIndex)];
        choice.queueFamily = static_cast<uint32_t>(cards[static_cast<size_t>(choice.card)].queueFamily);
        return choice;
    }
    // Cards fit but the number does not: with two candidates, 2 comes here. When no card fits,
    // every number falls through to the wider refusal below.
    if (options.graphicsIndex != 0 && count > 0) {
        choice.error = "Graphics number " + std::to_string(options.graphicsIndex) + " (0 the first) of those named like \"" +
                       options.graphicsName + "\" was asked for, and there " +
                       (count == 1 ? std::string("is one") : "are " + std::to_string(count)) + " (seen: " + seen +
                       ").  Ask for a number below " + std::to_string(count) + ".";
        return choice;
    }
    choice.error = options.graphicsName.empty()
                       ? std::string("No graphics here offer Vulkan 1.3")
                       : "No graphics here named like \"" + options.graphicsName + "\" offer Vulkan 1.3";
    if (hasSurface) choice.error += " and can show in " + windowText;
    choice.error += " (seen: " + (seen.empty() ? std::string("none") : seen) +
                    ").  Updating the graphics driver is the remedy; a graphics card older than about 2016 cannot run this.";
    if (hasSurface) {
        choice.error += "  Graphics that cannot show in this window may still show on a display they drive themselves.";
    }
    return choice;
}

} // namespace orv::vulkan::detail
