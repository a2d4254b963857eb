/*
 * Turns result numbers into text and errno values into result numbers, with E_FAIL for an errno
 * not listed.
 */
#include "platform/pictures/Hresult.h"

#include <cerrno>
#include <cstdio>

namespace orv::win {

std::string hresultText(HRESULT hr) {
    char text[16];
    // Through uint32_t first, because a negative number widened straight to a 64-bit long would
    // print sixteen digits.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(static_cast<uint32_t>(hr)));
    return text;
}

HRESULT hresultFromErrno(int error) {
    switch (error) {
    case ENOENT:
        return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return kPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
        return kAccessDenied;
    case ENOMEM:
        return E_OUTOFMEMORY;
    case EFBIG:
        return hresult(0x800700DFu); // the file is too large
    default:
        return E_FAIL;
    }
}

} // namespace orv::win
