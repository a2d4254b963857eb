// The image's entry point, checkProcessor. It runs before the runtime library: no static
// constructor, heap, standard stream or exception machinery exists yet, and the processor may lack
// every instruction newer than baseline x86-64 (this file is built for that baseline, like the
// helpers it calls). When the processor and the system offer the whole x86-64 feature level 3, it
// hands the untouched initial stack and the loader's argument (rdx) on to the runtime's _start, as
// if _start were the entry point. Otherwise it writes the refusal in the user's language to the
// standard error and ends the process with exit code 1.

#include "render/CpuFeatures.h"
#include "app/ProcessorGuard.h"

#include <cstddef>
#include <cstdint>

// At entry rsp points at argc and is 16-byte aligned; rdx holds the loader's clean-up function,
// which _start expects untouched. The check gets the initial stack as its argument.
asm(R"(
    .text
    .globl checkProcessor
    .type checkProcessor, @function
checkProcessor:
    .cfi_startproc
    .cfi_undefined rip
    xorl %ebp, %ebp
    movq %rsp, %rdi
    pushq %rdx
    subq $8, %rsp
    call mollo_checkProcessorOnStack
    addq $8, %rsp
    popq %rdx
    jmp _start
    .cfi_endproc
    .size checkProcessor, .-checkProcessor
)");

namespace {

long systemCall(long number, long a, long b, long c) {
    long result;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(number), "D"(a), "S"(b), "d"(c)
                 : "rcx", "r11", "memory");
    return result;
}

constexpr long kWrite = 1;
constexpr long kExitGroup = 231;
constexpr long kInterrupted = -4;

void writeAll(const char* bytes, size_t count) {
    while (count > 0) {
        const long written = systemCall(kWrite, 2, reinterpret_cast<long>(bytes), static_cast<long>(count));
        if (written == kInterrupted)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
}

// Writes the text line by line; right-to-left texts get a right-to-left mark at each line's start
// so that terminals that lay out both directions start them on the right.
void writeLines(const char* text, bool rightToLeft) {
    static constexpr char kMark[] = "\xE2\x80\x8F";
    const char* line = text;
    for (const char* c = text;; ++c) {
        if (*c == '\n' || *c == 0) {
            if (rightToLeft && c != line)
                writeAll(kMark, sizeof kMark - 1);
            writeAll(line, static_cast<size_t>(c - line));
            writeAll("\n", 1);
            line = c + 1;
        }
        if (*c == 0)
            return;
    }
}

[[noreturn]] void exitGroup(int code) {
    for (;;)
        systemCall(kExitGroup, code, 0, 0);
}

#ifdef MOLLO_GUARD_TEST_WORDS
// The test build reads the six words from MOLLO_TEST_CPUID ("w0,w1,w2,w3,w4,w5", hexadecimal) in
// place of the processor, so that every refusal can be shown on any machine.
bool injectedWords(const char* const* environment, orv::CpuFeatures& features) {
    static constexpr char kName[] = "MOLLO_TEST_CPUID=";
    for (size_t i = 0; environment[i] != nullptr; ++i) {
        const char* entry = environment[i];
        size_t k = 0;
        while (kName[k] != 0 && entry[k] == kName[k])
            ++k;
        if (kName[k] != 0)
            continue;
        uint32_t words[6] = {};
        size_t word = 0;
        for (const char* c = entry + k; *c != 0 && word < 6; ++c) {
            if (*c == ',') {
                ++word;
                continue;
            }
            const char d = *c;
            const uint32_t digit = (d >= '0' && d <= '9') ? uint32_t(d - '0')
                                   : (d >= 'a' && d <= 'f') ? uint32_t(d - 'a' + 10)
                                   : (d >= 'A' && d <= 'F') ? uint32_t(d - 'A' + 10)
                                                            : 0;
            words[word] = (words[word] << 4) | digit;
        }
        features.maxLeaf = words[0];
        features.leaf1Ecx = words[1];
        features.leaf7Ebx = words[2];
        features.maxExtendedLeaf = words[3];
        features.extendedLeaf1Ecx = words[4];
        features.xcr0 = words[5];
        return true;
    }
    return false;
}
#endif

} // namespace

extern "C" __attribute__((used, visibility("hidden"))) void mollo_checkProcessorOnStack(const uintptr_t* initialStack) {
    using namespace zq::win;
    const uintptr_t argc = initialStack[0];
    const char* const* environment = reinterpret_cast<const char* const*>(initialStack + argc + 2);

    orv::CpuFeatures features;
#ifdef MOLLO_GUARD_TEST_WORDS
    if (!injectedWords(environment, features))
        features.read();
#else
    features.read();
#endif
    if (features.missing() == 0)
        return;

    char16_t languages[kLanguageListCapacity];
    const size_t length = preferredLanguages(environment, languages, kLanguageListCapacity);
    const size_t row = length == 0 ? 0 : chooseMessageLanguage(languages, length);

    char16_t title[kRefusalTitleCapacity];
    char16_t text[kRefusalTextCapacity];
    refusalTitle(row, title, kRefusalTitleCapacity);
    refusalBody(row, text, kRefusalTextCapacity);
    putProductName(title);
    putProductName(text);

    // Every UTF-16 unit takes at most three bytes of UTF-8.
    char bytes[kRefusalTextCapacity * 3];
    const bool rightToLeft = refusalRows[row].rightToLeft != 0;
    encodeUtf8(title, bytes, sizeof bytes);
    writeLines(bytes, rightToLeft);
    writeAll("\n", 1);
    encodeUtf8(text, bytes, sizeof bytes);
    writeLines(bytes, rightToLeft);
    exitGroup(1);
}
