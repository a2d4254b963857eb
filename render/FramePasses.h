#pragma once
// The per-frame door: what a frame's work is recorded through (passes, kernel passes, uploads,
// read-backs and fills). Made by the frame layer; destroying it hands the recorded passes to the
// frame. Only what the render device relies on is declared here.

#include <functional>

namespace orv {

class FramePasses {
public:
    virtual ~FramePasses() = default;
    // Runs `done` once the frame's work has finished on the graphics.
    virtual void whenDone(std::function<void()> done) = 0;
};

} // namespace orv
