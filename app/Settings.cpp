/*
 * Turns the settings record into key=value text and back, and moves that text to and from disk.
 * parseSettings cuts the text into lines and hands values to parsers that touch their output only
 * on success, so a refused value leaves the default or an earlier line's value standing.
 * writeSettings filters several fields through the same predicates and limits as the reader.
 * readSettingsFile belongs before the first save: when it can neither use a file nor move it away,
 * it records the path in a mutex-guarded set, which saveSettings consults before it writes.
 */
#include "app/Settings.h"

#include "app/Files.h"
#include "app/RestartFlag.h"

#include "host/Files.h"
#include "host/OutsideText.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>

#include <sys/stat.h>

namespace zq::win {

namespace {

// Bounds both directions: parseSettings returns plain defaults for a longer text, and
// writeSettings stops adding unknown pairs before they would pass it.
constexpr size_t kLongestText = 65536;
constexpr size_t kMostPairs = 64;
constexpr size_t kLongestPairKey = 64;
constexpr size_t kLongestPairValue = 1024;
constexpr size_t kMostFavorites = 256;
constexpr size_t kLongestId = 64;
constexpr size_t kLongestMonitor = 64;
// Counted on the decoded card, so its escaped form in the file can be up to twice as long.
constexpr size_t kLongestCard = 512;
constexpr size_t kLongestManager = 64;
constexpr int32_t kWidestFrame = 1000;

// Leaving the comma out of the set is what lets the favorites be joined with commas and split
// again without escaping.
bool isIdChar(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); }

bool isId(std::string_view s) {
    return !s.empty() && s.size() <= kLongestId && std::all_of(s.begin(), s.end(), isIdChar);
}

// True for an empty text, so callers that need a name test for that themselves. Bytes from 0x80 up
// fail whether char is signed or not.
bool isPrintable(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

bool isMonitorName(std::string_view s) { return !s.empty() && s.size() <= kLongestMonitor && isPrintable(s); }

// A window manager's name as the frame's line keeps it: printable ASCII with no blank at either end,
// which the reader's trimming leaves as it is; empty for a manager that names itself nowhere.
bool isManagerName(std::string_view s) {
    return s.size() <= kLongestManager && isPrintable(s) && (s.empty() || (s.front() != ' ' && s.back() != ' '));
}

bool isFrameWidth(int32_t width) { return width >= 0 && width <= kWidestFrame; }

// Stricter than parseInt32, which takes a leading minus.
bool isDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The result is a view into the caller's text, valid only as long as that text; a text made up of
// nothing but the set's characters gives an empty view.
std::string_view trimFront(std::string_view s, std::string_view set) {
    const size_t first = s.find_first_not_of(set);
    return first == std::string_view::npos ? std::string_view{} : s.substr(first);
}

std::string_view trimBack(std::string_view s, std::string_view set) {
    const size_t last = s.find_last_not_of(set);
    return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kBlanksAndEnds = " \t\r\n";

bool parseFlag(std::string_view value, bool& flag) {
    if (value != "0" && value != "1")
        return false;
    flag = value == "1";
    return true;
}

// Optional "-" and decimal digits, nothing else, fitting in 32 bits.
bool parseInt32(std::string_view s, int64_t& number) {
    const bool negative = !s.empty() && s.front() == '-';
    if (negative)
        s.remove_prefix(1);
    if (s.empty())
        return false;
    int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
        // Tested after each digit, so value stays far from overflowing 64 bits however long the
        // text is. The bound is 2147483648, one above INT32_MAX, because the sign is applied later
        // and -2147483648 must pass.
        if (value > int64_t(INT32_MAX) + 1)
            return false;
    }
    value = negative ? -value : value;
    // Catches the one magnitude the loop lets through for the sake of the minus: 2147483648
    // without it.
    if (value > INT32_MAX || value < INT32_MIN)
        return false;
    number = value;
    return true;
}

const char* flagText(bool flag) { return flag ? "1" : "0"; }

// The settings files that could not be set aside when they were read: what the user had stays
// there, and this session writes nothing over it.
std::mutex heldLock;
// Guarded by heldLock. Paths are compared as plain strings, so a save is stopped only when it
// names the file exactly as the read did; entries stay until the process ends.
std::set<std::string> held;

void hold(const std::string& path) {
    const std::lock_guard<std::mutex> lock(heldLock);
    held.insert(path);
}

bool isHeld(const std::string& path) {
    const std::lock_guard<std::mutex> lock(heldLock);
    return held.count(path) != 0;
}

} // namespace

// The range is checked in 64 bits before narrowing, so the cast cannot change the number. Both
// ends are included.
bool parseBoundedInt(std::string_view value, int32_t lowest, int32_t highest, int32_t& number) {
    int64_t parsed = 0;
    if (!parseInt32(value, parsed) || parsed < lowest || parsed > highest)
        return false;
    number = int32_t(parsed);
    return true;
}

// Reads "left,top,right,bottom@dpi": "100,50,900,650@96" gives the edges 100, 50, 900, 650 and a
// dpi of 96. Everything is collected in locals and copied out at the end, so a late failure leaves
// the caller's rectangle and dpi as they were.
bool parseWindowValue(std::string_view value, std::array<int32_t, 4>& rectangle, uint32_t& dpi) {
    const size_t at = value.find('@');
    if (at == std::string_view::npos || at == 0)
        return false;
    const std::string_view dpiText = value.substr(at + 1);
    if (!isDigits(dpiText))
        return false;
    int32_t dpiValue = 0;
    if (!parseBoundedInt(dpiText, 48, 960, dpiValue))
        return false;

    std::array<int32_t, 4> edges{};
    std::string_view rest = value.substr(0, at);
    for (size_t i = 0; i < 4; ++i) {
        const size_t comma = rest.find(',');
        const bool last = i == 3;
        // The fourth field must be the one without a comma after it, and the first three must each
        // have one.
        if (last != (comma == std::string_view::npos))
            return false; // three fields, or five
        const std::string_view field = last ? rest : rest.substr(0, comma);
        if (!parseBoundedInt(field, -1000000, 1000000, edges[i]))
            return false;
        if (!last)
            rest.remove_prefix(comma + 1);
    }
    const auto [left, top, right, bottom] = edges;
    if (left >= right || top >= bottom)
        return false;
    // Edges that are each in range can still be too far apart: -60000 and 50000 make a width of
    // 110000, which is refused.
    if (int64_t(right) - left > 100000 || int64_t(bottom) - top > 100000)
        return false;
    rectangle = edges;
    dpi = uint32_t(dpiValue);
    return true;
}

// Reads text such as "4,30,4,4,window@Name": four widths, the placing word, then the manager. The
// first "@" splits the value, so a manager's name may itself hold "@" or commas.
bool parseFrameValue(std::string_view value, orv::win::KeptFrame& frame) {
    const size_t at = value.find('@');
    if (at == std::string_view::npos)
        return false;
    orv::win::KeptFrame read;
    read.manager = value.substr(at + 1);
    if (!isManagerName(read.manager))
        return false;
    std::string_view rest = value.substr(0, at);
    // The order of these pointers is the order of the fields in the text, and must match the
    // "frame" line in writeSettings.
    int32_t* const widths[] = {&read.insets.left, &read.insets.top, &read.insets.right, &read.insets.bottom};
    for (int32_t* width : widths) {
        const size_t comma = rest.find(',');
        if (comma == std::string_view::npos)
            return false; // too few fields
        const std::string_view field = rest.substr(0, comma);
        // isDigits refuses "-0", which parseBoundedInt alone would accept as 0.
        if (!isDigits(field) || !parseBoundedInt(field, 0, kWidestFrame, *width))
            return false;
        rest.remove_prefix(comma + 1);
    }
    // A fifth number is caught here: it would leave something like "5,window", which is neither
    // word.
    if (rest != "window" && rest != "frame")
        return false;
    read.placesFrame = rest == "frame";
    frame = std::move(read);
    return true;
}

// The words are matched exactly, case included, and must stay the same as those writeSettings puts
// out.
bool parseWithin(std::string_view value, CycleWithin& within) {
    if (value == "volume")
        within = CycleWithin::volume;
    else if (value == "favorites")
        within = CycleWithin::favorites;
    else if (value == "all")
        within = CycleWithin::all;
    else
        return false;
    return true;
}

// An empty value is a valid empty list, but one bad item refuses the whole list: "a,,b" fails on
// its empty middle item. Repeated ids collapse into the first, so "a,b,a" gives a and b, and the
// limit counts distinct ids only.
bool parseFavorites(std::string_view value, std::vector<std::string>& favorites) {
    std::vector<std::string> ids;
    if (!value.empty()) {
        for (;;) {
            const size_t comma = value.find(',');
            // Without a comma left, substr(0, npos) takes all that remains, which makes the last
            // item need no special case.
            const std::string_view item =
                trimBack(trimFront(value.substr(0, comma), kBlanks), " \t\r");
            if (!isId(item))
                return false;
            if (std::find(ids.begin(), ids.end(), item) == ids.end()) {
                if (ids.size() == kMostFavorites)
                    return false;
                ids.emplace_back(item);
            }
            if (comma == std::string_view::npos)
                break;
            value.remove_prefix(comma + 1);
        }
    }
    favorites = std::move(ids);
    return true;
}

// Undoes escapeCard: a backslash followed by n becomes a line break, and a doubled backslash
// becomes one. Any other escape, a lone backslash at the end, or a raw control character besides
// tab refuses the card. Bytes from 0x80 up pass unchanged.
bool parseCard(std::string_view value, std::string& card) {
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c == '\\') {
            if (i + 1 >= value.size())
                return false;
            const char next = value[++i];
            if (next == 'n')
                text += '\n';
            else if (next == '\\')
                text += '\\';
            else
                return false;
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            return false;
        } else {
            text += char(c);
        }
    }
    if (text.size() > kLongestCard)
        return false;
    card = std::move(text);
    return true;
}

