#pragma once
// The program's folders, and a write that replaces the old file only once the new contents are
// safely on disk (reads go through the host's capped reader). Any thread.

#include <cstdint>
#include <string>
#include <string_view>

namespace zq::win {

// The product's folder under `base` ("<base>/Mollo"); empty for an empty base.
std::string dataFolder(std::string_view base);
// A file in the product's folder; empty when the folder is.
std::string dataFile(std::string_view base, std::string_view name);
// The running executable's folder with its trailing separator; empty when unknown.
std::string exeFolder();

// Writes `bytes` to a scratch file of its own beside `path`, flushes it to disk and moves it over
// `path`. A failure leaves the old file as it was and no scratch file. Reports nothing.
void writeFileReplacing(const std::string& path, std::string_view bytes);

// For a log line on a kept file that could not be written: " through its link to <where it
// leads>" when `path` is written through a symbolic link (replacedFile), else empty.
std::string throughLink(const std::string& path);

} // namespace zq::win
