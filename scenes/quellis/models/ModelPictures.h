#pragma once
// Compressed pictures in memory (those a model file carries, picture files read whole), decoded
// for upload, and the scenes' picture files turned into textures. Decoding goes through the
// program's bundle, the scenes' only way to the platform's decoders. Called on a scene's making
// thread; keeps no state.

#include "render/AppBundle.h"
#include "render/DecodedImage.h"
#include "render/EffectModule.h"
#include "render/Texture.h"
#include "scenes/quellis/models/Model.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace zq {

// The largest picture file a scene reads; a larger one is refused before anything is read.
inline constexpr uint64_t kLargestScenePictureFile = 64ull << 20;

// The compressed picture in `bytes` as linear half-float RGBA, premultiplied, top row first; the
// empty image when it cannot be decoded or there is no bundle.
orv::DecodedImage decodePicture(orv::AppBundle* bundle, const std::vector<uint8_t>& bytes);

// The decoded picture as a sampled RGBA16Float texture of its size; none for an empty image or
// when the device refuses it.
std::shared_ptr<orv::Texture> uploadPicture(orv::RenderDevice& device, const orv::DecodedImage& image);

// The picture file `name` of the bundle's "quellis" resources, read whole (at most
// kLargestScenePictureFile bytes), decoded and uploaded; none when the setup lacks a device or a
// bundle, or the file is missing, too large or does not decode.
std::shared_ptr<orv::Texture> loadQuellisPicture(const orv::EffectSetup& setup, std::string_view name);

// The compressed picture of the model's first material, in material order, that names one; null
// when none does or when that one names a picture the model lacks.
const std::vector<uint8_t>* firstMaterialPicture(const Model& model);
// The same picture decoded; the empty image without one.
orv::DecodedImage firstMaterialPicture(orv::AppBundle* bundle, const Model& model);

// Linear red, green and blue held to [0, 1] (not a number counts as 0), encoded to sRGB and packed 5:6:5, halves rounded away
// from zero.
uint16_t packSrgb565(float red, float green, float blue);

} // namespace zq
