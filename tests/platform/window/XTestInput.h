#pragma once
// Another client on the tests' X server that plays the user and the window manager: keys and
// buttons through XTEST, focus, unmapping, the window manager's close request, destroying.

#include <cstdint>
#include <string>

struct xcb_connection_t;

namespace orv::win::test {

class XTestInput {
public:
    explicit XTestInput(const std::string& display);
    ~XTestInput();
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    bool ready() const { return connection_ != nullptr; }

    void focus(uint32_t window);
    void press(uint32_t keysym);
    void release(uint32_t keysym);
    void tap(uint32_t keysym) { press(keysym); release(keysym); }
    void movePointer(int32_t x, int32_t y);
    void click(uint32_t button = 1);
    // A click, and the server grabbed by this client in the same flush: the click's window hears of
    // it, and its answer then waits on the server until `releaseServer`.
    void clickAndGrabServer(uint32_t button = 1);
    void releaseServer();
    void askToClose(uint32_t window); // as a window manager does
    void unmap(uint32_t window);
    void map(uint32_t window);
    void destroy(uint32_t window);
    // Waits until the server has handled everything sent so far.
    void sync();
    // Whether another client holds both the pointer and the keyboard, as an open menu does: a grab
    // of our own is refused. One that is granted is given straight back.
    bool grabbedByAnother();

private:
    uint8_t keycodeOf(uint32_t keysym);
    uint32_t atom(const char* name);

    xcb_connection_t* connection_ = nullptr;
    uint32_t root_ = 0;
};

} // namespace orv::win::test
