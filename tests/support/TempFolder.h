#pragma once
// A fresh folder under the system's temporary folder for one test, removed with everything in it
// when the test ends.

#include <string>
#include <string_view>

namespace mollo::test {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& path() const { return path_; }
    // "<folder>/<name>"
    std::string file(std::string_view name) const;
    // Writes `bytes` to the named file in the folder and returns its path.
    std::string write(std::string_view name, std::string_view bytes) const;

private:
    std::string path_;
};

// Reads a whole file for a test's check; empty when it cannot be read.
std::string readFile(const std::string& path);

} // namespace mollo::test
