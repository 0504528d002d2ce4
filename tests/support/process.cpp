/*
 * Starts a child process with its standard output and error on two pipes, drains both until they
 * close or the time limit passes, then reaps the child and records how it ended. One entry point
 * spawns a program from an argument list, the other forks and calls a function in the child. Both
 * give the read ends to collect(), which closes them, and both leave started false if no child
 * could be made.
 */
#include "process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vrxtest {

namespace {

// Reads both pipes until they close or the deadline passes; then reaps the
// child (killing it first on timeout).
void collect(pid_t pid, int out_fd, int err_fd, double timeout_seconds, ProcessResult& r)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_seconds);
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open_fds = 2;
    while (open_fds > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            r.timed_out = true;
            break;
        }
        // The wait is worked out anew on each turn, so an interrupted poll or a trickle of output
        // doesn't extend the deadline.
        const int n = poll(fds, 2, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            continue;
        // Both pipes are served in the same loop, since a child that fills one pipe would block
        // while the parent waited on the other.
        for (int i = 0; i < 2; ++i) {
            // A hang-up also leads to a read: data may still be in the pipe, and a read of 0 bytes
            // is what marks its end.
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            char buf[65536];
            const ssize_t got = read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                sinks[i]->append(buf, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i].fd);
                // poll ignores negative descriptors, so the other pipe can go on alone.
                fds[i].fd = -1;
                --open_fds;
            }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    if (r.timed_out)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status))
        r.exit_code = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        r.signal = WTERMSIG(status);
}

}  // namespace

std::string ProcessResult::describe() const
{
    std::string s;
    if (!started)
        s = "could not start";
    else if (timed_out)
        s = "timed out";
    else if (signal != 0)
        s = "killed by signal " + std::to_string(signal);
    else
        s = "exit " + std::to_string(exit_code);
    if (!err.empty())
        s += "; stderr: " + err.substr(0, 2000);
    return s;
}

ProcessResult run_process(const std::vector<std::string>& argv, double timeout_seconds)
{
    ProcessResult r;
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0)
        return r;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made by dup2 don't carry the close-on-exec flag, so the program keeps descriptors
    // 1 and 2 while the pipe originals close at exec.
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or the read ends would not reach end of file after the
    // child exits.
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (rc != 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        // posix_spawnp returns the error number itself, so rc is used here and not errno.
        r.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(rc);
        return r;
    }
    r.started = true;
    collect(pid, out_pipe[0], err_pipe[0], timeout_seconds, r);
    return r;
}

ProcessResult run_in_child(const std::function<int()>& work, double timeout_seconds)
{
    ProcessResult r;
    int out_pipe[2], err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0)
        return r;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return r;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        for (int fd : {out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        return r;
    }
    if (pid == 0) {
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        int code = 125;
        try {
            code = work();
        } catch (...) {
            code = 124;
        }
        // _exit skips the stdio flush as well as the exit handlers and static destructors copied
        // from the parent, so buffered output has to be written out first.
        std::fflush(nullptr);
        _exit(code);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    r.started = true;
    collect(pid, out_pipe[0], err_pipe[0], timeout_seconds, r);
    return r;
}

}  // namespace vrxtest
