#pragma once
// The Quellis scenes' files, made from nothing but code: the twelve chess pieces with their
// marble picture, the teacup ride, the carousel with its six horses, the eight riders that take
// a horse's place, and the rabbit hole's three pictures. Every shape is built from the mesh kit's
// closed pieces and every picture is painted from seeded noise, so two runs give the same bytes.
// Run by the build's generator program, and by the tests and the benchmark in their own thread.

#include "scenes/quellis/models/Model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zq::assets {

struct AssetFile {
    std::string name; // the file's name in the quellis folder
    std::vector<uint8_t> bytes;
};

// The chess pieces in the scene's order: pawn, rook, knight, bishop, queen, king.
inline const char* const kChessPieces[6] = {"pawn", "rook", "knight", "bishop", "queen", "king"};
// The riders in the carousel's table order.
inline const char* const kRiders[8] = {"deer", "goat", "sheep", "cow", "pig", "dog", "cat", "tiger"};

// One model's picture: a PNG's bytes.
std::vector<uint8_t> chessPicture();
Model chessModel(int kind, bool white, const std::vector<uint8_t>& picture);
Model teacupsModel();
Model carouselModel();
Model riderModel(int rider);
std::vector<uint8_t> rabbitLabel();
std::vector<uint8_t> rabbitDial();
std::vector<uint8_t> rabbitTags();

// A model of one node carrying one part with one material that names the one picture; the
// header's bounds are the part's.
Model singlePartModel(ModelPart part, const std::string& material, std::vector<uint8_t> picture);
// The header's lowest and highest made the bounds of every node's placed part.
void boundModel(Model& model);

// Every file, in a fixed order.
std::vector<AssetFile> makeQuellisAssets();
// Writes each file into `folder` (made when missing); false with a sentence on the first failure.
bool writeAssetFiles(const std::string& folder, const std::vector<AssetFile>& files, std::string& why);

} // namespace zq::assets
