#pragma once
// The end of the user's session as the window hears of it: SIGTERM, SIGHUP and SIGINT (Ctrl+C in
// the terminal that started the program; left alone when the program was started with it ignored)
// are caught while a window holds this, and turned into a byte on a self-pipe, so the main loop's
// wait wakes and the window handles the session's end as a message of its own. When the last
// holder lets go, the previous handlers come back (a program without a window ends on SIGTERM as
// usual).
//
// The program takes the signals over just before its window is made (it holds one of these from
// then on), so that from its window's first request on, an end asked for is the program's to carry
// out: a thread of its own hears of it through `watchFd`, whatever the main thread waits on.
//
// Threads: `SessionEndSignals` objects are made and destroyed on the main thread; the signal
// handler runs on any thread, counts the signal and writes to the pipes. `told`, `untaken` and
// `watchFd` may be called from any thread (the program's end guard asks them).

namespace orv::win::detail {

class SessionEndSignals {
public:
    SessionEndSignals();  // catches the signals (the first holder installs the handler)
    ~SessionEndSignals(); // the last holder restores the previous handlers
    SessionEndSignals(const SessionEndSignals&) = delete;
    SessionEndSignals& operator=(const SessionEndSignals&) = delete;

    // Readable after a signal came; -1 when the pipe could not be made (or no window ever held
    // it). Modal loops (a menu, a message box) wait on it too, to close when the session ends.
    static int fd();
    // Readable once a signal has come, and from then on (nothing empties it): for a thread that waits
    // for the session's end beside the main loop. -1 when it could not be made.
    static int watchFd();
    // True when a signal came since the last call; empties the pipe. Main thread.
    bool take();

    // A signal came at some time in this process: the session is ending.
    static bool told();
    // A signal came that no take has taken since: the main loop has not heard of it yet.
    static bool untaken();
    // The same, or a signal's byte waits in the pipe (one that came while a take emptied it): what
    // a modal loop asks to close for the session's end.
    static bool pending();
};

} // namespace orv::win::detail
