/*
 * Turns a kernel's binding table and what the pass has bound into the plan of one dispatch:
 * descriptor writes, the infos they index, and the buffer and picture uses with their stages and
 * accesses. planDispatch walks the table once, checks each binding against the scope's slots and
 * the pass's declared sets, and stops at the first refusal, whose text it leaves in the plan. The
 * wholeBound and levelsBound maps carry what earlier bindings did with a picture to the later
 * ones, so a conflict is found whichever of the two comes first.
 */
#include "render/vulkan/compute/DispatchBindings.h"

#include "render/Buffer.h"
#include "render/vulkan/compute/VulkanComputePipeline.h"
#include "render/vulkan/frames/TrackedBuffer.h"
#include "render/vulkan/pictures/Picture.h"

namespace orv::vulkan::detail {

namespace {

// Kinds and ranges as the kernel maker records them.
constexpr uint8_t kBufferRange = 0;
constexpr uint8_t kSamplerRange = 2;
constexpr uint8_t kWritableTextureKind = 3;
constexpr uint8_t kTracedSceneKind = 8;

constexpr VkPipelineStageFlags2 kCompute = VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT;
constexpr VkAccessFlags2 kStorageReadWrite = VK_ACCESS_2_SHADER_STORAGE_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT;
// A picture bound by its levels gets one use per dispatch, so that use has to cover the levels
// sampled as well as the levels written.
constexpr VkAccessFlags2 kLevelsAccess = VK_ACCESS_2_SHADER_SAMPLED_READ_BIT | kStorageReadWrite;

bool isVolume(const Picture& picture) { return picture.description.depth > 1; }

// One dispatch's walk over the kernel's table.
class Planner {
public:
    Planner(const DispatchInputs& in, PictureQueries& queries, DispatchPlan& plan)
        : in_(in), kernel_(*in.kernel), queries_(queries), plan_(plan) {}

    bool run() {
        plan_.clear();
        // The reserves are upper bounds, since bindings of every range are counted. An array adds
        // one image info per element: two single textures and an array of 8 reserve 10.
        const size_t count = kernel_.bindings.size();
        plan_.bufferInfos.reserve(count);
        plan_.structures.reserve(count);
        plan_.pendingWrites.reserve(count);
        size_t images = 0;
        for (const KernelBinding& d : kernel_.bindings)
            images += d.count;
        plan_.imageInfos.reserve(images);
        plan_.barrierText = std::string(in_.operation) + " " + std::to_string(in_.dispatchNumber) +
                            " of compute pass '" + *in_.passName + "' ('" + kernel_.name() + "')";

        for (const KernelBinding& d : kernel_.bindings) {
            // Samplers have no slot in the scope's tables, so they get neither a check nor a
            // descriptor write here.
            if (d.range == kSamplerRange)
                continue;
            const bool buffer = d.range == kBufferRange;
            // Textures are numbered from kKernelTextureBase in the kernel's bindings but from 0 in
            // the scope's table: binding kKernelTextureBase + 3 is texture slot 3. The descriptor
            // write still uses the unshifted d.binding.
            const uint32_t index = buffer ? d.binding : d.binding - kKernelTextureBase;
            current_ = &d;
            currentIndex_ = index;
            // A texture binding with a count of 2 or more is an array over consecutive slots; a
            // count below that is a single picture.
            const bool passed = buffer ? checkBuffer(d, index)
                                : d.count < 2 ? checkPicture(d, index)
                                              : checkArray(d, index);
            if (!passed)
                return false;
        }
        // The arguments of an indirect dispatch are read at the indirect stage, not by the kernel,
        // so they are a use of their own even when the kernel binds the same buffer.
        if (in_.indirect)
            plan_.bufferUses.push_back(
                {in_.indirect, VK_PIPELINE_STAGE_2_DRAW_INDIRECT_BIT, VK_ACCESS_2_INDIRECT_COMMAND_READ_BIT});
        return true;
    }

private:
    // The binding's description goes in front of every refusal; made only for a refusal.
    bool refuse(const std::string& text) {
        const KernelBinding& d = *current_;
        plan_.refusal = "'" + kernel_.name() + "' reads " + (d.range == kBufferRange ? "[[buffer(" : "[[texture(") +
                        std::to_string(currentIndex_) + ")]]";
        if (!d.name.empty())
            plan_.refusal += " ('" + d.name + "')";
        // The text continues the sentence begun above, so callers start it with a space or a
        // comma. The false returned lets a check end with `return refuse(...)`.
        plan_.refusal += text;
        return false;
    }

