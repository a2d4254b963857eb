#pragma once
// Films opened for the film player: the decoder stand-in (FFmpeg here) behind the engine's
// VideoClipReader. A reader decodes the first video stream of a file into RGBA frames scaled to a
// bounded height and turned upright. Opening may happen on any thread; the reader and its frames
// then belong to one thread at a time (the player's reader thread).
//
// What it does not do: sound, seeking anywhere but the start, streams from the network (only
// files are read).

#include "render/VideoClipReader.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orv::win {

// Starts the decoding library once per process; later calls give the first call's answer. On
// failure `why` (when given) receives the sentence of the failure. Any thread, at once.
bool startMediaFoundation(std::string* why);

// Opens the film at `path` (UTF-8). `height` bounds the pictures' upright height (0: no bound of
// the caller's own); pictures are never enlarged and never exceed 4096 pixels on a side. Null
// with a sentence in `why` (to be placed inside a longer sentence of the caller's) on failure.
// Any thread.
std::unique_ptr<VideoClipReader> openVideoClip(const std::string& path, uint32_t height, std::string& why);

} // namespace orv::win
