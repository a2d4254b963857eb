/*
 * Checks the reading and writing of settings text, and the loading and saving of the file that
 * holds it, against records built from the defaults. Reader tests hand lists of texts to
 * expectReads, which parses each one and compares the whole record with the defaults after one
 * change. Writer tests go the other way, comparing the text produced and then reading it back.
 * File tests work in a temporary folder, and those that look at the log run their saves in a child
 * process whose standard output is sent to a file. The restart flag is shared by the whole
 * process, so a test that raises it has to lower it again before any later save is expected to
 * write.
 */
#include "app/Settings.h"

#include "app/RestartFlag.h"
#include "tests/support/InChild.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zq::win {

// Failure messages show the record field by field, control bytes escaped.
void PrintTo(const Settings& s, std::ostream* os) {
    // Takes the stream pointer by value and is used for every piece of free text in the record, so
    // a stray control byte or a trailing blank shows up between the quotes.
    const auto quoted = [os](std::string_view text) {
        *os << '"';
        for (char c : text) {
            // The byte has to be unsigned before it is compared and shifted. Where char is signed,
            // 0xC3 would be negative and b >> 4 would index before the digit string; as it is,
            // 0xC3 gives digits 12 and 3 and prints as \xC3.
            const auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || b >= 0x7F)
                *os << "\\x" << "0123456789ABCDEF"[b >> 4] << "0123456789ABCDEF"[b & 15];
            else
                *os << c;
        }
        *os << '"';
    };
    const orv::win::WindowPlacement& p = s.placement;
    *os << "{place ";
    quoted(s.place);
    *os << ", fullscreen " << p.fullScreen << ", window " << p.left << ',' << p.top << ',' << p.right << ','
        << p.bottom << '@' << p.dpi << ", span " << p.span << ", repeat " << p.repeat << ", monitor ";
    quoted(p.monitor);
    // The frame is optional, and nothing at all is printed for a record without one, so an absent
    // frame can be told from one whose four insets are zero.
    if (p.frame) {
        const orv::win::FrameInsets& f = p.frame->insets;
        *os << ", frame " << f.left << ',' << f.top << ',' << f.right << ',' << f.bottom
            << (p.frame->placesFrame ? " placed by its frame" : " placed by its area") << " under ";
        quoted(p.frame->manager);
    }
    *os << ", cycle " << s.cycle << ", within " << int(s.within) << ", minutes " << s.minutes << ", frametimes "
        << s.frametimes << ", wallpaper " << s.wallpaper << ", favorites [";
    for (const std::string& id : s.favorites) {
        quoted(id);
        *os << ' ';
    }
    *os << "], reducedtold " << s.reducedtold << ", passspeed " << s.passspeed << ", card ";
    quoted(s.card);
    *os << ", pairs [";
    for (const auto& [key, value] : s.otherPairs) {
        quoted(key);
        *os << '=';
        quoted(value);
        *os << ' ';
    }
    *os << "]}";
}