    // `first` is an index into the info list that the type calls for, not a pointer, so it stays
    // right if the list is reallocated while it grows. Callers push the info before they call this
    // and pass its place, size() - 1 for a single one.
    void write(uint32_t binding, VkDescriptorType type, uint64_t first, bool image, bool structure,
               uint32_t count = 1) {
        plan_.pendingWrites.push_back({binding, type, first, image, structure, count});
    }

    bool checkBuffer(const KernelBinding& d, uint32_t index) {
        const BufferBinding& e = (*in_.buffers)[index];
        // vkBuffer decides whether the slot is filled, because `buffer` is rightly empty for a
        // setBytes block. A traced scene's entry must therefore carry a vkBuffer too.
        if (e.vkBuffer == VK_NULL_HANDLE)
            return refuse(" and nothing is bound there; the dispatch was refused");
        const bool scene = d.kind == kTracedSceneKind;
        if (scene && !e.topLevel)
            return refuse(" as a ray-traced scene, and a buffer is bound there; the dispatch was refused");
        if (!scene && e.topLevel)
            return refuse(" as a buffer, and a ray-traced scene is bound there; the dispatch was refused");
        if (scene) {
            if (e.builtTopLevel == VK_NULL_HANDLE)
                return refuse(", a ray-traced scene whose top level was not built for this frame; build it "
                              "(VulkanRayScene::encodeBuild) in the frame before the pass that traces it.  The "
                              "dispatch was refused");
            plan_.bufferUses.push_back({e.topLevel, kCompute, VK_ACCESS_2_ACCELERATION_STRUCTURE_READ_BIT_KHR});
            plan_.structures.push_back(e.builtTopLevel);
            write(d.binding, VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, plan_.structures.size() - 1, false, true);
            return true;
        }
        // Null for a setBytes block, whose `buffer` is empty, and for a buffer of another class.
        // Such a binding may be read, and then adds no buffer use; it may not be written.
        TrackedBuffer* t = dynamic_cast<TrackedBuffer*>(e.buffer.get());
        if (d.written) {
            if (!t)
                return refuse(std::string(", which it may write, and what is bound there is ") +
                              (e.isBytes ? "setBytes's block" : "a buffer that never changes") +
                              "; a kernel writes only a storage buffer (ComputeDevice::createStorageBuffer)");
            if (in_.sets->buffersWritten.count(e.buffer.get()) == 0)
                return refuse(", which it may write, and the pass did not declare buffer '" + t->name +
                              "' in buffersWritten");
            plan_.bufferUses.push_back({t, kCompute, kStorageReadWrite});
            // One entry per written binding: a buffer bound in two written slots appears twice
            // here and in bufferUses.
            plan_.written.push_back(t);
        } else if (t) {
            // A read needs no declaration by the pass; only writes are held against
            // buffersWritten.
            plan_.bufferUses.push_back({t, kCompute, VK_ACCESS_2_SHADER_STORAGE_READ_BIT});
        }
        plan_.bufferInfos.push_back({e.vkBuffer, e.offset, e.size});
        write(d.binding, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, plan_.bufferInfos.size() - 1, false, false);
        return true;
    }

    bool checkPicture(const KernelBinding& d, uint32_t index) {
        const PictureBinding& e = (*in_.textures)[index];
        Picture* p = e.picture;
        if (!p)
            return refuse(" and nothing is bound there; the dispatch was refused");
        const bool w = d.kind == kWritableTextureKind;
        return e.level >= 0 ? checkLevel(d, e, *p, w) : checkWhole(d, e, *p, w);
    }