// Keeps the card on one line of the file. Backslashes are doubled so that a real backslash before
// an n does not read back as a line break. Control characters other than tab and line break are
// dropped, since a single one would make parseCard refuse the whole card.
std::string escapeCard(std::string_view card) {
    std::string out;
    out.reserve(card.size() + 8);
    for (char ch : card) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n')
            out += "\\n";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '\t' || (c >= 0x20 && c != 0x7F))
            out += ch;
    }
    return out;
}

Settings parseSettings(std::string_view text) {
    Settings s;
    if (text.size() > kLongestText)
        return s;
    // A UTF-8 byte order mark would otherwise stick to the first line and spoil its key or its
    // "#".
    if (text.size() > 2 && text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);

    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The text moves on before any continue below, so each turn consumes a line and the loop
        // ends.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);

        line = trimBack(trimFront(line, kBlanks), kBlanksAndEnds);
        if (line.empty() || line.front() == '#')
            continue;
        // The first "=" divides the line, so a value may contain more of them.
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos || equals == 0)
            continue;
        const std::string_view key = trimBack(line.substr(0, equals), kBlanksAndEnds);
        // A key of blanks alone would be written back as "=value", which no reading takes.
        if (key.empty())
            continue;
        const std::string_view value = trimBack(trimFront(line.substr(equals + 1), kBlanks), kBlanksAndEnds);

        orv::win::WindowPlacement& p = s.placement;
        if (key == "place") {
            if (isId(value))
                s.place = value;
        } else if (key == "fullscreen") {
            parseFlag(value, p.fullScreen);
        } else if (key == "span") {
            parseFlag(value, p.span);
        } else if (key == "repeat") {
            parseFlag(value, p.repeat);
        } else if (key == "monitor") {
            if (isMonitorName(value))
                p.monitor = value;
        } else if (key == "window") {
            std::array<int32_t, 4> rect{};
            // The dpi can go straight into the placement because it is written only on success,
            // together with the four edges.
            if (parseWindowValue(value, rect, p.dpi)) {
                p.left = rect[0];
                p.top = rect[1];
                p.right = rect[2];
                p.bottom = rect[3];
            }
        } else if (key == "frame") {
            orv::win::KeptFrame frame;
            if (parseFrameValue(value, frame))
                p.frame = std::move(frame);
        } else if (key == "wallpaper") {
            parseFlag(value, s.wallpaper);
        } else if (key == "cycle") {
            parseFlag(value, s.cycle);
        } else if (key == "within") {
            parseWithin(value, s.within);
        } else if (key == "minutes") {
            parseBoundedInt(value, 1, 1440, s.minutes);
        } else if (key == "frametimes") {
            parseFlag(value, s.frametimes);
        } else if (key == "favorites") {
            parseFavorites(value, s.favorites);
        } else if (key == "reducedtold") {
            parseFlag(value, s.reducedtold);
        } else if (key == "passspeed") {
            if (value == "gently" || value == "fast")
                s.passspeed = value == "gently";
        } else if (key == "card") {
            parseCard(value, s.card);
        } else if (key.size() <= kLongestPairKey && key.find_first_of(kBlanks) == std::string_view::npos &&
                   value.size() <= kLongestPairValue && s.otherPairs.size() < kMostPairs) {
            // Reached only by keys no branch above names: a known key with a refused value is
            // dropped, not kept here. Repeated unknown keys each keep their own entry, whereas for
            // a known key the last accepted line wins.
            s.otherPairs.emplace_back(key, value);
        }
    }
    return s;
}

