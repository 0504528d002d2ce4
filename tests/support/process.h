// Runs outside programs and isolated work without a shell: arguments go to
// exec as an argv array, so no file name is ever parsed as a command.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vrxtest {

struct ProcessResult {
    bool started = false;
    bool timed_out = false;
    int exit_code = -1;   // valid when the process exited normally
    int signal = 0;       // non-zero when a signal ended it
    std::string out;      // standard output
    std::string err;      // standard error

    bool exited_with(int code) const { return started && !timed_out && signal == 0 && exit_code == code; }
    std::string describe() const;  // "exit 2", "signal 11", "timed out", ... with stderr
};

// Runs argv[0] (looked up on PATH) with the arguments, collecting both output
// streams; kills the process after timeout_seconds.
ProcessResult run_process(const std::vector<std::string>& argv, double timeout_seconds = 120);

// Runs work() in a forked child process and returns how the child ended: the
// exit code is work()'s result; a crash shows as a signal, a hang as a
// timeout (the child is killed). Standard error of the child is kept.
ProcessResult run_in_child(const std::function<int()>& work, double timeout_seconds = 60);

}  // namespace vrxtest
