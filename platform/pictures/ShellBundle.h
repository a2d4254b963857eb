#pragma once
// The program's resource bundle: its resources and caches folders, and picture reading that sends
// Radiance files (".hdr" or ".HDR") to the engine's own reader and every other file to the
// decoder the application supplies. It remembers the paths whose reading failed, and logs why each
// picture was refused. Every operation may be called from any thread; the decoder must itself be
// safe to call from several.

#include "render/AppBundle.h"

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace orv::win {

class ShellBundle final : public AppBundle {
public:
    using Decoder = std::function<DecodedImage(const std::string& path, std::string& why)>;

    ShellBundle(std::string resources, std::string caches, Decoder decoder);
    ~ShellBundle() override;

    std::string resourcesFolder() override;
    std::string cachesFolder() override;
    std::string thirdFolder() override;
    DecodedImage readPicture(const std::string& path) override;
    // Through the program's own in-memory decoder; failures are not remembered (there is no path).
    DecodedImage decodePicture(const std::vector<uint8_t>& bytes) override;

    // The paths read so far without a picture. Any thread.
    std::set<std::string> failedPaths() const;

private:
    std::string resources;
    std::string caches;
    Decoder decoder;
    mutable std::mutex failedMutex;
    std::set<std::string> failed;
};

} // namespace orv::win
