// A TIFF from standard input and the PDF to standard output ("-"): the same
// PDF as from and to files, nothing on standard output unless the whole PDF,
// terminals refused, a reader that goes away named, and no temporary file
// left in the temporary folder however the run ends.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "case_name.h"
#include "pdf_check.h"
#include "program.h"

namespace clitest {
namespace {

using Args = std::vector<std::string>;

// Captured output is a string and file contents are bytes; turning the bytes into a string lets
// the two be compared directly.
std::string text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Inputs and outputs live in dir_, while the program under test gets temporary_ as its TMPDIR.
// Since the tests themselves put nothing into temporary_, a file found there after a run came from
// the program.
class StandardStreams : public ::testing::Test {
protected:
    // No width occurs twice across the two files, so the list of page widths alone tells which
    // pages reached a PDF and in what order.
    StandardStreams()
    {
        writePages(three_, {30, 31, 32});
        writePages(two_, {40, 41});
    }
    std::string file(const std::string& name) const { return dir_.file(name); }
    // A run with the temporary folder of its own, so that what the run
    // leaves there shows.
    vrxtest::ProcessResult run(const Args& args, const std::string& input = std::string(),
                               const std::function<void()>& inChild = nullptr) const
    {
        Invocation inv(args, input);
        inv.environment.push_back({"TMPDIR", temporary_.path()});
        inv.inChild = inChild;
        return runConvert(inv);
    }
    // Converts the same document from named files and returns the PDF's bytes. It calls runConvert
    // directly, so this run does not use temporary_ and cannot disturb the check for leftovers.
    // Each call overwrites reference.pdf.
    std::string reference(const Args& args) const
    {
        Args all = {"-q", "-o", file("reference.pdf")};
        all.insert(all.end(), args.begin(), args.end());
        const vrxtest::ProcessResult r = runConvert(all);
        EXPECT_TRUE(r.exited_with(0) || r.exited_with(3)) << r.describe();
        return text(vrxtest::read_file(file("reference.pdf")));
    }
    std::vector<std::string> leftInTemporaryFolder() const { return listFolder(temporary_.path()); }

