#include "tests/support/TreePaths.h"

#include <map>
#include <mutex>
#include <string>

namespace mollo::test {

// Written by the build for this clone (TreeRoots.cpp.in).
extern const char kBuildRoot[];
extern const char kSourceRoot[];

namespace {

const char* joined(const char* root, const char* relative) {
    static std::mutex lock;
    static std::map<std::string, std::string> made; // nodes never move, so their texts stay put
    std::string path = root;
    if (relative != nullptr && *relative != '\0') {
        path += '/';
        path += relative;
    }
    const std::lock_guard<std::mutex> held(lock);
    return made.try_emplace(path, path).first->second.c_str();
}

} // namespace

const char* inBuildTree(const char* relative) { return joined(kBuildRoot, relative); }
const char* inSourceTree(const char* relative) { return joined(kSourceRoot, relative); }

} // namespace mollo::test