// Builds the whole text in memory. Fields that fail their check get no line at all, so reading the
// text back leaves them at their defaults.
std::string writeSettings(const Settings& s) {
    const orv::win::WindowPlacement& p = s.placement;
    std::string out = "# Orvane's settings, written by the program: changed by hand at your own risk.\n";
    const auto line = [&out](std::string_view key, std::string_view value) {
        out += key;
        out += '=';
        out += value;
        out += '\n';
    };
    if (isId(s.place))
        line("place", s.place);
    line("fullscreen", flagText(p.fullScreen));
    line("span", flagText(p.span));
    line("repeat", flagText(p.repeat));
    if (isMonitorName(p.monitor))
        line("monitor", p.monitor);
    // A rectangle without area is what parseWindowValue refuses, so no line is written for it.
    if (p.left < p.right && p.top < p.bottom)
        line("window", std::to_string(p.left) + "," + std::to_string(p.top) + "," + std::to_string(p.right) +
                           "," + std::to_string(p.bottom) + "@" + std::to_string(p.dpi));
    if (p.frame) {
        const orv::win::FrameInsets& f = p.frame->insets;
        if (isFrameWidth(f.left) && isFrameWidth(f.top) && isFrameWidth(f.right) && isFrameWidth(f.bottom) &&
            isManagerName(p.frame->manager))
            line("frame", std::to_string(f.left) + "," + std::to_string(f.top) + "," + std::to_string(f.right) + "," +
                              std::to_string(f.bottom) + "," + (p.frame->placesFrame ? "frame" : "window") + "@" +
                              p.frame->manager);
    }
    line("wallpaper", flagText(s.wallpaper));
    line("cycle", flagText(s.cycle));
    line("within", s.within == CycleWithin::favorites ? "favorites" : s.within == CycleWithin::all ? "all" : "volume");
    line("minutes", std::to_string(s.minutes));
    line("frametimes", flagText(s.frametimes));

    std::vector<std::string_view> favorites;
    for (const std::string& id : s.favorites) {
        if (favorites.size() == kMostFavorites)
            break;
        // Invalid ids are skipped one by one, because a single one in the line would cost the
        // reader the entire list. The views point into the settings' own strings, which outlive
        // this function's use of them.
        if (isId(id) && std::find(favorites.begin(), favorites.end(), id) == favorites.end())
            favorites.push_back(id);
    }
    std::string joined;
    for (size_t i = 0; i < favorites.size(); ++i) {
        if (i)
            joined += ',';
        joined += favorites[i];
    }
    line("favorites", joined);
    line("reducedtold", flagText(s.reducedtold));
    line("passspeed", s.passspeed ? "gently" : "fast");
    if (!s.card.empty() && s.card.size() <= kLongestCard)
        line("card", escapeCard(s.card));
    // Unknown pairs follow as long as the whole stays within what parseSettings reads, so that a
    // written file always reads back; those that would pass it are left out from the last.
    for (const auto& [key, value] : s.otherPairs) {
        if (key.empty())
            continue;
        // The 2 counts the "=" and the line break: a 3-byte key with a 5-byte value adds 10 bytes.
        // A total of exactly 65536 still fits.
        if (out.size() + key.size() + value.size() + 2 > kLongestText)
            break;
        line(key, value);
    }
    return out;
}

