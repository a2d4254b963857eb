// The kernel-pass scope the door hands a scene. Like the render-pass scope it records each call as
// a closure and hands the list over on release, here to the compute device, which replays it on a
// live compute scope when the frame records. It also translates: a portable kernel becomes its
// compute pipeline, a ray structure or a traced scene becomes buffer binds, and a dispatch by groups
// is checked against the kernel's group, which on Vulkan is fixed in its SPIR-V. What it cannot
// translate it refuses, once per text per pass, naming the pass.

#include "render/Buffer.h"
#include "render/KernelPipeline.h"
#include "render/RayStructure.h"
#include "render/RenderTarget.h"
#include "render/TextureReadView.h"
#include "render/TracedScene.h"
#include "render/vulkan/device/ComputeDevice.h"
#include "render/vulkan/device/ComputePipeline.h"
#include "render/vulkan/device/ComputeScope.h"
#include "render/vulkan/device/TracedSides.h"
#include "render/vulkan/door/DoorState.h"
#include "render/vulkan/door/VulkanKernel.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/pictures/PictureAccess.h"
#include "render/vulkan/pictures/PictureOwner.h"

#include <functional>
#include <set>
#include <string>
#include <utility>

namespace orv::vulkan {
namespace {

using detail::DoorState;
using detail::SharedBytes;

using Call = std::function<void(ComputeScope&)>;

// A target given by reference: its address and a hold on its picture (empty for another back end's).
template <typename Target>
struct HeldTarget {
    Target* target;
    std::shared_ptr<detail::PictureOwner> owner;
};

HeldTarget<orv::RenderTarget> hold(orv::RenderTarget& target) {
    return {&target, detail::sharedPictureOf(target)};
}

HeldTarget<const orv::RenderTarget> holdConst(const orv::RenderTarget& target) {
    return {&target, detail::sharedPictureOf(const_cast<orv::RenderTarget&>(target))};
}

std::string groupText(const orv::GridSize& asked, const orv::GridSize& kernel) {
    auto three = [](const orv::GridSize& g) {
        return std::to_string(g.width) + " by " + std::to_string(g.height) + " by " + std::to_string(g.depth);
    };
    return "a dispatch by groups of " + three(asked) + " was asked of a kernel whose group is " + three(kernel) +
           " on Vulkan (fixed in its SPIR-V), so it is not made.  Size the group by the kernel's "
           "threadExecutionWidth and maxThreadsPerGroup, which are that group.";
}

class RecordedKernelScope final : public orv::KernelScope {
public:
    RecordedKernelScope(DoorState& door, ComputePassDescription description)
        : door_(&door), description_(std::move(description)) {}

    // Hands the pass over unconditionally: an empty pass, or one whose every call was refused,
    // reaches the compute device like any other.
    ~RecordedKernelScope() override {
        std::function<void(ComputeScope&)> replay = [calls = std::move(calls_)](ComputeScope& live) {
            for (const Call& call : calls)
                call(live);
        };
        door_->compute->addPass(*door_->frame, std::move(description_), std::move(replay));
        door_->scopeOpen = false;
    }

