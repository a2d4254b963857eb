#include "app/Watchdog.h"

#include "host/Environment.h"
#include "host/Files.h"
#include "host/Log.h"
#include "host/OutsideText.h"
#include "platform/window/SessionEndSignals.h"
#include "render/ProcessFlags.h"
#include "app/RestartFlag.h"
#include "app/ShowMessage.h"
#include "app/TestHooks.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <system_error>

namespace zq::win {

namespace {

constexpr uint32_t kLookEveryMs = 1000;
constexpr uint32_t kForgivenBusyLooks = 1908; // about 32 minutes of long work inside one draw
constexpr uint32_t kStuckLooksBeforeRestart = 9;
constexpr int kMostRestartsInARow = 3;
constexpr int kStartAttempts = 2;
constexpr uint32_t kBetweenAttemptsMs = 500;
constexpr int kRestartExitCode = 3;
constexpr int kStuckExitCode = 1;
constexpr size_t kCountBufferUnits = 16;

constexpr const char* kWaitFor = "ORV_RESTART_WAIT_FOR";
constexpr const char* kWallpaper = "ORV_RESTART_WALLPAPER";
constexpr const char* kStuckRestarts = "ORV_STUCK_RESTARTS";

// The program's sleeps are cut short once the watchdog is told to stop, so that the end of the
// program does not wait up to a look's second (more on a busy machine) for the thread to notice.
std::mutex sleepsMutex;
std::condition_variable sleepsCut;
bool sleepsEnded = false;

RestartSystem makeProgramSystem() {
    RestartSystem system;
    system.sleep = [](uint32_t ms) {
        std::unique_lock hold(sleepsMutex);
        sleepsCut.wait_for(hold, std::chrono::milliseconds(ms), [] { return sleepsEnded; });
    };
    system.startCopy = [] { return orv::host::startCopyOfProgram(); };
    // The log was flushed with the restart's line; a stuck main thread may hold the streams, so
    // nothing is flushed on the way out.
    system.endProcess = [](int exitCode) { orv::host::endProcessNow(exitCode); };
    system.log = [](const std::string& line) {
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    };
    system.tellUser = [](const std::string& text) { orv::host::tellUser(text); };
    system.readVariable = [](std::string_view name, size_t units) { return orv::host::readEnvironment(name, units); };
    system.setVariable = [](std::string_view name, std::string_view value) { orv::host::setEnvironment(name, value); };
    system.removeVariable = [](std::string_view name) { orv::host::removeEnvironment(name); };
    system.showError = [](const std::string& title, const std::string& text) {
        showMessage(0, title, text, kMessageIconError);
    };
    system.sessionEnd = [] {
        using orv::win::detail::SessionEndSignals;
        if (!SessionEndSignals::told())
            return SessionEnd::none;
        return SessionEndSignals::untaken() ? SessionEnd::untaken : SessionEnd::taken;
    };
    // The program shows on the display DISPLAY names, whole as its connection reads it, which does
    // not change while it runs.
    system.displayName = [] { return orv::host::readEnvironment("DISPLAY", SIZE_MAX).value_or(std::string()); };
    system.askDisplay = [] {
        static orv::win::DisplayQuestion question(programRestartSystem().displayName());
        return question.ask(kDisplayAnswerMs);
    };
    system.seconds = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    return system;
}

// What the watchdog remembers of the draws it has seen.
struct Looks {
    int64_t lastId = 0;
    uint32_t looks = 0;      // looks that saw lastId
    uint32_t stuckLooks = 0; // of those, the ones that count towards a restart

    // One look at the draw `id` (0: none); true when this look finds the draw stuck.
    bool take(int64_t id, bool busy) {
        if (id == 0) {
            *this = {};
            return false;
        }
        if (id != lastId) {
            lastId = id;
            looks = 1;
            stuckLooks = busy ? 0 : 1;
            return false;
        }
        if (busy && looks < kForgivenBusyLooks) {
            ++looks;
            stuckLooks = 0;
            return false;
        }
        const bool stuck = stuckLooks >= kStuckLooksBeforeRestart;
        ++looks;
        ++stuckLooks;
        return stuck;
    }

