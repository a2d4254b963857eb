// readSpirvModule: one walk over the instructions into id tables, then the bindings from them.
#include "render/vulkan/shaders/SpirvModule.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

namespace orv::vulkan {

namespace {

// Both byte orders are accepted: kMagicSwapped is kMagic with its four bytes reversed, which is
// how a module written in the other order reads.
constexpr uint32_t kMagic = 0x07230203;
constexpr uint32_t kMagicSwapped = 0x03022307;
// SPIR-V 1.4: major 1 in bits 16-23, minor 4 in bits 8-15. From this version on an entry point's
// interface lists the resource variables it uses, not only its inputs and outputs.
constexpr uint32_t kFirstInterfaceVersion = 0x00010400;
// Both limits keep the following of ids finite, even in a damaged module whose ids point round in
// a circle.
constexpr int kTraceSteps = 16;
constexpr int kArrayLevels = 8;

// Begins with two spaces because it is appended straight after a sentence's full stop.
const char kRemedy[] = "  Compiling the shader again replaces it.";

namespace op {
constexpr uint32_t Name = 5, EntryPoint = 15, Capability = 17, TypeFloat = 22, TypeImage = 25,
                   Function = 54, FunctionParameter = 55, FunctionEnd = 56, FunctionCall = 57,
                   TypeSampler = 26, TypeSampledImage = 27, TypeArray = 28, TypeRuntimeArray = 29,
                   TypeStruct = 30, TypePointer = 32, Constant = 43, Variable = 59, Load = 61,
                   AccessChain = 65, InBoundsAccessChain = 66, Decorate = 71, MemberDecorate = 72,
                   CopyObject = 83, SampledImage = 86, ImageSampleDrefImplicitLod = 89,
                   ImageSampleDrefExplicitLod = 90, ImageSampleProjDrefImplicitLod = 93,
                   ImageSampleProjDrefExplicitLod = 94, ImageDrefGather = 97,
                   TypeAccelerationStructureKHR = 5341;
} // namespace op

namespace deco {
constexpr uint32_t Block = 2, BufferBlock = 3, BuiltIn = 11, NonWritable = 24, Binding = 33,
                   DescriptorSet = 34, InputAttachmentIndex = 43, NonUniform = 5300;
} // namespace deco

namespace storage {
constexpr uint32_t UniformConstant = 0, Uniform = 2, PushConstant = 9, StorageBuffer = 12;
}

constexpr uint32_t kDimSubpassData = 6;

// The operands just as OpTypeImage gives them. depth and sampled are three-valued rather than
// flags, so makeBinding compares them with 1 or 2 and never tests them for non-zero.
struct ImageType {
    uint32_t sampledType = 0, dim = 0, depth = 0, arrayed = 0, ms = 0, sampled = 0;
};
struct ArrayType {
    uint32_t element = 0, lengthId = 0; // length id 0: a runtime array
};
struct PointerType {
    uint32_t storageClass = 0, pointee = 0;
};
struct Variable {
    uint32_t pointerType = 0, id = 0, storageClass = 0;
};
// Only the first index is kept: on an array of resources it picks the element, and the later ones
// go on inside that element.
struct Chain {
    uint32_t base = 0, firstIndex = 0;
};
// The ids are those the instruction names, often loads or a helper's parameters; Reach::sources
// turns them into variables once the walk is over. function decides whether the use counts at all.
struct Joined {
    uint32_t picture = 0, sampler = 0, function = 0;
};
struct Compared {
    uint32_t image = 0, function = 0;
};
struct Call {
    uint32_t caller = 0, callee = 0;
    std::vector<uint32_t> arguments;
};
// The has flags are needed because 0 is a valid binding, set and attachment index.
struct Decorations {
    bool block = false, bufferBlock = false, nonWritable = false, nonUniform = false;
    bool hasBinding = false, hasSet = false, hasInputAttachmentIndex = false;
    uint32_t binding = 0, set = 0, inputAttachmentIndex = 0;
};

// Everything one walk learns; lives for one call.
struct Tables {
    std::unordered_map<uint32_t, std::string> names;
    std::unordered_set<uint32_t> floatTypes, samplerTypes, sampledImageTypes, rayTypes;
    std::unordered_map<uint32_t, ImageType> images;
    std::unordered_map<uint32_t, ArrayType> arrays;
    // Both are counts by struct id, not lists: makeBinding compares them to learn whether a buffer
    // has a member left that may be written.
    std::unordered_map<uint32_t, uint32_t> structMembers, nonWritableMembers;
    std::unordered_map<uint32_t, PointerType> pointers;
    std::unordered_map<uint32_t, uint32_t> constants;
    std::vector<Variable> variables;
    std::unordered_map<uint32_t, uint32_t> loads; // result -> source (OpLoad, OpCopyObject)
    std::unordered_map<uint32_t, Chain> chains;
    std::vector<uint32_t> chainOrder;
    std::vector<uint32_t> loadOrder;
    std::unordered_map<uint32_t, Decorations> decorations;
    std::unordered_map<uint32_t, Joined> joined;
    std::vector<uint32_t> joinOrder;
    std::vector<Compared> comparedImages;
    // Pooled over the module's entry points, so a variable that just one of them lists is kept.
    std::unordered_set<uint32_t> interface;
    std::vector<uint32_t> entryFunctions;
    std::unordered_map<uint32_t, std::vector<uint32_t>> parameters; // function -> its parameters
    std::vector<Call> calls;
    uint32_t function = 0; // the function the walk is in, 0 between functions