    void setPipeline(const std::shared_ptr<orv::KernelPipeline>& kernel) override {
        std::shared_ptr<ComputePipeline> pipeline = detail::computePipelineOf(kernel.get());
        if (!pipeline) {
            refuse("a kernel this Vulkan device did not make (or none) was set, so the kernel pass's dispatches are "
                   "not made.  This is a fault in the program.");
            kernelGroup_ = {};
            // The live scope is left without a kernel and refuses the dispatches that follow.
            add([](ComputeScope& s) { s.setPipeline(nullptr); });
            return;
        }
        kernelGroup_ = pipeline->groupSize();
        add([pipeline](ComputeScope& s) { s.setPipeline(pipeline); });
    }
    void setBuffer(const std::shared_ptr<orv::Buffer>& buffer, uint32_t index) override {
        add([buffer, index](ComputeScope& s) { s.setBuffer(buffer, index); });
    }
    void setBufferAt(const std::shared_ptr<orv::Buffer>& buffer, uint64_t offset, uint32_t index) override {
        add([buffer, offset, index](ComputeScope& s) { s.setBufferAt(buffer, offset, index); });
    }
    void setBytes(const void* bytes, uint64_t length, uint32_t index) override {
        add([block = SharedBytes(bytes, length), index](ComputeScope& s) {
            s.setBytes(block.data(), block.size(), index);
        });
    }
    void setTexture(const orv::TextureReadView& view, uint32_t index) override {
        add([view = &view, owner = detail::viewedPictureOf(view), index](ComputeScope& s) {
            s.setTexture(*view, index);
        });
    }
    void setWritableTexture(orv::RenderTarget& target, uint32_t index) override {
        add([held = hold(target), index](ComputeScope& s) { s.setWritableTexture(*held.target, index); });
    }
    void setTextureLevel(const orv::RenderTarget& target, uint32_t level, uint32_t index) override {
        add([held = holdConst(target), level, index](ComputeScope& s) {
            s.setTextureLevel(*held.target, level, index);
        });
    }
    void setWritableTextureLevel(orv::RenderTarget& target, uint32_t level, uint32_t index) override {
        add([held = hold(target), level, index](ComputeScope& s) {
            s.setWritableTextureLevel(*held.target, level, index);
        });
    }
    // The group is the kernel's own on Vulkan; what the caller names is not read.
    void dispatchThreads(orv::GridSize threads, orv::GridSize) override {
        add([threads](ComputeScope& s) { s.dispatchThreads(threads); });
    }
    void dispatchThreadgroups(orv::GridSize groups, orv::GridSize group) override {
        if (!checkGroup(group))
            return;
        add([groups](ComputeScope& s) { s.dispatchThreadgroups(groups); });
    }
    void dispatchThreadgroupsIndirect(const std::shared_ptr<orv::Buffer>& buffer, uint64_t offset,
                                      orv::GridSize group) override {
        if (!checkGroup(group))
            return;
        add([buffer, offset](ComputeScope& s) { s.dispatchThreadgroupsIndirect(buffer, offset); });
    }
    void setRayStructure(const std::shared_ptr<orv::RayStructure>& structure, uint32_t index) override {
        auto* ours = dynamic_cast<detail::BoundStructure*>(structure.get());
        if (!ours) {
            refuse("a ray structure this Vulkan device did not make (or none) was bound to a kernel, so the kernel "
                   "reads none.");
            return;
        }
        add([structure, buffer = ours->asBuffer(), index](ComputeScope& s) { s.setBuffer(buffer, index); });
    }
    void setTracedScene(const std::shared_ptr<orv::TracedScene>& scene, uint32_t topLevel, uint32_t instances,
                        uint32_t meshes) override {
        auto* ours = dynamic_cast<detail::DoorScene*>(scene.get());
        if (!ours) {
            refuse("a traced scene this Vulkan device did not make (or none) was bound to a kernel, so the kernel "
                   "traces none.");
            return;
        }
        add([scene, buffers = ours->doorBuffers(), topLevel, instances, meshes](ComputeScope& s) {
            s.setBuffer(buffers[0], topLevel);
            s.setBuffer(buffers[1], instances);
            s.setBuffer(buffers[2], meshes);
        });
    }

private:
    void add(Call call) { calls_.push_back(std::move(call)); }

    bool checkGroup(const orv::GridSize& group) {
        if (group == kernelGroup_)
            return true;
        refuse(groupText(group, kernelGroup_));
        return false;
    }

    // The refusal keeps its place among the calls as a closure that replays as nothing.
    void refuse(std::string text) {
        add([text](ComputeScope&) {});
        if (!refused_.insert(text).second)
            return;
        detail::reportError(*door_->context, "In the kernel pass '" + description_.name + "': " + text);
    }

    DoorState* door_;
    ComputePassDescription description_;
    std::vector<Call> calls_;
    orv::GridSize kernelGroup_{}; // 0 by 0 by 0 until a kernel of ours is set
    std::set<std::string> refused_;
};

} // namespace

std::unique_ptr<orv::KernelScope> detail::makeRecordedKernelScope(DoorState& door,
                                                                  ComputePassDescription description) {
    return std::make_unique<RecordedKernelScope>(door, std::move(description));
}

} // namespace orv::vulkan
