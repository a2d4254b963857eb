// The processor record: the 17-bit mask from injected words, and the words this processor gives.

#include "render/CpuFeatures.h"

#include <gtest/gtest.h>

using orv::CpuFeatures;

namespace {

// Checks how CPUID and XCR0 words become a 17-bit feature mask, first with injected words and then
// with those of the running processor. These constants hold the word bits the mask draws on:
// eleven from leaf 1, three from leaf 7 and two from extended leaf 1, with the saved register
// state as the seventeenth. everything() fills a record with all of them, and the injected tests
// change one part of it and compare what is missing.
constexpr uint32_t kLeaf1All = (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20) | (1u << 23) | (1u << 13) |
                               (1u << 28) | (1u << 12) | (1u << 29) | (1u << 22) | (1u << 27);
constexpr uint32_t kLeaf7All = (1u << 5) | (1u << 3) | (1u << 8);
constexpr uint32_t kExtendedAll = (1u << 0) | (1u << 5);

// The leaf limits matter as much as the words: both are high enough for the leaves used to count.
// The xcr0 value 0x7 has bits 1 and 2 set, the XMM and YMM state, which the last mask bit needs
// together.
CpuFeatures everything() {
    CpuFeatures f;
    f.maxLeaf = 0xD;
    f.leaf1Ecx = kLeaf1All;
    f.leaf7Ebx = kLeaf7All;
    f.maxExtendedLeaf = 0x80000008;
    f.extendedLeaf1Ecx = kExtendedAll;
    f.xcr0 = 0x7;
    return f;
}

} // namespace

TEST(CpuFeatures, EachFeatureHasItsBit) {
    EXPECT_EQ(everything().mask(), 0x1FFFFu);
    EXPECT_EQ(everything().missing(), 0u);

    struct Case {
        const char* feature;
        // A pointer to member, so that one loop can clear a bit in whichever word the row names.
        uint32_t CpuFeatures::*word;
        uint32_t wordBit;
        uint32_t missing; // the mask bits lost with it
    };
    const Case cases[] = {
        {"SSE3", &CpuFeatures::leaf1Ecx, 0, 1u << 0},
        {"SSSE3", &CpuFeatures::leaf1Ecx, 9, 1u << 1},
        {"SSE4.1", &CpuFeatures::leaf1Ecx, 19, 1u << 2},
        {"SSE4.2", &CpuFeatures::leaf1Ecx, 20, 1u << 3},
        {"POPCNT", &CpuFeatures::leaf1Ecx, 23, 1u << 4},
        {"CMPXCHG16B", &CpuFeatures::leaf1Ecx, 13, 1u << 5},
        {"LAHF/SAHF", &CpuFeatures::extendedLeaf1Ecx, 0, 1u << 6},
        {"AVX", &CpuFeatures::leaf1Ecx, 28, 1u << 7},
        {"AVX2", &CpuFeatures::leaf7Ebx, 5, 1u << 8},
        {"FMA", &CpuFeatures::leaf1Ecx, 12, 1u << 9},
        {"BMI1", &CpuFeatures::leaf7Ebx, 3, 1u << 10},
        {"BMI2", &CpuFeatures::leaf7Ebx, 8, 1u << 11},
        {"F16C", &CpuFeatures::leaf1Ecx, 29, 1u << 12},
        {"LZCNT", &CpuFeatures::extendedLeaf1Ecx, 5, 1u << 13},
        {"MOVBE", &CpuFeatures::leaf1Ecx, 22, 1u << 14},
        // Without OSXSAVE the system's saving of the wide registers cannot be known either.
        {"OSXSAVE", &CpuFeatures::leaf1Ecx, 27, (1u << 15) | (1u << 16)},
        {"XMM state", &CpuFeatures::xcr0, 1, 1u << 16},
        {"YMM state", &CpuFeatures::xcr0, 2, 1u << 16},
    };
    for (const Case& c : cases) {
        CpuFeatures f = everything();
        // For AVX this clears bit 28 of leaf1Ecx; missing() must then be 1 << 7, or 0x80, and
        // mask() 0x1FF7F.
        f.*c.word &= ~(1u << c.wordBit);
        EXPECT_EQ(f.missing(), c.missing) << c.feature;
        // Together the two must give all 17 bits, so a feature cannot drop out of both.
        EXPECT_EQ(f.mask() | f.missing(), 0x1FFFFu) << c.feature;
    }
}

// The words stay full here and only the leaf limits fall, so whatever goes missing does so because
// its leaf is not there. A highest leaf of 6 loses the three leaf 7 features, 0xD00. A limit of
// 0x80000000 lies one below extended leaf 1 and loses 0x2040. With no basic leaf only those two
// extended features remain, so 0x1DFBF is missing.
TEST(CpuFeatures, WordsCountOnlyWhenTheirLeafExists) {
    struct Case {
        const char* what;
        uint32_t maxLeaf;
        uint32_t maxExtendedLeaf;
        uint32_t missing;
    };
    const Case cases[] = {
        {"below leaf 7: no AVX2, BMI1, BMI2", 6, 0x80000008, (1u << 8) | (1u << 10) | (1u << 11)},
        {"no extended leaf 1: no LAHF/SAHF, LZCNT", 0xD, 0x80000000, (1u << 6) | (1u << 13)},
        {"no basic leaf at all", 0, 0x80000008, 0x1FFFFu & ~((1u << 6) | (1u << 13))},
        {"nothing", 0, 0, 0x1FFFFu},
    };
    for (const Case& c : cases) {
        CpuFeatures f = everything();
        f.maxLeaf = c.maxLeaf;
        f.maxExtendedLeaf = c.maxExtendedLeaf;
        EXPECT_EQ(f.missing(), c.missing) << c.what;
    }
    // Unknown bits of the words add nothing.
    CpuFeatures f = everything();
    f.leaf1Ecx = ~0u;
    f.leaf7Ebx = ~0u;
    f.extendedLeaf1Ecx = ~0u;
    f.xcr0 = ~0u;
    EXPECT_EQ(f.mask(), 0x1FFFFu);
}

TEST(CpuFeatures, ReadsThisProcessor) {
    CpuFeatures f;
    f.xcr0 = 0xDEAD; // read starts from zero
    f.read();
    EXPECT_GT(f.maxLeaf, 0u);
    EXPECT_GE(f.maxExtendedLeaf, 0x80000000u);
    const bool osxsave = (f.leaf1Ecx >> 27) & 1;
    // XCR0 can be read only when the system has turned on OSXSAVE, since XGETBV faults without it;
    // the word must then be zero and not the value planted above.
    if (!osxsave) {
        EXPECT_EQ(f.xcr0, 0u);
    }
    // The compiler's own view of this processor agrees bit by bit.
    __builtin_cpu_init();
    // The shifts below are positions in our mask, not in the CPUID words: POPCNT is bit 4 here but
    // bit 23 of leaf 1.
    const uint32_t mask = f.mask();
    EXPECT_EQ(((mask >> 4) & 1) != 0, __builtin_cpu_supports("popcnt") != 0);
    EXPECT_EQ(((mask >> 8) & 1) != 0, __builtin_cpu_supports("avx2") != 0);
    EXPECT_EQ(((mask >> 9) & 1) != 0, __builtin_cpu_supports("fma") != 0);
    EXPECT_EQ(((mask >> 11) & 1) != 0, __builtin_cpu_supports("bmi2") != 0);
    EXPECT_EQ(((mask >> 3) & 1) != 0, __builtin_cpu_supports("sse4.2") != 0);
    // These tests are built for the level themselves, so this processor has all of it.
    EXPECT_EQ(f.missing(), 0u);
}
