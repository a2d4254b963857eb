// The start-up guard as the image's entry point: a build of it with injected processor words
// refuses in the environment's language or hands over to the runtime untouched; the program's
// entry is the guard; and the guard's object code needs nothing beyond baseline x86-64.

#include "ChildProcess.h"
#include "app/ProcessorGuard.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using mollo::test::runChild;

namespace {

// Processor words with every feature of the level: leaf-1 ECX, leaf-7 EBX, extended leaf-1 ECX.
constexpr uint32_t kLeaf1All = (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20) | (1u << 23) | (1u << 13) |
                               (1u << 28) | (1u << 12) | (1u << 29) | (1u << 22) | (1u << 27);
// AVX2 in bit 5, BMI1 in bit 3 and BMI2 in bit 8.
constexpr uint32_t kLeaf7All = (1u << 5) | (1u << 3) | (1u << 8);
// LAHF/SAHF in bit 0 and LZCNT in bit 5.
constexpr uint32_t kExtendedAll = (1u << 0) | (1u << 5);

// The answers the guard's test build takes in place of the processor's own. As they stand they
// pass, so a test changes just the one it is about.
struct Words {
    // In xcr0, 7 sets bits 0 to 2: the system saves the x87, SSE and YMM state.
    uint32_t maxLeaf = 0xD, leaf1 = kLeaf1All, leaf7 = kLeaf7All, maxExtended = 0x80000008,
             extended = kExtendedAll, xcr0 = 7;
    // Six hexadecimal numbers without 0x, in an order the probe's reader must share. The defaults
    // begin with d, have 128 (bits 3, 5 and 8) in third place and end with 7.
    std::string variable() const {
        // The longest text is 17 characters of name and equals sign, six numbers of 8 digits and 5
        // commas, 70 in all.
        char text[128];
        std::snprintf(text, sizeof text, "MOLLO_TEST_CPUID=%x,%x,%x,%x,%x,%x", maxLeaf, leaf1, leaf7, maxExtended,
                      extended, xcr0);
        return text;
    }
};

// Searches on from behind each replacement, so a replacement that contains the searched word is
// not replaced again. The searched word must not be empty, or the loop would never end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// What the guard writes for a row: title, a blank line, the two paragraphs; right-to-left rows
// begin each line with a right-to-left mark.
std::string expectedRefusal(size_t row) {
    const zq::win::RefusalRow& r = zq::win::refusalRows[row];
    // The table's rows name the program Orvane, while the guard is expected to write Mollo.
    std::string text = replaceAll(std::string(r.title) + "\n\n" + r.text + "\n", "Orvane", "Mollo");
    if (!r.rightToLeft)
        return text;
    std::string marked;
    // The lines come without their ends, so each gets its newline back. The blank line between
    // title and text stays blank, without a mark.
    for (const std::string& line : mollo::test::linesOf(text))
        marked += (line.empty() ? "" : "\xE2\x80\x8F") + line + "\n";
    return marked;
}

// Returns what the shell command wrote to standard output. A command that cannot run gives an
// empty text and its exit status is not looked at, so a caller has to check the text itself.
std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

// Leaves out empty parts, so the newline that ends a listing, or two in a row, adds no empty
// symbol name.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::stringstream stream(text);
    for (std::string part; std::getline(stream, part, separator);)
        if (!part.empty())
            parts.push_back(part);
    return parts;
}

// One line in the AT&T form objdump prints by default, with a % before each register; the operands
// stay one string.
struct Instruction {
    std::string mnemonic;
    std::string operands;
};

// objdump's "  addr:\tmnemonic operands" line; false for every other line of its listing.
bool parseInstruction(const std::string& line, Instruction& instruction) {
    size_t at = line.find_first_not_of(' ');
    const size_t colon = line.find(':');
    // The tab straight after the colon marks an instruction. A function's heading ends at its
    // colon and the file's heading has spaces there, so both are passed over.
    if (at == std::string::npos || colon == std::string::npos || colon == at || line.size() < colon + 2 ||
        line[colon + 1] != '\t')
        return false;
    // What stands before the colon must be an address, hexadecimal digits only.
    for (size_t i = at; i < colon; ++i)
        if (!std::isxdigit(static_cast<unsigned char>(line[i])))
            return false;
    at = line.find_first_not_of(" \t", colon + 1);
    if (at == std::string::npos)
        return false;
    // No blank after the mnemonic, as in "lahf", leaves end at npos; substr then takes the rest of
    // the line and the operands become empty.
    const size_t end = line.find_first_of(" \t", at);
    instruction.mnemonic = line.substr(at, end - at);
    const size_t operands = end == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", end);
    instruction.operands = operands == std::string::npos ? "" : line.substr(operands);
    return true;
}

