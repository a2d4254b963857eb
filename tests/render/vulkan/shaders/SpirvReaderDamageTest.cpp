// Damaged modules by the thousand: cut short and with words changed at random (a fixed seed), so
// that the reader meets every length, count and id it must survive. Built with AddressSanitizer
// and UndefinedBehaviorSanitizer, any read outside the words fails the test. For a longer run by
// hand: MOLLO_DAMAGE_ROUNDS (rounds per fixture, 300 in CI) and MOLLO_DAMAGE_SEED.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>

#include "render/vulkan/shaders/SpirvModule.h"
#include "tests/render/vulkan/support/ShaderFixtures.h"

using namespace orv::vulkan;
using mollo::test::asBytes;

namespace {

std::vector<std::vector<uint32_t>> allFixtures() {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(MOLLO_SHADER_FIXTURES)) {
        if (entry.path().extension() == ".spv") files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::vector<uint32_t>> modules;
    for (const auto& file : files)
        modules.push_back(mollo::test::fixtureWords(file.stem().string()));
    return modules;
}

// Reads the bytes into a buffer of exactly their size, so that a read past them is caught.
bool readExact(std::span<const std::byte> bytes, std::string& error) {
    std::unique_ptr<std::byte[]> copy(new std::byte[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), copy.get());
    auto module = readSpirvModule(std::span<const std::byte>(copy.get(), bytes.size()), error);
    if (!module) return false;
    for (const auto& binding : module->bindings) {
        EXPECT_TRUE(std::is_sorted(binding.samplerBindings.begin(), binding.samplerBindings.end()));
    }
    EXPECT_TRUE(std::is_sorted(module->builtIns.begin(), module->builtIns.end()));
    EXPECT_FALSE(module->entryPoints.empty());
    return true;
}

unsigned long fromEnvironment(const char* name, unsigned long otherwise) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoul(text, nullptr, 10) : otherwise;
}

} // namespace

TEST(SpirvReaderDamage, SurvivesEveryCut) {
    for (const auto& words : allFixtures()) {
        ASSERT_GT(words.size(), 5u);
        const auto bytes = asBytes(words);
        for (size_t size = 0; size <= bytes.size(); ++size) {
            std::string error;
            const bool read = readExact(bytes.first(size), error);
            if (size == bytes.size()) {
                EXPECT_TRUE(read) << error;
            }
            if (!read) {
                EXPECT_FALSE(error.empty());
            }
        }
    }
}

TEST(SpirvReaderDamage, SurvivesChangedWords) {
    std::mt19937 random(uint32_t(fromEnvironment("MOLLO_DAMAGE_SEED", 20261214)));
    const unsigned long rounds = fromEnvironment("MOLLO_DAMAGE_ROUNDS", 300);
    const uint32_t interesting[] = {
        0, 1, 2, 3, 4, 5, 0xFFFF, 0x10000, 0xFFFF0000, 0xFFFFFFFF, 0x80000000, 0x7FFFFFFF};
    size_t refused = 0, read = 0;
    for (const auto& original : allFixtures()) {
        for (unsigned long round = 0; round < rounds; ++round) {
            auto words = original;
            const int changes = 1 + int(random() % 4);
            for (int c = 0; c < changes; ++c) {
                uint32_t& word = words[random() % words.size()];
                switch (random() % 4) {
                    case 0: word = random(); break;
                    case 1: word = interesting[random() % std::size(interesting)]; break;
                    case 2: word ^= 1u << (random() % 32); break;
                    // An instruction's length: keep the opcode, change the count.
                    default: word = (random() % 64) << 16 | (word & 0xFFFF); break;
                }
            }
            std::string error;
            if (readExact(asBytes(words), error)) {
                ++read;
            } else {
                ++refused;
                EXPECT_FALSE(error.empty());
            }
        }
    }
    // The changes must reach both outcomes, or they test nothing.
    EXPECT_GT(read, 100u);
    EXPECT_GT(refused, 100u);
}
