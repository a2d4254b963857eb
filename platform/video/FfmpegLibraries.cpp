/*
 * Binds the FFmpeg calls at run time: four shared libraries are opened by name, then each listed
 * function's address is stored in one process-wide table. The first loadFfmpeg call does this work
 * and keeps either the table's address or the failure text for later callers. ffmpeg()
 * dereferences that address unchecked, so a successful loadFfmpeg must come first.
 */
#include "platform/video/FfmpegLibraries.h"

#include "host/SharedLibrary.h"

#include <mutex>

namespace orv::win {

namespace {

FfmpegLibraries table;
const FfmpegLibraries* loaded = nullptr;
std::string failure;

// The file name of a library of the major version the headers describe: another major version
// has another binary interface.
std::string soname(const char* library, int major) {
    // With library "avutil" and major 58 this gives "libavutil.so.58".
    return "lib" + std::string(library) + ".so." + std::to_string(major);
}

// A failure can leave the table partly filled; its address is returned only once every pointer is
// set.
const FfmpegLibraries* open(std::string& why) {
    void* avutil = nullptr;
    void* avcodec = nullptr;
    void* avformat = nullptr;
    void* swscale = nullptr;
    const struct {
        void** handle;
        std::string name;
    } libraries[] = {
        {&avutil, soname("avutil", LIBAVUTIL_VERSION_MAJOR)},
        {&avcodec, soname("avcodec", LIBAVCODEC_VERSION_MAJOR)},
        {&avformat, soname("avformat", LIBAVFORMAT_VERSION_MAJOR)},
        {&swscale, soname("swscale", LIBSWSCALE_VERSION_MAJOR)},
    };
    for (const auto& library : libraries) {
        std::string reason;
        *library.handle = orv::host::openLibrary(library.name.c_str(), reason);
        if (*library.handle == nullptr) {
            why = library.name + " could not be loaded (" + reason + ")";
            return nullptr;
        }
    }
// The member's own type, taken from FFmpeg's header, supplies the cast, so list entry, member and
// symbol share one name.
#define ORV_FFMPEG_FIND(library, name)                                                                                \
    table.name = reinterpret_cast<decltype(table.name)>(orv::host::librarySymbol(library, #name));                   \
    if (table.name == nullptr) {                                                                                      \
        why = "lib" #library " has no " #name;                                                                        \
        return nullptr;                                                                                               \
    }
    ORV_FFMPEG_FUNCTIONS(ORV_FFMPEG_FIND)
#undef ORV_FFMPEG_FIND
    return &table;
}

} // namespace

const FfmpegLibraries* loadFfmpeg(std::string& why) {
    static std::once_flag once;
    // Concurrent callers wait here until the first finishes, so the reads below need no lock. A
    // failed attempt is not repeated.
    std::call_once(once, [] { loaded = open(failure); });
    if (loaded == nullptr) why = failure;
    return loaded;
}

const FfmpegLibraries& ffmpeg() { return *loaded; }

} // namespace orv::win
