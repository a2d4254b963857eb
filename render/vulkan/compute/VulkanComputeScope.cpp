/*
 * Turns a pass's kernel calls into Vulkan commands. Set calls only fill the slot tables, which
 * stay filled from one dispatch to the next. A dispatch call tests the pipeline and its counts,
 * has `prepareDispatch` plan the bindings and record barriers, descriptor set and pipeline, then
 * pushes the grid, records the dispatch and notes the written buffers. What the commands refer to
 * is handed to the frame recorder to keep alive, and `finish` hands it the descriptor pools.
 * `recordComputePass` wraps all this in a debug label.
 */
#include "render/vulkan/compute/VulkanComputeScope.h"

#include "render/Buffer.h"
#include "render/RenderTarget.h"
#include "render/TextureReadView.h"
#include "render/vulkan/compute/ComputeShared.h"
#include "render/vulkan/compute/DispatchGrid.h"
#include "render/vulkan/compute/KernelPools.h"
#include "render/vulkan/compute/VulkanComputePipeline.h"
#include "render/vulkan/compute/VulkanStorageBuffer.h"
#include "render/vulkan/context/VulkanContext.h"
#include "render/vulkan/driver/VulkanDispatch.h"
#include "render/vulkan/driver/VulkanResults.h"
#include "render/vulkan/frames/FrameRecorder.h"
#include "render/vulkan/memory/BufferAccess.h"
#include "render/vulkan/pictures/PictureAccess.h"
#include "render/vulkan/pictures/PictureOwner.h"
#include "render/vulkan/pictures/VulkanReadView.h"

