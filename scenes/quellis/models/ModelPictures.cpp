#include "scenes/quellis/models/ModelPictures.h"

namespace zq {

orv::DecodedImage decodePicture(orv::AppBundle* bundle, const std::vector<uint8_t>& bytes) {
    if (bundle == nullptr)
        return {};
    return bundle->decodePicture(bytes);
}

} // namespace zq
