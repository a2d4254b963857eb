// The notice, the curtain and a popup menu on an X server of the tests' own: what they show over
// a picture in the main window (screenshots kept in <build>/tests/platform/artefacts and
// read back pixel by pixel), and that clicks on them reach the main window or the menu.

#include "platform/window/Win32Window.h"
#include "platform/window/XcbDisplayServer.h"
#include "tests/platform/window/XTestInput.h"
#include "tests/platform/window/XvfbServer.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace orv::win::test {
namespace {

using Clock = std::chrono::steady_clock;

// What the screen shows in `area`, as 0x00RRGGBB, read by a client of its own.
struct Shot {
    // An unread screen leaves both sizes 0 and `pixels` empty. at() does not check its range, so a
    // test makes sure of the size or stays within the area it asked for.
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// `area` is in screen coordinates with right and bottom exclusive, while the shot's own
// coordinates begin at 0, 0.
Shot screenshot(const std::string& display, const ScreenRect& area) {
    Shot shot;
    shot.pixels = screenPixels(display, area.left, area.top, int(area.width()), int(area.height()));
    if (!shot.pixels.empty()) {
        shot.width = int(area.width());
        shot.height = int(area.height());
    }
    return shot;
}

void keep(const Shot& shot, const std::string& name) {
    std::filesystem::create_directories(MOLLO_ARTEFACTS);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, shot.width, shot.height);
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    // Cairo chooses the stride, which may be larger than width * 4, so the picture is copied row
    // by row. The flush before direct access and the mark_dirty after it are what Cairo asks for
    // around such writes.
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < shot.height; ++y)
        std::memcpy(data + size_t(y) * size_t(stride), shot.pixels.data() + size_t(y) * size_t(shot.width),
                    size_t(shot.width) * 4);
    cairo_surface_mark_dirty(surface);
    cairo_surface_write_to_png(surface, (std::string(MOLLO_ARTEFACTS) + "/" + name).c_str());
    cairo_surface_destroy(surface);
}

// Each colour channel is compared by itself: with the tolerance of 6, a wanted 0x12 (18) accepts
// 12 to 24. The casts to int come before the subtraction, which would wrap in unsigned arithmetic.
bool near(uint32_t pixel, uint32_t want, int tolerance = 6) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((pixel >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance) return false;
    return true;
}

// The sum runs from 0 to 765, which is why the limits in the tests are written as 3 * level.
int brightness(uint32_t p) { return int((p >> 16) & 0xFF) + int((p >> 8) & 0xFF) + int(p & 0xFF); }

// A stand-in for the scene's picture: a blue-to-orange sweep with bands.
std::vector<uint32_t> picture(uint32_t width, uint32_t height) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            // Pixel 640 of 1280 gets r = 40 + 100 = 140 and b = 200 - 75 = 125. Green changes
            // every 40 rows, 60 then 100, so rows 0 to 39 are alike. The tests rely on that when
            // they compare row 10 with row 0.
            const uint32_t r = 40 + 200 * x / width, g = 60 + ((y / 40) % 2) * 40, b = 200 - 150 * x / width;
            pixels[size_t(y) * width + x] = (r << 16) | (g << 8) | b;
        }
    return pixels;
}

class CompanionsOnXvfb : public ::testing::Test {
protected:
    void SetUp() override {
        display = sharedXvfbDisplay();
        ASSERT_FALSE(display.empty());
        input = std::make_unique<XTestInput>(display);
        ASSERT_TRUE(input->ready());
        std::string why;
        std::shared_ptr<detail::DisplayServer> server = detail::XcbDisplayServer::open(display.c_str(), why);
        ASSERT_TRUE(server) << why;
        window = Win32Window::create(server, {}, why);
        ASSERT_TRUE(window) << why;
        // Mapping happens in the X server, so this waits up to about a second for it. The geometry
        // is read after that, and the picture is made to fit it exactly.
        for (int i = 0; i < 100 && !window->display().isMapped(window->window); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        pump(200);
        client = *window->display().geometry(window->window);
        const std::vector<uint32_t> pixels = picture(uint32_t(client.width()), uint32_t(client.height()));
        window->display().putImage(window->window, uint32_t(client.width()), uint32_t(client.height()), pixels);
    }

    // Runs the window's loop for a while; gives what it gathered.
    WindowEvents pump(int ms) {
        // Commands are gathered over all rounds, since two clicks may arrive in different ones;
        // other events are handled but not returned. Each wait lasts at most 20 ms, so the end may
        // be passed by about that much.
        WindowEvents all;
        const auto end = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < end) {
            WindowEvents e = window->collectEvents();
            all.commands.insert(all.commands.end(), e.commands.begin(), e.commands.end());
            window->waitForInput(20);
        }
        return all;
    }

