// The notice and the curtain on the in-memory display: where they go at 96 and 144 DPI, when they
// show and hide, that unchanged texts cost nothing, their stacking, that clicks pass through them,
// and what they paint.

#include "platform/companions/Companions.h"
#include "platform/window/FakeDisplayServer.h"
#include "platform/window/Win32Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace orv::win {
namespace {

using detail::FakeDisplayServer;
using detail::FontSpec;
using detail::TextSize;

// Each character 10 pixels wide; lines as high as the font's height plus a quarter.
class FixedMeasure final : public detail::TextMeasure {
public:
    std::vector<int> wrapWidths;
    std::vector<FontSpec> fonts;
    // Each call is recorded before it is answered, so a test can read the last font and wrap width
    // with back(). Lines round up: 300 characters are 3000 pixels, and at a wrap width of 1256
    // that makes (3000 + 1255) / 1256 = 3 lines. A wrap width of 0 or less means one unwrapped
    // line, and empty text still counts as one line.
    TextSize measure(std::string_view text, const FontSpec& font, int wrapWidth) override {
        wrapWidths.push_back(wrapWidth);
        fonts.push_back(font);
        const int width = int(text.size()) * 10;
        const int lines = wrapWidth > 0 ? std::max(1, (width + wrapWidth - 1) / wrapWidth) : 1;
        return {wrapWidth > 0 ? std::min(width, wrapWidth) : width, lines * lineHeight(font)};
    }
    // Integer division drops the fraction: a 15 pixel font gives 15 + 3 = 18, a 22 pixel font 22 +
    // 5 = 27.
    static int lineHeight(const FontSpec& font) { return font.pixelHeight + font.pixelHeight / 4; }
};

// A window on a fake display of its own, so that paint counts and recorded measures start afresh
// with each instance.
struct CompanionWindow {
    std::shared_ptr<FakeDisplayServer> display = std::make_shared<FakeDisplayServer>();
    std::unique_ptr<Win32Window> window;
    FixedMeasure measure;