    // Looks up without inserting, so an id with no decorations gives null and the tables stay
    // unchanged after the walk.
    const Decorations* decorationsOf(uint32_t id) const {
        auto it = decorations.find(id);
        return it == decorations.end() ? nullptr : &it->second;
    }
    bool nonUniform(uint32_t id) const {
        const Decorations* d = decorationsOf(id);
        return d && d->nonUniform;
    }
    bool nonWritable(uint32_t id) const {
        const Decorations* d = decorationsOf(id);
        return d && d->nonWritable;
    }

    // Follows access chains to their bases and loads to their sources, as far as 16 steps go.
    uint32_t trace(uint32_t id) const {
        // With chain 30 based on variable 12 and load 31 reading 30, trace(31) goes 31, 30, 12 and
        // stops there, since 12 is neither a chain nor a load. An id in neither table comes back
        // as it is.
        for (int step = 0; step < kTraceSteps; ++step) {
            if (auto chain = chains.find(id); chain != chains.end()) {
                id = chain->second.base;
            } else if (auto load = loads.find(id); load != loads.end()) {
                id = load->second;
            } else {
                break;
            }
        }
        return id;
    }
};

// `what` completes "which ...", so a zero count at the first instruction reads "an instruction at
// word 5 claims 0 words, which is none". The word is counted from the start of the module, header
// included.
std::string damaged(size_t at, uint32_t count, const char* what) {
    return "an instruction at word " + std::to_string(at) + " claims " + std::to_string(count) +
           " words, which " + what + "; the file is damaged." + kRemedy;
}

// SPIR-V numbers its execution models differently from ShaderStage, so a cast would be wrong:
// model 1 is tessellation control, which is 3 in the enum.
ShaderStage stageOfModel(uint32_t model) {
    switch (model) {
        case 0: return ShaderStage::Vertex;
        case 1: return ShaderStage::TessellationControl;
        case 2: return ShaderStage::PostTessellationVertex;
        case 4: return ShaderStage::Fragment;
        case 5: return ShaderStage::Compute;
        default: return ShaderStage::Other; // Geometry and everything after GLCompute
    }
}

// Records one instruction; false with `error` set only for an entry point's broken name.
bool readInstruction(std::span<const uint32_t> words, size_t at, uint32_t count, uint32_t opcode,
                     Tables& t, SpirvModule& module, std::string& error) {
    // w[0] holds the length and opcode, so operands begin at w[1]. The caller has checked that
    // `count` words exist; the cases below check that `count` covers the operands they read and
    // pass over a shorter instruction.
    const uint32_t* w = words.data() + at;
    // Inserts on first use. Decorations come before the types and variables they describe, so they
    // are stored by id and matched up only after the walk.
    auto decorationsOf = [&](uint32_t id) -> Decorations& { return t.decorations[id]; };
    switch (opcode) {
        case op::Name:
            if (count >= 3) {
                std::string name;
                size_t used = 0;
                // A broken debug name is dropped without failing the module, unlike an entry
                // point's name, by which callers find the function.
                if (readSpirvString(words, at + 2, at + count, name, used))
                    t.names[w[1]] = std::move(name);
            }
            break;
        case op::EntryPoint:
            if (count >= 4) {
                SpirvModule::EntryPoint entry;
                entry.stage = stageOfModel(w[1]);
                size_t used = 0;
                if (!readSpirvString(words, at + 3, at + count, entry.name, used)) {
                    error = std::string(
                                "an entry point's name runs past the end of its instruction; the "
                                "file is damaged.") +
                            kRemedy;
                    return false;
                }
                // The interface ids follow the name, whose length varies: "main" takes two words,
                // so used is 2 and the ids start at w[5].
                for (size_t i = 3 + used; i < count; ++i) t.interface.insert(w[i]);
                t.entryFunctions.push_back(w[2]);
                module.entryPoints.push_back(std::move(entry));
            }
            break;
        case op::Capability:
            if (count >= 2) module.capabilities.push_back(w[1]);
            break;
        case op::TypeFloat:
            if (count >= 2) t.floatTypes.insert(w[1]);
            break;
        case op::TypeImage:
            // Nine words is the shortest OpTypeImage, the image format at w[8] included, though
            // the format is not kept.
            if (count >= 9) t.images[w[1]] = ImageType{w[2], w[3], w[4], w[5], w[6], w[7]};
            break;
        case op::TypeSampler:
            if (count >= 2) t.samplerTypes.insert(w[1]);
            break;
        case op::TypeSampledImage:
            if (count >= 3) t.sampledImageTypes.insert(w[1]);
            break;
        case op::TypeArray:
            // w[3] is the id of a constant, not the length itself; makeBinding looks it up in
            // constants.
            if (count >= 4) t.arrays[w[1]] = ArrayType{w[2], w[3]};
            break;
        case op::TypeRuntimeArray:
            // 0 is never a valid SPIR-V id, so it can mark the missing length.
            if (count >= 3) t.arrays[w[1]] = ArrayType{w[2], 0};
            break;
        case op::TypeStruct:
            // One word per member follows the opcode word and the result id, so a five-word
            // OpTypeStruct has three members.
            if (count >= 2) t.structMembers[w[1]] = count - 2;
            break;
        case op::TypePointer:
            if (count >= 4) t.pointers[w[1]] = PointerType{w[2], w[3]};
            break;
        case op::Constant:
            if (count >= 4) {
                // A wider constant puts its low word first. A 64-bit 5 is stored as 5, 0 and gives
                // 5; 2^32 is stored as 0, 1 and becomes 0xFFFFFFFF, where w[3] alone would give 0.
                // A 32-bit constant has no further words, so it passes as it is.
                bool narrow =
                    std::all_of(w + 4, w + count, [](uint32_t word) { return word == 0; });
                t.constants[w[2]] = narrow ? w[3] : 0xFFFFFFFFu;
            }
            break;
        case op::Variable:
            if (count >= 4) t.variables.push_back(Variable{w[1], w[2], w[3]});
            break;
        case op::Load:
        case op::CopyObject:
            if (count >= 4) {
                t.loads[w[2]] = w[3];
                t.loadOrder.push_back(w[2]);
            }
            break;
        case op::AccessChain:
        case op::InBoundsAccessChain:
            // Five words mean at least one index; a chain without one selects nothing and is not
            // recorded.
            if (count >= 5) {
                t.chains[w[2]] = Chain{w[3], w[4]};
                t.chainOrder.push_back(w[2]);
            }
            break;
        case op::Decorate:
            if (count >= 3) {
                const uint32_t target = w[1];
                switch (w[2]) {
                    case deco::Block: decorationsOf(target).block = true; break;
                    case deco::BufferBlock: decorationsOf(target).bufferBlock = true; break;
                    case deco::NonWritable: decorationsOf(target).nonWritable = true; break;
                    case deco::NonUniform: decorationsOf(target).nonUniform = true; break;
                    case deco::BuiltIn:
                        // Goes straight into the module whatever it decorates; repeats are removed
                        // at the end of readSpirvModule.
                        if (count >= 4) module.builtIns.push_back(w[3]);
                        break;
                    case deco::Binding:
                        if (count >= 4) {
                            decorationsOf(target).binding = w[3];
                            decorationsOf(target).hasBinding = true;
                        }
                        break;
                    case deco::DescriptorSet:
                        if (count >= 4) {
                            decorationsOf(target).set = w[3];
                            decorationsOf(target).hasSet = true;
                        }
                        break;
                    case deco::InputAttachmentIndex:
                        if (count >= 4) {
                            decorationsOf(target).inputAttachmentIndex = w[3];
                            decorationsOf(target).hasInputAttachmentIndex = true;
                        }
                        break;
                    default: break;
                }
            }
            break;
        case op::MemberDecorate:
            if (count >= 4) {
                // Counts members without noting which ones, as only the total is compared with the
                // struct's size.
                if (w[3] == deco::NonWritable) ++t.nonWritableMembers[w[1]];
                if (w[3] == deco::BuiltIn && count >= 5) module.builtIns.push_back(w[4]);
            }
            break;
        case op::Function:
            if (count >= 3) t.function = w[2];
            break;
        case op::FunctionParameter:
            // Kept in declaration order, because Reach pairs the parameter at position i with the
            // argument at position i.
            if (count >= 3 && t.function != 0) t.parameters[t.function].push_back(w[2]);
            break;
        // Cleared so that nothing between two functions is credited to the one before.
        case op::FunctionEnd: t.function = 0; break;
        case op::FunctionCall:
            // The arguments are what is left after w[3], and may be none.
            if (count >= 4) t.calls.push_back(Call{t.function, w[3], {w + 4, w + count}});
            break;
        case op::SampledImage:
            if (count >= 5) {
                t.joined[w[2]] = Joined{w[3], w[4], t.function};
                t.joinOrder.push_back(w[2]);
            }
            break;
        case op::ImageSampleDrefImplicitLod:
        case op::ImageSampleDrefExplicitLod:
        case op::ImageSampleProjDrefImplicitLod:
        case op::ImageSampleProjDrefExplicitLod:
        case op::ImageDrefGather:
            // w[3] is the sampled image: either the result of an OpSampledImage, found again
            // through joined, or a combined texture that was loaded whole.
            if (count >= 4) t.comparedImages.push_back(Compared{w[3], t.function});
            break;
        case op::TypeAccelerationStructureKHR:
            if (count >= 2) t.rayTypes.insert(w[1]);
            break;
        default: break;
    }
    return true;
}

// The functions the entry points run, calls followed; and for each parameter of those functions
// what their callers hand it. A picture or sampler reaches a helper as a parameter, so a use
// inside the helper belongs to every variable a caller passes there.
struct Reach {
    std::unordered_set<uint32_t> functions;
    std::unordered_map<uint32_t, std::vector<uint32_t>> arguments; // parameter -> arguments