    // The two flags belong to the kernel, not to a binding, so one access without a format makes
    // the test apply to every picture the kernel may write. Either missing ability refuses the
    // dispatch. writeFirst only picks the message when both are missing: the write for a level,
    // the read for a whole picture.
    bool formatChecks(const Picture& p, bool writeFirst) {
        const bool cannotWrite = kernel_.writesWithoutFormat && !queries_.canWriteWithoutFormat(p.vkFormat);
        const bool cannotRead = kernel_.readsWithoutFormat && !queries_.canReadWithoutFormat(p.vkFormat);
        const auto refuseWrite = [&] {
            return refuse(", which it writes, and these graphics cannot write '" + p.name +
                          "' in a kernel without its format named");
        };
        const auto refuseRead = [&] {
            return refuse(", which it reads and writes, and these graphics cannot read '" + p.name +
                          "' in a kernel without its format named");
        };
        if (writeFirst && cannotWrite)
            return refuseWrite();
        if (cannotRead)
            return refuseRead();
        if (cannotWrite)
            return refuseWrite();
        return true;
    }

    bool checkLevel(const KernelBinding& d, const PictureBinding& e, Picture& p, bool w) {
        const uint32_t level = static_cast<uint32_t>(e.level);
        if (e.writable != w)
            return refuse(w ? ", a picture it may write, bound with setTextureLevel; bind it with "
                              "setWritableTextureLevel"
                            : ", a picture it only reads, bound with setWritableTextureLevel; bind it with "
                              "setTextureLevel");
        if (d.volume)
            return refuse(", a volume (texture3d), and one level of '" + p.name + "' is a flat picture");
        if (plan_.wholeBound.count(&p) != 0)
            return refuse(", and '" + p.name +
                          "' is bound to it whole as well as by its levels; bind it one way in a dispatch");
        std::map<uint32_t, bool>& levels = plan_.levelsBound[&p];
        // The lookup above adds an empty map for a picture not seen before, so empty means that
        // this is its first level in the dispatch. The entry cannot stay empty in a plan that
        // passes: each way out below either refuses or records a level.
        const bool first = levels.empty();
        const auto seen = levels.find(level);
        // The same level may be bound twice in the same way. Reading level 0 and writing level 1
        // passes; reading level 0 and writing level 0 is refused.
        if (seen != levels.end() && seen->second != w)
            return refuse(", and level " + std::to_string(level) + " of '" + p.name +
                          "' is bound to it both to read and to write; a dispatch reads one level and writes "
                          "another");
        // This holds for a level that is only read as well, because the picture's single use below
        // carries write access whichever way this level is bound.
        if (in_.sets->targetsWritten.count(&p) == 0)
            return refuse(", one level of '" + p.name +
                          "', and the pass did not declare it in targetsWritten, as a pass that binds a target's "
                          "levels must (its levels are written)");
        if (w && !formatChecks(p, true))
            return false;
        const VkImageView view = queries_.levelView(p, level);
        if (view == VK_NULL_HANDLE)
            return refuse(", level " + std::to_string(level) + " of '" + p.name + "', which has " +
                          std::to_string(p.levels) +
                          " level(s) (or is a volume or a picture of layers, whose levels are not bound one at a "
                          "time)");
        // Later levels of the same picture add no second use; this one already puts the picture in
        // the general layout with both kinds of access.
        if (first)
            plan_.pictureUses.push_back({&p, VK_IMAGE_LAYOUT_GENERAL, kCompute, kLevelsAccess});
        levels[level] = w;
        // A level that is only read is sampled in the general layout too, since a descriptor must
        // name the layout the image is in at the dispatch, and the use above sets that for the
        // picture.
        plan_.imageInfos.push_back({VK_NULL_HANDLE, view, VK_IMAGE_LAYOUT_GENERAL});
        write(d.binding, w ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,
              plan_.imageInfos.size() - 1, true, false);
        return true;
    }

