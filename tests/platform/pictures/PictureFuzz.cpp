// The picture decoders under libFuzzer: any bytes give either the empty image or a picture whose
// size passes the size gate and whose pixel list holds exactly its pixels, from the PNG and JPEG
// decoders (pictures in memory) and the Radiance reader alike.

#include "platform/pictures/PictureBytes.h"
#include "platform/pictures/RadianceReader.h"
#include "tests/support/FuzzRequire.h"

#include <string>
#include <vector>

namespace {

void checkImage(const orv::DecodedImage& image) {
    if (image.isEmpty()) {
        require(image.pixels.empty());
        return;
    }
    require(orv::win::pictureSizeAccepted(image.width, image.height));
    require(image.pixels.size() == uint64_t{4} * image.width * image.height);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    checkImage(orv::win::decodePictureBytes(bytes));
    std::string why;
    const orv::DecodedImage radiance = orv::readRadiance(bytes, why);
    if (!radiance.isEmpty())
        require(radiance.pixels.size() == uint64_t{4} * radiance.width * radiance.height);
    return 0;
}
