/*
 * Acts as a second X client that sends faked input and window requests to the tests' server. One
 * connection, opened in the constructor and closed in the destructor, carries everything, and the
 * root window found there serves pointer motion and grabs. The input and window methods queue
 * their requests and then call sync, so the server has handled them on return; the client owning
 * the window may still have its events to read. Callers check ready() first, since the other
 * methods use the connection without testing it.
 */
#include "tests/platform/window/XTestInput.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>

namespace orv::win::test {

XTestInput::XTestInput(const std::string& display) {
    int screen = 0;
    connection_ = xcb_connect(display.c_str(), &screen);
    // xcb_connect reports failure through an error state and not a null pointer, and even a failed
    // connection must be disconnected to free it. The null set here is what ready() and the
    // destructor look at.
    if (xcb_connection_has_error(connection_)) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
        return;
    }
    // Takes the root of the first screen in the setup data, whatever screen number the display
    // string named.
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

XTestInput::~XTestInput() {
    if (connection_) xcb_disconnect(connection_);
}

uint32_t XTestInput::atom(const char* name) {
    // The second argument 0 means the atom is made if it does not exist yet, so a name unknown to
    // the server still gets one. A missing reply gives 0, which is XCB_ATOM_NONE.
    auto* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const uint32_t a = reply ? reply->atom : 0;
    std::free(reply);
    return a;
}

// Searches the server's keyboard map for the first keycode that has the keysym on any level, and
// gives 0 when none has it. The level is not passed on: a keysym found only on a shifted level
// yields the bare key, with no Shift pressed.
uint8_t XTestInput::keycodeOf(uint32_t keysym) {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const uint8_t first = setup->min_keycode;
    // X keycodes lie between 8 and 255, so the count is at most 248 and fits the byte.
    const uint8_t count = static_cast<uint8_t>(setup->max_keycode - first + 1);
    auto* map = xcb_get_keyboard_mapping_reply(connection_, xcb_get_keyboard_mapping(connection_, first, count),
                                               nullptr);
    uint8_t found = 0;
    if (map) {
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        const int per = map->keysyms_per_keycode;
        // The map is one flat array with `per` keysyms for each keycode. With first 8 and per 7, a
        // match at index 212 is k 30, level 2, and so keycode 38.
        for (int k = 0; k < count && !found; ++k)
            for (int level = 0; level < per && !found; ++level)
                if (syms[k * per + level] == keysym) found = static_cast<uint8_t>(first + k);
        std::free(map);
    }
    return found;
}

void XTestInput::focus(uint32_t window) {
    // Should the window stop being viewable, the focus reverts to PointerRoot, where keys go to
    // the window under the pointer.
    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    sync();
}

void XTestInput::press(uint32_t keysym) {
    xcb_test_fake_input(connection_, XCB_KEY_PRESS, keycodeOf(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

void XTestInput::release(uint32_t keysym) {
    xcb_test_fake_input(connection_, XCB_KEY_RELEASE, keycodeOf(keysym), XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

void XTestInput::movePointer(int32_t x, int32_t y) {
    // Detail 0 makes the motion absolute, so x and y are positions on the root window and not
    // steps from where the pointer is.
    xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root_, static_cast<int16_t>(x),
                        static_cast<int16_t>(y), 0);
    sync();
}

void XTestInput::click(uint32_t button) {
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, static_cast<uint8_t>(button), XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, static_cast<uint8_t>(button), XCB_CURRENT_TIME, XCB_NONE,
                        0, 0, 0);
    sync();
}

// There is no sync between the click and the grab: a round trip there would give the window's
// client time to answer before the server is held.
void XTestInput::clickAndGrabServer(uint32_t button) {
    xcb_test_fake_input(connection_, XCB_BUTTON_PRESS, static_cast<uint8_t>(button), XCB_CURRENT_TIME, XCB_NONE, 0,
                        0, 0);
    xcb_test_fake_input(connection_, XCB_BUTTON_RELEASE, static_cast<uint8_t>(button), XCB_CURRENT_TIME, XCB_NONE,
                        0, 0, 0);
    xcb_grab_server(connection_);
    sync(); // the grabbing client's own requests go on
}

void XTestInput::releaseServer() {
    xcb_ungrab_server(connection_);
    sync();
}

void XTestInput::askToClose(uint32_t window) {
    xcb_client_message_event_t e{};
    // Builds the ICCCM close request: format 32 says the data are 32-bit words, the first being
    // the protocol asked for and the second a timestamp.
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = atom("WM_PROTOCOLS");
    e.data.data32[0] = atom("WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the event to the client that created the
    // window, whatever events that client selected.
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    sync();
}

void XTestInput::unmap(uint32_t window) {
    xcb_unmap_window(connection_, window);
    sync();
}

void XTestInput::map(uint32_t window) {
    xcb_map_window(connection_, window);
    sync();
}

void XTestInput::destroy(uint32_t window) {
    xcb_destroy_window(connection_, window);
    sync();
}

void XTestInput::sync() {
    // The server handles one client's requests in order, so the reply to this harmless query means
    // that those sent before it are done. The content is not used, and free accepts the null of a
    // failed query.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

bool XTestInput::grabbedByAnother() {
    auto* pointer = xcb_grab_pointer_reply(connection_,
                                           xcb_grab_pointer(connection_, 0, root_, 0, XCB_GRAB_MODE_ASYNC,
                                                            XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
                                           nullptr);
    // Only AlreadyGrabbed counts as held by another client; a missing reply or another refusal,
    // such as a frozen pointer, does not.
    const bool pointerHeld = pointer && pointer->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    if (pointer && pointer->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    std::free(pointer);
    // The keyboard only once the pointer is held: a keyboard grab of our own would move the focus
    // away and back from whoever has it.
    bool keyboardHeld = false;
    if (pointerHeld) {
        auto* keyboard = xcb_grab_keyboard_reply(
            connection_,
            xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        keyboardHeld = keyboard && keyboard->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
        if (keyboard && keyboard->status == XCB_GRAB_STATUS_SUCCESS) xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        std::free(keyboard);
    }
    // The ungrab requests have no reply to wait for and could stay in the output buffer, leaving
    // our own grab in force.
    xcb_flush(connection_);
    return pointerHeld && keyboardHeld;
}

} // namespace orv::win::test
