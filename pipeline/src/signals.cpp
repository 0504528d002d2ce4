// Ends the process on SIGINT, SIGTERM and SIGHUP without leaving the run's
// temporary files behind, and makes the end and the replacement of the PDF
// exclude each other: whichever claims the state first wins.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "replacement.h"
#include "run_folder.h"
#include "voralix_pipeline.h"

namespace voralix {

namespace {

enum : int {
    unclaimed = 0,     // a signal ends the process
    replacing = 1,  // the rename is under way: a signal is held
    replaced = 2,   // the PDF is the new one: a signal is held
    ending = 3,     // a signal is ending the process
};
std::atomic<int> state{unclaimed};
std::atomic<int> heldSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs lock-free atomics");

[[noreturn]] void waitForTheEnd()
{
    for (;;)
        pause();
}

[[noreturn]] void endWith(int signal)
{
    removeActiveRunFolderNow();
    _exit(128 + signal);
}

// Ends the process now unless the PDF is being or has been replaced.
void onSignal(int signal)
{
    int expected = unclaimed;
    if (state.compare_exchange_strong(expected, ending))
        endWith(signal);
    if (expected == ending)
        waitForTheEnd();  // another thread is ending the process
    int none = 0;
    heldSignal.compare_exchange_strong(none, signal);
}

// A signal held while the state was claimed ends the process once it is
// free again.
void endOnHeldSignal()
{
    const int signal = heldSignal.exchange(0);
    int expected = unclaimed;
    if (signal != 0 && state.compare_exchange_strong(expected, ending))
        endWith(signal);
}

}  // namespace

void removeTemporariesOnSignals()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the process was started to ignore (nohup, a background
        // job) stays ignored.
        struct sigaction previous;
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = onSignal;
        // None of the three interrupts the handler of another on its thread.
        sigemptyset(&action.sa_mask);
        sigaddset(&action.sa_mask, SIGINT);
        sigaddset(&action.sa_mask, SIGTERM);
        sigaddset(&action.sa_mask, SIGHUP);
        sigaction(signal, &action, nullptr);
    }
}

bool replaceTarget(const std::function<bool()>& rename)
{
    int expected = unclaimed;
    if (!state.compare_exchange_strong(expected, replacing) && expected == ending)
        waitForTheEnd();
    if (rename()) {
        state = replaced;
        return true;
    }
    const int cause = errno;
    state = unclaimed;
    endOnHeldSignal();
    errno = cause;
    return false;
}

void releaseHeldSignal()
{
    int expected = replaced;
    if (state.compare_exchange_strong(expected, unclaimed))
        endOnHeldSignal();
}

}  // namespace voralix
