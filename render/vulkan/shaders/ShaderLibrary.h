#pragma once
// The shader functions of one Shaders folder, read on first request and held by name for the
// library's life: "<folder>/<name>.spv", twins "<folder>/<name>.<twin>.spv", and built-in modules
// that the program carries compiled in. Nothing is ever dropped or read again, so a file changed
// on disk after its first read stays as it was read. Failures are a sentence in `error` and an
// empty result; a file of the folder that cannot be used is also told in the log ("shader: ...").

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "render/vulkan/shaders/SpirvModule.h"

namespace orv::vulkan::detail {

class ShaderLibrary {
public:
    explicit ShaderLibrary(std::string folder);
    ShaderLibrary(const ShaderLibrary&) = delete;
    ShaderLibrary& operator=(const ShaderLibrary&) = delete;

    // The module of the function `name`, read from its file on first request; a file over 16 MiB
    // (no shader is near that) or one that is not a regular file is refused unread, saying so, and
    // a refusal is told in the log as well. Any thread.
    std::shared_ptr<const SpirvModule> loadFunction(std::string_view name, std::string& error);
    // The twin `twin` of function `name`; empty with an empty error when it has no file it can
    // read. Any thread.
    std::shared_ptr<const SpirvModule> loadTwin(std::string_view name, std::string_view twin,
                                                std::string& error);
    // Holds compiled-in words under `name`; registering the same words again is harmless. Any
    // thread.
    bool addBuiltin(std::string_view name, std::span<const std::byte> bytes, std::string& error);
    // The name is held or its file opens as a regular file; the file is not read. Any thread.
    bool exists(std::string_view name);
    // loadFunction would give a module (which stays held); a refusal is not logged. Any thread.
    bool hasFunction(std::string_view name);
    // Reads and checks one module under `label` for messages; holds nothing. Any thread.
    std::shared_ptr<const SpirvModule> makeModule(std::span<const std::byte> bytes,
                                                  std::string_view name, std::string_view label,
                                                  std::string& error) const;

    const std::string& folder() const { return folder_; }

private:
    // loadFunction's work, telling nothing.
    std::shared_ptr<const SpirvModule> readFunction(std::string_view name, std::string& error);
    std::shared_ptr<const SpirvModule> held(const std::string& key);
    // Holds `module` under `key` unless another thread was first; returns the one held.
    std::shared_ptr<const SpirvModule> hold(const std::string& key,
                                            std::shared_ptr<const SpirvModule> module);

    std::string folder_;
    std::mutex mutex_; // guards modules_ alone, never held while a file is read
    std::unordered_map<std::string, std::shared_ptr<const SpirvModule>> modules_;
};

} // namespace orv::vulkan::detail
