#pragma once
// The processor's CPUID words and XCR0, and the 17-bit mask of the x86-64 feature level 3 that
// the program needs. Built for baseline x86-64 without the runtime library: the start-up guard
// runs it before anything else, on processors that may lack the newer instructions.

#include <cstdint>

namespace orv {

// All 17 features of the level; every one is required.
inline constexpr uint32_t kRequiredFeatures = 0x1FFFF;

struct CpuFeatures {
    uint32_t maxLeaf = 0;
    uint32_t leaf1Ecx = 0;
    uint32_t leaf7Ebx = 0;
    uint32_t maxExtendedLeaf = 0;
    uint32_t extendedLeaf1Ecx = 0;
    uint32_t xcr0 = 0;

    // Fills the words from the processor; a word whose source is not read stays zero.
    void read();
    // The required features present, one bit each.
    uint32_t mask() const;
    // The required features absent; zero means the processor passes.
    uint32_t missing() const;
};

} // namespace orv