// Registers only the wider vector extensions have: ymm, zmm, mask registers, xmm16 to xmm31.
bool namesWideRegister(const std::string& operands) {
    // Looks at every register of the operands, not just the first, as a wide one may stand
    // anywhere.
    for (size_t at = operands.find('%'); at != std::string::npos; at = operands.find('%', at + 1)) {
        // Five characters hold the longest name that matters, such as xmm16; a shorter name brings
        // along what follows it.
        const std::string name = operands.substr(at + 1, 5);
        if (name.rfind("ymm", 0) == 0 || name.rfind("zmm", 0) == 0)
            return true;
        if (name.size() >= 2 && name[0] == 'k' && name[1] >= '0' && name[1] <= '7' &&
            (name.size() == 2 || !std::isalnum(static_cast<unsigned char>(name[2]))))
            return true;
        if (name.rfind("xmm", 0) == 0) {
            // atoi stops at the first character that is no digit, so "xmm1," gives 1 and "xmm17"
            // gives 17.
            const int number = std::atoi(name.c_str() + 3);
            if (number >= 16)
                return true;
        }
    }
    return false;
}

// The instruction of an objdump line when it needs more than baseline x86-64; empty when baseline
// has it (or the line is no instruction). XGETBV is the guard's one exception: it runs only when
// the processor reports that the system enabled it.
std::string beyondBaseline(const std::string& line) {
    Instruction instruction;
    if (!parseInstruction(line, instruction))
        return {};
    const std::string& mnemonic = instruction.mnemonic;
    // Whole names, because a shared beginning would catch baseline instructions too: pextrb needs
    // SSE4.1, while pextrw to a general register is baseline SSE2.
    static const std::set<std::string> named = {
        // SSE3, SSSE3
        "addsubpd", "addsubps", "haddpd", "haddps", "hsubpd", "hsubps", "lddqu", "movddup", "movshdup",
        "movsldup", "monitor", "mwait", "pabsb", "pabsw", "pabsd", "palignr", "phaddw", "phaddd", "phaddsw",
        "phsubw", "phsubd", "phsubsw", "pmaddubsw", "pmulhrsw", "pshufb", "psignb", "psignw", "psignd",
        // SSE4.1, SSE4.2
        "blendpd", "blendps", "blendvpd", "blendvps", "dppd", "dpps", "extractps", "insertps", "movntdqa",
        "mpsadbw", "packusdw", "pblendvb", "pblendw", "pcmpeqq", "pextrb", "pextrd", "pextrq", "phminposuw",
        "pinsrb", "pinsrd", "pinsrq", "pmaxsb", "pmaxsd", "pmaxud", "pmaxuw", "pminsb", "pminsd", "pminud",
        "pminuw", "pmuldq", "pmulld", "ptest", "roundpd", "roundps", "roundsd", "roundss", "pcmpestri",
        "pcmpestrm", "pcmpistri", "pcmpistrm", "pcmpgtq",
        // POPCNT, LZCNT, BMI1, BMI2, MOVBE, CMPXCHG16B, LAHF/SAHF in 64-bit mode, and later additions
        "popcnt", "lzcnt", "tzcnt", "andn", "bextr", "blsi", "blsmsk", "blsr", "bzhi", "mulx", "pdep", "pext",
        "rorx", "sarx", "shlx", "shrx", "movbe", "cmpxchg16b", "lahf", "sahf", "adcx", "adox", "rdrand",
        "rdseed", "endbr64", "clflushopt", "clwb", "prefetchw"};
    // Beginnings that cover whole families, such as "v" for the AVX forms and "crc32" for its
    // variants with a size letter.
    static const char* const prefixes[] = {"v", "crc32", "pmovsx", "pmovzx", "fisttp", "aes", "pclmul",
                                           "sha1", "sha256", "xsave", "xrstor", "kmov"};
    // Has to come before the tests below, so that nothing added to the lists can refuse it.
    if (mnemonic == "xgetbv")
        return {};
    bool beyond = named.count(mnemonic) != 0 || namesWideRegister(instruction.operands);
    for (const char* prefix : prefixes)
        beyond = beyond || mnemonic.rfind(prefix, 0) == 0;
    // Returns the instruction rather than a yes or no, so a failed expectation shows what was
    // found.
    return beyond ? mnemonic + " " + instruction.operands : std::string();
}

// The hexadecimal number after `label` in `text`, or -1.
long long hexAfter(const std::string& text, const std::string& label) {
    const size_t at = text.find(label);
    if (at == std::string::npos)
        return -1;
    size_t end = 0;
    const std::string rest = text.substr(at + label.size());
    // stoull skips the blanks after the label and accepts a leading 0x. It throws when no number
    // follows, which fails the test that called.
    const unsigned long long value = std::stoull(rest, &end, 16);
    return end == 0 ? -1 : static_cast<long long>(value);
}

} // namespace

