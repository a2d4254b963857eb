#pragma once
// A kernel pass's description: its name and what its kernels write and read. The door copies it
// when a kernel pass begins; the compute device checks each binding of a dispatch against these
// lists and keeps the named pictures alive until the frame is done. A plain record, filled by the
// caller on the thread that encodes the frame.

#include <string>
#include <vector>

namespace orv {
class Buffer;
class RenderTarget;
} // namespace orv

namespace orv::vulkan {

struct ComputePassDescription {
    std::string name;                               // named in the kernel pass's refusals
    std::vector<const orv::Buffer*> buffersWritten; // storage buffers the kernels may write
    std::vector<orv::RenderTarget*> targetsWritten; // targets written whole or by levels
    std::vector<orv::RenderTarget*> reads;          // targets the kernels only read
};

} // namespace orv::vulkan
