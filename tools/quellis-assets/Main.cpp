// quellis-assets <folder>: writes the Quellis scenes' models and pictures into the folder. The
// build runs it once after linking it; the files depend on nothing else.

#include "tools/quellis-assets/QuellisAssets.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quellis-assets <folder>\n");
        return 2;
    }
    std::string why;
    if (!zq::assets::writeAssetFiles(argv[1], zq::assets::makeQuellisAssets(), why)) {
        std::fprintf(stderr, "quellis-assets: %s\n", why.c_str());
        return 1;
    }
    return 0;
}
