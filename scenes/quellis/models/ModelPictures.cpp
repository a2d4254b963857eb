/*
 * Takes compressed picture bytes, from a resource file or a model's material, through the bundle's
 * decoder to a half-float image and on to a texture. Failures travel as an empty image or a null
 * pointer, so each step can be given the last one's result untested. Colour packing stands apart
 * from that path.
 */
#include "scenes/quellis/models/ModelPictures.h"

#include "host/Files.h"
#include "render/RenderDevice.h"
#include "render/TextureDescription.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace zq {

namespace {

float srgbEncoded(float linear) {
    // The comparison is false for a value that is not a number, so it becomes 0 here and never
    // reaches the rounding in packSrgb565.
    const float c = linear > 0.0f ? std::min(linear, 1.0f) : 0.0f;
    return c <= 0.0031308f ? 12.92f * c : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

} // namespace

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
    // A row is width times 8 bytes, four 16-bit channels a pixel with no padding; widening first
    // keeps the product from overflowing 32 bits.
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
    // A file that was read but does not decode gives an empty image, hence a null texture, without
    // a line in the log here.
    return uploadPicture(*setup.device, decodePicture(setup.bundle, bytes));
}

const std::vector<uint8_t>* firstMaterialPicture(const Model& model) {
    for (const ModelMaterial& material : model.materials) {
        // The first material with an index decides, even when that index is out of range; later
        // ones are not tried. The pointer looks into the model and lasts only as long as its
        // picture list is unchanged.
        if (material.picture >= 0)
            return size_t(material.picture) < model.pictures.size() ? &model.pictures[size_t(material.picture)].bytes
                                                                    : nullptr;
    }
    return nullptr;
}

orv::DecodedImage firstMaterialPicture(orv::AppBundle* bundle, const Model& model) {
    const std::vector<uint8_t>* bytes = firstMaterialPicture(model);
    return bytes ? decodePicture(bundle, *bytes) : orv::DecodedImage{};
}

uint16_t packSrgb565(float red, float green, float blue) {
    const auto level = [](float linear, float most) { return uint16_t(std::round(most * srgbEncoded(linear))); };
    // Linear 0.5 encodes to about 0.735, giving levels 23, 46 and 23, packed as 0xBDD7.
    return uint16_t(level(red, 31.0f) << 11 | level(green, 63.0f) << 5 | level(blue, 31.0f));
}

} // namespace zq
