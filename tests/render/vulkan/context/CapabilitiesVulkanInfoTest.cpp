// The capabilities on lavapipe against what vulkaninfo reports for the same card.

#include "render/vulkan/context/GraphicsChoice.h"
#include "render/vulkan/context/VulkanContext.h"
#include "tests/render/vulkan/support/VulkanTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace orv::vulkan::test {
namespace {

// Runs the command through a shell and gathers what it prints until the pipe ends. A pipe that
// cannot be opened, like a program that is not there, gives an empty string; reportFor() makes of
// that a report without lines, which the tests' first assertions catch.
std::string run(const char* command) {
    std::string out;
    FILE* pipe = popen(command, "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Strips blanks and tabs from both ends and a carriage return from the back. A line of blanks only
// becomes an empty string, which is how the readers below recognise the end of a section.
std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    const size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// vulkaninfo's report on one card, by its lines.
struct CardReport {
    std::vector<std::string> lines;

    // The lines of a section that begins with `title` (up to the next blank line).
    std::vector<std::string> section(const std::string& title) const {
        // The whole trimmed line has to equal the title, so a longer title that begins the same
        // way does not match. Only the first match counts, and no match gives an empty section,
        // from which value() and list() get nothing.
        std::vector<std::string> out;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (trimmed(lines[i]) != title) continue;
            for (size_t j = i + 1; j < lines.size() && !trimmed(lines[j]).empty(); ++j) out.push_back(lines[j]);
            break;
        }
        return out;
    }

    // "name = value" within a section.
    static std::string value(const std::vector<std::string>& section, const std::string& name) {
        // Splits at the first equals sign and compares the whole left side, so asking for
        // subgroupSize does not find a longer name. A missing entry gives an empty string, which
        // is not "true" either; a caller that must tell absent from false has to check for it.
        for (const std::string& line : section) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos && trimmed(line.substr(0, eq)) == name) return trimmed(line.substr(eq + 1));
        }
        return {};
    }

    // The entries listed under "name: count = n".
    static std::vector<std::string> list(const std::vector<std::string>& section, const std::string& name) {
        std::vector<std::string> out;
        for (size_t i = 0; i < section.size(); ++i) {
            if (trimmed(section[i]).rfind(name + ": count = ", 0) != 0) continue;
            // The text between name and number has 10 characters. For pointSizeRange, 14 long, the
            // number starts at character 24, and a count of 2 takes the next two lines. The loop
            // also stops at the section's end, should the count promise more.
            const int count = std::stoi(trimmed(section[i]).substr(name.size() + 10));
            for (int k = 1; k <= count && i + k < section.size(); ++k) out.push_back(trimmed(section[i + k]));
            break;
        }
        return out;
    }

    // The blank after the name keeps VK_KHR_ray_query from matching a longer extension name that
    // starts with it.
    bool hasExtension(const std::string& name) const {
        for (const std::string& line : lines) {
            if (trimmed(line).rfind(name + " ", 0) == 0 && line.find("extension revision") != std::string::npos) {
                return true;
            }
        }
        return false;
    }
};

// The part of vulkaninfo's output about the card of that name.
CardReport reportFor(const std::string& output, const std::string& deviceName) {
    // A card's part starts at a line such as GPU0: with a digit after GPU and a colon at the end.
    // The size check comes first because line[3] is read. What stands before the first heading
    // belongs to no card and is dropped.
    std::vector<std::vector<std::string>> cards;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > 4 && line.rfind("GPU", 0) == 0 && line.back() == ':' && std::isdigit(line[3])) {
            cards.emplace_back();
        } else if (!cards.empty()) {
            cards.back().push_back(line);
        }
    }
    for (auto& card : cards) {
        for (const std::string& l : card) {
            // The name must be equal after trimming, not merely contained, so that cards with
            // similar names are kept apart. The first card of that name wins; none gives a report
            // without lines.
            if (l.find("deviceName") != std::string::npos && trimmed(l.substr(l.find('=') + 1)) == deviceName) {
                return {card};
            }
        }
    }
    return {};
}