namespace {

using mollo::test::inChild;
using mollo::test::readFile;
using mollo::test::TempFolder;
namespace fs = std::filesystem;

using Change = std::function<void(Settings&)>;

// The defaults with one change made.
Settings with(const Change& change) {
    // Starts from a fresh default record each time, so no case sees the change of another. An
    // empty function is skipped because calling one would throw; that is what lets a table entry
    // say nullptr for "reads as the defaults".
    Settings s;
    if (change)
        change(s);
    return s;
}

// One row of a reader table: the text to parse, and the expected result given as a difference from
// the defaults, so a row names just the fields it is about.
struct ReadCase {
    std::string text;
    Change change; // what the text changes from the defaults; null for nothing
};

// Compares whole records, so a row fails as well when its text disturbs a field the row doesn't
// mention. A refused line is therefore expected to leave no trace anywhere, not even among the
// unknown pairs.
void expectReads(const std::vector<ReadCase>& cases) {
    for (const ReadCase& c : cases) {
        // Some texts run to more than 65,536 bytes; the message shows the first 200 and an
        // ellipsis.
        const std::string shown = c.text.size() > 200 ? c.text.substr(0, 200) + "..." : c.text;
        // On a mismatch GoogleTest finds PrintTo through the namespace of Settings. PrintTo has to
        // stay in zq::win itself for that: inside the unnamed namespace below it
        // argument-dependent lookup would miss it.
        EXPECT_EQ(parseSettings(c.text), with(c.change)) << "text: " << shown;
    }
}

// Joins the piece to itself with nothing between, so a two-character piece taken 512 times gives
// 1,024 characters.
std::string repeated(std::string_view piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

// "a0", "a1", ... : distinct valid ids.
std::string ids(size_t count) {
    // The comma goes before each id but the first, so ids(3) is "a0,a1,a2" with no comma at the
    // end. That matters because the reader refuses a list with an empty item.
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += (i ? "," : "") + std::string("a") + std::to_string(i);
    return out;
}

// The same ids as ids(count), in the same order but as a list: what a favorites line made by ids()
// should read as. The two have to be changed together.
std::vector<std::string> idList(size_t count) {
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i)
        out.push_back("a" + std::to_string(i));
    return out;
}

// The exact first line of written text. It starts with '#', so the reader skips it as a comment,
// and it ends in a line feed, so even the first setting after it can be looked for as "\n" plus
// its line.
const std::string kHeader = "# Orvane's settings, written by the program: changed by hand at your own risk.\n";

// Rules for the text as a whole. Keys are matched with their case, so "Place" is an unknown key
// and is kept as a pair, while "place=X1" is a known key with a bad value and is dropped, not kept
// as a pair. Lines with no '=' or with nothing before it are passed over.
TEST(Settings, TheTextAsAWhole) {
    // 65,536 bytes in all: the longest text that is read.
    const std::string longest = "minutes=7\n#" + std::string(65536 - 11, 'x');
    // "minutes=7\n#" is 11 bytes, and 65,525 filler bytes after it make 65,536. The filler sits in
    // a comment line, so the one byte added in the later row changes nothing but the length, and
    // the length alone must turn the result into the defaults.
    ASSERT_EQ(longest.size(), 65536u);
    expectReads({
        {"", nullptr},
        {"# only\n# comments\n", nullptr},
        {longest, [](Settings& s) { s.minutes = 7; }},
        {longest + "x", nullptr}, // one byte more: the defaults, whatever the text says
        {"\xEF\xBB\xBFminutes=7\n", [](Settings& s) { s.minutes = 7; }},
        {"\xEF\xBB\xBF", nullptr},
        {"minutes=7\r\nplace=x1\r\n", [](Settings& s) { s.minutes = 7; s.place = "x1"; }},
        {"minutes=7", [](Settings& s) { s.minutes = 7; }}, // the last line needs no line feed
        {"\n\n  \t\r\nminutes=7\n\n", [](Settings& s) { s.minutes = 7; }},
        {" \t minutes \t= \t7 \t\r\n", [](Settings& s) { s.minutes = 7; }},
        {"fullscreen = 1", [](Settings& s) { s.placement.fullScreen = true; }},
        {"x\n=5\n#place=x1\n  \t# place=x2\n", nullptr},
        {"minutes=7\nminutes=9", [](Settings& s) { s.minutes = 9; }}, // the later line wins
        {"minutes=7\nminutes=0", [](Settings& s) { s.minutes = 7; }}, // a refused line changes nothing
        {"Place=x1", [](Settings& s) { s.otherPairs = {{"Place", "x1"}}; }},
        {"place=X1", nullptr},
    });
}

// A place is 1 to 64 lower-case letters or digits. A monitor is 1 to 64 bytes of printable ASCII,
// with blanks allowed inside but trimmed at the ends of the value. The literal "A\x01" "B" is in
// two pieces because B is a hex digit: written as one, \x01B would be the single byte 0x1B.
TEST(Settings, PlaceAndMonitor) {
    expectReads({
        {"place=x1", [](Settings& s) { s.place = "x1"; }},
        {"place=" + std::string(64, 'z'), [](Settings& s) { s.place = std::string(64, 'z'); }},
        {"place=" + std::string(65, 'z'), nullptr},
        {"place=x-1", nullptr},
        {"place=", nullptr},
        {"place=caf\xC3\xA9", nullptr},
        {"place=x1\nplace=X1", [](Settings& s) { s.place = "x1"; }},
        {"monitor=\\\\.\\DISPLAY1", [](Settings& s) { s.placement.monitor = "\\\\.\\DISPLAY1"; }},
        {"monitor= ~x ~ \t", [](Settings& s) { s.placement.monitor = "~x ~"; }},
        {"monitor=" + std::string(64, 'M'), [](Settings& s) { s.placement.monitor = std::string(64, 'M'); }},
        {"monitor=" + std::string(65, 'M'), nullptr},
        {"monitor=A\x7F", nullptr},
        {"monitor=A\x01" "B", nullptr},
        {"monitor=Caf\xC3\xA9", nullptr},
        {"monitor=", nullptr},
    });
}

TEST(Settings, FlagsTakeExactlyZeroOrOne) {
    // Pairs a key with the field it sets. The accessor returns a reference, so one function serves
    // for every record the expected values are built in.
    struct Flag {
        const char* key;
        std::function<bool&(Settings&)> field;
    };
    // The return type has to be spelled out in these lambdas: with a deduced one they would return
    // a copy of the flag, not a reference to the field. A new flag needs a row here to get the
    // whole set of checks below.
    const Flag flags[] = {
        {"fullscreen", [](Settings& s) -> bool& { return s.placement.fullScreen; }},
        {"span", [](Settings& s) -> bool& { return s.placement.span; }},
        {"repeat", [](Settings& s) -> bool& { return s.placement.repeat; }},
        {"wallpaper", [](Settings& s) -> bool& { return s.wallpaper; }},
        {"cycle", [](Settings& s) -> bool& { return s.cycle; }},
        {"frametimes", [](Settings& s) -> bool& { return s.frametimes; }},
        {"reducedtold", [](Settings& s) -> bool& { return s.reducedtold; }},
    };
    for (const Flag& f : flags) {
        const std::string k = f.key;
        // Refers to the current row by reference, which holds because the cases built from it are
        // checked before the loop moves on.
        const Change on = [&f](Settings& s) { f.field(s) = true; };
        // Flags are off by default, so a refused value alone would look the same as a value read
        // as 0. The rows that first write "=1" settle it: after "=0" the flag is off again, but
        // after "=true", "=01" or an empty value it has to stay on.
        expectReads({
            {k + "=1", on},
            {k + "=1\n" + k + "=0", nullptr},
            {k + "=1\n" + k + "=true", on},
            {k + "=1\n" + k + "=01", on},
            {k + "=1\n" + k + "=", on},
            {k + "=2", nullptr},
            {k + "=true", nullptr},
            {k + "=yes", nullptr},
            {k + "=-1", nullptr},
        });
    }
}

TEST(Settings, WindowValue) {
    const auto window = [](int32_t l, int32_t t, int32_t r, int32_t b, uint32_t dpi) {
        // Captures by copy, since the lambda outlives the call that made it and is run later from
        // the table.
        return [=](Settings& s) {
            s.placement.left = l;
            s.placement.top = t;
            s.placement.right = r;
            s.placement.bottom = b;
            s.placement.dpi = dpi;
        };
    };
    // The limits shown here: edges from -1,000,000 to 1,000,000, width and height from 1 to
    // 100,000, dpi from 48 to 960. Each limit is tested apart from the others:
    // "-1000001,0,-999999,1" is just 2 wide and 1 high, so nothing but its left edge can be what
    // refuses it. Leading zeros pass, but a plus sign, an inner blank, a missing or extra number
    // and a second '@' do not.
    expectReads({
        {"window=0,0,1920,1080@96", window(0, 0, 1920, 1080, 96)},
        {"window=-1920,-8,0,1072@144", window(-1920, -8, 0, 1072, 144)},
        {"window=0,0,1920,1080@48", window(0, 0, 1920, 1080, 48)},
        {"window=0,0,1920,1080@47", nullptr},
        {"window=0,0,1920,1080@960", window(0, 0, 1920, 1080, 960)},
        {"window=0,0,1920,1080@961", nullptr},
        {"window=0,0,1920,1080@0096", window(0, 0, 1920, 1080, 96)},
        {"window=0,0,1920,1080@+96", nullptr},
        {"window=0,0,1920,1080@-96", nullptr},
        {"window=0,0,1920,1080@ 96", nullptr},
        {"window=0,0,1920,1080@96@96", nullptr},
        {"window=0,0,1920,1080@99999999999", nullptr},
        {"window=0,0,1920,1080@", nullptr},
        {"window=0,0,1920,1080", nullptr},
        {"window=@96", nullptr},
        {"window=+0,0,1920,1080@96", nullptr},
        {"window=0, 0,1920,1080@96", nullptr},
        {"window=0,-,1920,1080@96", nullptr},
        {"window=0,0,1920,1080x@96", nullptr},
        {"window=0,0,0,1080@96", nullptr},
        {"window=0,1080,1920,1080@96", nullptr},
        {"window=10,0,0,1080@96", nullptr},
        {"window=0,0,100000,100000@96", window(0, 0, 100000, 100000, 96)},
        {"window=0,0,100001,1080@96", nullptr},
        {"window=0,0,1920,100001@96", nullptr},
        {"window=-1000000,-1000000,-999999,-999999@96", window(-1000000, -1000000, -999999, -999999, 96)},
        {"window=-1000001,0,-999999,1@96", nullptr},
        {"window=999999,0,1000001,1@96", nullptr},
        {"window=0,0,1920@96", nullptr},
        {"window=0,0,1920,1080,5@96", nullptr},
        {"window=0,0,1920,1080,@96", nullptr},
        // A refused value changes neither the rectangle nor the dpi.
        {"window=1,2,3,4@120\nwindow=0,0,1920,1080@47", window(1, 2, 3, 4, 120)},
        {"window=1,2,3,4@120\nwindow=0,0,0,1080@96", window(1, 2, 3, 4, 120)},
    });

    // The outputs start with values no good text could give: an empty rectangle and a dpi below
    // 48. Finding them again afterwards shows that a failed parse wrote to neither, though the dpi
    // in this text is good and only the width is zero.
    std::array<int32_t, 4> rectangle = {9, 9, 9, 9};
    uint32_t dpi = 7;
    EXPECT_FALSE(parseWindowValue("0,0,0,1080@96", rectangle, dpi));
    EXPECT_EQ(rectangle, (std::array<int32_t, 4>{9, 9, 9, 9}));
    EXPECT_EQ(dpi, 7u);
}

// The frame the window manager drew, kept beside the window's rectangle: read whole or not at all,
// and never in the way of the rectangle, which means what it always did.
TEST(Settings, FrameValue) {
    const auto frame = [](int32_t l, int32_t t, int32_t r, int32_t b, bool placesFrame, std::string manager) {
        // The expected frame is built from the four insets, whether the frame is what gets placed,
        // and the manager's name. The name is copied into the lambda, so the argument may be a
        // temporary string.
        return [=](Settings& s) { s.placement.frame = orv::win::KeptFrame{{l, t, r, b}, placesFrame, manager}; };
    };
    // Four insets from 0 to 1000, then the word "window" or "frame", in lower case, then '@' and
    // the manager's name. The first '@' is the one that divides, so "window@a@b" gives the name
    // "a@b". The name may be empty and has at most 64 bytes of printable ASCII; a blank may stand
    // inside it, as in "Window Maker", but not at its start.
    expectReads({
        {"frame=1,21,1,1,window@awesome", frame(1, 21, 1, 1, false, "awesome")},
        {"frame=1,24,1,9,frame@wmaker", frame(1, 24, 1, 9, true, "wmaker")},
        {"frame=0,27,0,0,window@", frame(0, 27, 0, 0, false, "")}, // a manager that names itself nowhere
        {"frame=0,0,0,0,window@i3", frame(0, 0, 0, 0, false, "i3")},
        {"frame=1000,1000,1000,1000,window@x", frame(1000, 1000, 1000, 1000, false, "x")},
        {"frame=01,21,1,1,window@Window Maker", frame(1, 21, 1, 1, false, "Window Maker")},
        {"frame=1,21,1,1,window@a@b", frame(1, 21, 1, 1, false, "a@b")},
        {"frame=1,21,1,1,window@" + std::string(64, 'm'), frame(1, 21, 1, 1, false, std::string(64, 'm'))},
        {"frame=1,21,1,1,window@" + std::string(65, 'm'), nullptr},
        {"frame=1,21,1,1,window@ awesome", nullptr},
        {"frame=1,21,1,1,window@Mutter\xC3\xA9", nullptr},
        {"frame=1,21,1,1,window@a\x01", nullptr},
        {"frame=1001,21,1,1,window@x", nullptr},
        {"frame=-1,21,1,1,window@x", nullptr},
        {"frame=+1,21,1,1,window@x", nullptr},
        {"frame=1, 21,1,1,window@x", nullptr},
        {"frame=1,21,1,window@x", nullptr},
        {"frame=1,21,1,1,1,window@x", nullptr},
        {"frame=1,21,1,1@x", nullptr},
        {"frame=1,21,1,1,Window@x", nullptr},
        {"frame=1,21,1,1,window", nullptr},
        {"frame=,21,1,1,window@x", nullptr},
        {"frame=", nullptr},
        // A refused line leaves the frame read before; a later good one replaces it.
        {"frame=1,21,1,1,window@awesome\nframe=1,21,1,window@x", frame(1, 21, 1, 1, false, "awesome")},
        {"frame=1,21,1,1,window@awesome\nframe=2,3,4,5,frame@wmaker", frame(2, 3, 4, 5, true, "wmaker")},
    });

    // A file of an earlier version, which kept no frame, reads as it always did; the frame and the
    // rectangle stand apart in either order.
    const std::string earlier = "place=x1\nfullscreen=0\nspan=0\nrepeat=0\nwindow=319,180,1601,922@96\nwallpaper=0\n";
    // This text has no frame line, so the optional must come out empty and not as a frame of
    // zeros, which would be a valid frame of its own.
    Settings before = parseSettings(earlier);
    EXPECT_FALSE(before.placement.frame);
    EXPECT_EQ(before.placement.right, 1601);
    // The same text with a frame line put in front. Adding that frame by hand to the record read
    // without it must give an equal record, which proves the line touched no other field.
    const Settings after = parseSettings("frame=1,21,1,1,window@awesome\n" + earlier);
    before.placement.frame = orv::win::KeptFrame{{1, 21, 1, 1}, false, "awesome"};
    EXPECT_EQ(after, before);

    // The text is good up to its last byte, the control character in the name. A parser that
    // filled its result as it went would leave 1,21,1,1 behind; the untouched nines show that it
    // stores nothing before the whole value has passed.
    orv::win::KeptFrame kept{{9, 9, 9, 9}, true, "kept"};
    EXPECT_FALSE(parseFrameValue("1,21,1,1,window@\x7F", kept));
    EXPECT_EQ(kept, (orv::win::KeptFrame{{9, 9, 9, 9}, true, "kept"}));
}

TEST(Settings, NumbersAndWords) {
    // Minutes run from 1 to 1440. Where the value tested is also the default, another value goes
    // first: 5 is the default, so "minutes=0005" on its own would pass even if it were refused,
    // but after "minutes=7" it has to be read to give 5. The words "volume" and "fast" are tested
    // after "all" and "gently" for the same reason.
    expectReads({
        {"minutes=1", [](Settings& s) { s.minutes = 1; }},
        {"minutes=1440", [](Settings& s) { s.minutes = 1440; }},
        {"minutes=7\nminutes=0005", [](Settings& s) { s.minutes = 5; }},
        {"minutes=0", nullptr},
        {"minutes=1441", nullptr},
        {"minutes=-1", nullptr},
        {"minutes=+7", nullptr},
        {"minutes=7x", nullptr},
        {"minutes=7 7", nullptr},
        {"minutes=", nullptr},
        {"minutes=-", nullptr},
        {"minutes=2147483648", nullptr},
        {"minutes=99999999999999999999", nullptr},
        {"within=favorites", [](Settings& s) { s.within = CycleWithin::favorites; }},
        {"within=all", [](Settings& s) { s.within = CycleWithin::all; }},
        {"within=all\nwithin=volume", nullptr},
        {"within=all\nwithin=All", [](Settings& s) { s.within = CycleWithin::all; }},
        {"within=none", nullptr},
        {"passspeed=gently", [](Settings& s) { s.passspeed = true; }},
        {"passspeed=gently\npassspeed=fast", nullptr},
        {"passspeed=gently\npassspeed=Fast", [](Settings& s) { s.passspeed = true; }},
        {"passspeed=slow", nullptr},
    });

    // The number rule with other bounds, at the edges of 32 bits.
    struct Case {
        std::string_view text;
        bool taken;
        int32_t number;
    };
    // The lowest and highest 32-bit values, and the number just beyond each. The ones beyond must
    // be refused and not wrap round: 2147483648 wrapped to 32 bits would be -2147483648, which
    // lies inside the bounds given. "-0" is taken as 0, while a plus sign is refused even before
    // 0.
    const Case cases[] = {
        {"-2147483648", true, INT32_MIN}, {"2147483647", true, INT32_MAX}, {"-2147483649", false, 0},
        {"2147483648", false, 0},         {"-0", true, 0},                 {"+0", false, 0},
    };
    for (const Case& c : cases) {
        // 42 is the result of no row here, so finding it after a refusal means the output was left
        // alone.
        int32_t number = 42;
        EXPECT_EQ(parseBoundedInt(c.text, INT32_MIN, INT32_MAX, number), c.taken) << c.text;
        EXPECT_EQ(number, c.taken ? c.number : 42) << c.text;
    }
}

TEST(Settings, Favorites) {
    // Inside this lambda the parameter hides the helper function ids(); the table below calls the
    // function.
    const auto list = [](std::vector<std::string> ids) { return [ids](Settings& s) { s.favorites = ids; }; };
    // Favorites are empty by default, so a refused list would look like an empty one. With this
    // line first, a refusal leaves "a" standing and an empty value clears it.
    const std::string before = "favorites=a\n";
    // One bad or empty item refuses the whole line, not just that item. Blanks round an id are
    // trimmed, and a repeat is dropped with the first one keeping its place. The limit of 256 is
    // on distinct ids: the row with ",a0,a255" at its end has 258 items but 256 different ones,
    // and passes.
    expectReads({
        {"favorites=x1, y2,x1", list({"x1", "y2"})},
        {"favorites= x1 \t, \ty2", list({"x1", "y2"})},
        {before + "favorites=x1,,y2", list({"a"})},
        {before + "favorites=x1,", list({"a"})},
        {before + "favorites=,x1", list({"a"})},
        {before + "favorites=x1, ,y2", list({"a"})},
        {before + "favorites=x1,Y2", list({"a"})},
        {before + "favorites=x1,y-2", list({"a"})},
        {before + "favorites=", nullptr}, // an empty value empties the list
        {"favorites=" + std::string(64, 'f'), list({std::string(64, 'f')})},
        {before + "favorites=" + std::string(65, 'f'), list({"a"})},
        {"favorites=" + ids(256), list(idList(256))},
        {"favorites=" + ids(256) + ",a0,a255", list(idList(256))}, // repeats are not counted
        {before + "favorites=" + ids(257), list({"a"})},
    });
}

TEST(Settings, Card) {
    const auto card = [](std::string text) { return [text](Settings& s) { s.card = text; }; };
    // Two escapes exist in the text: a backslash and n for a line feed, and a doubled backslash
    // for one backslash. A raw tab and bytes above 0x7F stand as they are; other control bytes, an
    // unknown escape or a lone backslash at the end refuse the line. Unescaping goes from left to
    // right, so A\\nB is a backslash followed by the letter n, not a line feed. The limit is 512
    // bytes after unescaping, so 512 escaped line feeds pass though they take 1,024 characters.
    expectReads({
        {"card=A\\nB", card("A\nB")},
        {"card=A\\\\B", card("A\\B")},
        {"card=A\\\\nB", card("A\\nB")},
        {"card=A\tB", card("A\tB")},
        {"card=Caf\xC3\xA9", card("Caf\xC3\xA9")},
        {"card=A\\tB", nullptr},
        {"card=A\\", nullptr},
        {"card=A\x7F", nullptr},
        {"card=A\x01" "B", nullptr},
        {"card=" + std::string(512, 'c'), card(std::string(512, 'c'))},
        {"card=" + std::string(513, 'c'), nullptr},
        {"card=" + repeated("\\n", 512), card(std::string(512, '\n'))}, // counted once unescaped
        {"card=" + repeated("\\n", 513), nullptr},
        {"card=x\ncard=", nullptr},
        {"card=x\ncard=\\q", card("x")},
    });
}

TEST(Settings, UnknownPairsAreKept) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    // Builds the expected pairs in order. They are a list and not a map because a repeated unknown
    // key is kept each time it appears.
    const auto pairs = [](Pairs kept) { return [kept](Settings& s) { s.otherPairs = kept; }; };
    std::string seventy;
    Pairs sixtyFour;
    // Makes 70 lines of text, but expects just the first 64 pairs, key0 to key63.
    for (int i = 0; i < 70; ++i) {
        seventy += "key" + std::to_string(i) + "=v" + std::to_string(i) + "\n";
        if (i < 64)
            sixtyFour.emplace_back("key" + std::to_string(i), "v" + std::to_string(i));
    }
    // An unknown pair is kept if its key has 1 to 64 bytes with no blank inside and its value at
    // most 1,024. The first '=' divides, so "x=a=b" has the value "a=b". Once 64 pairs are held,
    // further ones are dropped.
    expectReads({
        {"a=1\nb=2\na=3", pairs({{"a", "1"}, {"b", "2"}, {"a", "3"}})},
        {"x =  1 \t", pairs({{"x", "1"}})},
        {"x=", pairs({{"x", ""}})},
        {"x=a=b", pairs({{"x", "a=b"}})},
        {"my key=1", nullptr},
        {"my\tkey=1", nullptr},
        {std::string(64, 'k') + "=1", pairs({{std::string(64, 'k'), "1"}})},
        {std::string(65, 'k') + "=1", nullptr},
        {"x=" + std::string(1024, 'v'), pairs({{"x", std::string(1024, 'v')}})},
        {"x=" + std::string(1025, 'v'), nullptr},
        {seventy, pairs(sixtyFour)},
        // Known keys still count after the pairs are full.
        {seventy + "minutes=9", [&](Settings& s) { s.otherPairs = sixtyFour;
             s.minutes = 9; }},
    });