    std::string display;
    std::unique_ptr<XTestInput> input;
    std::unique_ptr<Win32Window> window;
    ScreenRect client;
};

TEST_F(CompanionsOnXvfb, NoticeOverThePictureLetsClicksThrough) {
    window->setNotice(u"The scene \u201cSeabed\u201d could not start: the graphics card has too little memory for "
                      u"it.  Close other programs, then choose the scene again.");
    pump(300);
    const Shot shot = screenshot(display, client);
    ASSERT_EQ(shot.width, 1280);
    keep(shot, "notice.png");

    // The strip: its fill at the bottom corners, light text inside it, the picture above it.
    EXPECT_TRUE(near(shot.at(2, shot.height - 2), 0x121216)) << std::hex << shot.at(2, shot.height - 2);
    EXPECT_TRUE(near(shot.at(shot.width - 3, shot.height - 2), 0x121216));
    // Climbs column 2 from the bottom while the fill's colour lasts. The picture there is strongly
    // blue, so the climb stops at the strip's first row.
    int top = shot.height - 1;
    while (top > 0 && near(shot.at(2, top - 1), 0x121216)) --top;
    const int stripHeight = shot.height - top;
    // The strip must be taller than 25 and lower than 42 pixels, which leaves room for one line of
    // the 15 pixel font and its 12 of padding but not for two.
    EXPECT_GT(stripHeight, 15 + 12 - 2);
    EXPECT_LT(stripHeight, 2 * 15 + 12) << "one line in 1256 pixels";
    int lightest = 0;
    for (int y = top; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) lightest = std::max(lightest, brightness(shot.at(x, y)));
    EXPECT_GT(lightest, 3 * 200) << "the text";
    // Compared exactly, without tolerance: nothing may be blended over the picture outside the
    // strip.
    EXPECT_EQ(shot.at(640, 10), picture(1280, 720)[640]) << "the picture above the notice";

    // Two clicks on the notice are the main window's double click.
    input->movePointer(client.left + 640, client.bottom - stripHeight / 2);
    input->click();
    input->click();
    // The clicks must have reached the server before the window's loop runs to receive them.
    input->sync();
    const WindowEvents events = pump(300);
    EXPECT_EQ(events.commands, (std::vector<uint32_t>{kDoubleClickCommand}));
}

TEST_F(CompanionsOnXvfb, CurtainWithTheNoticeInFront) {
    window->setCurtain(u"Seabed", u"The film is being read; it starts in a moment.");
    pump(300);
    const Shot curtain = screenshot(display, client);
    keep(curtain, "curtain.png");
    EXPECT_TRUE(near(curtain.at(5, 5), 0x121216));
    EXPECT_TRUE(near(curtain.at(1270, 710), 0x121216));
    // The emblem, 128 pixels, centred above the middle: y0 = 360 - 64 - 48.
    EXPECT_FALSE(near(curtain.at(640, 248 + 64), 0x121216, 20)) << "the emblem";
    int titleInk = 0, textInk = 0;
    // The title is looked for in rows 400 to 429 and the text in rows 430 to 469, each by its
    // brightest pixel.
    for (int y = 248 + 128 + 24; y < 248 + 128 + 24 + 30; ++y)
        for (int x = 0; x < 1280; ++x) titleInk = std::max(titleInk, brightness(curtain.at(x, y)));
    for (int y = 248 + 128 + 24 + 30; y < 248 + 128 + 24 + 70; ++y)
        for (int x = 0; x < 1280; ++x) textInk = std::max(textInk, brightness(curtain.at(x, y)));
    EXPECT_GT(titleInk, 3 * 220) << "the title in RGB(236, 236, 236)";
    EXPECT_GT(textInk, 3 * 120) << "the text";
    // RGB(150, 150, 158) sums to 458, between the limits 360 and 510. The title's 708 would break
    // the upper one, so this also shows that the title stays out of the text's rows.
    EXPECT_LT(textInk, 3 * 170) << "in RGB(150, 150, 158)";

    window->setNotice(u"A notice over the curtain");
    pump(300);
    const Shot both = screenshot(display, client);
    keep(both, "curtain-and-notice.png");
    int lightest = 0;
    // The bottom 30 rows lie well below the curtain's own text, so light pixels there belong to
    // the notice.
    for (int y = 690; y < 720; ++y)
        for (int x = 0; x < 1280; ++x) lightest = std::max(lightest, brightness(both.at(x, y)));
    EXPECT_GT(lightest, 3 * 200) << "the notice's text shows in front";

    window->setCurtain(u"", u"");
    window->setNotice(u"");
    pump(100);
    EXPECT_FALSE(window->display().isMapped(window->companions->curtainWindow));
    EXPECT_FALSE(window->display().isMapped(window->companions->noticeWindow));
}

