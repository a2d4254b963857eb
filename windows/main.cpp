// Mollo's entry: the start-up steps that stand so far. The window, the presenter and the scenes
// come with the application; until then the program makes its graphics device and its resource
// bundle, reports the device, and keeps its settings and pipeline cache as the whole program will.

#include "platform/host/Environment.h"
#include "platform/host/Folders.h"
#include "platform/host/Log.h"
#include "platform/windows/pictures/PictureDecoding.h"
#include "platform/windows/pictures/ShellBundle.h"
#include "render/vulkan/context/Capabilities.h"
#include "render/vulkan/context/DeviceOptions.h"
#include "render/vulkan/context/StartChecks.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "windows/CrashReport.h"
#include "windows/DeviceChoice.h"
#include "windows/Files.h"
#include "windows/Options.h"
#include "windows/ProductWording.h"
#include "windows/Settings.h"
#include "windows/ShowMessage.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr uint64_t kPipelinesFileCap = 1073741824;

// ORV_ALLOW_CPU_GRAPHICS, set and not empty, lets a processor-type device draw.
bool cpuGraphicsAllowed() {
    const std::optional<std::string> value = orv::host::readEnvironment("ORV_ALLOW_CPU_GRAPHICS", 4096);
    return value && !value->empty();
}

} // namespace

int main(int argc, char** argv) {
    using namespace zq::win;
    installCrashHooks();

    const Options options = parseOptions(commandLineArguments(argc, argv));

    const std::string base = orv::host::localDataFolder();
    const std::string folder = dataFolder(base);
    if (!folder.empty())
        orv::host::makeFolders(folder);

    orv::host::openLog(orv::host::logPath());

    const orv::vulkan::StartChecks checks = orv::vulkan::runStartChecks();
    const DeviceChoice choice = chooseDevice(checks, cpuGraphicsAllowed());
    if (!choice.fits || choice.chosen < 0 || static_cast<uint64_t>(choice.chosen) >= checks.graphics.size()) {
        const RefusalText refusal = refusalText(choice, checks);
        std::printf("start: refused: %s\n", refusal.text.c_str());
        showMessage(0, productWording(refusal.title), productWording(refusal.text), kMessageIconError);
        return 1;
    }
    std::printf("start: %s\n", describeDevices(choice, checks).c_str());
    const orv::vulkan::StartChecks::Graphics& chosen = checks.graphics[static_cast<size_t>(choice.chosen)];

    const std::string settingsPath = dataFile(base, "settings.txt");
    Settings settings;
    if (auto text = readWholeFile(settingsPath, kSettingsFileCap))
        settings = parseSettings(*text);
    if (options.wallpaper)
        settings.wallpaper = true;

    const std::string pipelinesPath = dataFile(base, "pipelines.bin");
    const std::optional<std::string> keptPipelines = readWholeFile(pipelinesPath, kPipelinesFileCap);

    orv::vulkan::DeviceOptions deviceOptions;
    deviceOptions.shaderFolder = exeFolder() + "Shaders";
    deviceOptions.graphicsName = chosen.name;
    deviceOptions.wholeNameOnly = true;
    deviceOptions.allowCpuGraphics = cpuGraphicsAllowed();
    if (keptPipelines)
        deviceOptions.keptPipelines = {reinterpret_cast<const uint8_t*>(keptPipelines->data()), keptPipelines->size()};
    std::string reason;
    std::unique_ptr<orv::vulkan::VulkanDevice> device = orv::vulkan::VulkanDevice::create(deviceOptions, reason);
    deviceOptions.keptPipelines = {};
    if (!device) {
        showMessage(0, "Mollo cannot draw",
                    reason + "\n\nInstall the newest driver from your graphics card maker's web site, then start Mollo again.",
                    kMessageIconError);
        return 1;
    }
    // The scenes' view of the program's files, made once and kept for the whole run: resources
    // beside the executable, caches in the per-user folder (made by whoever first writes there).
    orv::win::ShellBundle bundle(exeFolder() + "Resources", dataFile(base, "Caches"),
                                 orv::win::decodePictureFile);

    std::printf("graphics: %s (%s)\n", device->capabilities().name.c_str(), device->capabilities().driver.c_str());
    std::printf("start: Mollo %s%s, settings in %s; the window and the scenes are not built yet.\n",
                options.scene.empty() ? settings.place.c_str() : options.scene.c_str(),
                settings.wallpaper ? " as the live wallpaper" : "",
                settingsPath.empty() ? "(no per-user folder)" : settingsPath.c_str());

    saveSettings(settings, settingsPath);
    const std::vector<uint8_t> cache = device->pipelineCacheFile(0);
    device.reset();
    if (!cache.empty() && !folder.empty()) {
        orv::host::makeFolders(folder);
        writeFileReplacing(pipelinesPath, {reinterpret_cast<const char*>(cache.data()), cache.size()});
    }
    return 0;
}
