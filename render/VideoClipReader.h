#pragma once
// A film read frame by frame: pictures in 8-bit RGBA, scaled to the size asked when the film was
// opened and turned upright, each with its time and duration, and a rewind so that a film can
// loop. The window layer makes readers (openVideoClip); the film player is their one user. A
// reader and its frames are used by one thread at a time (the player's reader thread); a frame is
// independent of its reader once read.

#include <cstdint>
#include <memory>
#include <vector>

namespace orv {

// One picture: `width` x `height` pixels of 4 bytes (red, green, blue, alpha 255), rows top first,
// each exactly `width` x 4 bytes.
struct FramePixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;
};

class DecodedVideoFrame {
public:
    virtual ~DecodedVideoFrame() = default;
    // Presentation time in seconds from the film's start.
    virtual double time() const = 0;
    // Seconds this frame stays; 0 when the film gives none.
    virtual double duration() const = 0;
    // Writes the picture into `out`. Once per frame: the decoded picture is let go afterwards and
    // later calls return false.
    virtual bool copyPixels(FramePixels& out) = 0;
};

class VideoClipReader {
public:
    virtual ~VideoClipReader() = default;
    // The next frame; null at the film's end or on an error (the caller treats both as the end).
    virtual std::unique_ptr<DecodedVideoFrame> nextFrame() = 0;
    // Back to the start; true when the film could be put there.
    virtual bool rewind() = 0;
};

} // namespace orv
