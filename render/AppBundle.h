#pragma once
// What a scene learns from the program about its files: where the resources and the per-user
// caches are, a reader of picture files and a decoder of pictures already in memory. Handed to each scene at making; it outlives them all.
// Every operation may be called from any thread.

#include "render/DecodedImage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

class AppBundle {
public:
    virtual ~AppBundle() = default;
    // The program's resources folder, without a trailing separator.
    virtual std::string resourcesFolder() = 0;
    // The per-user caches folder, without a trailing separator; it may not exist yet.
    virtual std::string cachesFolder() = 0;
    // A further folder a host may offer; empty when it has none.
    virtual std::string thirdFolder() = 0;
    // The picture in the file, or the empty image when it could not be read.
    virtual DecodedImage readPicture(const std::string& path) = 0;
    // The compressed picture in `bytes` (a picture file's whole content), its first frame with the
    // colour premultiplied by alpha and the top row first; the empty image when it could not be
    // decoded. A host without such a decoder decodes nothing.
    virtual DecodedImage decodePicture(const std::vector<uint8_t>& bytes) {
        (void)bytes;
        return {};
    }
};

} // namespace orv
