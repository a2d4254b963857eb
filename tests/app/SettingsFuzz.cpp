// Settings text from a fuzzer: whatever is read writes back into text that reads back into the same
// record, and writing that record again gives the same text. Built by clang with libFuzzer and the
// address and undefined-behaviour sanitizers.

#include "app/Settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const zq::win::Settings read = zq::win::parseSettings(text);
    const std::string written = zq::win::writeSettings(read);
    const zq::win::Settings again = zq::win::parseSettings(written);
    if (zq::win::writeSettings(again) != written)
        std::abort();
    // Nothing known is lost on the way: only unknown pairs may be left out, and only from the last.
    zq::win::Settings known = read;
    known.otherPairs = again.otherPairs;
    if (!(known == again))
        std::abort();
    for (size_t i = 0; i < again.otherPairs.size(); ++i)
        if (i >= read.otherPairs.size() || again.otherPairs[i] != read.otherPairs[i])
            std::abort();
    return 0;
}
