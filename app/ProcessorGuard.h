#pragma once
// The start-up processor guard: the refusal texts and the helpers that choose, decode and show
// them. Everything declared here is built for baseline x86-64 without the runtime library, because
// the image's entry point (checkProcessor, ProcessorGuardEntry.cpp) runs it before the runtime
// starts and before anything knows whether the newer instructions exist. Fixed buffers only: no
// heap, no exceptions, no static initialisation. Safe on any thread.

#include <cstddef>
#include <cstdint>

namespace zq::win {

struct RefusalRow {
    const char* code;     // the language's tag, ASCII ("en", "pt-BR", "zh-Hans")
    uint8_t rightToLeft;  // non-zero for a language written from right to left
    const char* title;    // UTF-8
    const char* text;     // UTF-8: two paragraphs separated by two line feeds
};

inline constexpr size_t kRefusalRowCount = 24;
// Row 0 is English, also the fallback. Texts name the engine; putProductName swaps in the product.
extern const RefusalRow refusalRows[kRefusalRowCount];

// Buffers of the refusal, in UTF-16 units with the terminating zero.
inline constexpr size_t kLanguageListCapacity = 256;
inline constexpr size_t kRefusalTitleCapacity = 128;
inline constexpr size_t kRefusalTextCapacity = 1536;

// The row for the user's preferred languages: names separated by a zero, the list ended by an
// empty name or by `length` (in UTF-16 units). 0 for a null or empty list or no known language.
size_t chooseMessageLanguage(const char16_t* languages, size_t length);

// Decode the row's title or text into `out` from its start (a row of 24 or more counts as row 0);
// the number of units written before the terminating zero.
size_t refusalTitle(size_t row, char16_t* out, size_t capacity);
size_t refusalBody(size_t row, char16_t* out, size_t capacity);

// Appends UTF-8 `text` to `out` (of `capacity` units) from index `start`; the index of the
// terminating zero it writes. Cuts only at character boundaries; always terminates.
size_t decodeUtf8(const char* text, char16_t* out, size_t start, size_t capacity);

// Replaces every "Orvane" in the zero-terminated text by "Mollo", in place.
void putProductName(char16_t* text);

// The system's list of preferred languages, as chooseMessageLanguage takes it, from the process's
// environment (`environment` as the initial stack holds it: null-ended): the names in LANGUAGE
// (split at ':'), then the first set one of LC_ALL, LC_MESSAGES and LANG. The list's length in
// units, its closing empty name included, or 0 when there is none or it does not fit `capacity`.
size_t preferredLanguages(const char* const* environment, char16_t* out, size_t capacity);

// Encodes the zero-terminated UTF-16 text as UTF-8 into `out` (`capacity` bytes, terminated);
// the number of bytes before the terminating zero. Cuts only at character boundaries.
size_t encodeUtf8(const char16_t* text, char* out, size_t capacity);

} // namespace zq::win
