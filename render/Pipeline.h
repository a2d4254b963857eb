#pragma once
// A render pipeline as scenes hold it: an opaque object made by the render device and handed to
// draws. Shared by every holder (the device's cache, scenes, frames that drew with it); it is
// destroyed when the last holder lets go.

namespace orv {

class Pipeline {
public:
    virtual ~Pipeline() = default;
};

} // namespace orv
