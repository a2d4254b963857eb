#include "tests/tools/quellis/ContactSheet.h"
#include "tools/quellis-assets/QuellisAssets.h"

#include "platform/windows/pictures/PictureDecoding.h"
#include "platform/windows/pictures/ShellBundle.h"
#include "scenes/quellis/models/ModelPictures.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using namespace zq;

TEST(QuellisAssets, ContactSheetShowsEveryModel) {
    orv::win::ShellBundle bundle("", "", orv::win::decodePictureFile);
    std::vector<test::SheetEntry> entries;
    for (const assets::AssetFile& file : assets::makeQuellisAssets()) {
        if (!file.name.ends_with(".zqm2"))
            continue;
        std::string error;
        const Model model = parseModel(file.bytes.data(), file.bytes.size(), error);
        ASSERT_EQ(error, "") << file.name;
        test::SheetEntry entry{buildFigure(model, {}), {}};
        printf("%s: %zu triangles, %zu patches\n", file.name.c_str(), model.parts[0].triangles.size(), entry.figure.patches.size());
        entry.picture = decodePicture(&bundle, model.pictures[0].bytes);
        entries.push_back(std::move(entry));
    }
    const std::vector<uint8_t> png = test::contactSheet(entries, 200, 8).png();
    std::ofstream(MOLLO_QUELLIS_SHEET, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
}

} // namespace