TEST(ProcessorGuardRun, RefusesAProcessorWithoutAnyOneFeature) {
    struct Case {
        const char* what;
        Words words;
    };
    std::vector<Case> cases;
    // Each case starts from words that pass and takes away one thing, so a failure points at the
    // one check that did not refuse.
    auto without = [&](const char* what, auto change) {
        Words w;
        change(w);
        cases.push_back({what, w});
    };
    without("AVX2", [](Words& w) { w.leaf7 &= ~(1u << 5); });
    without("MOVBE", [](Words& w) { w.leaf1 &= ~(1u << 22); });
    without("LZCNT", [](Words& w) { w.extended &= ~(1u << 5); });
    without("LAHF/SAHF", [](Words& w) { w.extended &= ~1u; });
    without("CMPXCHG16B", [](Words& w) { w.leaf1 &= ~(1u << 13); });
    // 3 keeps bits 0 and 1 and clears bit 2, the YMM state.
    without("YMM state", [](Words& w) { w.xcr0 = 3; });
    // The leaf 7 word still shows every feature; the refusal must come from the highest leaf being
    // 6, which means leaf 7 cannot be asked.
    without("leaf 7", [](Words& w) { w.maxLeaf = 6; });
    without("extended leaf 1", [](Words& w) { w.maxExtended = 0x80000000; });
    // The injected xcr0 still reads 7, so the missing bit alone has to lead to the refusal.
    without("OSXSAVE", [](Words& w) { w.leaf1 &= ~(1u << 27); });
    without("everything", [](Words& w) { w = Words{0, 0, 0, 0, 0, 0}; });

    for (const Case& c : cases) {
        const auto result = runChild(GUARD_PROBE, {"a"}, {c.words.variable(), "LANG=en_GB.UTF-8"});
        ASSERT_TRUE(result.started);
        EXPECT_EQ(result.exitCode, 1) << c.what;
        // A probe that is let through prints "static" before main, so an empty output shows that
        // not even its static constructors ran.
        EXPECT_EQ(result.out, "") << c.what << ": the program itself must not run";
        EXPECT_EQ(result.err, expectedRefusal(0)) << c.what;
    }
}

TEST(ProcessorGuardRun, RefusesInTheLanguageTheEnvironmentChooses) {
    // Only leaf 7 is changed; the other words keep their passing values, and the refusal is there
    // just to make the guard speak.
    const std::string refused = Words{.leaf7 = 0}.variable();
    struct Case {
        std::vector<std::string> environment;
        size_t row;
    };
    // The variables are asked in the order LANGUAGE, LC_ALL, LC_MESSAGES, LANG. In "fil:de" the
    // first language wins, giving row 13; the unknown "xx" is passed over, so LC_ALL's zh_TW gives
    // row 10 before LANG's Japanese is reached. With nothing set, or only C, row 0 is used.
    const Case cases[] = {
        {{}, 0},
        {{"LANG=fr_CA.UTF-8"}, 8},
        {{"LANGUAGE=fil:de", "LANG=en_US.UTF-8"}, 13},
        {{"LANGUAGE=xx", "LC_ALL=zh_TW.UTF-8", "LANG=ja_JP.UTF-8"}, 10},
        {{"LC_MESSAGES=he_IL.UTF-8", "LANG=de_DE.UTF-8"}, 21},
        {{"LANG=ar_EG.UTF-8"}, 11},
        {{"LANG=id_ID.UTF-8"}, 19},
        {{"LANG=C.UTF-8"}, 0},
        {{"LANGUAGE=" + std::string(400, 'x'), "LANG=de_DE"}, 0}, // too long a list: the query failed
    };
    for (const Case& c : cases) {
        std::vector<std::string> environment = c.environment;
        environment.push_back(refused);
        const auto result = runChild(GUARD_PROBE, {}, environment);
        EXPECT_EQ(result.exitCode, 1) << c.row;
        EXPECT_EQ(result.err, expectedRefusal(c.row)) << c.row;
        // Checked apart from the full comparison: a row that named no program at all would match
        // its expected text, yet fail the search for Mollo.
        EXPECT_EQ(result.err.find("Orvane"), std::string::npos);
        EXPECT_NE(result.err.find("Mollo"), std::string::npos);
    }
}

TEST(ProcessorGuardRun, HandsTheUntouchedStartOnToTheRuntime) {
    // With injected words that pass, and with this machine's own processor (the tests themselves
    // need the level).
    for (const std::string& words : {Words{}.variable(), std::string("MOLLO_TEST_CPUID_UNSET=1")}) {
        // The argument with a blank in it and the extra variable show that the arguments and the
        // environment arrive whole.
        const auto result = runChild(GUARD_PROBE, {"one", "two words"}, {words, "PROBE_VALUE=kept"});
        // 7 is the probe's own exit code, which cannot be mistaken for the guard's 1.
        EXPECT_EQ(result.exitCode, 7) << words;
        // argc is 3 for the program's name and the two arguments. "static" comes first, so the
        // runtime ran the constructors before main.
        EXPECT_EQ(result.out, "static\nmain: constructed argc=3 [one] [two words] env=kept\n") << words;
        EXPECT_EQ(result.err, "");
    }
}