TEST_F(CompanionsOnXvfb, PopupMenuWithACheckedAndAGreyedEntry) {
    using Kind = MenuEntry::Kind;
    // The number after an item's name is its command, the one collectEvents reports when the item
    // is chosen.
    window->setMenus([] {
        return std::vector<MenuEntry>{
            {Kind::submenu, "View"},
            {Kind::item, "Pause\tSpace", 30, 0, 0},
            {Kind::item, "Full screen\tF11", 31, 1, 1},
            {Kind::separator},
            {Kind::item, "Show the frame rate", 32, 0, 1},
            {Kind::end},
        };
    });
    pump(200);
    const Shot bar = screenshot(display, {client.left, client.top, client.right, client.top + 40});
    keep(bar, "menu-bar.png");
    EXPECT_TRUE(near(bar.at(1200, 3), 0xF9F9F9, 8)) << "the bar's paper";
    // Row 30 is below the 24 rows of the bar and still in the picture's first band.
    EXPECT_EQ(bar.at(1200, 30), picture(1280, 720)[30 * 1280 + 1200]) << "the picture below the bar";
    int ink = 3 * 255;
    for (int yy = 0; yy < 24; ++yy)
        for (int xx = 0; xx < 60; ++xx) ink = std::min(ink, brightness(bar.at(xx, yy)));
    EXPECT_LT(ink, 3 * 80) << "the name \"View\"";

    const int32_t x = client.left, y = client.top; // a top-level menu opens at the client area's corner
    std::atomic<bool> shot{false};
    Shot menu;
    // openTopMenu keeps the test's thread busy while the menu is open, so a second thread plays
    // the user. It waits for the menu to appear and takes the screenshot before the click, which
    // closes the menu.
    std::thread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        menu = screenshot(display, {x - 20, y - 20, x + 320, y + 140});
        shot = true;
        // An input connection of its own, so that the fixture's is not shared between threads.
        XTestInput hand(display);
        // 2 pixels of border, 24 for the "Pause" row and 12 to the middle of the next: y + 38.
        hand.movePointer(x + 40, y + 2 + 24 + 12); // "Full screen"
        hand.click();
        hand.sync();
    });
    window->openTopMenu(0);
    // `menu` is written by the other thread and may be read only after this join.
    user.join();
    ASSERT_TRUE(shot);
    keep(menu, "popup-menu.png");
    EXPECT_EQ(window->collectEvents().commands, (std::vector<uint32_t>{31}));
    // Light paper at the menu's corner; outside it, the picture.
    EXPECT_TRUE(near(menu.at(20 + 4, 20 + 4), 0xF9F9F9, 8)) << std::hex << menu.at(24, 24);
    // The shot begins 20 pixels left of and above the menu, so menu pixel (a, b) is at (20 + a, 20
    // + b), and (5, 5) lies outside it.
    EXPECT_FALSE(near(menu.at(5, 5), 0xF9F9F9, 30));
    // The greyed row has no dark ink; the checked row has dark ink in its check column.
    int greyedDarkest = 255 * 3, checkDarkest = 255 * 3;
    // Row "Pause" covers menu rows 2 to 25. The scan starts 28 pixels in, past the check column,
    // and looks only at the text.
    for (int yy = 20 + 2; yy < 20 + 2 + 24; ++yy)
        for (int xx = 20 + 28; xx < 20 + 200; ++xx) greyedDarkest = std::min(greyedDarkest, brightness(menu.at(xx, yy)));
    // Row "Full screen" covers menu rows 26 to 49; only columns 4 to 23 are scanned, so its dark
    // name cannot pass for the check mark.
    for (int yy = 20 + 26; yy < 20 + 50; ++yy)
        for (int xx = 20 + 4; xx < 20 + 24; ++xx) checkDarkest = std::min(checkDarkest, brightness(menu.at(xx, yy)));
    EXPECT_GT(greyedDarkest, 3 * 120) << "greyed";
    EXPECT_LT(checkDarkest, 3 * 80) << "the check mark";
}

} // namespace
} // namespace orv::win::test