    // Works in two passes. The first collects the functions reached from the entry points, and the
    // second, which needs that set complete, records what their calls pass. If entry function 4
    // calls helper 20, whose parameter is 21, with argument 12, functions becomes {4, 20} and
    // arguments[21] becomes {12}.
    explicit Reach(const Tables& t) {
        std::vector<uint32_t> pending(t.entryFunctions);
        while (!pending.empty()) {
            const uint32_t function = pending.back();
            pending.pop_back();
            // A function already present is not expanded again, so shared helpers cost one pass
            // and a circle of calls still ends.
            if (!functions.insert(function).second) continue;
            for (const Call& call : t.calls) {
                if (call.caller == function) pending.push_back(call.callee);
            }
        }
        for (const Call& call : t.calls) {
            // A call from a function that is never run must not lend its arguments to a helper
            // that is, or an unused variable would be marked as used.
            if (!functions.contains(call.caller)) continue;
            auto parameters = t.parameters.find(call.callee);
            if (parameters == t.parameters.end()) continue;
            // The shorter length guards the indexing when a malformed call passes more or fewer
            // arguments than the helper declares.
            const size_t n = std::min(parameters->second.size(), call.arguments.size());
            for (size_t i = 0; i < n; ++i) arguments[parameters->second[i]].push_back(call.arguments[i]);
        }
    }

