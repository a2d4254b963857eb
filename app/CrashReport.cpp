/*
 * Writes a reason and a stack trace when the process fails. Each hook builds its reason in a Line,
 * a text over a fixed buffer on the stack, and hands it to reportCrash, which writes it and then
 * one line for each captured frame. The fault filters return kContinueSearch so that handling goes
 * on, while the abort, terminate and invalid-parameter hooks end the process. installCrashHooks
 * must run early, because stack capture is prepared there and not during a crash.
 */
#include "app/CrashReport.h"

#include "host/FaultHandler.h"
#include "host/Files.h"
#include "host/Log.h"
#include "host/StackSymbols.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>


namespace zq::win {

namespace {

// Sizes both frame arrays in reportCrash; they lie on the stack it runs on, so a larger number
// costs room there.
constexpr unsigned kMostFrames = 48;

// Shared by all threads: goes from 0 to 1 at the first fault onFirstChanceFault reports and is not
// set back.
std::atomic<uint8_t> firstFaultReported{0};

// Through the log's own writer: a log that is not read drops the report rather than hold the
// crashing process, and a plain file gets all of it.
void writeAll(const char* bytes, size_t count) {
    orv::host::writeLog(bytes, count);
}

// printf's work for the few formats the reports use, into a fixed buffer; cut where it is full.
class Line {
public:
    // The capacity counts the closing zero and must be at least 1, as that zero is written at
    // once.
    Line(char* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) { buffer_[0] = 0; }

    Line& text(const char* s) {
        for (; s != nullptr && *s != 0; ++s)
            put(*s);
        return *this;
    }
    Line& decimal(unsigned long long value, unsigned width = 0) {
        // Digits come out lowest first and are put in reverse. A 64-bit value has at most 20, and
        // the do loop gives 0 its one digit. Padding is spaces: 7 at width 2 reads " 7".
        char digits[24];
        unsigned count = 0;
        do {
            digits[count++] = char('0' + value % 10);
            value /= 10;
        } while (value != 0);
        for (unsigned i = count; i < width; ++i)
            put(' ');
        while (count > 0)
            put(digits[--count]);
        return *this;
    }
    // Lower-case hexadecimal, at least `width` digits, zero-padded.
    Line& hex(unsigned long long value, unsigned width = 1) {
        // Sixteen digits are exactly what a 64-bit value needs, four bits to each.
        char digits[16];
        unsigned count = 0;
        do {
            digits[count++] = "0123456789abcdef"[value & 15];
            value >>= 4;
        } while (value != 0);
        for (unsigned i = count; i < width; ++i)
            put('0');
        while (count > 0)
            put(digits[--count]);
        return *this;
    }
    // As printf's %p.
    Line& pointer(const void* p) {
        if (p == nullptr)
            return text("(nil)");
        return text("0x").hex(reinterpret_cast<uintptr_t>(p));
    }
    // A wide text as UTF-8.
    Line& wide(const wchar_t* s) {
        for (; s != nullptr && *s != 0; ++s) {
            uint32_t c = static_cast<uint32_t>(*s);
            // Surrogates and values past the last code point have no UTF-8 form, so they become
            // the replacement character U+FFFD.
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
                c = 0xFFFD;
            if (c < 0x80) {
                put(char(c));
            } else if (c < 0x800) {
                put(char(0xC0 | (c >> 6)));
                put(char(0x80 | (c & 0x3F)));
            } else if (c < 0x10000) {
                // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
                put(char(0xE0 | (c >> 12)));
                put(char(0x80 | ((c >> 6) & 0x3F)));
                put(char(0x80 | (c & 0x3F)));
            } else {
                put(char(0xF0 | (c >> 18)));
                put(char(0x80 | ((c >> 12) & 0x3F)));
                put(char(0x80 | ((c >> 6) & 0x3F)));
                put(char(0x80 | (c & 0x3F)));
            }
        }
        return *this;
    }

    const char* c_str() const { return buffer_; }
    size_t size() const { return size_; }

private:
    void put(char c) {
        // Keeps one byte for the closing zero, so a 96-byte buffer holds 95 characters and further
        // ones are dropped.
        if (size_ + 1 >= capacity_)
            return;
        buffer_[size_++] = c;
        buffer_[size_] = 0;
    }

