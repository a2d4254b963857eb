#pragma once
// The kept pipelines' file, "pipelines.bin" in the per-user folder, as the application reads it at
// start-up and writes it at shutdown: whole, under a cap of 1 GiB, and with every refusal or
// failure but a missing file told in the log. Main thread.

#include "host/Files.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zq::win {

inline constexpr uint64_t kPipelinesFileCap = 1073741824;

// The file's bytes when it is a regular file of at most kPipelinesFileCap bytes that reads whole;
// none when it is missing or refused, or once `stopped` says so (it is asked before each piece of
// the read, so that the session's end need not wait for a long file).
std::optional<std::string> readPipelinesFile(const std::string& path, const orv::host::StopCheck& stopped);

// Puts `bytes` in the file's place (a scratch file moved over it); a failure leaves the old file
// and says so in the log.
void writePipelinesFile(const std::string& path, std::span<const uint8_t> bytes);

} // namespace zq::win
