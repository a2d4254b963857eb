#pragma once
// A single-flight cache: one shared future per key, so that an object is made once, on the thread
// that asked for it first, while every other asker of the same key waits for that making. A making
// that gives nothing is forgotten, so the next request tries again. The render device keeps its
// pipelines in one; the compute device its kernels.
//
// The mutex is held only to look up, insert and erase keys, never while something is made, and a
// waiting thread holds no lock. Every operation may be called from any thread.
//
// Made objects are also published in an immutable snapshot, sorted by hash, that `findMade` reads
// without a lock and without allocating: a request for a key made already touches no shared
// counter and writes nothing. Each making that succeeds publishes a new snapshot; the old ones are
// kept (they hold only pointers to the entries) until clear(), since a reader may still be in one.
// A made object stays in the cache until clear(), so the pointer findMade gives lives that long.
//
// Handing out a made object means handing out a shared owner, and a reference count that every
// thread changes is one cache line bouncing between the cores. So an entry keeps several owners of
// its object, each with a reference count of its own on a line of its own, and each thread hands out
// copies of one of them (`Entry::owner()`). They all point at the one object and keep it alive
// alike; only the counts they change differ.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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
    // The hash that findMade expects of a key.
    static size_t hashOf(std::string_view key) { return std::hash<std::string_view>{}(key); }

    // The made entry of `key` (whose hashOf is `hash`), or null when it is absent or still being
    // made. Takes no lock and allocates nothing. The entry lives until clear(); its `mark` is the
    // caller's to use (the render device keeps there the recipe label under which it last wrote
    // the key's recipe down).
    struct Entry {
        std::string key;
        Made made;
        mutable std::atomic<uint64_t> mark{0};

        static constexpr size_t ownerCount = 8;
        std::array<Made, ownerCount> owners;

        // This thread's owner of the made object (a copy of it is the caller's).
        const Made& owner() const { return owners[threadOwnerIndex()]; }
    };
    const Entry* findMade(std::string_view key, size_t hash) const {
        const Snapshot* snapshot = published.load(std::memory_order_acquire);
        if (!snapshot)
            return nullptr;
        auto at = std::lower_bound(snapshot->begin(), snapshot->end(), hash,
                                   [](const Slot& slot, size_t h) { return slot.hash < h; });
        for (; at != snapshot->end() && at->hash == hash; ++at)
            if (at->entry->key == key)
                return at->entry;
        return nullptr;
    }

    template <class Maker>
    Made get(std::string_view key, Maker&& make, bool noWait, bool* stillBeingMade) {
        for (int looks = 0;; ++looks) {
            std::promise<Made> promise;
            std::shared_future<Made> future;
            bool maker = false;
            {
                std::lock_guard lock(mutex);
                auto found = entries.find(key);
                if (found == entries.end()) {
                    future = promise.get_future().share();
                    entries.emplace(std::string(key), future);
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
                publish(key, made);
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
    void forget(std::string_view key) {
        std::lock_guard lock(mutex);
        if (auto found = entries.find(key); found != entries.end())
            entries.erase(found);
    }

    // Lets every made object go (the device's end). No making may be under way, and no findMade.
    void clear() {
        std::lock_guard lock(mutex);
        published.store(nullptr, std::memory_order_release);
        snapshots.clear();
        madeEntries.clear();
        entries.clear();
    }

    // Keys present, made or being made. Any thread.
    size_t size() {
        std::lock_guard lock(mutex);
        return entries.size();
    }

private:
    // Keeps the made object alive for one of an entry's owners; as large as a cache line and aligned
    // to one, so that the reference count in front of it shares its line with no other owner's.
    struct alignas(64) OwnerBlock {
        Made made;
    };
    static std::array<Made, Entry::ownerCount> makeOwners(const Made& made) {
        std::array<Made, Entry::ownerCount> owners;
        for (Made& owner : owners)
            owner = Made(std::make_shared<OwnerBlock>(OwnerBlock{made}), made.get());
        return owners;
    }
    static size_t threadOwnerIndex() {
        static std::atomic<size_t> nextThread{0};
        thread_local const size_t index =
            nextThread.fetch_add(1, std::memory_order_relaxed) % Entry::ownerCount;
        return index;
    }

    struct Slot {
        size_t hash;
        const Entry* entry;
    };
    using Snapshot = std::vector<Slot>;

    // Adds a made object to a new snapshot and publishes it.
    void publish(std::string_view key, const Made& made) {
        std::lock_guard lock(mutex);
        auto entry = std::make_unique<Entry>();
        entry->key = std::string(key);
        entry->made = made;
        entry->owners = makeOwners(made);
        const Slot slot{hashOf(key), entry.get()};
        auto next = std::make_unique<Snapshot>();
        if (!snapshots.empty())
            *next = *snapshots.back();
        next->insert(std::upper_bound(next->begin(), next->end(), slot,
                                      [](const Slot& a, const Slot& b) { return a.hash < b.hash; }),
                     slot);
        madeEntries.push_back(std::move(entry));
        published.store(next.get(), std::memory_order_release);
        snapshots.push_back(std::move(next));
    }

    std::mutex mutex;
    std::map<std::string, std::shared_future<Made>, std::less<>> entries;
    std::vector<std::unique_ptr<Entry>> madeEntries;
    std::vector<std::unique_ptr<Snapshot>> snapshots; // the last is published; older ones kept for readers
    std::atomic<const Snapshot*> published{nullptr};
};

} // namespace orv::vulkan::detail
