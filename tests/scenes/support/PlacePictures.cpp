#include "tests/scenes/support/PlacePictures.h"

#include "platform/pictures/PictureDecoding.h"
#include "platform/pictures/ShellBundle.h"
#include "render/vulkan/device/VulkanDevice.h"
#include "render/vulkan/frames/Frame.h"
#include "render/vulkan/frames/FrameImpl.h"
#include "scenes/framework/SceneCatalogue.h"
#include "app/DeviceParts.h"
#include "app/MolloPlace.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace zq::test {

using namespace orv::vulkan;

const zq::SceneEntry* catalogueRow(std::string_view id) {
    for (const zq::SceneEntry* row : zq::allScenes())
        if (row->info && id == row->info->id)
            return row;
    return nullptr;
}

PlacePictures::PlacePictures(const std::string& shaderFolder) : keptAttempts(detail::frameWaiting().attempts) {
    // A frame here is waited for as long as a busy machine needs: the program's 10 s stuck-frame
    // limit has tests of its own, and one frame of a heavy scene on lavapipe, validated, on two
    // busy cores can take longer (its resources would then be kept to the end, as a hung frame's).
    detail::frameWaiting().attempts = 300;
    if (!orv::vulkan::test::loadVulkanForTests())
        return;
    DeviceOptions options = orv::vulkan::test::lavapipeOptions(capture);
    options.shaderFolder = shaderFolder;
    std::string error;
    device = VulkanDevice::create(options, error);
    EXPECT_TRUE(device) << error;
    if (!device)
        return;
    // As at the program's start: scenes that keep storage buffers need the compute device.
    parts = std::make_unique<zq::win::DeviceParts>();
    zq::win::attachDeviceParts(*device, *parts, shaderFolder);
}

PlacePictures::~PlacePictures() {
    if (device && parts)
        zq::win::detachDeviceParts(*device, *parts);
    detail::frameWaiting().attempts = keptAttempts;
}

std::unique_ptr<zq::win::MolloPlace> PlacePictures::place(const zq::SceneEntry& row, orv::PixelSize size,
                                                          bool withBundle, std::string& error) {
    if (withBundle && !bundle) {
        // The program's bundle over the build's Resources folder; caches in a folder of the test's own.
        const std::filesystem::path caches = std::filesystem::temp_directory_path() / "mollo-scene-caches";
        bundle = std::make_unique<orv::win::ShellBundle>(MOLLO_RESOURCES_FOLDER, caches.string(),
                                                         orv::win::decodePictureFile);
    }
    return zq::win::MolloPlace::make(row, *device, withBundle ? bundle.get() : nullptr, size, error);
}

bool PlacePictures::draw(zq::win::MolloPlace& place, orv::PixelSize size, ScenePicture& final, ScenePicture* scene) {
    std::unique_ptr<Frame> frame = device->createFrame();
    std::string error;
    if (!frame || !place.add(*frame, size, error)) {
        ADD_FAILURE() << "no frame of " << place.id() << ": " << error;
        return false;
    }
    std::shared_ptr<ReadBack> last = frame->readBack(*place.finalPicture);
    std::shared_ptr<ReadBack> before = scene ? frame->readBack(*place.scenePicture) : nullptr;
    if (!frame->submit() || !frame->wait() || !last->ready || (before && !before->ready)) {
        ADD_FAILURE() << "the frame of " << place.id() << " did not complete";
        return false;
    }
    final = pictureOfHalves(last->width, last->height, last->bytes);
    if (scene)
        *scene = pictureOfHalves(before->width, before->height, before->bytes);
    return true;
}

} // namespace zq::test
