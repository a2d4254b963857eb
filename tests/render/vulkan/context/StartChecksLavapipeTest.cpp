// The start checks through the system's loader on lavapipe, compared with what vulkaninfo reads
// through the same loader: the loader's version and every card's name, vendor, type, Vulkan
// version, largest device-local heap and driver.
#include "render/vulkan/context/StartChecks.h"

#include "render/CpuFeatures.h"
#include "render/vulkan/driver/VulkanDispatch.h"

#include <vulkan/vulkan_core.h>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Holds one card as vulkaninfo's text describes it. The zero and empty defaults double as "not
// read yet" marks, which parse uses to keep the first value it meets. deviceType and driverID stay
// as text until the test looks them up in kTypes and kDrivers.
struct Card {
    std::string name;
    uint32_t vendorID = 0;
    uint32_t apiVersion = 0;
    std::string deviceType;
    uint64_t deviceLocalBytes = 0;
    std::string driverID;
    bool rayQuery = false;
};

// instanceVersion stays 0 when the report is empty or its version line does not parse, and the
// test takes that as no report at all.
struct VulkanInfo {
    uint32_t instanceVersion = 0;
    std::vector<Card> cards;
};

std::string runVulkanInfo() {
    std::string out;
    // The child's stderr is dropped so that only the report itself is parsed. A failed popen gives
    // an empty string, and the exit status is not looked at.
    FILE* pipe = popen(VULKANINFO_PATH " 2>/dev/null", "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Searching backwards from position 0 can match only at the very start, so the rest of the line is
// not searched.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// "<blanks>key = value" as key and value; false for any other line.
bool splitField(const std::string& line, std::string& key, std::string& value) {
    const size_t first = line.find_first_not_of(" \t");
    const size_t equals = line.find(" = ");
    // A field must be indented, so a heading at the left edge is not taken for one. For
    // "\tvendorID = 0x1234", first is 1 and equals is 9, which gives the key "vendorID" and the
    // value "0x1234".
    if (first == std::string::npos || first == 0 || equals == std::string::npos || equals < first) return false;
    // The key ends at its first blank, so the padding that lines up the equals signs is left out.
    key = line.substr(first, line.find_first_of(" \t", first) - first);
    value = line.substr(line.find_first_not_of(' ', equals + 2));
    return true;
}

// Reads the parts of vulkaninfo's report that the checks also give.
VulkanInfo parse(const std::string& text) {
    VulkanInfo info;
    std::istringstream lines(text);
    std::string line, key, value;
    Card* card = nullptr;
    bool inHeaps = false;
    uint64_t heapSize = 0;
    while (std::getline(lines, line)) {
        if (startsWith(line, "Vulkan Instance Version: ")) {
            unsigned major = 0, minor = 0, patch = 0;
            // All three numbers must be read, or the version keeps its 0.
            if (std::sscanf(line.c_str(), "Vulkan Instance Version: %u.%u.%u", &major, &minor, &patch) == 3)
                info.instanceVersion = VK_MAKE_API_VERSION(0, major, minor, patch);
        } else if (startsWith(line, "GPU") && line.back() == ':' && line.find(' ') == std::string::npos) {
            info.cards.emplace_back();
            // The pointer is taken anew after each emplace_back, because a growing vector may move
            // the cards it already holds.
            card = &info.cards.back();
            inHeaps = false;
        } else if (!card) {
            // Everything before the first card's heading is passed over, so the branches below may
            // use card without a null check.
            continue;
        } else if (startsWith(line, "memoryHeaps:")) {
            inHeaps = true;
        } else if (startsWith(line, "memoryTypes:")) {
            inHeaps = false;
        } else if (inHeaps && line.find("MEMORY_HEAP_DEVICE_LOCAL_BIT") != std::string::npos) {
            // This relies on the report giving a heap's size before its flags, so heapSize belongs
            // to the heap whose flag was just met. Device-local heaps of 256 MiB and then 8 GiB
            // leave 8 GiB.
            card->deviceLocalBytes = std::max(card->deviceLocalBytes, heapSize);
        } else if (line.find("VK_KHR_ray_query") != std::string::npos) {
            card->rayQuery = true;
        } else if (splitField(line, key, value)) {
            // stoull stops at the first character that is not a digit, so a value such as "4096
            // (0x1000)" is read as 4096.
            if (inHeaps && key == "size") heapSize = std::stoull(value);
            // The first occurrence of each is the card's properties; later ones repeat them.
            if (key == "deviceName" && card->name.empty()) card->name = value;
            // Base 16 accepts the value with or without its "0x".
            if (key == "vendorID" && !card->vendorID) card->vendorID = std::stoul(value, nullptr, 16);
            if (key == "deviceType" && card->deviceType.empty()) card->deviceType = value;
            if (key == "driverID" && card->driverID.empty()) card->driverID = value;
            // "1.3.230 (4206822)": the packed number in brackets.
            if (key == "apiVersion" && !card->apiVersion && value.find('(') != std::string::npos)
                card->apiVersion = std::stoul(value.substr(value.find('(') + 1));
        }
    }
    return info;
}

// Translates the report's words into the numbers the checks record. The test asserts that a word
// is listed before calling at(), which would throw for an unknown one.
const std::map<std::string, uint8_t> kTypes = {
    {"PHYSICAL_DEVICE_TYPE_OTHER", 0},          {"PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU", 1},
    {"PHYSICAL_DEVICE_TYPE_DISCRETE_GPU", 2},   {"PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU", 3},
    {"PHYSICAL_DEVICE_TYPE_CPU", 4},
};

// The drivers these tests may meet; lavapipe is the one they are pinned to.
const std::map<std::string, uint32_t> kDrivers = {
    {"DRIVER_ID_MESA_LLVMPIPE", VK_DRIVER_ID_MESA_LLVMPIPE},
    {"DRIVER_ID_MESA_RADV", VK_DRIVER_ID_MESA_RADV},
    {"DRIVER_ID_INTEL_OPEN_SOURCE_MESA", VK_DRIVER_ID_INTEL_OPEN_SOURCE_MESA},
    {"DRIVER_ID_NVIDIA_PROPRIETARY", VK_DRIVER_ID_NVIDIA_PROPRIETARY},
};

TEST(StartChecksOnLavapipe, AgreeWithVulkanInfo) {
    const VulkanInfo expected = parse(runVulkanInfo());
    ASSERT_NE(expected.instanceVersion, 0u) << "vulkaninfo gave no report";
    ASSERT_EQ(expected.cards.size(), 1u) << "the tests pin lavapipe alone";

    const orv::vulkan::StartChecks checks = orv::vulkan::runStartChecks();
    // The processor is read here as well, because the right answer depends on the machine the test
    // runs on.
    orv::CpuFeatures cpu;
    cpu.read();
    EXPECT_EQ(checks.processorMissing, cpu.missing());
    EXPECT_TRUE(checks.loaderFound);
    EXPECT_EQ(checks.instanceVersion, expected.instanceVersion);
    EXPECT_TRUE(checks.instanceMade);
    EXPECT_EQ(checks.instanceResult, 0);
    // The loop indexes both lists with one i, so their lengths must agree before it starts.
    ASSERT_EQ(checks.graphics.size(), expected.cards.size());
    for (size_t i = 0; i < checks.graphics.size(); ++i) {
        const auto& got = checks.graphics[i];
        const Card& want = expected.cards[i];
        SCOPED_TRACE(want.name);
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.vendorID, want.vendorID);
        EXPECT_EQ(got.apiVersion, want.apiVersion);
        ASSERT_TRUE(kTypes.count(want.deviceType)) << want.deviceType;
        EXPECT_EQ(got.deviceType, kTypes.at(want.deviceType));
        EXPECT_EQ(got.deviceLocalBytes, want.deviceLocalBytes);
        // The comparison above would also hold if both sides had found nothing and given 0.
        EXPECT_GT(got.deviceLocalBytes, 0u);
        ASSERT_TRUE(kDrivers.count(want.driverID)) << want.driverID;
        EXPECT_EQ(got.driverID, kDrivers.at(want.driverID));
        // lavapipe offers no ray queries; a card that lists none cannot be counted as tracing.
        if (!want.rayQuery) {
            EXPECT_FALSE(got.rayTracing);
        }
    }
}

TEST(StartChecksOnLavapipe, RunsAgainAndLeavesNothingLoaded) {
    const auto first = orv::vulkan::runStartChecks();
    const auto second = orv::vulkan::runStartChecks();
    ASSERT_EQ(first.graphics.size(), second.graphics.size());
    ASSERT_FALSE(first.graphics.empty());
    EXPECT_EQ(first.graphics[0].name, second.graphics[0].name);
    EXPECT_EQ(first.instanceVersion, second.instanceVersion);
    // RTLD_NOLOAD gives a handle only for a library that is already in the process, so null shows
    // that both runs closed the loader they opened. It also means that nothing else in this
    // process may hold the loader open.
    EXPECT_EQ(dlopen(orv::vulkan::detail::kVulkanLoaderName, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

} // namespace