    // dir_ must stay declared before three_ and two_: members are initialized in the order of
    // declaration, and both paths are made by dir_.
    vrxtest::TempDir dir_;
    vrxtest::TempDir temporary_;
    const std::string three_ = dir_.file("three.tif");
    const std::string two_ = dir_.file("two.tif");
};

// Each row: the run through the standard streams ("THREE" and "TWO" stand
// for the files, "PDF" for a named output), what standard input carries,
// the same document made from files alone, and its pages.
struct PipeCase {
    const char* why;
    Args args;
    // When false, the run gets empty standard input, which the --keep-going row relies on.
    bool threeOnStandardInput;
    Args fromFiles;
    std::vector<unsigned> widths;
    // The exit status expected of the piped run: 3 when an input was left out although a PDF was
    // still made.
    int status;
};
CLITEST_PRINTS_AS_WHY(PipeCase)

class ThroughPipes : public StandardStreams, public ::testing::WithParamInterface<PipeCase> {};

TEST_P(ThroughPipes, GiveThePdfTheFilesGive)
{
    const PipeCase& c = GetParam();
    const auto named = [&](Args args) {
        // THREE is matched as a prefix, so that a page choice behind it survives: "THREE[1,3]"
        // becomes the path of three.tif followed by "[1,3]". TWO and PDF must match the whole
        // argument.
        for (std::string& a : args)
            a = a.rfind("THREE", 0) == 0 ? three_ + a.substr(5) : a == "TWO" ? two_ : a == "PDF" ? file("piped.pdf") : a;
        return args;
    };
    const std::string input = c.threeOnStandardInput ? text(vrxtest::read_file(three_)) : std::string();
    const vrxtest::ProcessResult r = run(named(c.args), input);
    ASSERT_TRUE(r.exited_with(c.status)) << r.describe();
    bool toStandardOutput = false;
    // Only a "-" directly after "-o" means standard output; a "-" elsewhere is an input. In {"-",
    // "-o", "-"} the match is at k = 1. In {"-o", "PDF", "TWO", "-"} there is none.
    for (std::size_t k = 0; k + 1 < c.args.size(); ++k)
        toStandardOutput = toStandardOutput || (c.args[k] == "-o" && c.args[k + 1] == "-");
    if (!toStandardOutput) {
        EXPECT_EQ(r.out, "");
    }
    const std::string pdf = toStandardOutput ? r.out : text(vrxtest::read_file(file("piped.pdf")));
    if (toStandardOutput) {
        // The checks below take a path, so the captured bytes are put where a named output would
        // have been.
        vrxtest::write_file(file("piped.pdf"), std::vector<uint8_t>(pdf.begin(), pdf.end()));
        EXPECT_NE(r.err.find("to standard output"), std::string::npos) << r.err;
    }
    EXPECT_EQ(vrxtest::qpdf_check(file("piped.pdf")), 0);
    EXPECT_EQ(pageWidths(file("piped.pdf")), c.widths);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both PDFs in full on a mismatch.
    EXPECT_TRUE(pdf == reference(named(c.fromFiles))) << "not the PDF the files give";
    // The person knows the streams by their names, not by temporary paths.
    EXPECT_EQ(r.err.find("/proc/self/fd"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(temporary_.path()), std::string::npos) << r.err;
    EXPECT_EQ(leftInTemporaryFolder(), std::vector<std::string>{});
}

// The widths follow from the arguments: "--pages 2-" takes 31 and 32 from the three-page file and
// 41 from the two-page one. The fromFiles column drops -v and the empty input, so those rows also
// show that neither changes the PDF's bytes.
INSTANTIATE_TEST_SUITE_P(
    Runs, ThroughPipes,
    ::testing::Values(
        PipeCase{"TIFF in and PDF out through pipes", {"-", "-o", "-"}, true, {"THREE"}, {30, 31, 32}, 0},
        PipeCase{"files to standard output", {"-o", "-", "THREE", "TWO"}, false, {"THREE", "TWO"},
                 {30, 31, 32, 40, 41}, 0},
        PipeCase{"standard input among files, to a named PDF", {"-o", "PDF", "TWO", "-"}, true, {"TWO", "THREE"},
                 {40, 41, 30, 31, 32}, 0},
        PipeCase{"pages of standard input", {"-o", "-", "-[1,3]"}, true, {"THREE[1,3]"}, {30, 32}, 0},
        PipeCase{"pages for every input apply to standard input", {"--pages", "2-", "-o", "-", "-", "TWO"}, true,
                 {"--pages", "2-", "THREE", "TWO"}, {31, 32, 41}, 0},
        PipeCase{"verbose notes and a text layer stay off standard output", {"-v", "--ocr", "-o", "-", "-"}, true,
                 {"--ocr", "THREE"}, {30, 31, 32}, 0},
        PipeCase{"empty standard input left out with --keep-going", {"--keep-going", "-o", "-", "TWO", "-"}, false,
                 {"TWO"}, {40, 41}, 3}),
    CaseName());

struct FailureCase {
    const char* why;
    Args args;
    std::string input;  // "THREE": the three-page file
    // A part of the message expected on standard error; the test searches for it and does not
    // compare the whole text.
    const char* words;
};
CLITEST_PRINTS_AS_WHY(FailureCase)

class FailedRun : public StandardStreams, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FailedRun, WritesNothingToStandardOutput)
{
    const FailureCase& c = GetParam();
    // The file ends after these eight bytes, so it starts like a TIFF but has no room for a
    // directory. It is made for each row, though only the row with JUNK passes it on.
    vrxtest::write_file(file("junk.tif"), {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F});
    Args args = c.args;
    for (std::string& a : args)
        a = a == "JUNK" ? file("junk.tif") : a == "THREE" ? three_ : a;
    // The word THREE is replaced by the file's bytes; other text goes to the program literally,
    // the empty string included.
    const vrxtest::ProcessResult r = run(args, c.input == "THREE" ? text(vrxtest::read_file(three_)) : c.input);
    EXPECT_TRUE(r.exited_with(1)) << r.describe();
    EXPECT_EQ(r.out.size(), 0u) << "a failed run wrote to standard output";
    EXPECT_NE(r.err.find(c.words), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("nothing written to standard output"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("/proc/self/fd"), std::string::npos) << r.err;
    EXPECT_EQ(leftInTemporaryFolder(), std::vector<std::string>{});
}

// In the last row the good file comes before the damaged one, so the run must not send out pages
// of the first input before it knows that the second can be used.
INSTANTIATE_TEST_SUITE_P(
    Runs, FailedRun,
    ::testing::Values(FailureCase{"standard input that is no TIFF", {"-", "-o", "-"}, "no TIFF at all\n", "standard input"},
                      FailureCase{"empty standard input", {"-", "-o", "-"}, "", "standard input is empty"},
                      FailureCase{"a page standard input does not have", {"-o", "-", "-[5]"}, "THREE",
                                  "standard input has 3 pages; page 5 was chosen"},
                      FailureCase{"a damaged file among the inputs", {"-o", "-", "THREE", "JUNK"}, "", "junk.tif"}),
    CaseName());

TEST_F(StandardStreams, FolderAsStandardInputIsNamed)
{
    const std::string folder = dir_.path();
    // The function runs after the run's own standard input is set, so its dup2 replaces that. A
    // folder can be opened for reading, but read then fails with EISDIR, whose text is the "Is a
    // directory" expected below.
    const vrxtest::ProcessResult r = run({"-o", file("o.pdf"), "-"}, std::string(), [folder] {
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        dup2(fd, 0);
    });
    EXPECT_TRUE(r.exited_with(1)) << r.describe();
    EXPECT_NE(r.err.find("standard input cannot be read: Is a directory"), std::string::npos) << r.err;
    EXPECT_FALSE(vrxtest::file_exists(file("o.pdf")));
    EXPECT_EQ(leftInTemporaryFolder(), std::vector<std::string>{});
}

TEST_F(StandardStreams, TerminalsAreRefused)
{
    // The terminal is standard input, output and error alike.
    const struct {
        const char* why;
        Args args;
        const char* words;
    } rows[] = {
        {"PDF to a terminal", {"-o", "-", three_}, "standard output is a terminal"},
        {"TIFF from a terminal", {"-o", file("o.pdf"), "-"}, "standard input is a terminal"},
    };
    for (const auto& row : rows) {
        TerminalRun terminal(row.args);
        // finish reads to the end before it returns, so shown() is complete in the checks that
        // follow. Status 2 sets a refused terminal apart from the status 1 of a failed conversion.
        EXPECT_EQ(terminal.finish(), 2) << row.why << ": " << terminal.shown();
        EXPECT_NE(terminal.shown().find(row.words), std::string::npos) << row.why << ": " << terminal.shown();
        // A PDF begins with %PDF, so its absence shows that no document reached the screen.
        EXPECT_EQ(terminal.shown().find("%PDF"), std::string::npos) << row.why;
    }
    EXPECT_FALSE(vrxtest::file_exists(file("o.pdf")));
}

TEST_F(StandardStreams, ReaderThatHasGoneIsNamed)
{
    // Standard output is a pipe whose reading end is closed.
    const vrxtest::ProcessResult r = run({"-o", "-", three_}, std::string(), [] {
        int p[2];
        if (pipe(p) == 0) {
            dup2(p[1], 1);
            // The child must give up its own reading end too. Were it still open when the program
            // starts, the pipe would have a reader and writes would succeed until the buffer was
            // full.
            close(p[0]);
            close(p[1]);
        }
    });
    // 141 is 128 + 13, the status a shell reports for SIGPIPE. Here the program has to exit with
    // it by itself, after it has written its message.
    EXPECT_TRUE(r.exited_with(141)) << r.describe();
    EXPECT_NE(r.err.find("the reader of standard output has gone"), std::string::npos) << r.err;
    EXPECT_EQ(leftInTemporaryFolder(), std::vector<std::string>{});
}

TEST_F(StandardStreams, StandardOutputThatIsAnInputIsRefused)
{
    // "voralix-convert -o - three.tif >> three.tif"
    const std::vector<uint8_t> before = vrxtest::read_file(three_);
    const std::string input = three_;
    // The file on standard output is the second input, so comparing standard output with the first
    // input alone would not be enough.
    const vrxtest::ProcessResult r = run({"-o", "-", two_, three_}, std::string(), [input] {
        // O_APPEND without O_TRUNC, as the shell's >> opens it: the file is still whole when the
        // program starts, and a single byte written by the run would show in the comparison below.
        const int fd = open(input.c_str(), O_WRONLY | O_APPEND);
        dup2(fd, 1);
    });
    EXPECT_TRUE(r.exited_with(1)) << r.describe();
    EXPECT_NE(r.err.find("standard output is the input " + three_), std::string::npos) << r.err;
    EXPECT_EQ(vrxtest::read_file(three_), before);
    EXPECT_EQ(leftInTemporaryFolder(), std::vector<std::string>{});
}

// Starts `args` with standard input from `input`, standard output into
// `output` and the temporary folder `temporary`; -1 on failure.
pid_t startConvert(const Args& args, const std::string& input, const std::string& output,
                   const std::string& temporary)
{
    const ProgramArgv argv(args);
    // The chosen TMPDIR goes in first and an inherited one is skipped, so the program sees exactly
    // one. The "=" in the prefix keeps other variables whose names merely begin with TMPDIR.
    std::vector<std::string> environment{"TMPDIR=" + temporary};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string(*e).rfind("TMPDIR=", 0) != 0)
            environment.emplace_back(*e);
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    // The pointers lead into the strings of `environment`, which must therefore neither change nor
    // go away before posix_spawn has returned.
    for (std::string& e : environment)
        envp.push_back(&e[0]);
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    // O_TRUNC empties the file before the program starts. A run stopped early thus leaves it
    // empty, and not with the PDF of an earlier round, which would look like finished output.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv.program(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Gives the exit status, or 1000 + n when signal n ended the process, as TerminalRun::finish does.
// A death by SIGTERM (15) gives 1015 and cannot be confused with an exit status of 143.
int waitFor(pid_t pid)
{
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1000 + WTERMSIG(wstatus);
}

TEST_F(StandardStreams, SignalInTheMiddleOfTheRunLeavesNothing)
{
    // Many small pages, so that the run is far from its end when its folder
    // shows in the temporary folder.
    std::vector<unsigned> widths(4000);
    // The widths repeat from 16 to 22, so the pages stay tiny and their number makes the run long.
    for (std::size_t k = 0; k < widths.size(); ++k)
        widths[k] = 16 + static_cast<unsigned>(k % 7);
    writePages(file("many.tif"), widths);
    const pid_t pid = startConvert({"-", "-o", "-"}, file("many.tif"), file("out.pdf"), temporary_.path());
    ASSERT_GT(pid, 0);
    // Polls until the run has put something into its temporary folder. waitpid with WNOHANG
    // returns 0 while the process lives, so a run that ends too soon fails the test and does not
    // leave this loop turning forever.
    while (leftInTemporaryFolder().empty()) {
        int wstatus = 0;
        ASSERT_EQ(waitpid(pid, &wstatus, WNOHANG), 0) << "the run ended before it was seen at work";
    }
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    // The program was already at work, so it must catch the signal, clean up and exit with 143;
    // being killed outright would give 1015 here.
    EXPECT_EQ(waitFor(pid), 143);
    EXPECT_EQ(vrxtest::read_file(file("out.pdf")).size(), 0u) << "a stopped run wrote to standard output";
    EXPECT_EQ(leftInTemporaryFolder(), std::vector<std::string>{});
}

TEST_F(StandardStreams, SignalAtAnyMomentLeavesNothingAndTheStatusTellsWhatCameOut)
{
    // Either the run was stopped (143) and standard output holds at most
    // the start of the PDF, or it holds the whole PDF and the run says so.
    const std::string whole = reference({three_, two_});
    const std::vector<uint8_t> bytes = vrxtest::read_file(three_);
    const auto started = std::chrono::steady_clock::now();
    // This undisturbed run serves twice: it measures how long a run takes, and its output must
    // equal the PDF made from files before the rounds rely on that.
    ASSERT_EQ(waitFor(startConvert({"-q", "-o", "-", "-", two_}, three_, file("out.pdf"), temporary_.path())), 0);
    const long duration =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(text(vrxtest::read_file(file("out.pdf"))), whole);

    std::mt19937 random(20261222);
    // Waits reach half a run beyond the measured time, so both outcomes can occur: a run of 100 ms
    // gives waits from 0 to 150 ms. The fixed seed repeats the random sequence, but the waits
    // still scale with the measured time.
    std::uniform_int_distribution<long> moment(0, duration * 3 / 2);
    for (int round = 0; round < 40; ++round) {
        const pid_t pid = startConvert({"-q", "-o", "-", "-", two_}, three_, file("out.pdf"), temporary_.path());
        ASSERT_GT(pid, 0);
        const long wait = moment(random);
        // Splits microseconds into seconds and nanoseconds: 2500000 becomes 2 s and 500000000 ns.
        const timespec pause = {static_cast<time_t>(wait / 1000000), (wait % 1000000) * 1000};
        nanosleep(&pause, nullptr);
        // The run may have ended by now. Until waitFor collects it, its process id stays taken, so
        // the signal cannot reach an unrelated process.
        kill(pid, SIGTERM);
        // Before the program has set up its handlers the signal ends it
        // directly, which a shell reports as 143 too.
        int status = waitFor(pid);
        if (status == 1000 + SIGTERM)
            status = 143;
        const std::string out = text(vrxtest::read_file(file("out.pdf")));
        ASSERT_TRUE(status == 0 || status == 143) << "status " << status << " after " << wait << " us";
        // For a stopped run, compare sets the output against equally many bytes from the start of
        // the whole PDF. Empty output passes, and output longer than the PDF or different at some
        // byte does not.
        if (status == 0)
            EXPECT_EQ(out, whole) << "after " << wait << " us";
        else
            EXPECT_EQ(whole.compare(0, out.size(), out), 0) << "not the start of the PDF, after " << wait << " us";
        // An ASSERT, since a leftover would stay in the shared folder and make each later round
        // fail as well.
        ASSERT_EQ(leftInTemporaryFolder(), std::vector<std::string>{}) << "after " << wait << " us";
    }
}

}  // namespace
}  // namespace clitest
