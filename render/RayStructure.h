#pragma once
// A structure of triangles for rays to meet, as effects hold it (std::shared_ptr). Effects only
// pass it on to scopes; the back end that made it reaches its own side by a type test.

namespace orv {

class RayStructure {
public:
    virtual ~RayStructure() = default;
};

} // namespace orv
