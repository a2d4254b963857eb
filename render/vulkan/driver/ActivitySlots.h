#pragma once
// A small process-wide board of what each thread is doing on the graphics, for the report of a
// stuck draw: each taking-part thread owns one slot of text, and describeActivities reads the board
// without a lock, so that the thread reporting a hang can read it while others are stuck inside the
// driver. Sixteen threads get a slot of their own; later ones share a seventeenth.
//
// The slots are read and written one atomic byte at a time: a text read while its owner rewrites it
// may come out mixed, which the report accepts, but there is no data race.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orv::vulkan::detail {

inline constexpr uint32_t kClaimableActivitySlots = 16;
inline constexpr uint32_t kSharedActivitySlot = 16;
inline constexpr size_t kActivityTextCapacity = 96; // with the terminating NUL

// Gives the calling thread a free slot, or the shared slot when all sixteen are taken.
// Any thread; lock-free.
void claimActivitySlot();

// Frees the calling thread's slot (a thread on the shared slot changes nothing). Runs by itself when
// a thread that claimed a slot exits.
void releaseActivitySlot();

// Writes what the graphics are busy with into `buffer`: the calling thread's own text when it has
// one, else every slot's text in slot order joined by ", "; at most size - 1 characters and a NUL,
// nothing at all for size 0. The first call on a thread claims its slot. Any thread; takes no lock.
void describeActivities(char* buffer, size_t size);

// Sets the calling thread's text (cut to 95 characters; empty clears it), claiming its slot first
// when it has none. Any thread.
void setActivityText(std::string_view text);

// The calling thread's slot: 0 to 15, or 16 (shared, also before the thread has claimed).
uint32_t activitySlotOfThisThread();

} // namespace orv::vulkan::detail
