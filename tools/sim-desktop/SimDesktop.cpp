// The simulated desktop: a program of the tests' own that stands for the desktop shell on an X
// server. It makes the desktop's windows with the class names the live wallpaper searches for, in
// one of two shapes:
//   desktop  "Progman" holds the icons view ("SHELLDLL_DefView") and the window that draws the
//            still wallpaper ("WorkerW") as its children;
//   behind   the icons view lives in a top-level "WorkerW", and a second top-level "WorkerW"
//            behind it draws the still wallpaper; "Progman" lies at the bottom.
// The still-wallpaper window is made when the request "_ORVANE_DESKTOP_REQUEST" (data 0x052C, 13,
// 1) arrives, as the real shell does (at once with --eager); every request is answered with
// "_ORVANE_DESKTOP_REQUEST_DONE" to the window named in its data[4].
//
// Usage: sim-desktop [--shape desktop|behind] [--eager] [--input-only]
// Commands, one a line on the standard input:
//   raise        brings the still-wallpaper window to the front of its siblings
//   restart      destroys every window and makes them again on a new connection
//   die          ends at once (its windows go with its connection)
//   extra <n>    puts n plain children in front inside the host
// Lines on the standard output: "ready pid=<p> progman=<id> icons=<id> worker=<id> host=<id>
// kind=<k>" whenever the windows stand, "answered <w> <l>", "raised <id>", "extra <n>",
// "exposed <id>". A stopped process (SIGSTOP) answers nothing, as a hung shell.

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

xcb_connection_t* c = nullptr;
xcb_screen_t* screen = nullptr;
bool behindShape = false;
bool eager = false;
bool inputOnly = false;

xcb_window_t progman = 0, icons = 0, worker = 0, iconsHolder = 0;
xcb_atom_t requestAtom = 0, doneAtom = 0;

constexpr uint32_t kProgmanColour = 0x202830;
constexpr uint32_t kWorkerColour = 0x2E6B5E; // the still wallpaper: a quiet teal
constexpr uint32_t kIconColour = 0xF0F0F0;
constexpr uint32_t kGlyphColour = 0x3A78D8;

xcb_atom_t intern(const char* name) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : 0;
    free(r);
    return a;
}

xcb_window_t make(const char* cls, xcb_window_t parent, int x, int y, int w, int h, uint32_t colour, bool shown) {
    const xcb_window_t id = xcb_generate_id(c);
    if (inputOnly) {
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_create_window(c, 0, id, parent, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h), 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    } else {
        const uint32_t values[] = {colour, XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, id, parent, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK,
                          values);
    }
    std::string both = std::string(cls) + '\0' + cls + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(both.size()),
                        both.data());
    const uint32_t pid = uint32_t(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, intern("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    if (shown) xcb_map_window(c, id);
    return id;
}

// The icons: tiles down the left edge, each a light square with a coloured glyph and a label strip.
std::vector<xcb_rectangle_t> iconTiles() {
    std::vector<xcb_rectangle_t> tiles;
    for (int i = 0; i < 5; ++i) {
        tiles.push_back({24, int16_t(24 + i * 110), 72, 72});
        tiles.push_back({12, int16_t(100 + i * 110), 96, 14});
    }
    return tiles;
}

void shapeToIcons(xcb_window_t window) {
    if (inputOnly) return;
    const std::vector<xcb_rectangle_t> tiles = iconTiles();
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0,
                         uint32_t(tiles.size()), tiles.data());
}

void makeIconsView(xcb_window_t parent) {
    icons = make("SHELLDLL_DefView", parent, 0, 0, screen->width_in_pixels, screen->height_in_pixels, kIconColour, false);
    shapeToIcons(icons);
    if (!inputOnly)
        for (int i = 0; i < 5; ++i) make("SysListView32", icons, 36, 36 + i * 110, 48, 48, kGlyphColour, true);
    xcb_map_window(c, icons);
}