    // The variables `id` stands for: loads and access chains followed back, and a parameter
    // followed to each argument its callers pass, as far as 16 steps go.
    std::vector<uint32_t> sources(const Tables& t, uint32_t id) const {
        std::vector<uint32_t> found;
        std::unordered_set<uint32_t> seen;
        collect(t, id, kTraceSteps, seen, found);
        return found;
    }

private:
    // Alternates between tracing back inside a function and stepping out to its callers. If one
    // call passes variable 12 for parameter 21 and another passes 13, collecting 21 finds both. An
    // id that ends as something other than a variable may be found too; it does no harm, since
    // makeBinding looks up only variables' ids.
    void collect(const Tables& t, uint32_t id, int steps, std::unordered_set<uint32_t>& seen,
                 std::vector<uint32_t>& found) const {
        id = t.trace(id);
        // Keeps a source from being listed twice and ends a circle of parameters in recursive
        // helpers.
        if (!seen.insert(id).second) return;
        auto passed = arguments.find(id);
        if (passed == arguments.end() || steps == 0) {
            found.push_back(id);
            return;
        }
        for (uint32_t argument : passed->second) collect(t, argument, steps - 1, seen, found);
    }
};

// How each variable's arrays are indexed: a level per base that only rises.
std::unordered_map<uint32_t, uint8_t> indexingLevels(const Tables& t) {
    // A base with no entry was indexed by constants only, or not at all, and leaves
    // Binding::indexing at 0. So textures[3] adds nothing, textures[i] raises the level to 1, and
    // an index marked NonUniform raises it to 2.
    std::unordered_map<uint32_t, uint8_t> levels;
    auto raise = [&](uint32_t base, uint8_t level) {
        uint8_t& held = levels[base];
        held = std::max(held, level);
    };
    for (uint32_t id : t.chainOrder) {
        const Chain& chain = t.chains.at(id);
        // Only plain OpConstant values are in the table, so a specialization constant counts as
        // computed.
        if (!t.constants.contains(chain.firstIndex)) raise(chain.base, 1);
        // The decoration may sit on the chain's result or on the index itself, so both are asked.
        if (t.nonUniform(id) || t.nonUniform(chain.firstIndex)) raise(chain.base, 2);
    }
    // NonUniform may also be put on the value loaded through the chain while the pointer bears
    // nothing. Loads that do not read from a chain are passed over.
    for (uint32_t id : t.loadOrder) {
        auto chain = t.chains.find(t.loads.at(id));
        if (chain != t.chains.end() && t.nonUniform(id)) raise(chain->second.base, 2);
    }
    return levels;
}

// Builds the record in a fixed order: name and decorations from the variable's id, then its type
// with pointer and arrays peeled off, then the kind. The last step needs the peeled type, because
// block decorations and image operands belong to the element and not to the array.
SpirvModule::Binding makeBinding(const Variable& variable, const Tables& t,
                                 const std::unordered_map<uint32_t, uint8_t>& levels,
                                 const std::unordered_set<uint32_t>& compared,
                                 const std::unordered_map<uint32_t, std::vector<uint32_t>>& joins) {
    SpirvModule::Binding b;
    const uint32_t id = variable.id;
    if (auto name = t.names.find(id); name != t.names.end()) b.name = name->second;
    if (const Decorations* d = t.decorationsOf(id)) {
        b.set = d->set;
        b.binding = d->binding;
        b.hasBinding = d->hasBinding;
        b.inputAttachmentIndex = d->inputAttachmentIndex;
        b.hasInputAttachmentIndex = d->hasInputAttachmentIndex;
    }

    uint32_t type = 0;
    // A variable's type is always a pointer in SPIR-V; what it points to is the resource, or an
    // array of them. An unresolved pointer leaves type at 0, which matches no table.
    if (auto pointer = t.pointers.find(variable.pointerType); pointer != t.pointers.end()) {
        type = pointer->second.pointee;
    }
    for (int level = 0; level < kArrayLevels; ++level) {
        auto array = t.arrays.find(type);
        if (array == t.arrays.end()) break;
        // Once count is 0 it stays 0: the test below skips the multiplication for the levels
        // further in.
        if (array->second.lengthId == 0) {
            b.count = 0;
        } else if (auto length = t.constants.find(array->second.lengthId);
                   length != t.constants.end() && b.count != 0) {
            // Nested arrays multiply: 4 arrays of 8 go 1, 4, 32. The product is taken in 64 bits,
            // where two 32-bit factors cannot overflow, and then held at 0xFFFFFFFF, so 65536 by
            // 65536 does not wrap to 0 and pass for a runtime array.
            const uint64_t product = uint64_t(b.count) * length->second;
            b.count = product > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(product);
        }
        type = array->second.element;
    }

    // A buffer counts as written when it could be, not when a store is seen. NonWritable on the
    // variable or its type settles it; otherwise a single member without it is enough, so 2
    // read-only members of 3 mean written and 3 of 3 mean not.
    auto bufferWritten = [&] {
        if (t.nonWritable(id) || t.nonWritable(type)) return false;
        auto members = t.structMembers.find(type);
        if (members == t.structMembers.end()) return true;
        auto readOnly = t.nonWritableMembers.find(type);
        const uint32_t readOnlyCount =
            readOnly == t.nonWritableMembers.end() ? 0 : readOnly->second;
        return readOnlyCount < members->second;
    };

    switch (variable.storageClass) {
        case storage::StorageBuffer:
            b.kind = BindingKind::StorageBuffer;
            b.written = bufferWritten();
            break;
        case storage::Uniform: {
            const Decorations* d = t.decorationsOf(type);
            // The older form of a storage buffer lies in the Uniform class and differs from a
            // uniform buffer only by BufferBlock. With neither decoration the kind stays Unbound.
            if (d && d->bufferBlock) {
                b.kind = BindingKind::StorageBuffer;
                b.written = bufferWritten();
            } else if (d && d->block) {
                b.kind = BindingKind::UniformBuffer;
            }
            break;
        }
        case storage::PushConstant: b.kind = BindingKind::PushConstants; break;
        case storage::UniformConstant:
            if (auto image = t.images.find(type); image != t.images.end()) {
                const ImageType& i = image->second;
                b.dimension = i.dim;
                b.arrayed = i.arrayed == 1;
                b.multisampled = i.ms == 1;
                b.depth = i.depth == 1;
                b.floatSampled = t.floatTypes.contains(i.sampledType);
                // Must come before the test of sampled: a subpass input also has sampled 2 and
                // would otherwise be taken for a writable texture.
                if (i.dim == kDimSubpassData) {
                    b.kind = BindingKind::TargetReadInPlace;
                } else if (i.sampled == 2) {
                    b.kind = BindingKind::WritableTexture;
                    b.written = !t.nonWritable(id);
                } else {
                    b.kind = BindingKind::Texture;
                }
            } else if (t.samplerTypes.contains(type)) {
                b.kind = BindingKind::Sampler;
            } else if (t.rayTypes.contains(type)) {
                b.kind = BindingKind::RayScene;
            } else if (t.sampledImageTypes.contains(type)) {
                // The image inside is not looked into, so dimension, depth and the other picture
                // fields keep their defaults.
                b.kind = BindingKind::CombinedTexture;
            }
            break;
        default: break;
    }

    // On a single resource the first index selects a member of a buffer's struct, not an element
    // of an array, so its level would say nothing about descriptor indexing.
    if (b.count != 1) {
        if (auto level = levels.find(id); level != levels.end()) b.indexing = level->second;
    }
    b.compared = compared.contains(id);
    if (auto list = joins.find(id); list != joins.end()) b.samplerBindings = list->second;
    return b;
}

} // namespace

bool readSpirvString(std::span<const uint32_t> words, size_t first, size_t end, std::string& out,
                     size_t& wordCount) {
    // An `end` past the module is cut back to it, so no caller can make the loop read outside the
    // words.
    end = std::min(end, words.size());
    for (size_t i = first; i < end; ++i) {
        const uint32_t word = words[i];
        for (int shift = 0; shift < 32; shift += 8) {
            const char byte = char((word >> shift) & 0xFF);
            if (byte == 0) {
                // "main" fills one word, 0x6E69616D, and its closing zero needs the next, so
                // wordCount is 2; "abc" has its zero in the same word and takes 1. Bytes are
                // appended to out, which is not cleared first.
                wordCount = i - first + 1;
                return true;
            }
            out.push_back(byte);
        }
    }
    return false;
}

// Runs in stages that must keep this order: size and byte order, the walk that fills the tables,
// the uses reachable from entry points, and then the bindings. SPIR-V lets an instruction name ids
// defined later, such as a call to a function further on, so uses are resolved only when the walk
// has ended.
std::optional<SpirvModule> readSpirvModule(std::span<const std::byte> bytes, std::string& error) {
    const size_t size = bytes.size();
    if (size < 20 || size % 4 != 0) {
        error = "it is " + std::to_string(size) +
                " bytes long, which is not a SPIR-V module (one is a whole number of four-byte "
                "words, five at least); the file is truncated or is not a compiled shader." +
                kRemedy;
        return std::nullopt;
    }

    SpirvModule module;
    // Copied because the bytes need not be aligned for uint32_t, and because the module keeps its
    // own words after the caller's buffer is gone.
    module.words.resize(size / 4);
    std::memcpy(module.words.data(), bytes.data(), size);
    if (module.words[0] == kMagicSwapped) {
        // The whole module is turned, header included, so the rest of the reader knows only the
        // machine's byte order.
        for (uint32_t& word : module.words) word = __builtin_bswap32(word);
    } else if (module.words[0] != kMagic) {
        error = std::string(
                    "its first word is not SPIR-V's magic number, so it is not a compiled "
                    "shader at all.") +
                kRemedy;
        return std::nullopt;
    }
    module.version = module.words[1];

    const std::span<const uint32_t> words(module.words);
    Tables t;
    // Instructions start after the five-word header.
    for (size_t at = 5; at < words.size();) {
        // The high half is the length in words, this one included, and the low half the opcode:
        // 0x0004003B is 4 words of opcode 59, an OpVariable.
        const uint32_t count = words[at] >> 16;
        const uint32_t opcode = words[at] & 0xFFFF;
        // A zero length would leave `at` where it is and the loop would never end.
        if (count == 0) {
            error = damaged(at, count, "is none");
            return std::nullopt;
        }
        // Compared with the words remaining; the subtraction cannot wrap, because the loop
        // condition keeps `at` below the size.
        if (count > words.size() - at) {
            error = damaged(at, count, "runs past the end of the module");
            return std::nullopt;
        }
        if (!readInstruction(words, at, count, opcode, t, module, error)) return std::nullopt;
        at += count;
    }

    if (module.entryPoints.empty()) {
        error =
            "it holds no entry point, so there is nothing in it to run.  The shader was compiled "
            "without naming its entry (slangc -entry NAME -stage STAGE).";
        return std::nullopt;
    }

    const auto levels = indexingLevels(t);

    // Only uses in functions the entry points run count.
    const Reach reach(t);
    std::unordered_set<uint32_t> compared;
    for (const Compared& use : t.comparedImages) {
        if (!reach.functions.contains(use.function)) continue;
        auto join = t.joined.find(use.image);
        // A picture joined to its sampler in the shader is followed by its picture half alone, so
        // the sampler is not marked as compared.
        for (uint32_t picture :
             reach.sources(t, join == t.joined.end() ? use.image : join->second.picture)) {
            compared.insert(picture);
        }
    }

    std::unordered_map<uint32_t, std::vector<uint32_t>> joins;
    for (uint32_t id : t.joinOrder) {
        const Joined& join = t.joined.at(id);
        if (!reach.functions.contains(join.function)) continue;
        // The sources of the two operands are combined in full, as which call passed which is not
        // kept: a helper called with picture 12 and sampler 30, and again with 13 and 31, gives
        // both pictures both samplers' bindings.
        for (uint32_t samplerId : reach.sources(t, join.sampler)) {
            const Decorations* sampler = t.decorationsOf(samplerId);
            // A sampler without a binding has no number that could be listed.
            if (!sampler || !sampler->hasBinding) continue;
            for (uint32_t picture : reach.sources(t, join.picture)) {
                std::vector<uint32_t>& list = joins[picture];
                // The same pair may be joined at several places; its binding is entered once.
                if (std::find(list.begin(), list.end(), sampler->binding) == list.end()) {
                    list.push_back(sampler->binding);
                }
            }
        }
    }
    // Sorted only now, when the lists are complete, because the entries above were added in the
    // order of use.
    for (auto& [id, list] : joins) std::sort(list.begin(), list.end());

    const bool listedOnly = module.version >= kFirstInterfaceVersion;
    for (const Variable& variable : t.variables) {
        const uint32_t sc = variable.storageClass;
        // Inputs, outputs and variables private to the shader are not resources and get no binding
        // record.
        if (sc != storage::UniformConstant && sc != storage::Uniform &&
            sc != storage::PushConstant && sc != storage::StorageBuffer) {
            continue;
        }
        // Before 1.4 the interface leaves resources out, so this test would drop them all; there
        // every declared resource is reported, used or not.
        if (listedOnly && !t.interface.contains(variable.id)) continue;
        module.bindings.push_back(makeBinding(variable, t, levels, compared, joins));
    }

    // std::unique removes only neighbouring repeats, so the sort must come first; hasBuiltIn's
    // binary search depends on it as well.
    std::sort(module.builtIns.begin(), module.builtIns.end());
    module.builtIns.erase(std::unique(module.builtIns.begin(), module.builtIns.end()),
                          module.builtIns.end());
    return module;
}

} // namespace orv::vulkan
