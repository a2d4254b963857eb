/*
 * Runs the simulated desktop as a child process and talks to it in lines of text over two pipes,
 * one to its standard input and one from its standard output. Starting ends any earlier child,
 * spawns a new one and blocks until it prints its ready line, whose fields fill the window ids.
 * Later waits share one buffer of unread output, so the order of waits matters. Two free functions
 * grab the screen and save pixels as a PNG.
 */
#include "tests/platform/desktop/SimDesktop.h"

#include "tests/platform/window/XvfbServer.h"

#include <cairo.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace orv::win::test {
namespace {

// The leading space makes the name match as a whole word. In "ready progman=12 icons=34", "
// icons=" is found at 16, and 16 + 5 + 2 = 23 is where 34 begins. A missing field gives 0.
uint32_t field(const std::string& line, const std::string& name) {
    const size_t at = line.find(" " + name + "=");
    return at == std::string::npos ? 0 : uint32_t(std::strtoul(line.c_str() + at + name.size() + 2, nullptr, 10));
}

} // namespace

SimDesktop::~SimDesktop() { stop(); }

bool SimDesktop::start(const std::vector<std::string>& arguments) {
    stop();
    sharedXvfbDisplay(); // DISPLAY names the tests' own server from now on
    int input[2], output[2];
    // Close-on-exec keeps the pipe ends out of the child, except the copies that dup2 makes as its
    // descriptors 0 and 1.
    if (pipe2(input, O_CLOEXEC) != 0) return false;
    if (pipe2(output, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    std::vector<std::string> args{SIM_DESKTOP};
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers point into args, which must stay unchanged until the spawn returns.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid_, SIM_DESKTOP, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    // While the parent held this write end, reading would never report end of file after the child
    // exits.
    close(output[1]);
    in_ = input[1];
    out_ = output[0];
    if (failed) {
        pid_ = -1;
        return false;
    }
    return waitFor("ready").has_value();
}

void SimDesktop::send(const std::string& line) {
    const std::string text = line + "\n";
    if (in_ >= 0) (void)!write(in_, text.data(), text.size());
}

// Lines before the match are dropped for good; those after it stay buffered for the next call.
// Returns nothing on timeout, end of file or read error.
std::optional<std::string> SimDesktop::waitFor(const std::string& prefix, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        for (size_t cut; (cut = buffer_.find('\n')) != std::string::npos;) {
            const std::string line = buffer_.substr(0, cut);
            buffer_.erase(0, cut + 1);
            if (line.rfind("ready", 0) == 0)
                windows = {field(line, "progman"), field(line, "icons"), field(line, "worker"), field(line, "host")};
            if (line.rfind(prefix, 0) == 0) return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) return std::nullopt;
        pollfd fd{out_, POLLIN, 0};
        if (poll(&fd, 1, int(left.count())) <= 0) continue;
        char chunk[512];
        const ssize_t n = read(out_, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, size_t(n));
    }
}

void SimDesktop::stop() {
    // The guard matters: kill with -1 would signal every process it may reach.
    if (pid_ > 0) {
        kill(pid_, SIGCONT);
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
    in_ = out_ = -1;
    buffer_.clear();
}

} // namespace orv::win::test

namespace orv::win::test {

std::vector<uint32_t> screenshot(const ScreenRect& area) {
    return screenPixels(sharedXvfbDisplay(), area.left, area.top, int(area.width()), int(area.height()));
}

bool keepPicture(const std::vector<uint32_t>& pixels, int width, int height, const std::string& path) {
    if (pixels.size() < size_t(width) * size_t(height)) return false;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Rows are copied singly because cairo's stride may exceed width * 4.
    for (int y = 0; y < height; ++y)
        std::memcpy(data + size_t(y) * size_t(stride), pixels.data() + size_t(y) * size_t(width), size_t(width) * 4);
    cairo_surface_mark_dirty(surface);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

} // namespace orv::win::test
