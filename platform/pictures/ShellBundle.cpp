/*
 * Chooses a reader for a picture file by the ending of its path and handles the failures of both
 * readers in one place. An empty image is what counts as failure: its reason is printed and its
 * path added to a set. The mutex guards that set alone, since the folders and the decoder are not
 * changed after construction.
 */
#include "platform/pictures/ShellBundle.h"

#include "host/Files.h"
#include "platform/pictures/PictureBytes.h"
#include "platform/pictures/PictureDecoding.h"
#include "platform/pictures/RadianceReader.h"

#include <cstdio>
#include <string_view>
#include <vector>

namespace orv::win {

namespace {

// Only these two spellings: a mixed-case name is handed to the decoder like any other file.
bool isRadianceName(std::string_view path) {
    return path.ends_with(".hdr") || path.ends_with(".HDR");
}

} // namespace

ShellBundle::ShellBundle(std::string resources, std::string caches, Decoder decoder)
    : resources(std::move(resources)), caches(std::move(caches)), decoder(std::move(decoder)) {}

ShellBundle::~ShellBundle() = default;

std::string ShellBundle::resourcesFolder() {
    return resources;
}

std::string ShellBundle::cachesFolder() {
    return caches;
}

std::string ShellBundle::thirdFolder() {
    return {};
}

DecodedImage ShellBundle::readPicture(const std::string& path) {
    DecodedImage image;
    std::string why;
    if (isRadianceName(path)) {
        std::vector<uint8_t> bytes;
        int error = 0;
        if (readPictureFile(path, bytes, error))
            image = readRadiance(bytes, why);
        else
            why = orv::host::readFailure(error, kLargestPictureFile);
    } else if (decoder) {
        image = decoder(path, why);
    } else {
        why = "this program has no reader for such pictures";
    }
    if (image.isEmpty()) {
        // The scene only says that something it needed could not be made ready; the reason is here.
        std::printf("picture: %s is refused: %s\n", path.c_str(), why.c_str());
        // Held only for the insert, not while a picture is being read, so slow reads do not block
        // each other here. A path stays in the set even if a later read of it succeeds.
        std::lock_guard lock(failedMutex);
        failed.insert(path);
        return {};
    }
    return image;
}

DecodedImage ShellBundle::decodePicture(const std::vector<uint8_t>& bytes) {
    std::string why;
    DecodedImage image = decodePictureBytes(bytes, why);
    if (image.isEmpty())
        std::printf("picture: a picture of %zu bytes is refused: %s\n", bytes.size(), why.c_str());
    return image;
}

std::set<std::string> ShellBundle::failedPaths() const {
    // The set is copied while the lock is held, so later failures do not alter what the caller
    // got.
    std::lock_guard lock(failedMutex);
    return failed;
}

} // namespace orv::win