    // Both single pictures and array elements that sample a picture of several levels by
    // coordinates and through a sampler.
    static bool sampledBothWays(const KernelBinding& d, const Picture& p) {
        // With one level there is nothing to choose between. With two or more, coordinates need
        // p.view and the sampler needs levelsView, and a descriptor holds just one view.
        return p.levels >= 2 && d.readsByCoordinates && d.samples;
    }

    // Adds the image info of a picture read whole. Reads by coordinates take p.view; others take
    // the view of the levels where there is one. A target is named in the read-only layout that
    // its caller's picture use asks for, while an uploaded texture gets no use and so is named in
    // the layout it is tracked in now.
    void appendRead(const KernelBinding& d, const Picture& p) {
        const VkImageView view =
            d.readsByCoordinates || p.levelsView == VK_NULL_HANDLE ? p.view : p.levelsView;
        const VkImageLayout layout =
            p.target ? VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL : static_cast<VkImageLayout>(p.tracking.layout);
        plan_.imageInfos.push_back({VK_NULL_HANDLE, view, layout});
    }

    bool checkWhole(const KernelBinding& d, const PictureBinding& e, Picture& p, bool w) {
        // Whole and by-level bindings ask for different layouts when the whole picture is read, so
        // the two are kept apart for every picture. checkLevel makes the same test from the other
        // side.
        if (plan_.levelsBound.count(&p) != 0)
            return refuse(", and '" + p.name +
                          "' is bound to it by its levels as well as whole; bind it one way in a dispatch");
        if (d.volume != isVolume(p))
            return refuse(d.volume ? ", a volume (texture3d), and '" + p.name + "' is a flat picture"
                                   : ", a flat picture, and '" + p.name +
                                         "' is a volume (Resources, TextureDescription::depth)");
        if (e.writable != w)
            return refuse(w ? ", a picture it may write, bound with setTexture; bind it with setWritableTexture"
                            : ", a picture it only reads, bound with setWritableTexture; bind it with setTexture");
        // One picture may fill several slots of a dispatch as long as all of them read it or all
        // of them write it.
        const auto seen = plan_.wholeBound.find(&p);
        if (seen != plan_.wholeBound.end() && seen->second != w)
            return refuse(", and '" + p.name +
                          "' is bound to it both to read and to write; a kernel reads and writes one picture "
                          "through one RWTexture2D");
        plan_.wholeBound[&p] = w;
        if (w) {
            if (in_.sets->targetsWritten.count(&p) == 0)
                return refuse(", which it may write, and the pass did not declare '" + p.name + "' in targetsWritten");
            if (!formatChecks(p, false))
                return false;
            // Read access goes with the write because a kernel may also read the picture through
            // this same storage binding.
            plan_.pictureUses.push_back({&p, VK_IMAGE_LAYOUT_GENERAL, kCompute, kStorageReadWrite});
            plan_.imageInfos.push_back({VK_NULL_HANDLE, p.view, VK_IMAGE_LAYOUT_GENERAL});
            write(d.binding, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, plan_.imageInfos.size() - 1, true, false);
            return true;
        }
        // Uploaded textures skip this block: they need no declaration and add no picture use.
        if (p.target) {
            // A target declared as written may also be read without being listed in the reads.
            if (in_.sets->targetsRead.count(&p) == 0 && in_.sets->targetsWritten.count(&p) == 0)
                return refuse(", and the pass did not declare target '" + p.name + "' in reads");
            if (!p.sampled)
                return refuse(", and '" + p.name + "' was made never to be read by a shader");
            plan_.pictureUses.push_back(
                {&p, VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL, kCompute, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT});
        }
        if (sampledBothWays(d, p))
            return refuse(", and samples '" + p.name +
                          "' both by pixel coordinates, which Vulkan allows on one level alone, and through a "
                          "sampler of its levels; sample it one way");
        appendRead(d, p);
        write(d.binding, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, plan_.imageInfos.size() - 1, true, false);
        return true;
    }

