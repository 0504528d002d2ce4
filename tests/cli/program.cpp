/*
 * Starts the program under test as a child process and collects what it prints and how it ends,
 * either over three pipes or on a pseudo-terminal. The piped run is one call that feeds, reads and
 * waits. The terminal run is an object: its constructor starts the program, reads gather the
 * output in one growing text, and finish() comes last because it reaps the child. The remaining
 * helpers write small TIFF files, measure PDF pages, and look into processes and folders.
 */
#include "program.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "patterns.h"
#include "pdf_check.h"
#include "tiff_fixture.h"

namespace clitest {

// Builds the array execv needs. All strings are stored before the first pointer is taken, because
// a growing vector may move them and leave earlier pointers dangling.
ProgramArgv::ProgramArgv(const std::vector<std::string>& args)
{
    text_.push_back(VORALIX_CONVERT_PROGRAM);
    text_.insert(text_.end(), args.begin(), args.end());
    for (std::string& s : text_)
        pointers_.push_back(s.data());
    pointers_.push_back(nullptr);
}

namespace {

// Folds both ways of ending into one number. Exit codes stay within 0 to 255, so a death by signal
// cannot be confused with them: signal 9 gives 1009.
int statusOf(int wstatus)
{
    if (WIFEXITED(wstatus))
        return WEXITSTATUS(wstatus);
    return 1000 + WTERMSIG(wstatus);
}

}  // namespace

vrxtest::ProcessResult runConvert(const Invocation& inv)
{
    const ProgramArgv argv(inv.args);
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must drop its copy of in[1] above all: while it held the writing end of its
        // own input, it would never see the end of that input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        // As a shell starts it, whatever earlier runs set in the test.
        static_cast<void>(signal(SIGPIPE, SIG_DFL));
        for (const auto& [name, value] : inv.environment)
            setenv(name.c_str(), value.c_str(), 1);
        // Uses _exit here and below, so that the forked copy does not flush the test's buffers or
        // run its exit handlers a second time.
        if (!inv.folder.empty() && chdir(inv.folder.c_str()) != 0)
            _exit(126);
        if (inv.inChild)
            inv.inChild();
        execv(argv.program(), argv.data());
        _exit(127);
    }
    // Without closing these copies of the writing ends, the reads below would never report the end
    // of output and the loop would run until the deadline.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Standard input is fed while both outputs are read, so that neither
    // side can block the other whatever the sizes.
    vrxtest::ProcessResult r;
    r.started = true;
    std::size_t fed = 0;
    int inFd = in[1];
    if (inv.standardInput.empty()) {
        close(inFd);
        inFd = -1;
    } else {
        // A blocking write larger than the room in the pipe would stop this loop from reading.
        fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    // A program that ends without reading all its input then makes write fail with EPIPE instead
    // of killing the test.
    static_cast<void>(signal(SIGPIPE, SIG_IGN));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    int fds[2] = {out[0], err[0]};
    std::string* sinks[2] = {&r.out, &r.err};
    while (fds[0] >= 0 || fds[1] >= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            r.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        // poll skips negative descriptors and sets their revents to 0, so closed streams can keep
        // their places in the array.
        pollfd p[3] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}, {inFd, POLLOUT, 0}};
        // Wakes at least once a second, so the deadline is noticed even when the program is
        // silent.
        if (poll(p, 3, 1000) <= 0)
            continue;
        for (int k = 0; k < 2; ++k) {
            if (fds[k] < 0 || p[k].revents == 0)
                continue;
            char buf[65536];
            const ssize_t n = read(fds[k], buf, sizeof buf);
            if (n > 0) {
                sinks[k]->append(buf, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[k]);
                fds[k] = -1;
            }
        }
        if (inFd >= 0 && p[2].revents != 0) {
            const ssize_t n = write(inFd, inv.standardInput.data() + fed, inv.standardInput.size() - fed);
            if (n > 0)
                fed += static_cast<std::size_t>(n);
            // Closing the pipe after the last byte is what tells the program that its input has
            // ended.
            if ((n < 0 && errno != EAGAIN && errno != EINTR) || fed == inv.standardInput.size()) {
                close(inFd);
                inFd = -1;
            }
        }
    }
    for (int fd : {fds[0], fds[1], inFd})
        if (fd >= 0)
            close(fd);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(wstatus))
        r.exit_code = WEXITSTATUS(wstatus);
    else
        r.signal = WTERMSIG(wstatus);
    return r;
}

TerminalRun::TerminalRun(const std::vector<std::string>& args, unsigned columns)
{
    const ProgramArgv argv(args);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0)
        throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        execv(argv.program(), argv.data());
        _exit(127);
    }
}

