// A compiled SPIR-V module, read once into what the back end needs to know about it.
//
// readSpirvModule judges only whether the words are a well-formed module with an entry point; what
// the module asks of the graphics is judged elsewhere (ModuleChecks.h, BindingChecks.h) from this
// record, never from the words again. It does not validate SPIR-V: an instruction it does not read,
// an operand it cannot resolve or a string cut short leaves the fields that depend on it at their
// defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orv::vulkan {

enum class ShaderStage : uint8_t {
    Vertex = 0,
    Fragment = 1,
    Compute = 2,
    TessellationControl = 3,
    PostTessellationVertex = 4, // SPIR-V's TessellationEvaluation
    Other = 5,
};

enum class BindingKind : uint8_t {
    StorageBuffer = 0,
    UniformBuffer = 1,
    Texture = 2,
    WritableTexture = 3,
    Sampler = 4,
    CombinedTexture = 5,
    TargetReadInPlace = 6,
    PushConstants = 7,
    RayScene = 8,
    Unbound = 9,
};

// Immutable once read; shared between threads as std::shared_ptr<const SpirvModule>.
struct SpirvModule {
    struct EntryPoint {
        std::string name;
        ShaderStage stage = ShaderStage::Other;
    };

    struct Binding {
        std::string name;
        uint32_t set = 0;
        uint32_t binding = 0;
        bool hasBinding = false;
        BindingKind kind = BindingKind::Unbound;
        bool written = false; // only storage buffers and writable textures
        uint32_t count = 1;   // 0: a runtime array; 0xFFFFFFFF: more than 32 bits hold
        uint32_t dimension = 0;
        bool arrayed = false;
        bool multisampled = false;
        bool depth = false;
        bool floatSampled = false;
        uint8_t indexing = 0; // 0 constant or none, 1 computed, 2 NonUniform; arrays only
        // How the functions the entry points run use it (a helper's parameters followed to what
        // its callers pass): sampled with a comparison, and the bindings of the samplers it is read
        // through. The two pixel samplers (isPixelSampler) mark a read by pixel coordinates.
        bool compared = false;
        std::vector<uint32_t> samplerBindings; // sorted, no repeats
        uint32_t inputAttachmentIndex = 0;
        bool hasInputAttachmentIndex = false;
    };

    std::vector<uint32_t> words;        // machine byte order, header included
    uint32_t version = 0;               // major in bits 16-23, minor in bits 8-15
    std::vector<uint32_t> capabilities; // module order, repeats kept
    std::vector<uint32_t> builtIns;     // sorted, no repeats
    std::vector<EntryPoint> entryPoints;
    std::vector<Binding> bindings;

    // The first entry point named exactly `name`, or null. Any thread.
    const EntryPoint* findEntryPoint(std::string_view name) const;
    // Any thread.
    bool hasCapability(uint32_t capability) const;
    // Any thread.
    bool hasBuiltIn(uint32_t builtIn) const;
};

// The module in `bytes`, or nothing with `error` replaced by a sentence that begins "it" or names
// the damage and ends with the remedy. `error` is left alone on success. Any thread.
std::optional<SpirvModule> readSpirvModule(std::span<const std::byte> bytes, std::string& error);

// Reads the literal string that starts at words[first] and must end before words[end]: bytes are
// taken lowest first up to the first zero. True with `wordCount` = the words it took, zero
// included; false when the range ends first (`out` then holds what was read).
bool readSpirvString(std::span<const uint32_t> words, size_t first, size_t end, std::string& out,
                     size_t& wordCount);

// Whether a picture read through the sampler at this binding is read by pixel coordinates: the
// two fixed samplers of unnormalised coordinates, which Vulkan lets address one level alone.
bool isPixelSampler(uint32_t samplerBinding);

const char* kindName(BindingKind kind);
const char* stageName(ShaderStage stage);

} // namespace orv::vulkan