Settings readSettingsFile(const std::string& path, std::string& note) {
    note.clear();
    std::string text;
    int error = 0;
    std::string why;
    if (orv::host::readWholeFile(path, kSettingsFileCap, text, error)) {
        if (text.size() <= kLongestText)
            return parseSettings(text);
        // The read cap is larger than what the parser takes, so a file between the two is read
        // successfully and still has to be set aside.
        why = "is over 65,536 bytes";
    } else if (path.empty() || error == ENOENT || error == ENOTDIR) {
        // A missing file is the ordinary first start: defaults, with the note left empty.
        return Settings{};
    } else {
        why = error == EFBIG ? "is over 65,536 bytes" : "cannot be read (" + std::generic_category().message(error) + ")";
    }
    // Without a slash, find_last_of gives npos, and adding 1 wraps it to 0, so the whole path
    // serves as the name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    // A link is left where the user made it: what it leads to is set aside beside itself.
    const std::string file = orv::host::replacedFile(path);
    const std::string aside = (file.empty() ? path : file) + ".bad";
    // The short name is enough when the file is set aside next to the path given; when a link
    // leads elsewhere, the note shows the full path instead.
    const std::string asideName =
        file.empty() || file == path ? name + ".bad" : orv::host::outsideText(aside);
    struct stat older {};
    // Asked before the move, since afterwards that name belongs to the file just set aside.
    const bool replacesOlder = ::lstat(aside.c_str(), &older) == 0;
    if (orv::host::moveFile(file.empty() ? path : file, aside)) {
        note = "settings: " + name + " " + why + "; it is kept as " + asideName +
               (replacesOlder ? " (an older " + asideName + " of " + std::to_string(older.st_size) +
                                    " bytes is replaced)"
                              : "") +
               " and the defaults are used";
    } else {
        // Taken first, before the locking and string building that follow can change errno.
        const std::string failure = std::generic_category().message(errno);
        hold(path);
        note = "settings: " + name + " " + why + " and could not be kept aside (" + failure +
               "); the defaults are used, and nothing is written over it in this session";
    }
    return Settings{};
}

