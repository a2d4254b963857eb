#pragma once
// A structure of triangles for rays to meet, as effects hold it (std::shared_ptr). Effects only
// pass it on to scopes; the back end that made it reaches its own side by a type test. Complete
// when it is handed out and never changes; any thread may ask its counts.

#include <cstdint>

namespace orv {

class RayStructure {
public:
    virtual ~RayStructure() = default;
    virtual uint64_t triangleCount() const = 0;
    // The bytes of acceleration-structure storage it holds on the graphics.
    virtual uint64_t structureBytes() const = 0;
};

} // namespace orv