// Ends a program that finish() has not already reaped, for instance when a failed check left the
// test early.
TerminalRun::~TerminalRun()
{
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int wstatus = 0;
        waitpid(pid_, &wstatus, 0);
    }
    if (master_ >= 0)
        close(master_);
}

// Appends one read's worth of output. False means nothing more can be had: the terminal is closed
// or, after finish() has made it non-blocking, empty.
bool TerminalRun::readSome()
{
    char buf[4096];
    for (;;) {
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n > 0) {
            shown_.append(buf, static_cast<std::size_t>(n));
            return true;
        }
        // EIO: the program has closed its side of the terminal.
        if (n < 0 && errno == EINTR)
            continue;
        return false;
    }
}

// Searches everything shown so far, so text split over two reads is found, and text already shown
// matches at once.
bool TerminalRun::readUntil(const std::string& text)
{
    while (shown_.find(text) == std::string::npos)
        if (!readSome())
            return false;
    return true;
}

int TerminalRun::finish()
{
    // Reads while waiting, so that a program with more to show never
    // blocks on a full terminal; once it has ended, takes what is left.
    int wstatus = 0;
    for (;;) {
        const pid_t done = waitpid(pid_, &wstatus, WNOHANG);
        if (done == pid_)
            break;
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 50) > 0)
            readSome();
    }
    // Keeps the destructor from signalling a process number that may since belong to another
    // process.
    pid_ = -1;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    while (readSome()) {
    }
    return statusOf(wstatus);
}

void TerminalRun::type(const std::string& text)
{
    if (write(master_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot type at the terminal");
}

void TerminalRun::stopOutput()
{
    const char stop = 0x13;  // ^S, with the terminal's default IXON
    if (write(master_, &stop, 1) != 1)
        throw std::runtime_error("cannot write to the terminal");
    tcdrain(master_);
}

void writePages(const std::string& path, const std::vector<unsigned>& widths)
{
    vrxtest::TiffFileWriter writer(path);
    unsigned seed = 1;
    for (unsigned w : widths) {
        vrxtest::TiffPage p;
        p.width = w;
        p.height = 12;
        p.date_time = "2024:01:02 03:04:05";
        p.pixels = vrxtest::pack_samples(vrxtest::make_pattern(p.width, p.height, 1, 8, seed++), 8);
        writer.add(p);
    }
    writer.close();
}

// Turns box widths in points back into pixels at 300 dots per inch: 240 points give 240 * 300 / 72
// = 1000. Rounding absorbs small errors in the PDF's decimals.
std::vector<unsigned> pageWidths(const std::string& pdf)
{
    std::vector<unsigned> widths;
    for (const vrxtest::PdfBox& b : vrxtest::pdf_media_boxes(pdf))
        widths.push_back(static_cast<unsigned>(std::lround(b.width() * 300.0 / 72.0)));
    return widths;
}

// Overwrites the number of the first matching entry in the first directory only. Its type, count
// and value stay, and the entry is not moved.
void renameTag(const std::string& path, unsigned short from, unsigned short to)
{
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    unsigned char header[8];
    f.read(reinterpret_cast<char*>(header), 8);
    if (!f || header[0] != 'I')
        throw std::runtime_error(path + " is not a little-endian TIFF file");
    const uint32_t ifd = header[4] | header[5] << 8 | header[6] << 16 | static_cast<uint32_t>(header[7]) << 24;
    unsigned char count[2];
    f.seekg(ifd);
    f.read(reinterpret_cast<char*>(count), 2);
    for (unsigned k = 0; k < static_cast<unsigned>(count[0] | count[1] << 8); ++k) {
        unsigned char tag[2];
        // Entries are 12 bytes each and follow the 2-byte count: with the directory at 8, entry 3
        // starts at 8 + 2 + 36 = 46.
        const std::streamoff at = ifd + 2 + 12 * static_cast<std::streamoff>(k);
        f.seekg(at);
        f.read(reinterpret_cast<char*>(tag), 2);
        if (static_cast<unsigned short>(tag[0] | tag[1] << 8) == from) {
            const char bytes[2] = {static_cast<char>(to & 0xFF), static_cast<char>(to >> 8)};
            f.seekp(at);
            f.write(bytes, 2);
            return;
        }
    }
    throw std::runtime_error(path + " has no such tag");
}

pid_t firstChild(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
    long child = 0;
    return in >> child ? static_cast<pid_t>(child) : 0;
}

// The masks are hexadecimal with signal n at bit n - 1, so signal 15 is 0x4000. Both the thread's
// own and the process-wide pending signals count.
bool signalPending(pid_t pid, int signal)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0)
            if ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1)
                return true;
    return false;
}

// Sorted because readdir promises no order. A folder that cannot be opened gives the same empty
// list as an empty one.
std::vector<std::string> listFolder(const std::string& folder)
{
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr)
        return names;
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace clitest