void saveSettings(const Settings& settings, const std::string& path) {
    // One writer at a time: the main thread's saves and the end guard's, which may come while the
    // main thread is held anywhere, a save of its own included.
    static std::mutex writing;
    const std::lock_guard<std::mutex> one(writing);
    // Tested with the lock held, so a save that waited for another one sees a restart that began
    // in the meantime.
    if (restartUnderWay.load() != 0 || path.empty() || isHeld(path))
        return;
    std::string why;
    struct stat status {};
    // stat follows links, so the mode tested is that of the file a link leads to. Read-only means
    // no write bit for owner, group or others: 0444 qualifies, 0644 does not.
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 0222) == 0) {
        // A file the user made read-only stays as it is: its folder would let a rename replace it.
        why = "it is read-only";
    } else if (!orv::host::writeFileReplacing(path, writeSettings(settings))) {
        why = std::generic_category().message(errno);
    } else {
        return;
    }
    // Said once a session for each reason: the program saves often, and the reason rarely changes.
    static std::mutex toldLock;
    static std::set<std::string> told;
    {
        const std::lock_guard<std::mutex> hold(toldLock);
        // insert reports false for a reason already in the set. The key is the reason alone,
        // without the path.
        if (!told.insert(why).second)
            return;
    }
    const std::string name = path.substr(path.find_last_of('/') + 1);
    std::printf("settings: %s could not be written%s (%s); the last saved are kept\n", name.c_str(),
                throughLink(path).c_str(), why.c_str());
}

} // namespace zq::win
