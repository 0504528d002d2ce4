// Hands a document to the desktop's default application through xdg-open,
// started directly (never through a shell) with the path as its only
// argument.
#include <fcntl.h>

#include "voralix_translation.h"
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "voralix_pipeline.h"

namespace voralix {

namespace {

const char opener[] = "xdg-open";
// How long the opener may take to say it failed; one still running then has
// started the application and is left to finish on its own.
const int waitMilliseconds = 2000;
const int pollMilliseconds = 20;

void setError(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
}

void sleepMilliseconds(int milliseconds)
{
    struct timespec pause = {0, milliseconds * 1000000L};
    nanosleep(&pause, nullptr);
}

}  // namespace

bool openWithDesktop(const std::string& path, std::string* error)
{
    if (path.empty()) {
        setError(error, tr("no file to open"));
        return false;
    }
    // A relative path is made to start with "./", so that a name such as
    // "-x.pdf" is never taken for an option.
    const std::string argument = path[0] == '/' ? path : "./" + path;
    std::string program = opener;
    char* argv[] = {program.data(), const_cast<char*>(argument.c_str()), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    const int started = posix_spawnp(&child, opener, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        setError(error, fill(tr("the desktop's opener {1} cannot be started: {2}"), {opener, std::strerror(started)}));
        return false;
    }

    for (int waited = 0; waited < waitMilliseconds; waited += pollMilliseconds) {
        int status = 0;
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) {
            if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
                return true;
            if (WIFEXITED(status))
                setError(error, fill(tr("the desktop's opener {1} could not open {2} (exit status {3})"),
                                     {opener, path, std::to_string(WEXITSTATUS(status))}));
            else
                setError(error, fill(tr("the desktop's opener {1} ended by signal {2} while opening {3}"),
                                     {opener, std::to_string(WTERMSIG(status)), path}));
            return false;
        }
        if (ended < 0 && errno != EINTR) {
            setError(error, fill(tr("the desktop's opener {1} was lost: {2}"), {opener, std::strerror(errno)}));
            return false;
        }
        sleepMilliseconds(pollMilliseconds);
    }
    // Still running: the application is starting; its end is collected in
    // the background so that no zombie stays behind.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

}  // namespace voralix
