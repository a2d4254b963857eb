/*
 * Gathers the scenes' models and pictures as named byte arrays and writes them to a folder.
 * makeQuellisAssets only builds the list in memory; writeAssetFiles is the step that touches the
 * disk. singlePartModel wraps one part, material and picture into a model and finishes with
 * boundModel, which measures the placed points.
 */
#include "tools/quellis-assets/QuellisAssets.h"

#include "scenes/framework/Maths.h"
#include "scenes/quellis/figures/MeshPieces.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace zq::assets {

Model singlePartModel(ModelPart part, const std::string& material, std::vector<uint8_t> picture) {
    Model model;
    model.pictures.push_back({material + " picture", std::move(picture)});
    model.materials.push_back({material, {}, 0});
    // The node copies the part's name here, so this must come before the part is moved away on the
    // next line.
    model.nodes.push_back({part.name, -1, 0, -1, {}, {0, 0, 0, 1}, {1, 1, 1}});
    model.parts.push_back(std::move(part));
    boundModel(model);
    return model;
}

void boundModel(Model& model) {
    // The box starts inside out so that the first point sets both corners. A model with no placed
    // points keeps these values, lowest above highest.
    Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    const std::vector<Mat4> matrices = nodeMatrices(model);
    for (size_t n = 0; n < model.nodes.size(); ++n) {
        // A negative index marks a node that carries no part.
        if (model.nodes[n].part < 0)
            continue;
        for (const Vec3& p : model.parts[size_t(model.nodes[n].part)].positions) {
            const Vec3 q = transformPoint(matrices[n], p);
            lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
            hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
        }
    }
    model.lowest = lo;
    model.highest = hi;
}

std::vector<AssetFile> makeQuellisAssets() {
    std::vector<AssetFile> files;
    // The marble is painted once and handed to all twelve chess models.
    const std::vector<uint8_t> marble = chessPicture();
    for (int colour = 0; colour < 2; ++colour)
        for (int kind = 0; kind < 6; ++kind)
            files.push_back({std::string("chess-") + (colour == 0 ? "white-" : "black-") + kChessPieces[kind] + ".zqm2",
                             writeModel(chessModel(kind, colour == 0, marble))});
    files.push_back({"teacups.zqm2", writeModel(teacupsModel())});
    files.push_back({"carousel.zqm2", writeModel(carouselModel())});
    for (int rider = 0; rider < 8; ++rider)
        files.push_back({std::string("carousel-") + kRiders[rider] + ".zqm2", writeModel(riderModel(rider))});
    files.push_back({"rabbit-label.png", rabbitLabel()});
    files.push_back({"rabbit-dial.png", rabbitDial()});
    files.push_back({"rabbit-tags.png", rabbitTags()});
    return files;
}

bool writeAssetFiles(const std::string& folder, const std::vector<AssetFile>& files, std::string& why) {
    // A folder that already exists is not an error here.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        why = "cannot make the folder " + folder + ": " + error.message();
        return false;
    }
    for (const AssetFile& file : files) {
        const std::string path = folder + "/" + file.name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes.data()), std::streamsize(file.bytes.size()));
        out.close();
        // The stream is tested after close, so one check catches a failed open, a failed write and
        // a failed final flush. Files written before the failure stay in the folder.
        if (!out) {
            why = "cannot write " + path;
            return false;
        }
    }
    return true;
}

} // namespace zq::assets
