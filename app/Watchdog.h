#pragma once
// The stuck-draw watchdog and the self-restart. A graphics driver can hang inside a call on the
// drawing path, or leave a frame unfinished: the watchdog thread looks once a second at the draw
// the presenter has under way, and the main loop reports a frame whose wait gave up. Either then
// starts a fresh copy of the program, which waits for this one to end, and ends this one with
// exit code 3; three such restarts in a row are allowed, a fourth is refused. A draw the watchdog
// finds stuck when its restart is refused is ended as the main loop ends a stuck frame then: the
// message that the graphics stopped answering, and exit code 1.
//
// The restart hands the new process ORV_RESTART_WAIT_FOR (this process's id),
// ORV_RESTART_WALLPAPER ("1" when this process was the live wallpaper, else "0") and
// ORV_STUCK_RESTARTS (the restarts in a row, this one counted). Start-up takes the first two; the
// main loop removes the third after 18,000 pictures shown, which ends the row.
//
// Once the session is ending no copy is started (the end guard, EndGuard.h, sees that the process
// ends).
//
// A draw can also be held by the X server: one that is stopped answers nobody, the driver's present
// included, and a copy started then could not reach it either. A look before it restarts, the
// watchdog asks the display; one that does not answer is said so in the log and waited for, and
// the draw's looks start over. A copy started again waits for its display, up to a minute, before
// it connects.
//
// Everything the watchdog and the restart do to the system goes through a RestartSystem: the
// program's own goes to the operating system, tests hand in theirs.

#include "host/Processes.h"
#include "platform/window/DisplayQuestion.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zq::win {

// How far the end of the user's session has come.
enum class SessionEnd {
    none,    // not told
    untaken, // told, and the main loop has not taken it yet
    taken,   // told, and the main loop took it
};

struct RestartSystem {
    std::function<void(uint32_t milliseconds)> sleep;
    // Starts a copy of the program with this process's command line and environment as they stand.
    std::function<orv::host::StartedProcess()> startCopy;
    // Ends the process at once with `exitCode`; the program's never returns.
    std::function<void(int exitCode)> endProcess;
    // Writes one log line (its line feed included) and flushes the log.
    std::function<void(const std::string& line)> log;
    // Writes text for the user on the standard error the program was started with.
    std::function<void(const std::string& text)> tellUser;
    // The environment, as orv::host's readEnvironment, setEnvironment and removeEnvironment.
    std::function<std::optional<std::string>(std::string_view name, size_t bufferUnits)> readVariable;
    std::function<void(std::string_view name, std::string_view value)> setVariable;
    std::function<void(std::string_view name)> removeVariable;
    std::function<SessionEnd()> sessionEnd;
    // Shows the user a message box with the error sign (a line on the standard error without a
    // display); returns when it is closed.
    std::function<void(const std::string& title, const std::string& text)> showError;
    // Asks the X display the program shows on whether it answers; waits at most kDisplayAnswerMs.
    std::function<orv::win::DisplayAnswer()> askDisplay;
    // That display's name, as DISPLAY gives it.
    std::function<std::string()> displayName;
    // Seconds on a clock that only goes forward.
    std::function<double()> seconds;
};

// How long the program's system waits for the display's answer: a server at work answers a new
// client within milliseconds, even on a machine that is very busy.
inline constexpr uint32_t kDisplayAnswerMs = 2000;
// How long a copy started again waits for a display that does not answer or cannot be reached.
inline constexpr double kDisplayWaitSeconds = 60;
// How long the start may be in its display's hands (connecting, and every round trip up to its
// window) before the display is asked whether it answers.
inline constexpr uint32_t kStartQuietMs = 5000;

// What the user is told when the graphics hang and no copy may be started.
inline constexpr const char* kStoppedDrawingTitle = "Mollo stopped drawing";
inline constexpr const char* kStoppedAnsweringText =
    "The graphics stopped answering.  Start Mollo again; if it happens again, install the newest driver from your "
    "graphics card maker's web site.";

// The operating system's: real sleeps, a real copy of the program, the log on the standard output.
const RestartSystem& programRestartSystem();

// What a restart needs of the application state, made once at start-up and shared by the main
// thread and the watchdog thread. The scene ids are fixed after start-up; the scene index and the
// live-wallpaper flag are written by the main thread.
struct RestartContext {
    const std::vector<std::string>& sceneIds;
    const std::atomic<uint64_t>& sceneIndex;
    const std::atomic<bool>& isLiveWallpaper;
    const RestartSystem* system = &programRestartSystem();
};