// Turns printed names back into a mask: vertex and compute from the stage table give 0x1 | 0x20 =
// 0x21. A name the table lacks fails the test but adds nothing, and an empty list gives 0.
uint32_t bits(const std::vector<std::string>& names, const std::map<std::string, uint32_t>& table) {
    uint32_t mask = 0;
    for (const std::string& name : names) {
        const auto found = table.find(name);
        EXPECT_NE(found, table.end()) << "unknown name " << name;
        if (found != table.end()) mask |= found->second;
    }
    return mask;
}

TEST(CapabilitiesOnLavapipe, AgreeWithVulkanInfo) {
    // Declared before the context so that it is destroyed after it: the options are made from it,
    // and messages may still come while the context goes down.
    MessageCapture capture;
    auto context = makeContext(lavapipeOptions(capture));
    ASSERT_TRUE(context);
    const Capabilities& caps = context->capabilities;

    const CardReport card = reportFor(run("vulkaninfo 2>/dev/null"), caps.name);
    ASSERT_FALSE(card.lines.empty()) << "vulkaninfo says nothing of " << caps.name;

    // Features offered or not.
    EXPECT_EQ(caps.stencilExport.inUse, card.hasExtension("VK_EXT_shader_stencil_export"));
    // The extension alone is not enough: the card must also say true for atomic addition on floats
    // in buffers.
    const bool floatAdd =
        card.hasExtension("VK_EXT_shader_atomic_float") &&
        CardReport::value(card.section("VkPhysicalDeviceShaderAtomicFloatFeaturesEXT:"), "shaderBufferFloat32AtomicAdd") ==
            "true";
    EXPECT_EQ(caps.floatAtomics, floatAdd);
    EXPECT_EQ(caps.fragmentShaderBarycentric.inUse, card.hasExtension("VK_KHR_fragment_shader_barycentric"));
    EXPECT_EQ(caps.localReadOffered, card.hasExtension("VK_KHR_dynamic_rendering_local_read"));
    EXPECT_EQ(caps.rayQueryOffered, card.hasExtension("VK_KHR_ray_query") &&
                                        card.hasExtension("VK_KHR_acceleration_structure") &&
                                        card.hasExtension("VK_KHR_deferred_host_operations"));
    // Present wait is looked for only with a window; here none is given.
    EXPECT_FALSE(caps.presentWait);

    // Subgroups.
    const std::vector<std::string> v11 = card.section("VkPhysicalDeviceVulkan11Properties:");
    ASSERT_FALSE(v11.empty());
    // The number is turned into text before comparing, so a line missing from the report gives a
    // failed comparison instead of an exception from a number parser.
    EXPECT_EQ(std::to_string(caps.subgroupSize), CardReport::value(v11, "subgroupSize"));
    // The names are written as vulkaninfo prints them, without the leading VK_; the values are the
    // bits Vulkan gives the same names.
    const std::map<std::string, uint32_t> stages = {
        {"SHADER_STAGE_VERTEX_BIT", 0x1},   {"SHADER_STAGE_TESSELLATION_CONTROL_BIT", 0x2},
        {"SHADER_STAGE_TESSELLATION_EVALUATION_BIT", 0x4}, {"SHADER_STAGE_GEOMETRY_BIT", 0x8},
        {"SHADER_STAGE_FRAGMENT_BIT", 0x10}, {"SHADER_STAGE_COMPUTE_BIT", 0x20},
        {"SHADER_STAGE_TASK_BIT_EXT", 0x40}, {"SHADER_STAGE_MESH_BIT_EXT", 0x80},
    };
    const std::map<std::string, uint32_t> operations = {
        {"SUBGROUP_FEATURE_BASIC_BIT", 0x1},   {"SUBGROUP_FEATURE_VOTE_BIT", 0x2},
        {"SUBGROUP_FEATURE_ARITHMETIC_BIT", 0x4}, {"SUBGROUP_FEATURE_BALLOT_BIT", 0x8},
        {"SUBGROUP_FEATURE_SHUFFLE_BIT", 0x10}, {"SUBGROUP_FEATURE_SHUFFLE_RELATIVE_BIT", 0x20},
        {"SUBGROUP_FEATURE_CLUSTERED_BIT", 0x40}, {"SUBGROUP_FEATURE_QUAD_BIT", 0x80},
    };
    EXPECT_EQ(caps.subgroupStages, bits(CardReport::list(v11, "subgroupSupportedStages"), stages));
    EXPECT_EQ(caps.subgroupOperations, bits(CardReport::list(v11, "subgroupSupportedOperations"), operations));
    EXPECT_EQ(caps.quadInAllStages, CardReport::value(v11, "subgroupQuadOperationsInAllStages") == "true");
    EXPECT_FALSE(caps.quadSwitchedOff);

    // Timestamps of the chosen queue family.
    const std::vector<std::string> family = card.section("queueProperties[" + std::to_string(context->queueFamily) + "]:");
    ASSERT_FALSE(family.empty());
    EXPECT_EQ(std::to_string(caps.timestampValidBits), CardReport::value(family, "timestampValidBits"));
    EXPECT_EQ(caps.timestamps, caps.timestampValidBits != 0);
    context.reset();
}

