#pragma once
// One frame of graphics work: the command buffers its passes record, handed to the queue and
// waited for. Made by the frame layer over the device's frame-support face. Only what the render
// device relies on is declared here.

namespace orv::vulkan {

class Frame {
public:
    virtual ~Frame() = default;
    // Submits the recorded work under the context's queue mutex; false, with a report, for a frame
    // submitted twice or a lost device.
    virtual bool submit() = 0;
    // Waits for the frame's work (one-second waits, at most ten); true when it finished, after its
    // completion callbacks have run.
    virtual bool wait() = 0;
};

} // namespace orv::vulkan