    char* buffer_;
    size_t capacity_;
    size_t size_ = 0;
};

bool reportedOnce(uint32_t code) {
    return code == orv::host::kAccessViolation || code == orv::host::kIllegalInstruction ||
           code == orv::host::kIntegerDivideByZero || code == orv::host::kStackOverflow;
}

} // namespace

// Must stay out of line: the capture below skips one frame, and if this were inlined that frame
// would be the caller's.
__attribute__((noinline)) void reportCrash(const char* text) {
    writeAll("CRASH: ", 7);
    if (text != nullptr)
        writeAll(text, std::strlen(text));
    writeAll("\n", 1);

    const bool symbolsReady = orv::host::prepareSymbols();
    void* frames[kMostFrames];
    bool exact[kMostFrames];
    // Skip this routine's own frame.
    const size_t count = orv::host::captureStack(frames, kMostFrames, 1, exact);
    for (size_t i = 0; i < count; ++i) {
        orv::host::SymbolLine symbol;
        symbol.name[0] = 0;
        symbol.offset = 0;
        symbol.file[0] = 0;
        symbol.line = 0;
        if (symbolsReady)
            orv::host::describeAddress(frames[i], exact[i], symbol);
        const bool named = symbol.name[0] != 0;
        char buffer[1024];
        Line line(buffer, sizeof buffer);
        // Width 2 keeps the columns straight, since frame numbers end at 47.
        line.text("  ").decimal(i, 2).text(" ").text(named ? symbol.name : "?").text("+0x");
        line.hex(named ? symbol.offset : 0).text(" ").text(symbol.file).text(":").decimal(symbol.line).text("\n");
        writeAll(line.c_str(), line.size());
    }
    // Nothing is buffered: every line went straight to the stream.
}

void onAbortSignal(int) {
    reportCrash("abort()");
    orv::host::endProcessNow(3);
}

void onInvalidParameter(const wchar_t* expression, const wchar_t* function, const wchar_t* file, unsigned line,
                        uintptr_t) {
    char buffer[1024];
    Line text(buffer, sizeof buffer);
    text.text("the C runtime refused a call (").wide(expression).text(" in ");
    // Tested here because Line skips a null text silently, and the report should show "?" instead.
    if (function != nullptr)
        text.wide(function);
    else
        text.text("?");
    text.text(", ");
    if (file != nullptr)
        text.wide(file);
    else
        text.text("?");
    text.text(":").decimal(line).text(")");
    reportCrash(text.c_str());
    orv::host::endProcessNow(4);
}

long onUnhandledException(const orv::host::FaultRecord* record) {
    char buffer[96];
    Line text(buffer, sizeof buffer);
    // Eight digits, zero-padded, so code 0x1F reads 0x0000001f; a null record reads as code 0.
    text.text("a fault, code 0x").hex(record != nullptr ? record->code : 0, 8);
    reportCrash(text.c_str());
    return orv::host::kContinueSearch;
}

long onFirstChanceFault(const orv::host::FaultRecord* record) {
    // Tested before the flag is taken, so a fault of another kind does not use up the single
    // report.
    if (record == nullptr || !reportedOnce(record->code))
        return orv::host::kContinueSearch;
    // The exchange lets exactly one thread through when several fault at once.
    if (firstFaultReported.exchange(1) != 0)
        return orv::host::kContinueSearch;
    char buffer[160];
    Line text(buffer, sizeof buffer);
    text.text("a fault seen first, code 0x").hex(record->code, 8).text(" at ").pointer(record->address);
    text.text(" (perhaps handled after: said once)");
    reportCrash(text.c_str());
    return orv::host::kContinueSearch;
}

void onTerminate() {
    char buffer[1024];
    Line text(buffer, sizeof buffer);
    text.text("an exception not caught");
    // Null when std::terminate was called with no exception in flight; the report then has only
    // the general text.
    if (std::exception_ptr flying = std::current_exception()) {
        try {
            // Throwing it again is the way to reach its type. The message is copied into the
            // buffer while the exception is alive, and one not derived from std::exception adds
            // nothing.
            std::rethrow_exception(flying);
        } catch (const std::exception& e) {
            text.text(": ").text(e.what());
        } catch (...) {
        }
    }
    reportCrash(text.c_str());
    orv::host::endProcessNow(3);
}

void installCrashHooks() {
    orv::host::setAbortHandler(onAbortSignal);

    // The report must not load the unwinder in the middle of a crash.
    orv::host::prepareStackCapture();
    // The handlers go in after the capture is prepared, so a fault they report finds it ready.
    orv::host::installFaultHandlers();
    orv::host::setUnhandledFilter(onUnhandledException);
    orv::host::setFirstChanceFilter(onFirstChanceFault);
    std::set_terminate(onTerminate);
}

} // namespace zq::win