    // Written back after the known keys, in their order.
    const std::string written = writeSettings(parseSettings(seventy));
    // "passspeed=fast\n" is 15 bytes and is the last line before the pairs here, since an empty
    // card gets no line. What follows it must be the input up to "key64=", byte for byte.
    EXPECT_EQ(written.substr(written.find("passspeed=fast\n") + 15), seventy.substr(0, seventy.find("key64=")));
}

TEST(Settings, WriterOrderAndHeader) {
    // Place, monitor, window, frame and card have no line when there is nothing to write, but
    // favorites has one even when it is empty. This whole text is compared, so a new setting or a
    // changed default has to be entered here too.
    EXPECT_EQ(writeSettings(Settings{}), kHeader +
                                             "fullscreen=0\nspan=0\nrepeat=0\nwallpaper=0\ncycle=0\n"
                                             "within=volume\nminutes=5\nframetimes=0\nfavorites=\n"
                                             "reducedtold=0\npassspeed=fast\n");

    Settings full;
    full.place = "x1";
    // Filled by position: full screen, the four edges, dpi, span, repeat, monitor and frame. A
    // field added or moved in the placement shifts what these values mean, here and in the shorter
    // lists in the next test.
    full.placement = {true, -1920, -8, 0, 1072, 144, true, true, "\\\\.\\DISPLAY2",
                      orv::win::KeptFrame{{1, 24, 1, 9}, true, "Window Maker"}};
    full.cycle = true;
    full.within = CycleWithin::favorites;
    full.minutes = 1440;
    full.frametimes = true;
    full.wallpaper = true;
    full.favorites = {"x1", "y2"};
    full.reducedtold = true;
    full.passspeed = true;
    // Holds a line feed, a backslash and a tab, the three characters whose treatment differs: the
    // first two are escaped, and the tab is written as it is.
    full.card = "Line one\nC:\\cards\tend";
    // The keys are out of alphabetical order on purpose, so a writer that sorted them would fail;
    // the second value is empty and must still come back as a pair.
    full.otherPairs = {{"zeta", "1"}, {"alpha", ""}};
    const std::string text = writeSettings(full);
    EXPECT_EQ(text, kHeader +
                        "place=x1\nfullscreen=1\nspan=1\nrepeat=1\nmonitor=\\\\.\\DISPLAY2\n"
                        "window=-1920,-8,0,1072@144\nframe=1,24,1,9,frame@Window Maker\n"
                        "wallpaper=1\ncycle=1\nwithin=favorites\nminutes=1440\n"
                        "frametimes=1\nfavorites=x1,y2\nreducedtold=1\npassspeed=gently\n"
                        "card=Line one\\nC:\\\\cards\tend\nzeta=1\nalpha=\n");
    EXPECT_EQ(parseSettings(text), full);

    // Read with carriage returns and a byte-order mark, the record writes back with line feeds only.
    std::string crlf = "\xEF\xBB\xBF";
    // Both branches have to be strings for the conditional to have one type, hence the
    // one-character string made from c.
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(writeSettings(parseSettings(crlf)), text);
}

