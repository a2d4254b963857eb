#pragma once
// COM result numbers as the program's texts print them. The picture decoder that stands in for
// Windows' own reports its failures with the numbers Windows would give, so the reasons read the
// same on every system. Any thread.

#include <cstdint>
#include <string>

namespace orv::win {

using HRESULT = int32_t;

inline constexpr HRESULT hresult(uint32_t bits) {
    return static_cast<HRESULT>(bits);
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT E_FAIL = hresult(0x80004005u);
inline constexpr HRESULT E_INVALIDARG = hresult(0x80070057u);
inline constexpr HRESULT E_OUTOFMEMORY = hresult(0x8007000Eu);
inline constexpr HRESULT kFileNotFound = hresult(0x80070002u);  // the system's "file not found"
inline constexpr HRESULT kPathNotFound = hresult(0x80070003u);  // a folder on the way is missing
inline constexpr HRESULT kAccessDenied = hresult(0x80070005u);
inline constexpr HRESULT kNoDecoder = hresult(0x88982F50u);     // no decoder knows the format
inline constexpr HRESULT kBadPicture = hresult(0x88982F60u);    // the picture's data is damaged
inline constexpr HRESULT kUnsupportedFormat = hresult(0x88982F80u); // no such pixel format

inline constexpr bool failed(HRESULT hr) {
    return hr < 0;
}

// "0x" and eight upper-case hexadecimal digits: 0x80070002 gives exactly those ten characters.
std::string hresultText(HRESULT hr);

// The result that the system gives for a failed file operation with this errno.
HRESULT hresultFromErrno(int error);

} // namespace orv::win
