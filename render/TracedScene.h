#pragma once
// A scene of instanced ray structures, as effects hold it (std::shared_ptr). Meshes are added at
// setup; each frame the effect places its instances (and gives moving meshes their vertices, or
// has kernels deform the deformed ones), then passes and kernels trace it through the door and
// the scopes. The back end that made it reaches its own side by a type test. Driven by one
// thread at a time, the one that makes frames with it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace orv {

class Buffer;

// A mesh's vertex: the position, then 20 bytes that belong to the effect's shaders and are passed
// through whole.
struct RayVertex {
    float x = 0;
    float y = 0;
    float z = 0;
    uint8_t shaderData[20] = {};
};
static_assert(sizeof(RayVertex) == 32);

// One placed instance of a mesh. Only `mesh`, `mask` and `transform` shape the structure; the rest
// reaches the shaders through the instance records.
struct RayInstance {
    uint32_t mesh = 0;
    uint32_t userData0 = 0;
    uint32_t userData1 = 0;
    uint32_t mask = 0xFF;           // the mask a ray query tests; at most 255
    float transform[3][4] = {};     // rows of a 3×4 affine matrix, translation last
    float lastTransform[3][4] = {}; // the previous frame's, for the shaders
};
static_assert(sizeof(RayInstance) == 112);

class TracedScene {
public:
    enum class MeshKind : uint8_t {
        Still = 0,    // built once
        Moving = 1,   // new vertices from the processor each frame
        Deformed = 2, // vertices written by a kernel each frame
    };

    virtual ~TracedScene() = default;
    // The new mesh's number, or -1 (reported) when it was not added. Between frames only.
    virtual int32_t addMesh(std::span<const RayVertex> vertices, std::span<const uint32_t> indices, MeshKind kind,
                            std::string name) = 0;
    // This frame's vertex buffer and last shape of a deformed mesh, for a kernel to write; empty
    // for any other mesh or outside a frame.
    virtual std::shared_ptr<Buffer> deformVertices(uint32_t mesh) = 0;
    virtual std::shared_ptr<Buffer> lastShape(uint32_t mesh) = 0;
    // A moving mesh's vertices for this frame, exactly as many as it has.
    virtual bool updateMesh(uint32_t mesh, std::span<const RayVertex> vertices) = 0;
    // This frame's instances; the last call of a frame counts.
    virtual bool placeInstances(std::span<const RayInstance> instances) = 0;
    virtual uint64_t triangleCount() const = 0;
    virtual uint64_t structureBytes() const = 0;
};

} // namespace orv
