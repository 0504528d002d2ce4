#include "batch.h"

#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <deque>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "json_line.h"
#include "messages.h"

namespace voralixcli {

namespace {

std::string reportLine(const BatchLine& line, const DocumentResult& r)
{
    return JsonLine()
        .number("line", line.number)
        .text("output", line.output)
        .texts("inputs", line.inputs)
        .number("pages", r.pages)
        .text("status", r.status)
        .seconds("seconds", r.seconds)
        .text("message", r.message)
        .str();
}

// The signal that asked the batch to stop, passed from the handler to the
// loop through a pipe so that poll() wakes up.
int signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int sig)
{
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(sig);
    (void)!::write(signalPipe[1], &byte, 1);
    errno = saved;
}

struct Running {
    pid_t pid;
    int fd;  // read end of the child's report pipe
    const BatchLine* line;
    std::chrono::steady_clock::time_point started;
    std::string report;
};

class BatchRun {
public:
    BatchRun(const std::vector<BatchLine>& lines, const BatchSettings& settings) : settings_(settings)
    {
        for (const BatchLine& l : lines)
            waiting_.push_back(&l);
    }

    int run()
    {
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            say(fill(tr("cannot start the batch: {1}"), {std::strerror(errno)}));
            return exitFailed;
        }
        // A report that cannot be written, also to a pipe whose reader has
        // gone, is a failed write the batch answers, not the end of it.
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGPIPE, &ignore, &pipeAction_);
        struct sigaction sa{};
        sa.sa_handler = onStopSignal;
        sigemptyset(&sa.sa_mask);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            // A signal the batch was started to ignore (nohup) stays ignored,
            // in the documents' processes too.
            struct sigaction previous{};
            if (sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
                continue;
            sigaction(sig, &sa, nullptr);
        }

        while (!waiting_.empty() || !running_.empty()) {
            while (stopStatus_ == 0 && !waiting_.empty() && running_.size() < settings_.jobs)
                start(waiting_.front()), waiting_.pop_front();
            if (!running_.empty())
                collect();
        }
        if (!reportOpen_ && unconverted_ != 0)
            say(fill(trn("{1} document of the list not converted; the batch run again with --skip-existing converts "
                         "what is missing",
                         "{1} documents of the list not converted; the batch run again with --skip-existing converts "
                         "what is missing",
                         unconverted_),
                     {std::to_string(unconverted_)}));
        return stopStatus_ != 0 ? stopStatus_ : worst_;
    }