// Sends what is queued and waits for the server to have done it: a line the tests read says what
// the tree already is, not what is on its way.
void settle() {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

void report() {
    const xcb_window_t host = behindShape ? worker : progman;
    printf("ready pid=%d progman=%u icons=%u worker=%u host=%u kind=%s\n", int(getpid()), progman, icons, worker,
           worker ? host : 0u, behindShape ? "behind" : "desktop");
    fflush(stdout);
}

// The still-wallpaper window, as the shell makes it on request.
void makeWorker() {
    if (worker) return;
    const int w = screen->width_in_pixels, h = screen->height_in_pixels;
    if (!behindShape) {
        worker = make("WorkerW", progman, 0, 0, w, h, kWorkerColour, true);
        const uint32_t below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(c, worker, XCB_CONFIG_WINDOW_STACK_MODE, &below);
        return;
    }
    // The icons move into a top-level window of their own; the wallpaper window goes behind it.
    iconsHolder = make("WorkerW", screen->root, 0, 0, w, h, kIconColour, false);
    shapeToIcons(iconsHolder);
    xcb_reparent_window(c, icons, iconsHolder, 0, 0);
    worker = make("WorkerW", screen->root, 0, 0, w, h, kWorkerColour, true);
    const uint32_t values[] = {progman, XCB_STACK_MODE_ABOVE};
    xcb_configure_window(c, worker, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    xcb_map_window(c, iconsHolder);
    const uint32_t top = XCB_STACK_MODE_ABOVE;
    xcb_configure_window(c, iconsHolder, XCB_CONFIG_WINDOW_STACK_MODE, &top);
}

bool connect() {
    int number = 0;
    c = xcb_connect(nullptr, &number);
    if (xcb_connection_has_error(c)) return false;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < number && it.rem; ++i) xcb_screen_next(&it);
    screen = it.data;
    requestAtom = intern("_ORVANE_DESKTOP_REQUEST");
    doneAtom = intern("_ORVANE_DESKTOP_REQUEST_DONE");
    return true;
}

void build() {
    progman = icons = worker = iconsHolder = 0;
    progman = make("Progman", screen->root, 0, 0, screen->width_in_pixels, screen->height_in_pixels, kProgmanColour,
                   true);
    makeIconsView(progman);
    if (eager) makeWorker();
    settle();
    report();
}

void answer(const xcb_client_message_event_t* e) {
    if (e->data.data32[0] == 0x052C && e->data.data32[1] == 13 && e->data.data32[2] == 1) makeWorker();
    xcb_client_message_event_t done{};
    done.response_type = XCB_CLIENT_MESSAGE;
    done.format = 32;
    done.window = e->data.data32[4];
    done.type = doneAtom;
    xcb_send_event(c, 0, done.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&done));
    settle();
    if (e->data.data32[1] == 13) report(); // the windows as they stand now, then the answer
    printf("answered %u %u\n", e->data.data32[1], e->data.data32[2]);
    fflush(stdout);
}

void command(const std::string& line) {
    if (line == "raise") {
        if (worker) {
            const uint32_t top = XCB_STACK_MODE_ABOVE;
            xcb_configure_window(c, worker, XCB_CONFIG_WINDOW_STACK_MODE, &top);
            settle();
        }
        printf("raised %u\n", worker);
    } else if (line == "restart") {
        xcb_disconnect(c);
        if (!connect()) exit(2);
        build();
        return;
    } else if (line == "die") {
        _exit(1);
    } else if (line.rfind("extra ", 0) == 0) {
        const int n = atoi(line.c_str() + 6);
        const xcb_window_t host = behindShape ? worker : progman;
        for (int i = 0; i < n && host; ++i) make("Extra", host, 0, 0, 8, 8, 0x808080, false);
        settle();
        printf("extra %d\n", n);
    }
    fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--shape" && i + 1 < argc) behindShape = std::string(argv[++i]) == "behind";
        else if (a == "--eager") eager = true;
        else if (a == "--input-only") inputOnly = true;
    }
    if (!connect()) {
        fprintf(stderr, "sim-desktop: no X display\n");
        return 2;
    }
    build();
    std::string pending;
    for (;;) {
        pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {0, POLLIN, 0}};
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_CLIENT_MESSAGE) {
                const auto* m = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (m->type == requestAtom) answer(m);
            } else if (type == XCB_EXPOSE) {
                const auto* x = reinterpret_cast<const xcb_expose_event_t*>(event);
                if (x->count == 0) {
                    printf("exposed %u\n", x->window);
                    fflush(stdout);
                }
            }
            free(event);
        }
        if (xcb_connection_has_error(c)) return 3;
        poll(fds, 2, -1);
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[256];
            const ssize_t n = read(0, buffer, sizeof buffer);
            if (n <= 0) return 0; // the test went away
            pending.append(buffer, size_t(n));
            for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                command(line);
            }
        }
    }
}