    // Whether the next look at the same draw restarts.
    bool restartsNext() const { return lastId != 0 && stuckLooks >= kStuckLooksBeforeRestart; }
    // The looks so far at the stuck draw were spent waiting on something else than the driver.
    void startOver() { stuckLooks = 0; }
};

// The id of the scene shown, for the log.
std::string sceneShown(const RestartContext& context) {
    const uint64_t index = context.sceneIndex.load(std::memory_order_relaxed);
    return index < context.sceneIds.size() ? context.sceneIds[index] : std::string();
}

} // namespace

const RestartSystem& programRestartSystem() {
    static const RestartSystem system = makeProgramSystem();
    return system;
}

int stuckRestartCount(const std::optional<std::string>& value) {
    if (!value)
        return 0;
    const std::string& text = *value;
    size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r')))
        ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        negative = text[at++] == '-';
    const size_t digitsFrom = at;
    long number = 0;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        number = std::min(number * 10 + (text[at] - '0'), 1000L);
    if (at == digitsFrom || at != text.size() || negative || number < 1 || number > 999)
        return 0;
    return static_cast<int>(number);
}

bool restartAfterStuck(RestartContext& context, const char* what) {
    const RestartSystem& system = *context.system;
    // A copy started now would draw in the middle of a log-out.
    if (system.sessionEnd() != SessionEnd::none)
        return false;
    const std::optional<std::string> before = system.readVariable(kStuckRestarts, kCountBufferUnits);
    const int count = stuckRestartCount(before);
    if (count >= kMostRestartsInARow)
        return true;
    if (restartUnderWay.exchange(1) != 0)
        return false;

    const std::string scene = sceneShown(context);
    char line[512];
    std::snprintf(line, sizeof line,
                  "restart: %s %s stuck in the graphics driver 10 s; Mollo started again (%d of at most %d in a row)\n",
                  what, scene.c_str(), count + 1, kMostRestartsInARow);
    system.log(line);

    system.setVariable(kWallpaper, context.isLiveWallpaper.load() ? "1" : "0");
    system.setVariable(kWaitFor, std::to_string(orv::host::currentProcessId()));
    system.setVariable(kStuckRestarts, std::to_string(count + 1));

    for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
        const orv::host::StartedProcess started = system.startCopy();
        if (started.pid > 0) {
            system.endProcess(kRestartExitCode);
            return false; // only where the system's end returns (tests)
        }
        std::snprintf(line, sizeof line, "restart: Mollo could not be started again (error %lu)\n",
                      static_cast<unsigned long>(started.error));
        system.log(line);
        system.sleep(kBetweenAttemptsMs);
    }

    system.removeVariable(kWaitFor);
    system.removeVariable(kWallpaper);
    if (before && !before->empty())
        system.setVariable(kStuckRestarts, *before);
    else
        system.removeVariable(kStuckRestarts);
    restartUnderWay.exchange(0);
    return false;
}

namespace {

// The draw stays stuck and no copy may take over: the user is told, and the process ends. The
// restart flag is taken for good, so that the main loop, should the driver let it go, waits for
// the end rather than tell the user a second time, and nothing is saved.
void endStuckDraw(RestartContext& context) {
    const RestartSystem& system = *context.system;
    if (restartUnderWay.exchange(1) != 0)
        return;
    system.log("restart: a draw of " + sceneShown(context) + " stuck in the graphics driver 10 s; a fourth restart " +
               "in a row is refused, so Mollo ends\n");
    system.showError(kStoppedDrawingTitle, kStoppedAnsweringText);
    system.endProcess(kStuckExitCode);
}

} // namespace

void watchStuckDraws(std::unique_ptr<WatchdogRecord> record) {
    std::atomic<bool>& stop = *record->stop;
    RestartContext& context = *record->context;
    const RestartSystem& system = *context.system;
    Looks looks;
    int64_t waitsOnDisplay = 0; // the draw found waiting on a display that did not answer, 0 for none
    bool answeredSince = false; // that display has answered since
    for (;;) {
        if (stop.load())
            return;
        context.system->sleep(kLookEveryMs);
        if (stop.load())
            return;
        const bool busy = orv::blockingWork.load() > 0 || orv::pipelineMakings.load() > 0;
        const int64_t draw = orv::drawInProgress.load();
        if (waitsOnDisplay != 0 && draw != waitsOnDisplay) {
            system.log("restart: the draw of " + sceneShown(context) + " that waited on the X display " +
                       orv::host::outsideText(system.displayName()) + " has ended; Mollo draws on\n");
            waitsOnDisplay = 0;
        }
        if (looks.take(draw, busy)) {
            if (restartAfterStuck(context, "a draw of")) {
                endStuckDraw(context);
                return; // only where the system's end returns (tests)
            }
            continue;
        }
        if (!looks.restartsNext())
            continue;
        // A display that does not answer holds every client that waits on it, the driver's present
        // among them; a copy could not reach it either. Its time is not the driver's. It is asked a
        // look before the restart is due, so that a draw held by a display that has just answered
        // again gets a look to go on; once the display answers after a silence, the draw has ten
        // looks of its own.
        if (system.askDisplay() == orv::win::DisplayAnswer::silent) {
            looks.startOver();
            if (waitsOnDisplay != draw)
                system.log("restart: a draw of " + sceneShown(context) + " stuck 10 s waiting on the X display " +
                           orv::host::outsideText(system.displayName()) +
                           ", which does not answer; the display is stalled, not the " +
                           "graphics driver, so Mollo waits for it instead of starting again\n");
            waitsOnDisplay = draw;
            answeredSince = false;
            continue;
        }
        if (waitsOnDisplay == draw && !answeredSince) {
            looks.startOver();
            answeredSince = true;
        }
    }
}