private:
    void start(const BatchLine* line)
    {
        if (!line->problem.empty()) {
            say(settings_.listName + ":" + std::to_string(line->number) + ": " + line->problem);
            DocumentResult r;
            r.exitStatus = exitUsage;
            r.status = "malformed";
            r.message = line->problem;
            finish(*line, r);
            return;
        }
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            failToStart(*line, errno);
            return;
        }
        // The stop signals are held back across the fork, so that none
        // reaches the new process before it has the handlers that remove a
        // run's temporary files (the batch's own would only pass it on).
        sigset_t stops, previous;
        sigemptyset(&stops);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            sigaddset(&stops, sig);
        sigprocmask(SIG_BLOCK, &stops, &previous);
        batchPid_ = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0)
            runChild(*line, fds[1], previous);
        const int forkError = errno;
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        if (pid < 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            failToStart(*line, forkError);
            return;
        }
        ::close(fds[1]);
        running_.push_back({pid, fds[0], line, std::chrono::steady_clock::now(), std::string()});
    }

    [[noreturn]] void runChild(const BatchLine& line, int reportFd, const sigset_t& mask)
    {
        endWithTheBatch();
        sigaction(SIGPIPE, &pipeAction_, nullptr);
        ::close(signalPipe[0]);
        ::close(signalPipe[1]);
        for (const Running& r : running_)
            ::close(r.fd);
        // The run's own handlers replace the batch's; ignored signals stay
        // ignored.
        voralix::removeTemporariesOnSignals();
        sigprocmask(SIG_SETMASK, &mask, nullptr);
        // The document's words go into the report, and stay English there.
        static_cast<void>(std::setlocale(LC_MESSAGES, "C"));
        RunSettings run = settings_.run;
        run.document = line.document;
        const DocumentResult r = convertDocument(line.inputs, line.output, run, nullptr);
        for (const std::string& note : r.notes)
            if (r.status != "skipped")
                say(line.output + ": " + note);
        writeAll(reportFd, reportLine(line, r));
        ::_exit(r.exitStatus);
    }

    // A document's process must not go on converting once the batch is gone,
    // also when the batch was killed without a chance to stop it: the kernel
    // then sends it a stop signal, which its handlers answer as any stop,
    // removing the run's temporary files and leaving an earlier PDF as it
    // was. Called while the stop signals are held back, so one that comes
    // early waits for those handlers.
    void endWithTheBatch()
    {
        // A signal the batch was started to ignore would be ignored here
        // too; then the next one, and as a last resort SIGKILL (a later run
        // beside the PDF removes the temporary files such a kill leaves).
        int signal = SIGKILL;
        for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
            struct sigaction current{};
            if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler != SIG_IGN) {
                signal = sig;
                break;
            }
        }
        // The batch may have died before the request took effect, leaving
        // this process to another parent that will never send it.
        if (::prctl(PR_SET_PDEATHSIG, signal) != 0 || ::getppid() != batchPid_)
            ::_exit(128 + signal);
    }

    void failToStart(const BatchLine& line, int error)
    {
        const EnglishTexts english;
        DocumentResult r;
        r.status = "failed";
        r.message = std::string("cannot start the conversion: ") + std::strerror(error);
        say(line.output + ": " + r.message);
        finish(line, r);
    }

    void finish(const BatchLine& line, const DocumentResult& r) { finish(reportLine(line, r), r.exitStatus); }

    void finish(const std::string& report, int status)
    {
        worst_ = worseStatus(worst_, status);
        if (status != exitConverted && status != exitIncomplete)
            ++unconverted_;
        if (!reportOpen_ || writeAll(STDOUT_FILENO, report))
            return;
        // Without its report the batch cannot tell anyone what it did, so it
        // does no more: PDFs written so far are kept, the documents in
        // progress are stopped, and the rest are not started.
        const int error = errno;
        reportOpen_ = false;
        if (error == EPIPE) {
            say(tr("the reader of the report (standard output) has gone; the batch stops, the PDFs written are kept"));
            stop(SIGTERM, 128 + SIGPIPE);
        } else {
            say(fill(tr("cannot write the report to standard output: {1}; the batch stops, the PDFs written are kept"),
                     {std::strerror(error)}));
            stop(SIGTERM, worseStatus(worst_, exitFailed));
        }
    }

    // Starts no further document and passes `signal` on to those in progress.
    void stop(int signal, int status)
    {
        if (stopStatus_ != 0)
            return;
        stopStatus_ = status;
        unconverted_ += static_cast<unsigned>(waiting_.size());
        waiting_.clear();
        for (const Running& r : running_)
            ::kill(r.pid, signal);
    }

    // Waits for reports, ended children or a stop signal.
    void collect()
    {
        std::vector<pollfd> fds;
        fds.push_back({signalPipe[0], POLLIN, 0});
        for (const Running& r : running_)
            fds.push_back({r.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            return;  // EINTR: the signal pipe has the news
        if (fds[0].revents != 0)
            readStopSignal();
        for (std::size_t k = fds.size(); k-- > 1;) {
            if (fds[k].revents == 0)
                continue;
            Running& r = running_[k - 1];
            char buf[4096];
            const ssize_t n = ::read(r.fd, buf, sizeof buf);
            if (n > 0)
                r.report.append(buf, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EINTR)
                reap(k - 1);
        }
    }

    void readStopSignal()
    {
        unsigned char byte = 0;
        // Children started from a terminal had the signal already; the
        // others get it now, and clean up as a single run does.
        while (::read(signalPipe[0], &byte, 1) == 1)
            stop(byte, 128 + byte);
    }

    void reap(std::size_t k)
    {
        Running r = running_[k];
        running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(k));
        ::close(r.fd);
        int wstatus = 0;
        while (::waitpid(r.pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        const bool exited = WIFEXITED(wstatus);
        const int code = exited ? WEXITSTATUS(wstatus) : -1;
        if (exited && code < 128 && !r.report.empty()) {
            finish(r.report, code);
            return;
        }
        DocumentResult failed;
        failed.status = "failed";
        failed.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - r.started).count();
        if (WIFSIGNALED(wstatus))
            failed.message = "the conversion process ended with signal " + std::to_string(WTERMSIG(wstatus));
        else if (exited && code >= 128)
            failed.message = "stopped by signal " + std::to_string(code - 128) + " before it was finished";
        else
            failed.message = "the conversion process ended without a report";
        say(r.line->output + ": " + failed.message);
        finish(*r.line, failed);
    }

    const BatchSettings& settings_;
    std::deque<const BatchLine*> waiting_;
    std::vector<Running> running_;
    int worst_ = exitConverted;
    int stopStatus_ = 0;      // non-zero: the batch was stopped, and ends with it
    bool reportOpen_ = true;  // false once a report line could not be written
    unsigned unconverted_ = 0;
    pid_t batchPid_ = 0;
    struct sigaction pipeAction_{};  // SIGPIPE as the batch was started with
};

int severity(int status)
{
    switch (status) {
    case exitConverted: return 0;
    case exitIncomplete: return 1;
    case exitFailed: return 2;
    default: return 3;
    }
}

}  // namespace

int worseStatus(int a, int b) { return severity(b) > severity(a) ? b : a; }

int runBatch(const std::vector<BatchLine>& lines, const BatchSettings& settings)
{
    return BatchRun(lines, settings).run();
}

}  // namespace voralixcli
