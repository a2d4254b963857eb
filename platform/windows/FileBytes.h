#pragma once
// Reads a whole file into memory for the picture readers. Any thread.

#include <cstdint>
#include <string>
#include <vector>

namespace orv::win {

// The file's bytes into `bytes`; false with `error` set to the errno of the failed step when it
// could not be opened or read whole.
bool readFileBytes(const std::string& path, std::vector<uint8_t>& bytes, int& error);

} // namespace orv::win
