#pragma once
// What a scene learns from the program about its files: where the resources and the per-user
// caches are, and a reader of picture files. Handed to each scene at making; it outlives them all.
// Every operation may be called from any thread.

#include "render/DecodedImage.h"

#include <string>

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
};

} // namespace orv