orv::win::DisplayAnswer waitForDisplay(const RestartSystem& system) {
    using orv::win::DisplayAnswer;
    const double start = system.seconds();
    DisplayAnswer answer = system.askDisplay();
    if (answer == DisplayAnswer::answers)
        return answer;
    const std::string name = orv::host::outsideText(system.displayName());
    char line[512];
    std::snprintf(line, sizeof line, "restart: the X display %s %s; Mollo waits for it, %.0f s at most\n", name.c_str(),
                  answer == DisplayAnswer::silent ? "does not answer" : "cannot be reached", kDisplayWaitSeconds);
    system.log(line);
    for (;;) {
        if (system.seconds() - start >= kDisplayWaitSeconds) {
            std::snprintf(line, sizeof line, "restart: the X display %s did not answer in %.0f s\n", name.c_str(),
                          kDisplayWaitSeconds);
            system.log(line);
            return answer;
        }
        system.sleep(1000);
        answer = system.askDisplay();
        if (answer == DisplayAnswer::answers) {
            std::snprintf(line, sizeof line, "restart: the X display %s answers after %.0f s\n", name.c_str(),
                          system.seconds() - start);
            system.log(line);
            return answer;
        }
    }
}

StartDisplayWatch::StartDisplayWatch(const RestartSystem& system, uint32_t quietMs)
    : system_(system), quietMs_(quietMs) {
    try {
        thread_ = std::thread(&StartDisplayWatch::watch, this);
    } catch (const std::system_error& e) {
        system_.log(std::string("start: the display's watch could not be started (") + e.what() +
                    "); the start goes on without it\n");
    }
}

StartDisplayWatch::~StartDisplayWatch() { finish(); }

void StartDisplayWatch::finish() {
    {
        std::lock_guard hold(lock_);
        finished_ = true;
    }
    cut_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void StartDisplayWatch::watch() {
    using orv::win::DisplayAnswer;
    const double start = system_.seconds();
    const std::string name = orv::host::outsideText(system_.displayName());
    bool told = false, answered = false;
    const auto since = [&] {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.0f", system_.seconds() - start);
        return std::string(seconds);
    };
    const auto goesOn = [&] {
        system_.log("start: the X display " + name + " answers after " + since() + " s; the start goes on\n");
        answered = true;
    };
    const auto ask = [&] {
        const DisplayAnswer answer = system_.askDisplay();
        if (answer != DisplayAnswer::unreachable)
            reached_.store(true);
        return answer;
    };
    std::unique_lock hold(lock_);
    while (!cut_.wait_for(hold, std::chrono::milliseconds(quietMs_), [this] { return finished_; })) {
        hold.unlock();
        const DisplayAnswer answer = ask();
        if (answer == DisplayAnswer::answers) {
            if (told && !answered)
                goesOn();
        } else if (!told) {
            const std::string what = std::string("the X display ") + name +
                                     (answer == DisplayAnswer::silent ? " does not answer" : " cannot be reached") +
                                     "; Mollo waits for it";
            system_.tellUser("Mollo: " + what + " (Ctrl+C ends it)\n");
            system_.log("start: " + what + "\n");
            told = true;
        }
        hold.lock();
    }
    hold.unlock();
    // The start is through, or it gave up: what became of the display it was told waiting on is
    // asked once more, so that the log says what is.
    if (!told || answered)
        return;
    const DisplayAnswer last = ask();
    if (last == DisplayAnswer::answers)
        goesOn();
    else if (last == DisplayAnswer::unreachable && reached_.load())
        system_.log("start: the X display " + name + " closed after " + since() + " s\n");
}

void stopWatchdog(std::atomic<bool>& stop) {
    stop.exchange(true);
    {
        std::lock_guard hold(sleepsMutex);
        sleepsEnded = true;
    }
    sleepsCut.notify_all();
}

std::thread startWatchdog(std::atomic<bool>& stop, RestartContext& context) {
#ifdef MOLLO_TEST_HOOKS
    if (testHook("ZQ_TEST_WATCHDOG_THREAD_REFUSED"))
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
#endif
    auto record = std::make_unique<WatchdogRecord>();
    record->stop = &stop;
    record->context = &context;
    return std::thread(watchStuckDraws, std::move(record));
}

} // namespace zq::win
