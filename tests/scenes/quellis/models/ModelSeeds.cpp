// Writes the model fuzzer's seeds into the folder named on the command line: the model that uses
// every section, a bare header and a small grid, all through the writer, and the hostile files
// found before: placements that are not numbers or scale 0, and each count at its largest over
// bytes that hold no such records.

#include "tests/scenes/quellis/models/ModelFixtures.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const auto placed = [](float scale, float offset) {
        zq::Model m = mollo::test::everySectionModel();
        m.scale = scale;
        m.offset.x = offset;
        return m;
    };
    const struct {
        const char* name;
        zq::Model model;
    } seeds[] = {
        {"every-section.zqm2", mollo::test::everySectionModel()},
        {"bare.zqm2", zq::Model{}},
        {"grid.zqm2", mollo::test::largePlainModel(2000)},
        {"scale-0.zqm2", placed(0.0f, 0.0f)},
        {"scale-nan.zqm2", placed(std::numeric_limits<float>::quiet_NaN(), 0.0f)},
        {"offset-infinite.zqm2", placed(1.0f, std::numeric_limits<float>::infinity())},
    };
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    for (const auto& seed : seeds)
        files.emplace_back(seed.name, zq::writeModel(seed.model));
    // Header counts: nodes at 8, parts 12, materials 16, pictures 20, skins 24, clips 28.
    const struct {
        const char* name;
        size_t offset;
        uint32_t least;
    } counts[] = {{"most-nodes.zqm2", 8, 54},     {"most-parts.zqm2", 12, 14}, {"most-materials.zqm2", 16, 22},
                  {"most-pictures.zqm2", 20, 6}, {"most-skins.zqm2", 24, 8},  {"most-clips.zqm2", 28, 10}};
    constexpr uint32_t kTail = 4096;
    for (const auto& c : counts) {
        std::vector<uint8_t> bytes = zq::writeModel(zq::Model{});
        const uint32_t count = kTail / c.least;
        std::memcpy(bytes.data() + c.offset, &count, 4);
        bytes.resize(bytes.size() + kTail, 0xFF);
        files.emplace_back(c.name, std::move(bytes));
    }
    for (const auto& [name, bytes] : files) {
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "could not write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