TEST(ProcessorGuardRun, TheProgramsEntryIsTheGuard) {
    // The quotes keep a path with blanks in one piece for the shell.
    const std::string header = commandOutput(std::string("readelf -h '") + MOLLO_PROGRAM + "'");
    const long long entry = hexAfter(header, "Entry point address:");
    ASSERT_GT(entry, 0) << header;

    // nm's line for the guard: "<address> T checkProcessor".
    long long guard = -1;
    // The ending is 17 characters long, and a longer line has the address in front, where stoull
    // reads up to the blank. Comparing the whole ending keeps out longer names that merely begin
    // with checkProcessor.
    for (const std::string& line : mollo::test::linesOf(commandOutput(std::string("nm '") + MOLLO_PROGRAM + "'")))
        if (line.size() > 17 && line.substr(line.size() - 17) == " T checkProcessor")
            guard = static_cast<long long>(std::stoull(line, nullptr, 16));
    ASSERT_GT(guard, 0) << "no checkProcessor in the program";
    // Both numbers are addresses from the file itself, so they can be compared wherever the system
    // loads the program.
    EXPECT_EQ(entry, guard) << "the entry point is not checkProcessor";
}

TEST(ProcessorGuardRun, ObjectCodeStaysWithinBaselineX86_64) {
    // The scan itself recognises what it must refuse.
    for (const char* line : {"  10:\tvpaddd %ymm1,%ymm2,%ymm3", "  10:\tpopcnt %eax,%eax", "  10:\ttzcnt %rax,%rax",
                             "  10:\tmovbe (%rdi),%eax", "  10:\tshlx %rax,%rbx,%rcx", "  10:\tpshufb %xmm1,%xmm0",
                             "  10:\tptest %xmm1,%xmm0", "  10:\tlahf", "  10:\tcmpxchg16b (%rdi)",
                             "  10:\tcrc32b %al,%eax", "  10:\tpmovzxbw %xmm0,%xmm1", "  10:\tvzeroupper"})
        EXPECT_NE(beyondBaseline(line), "") << line;
    // Baseline lines the scan must let through, among them pextrw, whose name is close to refused
    // ones, and the excepted xgetbv.
    for (const char* line : {"  10:\tmov %rdi,%rax", "  10:\tpxor %xmm0,%xmm0", "  10:\tmovdqa %xmm1,%xmm2",
                             "  10:\tcpuid", "  10:\txgetbv", "  10:\tsyscall", "  10:\tcmovne %eax,%edx",
                             "  10:\tpextrw $0x1,%xmm0,%eax", "  10:\tmovups %xmm0,(%rsp)"})
        EXPECT_EQ(beyondBaseline(line), "") << line;

    // A list with one object path on each line. The count below has to change with the number of
    // objects the guard is built from.
    const std::vector<std::string> objects = mollo::test::linesOf(mollo::test::readFile(GUARD_OBJECTS));
    ASSERT_EQ(objects.size(), 4u);
    // Gathered over all objects before they are compared, since one object may use a symbol that
    // another defines.
    std::set<std::string> defined, needed;
    size_t instructions = 0;
    for (const std::string& object : objects) {
        const std::string code = commandOutput("objdump -d --no-show-raw-insn '" + object + "'");
        // This heading shows that objdump ran and read the object; an empty listing would
        // otherwise pass the scan.
        ASSERT_NE(code.find("file format"), std::string::npos) << object;
        for (const std::string& line : mollo::test::linesOf(code)) {
            Instruction instruction;
            if (parseInstruction(line, instruction))
                ++instructions;
            EXPECT_EQ(beyondBaseline(line), "") << object;
        }
        for (const std::string& symbol : split(commandOutput("nm --defined-only -j '" + object + "'"), '\n'))
            defined.insert(symbol);
        for (const std::string& symbol : split(commandOutput("nm -u -j '" + object + "'"), '\n'))
            needed.insert(symbol);
    }
    // A floor against a listing whose lines are no longer recognised: every line would then count
    // as no instruction and nothing would be refused.
    EXPECT_GT(instructions, 200u) << "objdump's listing was not read";
    // No runtime library: every symbol the guard needs is its own, or the runtime's start.
    for (const std::string& symbol : needed)
        EXPECT_TRUE(defined.count(symbol) || symbol == "_start") << "the guard calls " << symbol;
}
