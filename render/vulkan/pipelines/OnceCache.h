#pragma once
// A single-flight cache: one shared future per key, so that an object is made once, on the thread
// that asked for it first, while every other asker of the same key waits for that making. A making
// that gives nothing is forgotten, so the next request tries again. The render device keeps its
// pipelines in one; the compute device its kernels.
//
// The mutex is held only to look up, insert and erase keys, never while something is made, and a
// waiting thread holds no lock. Every operation may be called from any thread.

#include <exception>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace orv::vulkan::detail {

template <class T>
class OnceCache {
public:
    using Made = std::shared_ptr<T>;

    // The object of `key`, made by `make()` on this thread when nobody has it or is making it.
    // With noWait, a key that is present (made or being made) gives nothing at once and raises
    // *stillBeingMade (when given; it is only ever set to true). Otherwise the caller waits for
    // the making under way; when that making gives nothing, it looks once more and either finds a
    // newer making to wait for or makes the object itself. An exception thrown by `make` forgets
    // the key and reaches the maker's caller and each waiter on its second look.
    template <class Maker>
    Made get(const std::string& key, Maker&& make, bool noWait, bool* stillBeingMade) {
        for (int looks = 0;; ++looks) {
            std::promise<Made> promise;
            std::shared_future<Made> future;
            bool maker = false;
            {
                std::lock_guard lock(mutex);
                auto found = entries.find(key);
                if (found == entries.end()) {
                    future = promise.get_future().share();
                    entries.emplace(key, future);
                    maker = true;
                } else {
                    future = found->second;
                }
            }

            if (maker) {
                Made made;
                try {
                    made = make();
                } catch (...) {
                    forget(key);
                    promise.set_exception(std::current_exception());
                    throw;
                }
                if (!made) {
                    // Gone before the waiters wake, so that they do not wait on this making again.
                    forget(key);
                    promise.set_value(nullptr);
                    return nullptr;
                }
                promise.set_value(made);
                return made;
            }

            if (noWait) {
                if (stillBeingMade)
                    *stillBeingMade = true;
                return nullptr;
            }
            if (looks > 0)
                return future.get();
            try {
                if (Made made = future.get())
                    return made;
            } catch (...) {
                // The making failed; look once more.
            }
        }
    }

    // Erases the key's entry; no entry, no effect. Any thread.
    void forget(const std::string& key) {
        std::lock_guard lock(mutex);
        entries.erase(key);
    }

    // Lets every made object go (the device's end). No making may be under way.
    void clear() {
        std::lock_guard lock(mutex);
        entries.clear();
    }

    // Keys present, made or being made. Any thread.
    size_t size() {
        std::lock_guard lock(mutex);
        return entries.size();
    }

private:
    std::mutex mutex;
    std::map<std::string, std::shared_future<Made>> entries;
};

} // namespace orv::vulkan::detail
