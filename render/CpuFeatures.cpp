#include "render/CpuFeatures.h"

// Built for baseline x86-64 without the runtime library (see render/CMakeLists.txt): the start-up
// guard calls this before the runtime exists, on processors that may lack every newer instruction.
// XGETBV is the one exception, and it runs only when the processor says the system enabled it.

namespace orv {

namespace {

struct CpuidWords {
    uint32_t eax, ebx, ecx, edx;
};

CpuidWords cpuid(uint32_t leaf, uint32_t subLeaf) {
    CpuidWords w;
    asm volatile("cpuid" : "=a"(w.eax), "=b"(w.ebx), "=c"(w.ecx), "=d"(w.edx) : "a"(leaf), "c"(subLeaf));
    return w;
}

constexpr uint32_t kOsxsaveBit = 1u << 27;

// Bit of `word` to bit of the mask.
struct FeatureBit {
    uint8_t maskBit;
    uint8_t wordBit;
};

constexpr FeatureBit kLeaf1Ecx[] = {
    {0, 0},   // SSE3
    {1, 9},   // SSSE3
    {2, 19},  // SSE4.1
    {3, 20},  // SSE4.2
    {4, 23},  // POPCNT
    {5, 13},  // CMPXCHG16B
    {7, 28},  // AVX
    {9, 12},  // FMA
    {12, 29}, // F16C
    {14, 22}, // MOVBE
    {15, 27}, // OSXSAVE
};
constexpr FeatureBit kLeaf7Ebx[] = {
    {8, 5},  // AVX2
    {10, 3}, // BMI1
    {11, 8}, // BMI2
};
constexpr FeatureBit kExtendedLeaf1Ecx[] = {
    {6, 0},  // LAHF and SAHF in 64-bit mode
    {13, 5}, // LZCNT
};

template <unsigned N>
uint32_t collect(uint32_t word, const FeatureBit (&bits)[N]) {
    uint32_t result = 0;
    for (unsigned i = 0; i < N; ++i)
        if (word & (1u << bits[i].wordBit))
            result |= 1u << bits[i].maskBit;
    return result;
}

} // namespace

void CpuFeatures::read() {
    maxLeaf = 0;
    leaf1Ecx = 0;
    leaf7Ebx = 0;
    maxExtendedLeaf = 0;
    extendedLeaf1Ecx = 0;
    xcr0 = 0;

    maxLeaf = cpuid(0, 0).eax;
    if (maxLeaf != 0) {
        leaf1Ecx = cpuid(1, 0).ecx;
        if (maxLeaf >= 7)
            leaf7Ebx = cpuid(7, 0).ebx;
    }
    maxExtendedLeaf = cpuid(0x80000000u, 0).eax;
    if (maxExtendedLeaf >= 0x80000001u)
        extendedLeaf1Ecx = cpuid(0x80000001u, 0).ecx;

    // XGETBV faults unless the system turned it on, which OSXSAVE reports.
    if (leaf1Ecx & kOsxsaveBit) {
        uint32_t low, high;
        asm volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0u));
        (void)high;
        xcr0 = low;
    }
}

uint32_t CpuFeatures::mask() const {
    uint32_t result = 0;
    if (maxLeaf != 0)
        result |= collect(leaf1Ecx, kLeaf1Ecx);
    if (maxLeaf >= 7)
        result |= collect(leaf7Ebx, kLeaf7Ebx);
    if (maxExtendedLeaf >= 0x80000001u)
        result |= collect(extendedLeaf1Ecx, kExtendedLeaf1Ecx);
    // The wide registers are usable only when the system saves XMM (bit 1) and YMM (bit 2) state.
    if (maxLeaf != 0 && (leaf1Ecx & kOsxsaveBit) && (xcr0 & 6u) == 6u)
        result |= 1u << 16;
    return result;
}

uint32_t CpuFeatures::missing() const {
    return ~mask() & kRequiredFeatures;
}

} // namespace orv