// The watchdog thread's record, which the thread owns.
struct WatchdogRecord {
    std::atomic<bool>* stop = nullptr;
    RestartContext* context = nullptr;
};

// Starts the watchdog thread; `stop` and `context` must outlive it. A thread the system refuses
// leaves as std::system_error. Main thread, at start-up. It is stopped by setting `stop` (by
// exchange) and joining it; it notices within one sleep, at once with stopWatchdog.
std::thread startWatchdog(std::atomic<bool>& stop, RestartContext& context);
// Sets `stop` (by exchange) and cuts short the sleep the program's watchdog is in, and every later
// sleep of the program's RestartSystem: the thread can be joined at once. At the program's end.
void stopWatchdog(std::atomic<bool>& stop);

// The watchdog thread's body: looks at the draw under way after every sleep of a second until
// `stop` is set, and restarts the program on the tenth look at one draw (the first 1,908 looks at
// a draw that does long work do not count). When that restart is refused as the fourth in a row,
// it logs so, shows the stopped-answering message and ends the process with code 1, nothing saved
// (the main thread is held in the driver).
// The display is asked at the look before the restart is due. One that does not answer takes the
// restart's place: the first time for a draw the log says the draw waits on it, the looks at the
// draw start over, and the display is asked again when they are up. When it answers again, the
// looks start over once more before the driver is blamed. The first look that finds the draw
// ended says so.
void watchStuckDraws(std::unique_ptr<WatchdogRecord> record);

// For a copy started again, before it connects to its display: asks the display and, while it
// does not answer or cannot be reached, logs so once and asks again a second after each answer,
// for kDisplayWaitSeconds at most (one ask more may be under way then). Returns the last answer;
// the log says how the wait ended. Main thread, at start-up.
orv::win::DisplayAnswer waitForDisplay(const RestartSystem& system);

// Watches the start while it is in its display's hands: from its connection to the display until
// its first picture is shown (or it has nothing to draw), each request of the start waits for the
// server without a bound (its window, the graphics device, the presenter, the live wallpaper, the
// first present), and a server that another client holds grabbed, or that is stopped, holds the
// start silently for good. Every `quietMs` the start has not finished, the display is asked
// whether it answers another client. The first time it does not, the user is told once on the
// standard error and in the log, naming the display, and the start goes on waiting for it (a grab
// ends; the session's end or Ctrl+C ends the program meanwhile). Once the display has been told
// silent, the log says when it answers again and the start goes on, or, when the start finishes
// without that, asks once more and says what became of it: it answers, or it closed. A thread the
// system refuses leaves the start unwatched, logged.
class StartDisplayWatch {
public:
    explicit StartDisplayWatch(const RestartSystem& system, uint32_t quietMs = kStartQuietMs);
    ~StartDisplayWatch(); // finishes
    StartDisplayWatch(const StartDisplayWatch&) = delete;
    StartDisplayWatch& operator=(const StartDisplayWatch&) = delete;
    // The start has passed its display's round trips, or given up: the watch ends (an ask under way,
    // and the last ask after a silence, are waited for, kDisplayAnswerMs each at most). Main thread.
    void finish();
    // Whether a server was found at the display (answering or not) by an ask: one that cannot be
    // reached now closed after it was. Any thread.
    bool reached() const { return reached_.load(); }

private:
    void watch();

    const RestartSystem& system_;
    const uint32_t quietMs_;
    std::mutex lock_;
    std::condition_variable cut_;
    bool finished_ = false;
    std::atomic<bool> reached_{false};
    std::thread thread_;
};

// Starts a copy of the program and ends this process with code 3. `what` names what got stuck
// ("a draw of", "a frame of", "a frame of the film of"). Returns only when it did not restart: once
// the session is ending, and the fourth restart in a row, it is refused silently, a restart
// already under way on another thread is left to it, and two failed starts put the variables back
// as they were. True when it was refused as the fourth in a row. Any thread.
bool restartAfterStuck(RestartContext& context, const char* what);

// ORV_STUCK_RESTARTS as the restart counts it: a base-10 number (leading blanks and a sign as
// strtol takes them) with nothing after it, from 1 to 999; 0 for anything else or nothing.
int stuckRestartCount(const std::optional<std::string>& value);

} // namespace zq::win
