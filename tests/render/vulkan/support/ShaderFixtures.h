#pragma once
// The compiled fixture modules of tests/fixtures/shaders, and a small writer of SPIR-V words for
// the shapes the tests make by hand.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/vulkan/shaders/SpirvModule.h"
#include "tests/support/TempFolder.h"

namespace mollo::test {

inline std::string fixturePath(std::string_view name) {
    return std::string(MOLLO_SHADER_FIXTURES) + "/" + std::string(name) + ".spv";
}

inline std::vector<uint32_t> fixtureWords(std::string_view name) {
    const std::string bytes = readFile(fixturePath(name));
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

inline std::span<const std::byte> asBytes(const std::vector<uint32_t>& words) {
    return std::as_bytes(std::span<const uint32_t>(words));
}

inline std::string asText(const std::vector<uint32_t>& words) {
    return std::string(reinterpret_cast<const char*>(words.data()), words.size() * 4);
}

// Word index of the first instruction with `opcode` (after `from`), or 0 when there is none.
inline size_t findInstruction(const std::vector<uint32_t>& words, uint32_t opcode,
                              size_t from = 5) {
    for (size_t at = 5; at < words.size() && (words[at] >> 16) != 0; at += words[at] >> 16) {
        if (at >= from && (words[at] & 0xFFFF) == opcode) return at;
    }
    return 0;
}

// Builds a module instruction by instruction; the header's bound is not kept right, as the
// reader does not read it.
class SpirvWriter {
public:
    explicit SpirvWriter(uint32_t version = 0x00010600) : words_{0x07230203, version, 0, 100, 0} {}

    SpirvWriter& op(uint32_t opcode, std::initializer_list<uint32_t> operands) {
        return add(opcode, std::vector<uint32_t>(operands));
    }
    // An instruction with a literal string (zero-terminated, padded) between its operands.
    SpirvWriter& op(uint32_t opcode, std::initializer_list<uint32_t> operands,
                    std::string_view text, std::initializer_list<uint32_t> after = {}) {
        std::vector<uint32_t> body(operands);
        std::vector<uint32_t> packed(text.size() / 4 + 1, 0);
        std::memcpy(packed.data(), text.data(), text.size());
        body.insert(body.end(), packed.begin(), packed.end());
        body.insert(body.end(), after);
        return add(opcode, body);
    }
    // Appends raw words, such as an instruction with a wrong count.
    SpirvWriter& raw(std::initializer_list<uint32_t> words) {
        words_.insert(words_.end(), words);
        return *this;
    }
    const std::vector<uint32_t>& words() const { return words_; }

private:
    SpirvWriter& add(uint32_t opcode, const std::vector<uint32_t>& body) {
        words_.push_back(uint32_t(body.size() + 1) << 16 | opcode);
        words_.insert(words_.end(), body.begin(), body.end());
        return *this;
    }

    std::vector<uint32_t> words_;
};

} // namespace mollo::test
