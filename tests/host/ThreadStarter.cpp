// A library that the fault handler's tests load at run time, as the program loads the graphics
// driver: it starts a thread of its own and tells whether that thread runs its signal handlers on
// an alternate stack.

#include <pthread.h>
#include <signal.h>

namespace {

void* askForAlternateStack(void* answer) {
    stack_t current = {};
    *static_cast<int*>(answer) = sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0;
    return nullptr;
}

} // namespace

// 1 when the library's thread has an alternate stack, 0 when not, -1 when no thread could start.
extern "C" __attribute__((visibility("default"))) int libraryThreadHasAlternateStack() {
    int answer = -1;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, askForAlternateStack, &answer) != 0)
        return -1;
    pthread_join(thread, nullptr);
    return answer;
}