// The card's own facts, its limits and the features that every switch on leaves in use, line by
// line against vulkaninfo's sections.
TEST(CapabilitiesOnLavapipe, PropertiesLimitsAndFeaturesAgreeWithVulkanInfo) {
    MessageCapture capture;
    auto context = makeContext(lavapipeOptions(capture));
    ASSERT_TRUE(context);
    const Capabilities& caps = context->capabilities;
    const CardReport card = reportFor(run("vulkaninfo 2>/dev/null"), caps.name);
    ASSERT_FALSE(card.lines.empty()) << "vulkaninfo says nothing of " << caps.name;

    const std::vector<std::string> properties = card.section("VkPhysicalDeviceProperties:");
    // vulkaninfo prints the version as text with the packed number behind it in brackets. Packed,
    // 1.3.280 is (1 << 22) + (3 << 12) + 280 = 4206872.
    EXPECT_EQ(CardReport::value(properties, "apiVersion"),
              detail::apiVersionText(caps.deviceVersion) + " (" + std::to_string(caps.deviceVersion) + ")");
    EXPECT_EQ(std::stoul(CardReport::value(properties, "vendorID"), nullptr, 16), caps.vendorID);
    EXPECT_EQ(caps.cpu, CardReport::value(properties, "deviceType") == "PHYSICAL_DEVICE_TYPE_CPU");
    const std::vector<std::string> driver = card.section("VkPhysicalDeviceDriverProperties:");
    EXPECT_EQ(caps.driver, CardReport::value(driver, "driverName") + " " + CardReport::value(driver, "driverInfo"));

    const std::vector<std::string> limits = card.section("VkPhysicalDeviceLimits:");
    const std::vector<std::pair<const char*, uint32_t>> numbers = {
        {"maxImageDimension2D", caps.maxImageDimension2D},
        {"subTexelPrecisionBits", caps.subTexelPrecisionBits},
        {"maxTessellationGenerationLevel", caps.maxTessellationLevel},
        {"maxColorAttachments", caps.summary.maxColorAttachments},
    };
    for (const auto& [name, value] : numbers) EXPECT_EQ(CardReport::value(limits, name), std::to_string(value)) << name;
    // The capabilities give the card's own range only while large points are in use; with them
    // switched off they hold 1.0 to 1.0 and a step of 0.0.
    if (caps.largePoints.inUse) {
        const std::vector<std::string> range = CardReport::list(limits, "pointSizeRange");
        ASSERT_EQ(range.size(), 2u);
        EXPECT_EQ(std::stof(range[0]), caps.pointSizeRange[0]);
        EXPECT_EQ(std::stof(range[1]), caps.pointSizeRange[1]);
        EXPECT_EQ(std::stof(CardReport::value(limits, "pointSizeGranularity")), caps.pointSizeGranularity);
    }

    // With every switch on, a feature is in use exactly when the card offers it.
    struct Feature {
        // The section and the name are looked up in vulkaninfo's text as they stand, so both need
        // its exact spelling, the section's closing colon included.
        const char* section;
        const char* name;
        bool inUse;
    };
    const char* core = "VkPhysicalDeviceFeatures:";
    const char* v11 = "VkPhysicalDeviceVulkan11Features:";
    const char* v12 = "VkPhysicalDeviceVulkan12Features:";
    const char* v13 = "VkPhysicalDeviceVulkan13Features:";
    const std::vector<Feature> features = {
        {core, "fillModeNonSolid", caps.fillModeNonSolid},
        {core, "depthBiasClamp", caps.depthBiasClamp},
        {core, "multiDrawIndirect", caps.multiDrawIndirect},
        {core, "drawIndirectFirstInstance", caps.drawIndirectFirstInstance},
        {core, "textureCompressionASTC_LDR", caps.astcLdr},
        {core, "samplerAnisotropy", caps.samplerAnisotropy},
        {core, "tessellationShader", caps.tessellation},
        {core, "alphaToOne", caps.alphaToOne},
        {core, "shaderSampledImageArrayDynamicIndexing", caps.dynamicArrayIndexing},
        {core, "largePoints", caps.largePoints.inUse},
        {core, "geometryShader", caps.geometryShader.inUse},
        {core, "shaderClipDistance", caps.shaderClipDistance.inUse},
        {core, "shaderCullDistance", caps.shaderCullDistance.inUse},
        {core, "fragmentStoresAndAtomics", caps.fragmentStoresAndAtomics.inUse},
        {core, "vertexPipelineStoresAndAtomics", caps.vertexPipelineStoresAndAtomics.inUse},
        {core, "shaderInt16", caps.shaderInt16.inUse},
        {v11, "storageBuffer16BitAccess", caps.storageBuffer16BitAccess.inUse},
        {v11, "uniformAndStorageBuffer16BitAccess", caps.uniformAndStorageBuffer16BitAccess.inUse},
        {v12, "shaderFloat16", caps.shaderFloat16.inUse},
        {v12, "shaderInt8", caps.shaderInt8.inUse},
        {v12, "storageBuffer8BitAccess", caps.storageBuffer8BitAccess.inUse},
        {v12, "uniformAndStorageBuffer8BitAccess", caps.uniformAndStorageBuffer8BitAccess.inUse},
        {v12, "shaderOutputLayer", caps.shaderOutputLayer.inUse},
        {v12, "shaderSampledImageArrayNonUniformIndexing", caps.nonUniformArrayIndexing},
        {v13, "textureCompressionASTC_HDR", caps.astcHdr},
    };
    for (const Feature& f : features) {
        const std::string said = CardReport::value(card.section(f.section), f.name);
        // A misspelt name or an absent section gives an empty string, which the next line would
        // take for not offered and could agree with by chance.
        ASSERT_FALSE(said.empty()) << f.section << " " << f.name;
        EXPECT_EQ(said == "true", f.inUse) << f.name;
    }
    // The context goes before the errors are counted, so those raised by its teardown are counted
    // as well. caps refers into it and may not be used after this.
    context.reset();
    EXPECT_EQ(capture.validationErrors(), 0u);
}

