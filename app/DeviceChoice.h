#pragma once
// Which graphics the program draws with, whether this computer can run it at all, and the words
// for both outcomes: the refusal a message box shows, and the log line that describes the chosen
// graphics (with the wanted features they lack, the reduced mode). Works on the pre-flight probe's
// plain result, so tests hand it described computers. Start-up calls it on the main thread; every
// function is pure and may be called from any thread.

#include "render/vulkan/context/StartChecks.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zq::win {

// One thing the computer lacks.
struct Requirement {
    enum Kind : uint8_t {
        processor = 0,
        vulkan = 1,
        vulkanVersion = 2,
        rayTracing = 3,
        graphicsMemory = 4,
        dedicatedGraphics = 5,
        anyGraphics = 6,
    };
    uint8_t kind = anyGraphics;
    bool newHardware = false; // only other hardware can give it; a newer driver cannot
    uint32_t found = 0;       // a packed Vulkan version, or whole GiB of graphics memory; 0: not applicable
    uint32_t needed = 0;      // a packed Vulkan version; 0: not applicable

    bool operator==(const Requirement&) const = default;
};

struct DeviceChoice {
    bool fits = false;                 // the computer can run the program
    int64_t chosen = -1;               // index into StartChecks::graphics; -1 when none
    std::vector<Requirement> refusals; // why it cannot (processor, vulkan, vulkanVersion, anyGraphics)
    std::vector<Requirement> missing;  // wanted features the chosen graphics lack; only when `fits`
    bool featuresMissing = false;      // `missing` is not empty
    int64_t olderDiscrete = -1;        // a discrete card passed over for its old Vulkan; -1 when none
    int64_t passedOverProcessor = -1;  // graphics that draw on the processor, passed over without the
                                       // opt-in, when nothing else was found; -1 when none
};

struct RefusalText {
    std::string title; // UTF-8
    std::string text;  // UTF-8
};

// Vulkan 1.3 and 1.4 as the choice compares versions (no variant, no patch).
inline constexpr uint32_t kVulkan13 = 0x403000;
inline constexpr uint32_t kVulkan14 = 0x404000;
// A card sold as 8 GB reports a little less: 7.5 GiB passes.
inline constexpr uint64_t kEnoughGraphicsMemory = 8053063680ull;
// The reduced mode's announced cap on a place's pixels.
inline constexpr const char* kReducedModePixels = "921600";

// The smaller of the device's and the loader's versions, each without variant and patch.
uint32_t effectiveVersion(uint32_t apiVersion, uint32_t instanceVersion);

// "major.minor" of a packed version.
std::string versionText(uint32_t version);

// `allowCpuGraphics` (the Linux build's ORV_ALLOW_CPU_GRAPHICS opt-in) lets a processor-type
// device take part; without it such a device is passed over like any software renderer.
DeviceChoice chooseDevice(const orv::vulkan::StartChecks& checks, bool allowCpuGraphics = false);

std::vector<Requirement> missingRequirements(const orv::vulkan::StartChecks::Graphics& graphics,
                                             uint32_t instanceVersion);

// `graphics` may be null: the line then speaks of "this computer's graphics".
std::string requirementLine(const Requirement& requirement, const orv::vulkan::StartChecks::Graphics* graphics);

// The message box's title and text, in the engine's wording (start-up puts them in the product's).
RefusalText refusalText(const DeviceChoice& choice, const orv::vulkan::StartChecks& checks);

// The log line's text for a choice that fits and names a device.
std::string describeDevices(const DeviceChoice& choice, const orv::vulkan::StartChecks& checks);

} // namespace zq::win
