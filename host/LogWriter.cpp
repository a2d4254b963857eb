#include "host/LogWriter.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <unistd.h>

namespace orv::host {

namespace {

// A line put together in a fixed buffer, cut where it is full: no allocation, no locale, as a
// signal handler needs.
class Sentence {
public:
    Sentence& text(const char* s) {
        for (; *s != 0; ++s)
            if (size_ < sizeof bytes_)
                bytes_[size_++] = *s;
        return *this;
    }
    Sentence& decimal(uint64_t value) {
        char digits[24] = {};
        std::to_chars(digits, digits + sizeof digits - 1, value);
        return text(digits);
    }
    const char* data() const { return bytes_; }
    size_t size() const { return size_; }

private:
    char bytes_[PATH_MAX + 256];
    size_t size_ = 0;
};

// The lines a dropped piece held; a piece of a line counts as one.
uint64_t linesIn(const char* bytes, size_t count) {
    uint64_t lines = 0;
    for (size_t i = 0; i < count; ++i)
        lines += bytes[i] == '\n';
    return lines + (count > 0 && bytes[count - 1] != '\n');
}

} // namespace

void LogWriter::attach(int fd, int toldFd, const char* name) {
    std::strncpy(name_, name, sizeof name_ - 1);
    name_[sizeof name_ - 1] = 0;
    toldFd_.store(toldFd);
    fd_.store(fd);
}

size_t LogWriter::writeSome(const char* bytes, size_t count, int& why) {
    const int fd = fd_.load();
    size_t at = 0;
    why = 0;
    while (at < count) {
        const ssize_t n = ::write(fd, bytes + at, count - at);
        if (n > 0)
            at += size_t(n);
        else if (n < 0 && errno == EINTR)
            continue;
        else {
            why = n < 0 ? errno : EIO;
            break;
        }
    }
    if (at > 0)
        midLine_.store(bytes[at - 1] != '\n');
    return at;
}

void LogWriter::write(const char* bytes, size_t count) {
    const int saved = errno;
    sayDropped();
    int why = 0;
    const size_t written = writeSome(bytes, count, why);
    if (written < count)
        drop(why == EAGAIN || why == EWOULDBLOCK ? unread : failed, bytes + written, count - written, why);
    errno = saved;
}

void LogWriter::drop(Trouble trouble, const char* bytes, size_t count, int why) {
    dropped_[trouble].fetch_add(linesIn(bytes, count));
    const int toldFd = toldFd_.load();
    if (toldFd < 0 || told_[trouble].exchange(true))
        return;
    Sentence told;
    told.text("log: ").text(name_);
    if (trouble == unread) {
        told.text(" is not being read");
    } else {
        // The system's own words, which need no locale: safe in a signal handler.
        const char* reason = strerrordesc_np(why);
        told.text(" cannot be written (").text(reason != nullptr ? reason : "unknown error").text(")");
    }
    told.text("; the lines it cannot take are dropped, and the program goes on\n");
    // Told with one write: nothing more is tried should the user's standard error refuse it.
    if (::write(toldFd, told.data(), told.size()) < 0)
        return;
}

void LogWriter::sayDropped() {
    static const char* const since[troubles] = {" dropped while nobody read the log\n",
                                                " dropped while the log could not be written\n"};
    for (int trouble = 0; trouble < troubles; ++trouble) {
        if (dropped_[trouble].load() == 0)
            continue;
        const uint64_t lines = dropped_[trouble].exchange(0);
        if (lines == 0)
            continue;
        Sentence note;
        note.text(midLine_.load() ? "\nlog: " : "log: ").decimal(lines).text(lines == 1 ? " line was" : " lines were");
        note.text(since[trouble]);
        int why = 0;
        if (writeSome(note.data(), note.size(), why) == 0) {
            // Still nothing taken: the lines are said the next time.
            dropped_[trouble].fetch_add(lines);
            return;
        }
    }
}

} // namespace orv::host
