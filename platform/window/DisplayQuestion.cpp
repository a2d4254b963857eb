/*
 * Finds out whether an X display responds by letting a detached thread connect and make one round
 * trip while the caller waits for a limited time. The two sides meet in a shared Asking: ask
 * creates one or joins the pending one, and askOnce stores the result there and wakes the waiters.
 * A pending question that has been answered is dropped by the next ask, which starts a fresh one.
 */
#include "platform/window/DisplayQuestion.h"

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace orv::win {

struct DisplayQuestion::Asking {
    std::mutex lock;
    std::condition_variable told;
    std::optional<DisplayAnswer> answer;
};

DisplayQuestion::DisplayQuestion(std::string display) : display_(std::move(display)) {}

DisplayQuestion::~DisplayQuestion() = default;

DisplayAnswer DisplayQuestion::ask(uint32_t timeoutMs) {
    if (display_.empty())
        return DisplayAnswer::unreachable;
    std::shared_ptr<Asking> asking;
    {
        std::lock_guard hold(lock_);
        if (pending_) {
            std::lock_guard answered(pending_->lock);
            if (pending_->answer)
                pending_.reset();
        }
        if (!pending_) {
            auto made = std::make_shared<Asking>();
            try {
                // The thread holds its own copies of the name and the shared pointer. pending_ is
                // set only after the start succeeded, or later asks would wait on a question
                // nobody answers.
                std::thread(askOnce, display_, made).detach();
            } catch (const std::system_error&) {
                return DisplayAnswer::unreachable;
            }
            pending_ = std::move(made);
        }
        asking = pending_;
    }
    // lock_ is released by now, so other callers can join during the wait.
    std::unique_lock hold(asking->lock);
    if (!asking->told.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return asking->answer.has_value(); }))
        return DisplayAnswer::silent;
    return *asking->answer;
}

void DisplayQuestion::askOnce(const std::string& display, const std::shared_ptr<Asking>& asking) {
    DisplayAnswer answer = DisplayAnswer::unreachable;
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (!xcb_connection_has_error(connection)) {
        // A round trip as well: what a held client waits for is the answer to a request.
        xcb_get_input_focus_reply_t* reply =
            xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
        answer = reply ? DisplayAnswer::answers : DisplayAnswer::unreachable;
        std::free(reply);
    }
    // xcb_connect returns an object even when it fails, so it is released on both paths.
    xcb_disconnect(connection);
    {
        std::lock_guard hold(asking->lock);
        asking->answer = answer;
    }
    asking->told.notify_all();
}

} // namespace orv::win