TEST(Settings, WriterLeavesOutWhatWouldNotReadBack) {
    struct Case {
        const char* name;
        Change change;         // made to the record written
        std::string line;      // the line expected for it, "" for none
        Change readBack;       // what the written text reads back as
    };
    // Here the writer drops what it can't put in a readable line. Bad ids are taken out one at a
    // time, since the reader would refuse the whole list for a single one: x1, Bad, x1, an empty
    // id and y2 become "x1,y2". An unknown within is written as "volume". A dpi of 20, a width of
    // 200,000 and minutes of 0 are written as they stand, and it is the reader that refuses them,
    // so they come back as the defaults.
    const Case cases[] = {
        {"invalid place", [](Settings& s) { s.place = "X1"; }, "", nullptr},
        {"invalid monitor", [](Settings& s) { s.placement.monitor = "A\x7F"; }, "", nullptr},
        {"long monitor", [](Settings& s) { s.placement.monitor = std::string(65, 'm'); }, "", nullptr},
        {"empty rectangle", [](Settings& s) { s.placement.dpi = 120; }, "", nullptr},
        {"upside-down rectangle",
         [](Settings& s) { s.placement = {false, 5, 5, 10, 0, 96}; }, "", nullptr},
        {"dpi out of range",
         [](Settings& s) { s.placement = {false, 0, 0, 10, 10, 20}; },
         "window=0,0,10,10@20\n", nullptr},
        {"too wide", [](Settings& s) { s.placement = {false, 0, 0, 200000, 10, 96}; },
         "window=0,0,200000,10@96\n", nullptr},
        {"minutes out of range", [](Settings& s) { s.minutes = 0; }, "minutes=0\n", nullptr},
        {"unknown within", [](Settings& s) { s.within = CycleWithin(7); }, "within=volume\n", nullptr},
        {"bad and repeated favourites", [](Settings& s) { s.favorites = {"x1", "Bad", "x1", "", "y2"}; },
         "favorites=x1,y2\n", [](Settings& s) { s.favorites = {"x1", "y2"}; }},
        {"too many favourites", [](Settings& s) { s.favorites = idList(300); }, "favorites=" + ids(256) + "\n",
         [](Settings& s) { s.favorites = idList(256); }},
        {"frame of a nameless manager",
         [](Settings& s) { s.placement.frame = orv::win::KeptFrame{{0, 27, 0, 0}, false, ""}; },
         "frame=0,27,0,0,window@\n", [](Settings& s) { s.placement.frame = orv::win::KeptFrame{{0, 27, 0, 0}, false, ""}; }},
        {"frame too wide",
         [](Settings& s) { s.placement.frame = orv::win::KeptFrame{{1, 1001, 1, 1}, false, "x"}; }, "", nullptr},
        {"frame of a negative width",
         [](Settings& s) { s.placement.frame = orv::win::KeptFrame{{-1, 21, 1, 1}, false, "x"}; }, "", nullptr},
        {"frame under a manager named with a control character",
         [](Settings& s) { s.placement.frame = orv::win::KeptFrame{{1, 21, 1, 1}, false, "a\tb"}; }, "", nullptr},
        {"frame under a manager named with a blank at its end",
         [](Settings& s) { s.placement.frame = orv::win::KeptFrame{{1, 21, 1, 1}, false, "awesome "}; }, "", nullptr},
        {"long card", [](Settings& s) { s.card = std::string(513, 'c'); }, "", nullptr},
        {"card control characters", [](Settings& s) { s.card = "a\rb\x7F" "c\x01"; }, "card=abc\n",
         [](Settings& s) { s.card = "abc"; }},
    };
    for (const Case& c : cases) {
        const std::string text = writeSettings(with(c.change));
        // The line feed in front ties the match to the start of a line. With no line expected
        // there is nothing to search for, and the record read back is what decides.
        if (!c.line.empty()) {
            EXPECT_NE(text.find("\n" + c.line), std::string::npos) << c.name << ":\n" << text;
        }
        EXPECT_EQ(text.find('\r'), std::string::npos) << c.name;
        EXPECT_EQ(parseSettings(text), with(c.readBack)) << c.name << ":\n" << text;
    }
    // Compared byte for byte with the defaults, which shows that a refused place leaves no line at
    // all, not even "place=" with an empty value.
    EXPECT_EQ(writeSettings(with([](Settings& s) { s.place = "X1"; })), writeSettings(Settings{}));
}

