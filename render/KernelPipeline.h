#pragma once
// A kernel as effects see it: what `RenderDevice::createKernel` hands out and kernel scopes take.
// Held by std::shared_ptr. The thread group is fixed by the kernel itself, so a dispatch by groups
// names exactly the group these answers describe. Any thread.

#include <cstdint>
#include <string>

namespace orv {

class KernelPipeline {
public:
    virtual ~KernelPipeline() = default;
    // The kernel's name (its entry point).
    virtual const std::string& name() const = 0;
    // The width of the kernel's thread group.
    virtual uint32_t threadExecutionWidth() const = 0;
    // Width times height times depth of that group.
    virtual uint32_t maxThreadsPerGroup() const = 0;
};

} // namespace orv