// Each format's optimal-tiling features as vulkaninfo groups them ("Formats: count = n", the names,
// then "optimalTilingFeatures: count = m" and the features, or "None").
std::map<std::string, std::vector<std::string>> optimalFeatures(const CardReport& card) {
    std::map<std::string, std::vector<std::string>> out;
    const std::vector<std::string>& lines = card.lines;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string line = trimmed(lines[i]);
        if (line.rfind("Formats: count = ", 0) != 0) continue;
        const int count = std::stoi(line.substr(17));
        std::vector<std::string> formats;
        for (int k = 1; k <= count && i + k < lines.size(); ++k) formats.push_back(trimmed(lines[i + k]));
        std::vector<std::string> features;
        // A blank line ends the group, so the search cannot run into the features of the next one.
        // A group that says None has no count line and keeps an empty list; its formats are still
        // entered below.
        for (size_t j = i + count + 1; j < lines.size() && !trimmed(lines[j]).empty(); ++j) {
            const std::string entry = trimmed(lines[j]);
            if (entry.rfind("optimalTilingFeatures: count = ", 0) != 0) continue;
            const int n = std::stoi(entry.substr(31));
            for (int k = 1; k <= n && j + k < lines.size(); ++k) features.push_back(trimmed(lines[j + k]));
            break;
        }
        for (const std::string& format : formats) out[format] = features;
    }
    return out;
}

