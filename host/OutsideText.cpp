#include "host/OutsideText.h"

namespace orv::host {

namespace {

void appendHex(std::string& out, unsigned char byte) {
    constexpr char digits[] = "0123456789abcdef";
    out += "\\x";
    out += digits[byte >> 4];
    out += digits[byte & 15];
}

// How the character starting at `at` is shown, and how many bytes of `value` it takes.
size_t shown(std::string_view value, size_t at, std::string& piece) {
    piece.clear();
    const auto byte = static_cast<unsigned char>(value[at]);
    switch (byte) {
    case '\n': piece = "\\n"; return 1;
    case '\r': piece = "\\r"; return 1;
    case '\t': piece = "\\t"; return 1;
    case '\\': piece = "\\\\"; return 1;
    default: break;
    }
    if (byte < 0x20 || byte == 0x7f) {
        appendHex(piece, byte);
        return 1;
    }
    // A C1 control in UTF-8: 0xC2 then 0x80 to 0x9F (a terminal takes 0x9B as the start of a command).
    if (byte == 0xc2 && at + 1 < value.size()) {
        const auto next = static_cast<unsigned char>(value[at + 1]);
        if (next >= 0x80 && next <= 0x9f) {
            appendHex(piece, byte);
            appendHex(piece, next);
            return 2;
        }
    }
    // The rest of a UTF-8 character goes with its first byte.
    size_t length = 1;
    while (at + length < value.size() && length < 4 &&
           (static_cast<unsigned char>(value[at + length]) & 0xc0) == 0x80 && byte >= 0xc0)
        ++length;
    piece.assign(value.substr(at, length));
    return length;
}

} // namespace

std::string outsideText(std::string_view value, size_t most) {
    std::string out;
    std::string piece;
    for (size_t at = 0; at < value.size();) {
        const size_t taken = shown(value, at, piece);
        if (out.size() + piece.size() > most) {
            out += "...(" + std::to_string(value.size()) + " bytes in all)";
            return out;
        }
        out += piece;
        at += taken;
    }
    return out;
}

} // namespace orv::host
