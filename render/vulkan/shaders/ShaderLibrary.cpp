#include "render/vulkan/shaders/ShaderLibrary.h"

#include "host/Files.h"

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <optional>
#include <vector>

namespace orv::vulkan::detail {

namespace {

constexpr size_t kLongestName = 200;
constexpr uint32_t kNewestVersion = 0x00010600; // what Vulkan 1.3 accepts

// Letters, digits and "_" only: a name can never leave the folder.
bool isFunctionName(std::string_view name) {
    if (name.empty() || name.size() > kLongestName) return false;
    for (char c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_') return false;
    }
    return true;
}

std::string notAName(std::string_view name) {
    return "'" + std::string(name) +
           "' is not a shader function's name (letters, digits and _ only)";
}

// The compiled shaders are tens of kilobytes; one far past that is damaged or not a shader, and is
// refused from its size before anything of it is read.
constexpr uint64_t kLargestShaderFile = uint64_t{16} << 20;

// The file's words, or empty with `error` the errno of the failure (ENOENT when there is none,
// EFBIG past kLargestShaderFile, EISDIR or EINVAL for what is not a regular file).
std::optional<std::vector<std::byte>> readBytes(const std::string& path, int& error) {
    std::vector<std::byte> bytes;
    error = 0;
    if (!orv::host::readWholeFile(path, kLargestShaderFile, bytes, error)) return std::nullopt;
    return bytes;
}

// Why the compiled shader at `path` could not be read (`error` as readBytes gives it).
std::string unreadable(const std::string& path, int error) {
    const std::string remedy = ".  Building again from a clean tree is the remedy";
    if (error == ENOENT || error == ENOTDIR)
        return "there is no compiled shader " + path +
               ", so the app's shaders and its C++ are out of step (a build problem, not this "
               "computer's)" + remedy;
    if (error == EFBIG)
        return "the compiled shader " + path + " is over 16 MiB, far larger than a shader is, so it is damaged" +
               remedy;
    if (error == EISDIR || error == EINVAL)
        return "the compiled shader " + path + " is not a regular file" + remedy;
    return "the compiled shader " + path + " cannot be read (" + std::generic_category().message(error) + ")" +
           remedy;
}

// A file of the folder that cannot be used stops whatever needed it, whose own refusal only points
// to the log: the reason is told there, each time.
void logRefusal(const std::string& error) {
    std::printf("shader: %s\n", error.c_str());
}

// A regular file stands at `path`; nothing is read, and nothing else at the name is waited on.
bool opens(const std::string& path) {
    uint64_t size = 0;
    int error = 0;
    const int fd = orv::host::openRegularFile(path, size, error);
    orv::host::closeFile(fd);
    return fd >= 0;
}

} // namespace

ShaderLibrary::ShaderLibrary(std::string folder) : folder_(std::move(folder)) {
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
}

std::shared_ptr<const SpirvModule> ShaderLibrary::makeModule(std::span<const std::byte> bytes,
                                                             std::string_view name,
                                                             std::string_view label,
                                                             std::string& error) const {
    std::string reason;
    std::optional<SpirvModule> module = readSpirvModule(bytes, reason);
    if (!module) {
        error = std::string(label) + " cannot be used: " + reason;
        return nullptr;
    }
    if (!module->findEntryPoint(name)) {
        error = std::string(label) + " holds no entry point named '" + std::string(name) +
                "'; it was compiled without slangc's -fvk-use-entrypoint-name, or from another "
                "function";
        return nullptr;
    }
    if (module->version > kNewestVersion) {
        error = std::string(label) +
                " is SPIR-V newer than Vulkan 1.3 accepts (1.6); compile it for -profile spirv_1_6 "
                "or lower";
        return nullptr;
    }
    return std::make_shared<const SpirvModule>(std::move(*module));
}

std::shared_ptr<const SpirvModule> ShaderLibrary::held(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = modules_.find(key);
    return it == modules_.end() ? nullptr : it->second;
}

std::shared_ptr<const SpirvModule> ShaderLibrary::hold(const std::string& key,
                                                       std::shared_ptr<const SpirvModule> module) {
    std::lock_guard lock(mutex_);
    return modules_.try_emplace(key, std::move(module)).first->second;
}

std::shared_ptr<const SpirvModule> ShaderLibrary::loadFunction(std::string_view name,
                                                               std::string& error) {
    std::shared_ptr<const SpirvModule> module = readFunction(name, error);
    if (!module) logRefusal(error);
    return module;
}

std::shared_ptr<const SpirvModule> ShaderLibrary::readFunction(std::string_view name,
                                                               std::string& error) {
    if (!isFunctionName(name)) {
        error = notAName(name);
        return nullptr;
    }
    const std::string key(name);
    if (auto module = held(key)) return module;

    const std::string path = folder_ + "/" + key + ".spv";
    int failure = 0;
    auto bytes = readBytes(path, failure);
    if (!bytes) {
        error = unreadable(path, failure);
        return nullptr;
    }
    auto module = makeModule(*bytes, name, path, error);
    if (!module) return nullptr;
    return hold(key, std::move(module));
}

std::shared_ptr<const SpirvModule> ShaderLibrary::loadTwin(std::string_view name,
                                                           std::string_view twin,
                                                           std::string& error) {
    const std::string key = std::string(name) + "." + std::string(twin);
    if (!isFunctionName(name) || !isFunctionName(twin)) {
        error = "'" + key + "' is not a shader twin's name";
        return nullptr;
    }
    if (auto module = held(key)) return module;

    const std::string path = folder_ + "/" + key + ".spv";
    int failure = 0;
    auto bytes = readBytes(path, failure);
    if (!bytes) {
        // A missing twin is no fault: the caller goes on without it.
        error.clear();
        return nullptr;
    }
    // The twin's entry point bears the plain function's name.
    auto module = makeModule(*bytes, name, path, error);
    if (!module) {
        logRefusal(error);
        return nullptr;
    }
    return hold(key, std::move(module));
}

bool ShaderLibrary::addBuiltin(std::string_view name, std::span<const std::byte> bytes,
                               std::string& error) {
    if (!isFunctionName(name)) {
        error = notAName(name);
        return false;
    }
    const std::string label = "the program's own shader '" + std::string(name) + "'";
    auto module = makeModule(bytes, name, label, error);
    if (!module) return false;

    std::lock_guard lock(mutex_);
    auto [it, inserted] = modules_.try_emplace(std::string(name), std::move(module));
    if (inserted) return true;
    if (it->second->words == module->words) return true;
    error = label +
            " has the name of another module already in use; a built-in function's name must be "
            "its own (they begin orv)";
    return false;
}

bool ShaderLibrary::exists(std::string_view name) {
    if (!isFunctionName(name)) return false;
    if (held(std::string(name))) return true;
    return opens(folder_ + "/" + std::string(name) + ".spv");
}

bool ShaderLibrary::hasFunction(std::string_view name) {
    std::string ignored;
    return readFunction(name, ignored) != nullptr;
}

} // namespace orv::vulkan::detail
