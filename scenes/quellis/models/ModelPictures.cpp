#include "scenes/quellis/models/ModelPictures.h"

#include "host/Files.h"
#include "render/RenderDevice.h"
#include "render/TextureDescription.h"

#include <cstdio>
#include <string>

namespace zq {

orv::DecodedImage decodePicture(orv::AppBundle* bundle, const std::vector<uint8_t>& bytes) {
    if (bundle == nullptr)
        return {};
    return bundle->decodePicture(bytes);
}

std::shared_ptr<orv::Texture> uploadPicture(orv::RenderDevice& device, const orv::DecodedImage& image) {
    if (image.isEmpty())
        return nullptr;
    orv::TextureDescription description;
    description.width = image.width;
    description.height = image.height;
    description.format = orv::PixelFormat::RGBA16Float;
    description.read = true;
    return device.createTexture(description, image.pixels.data(), uint64_t(image.width) * 8);
}

std::shared_ptr<orv::Texture> loadQuellisPicture(const orv::EffectSetup& setup, std::string_view name) {
    if (setup.device == nullptr || setup.bundle == nullptr)
        return nullptr;
    const std::string path = setup.bundle->resourcesFolder() + "/quellis/" + std::string(name);
    std::vector<uint8_t> bytes;
    int error = 0;
    if (!orv::host::readWholeFile(path, kLargestScenePictureFile, bytes, error)) {
        // The scene only says that something it needed could not be made ready; the reason is here.
        std::printf("picture: %s is refused: %s\n", path.c_str(),
                    orv::host::readFailure(error, kLargestScenePictureFile).c_str());
        return nullptr;
    }
    return uploadPicture(*setup.device, decodePicture(setup.bundle, bytes));
}

} // namespace zq
