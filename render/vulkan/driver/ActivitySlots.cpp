/*
 * Keeps one short text per thread about what it is doing, readable from any thread without locks.
 * A thread claims a slot on first use and gives it back at exit; when none is free it writes to a
 * shared one. A reader gets its own slot's text if there is one, otherwise all texts joined.
 */
#include "render/vulkan/driver/ActivitySlots.h"

#include <atomic>

namespace orv::vulkan::detail {

namespace {

constexpr size_t kMostTextCharacters = kActivityTextCapacity - 1;

std::atomic<char> activityTexts[kClaimableActivitySlots + 1][kActivityTextCapacity];
std::atomic<uint8_t> activityTaken[kClaimableActivitySlots];

thread_local uint32_t activitySlot = kSharedActivitySlot;
thread_local bool activityClaimed = false;

// Gives the slot back when the thread that claimed it exits.
struct SlotRelease {
    ~SlotRelease() { releaseActivitySlot(); }
};

void claimOnce() {
    if (activityClaimed)
        return;
    // Set even when only the shared slot was left, so a thread tries once and does not search
    // again on every call.
    activityClaimed = true;
    claimActivitySlot();
    static thread_local SlotRelease release;
    (void)&release;
}

} // namespace

void claimActivitySlot() {
    activitySlot = kSharedActivitySlot;
    for (uint32_t slot = 0; slot < kClaimableActivitySlots; ++slot) {
        if (activityTaken[slot].exchange(1, std::memory_order_acq_rel) == 0) {
            activitySlot = slot;
            return;
        }
    }
}

void releaseActivitySlot() {
    if (activitySlot >= kClaimableActivitySlots)
        return;
    // The text is cleared before the slot is freed; the other way round, this could wipe the next
    // owner's text.
    activityTexts[activitySlot][0].store(0, std::memory_order_release);
    activityTaken[activitySlot].store(0, std::memory_order_release);
    activitySlot = kSharedActivitySlot;
}

void describeActivities(char* buffer, size_t size) {
    if (size == 0)
        return;
    buffer[0] = 0;
    claimOnce();

    const size_t most = size - 1;
    const auto& own = activityTexts[activitySlot];
    if (own[0].load(std::memory_order_acquire) != 0) {
        size_t n = 0;
        for (; n < kMostTextCharacters && n < most; ++n) {
            const char c = own[n].load(std::memory_order_relaxed);
            if (c == 0)
                break;
            buffer[n] = c;
        }
        buffer[n] = 0;
        return;
    }

    size_t at = 0;
    bool wroteOne = false;
    // With "ab" and "cd" set and room for 6 characters, the result is "ab, c" and the closing
    // zero.
    for (const auto& text : activityTexts) {
        if (text[0].load(std::memory_order_acquire) == 0)
            continue;
        if (wroteOne) {
            // ", " when it fits, the comma alone when one character does, else nothing.
            if (at < most)
                buffer[at++] = ',';
            if (at < most)
                buffer[at++] = ' ';
            buffer[at] = 0;
        }
        for (size_t n = 0; n < kMostTextCharacters && at < most; ++n) {
            const char c = text[n].load(std::memory_order_relaxed);
            if (c == 0)
                break;
            buffer[at++] = c;
        }
        buffer[at] = 0;
        wroteOne = true;
    }
}

void setActivityText(std::string_view text) {
    claimOnce();
    auto& own = activityTexts[activitySlot];
    const size_t n = text.size() < kMostTextCharacters ? text.size() : kMostTextCharacters;
    // Cut first, then write the characters, then let readers see the text start.
    own[0].store(0, std::memory_order_release);
    own[n].store(0, std::memory_order_relaxed);
    // Runs down to index 1 and leaves index 0 for last, because readers take a zero there as no
    // text. For "abc" the order is end mark, c, b, then a.
    for (size_t i = n; i-- > 1;)
        own[i].store(text[i], std::memory_order_relaxed);
    if (n > 0)
        own[0].store(text[0], std::memory_order_release);
}

uint32_t activitySlotOfThisThread() {
    return activitySlot;
}

} // namespace orv::vulkan::detail