    // One monitor large enough for a 1280 x 720 client area at 96 DPI and 1920 x 1080 at 144.
    explicit CompanionWindow(uint32_t dpi = 96)
        : CompanionWindow(std::vector<Monitor>{{"screen", {0, 0, 3840, 2160}, {0, 0, 3840, 2120}, dpi, true}}) {}
    // The monitors are in place before the window is created, so creation already sees their DPI.
    // If creation fails, the constructor still finishes and leaves `window` null for the test to
    // assert on. The fixed measure goes in before any text is set, which makes the strip's height
    // plain arithmetic.
    explicit CompanionWindow(std::vector<Monitor> monitors) {
        display->monitorList = std::move(monitors);
        std::string why;
        window = Win32Window::create(display, {}, why);
        if (window && window->companions) window->companions->setMeasure(measure);
    }
    // Looked up by id on each call, so a test sees the window the companions hold now. The result
    // is null when the display has no such window.
    const FakeDisplayServer::Window* notice() { return display->find(window->companions->noticeWindow); }
    const FakeDisplayServer::Window* curtain() { return display->find(window->companions->curtainWindow); }
    ScreenRect client() { return *display->geometry(window->window); }
};

TEST(Notice, StripAlongTheBottomAsHighAsItsTextAt96And144Dpi) {
    struct Case {
        const char* what;
        uint32_t dpi;
        size_t characters;
        int fontHeight;
        // A line count gives the height as lines * line height + 12: one line is 30 pixels at 96
        // DPI and 39 at 144, three lines are 66.
        int lines; // expected from the fixed measure; 0: capped at the client height
    };
    const Case cases[] = {
        {"one line at 96 DPI", 96, 40, 15, 1},
        {"a long notice wraps", 96, 300, 15, 3},
        {"never beyond the client area", 96, 6000, 15, 0},
        {"at 144 DPI the font is 22 pixels", 144, 40, 22, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CompanionWindow w(c.dpi);
        ASSERT_TRUE(w.window);
        const ScreenRect client = w.client();
        // With 6000 characters the text needs 48 lines of 18 pixels, and 48 * 18 + 12 = 876 is
        // more than the 720 of the client area, so that case expects the full client height.
        w.window->setNotice(std::u16string(c.characters, u'x'));
        const auto* notice = w.notice();
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->className, "OrvaneNotice");
        EXPECT_TRUE(notice->mapped);
        EXPECT_TRUE(notice->overrideRedirect);
        EXPECT_TRUE(notice->clickThrough) << "clicks reach the main window";
        const auto opacity = notice->properties.find("_NET_WM_WINDOW_OPACITY");
        ASSERT_NE(opacity, notice->properties.end());
        uint32_t alpha = 0;
        // The property is kept as raw bytes, so the 32-bit value is copied out. Its top byte
        // carries the alpha, 215 of 255.
        std::memcpy(&alpha, opacity->second.bytes.data(), 4);
        EXPECT_EQ(alpha >> 24, 215u) << "the notice's constant alpha";
        EXPECT_EQ(w.measure.fonts.back().pixelHeight, c.fontHeight);
        // The text wraps 24 pixels short of the strip's width: 1280 - 24 = 1256.
        EXPECT_EQ(w.measure.wrapWidths.back(), client.width() - 24);
        const int height = c.lines ? c.lines * FixedMeasure::lineHeight(w.measure.fonts.back()) + 12
                                   : static_cast<int>(client.height());
        // The strip keeps the client area's left, right and bottom edges and grows upwards with
        // its text. The image must have the same size as the window.
        EXPECT_EQ(notice->rect, (ScreenRect{client.left, client.bottom - height, client.right, client.bottom}));
        EXPECT_EQ(notice->imageWidth, static_cast<uint32_t>(client.width()));
        EXPECT_EQ(notice->imageHeight, static_cast<uint32_t>(height));
    }
    CompanionWindow w;
    // Another width would change the wrap width, and with it the three lines expected for 300
    // characters.
    EXPECT_EQ(w.client().width(), 1280) << "the cases above are for a 1280-wide client area";
}

TEST(Notice, EmptyHidesUnchangedDoesNotRepaintAndItFollowsTheWindow) {
    CompanionWindow w;
    w.window->setNotice(u"A scene failed");
    ASSERT_TRUE(w.notice()->mapped);
    // A copy of the count, not a view of it, so later paints can be compared with it.
    const uint32_t paints = w.notice()->paints;
    EXPECT_EQ(paints, 1u);
    w.window->setNotice(u"A scene failed");
    EXPECT_EQ(w.notice()->paints, paints) << "unchanged text";
    w.window->setNotice(u"Another scene failed");
    EXPECT_EQ(w.notice()->paints, paints + 1);

    // Minimised: hidden; restored: back.
    w.display->minimise(w.window->window);
    // The notice reacts when the main window handles the event, so each change on the display is
    // followed by collectEvents before anything is checked.
    w.window->collectEvents();
    EXPECT_FALSE(w.notice()->mapped);
    w.display->restore(w.window->window);
    w.window->collectEvents();
    EXPECT_TRUE(w.notice()->mapped);

    // Resized by the user: the strip follows.
    w.display->resizeByUser(w.window->window, {100, 100, 900, 600});
    w.window->collectEvents();
    EXPECT_EQ(w.notice()->rect.left, 100);
    EXPECT_EQ(w.notice()->rect.right, 900);
    EXPECT_EQ(w.notice()->rect.bottom, 600);

    // Behind the desktop's icons: hidden, and back when the window leaves.
    w.window->hostWindow = 77;
    // The host is set directly and no display event announces it, so the layout has to be asked
    // for by hand.
    w.window->layoutCompanions();
    EXPECT_FALSE(w.notice()->mapped);
    w.window->hostWindow = 0;
    w.window->layoutCompanions();
    EXPECT_TRUE(w.notice()->mapped);

    // Left equals right here, so the rectangle has no width. The right edge must stay at the 900
    // left by the resize above.
    w.window->moveTo({0, 0, 0, 500}, false);
    EXPECT_EQ(w.notice()->rect.right, 900) << "an empty rectangle moves nothing";
    w.window->moveTo({10, 20, 650, 500}, false);
    EXPECT_EQ(w.notice()->rect.left, 10);
    EXPECT_EQ(w.notice()->rect.right, 650);
    EXPECT_EQ(w.notice()->rect.bottom, 500);

    w.window->setNotice(u"");
    EXPECT_FALSE(w.notice()->mapped);
}

TEST(Notice, OntoA144DpiMonitorItsFontIsMadeAgain) {
    CompanionWindow w(std::vector<Monitor>{{"left", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 96, true},
                                           {"right", {1920, 0, 5760, 2160}, {1920, 0, 5760, 2120}, 144, false}});
    w.window->setNotice(u"Moving");
    EXPECT_EQ(w.window->companions->noticeFont.pixelHeight, 15);
    // The new place is again 1280 x 720 and lies wholly on the right monitor, which begins at x =
    // 1920, so only the DPI differs.
    w.display->resizeByUser(w.window->window, {2000, 100, 3280, 820});
    w.window->collectEvents();
    EXPECT_EQ(w.window->companions->noticeFontDpi, 144u);
    EXPECT_EQ(w.window->companions->noticeFont.pixelHeight, 22);
    // The measure was asked again with the new font, so the strip's height comes from 22 pixels
    // and not from the old 15.
    EXPECT_EQ(w.measure.fonts.back().pixelHeight, 22);
    EXPECT_TRUE(w.notice()->mapped);
    EXPECT_EQ(w.notice()->rect.bottom, w.client().bottom);
}

TEST(Curtain, CoversTheClientAreaBehindTheNoticeAndHidesWithoutATitle) {
    CompanionWindow w;
    const ScreenRect client = w.client();
    w.window->setNotice(u"Loading");
    w.window->setCurtain(u"Seabed", u"");
    const auto* curtain = w.curtain();
    ASSERT_NE(curtain, nullptr);
    EXPECT_EQ(curtain->className, "OrvaneCurtain");
    EXPECT_TRUE(curtain->mapped);
    EXPECT_TRUE(curtain->clickThrough) << "clicks and double clicks reach the main window";
    EXPECT_EQ(curtain->properties.count("_NET_WM_WINDOW_OPACITY"), 0u) << "opaque";
    EXPECT_EQ(curtain->rect, client);
    // The list runs from front to back, so a smaller position is nearer the viewer. The curtain is
    // shown after the notice here and must still go beneath it.
    const std::vector<detail::WindowId> stack = w.display->children(w.display->root());
    const auto noticeAt = std::find(stack.begin(), stack.end(), w.window->companions->noticeWindow);
    const auto curtainAt = std::find(stack.begin(), stack.end(), w.window->companions->curtainWindow);
    EXPECT_LT(noticeAt, curtainAt) << "the notice stays in front of the curtain";

    const uint32_t paints = curtain->paints;
    w.window->setCurtain(u"Seabed", u"");
    EXPECT_EQ(w.curtain()->paints, paints);
    w.window->setCurtain(u"Seabed", u"Made with light");
    EXPECT_EQ(w.curtain()->paints, paints + 1);
    // The title alone decides whether the curtain shows; a text without one does not keep it up.
    w.window->setCurtain(u"", u"Made with light");
    EXPECT_FALSE(w.curtain()->mapped);
}

TEST(Companions, PaintTheirFillAndTextAndComeBackWhenExposed) {
    CompanionWindow w;
    // Real font measuring replaces the fixed one, because this test looks at the painted pixels.
    w.window->companions->setMeasure(detail::pangoTextMeasure());
    w.window->setNotice(u"The scene could not start");
    const auto* notice = w.notice();
    ASSERT_EQ(notice->image.size(), size_t(notice->imageWidth) * notice->imageHeight);
    EXPECT_EQ(notice->image.front(), 0x121216u) << "RGB(18, 18, 22)";
    // Only the low byte, blue, is compared. The fill has 0x16 there, so a value above 0xC0 can
    // only come from the text.
    const uint32_t lightest = *std::max_element(notice->image.begin(), notice->image.end(), [](uint32_t a, uint32_t b) {
        return (a & 0xFF) < (b & 0xFF);
    });
    EXPECT_GT(lightest & 0xFF, 0xC0u) << "the text is light";
    EXPECT_GT(notice->imageHeight, 12u + 10u);
    EXPECT_LT(notice->imageHeight, 12u + 40u) << "one line";

    w.window->setCurtain(u"Seabed", u"");
    // Copied, because the next setCurtain paints a new image.
    const std::vector<uint32_t> titleOnly = w.curtain()->image;
    w.window->setCurtain(u"Seabed", u"Made with light");
    EXPECT_NE(w.curtain()->image, titleOnly) << "the text is drawn below the title";
    EXPECT_EQ(w.curtain()->image.front(), 0x121216u);
    // The emblem, 128 pixels square, lies centred above the middle.
    const auto& img = w.curtain()->image;
    // Half the height less 64 and 48 is the emblem's top, and 64 more is its middle row: 360 - 112
    // + 64 = 312 for a height of 720. The pixel tested lies 40 left of the centre, inside the
    // emblem's 64 on either side.
    const uint32_t cx = w.curtain()->imageWidth / 2, cy = w.curtain()->imageHeight / 2 - 64 - 48 + 64;
    EXPECT_NE(img[size_t(cy) * w.curtain()->imageWidth + cx - 40], 0x121216u);

    const uint32_t paints = w.curtain()->paints;
    detail::DisplayEvent exposed;
    exposed.kind = detail::EventKind::Exposed;
    exposed.window = w.window->companions->curtainWindow;
    // An exposed window has to be painted again although its texts are unchanged, unlike a
    // repeated setCurtain.
    w.display->queue(exposed);
    w.window->collectEvents();
    EXPECT_EQ(w.curtain()->paints, paints + 1);
}

TEST(Companions, AWindowTheDisplayWillNotMakeStaysEmpty) {
    CompanionWindow w;
    w.display->windowError = 11;
    w.window->makeOverlays(); // the notice fails, the curtain is made
    // An id of 0 stands for no window. The calls below must cope with that, and the curtain must
    // go on working without the notice.
    EXPECT_EQ(w.window->companions->noticeWindow, 0u);
    EXPECT_NE(w.window->companions->curtainWindow, 0u);
    w.window->setNotice(u"nobody shows this");
    w.window->setCurtain(u"Title", u"");
    EXPECT_TRUE(w.curtain()->mapped);
    // This also shows that the notice made with the main window is gone, not just that the second
    // one failed.
    EXPECT_EQ(w.display->findByClass("OrvaneNotice"), 0u);
}

} // namespace
} // namespace orv::win