TEST(Settings, AKeyOfBlanksAloneIsNotKept) {
    // Written back it would be "=keepme", which no reading takes: kept one run, gone the next.
    expectReads({
        {"\r=keepme", nullptr},
        {"\r\r=keepme\nx=1", [](Settings& s) { s.otherPairs = {{"x", "1"}}; }},
    });
    // Reading can't produce an empty key, so it is put into the record by hand. The pair after it
    // has to survive: leaving out one pair must not lose the rest.
    Settings s;
    s.otherPairs = {{"", "keepme"}, {"x", "1"}};
    EXPECT_EQ(parseSettings(writeSettings(s)), parseSettings("x=1"));
}

TEST(Settings, AWrittenFileAlwaysReadsBack) {
    // Known keys and 64 pairs of 1,015-byte values: 65,392 bytes as read, more once the header and
    // the fixed lines are added; the pairs that would pass the reader's limit are left out from the
    // last, and what is written reads back into itself.
    std::string text = "place=x12345\nwindow=10,20,1290,740@96\nminutes=9\n";
    // Numbering from 100 keeps every key at four characters, so each line is 4 + 1 + 1,015 + 1 =
    // 1,021 bytes. The 64 lines make 65,344, and the three known lines add 48 for the 65,392
    // checked below.
    for (int i = 0; i < 64; ++i)
        text += "k" + std::to_string(100 + i) + "=" + std::string(1015, char('a' + i % 26)) + "\n";
    ASSERT_EQ(text.size(), 65392u);
    const Settings read = parseSettings(text);
    ASSERT_EQ(read.otherPairs.size(), 64u);
    // The header takes 79 bytes and the known settings that the input leaves out take 116 more.
    // All together that would be 65,587 bytes, 51 over the limit, so at least the last pair has to
    // go for the text to be read again at all.
    const std::string written = writeSettings(read);
    EXPECT_LE(written.size(), 65536u);
    const Settings again = parseSettings(written);
    EXPECT_EQ(again.place, "x12345");
    EXPECT_EQ(again.minutes, 9);
    EXPECT_EQ(again.placement.right, 1290);
    ASSERT_FALSE(again.otherPairs.empty());
    EXPECT_LT(again.otherPairs.size(), 64u);
    // The kept pairs are the first ones, whole.
    for (size_t i = 0; i < again.otherPairs.size(); ++i)
        EXPECT_EQ(again.otherPairs[i], read.otherPairs[i]) << i;
    // Writing settles after one round: the shortened record fits, so writing it again drops
    // nothing more. Otherwise each start and save would lose further pairs.
    EXPECT_EQ(writeSettings(again), written);

    // Pairs that fit are all kept.
    Settings small = read;
    // Eight pairs of about 1 KB stay far below the limit, so here the complete record must come
    // back, pairs included.
    small.otherPairs.resize(8);
    EXPECT_EQ(parseSettings(writeSettings(small)), small);
}

