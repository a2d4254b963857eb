/*
 * Tries the window first and, when that is ruled out or shows nothing, writes the message as one
 * line to the user's error descriptor.
 */
#include "platform/message/MessageBox.h"

#include "host/Environment.h"
#include "host/Log.h"

#include <cerrno>
#include <unistd.h>

namespace orv::win {

std::string messageLine(std::string_view title, std::string_view text) {
    std::string line(title);
    line += ": ";
    line += text;
    line += "\n";
    return line;
}

MessageShown showMessageBox(std::string_view title, std::string_view text, const MessageOptions& options) {
    const std::optional<std::string> wanted = host::readEnvironment("ZQ_MESSAGES", 16);
    // The environment test comes first, so a forced line opens no display connection.
    if (!(wanted && *wanted == "stderr") && detail::showMessageWindow(title, text, options))
        return MessageShown::window;

    const std::string line = messageLine(title, text);
    const int fd = host::userErrorDescriptor();
    size_t written = 0;
    // A write may take part of the line: 10 of 24 bytes leaves 14 for the next pass. An
    // interrupted call is retried.
    while (written < line.size()) {
        const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
        if (n > 0)
            written += static_cast<size_t>(n);
        else if (n < 0 && errno != EINTR)
            break;
    }
    return MessageShown::line;
}

} // namespace orv::win
