#pragma once
// How a pass tests and writes depth and stencil, made once by the render device and shared by the
// draws that set it. Immutable after making; any thread may hold it.

namespace orv {

class DepthState {
public:
    virtual ~DepthState() = default;
};

} // namespace orv