TEST(Settings, CardEscaping) {
    struct Case {
        std::string_view card;
        std::string_view escaped;
    };
    // Line feeds and backslashes are escaped, tabs and bytes above 0x7F stay, and carriage returns
    // and other control bytes are dropped. A backslash followed by n comes out as two backslashes
    // and n, so it can't be mistaken for a line feed when read back.
    const Case cases[] = {
        {"A\nB", "A\\nB"},      {"C:\\x", "C:\\\\x"}, {"\\n", "\\\\n"},       {"a\tb", "a\tb"},
        {"a\rb", "ab"},         {"a\x7F" "b", "ab"},  {"\x01\x1F", ""},       {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(escapeCard(c.card), c.escaped) << c.card;
        // What escaping keeps reads back unchanged.
        std::string card = "unchanged";
        // Escaped text must parse for every row, even where bytes were dropped. The output starts
        // as "unchanged", so for an empty card the parser has to clear it and not merely return
        // true.
        ASSERT_TRUE(parseCard(c.escaped, card)) << c.card;
        // Dropped bytes can't come back, so rows with them are left out of the comparison. The set
        // names just the bytes that mark such rows here; a new row with some other dropped byte
        // needs that byte added.
        if (c.card.find_first_of("\r\x7F\x01") == std::string_view::npos) {
            EXPECT_EQ(card, c.card);
        }
    }
}

// Sets the restart flag for one test and clears it however the test ends.
class RestartScope {
public:
    // While the flag is 1 a save writes nothing, so leaving it set would make later tests in the
    // same process fail. The destructor runs when an assertion returns early as well. Setting it
    // to 0 assumes it was clear before, so these scopes must not be nested.
    RestartScope() { restartUnderWay.exchange(1); }
    ~RestartScope() { restartUnderWay.exchange(0); }
};

TEST(Settings, SavingWritesTheFileUnlessARestartIsUnderWay) {
    const TempFolder temp;
    const std::string path = temp.write("settings.txt", "minutes=9\n");
    Settings settings;
    settings.wallpaper = true;
    {
        // The braces round this part end the scope before the second save; the same call with the
        // same record must then write.
        const RestartScope restarting;
        saveSettings(settings, path);
        EXPECT_EQ(readFile(path), "minutes=9\n");
        EXPECT_FALSE(fs::exists(path + ".new"));
    }
    saveSettings(settings, path);
    EXPECT_EQ(readFile(path), writeSettings(settings));
    EXPECT_EQ(parseSettings(readFile(path)), settings);

    // No per-user folder: nothing is written anywhere.
    saveSettings(settings, "");
}

// A save that cannot be made keeps the last saved file whole and says why in the log, once a
// session for each reason; a file the user made read-only is not replaced. Each case runs in a
// child of its own: a session of its own, a disk that fills at the first byte, the log its own file.
TEST(Settings, ASaveThatFailsKeepsTheLastAndSaysWhyOnce) {
    // One way for a save to fail: make prepares the folder and returns the path to save to, and
    // why is the text expected between the brackets of the log line.
    struct Case {
        const char* name;
        std::function<std::string(const TempFolder& temp)> make; // the settings path
        rlim_t fileSizeLimit;                                    // RLIM_INFINITY: none
        const char* why;
    };
    const Case cases[] = {
        {"a read-only file",
         [](const TempFolder& temp) {
             const std::string path = temp.write("settings.txt", "minutes=9\n");
             ::chmod(path.c_str(), 0444);
             return path;
         },
         RLIM_INFINITY, "it is read-only"},
        // Room for the log's line, not for the settings.
        {"a full disk", [](const TempFolder& temp) { return temp.write("settings.txt", "minutes=9\n"); }, 128,
         "File too large"},
        {"a per-user folder under a file",
         [](const TempFolder& temp) {
             // A plain file takes the name the folder should have, so anything below it fails with
             // "Not a directory". No settings file exists in this case.
             temp.write("Mollo", "a file where the folder should be");
             return temp.file("Mollo/settings.txt");
         },
         RLIM_INFINITY, "Not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        const std::string path = c.make(temp);
        const std::string log = temp.file("mollo.log");
        struct stat before {};
        // False for the folder case, which has no saved file to compare afterwards.
        const bool existed = ::stat(path.c_str(), &before) == 0;
        Settings settings;
        settings.wallpaper = true;
        const int status = inChild([&] {
            // The log is read from standard output, so descriptor 1 is pointed at a file. This is
            // done in the child, and the test runner's own output is left as it was. The codes 2
            // and 3 tell which step of the preparation failed.
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::dup2(fd, 1) < 0)
                return 2;
            // Without a buffer each line reaches the log at once, however the child ends. The
            // signal on the next line is ignored because passing the file size limit would
            // otherwise kill the process; ignored, the write fails with an error whose text is
            // "File too large".
            std::setvbuf(stdout, nullptr, _IONBF, 0);
            ::signal(SIGXFSZ, SIG_IGN);
            // With 128 bytes allowed for each file, the one log line of 86 bytes fits and the
            // settings text of 205 bytes does not. Lengthening the message, or printing it twice,
            // would run into the limit as well.
            const rlimit limit{c.fileSizeLimit, c.fileSizeLimit};
            if (c.fileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                return 3;
            // Three failing saves, and the log is compared as a whole below, so a reason repeated
            // by the second or third save would fail the test.
            for (int save = 0; save < 3; ++save)
                saveSettings(settings, path);
            return 0;
        });
        ASSERT_EQ(status, 0);
        EXPECT_EQ(readFile(log), std::string("settings: settings.txt could not be written (") + c.why +
                                     "); the last saved are kept\n");
        if (existed) {
            EXPECT_EQ(readFile(path), "minutes=9\n");
            struct stat after {};
            ASSERT_EQ(::stat(path.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode, before.st_mode) << "the file the user left";
            // A new file renamed over the old one would have another inode even with the same
            // contents, so an equal inode shows that the file itself was left in place.
            EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
        }
        // The two entries are the log and either settings.txt or the plain file that stands in for
        // the folder.
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(temp.path()))
            ++files;
        EXPECT_EQ(files, 2u) << "no scratch file is left";
    }
}

TEST(Settings, AFileThatCannotBeUsedIsKeptAsideBeforeAnythingIsSaved) {
    // Favourites, minutes and unknown pairs in a file the reader refuses whole: a save would
    // otherwise put the defaults over them.
    std::string big = "minutes=9\nfavorites=x1,y2\nzeta=kept\n";
    // 70,000 filler bytes in a comment line carry the text past 65,536. The lines before it are
    // good, so the size is the one reason to refuse the file.
    big += "# " + std::string(70000, 'p') + "\n";
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        std::string note; // after "settings: settings.txt "
    };
    // The 12 bytes in each note are the length of "an older one", written to the .bad file before
    // each case. The second row adds 1,100,000 bytes and must still give the same note as the
    // first. The pipe has no writer, so a reader that opened it and waited would hang here.
    const Case cases[] = {
        {"over the reader's limit", [&](const std::string& path) { std::ofstream(path) << big; },
         "is over 65,536 bytes; it is kept as settings.txt.bad (an older settings.txt.bad of 12 bytes is replaced) and the defaults are used"},
        {"over the read cap",
         [&](const std::string& path) { std::ofstream(path) << big << std::string(1100000, '#'); },
         "is over 65,536 bytes; it is kept as settings.txt.bad (an older settings.txt.bad of 12 bytes is replaced) and the defaults are used"},
        {"a pipe", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "cannot be read (Invalid argument); it is kept as settings.txt.bad (an older settings.txt.bad of 12 bytes is replaced) and the defaults are used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempFolder temp;
        const std::string path = temp.file("settings.txt");
        temp.write("settings.txt.bad", "an older one");
        c.make(path);
        // Asks about the path itself and opens nothing, so it works for the pipe too. The type is
        // compared with that of the .bad entry later, to show that the entry was moved and not
        // copied into a regular file.
        const fs::file_type type = fs::symlink_status(path).type();
        // Reading the pipe would wait for a writer that never comes, so contents are taken from
        // regular files only.
        const std::string before = type == fs::file_type::regular ? readFile(path) : "";
        std::string note;
        EXPECT_EQ(readSettingsFile(path, note), Settings{});
        EXPECT_EQ(note, "settings: settings.txt " + c.note);
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(fs::symlink_status(path + ".bad").type(), type) << "one kept: the newest, as the note says";
        // The first save after the file was moved away must create a new one, and must not touch
        // the one set aside.
        saveSettings(Settings{}, path);
        EXPECT_EQ(readFile(path), writeSettings(Settings{}));
        EXPECT_EQ(fs::symlink_status(path + ".bad").type(), type) << "the save leaves it";
        if (type == fs::file_type::regular) {
            EXPECT_EQ(readFile(path + ".bad"), before);
        }
    }

    // A usable file, none, or no per-user folder: nothing moves and nothing is said.
    const TempFolder temp;
    // Starts with old text, so the empty note after a good read shows that the reader clears it.
    std::string note = "stale";
    const std::string path = temp.write("settings.txt", "minutes=9\n");
    EXPECT_EQ(readSettingsFile(path, note).minutes, 9);
    EXPECT_EQ(note, "");
    // No such file, an empty path and a path below a plain file all count as having no settings
    // yet: the defaults, with an empty note and nothing renamed.
    EXPECT_EQ(readSettingsFile(temp.file("none.txt"), note), Settings{});
    EXPECT_EQ(readSettingsFile("", note), Settings{});
    EXPECT_EQ(readSettingsFile(temp.file("settings.txt/below"), note), Settings{});
    EXPECT_EQ(note, "");
    EXPECT_FALSE(fs::exists(path + ".bad"));
    if (::geteuid() != 0) {
        // Unreadable to its owner (the superuser reads it anyway).
        ::chmod(path.c_str(), 0);
        // Renaming needs rights on the folder, not on the file, so a file that can't be opened can
        // still be set aside.
        EXPECT_EQ(readSettingsFile(path, note), Settings{});
        EXPECT_EQ(note, "settings: settings.txt cannot be read (Permission denied); it is kept as settings.txt.bad and "
                        "the defaults are used");
    }
}

// A file that cannot be used and cannot be set aside either (a folder stands at "<name>.bad")
// stays as the user left it: no save of the session writes the defaults over it, and the note
// says so. Another file is saved as usual.
TEST(Settings, AFileThatCannotBeKeptAsideIsNotWrittenOver) {
    const std::string big = "minutes=9\nfavorites=x1,y2\nzeta=kept\n# " + std::string(70000, 'p') + "\n";
    // The same two sizes as in the test before, the second longer by 1,100,000 bytes, because both
    // must lead to the same note and the same protection.
    const std::string unusable[] = {big, big + std::string(1100000, '#')};
    for (const std::string& text : unusable) {
        SCOPED_TRACE(text.size());
        const TempFolder temp;
        const std::string path = temp.write("settings.txt", text);
        // A file can't be renamed onto a folder; the attempt fails with "Is a directory", the
        // reason the note has to give.
        fs::create_directory(path + ".bad");
        struct stat before {};
        ASSERT_EQ(::stat(path.c_str(), &before), 0);
        std::string note;
        EXPECT_EQ(readSettingsFile(path, note), Settings{});
        EXPECT_EQ(note, "settings: settings.txt is over 65,536 bytes and could not be kept aside (Is a directory); the "
                        "defaults are used, and nothing is written over it in this session");
        for (int save = 0; save < 3; ++save)
            saveSettings(with([](Settings& s) { s.wallpaper = true; }), path);
        EXPECT_EQ(readFile(path), text);
        struct stat after {};
        ASSERT_EQ(::stat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "not replaced";
        // Shows that the file was not moved into the folder either, as a shell's mv would have
        // done.
        EXPECT_TRUE(fs::is_empty(path + ".bad"));
        EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 2)
            << "no scratch file is left";

        // The refusal holds for the one path that could not be set aside: in the same process, a
        // save to another path still writes.
        const std::string other = temp.file("other.txt");
        saveSettings(Settings{}, other);
        EXPECT_EQ(readFile(other), writeSettings(Settings{}));
    }
}

// Settings kept in a folder of the user's own and linked into the per-user folder, as dotfile
// managers do: read through the link, saved through it (the link and its target stay as the user
// made them), and a target the reader refuses is set aside beside itself, the link left. A link
// whose target cannot be written is left too, and the log says where it leads and why.
TEST(Settings, ALinkedSettingsFileIsReadAndSavedThroughTheLink) {
    const TempFolder temp;
    fs::create_directory(temp.file("Mollo"));
    fs::create_directory(temp.file("dots"));
    const std::string path = temp.file("Mollo/settings.txt");
    const std::string target = temp.write("dots/mollo-settings.txt", "place=teacups\nminutes=7\n");
    // A relative link is resolved from the folder it stands in, so it leads from Mollo up and into
    // dots, whatever the working directory of the test is.
    fs::create_symlink("../dots/mollo-settings.txt", path);
    std::string note;
    Settings settings = readSettingsFile(path, note);
    EXPECT_EQ(note, "");
    EXPECT_EQ(settings.place, "teacups");
    EXPECT_EQ(settings.minutes, 7);
    settings.minutes = 9;
    saveSettings(settings, path);
    ASSERT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(fs::read_symlink(path), "../dots/mollo-settings.txt");
    EXPECT_EQ(readFile(target), writeSettings(settings));
    // One entry in each folder: the link in the first and its target in the second. A scratch file
    // left beside either one would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.file("Mollo")), fs::directory_iterator()), 1);
    EXPECT_EQ(std::distance(fs::directory_iterator(temp.file("dots")), fs::directory_iterator()), 1);

    // A target over the reader's limit goes aside beside itself; the next save goes through the link.
    const std::string big = "minutes=3\n# " + std::string(70000, 'p') + "\n";
    temp.write("dots/mollo-settings.txt", big);
    EXPECT_EQ(readSettingsFile(path, note), Settings{});
    // The path in the note is the link's folder followed by the link's own text, with the ".."
    // left in. It is built the same way here, so tidying the path in the message would break this
    // comparison.
    EXPECT_EQ(note, "settings: settings.txt is over 65,536 bytes; it is kept as " + temp.file("Mollo/") +
                        "../dots/mollo-settings.txt.bad and the defaults are used");
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(readFile(target + ".bad"), big);
    // The target has just been moved away, so the link now leads to nothing. Its folder is still
    // there, and the save must create the target again and not put a plain file where the link
    // stands.
    saveSettings(Settings{}, path);
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(readFile(target), writeSettings(Settings{}));

    // Dangling into a folder that is not there: nothing is made, the link stays, and the log says
    // where it leads and why, once.
    const std::string gone = temp.file("Mollo/lost.txt");
    // Unlike the case above, the folder the link leads into is missing as well, so the save has
    // nowhere to write and must fail.
    fs::create_symlink("../gone/settings.txt", gone);
    const std::string log = temp.file("mollo.log");
    // A child again, so that sending standard output to the log does not outlast this check. Two
    // saves must give a single line.
    const int status = inChild([&] {
        const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::dup2(fd, 1) < 0)
            return 2;
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        for (int save = 0; save < 2; ++save)
            saveSettings(settings, gone);
        return 0;
    });
    ASSERT_EQ(status, 0);
    EXPECT_EQ(readFile(log), "settings: lost.txt could not be written through its link to " + temp.file("Mollo/") +
                                 "../gone/settings.txt (No such file or directory); the last saved are kept\n");
    EXPECT_TRUE(fs::is_symlink(gone));
    EXPECT_FALSE(fs::exists(temp.file("gone")));

    // A link to what is no regular file (a pipe here; a device as well) is set aside itself, and
    // what it leads to is left where it is.
    const std::string pipe = temp.file("dots/pipe");
    // The link is given the pipe's full path, so it means the same after being renamed, and the
    // text read from it below can be compared directly.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string toPipe = temp.file("Mollo/piped.txt");
    fs::create_symlink(pipe, toPipe);
    EXPECT_EQ(readSettingsFile(toPipe, note), Settings{});
    EXPECT_EQ(note, "settings: piped.txt cannot be read (Invalid argument); it is kept as piped.txt.bad and the "
                    "defaults are used");
    // The .bad entry must itself be the link, still leading to the pipe. Had the target been set
    // aside, as is done for a regular file, the pipe would be gone from its place.
    EXPECT_EQ(fs::read_symlink(toPipe + ".bad"), pipe);
    EXPECT_EQ(fs::symlink_status(pipe).type(), fs::file_type::fifo);
}

} // namespace
} // namespace zq::win