TEST(CapabilitiesOnLavapipe, FormatsAgreeWithVulkanInfo) {
    MessageCapture capture;
    auto context = makeContext(lavapipeOptions(capture));
    ASSERT_TRUE(context);
    const Capabilities& caps = context->capabilities;
    const auto formats = optimalFeatures(reportFor(run("vulkaninfo --show-formats 2>/dev/null"), caps.name));
    ASSERT_FALSE(formats.empty()) << "vulkaninfo lists no formats for " << caps.name;
    // A format vulkaninfo does not list counts as having no features, the same as one listed with
    // None.
    auto has = [&formats](const std::string& format, const std::string& feature) {
        const auto found = formats.find(format);
        if (found == formats.end()) return false;
        return std::find(found->second.begin(), found->second.end(), feature) != found->second.end();
    };
    // The colour formats asked of the card, by their orv::PixelFormat bit.
    const std::vector<std::pair<uint32_t, std::string>> tested = {
        {0, "FORMAT_R16G16B16A16_SFLOAT"}, {1, "FORMAT_B8G8R8A8_UNORM"}, {3, "FORMAT_R8_UNORM"},
        {4, "FORMAT_R32G32B32A32_SFLOAT"}, {6, "FORMAT_R16_SFLOAT"},     {10, "FORMAT_R32_SFLOAT"},
        {11, "FORMAT_R8G8B8A8_SRGB"},      {12, "FORMAT_R16_UINT"},      {13, "FORMAT_R16G16_SFLOAT"},
        {14, "FORMAT_R8G8B8A8_UNORM"},     {16, "FORMAT_R32_UINT"},      {17, "FORMAT_R8_UINT"},
        {18, "FORMAT_A2B10G10R10_UNORM_PACK32"},
    };
    uint32_t testedBits = 0;
    // Shifting the mask down leaves the format's own flag in the lowest place: for R32_SFLOAT, bit
    // 10, the result is 1 when 0x400 is set. Rendering and blending are asked separately, since a
    // card may offer the first without the second.
    for (const auto& [bit, name] : tested) {
        testedBits |= 1u << bit;
        EXPECT_EQ((caps.formatsRenderable >> bit) & 1, has(name, "FORMAT_FEATURE_COLOR_ATTACHMENT_BIT") ? 1u : 0u)
            << name;
        EXPECT_EQ((caps.formatsBlendable >> bit) & 1, has(name, "FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT") ? 1u : 0u)
            << name;
    }
    // Equality, not just containment: a format newly tested by the capabilities has to be added to
    // the list above, or this fails.
    EXPECT_EQ(caps.formatsTested, testedBits);
    EXPECT_EQ(caps.stencil8, has("FORMAT_S8_UINT", "FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT"));
    // Stencil alone is preferred, then 24-bit depth with stencil, then 32-bit float depth with
    // stencil, which is expected without asking vulkaninfo about it.
    const VkFormat stencil = caps.stencil8 ? VK_FORMAT_S8_UINT
                             : has("FORMAT_D24_UNORM_S8_UINT", "FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT")
                                 ? VK_FORMAT_D24_UNORM_S8_UINT
                                 : VK_FORMAT_D32_SFLOAT_S8_UINT;
    EXPECT_EQ(context->stencilFormat, stencil);
    context.reset();
    EXPECT_EQ(capture.validationErrors(), 0u);
}

TEST(CapabilitiesOnLavapipe, QuadOperationsSwitchedOff) {
    MessageCapture capture;
    DeviceOptions options = lavapipeOptions(capture);
    auto plain = makeContext(options);
    options.useQuadOperations = false;
    auto without = makeContext(options);
    ASSERT_TRUE(plain && without);
    const bool offered = plain->capabilities.subgroupOperations & VK_SUBGROUP_FEATURE_QUAD_BIT;
    // Switched off is said only where the card offered quads; on a card without them both sides
    // are false.
    EXPECT_EQ(without->capabilities.quadSwitchedOff, offered);
    // Clears the quad bit and leaves the others as they were: 0xff becomes 0x7f, and a mask
    // without the bit stays the same.
    EXPECT_EQ(without->capabilities.subgroupOperations,
              plain->capabilities.subgroupOperations & ~static_cast<uint32_t>(VK_SUBGROUP_FEATURE_QUAD_BIT));
    EXPECT_FALSE(without->capabilities.quadInAllStages);
}

} // namespace
} // namespace orv::vulkan::test
