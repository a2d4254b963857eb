// Crash reports: each hook's text, its stack lines and the way the process ends, watched from
// outside on a helper that fails on request; and the first-chance filter's choice of faults.

#include "ChildProcess.h"
#include "app/CrashReport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

using mollo::test::ChildResult;
using mollo::test::linesOf;
using mollo::test::runChild;

namespace {

// The mode becomes the probe's argv[1], which picks the failure. The environment is empty, so
// nothing set for the test run reaches the probe.
ChildResult runProbe(const std::string& mode) {
    return runChild(CRASH_PROBE, {mode}, {});
}

// The report's lines that begin with "CRASH: ".
std::vector<std::string> crashLines(const std::string& err) {
    std::vector<std::string> found;
    // rfind with position 0 can match only at the line's start, so the mark further along a line
    // does not count.
    for (const std::string& line : linesOf(err))
        if (line.rfind("CRASH: ", 0) == 0)
            found.push_back(line);
    return found;
}

// The stack lines of the first report in `err`.
std::vector<std::string> stackLines(const std::string& err) {
    std::vector<std::string> lines = linesOf(err);
    std::vector<std::string> stack;
    size_t first = 0;
    while (first < lines.size() && lines[first].rfind("CRASH: ", 0) != 0)
        ++first;
    // Stops at the next report's heading. With no report at all, first equals lines.size() and the
    // stack comes out empty.
    for (size_t i = first + 1; i < lines.size() && lines[i].rfind("CRASH: ", 0) != 0; ++i)
        stack.push_back(lines[i]);
    return stack;
}

// Empty text is refused, so a stack line with nothing after "+0x" or after its last colon fails.
bool allDigits(const std::string& text, bool hexadecimal) {
    if (text.empty())
        return false;
    for (char c : text)
        if (!(hexadecimal ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
            return false;
    return true;
}

// "  %2u %s+0x%llx %s:%lu": index, name, offset, file, line.
bool isStackLine(const std::string& line) {
    // Six characters make the fixed columns 0 to 4 readable and leave at least one for the rest.
    // The index is two wide, padded with a blank, as in "   7 " or "  47 ".
    if (line.size() < 6 || line.compare(0, 2, "  ") != 0 || line[4] != ' ')
        return false;
    if (!(line[2] == ' ' || std::isdigit(static_cast<unsigned char>(line[2]))) ||
        !std::isdigit(static_cast<unsigned char>(line[3])))
        return false;
    const std::string rest = line.substr(5);
    // A name can hold blanks and colons, as "(anonymous namespace)::abortOnSecondThread()" does.
    // So the name ends at the first "+0x", the offset at the first blank after that, and the line
    // number follows the last colon. For "?+0x0 :0" these are 1, 5 and 6, leaving "0" and "0" to
    // check.
    const size_t plus = rest.find("+0x");
    const size_t space = plus == std::string::npos ? plus : rest.find(' ', plus);
    const size_t colon = rest.rfind(':');
    // Refuses an empty name, and a last colon that lies before the blank, since that one belongs
    // to the name and not to the file and line.
    if (plus == 0 || plus == std::string::npos || space == std::string::npos || colon == std::string::npos ||
        colon < space)
        return false;
    return allDigits(rest.substr(plus + 3, space - plus - 3), true) && allDigits(rest.substr(colon + 1), false);
}

// Whether some line holds every one of `parts`.
bool anyLine(const std::vector<std::string>& lines, std::initializer_list<std::string> parts) {
    // The parts must share one line, in whatever order; parts spread over several lines do not
    // count. This ties a function's name to its own source file.
    for (const std::string& line : lines) {
        bool all = true;
        for (const std::string& part : parts)
            all = all && line.find(part) != std::string::npos;
        if (all)
            return true;
    }
    return false;
}

// The length check keeps start and end from overlapping in a short text, and keeps the subtraction
// below from wrapping round.
bool startsAndEnds(const std::string& text, const std::string& start, const std::string& end) {
    return text.size() >= start.size() + end.size() && text.compare(0, start.size(), start) == 0 &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

TEST(CrashReport, AbortOnASecondThreadReportsItsStackAndEndsWithThree) {
    const ChildResult result = runProbe("abort-thread");
    ASSERT_TRUE(result.started);
    // An exit code of 3 also shows that the hook ended the process itself: had SIGABRT ended it,
    // exitCode would have stayed -1.
    EXPECT_EQ(result.exitCode, 3);
    const std::vector<std::string> lines = linesOf(result.err);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "CRASH: abort()");
    const std::vector<std::string> stack = stackLines(result.err);
    // The heading and its stack are the whole of standard error: no second report and no stray
    // output.
    EXPECT_EQ(stack.size() + 1, lines.size()) << result.err;
    EXPECT_GE(stack.size(), 3u);
    EXPECT_LE(stack.size(), 48u);
    for (size_t i = 0; i < stack.size(); ++i) {
        EXPECT_TRUE(isStackLine(stack[i])) << stack[i];
        // Frames are numbered from 0 without gaps; stoul skips the blank that pads a single digit.
        EXPECT_EQ(std::stoul(stack[i].substr(2, 2)), i) << stack[i];
    }
    // Names and source lines resolved: the function that aborted, where it is, and the system's abort.
    EXPECT_TRUE(anyLine(stack, {" (anonymous namespace)::abortOnSecondThread()+0x", "/CrashProbe.cpp:"})) << result.err;
    EXPECT_TRUE(anyLine(stack, {" abort+0x"})) << result.err;
    // The stack is taken inside the signal handler, so the handler's own frame is listed along
    // with the code that it interrupted.
    EXPECT_TRUE(anyLine(stack, {" zq::win::onAbortSignal(int)+0x", "/CrashReport.cpp:"})) << result.err;
}

TEST(CrashReport, ADeepStackShowsTheFortyEightNearestFrames) {
    const ChildResult result = runProbe("deep-abort");
    EXPECT_EQ(result.exitCode, 3);
    const std::vector<std::string> stack = stackLines(result.err);
    // recurseThenAbort(100) leaves 101 of its frames on the stack, well past the limit of 48. The
    // last line kept must therefore still be inside the recursion; a report that kept the
    // outermost frames would end near the program's start instead.
    ASSERT_EQ(stack.size(), 48u) << result.err;
    EXPECT_NE(stack.back().find("recurseThenAbort"), std::string::npos) << stack.back();
    EXPECT_EQ(stack.back().substr(0, 5), "  47 ");
}

TEST(CrashReport, EndsOfTheProcessAndTheirTexts) {
    struct Case {
        const char* mode;
        int exitCode;
        const char* text;
    };
    const Case cases[] = {
        {"runtime-error", 3, "CRASH: an exception not caught: x"},
        {"thread-runtime-error", 3, "CRASH: an exception not caught: from a thread"},
        {"odd-throw", 3, "CRASH: an exception not caught"},
        {"invalid-parameter-release", 4, "CRASH: the C runtime refused a call ( in ?, ?:0)"},
        {"invalid-parameter-debug", 4, "CRASH: the C runtime refused a call (stream != nullptr in fclose, fclose.cpp:48)"},
    };
    for (const Case& c : cases) {
        const ChildResult result = runProbe(c.mode);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.mode << "\n" << result.err;
        // Comparing the whole list demands exactly one report, so ending the process must not add
        // an abort report after the first.
        EXPECT_EQ(crashLines(result.err), std::vector<std::string>{c.text}) << c.mode;
        const std::vector<std::string> stack = stackLines(result.err);
        EXPECT_FALSE(stack.empty()) << c.mode;
        for (const std::string& line : stack)
            EXPECT_TRUE(isStackLine(line)) << c.mode << ": " << line;
    }
}

TEST(CrashReport, AnUnguardedFaultIsReportedFirstAndThenAsUnhandled) {
    struct Case {
        const char* mode;
        int signal;
        const char* code;
    };
    // A stack overflow ends in the same SIGSEGV as the null write, so only the code in the report
    // tells the two apart. The thread case repeats it away from the main thread's stack.
    const Case cases[] = {
        {"unguarded-fault", SIGSEGV, "0xc0000005"},
        {"stack-overflow", SIGSEGV, "0xc00000fd"},
        {"thread-stack-overflow", SIGSEGV, "0xc00000fd"},
    };
    for (const Case& c : cases) {
        const ChildResult result = runProbe(c.mode);
        // The hooks report and then let the fault take its course: the process dies by the signal,
        // not with an exit code as after abort.
        EXPECT_EQ(result.signal, c.signal) << c.mode << "\n" << result.err;
        const std::vector<std::string> reports = crashLines(result.err);
        ASSERT_EQ(reports.size(), 2u) << c.mode << "\n" << result.err;
        // The fault's address is not known here, so only the text on both sides of it is compared.
        EXPECT_TRUE(startsAndEnds(reports[0], std::string("CRASH: a fault seen first, code ") + c.code + " at 0x",
                                  " (perhaps handled after: said once)"))
            << reports[0];
        EXPECT_EQ(reports[1], std::string("CRASH: a fault, code ") + c.code);
    }
    // The first report's stack runs through the faulting function.
    const ChildResult fault = runProbe("unguarded-fault");
    const std::vector<std::string> stack = stackLines(fault.err);
    EXPECT_TRUE(anyLine(stack, {"writeNowhere()+0x", "/CrashProbe.cpp:"})) << fault.err;
    // The runtime's start has no source line; it must not borrow the one of the code before it.
    bool sawStart = false;
    for (const std::string& line : stack) {
        if (line.find(" _start+0x") == std::string::npos)
            continue;
        sawStart = true;
        EXPECT_EQ(line.substr(line.size() - 3), " :0") << line;
    }
    // Without this the loop above would pass just as well on a stack that never reached _start.
    EXPECT_TRUE(sawStart) << fault.err;

    // The faulting frame is named by the instruction itself, even at a function's first byte.
    const ChildResult atEntry = runProbe("fault-at-entry");
    EXPECT_EQ(atEntry.signal, SIGSEGV);
    const std::vector<std::string> entryStack = stackLines(atEntry.err);
    // In the probe, beforeFaultAtEntry lies directly ahead of faultAtEntry. Looking up one byte
    // back, which suits a return address, would land in that neighbour here, so the faulting frame
    // must be looked up at its exact address, offset 0.
    EXPECT_TRUE(anyLine(entryStack, {" faultAtEntry+0x0 "})) << atEntry.err;
    EXPECT_FALSE(anyLine(entryStack, {"beforeFaultAtEntry"})) << atEntry.err;
    EXPECT_TRUE(anyLine(entryStack, {" main+0x", "/CrashProbe.cpp:"})) << atEntry.err;
}

// The probe reports once with its open-file limit at 0, puts the limit back and then aborts. Bare
// frames in the second report show that the first failure was remembered, since by then the
// symbols' files could be opened.
TEST(CrashReport, SymbolsThatCannotBeLoadedAreNotTriedAgain) {
    const ChildResult result = runProbe("no-symbols");
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_EQ(crashLines(result.err), (std::vector<std::string>{"CRASH: no files", "CRASH: abort()"}));
    // Both reports, the second with files to open again, show bare frames.
    unsigned index = 0;
    size_t frames = 0;
    for (const std::string& line : linesOf(result.err)) {
        if (line.rfind("CRASH: ", 0) == 0) {
            // Each report numbers its frames from 0 again.
            index = 0;
            continue;
        }
        char expected[32];
        std::snprintf(expected, sizeof expected, "  %2u ?+0x0 :0", index++);
        EXPECT_EQ(line, expected);
        ++frames;
    }
    // Counted over both reports, so that a run which printed headings without frames cannot pass.
    EXPECT_GE(frames, 6u) << result.err;
}

TEST(CrashReport, GuardedFaultsAreReportedOnceAndTheProcessGoesOn) {
    const ChildResult handled = runProbe("handled-faults");
    EXPECT_EQ(handled.exitCode, 0) << handled.err;
    // The probe's three guarded calls are a null write, a division by zero and a null write again;
    // each is caught with its own code.
    EXPECT_EQ(handled.out, "guarded: caught 0xC0000005\nguarded: caught 0xC0000094\nguarded: caught 0xC0000005\nwent on\n");
    const std::vector<std::string> reports = crashLines(handled.err);
    // Three faults but one report: the first-chance hook speaks once in a process, even when a
    // later fault is of another kind.
    ASSERT_EQ(reports.size(), 1u) << handled.err;
    EXPECT_NE(reports[0].find("a fault seen first, code 0xc0000005 at 0x"), std::string::npos) << reports[0];

    // A later unguarded fault is reported as unhandled only: the first-chance report was said once.
    const ChildResult later = runProbe("handled-then-unguarded");
    // The probe's last step is __builtin_trap, which raises SIGILL on x86-64. Its code differs
    // from that of the earlier null write, so the second report is plainly about the new fault.
    EXPECT_EQ(later.signal, SIGILL) << later.err;
    const std::vector<std::string> laterReports = crashLines(later.err);
    ASSERT_EQ(laterReports.size(), 2u) << later.err;
    EXPECT_NE(laterReports[0].find("a fault seen first, code 0xc0000005"), std::string::npos);
    EXPECT_EQ(laterReports[1], "CRASH: a fault, code 0xc000001d");
}

// This test calls the filter in its own process, where the said-once state lasts. The faults to be
// passed over must come first: after a report, silence would prove nothing about them.
TEST(CrashReport, FirstChanceFilterReportsOnlyTheFirstOfFourKinds) {
    using orv::host::FaultRecord;
    int here = 0;
    const auto record = [&](uint32_t code) { return FaultRecord{code, SIGSEGV, &here, nullptr}; };
    const FaultRecord passing[] = {record(orv::host::kIntegerOverflow), record(0x80000003), // breakpoint
                                   record(orv::host::kInPageError), record(orv::host::kDatatypeMisalignment)};
    testing::internal::CaptureStderr();
    // A null record must be accepted too, and passed on without a word.
    EXPECT_EQ(zq::win::onFirstChanceFault(nullptr), orv::host::kContinueSearch);
    for (const FaultRecord& r : passing)
        EXPECT_EQ(zq::win::onFirstChanceFault(&r), orv::host::kContinueSearch);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    testing::internal::CaptureStderr();
    const FaultRecord first = record(orv::host::kIllegalInstruction);
    // This kind is reported when it comes first, as the unguarded fault shows, so its silence here
    // is due to the report already made.
    const FaultRecord second = record(orv::host::kAccessViolation);
    zq::win::onFirstChanceFault(&first);
    zq::win::onFirstChanceFault(&second);
    const std::vector<std::string> reports = crashLines(testing::internal::GetCapturedStderr());
    char expected[160];
    // The address is that of the local variable put into the record, printed with %p so that both
    // texts are formed alike.
    std::snprintf(expected, sizeof expected,
                  "CRASH: a fault seen first, code 0xc000001d at %p (perhaps handled after: said once)",
                  static_cast<void*>(&here));
    EXPECT_EQ(reports, std::vector<std::string>{expected});
}

TEST(CrashReport, UnhandledFaultWithoutARecordHasCodeZero) {
    testing::internal::CaptureStderr();
    // The hook returns instead of ending the process, which is what lets it be called directly
    // here.
    EXPECT_EQ(zq::win::onUnhandledException(nullptr), orv::host::kContinueSearch);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(crashLines(err), std::vector<std::string>{"CRASH: a fault, code 0x00000000"});
    // The stack is still written, since it does not depend on having a record.
    EXPECT_FALSE(stackLines(err).empty());
}
