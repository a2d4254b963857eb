#pragma once
// What the tests of scenes that read pictures share: a bundle over a folder of the test's own whose
// decoder takes the bytes "ok" for a 2 by 1 picture and nothing else for one, and a texture that
// only keeps its description. One test thread.

#include "render/AppBundle.h"
#include "render/Texture.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace zq::test {

class FolderBundle final : public orv::AppBundle {
public:
    explicit FolderBundle(std::filesystem::path folder) : folder(std::move(folder)) {}
    std::string resourcesFolder() override { return folder.string(); }
    std::string cachesFolder() override { return folder.string(); }
    std::string thirdFolder() override { return {}; }
    orv::DecodedImage readPicture(const std::string&) override { return {}; }
    orv::DecodedImage decodePicture(const std::vector<uint8_t>& bytes) override {
        ++decoded;
        if (bytes != std::vector<uint8_t>{'o', 'k'})
            return {};
        orv::DecodedImage image;
        image.width = 2;
        image.height = 1;
        image.pixels.assign(8, 0x3C00);
        return image;
    }
    std::filesystem::path folder;
    int decoded = 0;
};

struct KeptPicture final : orv::Texture, orv::TextureReadView {
    explicit KeptPicture(const orv::TextureDescription& d) : d(d) {}
    const orv::TextureDescription& size() const override { return d; }
    const orv::TextureReadView& readView() const override { return *this; }
    const orv::TextureDescription& description() const override { return d; }
    orv::TextureDescription d;
};

} // namespace zq::test
