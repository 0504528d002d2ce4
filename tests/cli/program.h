// Runs voralix-convert as a script or a person would: with chosen standard
// input, environment and working folder, or on a pseudo-terminal; and makes
// the small TIFF files the runs convert.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "process.h"
#include "temp_dir.h"

namespace clitest {

struct Invocation {
    Invocation(std::vector<std::string> a, std::string in = std::string())
        : args(std::move(a)), standardInput(std::move(in))
    {
    }
    std::vector<std::string> args;  // after the program name
    std::string standardInput;
    std::string folder;  // working folder; empty: the test's own
    std::vector<std::pair<std::string, std::string>> environment;  // set or replaced
    // Runs in the new process just before the program starts, after its
    // standard input, output and error are set: other redirections.
    std::function<void()> inChild;
};

// The program's argument vector for exec or posix_spawn: the program, then
// `args`, ended by a null pointer. Made before a fork, so that the child
// only calls exec.
class ProgramArgv {
public:
    explicit ProgramArgv(const std::vector<std::string>& args);
    ProgramArgv(const ProgramArgv&) = delete;
    ProgramArgv& operator=(const ProgramArgv&) = delete;
    const char* program() const { return pointers_[0]; }
    char* const* data() const { return pointers_.data(); }

private:
    std::vector<std::string> text_;
    std::vector<char*> pointers_;
};

vrxtest::ProcessResult runConvert(const Invocation& invocation);
inline vrxtest::ProcessResult runConvert(const std::vector<std::string>& args) { return runConvert(Invocation{args}); }

// The program on a pseudo-terminal (as standard input, output and error).
class TerminalRun {
public:
    explicit TerminalRun(const std::vector<std::string>& args, unsigned columns = 200);
    ~TerminalRun();
    TerminalRun(const TerminalRun&) = delete;
    TerminalRun& operator=(const TerminalRun&) = delete;

    // Reads what the program shows until `text` appears (true) or the
    // program closes the terminal (false). Everything read is kept.
    bool readUntil(const std::string& text);
    // Reads to the end and returns the exit status, or 1000 + n when
    // signal n ended the program without its own exit.
    int finish();
    // Types `text` at the terminal, as a person would.
    void type(const std::string& text);
    // Stops the terminal's output as ^S does: the program's next write to
    // it blocks until the test ends.
    void stopOutput();
    pid_t pid() const { return pid_; }
    const std::string& shown() const { return shown_; }

private:
    bool readSome();
    pid_t pid_ = -1;
    int master_ = -1;
    std::string shown_;
};

// A small 8-bit gray page whose width identifies it in the PDF's media
// boxes, with a fixed date so that two runs give the same bytes.
void writePages(const std::string& path, const std::vector<unsigned>& widths);
// Media box widths of the PDF's pages in pixels at the default 300 dpi.
std::vector<unsigned> pageWidths(const std::string& pdf);

// Renames a tag of the first directory in place (a fixture that makes
// libtiff warn about an unknown tag).
void renameTag(const std::string& path, unsigned short from, unsigned short to);

std::vector<std::string> listFolder(const std::string& folder);

// The first child process of `pid`, 0 when it has none.
pid_t firstChild(pid_t pid);
// True when `signal` waits, not yet delivered, for the process.
bool signalPending(pid_t pid, int signal);

}  // namespace clitest
