#pragma once
// The program's message box: a small modal window with the text and an OK button, shown on the
// X display when one can be opened, else one line on the user's standard error (the one the
// program was started with, not the log). ZQ_MESSAGES=stderr forces the line, so that tests under
// a display read what would have been shown. It does not return until the user closed the box.
// Any thread; one box at a time is what the program shows.

#include <cstdint>
#include <string>
#include <string_view>

namespace orv::win {

enum class MessageShown {
    window, // shown in a window, closed by the user (its button, a key, or the window's close)
    line,   // written as a line on the standard error
};

struct MessageOptions {
    uint32_t owner = 0;       // the X window the box belongs to (kept above it); 0 for none
    bool errorIcon = false;   // the error sign beside the text
    bool informationIcon = false; // the information sign beside the text, unless the error sign is there
};

MessageShown showMessageBox(std::string_view title, std::string_view text, const MessageOptions& options = {});

// The line that stands for a box: "<title>: <text>" and a line feed.
std::string messageLine(std::string_view title, std::string_view text);

namespace detail {
// Shows the window on the default display; false when no display could be opened (nothing was
// shown then). Called by showMessageBox.
bool showMessageWindow(std::string_view title, std::string_view text, const MessageOptions& options);
} // namespace detail

} // namespace orv::win