    bool checkArray(const KernelBinding& d, uint32_t index) {
        // The elements' infos lie next to each other from here, so one write covers the array.
        // With 5 infos already present, an array of 4 at texture slot 2 takes slots 2 to 5 and
        // infos 5 to 8, written as first 5, count 4. Anything pushed to imageInfos between two
        // elements would break this.
        const uint64_t first = plan_.imageInfos.size();
        for (uint32_t i = 0; i < d.count; ++i) {
            const uint32_t slot = index + i;
            const PictureBinding& e = (*in_.textures)[slot];
            // A lambda, so that the text is built only when an element is refused.
            const auto element = [&] {
                return ", an array whose element " + std::to_string(i) + " is [[texture(" + std::to_string(slot) +
                       ")]],";
            };
            Picture* p = e.picture;
            if (!p)
                return refuse(element() + " and nothing is bound there; every element of a kernel's array is bound");
            if (e.writable || e.level >= 0)
                return refuse(element() + " and '" + p->name + "' is bound there " +
                              (e.writable ? "to be written" : "by one of its levels") +
                              "; an array's elements are pictures read whole, bound with setTexture");
            if (isVolume(*p))
                return refuse(element() + " and '" + p->name + "' is a volume; an array holds flat pictures");
            const auto seen = plan_.wholeBound.find(p);
            // A picture may repeat among the elements or be read whole elsewhere. A binding by
            // level is turned away even if it only reads, because it puts the picture in the
            // general layout while the array reads it in the read-only one.
            if ((seen != plan_.wholeBound.end() && seen->second) || plan_.levelsBound.count(p) != 0)
                return refuse(element() + " and '" + p->name + "' is written in the same dispatch");
            // Recorded as read, so that a later binding that writes this picture, whole or by a
            // level, is refused in its turn.
            plan_.wholeBound[p] = false;
            if (p->target) {
                if (in_.sets->targetsRead.count(p) == 0 && in_.sets->targetsWritten.count(p) == 0)
                    return refuse(element() + " and the pass did not declare target '" + p->name + "' in reads");
                if (!p->sampled)
                    return refuse(element() + " and '" + p->name + "' was made never to be read by a shader");
                plan_.pictureUses.push_back(
                    {p, VK_IMAGE_LAYOUT_READ_ONLY_OPTIMAL, kCompute, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT});
            }
            if (sampledBothWays(d, *p))
                return refuse(element() + " and samples '" + p->name +
                              "' both by pixel coordinates, which Vulkan allows on one level alone, and through a "
                              "sampler of its levels; sample it one way");
            appendRead(d, *p);
        }
        write(d.binding, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, first, true, false, d.count);
        return true;
    }

    // References, not copies: the inputs, the kernel and the plan must outlive the planner, as
    // they do in planDispatch, where it lives for a single expression.
    const DispatchInputs& in_;
    const VulkanComputePipeline& kernel_;
    PictureQueries& queries_;
    DispatchPlan& plan_;
    // Null until the walk reaches its first binding. refuse reads through it, so it may be called
    // only from the checks that run starts.
    const KernelBinding* current_ = nullptr; // the binding being checked
    uint32_t currentIndex_ = 0;
};

} // namespace

// Every list and map has to be emptied before a plan is used again. A wholeBound or levelsBound
// entry left from the last dispatch would count as a binding of this one and could refuse a valid
// kernel.
void DispatchPlan::clear() {
    refusal.clear();
    barrierText.clear();
    bufferInfos.clear();
    imageInfos.clear();
    structures.clear();
    pendingWrites.clear();
    pictureUses.clear();
    bufferUses.clear();
    written.clear();
    wholeBound.clear();
    levelsBound.clear();
}

// On false, plan.refusal says why, and the lists hold only what was gathered before the refusal,
// so they do not describe a whole dispatch. On true the refusal is empty.
bool planDispatch(const DispatchInputs& inputs, PictureQueries& queries, DispatchPlan& plan) {
    return Planner(inputs, queries, plan).run();
}

} // namespace orv::vulkan::detail
