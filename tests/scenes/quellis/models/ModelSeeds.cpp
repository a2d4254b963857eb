// Writes the model fuzzer's seeds into the folder named on the command line: the model that uses
// every section, a bare header and a small grid, all through the writer.

#include "tests/scenes/quellis/models/ModelFixtures.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const struct {
        const char* name;
        zq::Model model;
    } seeds[] = {
        {"every-section.zqm2", mollo::test::everySectionModel()},
        {"bare.zqm2", zq::Model{}},
        {"grid.zqm2", mollo::test::largePlainModel(2000)},
    };
    for (const auto& seed : seeds) {
        const std::vector<uint8_t> bytes = zq::writeModel(seed.model);
        std::ofstream out(folder + "/" + seed.name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "could not write %s\n", seed.name);
            return 1;
        }
    }
    return 0;
}
