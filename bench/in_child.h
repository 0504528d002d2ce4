// Runs a piece of a benchmark in a forked child process, so that each
// measurement starts from a fresh address space and its peak memory is its own.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

// Runs fn in a child process; false when the child fails.
template <typename Fn>
bool in_child(Fn fn)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        const int code = fn();
        std::fflush(stdout);
        std::_Exit(code);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