namespace orv::vulkan::detail {

namespace {

// The limit is inclusive: a block of 4,096 bytes is taken and one of 4,097 is refused by
// `setBytes`.
constexpr uint64_t kMaxBytesBlock = 4096;

// Messages spell a slot as the Metal shading language does, so index 3 reads `[[buffer(3)]]` and
// can be searched for in a kernel's source.
std::string bufferSlot(uint32_t index) { return "[[buffer(" + std::to_string(index) + ")]]"; }
std::string textureSlot(uint32_t index) { return "[[texture(" + std::to_string(index) + ")]]"; }

std::string three(uint32_t x, uint32_t y, uint32_t z) {
    return std::to_string(x) + " by " + std::to_string(y) + " by " + std::to_string(z);
}

// The pictures of the description's targets of this back end.
std::set<Picture*> picturesOf(const std::vector<orv::RenderTarget*>& targets) {
    // Null entries and targets for which `pictureOf` finds no picture are skipped without a
    // report. Being a set, it holds a picture once however often its target is listed.
    std::set<Picture*> pictures;
    for (orv::RenderTarget* target : targets) {
        if (!target)
            continue;
        if (Picture* picture = pictureOf(*target))
            pictures.insert(picture);
    }
    return pictures;
}

} // namespace

// `context_` is read through `shared_`, not the parameter, which has been moved from by then. This
// relies on `shared_` being declared before `context_` in the class. The description is kept by
// address, so it must outlive the scope.
VulkanComputeScope::VulkanComputeScope(std::shared_ptr<ComputeShared> shared, FrameRecorder& recorder,
                                       VkCommandBuffer commands, const ComputePassDescription& description)
    : shared_(std::move(shared)), context_(shared_->context), recorder_(&recorder), commands_(commands),
      description_(&description) {
    sets_.buffersWritten.insert(description.buffersWritten.begin(), description.buffersWritten.end());
    sets_.targetsWritten = picturesOf(description.targetsWritten);
    sets_.targetsRead = picturesOf(description.reads);
}

// A scope that is left early still hands its pools to the frame. After an explicit `finish` the
// list is empty and this does nothing.
VulkanComputeScope::~VulkanComputeScope() { finish(); }

// The whole text is the key for repeats. The same bad bind made in a loop reports once, while the
// same mistake at another index makes another text and reports again.
void VulkanComputeScope::refuse(const std::string& text) {
    if (!reported_.insert(text).second)
        return;
    reportError(*context_, "Compute pass '" + description_->name + "': " + text + ".  This is a fault in the program.");
}

// Guards the table access that follows in each bind call, so it must come first. With 8 slots,
// index 7 passes and index 8 is refused.
bool VulkanComputeScope::checkIndex(uint32_t index, uint32_t slots, const char* word) {
    if (index < slots)
        return true;
    refuse(std::string("a ") + word + " was bound at index " + std::to_string(index) + ", past the " +
           std::to_string(slots) + " a kernel has here (VulkanComputeBindings)");
    return false;
}

// ---- bindings

void VulkanComputeScope::setPipeline(const std::shared_ptr<ComputePipeline>& pipeline) {
    // Null clears the pipeline without a report; only a later dispatch complains.
    if (!pipeline) {
        pipeline_.reset();
        return;
    }
    // The cast gives null for another back end's pipeline, and the kernel set before is dropped
    // with it. A later dispatch is then refused by `checkPipeline` instead of running the old
    // kernel with the new bindings.
    pipeline_ = std::dynamic_pointer_cast<VulkanComputePipeline>(pipeline);
    if (!pipeline_)
        refuse("a kernel's pipeline this Vulkan device did not make was set; its dispatches are refused");
}

// Returns true only when a buffer now sits in the slot, which tells `setBufferAt` whether there is
// something to narrow. Null empties the slot and also gives false.
bool VulkanComputeScope::bindBuffer(const std::shared_ptr<orv::Buffer>& buffer, uint32_t index) {
    if (!checkIndex(index, kKernelBuffers, "buffer"))
        return false;
    BufferBinding& entry = buffers_[index];
    if (!buffer) {
        entry = {};
        return false;
    }
    BufferAccess* access = bufferAccessOf(buffer.get());
    if (!access) {
        refuse("a buffer this Vulkan device did not make was bound at " + bufferSlot(index));
        return false;
    }
    // The fifth field is false here and true for a `setBytes` block. The binding covers the
    // buffer's whole range; `setBufferAt` narrows it afterwards.
    entry = {buffer,  access->vkBuffer(),      access->offset(), access->size(),
             false,   access->builtTopLevel(), access->topLevel()};
    // The slot may be bound anew before the graphics run, so the frame needs its own hold on the
    // buffer.
    recorder_->keepAlive(buffer);
    return true;
}

void VulkanComputeScope::setBuffer(const std::shared_ptr<orv::Buffer>& buffer, uint32_t index) {
    bindBuffer(buffer, index);
}

// Narrows only a buffer this call bound: a refused buffer leaves the slot's old binding whole.
void VulkanComputeScope::setBufferAt(const std::shared_ptr<orv::Buffer>& buffer, uint64_t offset, uint32_t index) {
    if (!bindBuffer(buffer, index) || offset == 0)
        return;
    BufferBinding& entry = buffers_[index];
    if (entry.vkBuffer == VK_NULL_HANDLE)
        return;
    // The alignment is a divisor below, so a zero is replaced by 1, which accepts any offset.
    uint64_t align = context_->properties.limits.minStorageBufferOffsetAlignment;
    if (align == 0)
        align = 1;
    // The sum is tested because the buffer may itself start inside a larger `VkBuffer`. With an
    // alignment of 64, a buffer at 32 bound 32 bytes in lands at 64 and is accepted, though 32
    // alone is no multiple. An offset equal to the size is refused, since no bytes would be left.
    // A buffer with a top-level structure can't be narrowed.
    if (!entry.topLevel && offset < entry.size && (entry.offset + offset) % align == 0) {
        // Offset and size move together so that the end of the range stays put: offset 256 and
        // size 1,024, bound 256 bytes in, become 512 and 768.
        entry.offset += offset;
        entry.size -= offset;
        return;
    }
    // `bindBuffer` has already put the whole buffer here. Emptying the slot keeps the kernel from
    // reading from the wrong start.
    entry = {};
    refuse("a buffer was bound at " + bufferSlot(index) + " " + std::to_string(offset) +
           " bytes in, which is past its end or not a multiple of these graphics' storage buffer alignment (" +
           std::to_string(align) + " bytes); it is not bound");
}

void VulkanComputeScope::setBytes(const void* bytes, uint64_t length, uint32_t index) {
    if (!checkIndex(index, kKernelBuffers, "buffer"))
        return;
    BufferBinding& entry = buffers_[index];
    // Unlike a foreign buffer, a bad block empties the slot, so the dispatch can't go on with the
    // bytes of an earlier call.
    if (!bytes || length == 0 || length > kMaxBytesBlock) {
        entry = {};
        refuse("setBytes at " + bufferSlot(index) + " was given " + std::to_string(length) +
               " bytes; the Metal framework takes 1 to 4,096 this way, and so does this backend (a larger block "
               "goes in a buffer)");
        return;
    }
    VkBuffer buffer = VK_NULL_HANDLE;
    uint64_t offset = 0;
    // The bytes go into the frame's own memory while the call runs, and the binding points there
    // through `buffer` and `offset`.
    if (!recorder_->uploadBytes(bytes, length, buffer, offset)) {
        entry = {};
        refuse("the frame's uniform memory could not be had for setBytes");
        return;
    }
    // There is no buffer object to own, so the first field is null and nothing is handed to
    // `keepAlive`.
    entry = {nullptr, buffer, offset, length, true, VK_NULL_HANDLE, nullptr};
}

void VulkanComputeScope::setTexture(const orv::TextureReadView& view, uint32_t index) {
    if (!checkIndex(index, kKernelTextures, "texture"))
        return;
    const auto* ours = dynamic_cast<const VulkanReadView*>(&view);
    // A refused picture leaves the slot as it was, as `setWritableTexture` and `bindLevel` do too.
    if (!ours) {
        refuse("a picture this Vulkan device did not make was bound at " + textureSlot(index));
        return;
    }
    // -1 stands where `bindLevel` puts a level number: no single level was chosen. The flag before
    // it tells reading from writing.
    textures_[index] = {ours->picture, false, -1};
    recorder_->keepAlive(viewedPictureOf(view));
}

void VulkanComputeScope::setWritableTexture(orv::RenderTarget& target, uint32_t index) {
    if (!checkIndex(index, kKernelTextures, "texture"))
        return;
    Picture* picture = pictureOf(target);
    if (!picture) {
        refuse("a target this Vulkan device did not make was bound for writing at " + textureSlot(index));
        return;
    }
    textures_[index] = {picture, true, -1};
    recorder_->keepAlive(sharedPictureOf(target));
}

void VulkanComputeScope::setTextureLevel(const orv::RenderTarget& target, uint32_t level, uint32_t index) {
    bindLevel(target, level, index, false);
}

void VulkanComputeScope::setWritableTextureLevel(orv::RenderTarget& target, uint32_t level, uint32_t index) {
    bindLevel(target, level, index, true);
}

// Both level calls end here and differ only in `writable`. The const is cast away because
// `pictureOf` and `sharedPictureOf` are called with a plain reference.
void VulkanComputeScope::bindLevel(const orv::RenderTarget& target, uint32_t level, uint32_t index, bool writable) {
    if (!checkIndex(index, kKernelTextures, "texture"))
        return;
    // Binding reads or writes the picture, never the target object itself.
    auto& held = const_cast<orv::RenderTarget&>(target);
    Picture* picture = pictureOf(held);
    if (!picture) {
        refuse("a target this Vulkan device did not make was bound by one of its levels at " + textureSlot(index));
        return;
    }
    // Levels count from 0, so a picture with 5 levels takes 0 to 4. The test also comes before the
    // cast to a signed number, where -1 has a meaning of its own.
    if (level >= picture->levels) {
        refuse("level " + std::to_string(level) + " of '" + picture->name + "', which has " +
               std::to_string(picture->levels) + " level(s), was bound at " + textureSlot(index));
        return;
    }
    textures_[index] = {picture, writable, static_cast<int32_t>(level)};
    recorder_->keepAlive(sharedPictureOf(held));
}

// ---- dispatches

bool VulkanComputeScope::checkPipeline(const char* operation) {
    // Counted before the test, so refused dispatches use up a number too. The first dispatch call
    // of a pass is 1, and the numbers follow the order of the calls.
    ++dispatchCount_;
    if (pipeline_)
        return true;
    refuse(std::string(operation) + " with no kernel's pipeline set");
    return false;
}

void VulkanComputeScope::dispatchThreads(orv::GridSize threads) {
    if (!checkPipeline("dispatchThreads"))
        return;
    // The caller counts threads while Vulkan counts groups, so the kernel's group size and the
    // card's limits go in and the group counts come out, or a reason for refusal.
    const GroupCounts counts = groupsForGrid(threads, pipeline_->groupSize(), shared_->limits.maxGroups);
    if (!counts.ok) {
        refuse("dispatchThreads of '" + pipeline_->name() + "' was refused: " + counts.reason);
        return;
    }
    // An empty grid is no fault: it is dropped without a report, before barriers or a descriptor
    // set are spent on it.
    if (counts.x == 0 || counts.y == 0 || counts.z == 0)
        return;
    if (!prepareDispatch("dispatchThreads", nullptr))
        return;
    // The kernel is given the size in threads that was asked for, not the group counts. Pushing
    // needs the pipeline's layout, so it is done only for kernels that declare push constants.
    if (pipeline_->usesPushConstants)
        pushGrid({threads.width, threads.height, threads.depth, 0});
    vk.CmdDispatch(commands_, counts.x, counts.y, counts.z);
    noteWrites();
}

void VulkanComputeScope::dispatchThreadgroups(orv::GridSize groups) {
    if (!checkPipeline("dispatchThreadgroups"))
        return;
    const uint32_t* most = shared_->limits.maxGroups;
    // Each axis has its own limit. This test comes before the one for zero, so a grid with one
    // axis at 0 and another past its limit is refused, not dropped in silence.
    if (groups.width > most[0] || groups.height > most[1] || groups.depth > most[2]) {
        refuse("dispatchThreadgroups of '" + pipeline_->name() + "' asked for " +
               three(groups.width, groups.height, groups.depth) + " groups, more than these graphics run");
        return;
    }
    if (groups.width == 0 || groups.height == 0 || groups.depth == 0)
        return;
    if (!prepareDispatch("dispatchThreadgroups", nullptr))
        return;
    if (pipeline_->usesPushConstants)
        pushGrid(gridOfGroups(groups, pipeline_->groupSize()));
    vk.CmdDispatch(commands_, groups.width, groups.height, groups.depth);
    noteWrites();
}

void VulkanComputeScope::dispatchThreadgroupsIndirect(const std::shared_ptr<orv::Buffer>& buffer, uint64_t offset) {
    if (!checkPipeline("dispatchThreadgroupsIndirect"))
        return;
    // Casting a null pointer gives null, so a missing buffer is refused here as well.
    auto* storage = dynamic_cast<VulkanStorageBuffer*>(buffer.get());
    if (!storage) {
        refuse("dispatchThreadgroupsIndirect of '" + pipeline_->name() +
               "' was given a buffer that is not a storage buffer (ComputeDevice::createStorageBuffer); the groups "
               "must come from one a kernel wrote");
        return;
    }
    // Three counts take 12 bytes, so a 16-byte buffer can hold them at offset 0 or 4; at 8 they
    // would run to byte 20.
    if (!indirectCountsInside(offset, storage->length())) {
        refuse("dispatchThreadgroupsIndirect of '" + pipeline_->name() + "' read its groups at byte " +
               std::to_string(offset) + " of a buffer of " + std::to_string(storage->length()) +
               " bytes; three 32-bit counts must lie whole inside it, at a multiple of 4");
        return;
    }
    recorder_->keepAlive(buffer);
    // The count buffer goes into the plan with the bound ones, as this dispatch reads it too.
    if (!prepareDispatch("dispatchThreadgroupsIndirect", storage))
        return;
    // The counts are in graphics memory and unknown while recording, so each axis gets a marker
    // value in place of a size.
    if (pipeline_->usesPushConstants)
        pushGrid({kGridOnTheGraphics, kGridOnTheGraphics, kGridOnTheGraphics, 0});
    // The offset can be used as it is because a storage buffer starts at byte 0 of its own
    // `VkBuffer`.
    vk.CmdDispatchIndirect(commands_, storage->vkBuffer(), offset);
    noteWrites();
}

void VulkanComputeScope::pushGrid(const std::array<uint32_t, 4>& grid) {
    vk.CmdPushConstants(commands_, pipeline_->layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, kKernelGridBytes, grid.data());
}

// Called after the dispatch is recorded, so a refused one adds nothing. The set belongs to the
// context and outlives the pass, hence its mutex; a dispatch that writes no tracked buffer skips
// the lock.
void VulkanComputeScope::noteWrites() {
    if (plan_.written.empty())
        return;
    std::lock_guard lock(context_->trackedBuffersMutex);
    context_->trackedBuffers.insert(plan_.written.begin(), plan_.written.end());
}

// ---- the dispatch's bindings, barriers and descriptor set

bool VulkanComputeScope::prepareDispatch(const char* operation, VulkanStorageBuffer* indirect) {
    DispatchInputs inputs;
    inputs.kernel = pipeline_.get();
    inputs.buffers = &buffers_;
    inputs.textures = &textures_;
    inputs.sets = &sets_;
    inputs.indirect = indirect;
    inputs.operation = operation;
    inputs.dispatchNumber = dispatchCount_;
    inputs.passName = &description_->name;
    // The scope passes itself as the `PictureQueries`, through which the planner can ask about
    // formats and level views. The plan is a member, and its lists must stay unchanged until the
    // descriptor writes below are done.
    if (!planDispatch(inputs, *this, plan_)) {
        refuse(plan_.refusal);
        return false;
    }
    recorder_->declareUse(commands_, plan_.pictureUses, plan_.bufferUses, plan_.barrierText);

    // A kernel with nothing to bind takes no set and leaves the pools alone.
    if (!plan_.pendingWrites.empty()) {
        VkDescriptorSet set = VK_NULL_HANDLE;
        if (!allocateSet(set)) {
            refuse("its resources could not be given to the graphics (descriptor pools exhausted)");
            return false;
        }
        writes_.clear();
        structureWrites_.clear();
        // Room is taken for all structures up front because `pNext` below holds the address of an
        // element. If the vector grew while being filled, the earlier addresses would dangle.
        structureWrites_.reserve(plan_.structures.size());
        // `first` indexes one of three lists in the plan, chosen by the kind of resource. A buffer
        // write with `first` 2 and `count` 1 reads `bufferInfos[2]` alone.
        for (const PendingWrite& pending : plan_.pendingWrites) {
            VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
            write.dstSet = set;
            write.dstBinding = pending.binding;
            write.dstArrayElement = 0;
            write.descriptorCount = pending.count;
            write.descriptorType = pending.type;
            if (pending.isImage) {
                write.pImageInfo = &plan_.imageInfos[pending.first];
            } else if (pending.isStructure) {
                VkWriteDescriptorSetAccelerationStructureKHR structure{
                    VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET_ACCELERATION_STRUCTURE_KHR};
                structure.accelerationStructureCount = 1;
                structure.pAccelerationStructures = &plan_.structures[pending.first];
                structureWrites_.push_back(structure);
                // Vulkan takes acceleration structures through the `pNext` chain, not through the
                // image or buffer pointers.
                write.pNext = &structureWrites_.back();
            } else {
                write.pBufferInfo = &plan_.bufferInfos[pending.first];
            }
            writes_.push_back(write);
        }
        // The set is filled before it is bound, and it is new for each dispatch, so sets that
        // earlier dispatches still use are not touched.
        vk.UpdateDescriptorSets(context_->device, static_cast<uint32_t>(writes_.size()), writes_.data(), 0, nullptr);
        vk.CmdBindDescriptorSets(commands_, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_->layout, 0, 1, &set, 0,
                                 nullptr);
    }
    vk.CmdBindPipeline(commands_, VK_PIPELINE_BIND_POINT_COMPUTE, pipeline_->pipeline);
    recorder_->keepAlive(pipeline_);
    return true;
}

// From the last pool taken; a full or fragmented pool makes the scope take one more, and only a
// second refusal in a row gives up.
bool VulkanComputeScope::allocateSet(VkDescriptorSet& set) {
    // The first pool is taken when a set is first needed, so a pass that binds nothing takes none.
    if (poolsTaken_.empty()) {
        const VkDescriptorPool pool = takeKernelPool(*shared_);
        if (pool == VK_NULL_HANDLE)
            return false;
        poolsTaken_.push_back(pool);
    }
    VkDescriptorSetAllocateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    info.descriptorPool = poolsTaken_.back();
    info.descriptorSetCount = 1;
    info.pSetLayouts = &pipeline_->setLayout;
    set = VK_NULL_HANDLE;
    VkResult result = vk.AllocateDescriptorSets(context_->device, &info, &set);
    const auto full = [](VkResult r) { return r == VK_ERROR_OUT_OF_POOL_MEMORY || r == VK_ERROR_FRAGMENTED_POOL; };
    // Only these two results mean that another pool can help. Other errors go to `checkResult`
    // below.
    if (full(result)) {
        const VkDescriptorPool pool = takeKernelPool(*shared_);
        if (pool == VK_NULL_HANDLE)
            return false;
        // Listed before the retry, so that `finish` hands the pool back even if the retry fails.
        poolsTaken_.push_back(pool);
        info.descriptorPool = pool;
        set = VK_NULL_HANDLE;
        result = vk.AllocateDescriptorSets(context_->device, &info, &set);
        if (full(result))
            return false;
    }
    if (result != VK_SUCCESS) {
        context_->checkResult(result, "Taking a descriptor set for a kernel");
        return false;
    }
    return set != VK_NULL_HANDLE;
}

void VulkanComputeScope::finish() {
    // Sets are not freed one by one; a pool goes back whole. The graphics may read its sets until
    // the frame is done, so the return is put off till then. The closure holds `shared` itself,
    // since the scope is gone by that time.
    for (VkDescriptorPool pool : poolsTaken_)
        recorder_->whenDone([shared = shared_, pool] { giveKernelPoolBack(*shared, pool); });
    poolsTaken_.clear();
}

// ---- what the graphics answer

uint64_t VulkanComputeScope::formatFeatures(uint32_t vkFormat) {
    // The bits for access without a format exist only in the 64-bit flags of
    // `VkFormatProperties3`, which has to be chained to the query to be filled.
    VkFormatProperties3 features{VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_3};
    VkFormatProperties2 properties{VK_STRUCTURE_TYPE_FORMAT_PROPERTIES_2};
    properties.pNext = &features;
    vk.GetPhysicalDeviceFormatProperties2(context_->physicalDevice, static_cast<VkFormat>(vkFormat), &properties);
    return features.optimalTilingFeatures;
}

bool VulkanComputeScope::canReadWithoutFormat(uint32_t vkFormat) {
    return (formatFeatures(vkFormat) & VK_FORMAT_FEATURE_2_STORAGE_READ_WITHOUT_FORMAT_BIT) != 0;
}

bool VulkanComputeScope::canWriteWithoutFormat(uint32_t vkFormat) {
    return (formatFeatures(vkFormat) & VK_FORMAT_FEATURE_2_STORAGE_WRITE_WITHOUT_FORMAT_BIT) != 0;
}

VkImageView VulkanComputeScope::levelView(Picture& picture, uint32_t level) { return picture.levelView(level); }

// ---- the pass

bool recordComputePass(const std::shared_ptr<ComputeShared>& shared, const ComputePassDescription& description,
                       const std::function<void(ComputeScope&)>& replay, VkCommandBuffer commands,
                       FrameRecorder& recorder) {
    VulkanContext& context = *shared->context;
    // The label functions may be null, so each is tested before its call.
    if (context.beginLabel) {
        VkDebugUtilsLabelEXT label{VK_STRUCTURE_TYPE_DEBUG_UTILS_LABEL_EXT};
        label.pLabelName = description.name.c_str();
        context.beginLabel(commands, &label);
    }
    {
        // The inner block destroys the scope before the label is closed, so whatever it records
        // falls under the pass's name.
        VulkanComputeScope scope(shared, recorder, commands, description);
        if (replay)
            replay(scope);
        // An empty `replay` still gets here: the pass is then a label with nothing in it.
        scope.finish();
        // The hand-backs hold it too; this keeps it until the frame has let go of everything.
        recorder.keepAlive(shared);
    }
    if (context.endLabel)
        context.endLabel(commands);
    return true;
}

} // namespace orv::vulkan::detail
