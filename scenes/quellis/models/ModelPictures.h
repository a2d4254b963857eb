#pragma once
// Compressed pictures in memory (those a model file carries, picture files read whole), decoded
// for upload. Decoding goes through the program's bundle, the scenes' only way
// to the platform's decoders. Called on a scene's making thread; keeps no state.

#include "render/AppBundle.h"
#include "render/DecodedImage.h"

#include <cstdint>
#include <vector>

namespace zq {

// The compressed picture in `bytes` as linear half-float RGBA, premultiplied, top row first; the
// empty image when it cannot be decoded or there is no bundle.
orv::DecodedImage decodePicture(orv::AppBundle* bundle, const std::vector<uint8_t>& bytes);

} // namespace zq
