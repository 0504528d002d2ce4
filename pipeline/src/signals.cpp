// Ends the process on SIGINT, SIGTERM and SIGHUP without leaving the run's
// temporary files behind.
#include <signal.h>
#include <unistd.h>

#include "run_folder.h"
#include "voralix_pipeline.h"

namespace voralix {

namespace {

void removeAndExit(int signal)
{
    removeActiveRunFolderNow();
    _exit(128 + signal);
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
        action.sa_handler = removeAndExit;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
}

}  // namespace voralix
