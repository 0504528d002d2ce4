// The program at a terminal (a pseudo-terminal made by the test): progress
// shown in place only there, and runs stopped by a signal that leave nothing
// behind and an earlier PDF as it was.
#include <csignal>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "pdf_check.h"
#include "program.h"

namespace clitest {
namespace {

class AtTerminal : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return dir_.file(name); }
    vrxtest::TempDir dir_;
};

TEST_F(AtTerminal, ProgressUpdatesOneLineInPlace)
{
    writePages(file("scan_001.tif"), {20});
    writePages(file("scan_002.tif"), {21, 22});
    TerminalRun run({"-o", file("o.pdf"), file("scan_001.tif"), file("scan_002.tif")});
    const int status = run.finish();
    ASSERT_EQ(status, 0) << run.shown();
    const std::string& shown = run.shown();
    for (const char* step : {"\rmerging 1/2 scan_001.tif", "\rmerging 2/2 scan_002.tif", "\rwriting page 1/3",
                             "\rwriting page 3/3"})
        EXPECT_NE(shown.find(step), std::string::npos) << step << " in " << shown;
    EXPECT_LT(shown.find("merging 2/2"), shown.find("writing page 1/3"));
    // The progress line is cleared before the closing message.
    const std::size_t wrote = shown.find("voralix-convert: wrote");
    ASSERT_NE(wrote, std::string::npos) << shown;
    EXPECT_EQ(shown.substr(wrote - 4, 4), "\r\033[K") << shown;
    EXPECT_EQ(shown.substr(0, wrote).find('\n'), std::string::npos) << "progress must not scroll: " << shown;
}

TEST_F(AtTerminal, QuietShowsNoProgress)
{
    writePages(file("a.tif"), {20});
    TerminalRun run({"-q", "-o", file("o.pdf"), file("a.tif")});
    ASSERT_EQ(run.finish(), 0) << run.shown();
    EXPECT_EQ(run.shown(), "");
}

TEST_F(AtTerminal, NoProgressWhenStandardErrorIsNotATerminal)
{
    writePages(file("a.tif"), {20, 21});
    const vrxtest::ProcessResult r = runConvert({"-o", file("o.pdf"), file("a.tif")});
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    EXPECT_EQ(r.err.find("merging"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("writing page"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
}

TEST_F(AtTerminal, LongAndHostileNamesStayOnOneLine)
{
    // A name longer than the terminal is cut to its width, and a name with
    // terminal control bytes cannot clear the screen.
    const std::string longName = std::string(120, 'n') + ".tif";
    const std::string hostile = "x\033[2J\007.tif";
    writePages(file(longName), {20});
    writePages(file(hostile), {21});
    TerminalRun run({"-o", file("o.pdf"), file(longName), file(hostile)}, 40);
    ASSERT_EQ(run.finish(), 0) << run.shown();
    const std::string& shown = run.shown();
    EXPECT_NE(shown.find("merging 2/2 x?[2J?.tif"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\033[2J"), std::string::npos) << shown;
    // Every progress text between carriage returns fits in 39 columns.
    const std::string progress = shown.substr(0, shown.find("voralix-convert:"));
    std::size_t start = 0;
    while ((start = progress.find('\r', start)) != std::string::npos) {
        std::size_t end = progress.find('\033', start);
        EXPECT_LE(end - start - 1, 39u) << progress.substr(start, end - start);
        start = end;
    }
    EXPECT_NE(progress.find("merging 1/2 nnn"), std::string::npos);
}

struct SignalCase {
    const char* why;
    int signal;
    int status;
};
CLITEST_PRINTS_AS_WHY(SignalCase)

class StoppedBySignal : public AtTerminal, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(StoppedBySignal, RemovesItsTemporariesAndKeepsTheEarlierPdf)
{
    // Many small pages, so that the run is far from its end when it shows
    // its first page and the terminal is then stopped: its next progress
    // write blocks, and the signal arrives in the middle of the run. The
    // page count also makes the progress outgrow what a pseudo-terminal
    // buffers (64 KiB), so the run cannot end unread even before the stop
    // takes effect.
    std::vector<unsigned> widths(4000);
    for (std::size_t k = 0; k < widths.size(); ++k)
        widths[k] = 16 + static_cast<unsigned>(k % 7);
    writePages(file("many.tif"), widths);
    writePages(file("few.tif"), {20});
    const std::string pdf = file("o.pdf");
    const vrxtest::ProcessResult earlier = runConvert({"-o", pdf, file("few.tif")});
    ASSERT_TRUE(earlier.exited_with(0)) << earlier.describe();
    const std::vector<uint8_t> before = vrxtest::read_file(pdf);
    const std::vector<std::string> folder = listFolder(dir_.path());

    TerminalRun run({"-o", pdf, file("many.tif"), file("few.tif")});
    ASSERT_TRUE(run.readUntil("writing page 2/")) << run.shown();
    run.stopOutput();
    int wstatus = 0;
    ASSERT_EQ(waitpid(run.pid(), &wstatus, WNOHANG), 0) << "the run ended before the signal";
    ASSERT_EQ(kill(run.pid(), GetParam().signal), 0);
    EXPECT_EQ(run.finish(), GetParam().status) << run.shown();
    EXPECT_EQ(listFolder(dir_.path()), folder) << "a temporary file was left behind";
    EXPECT_EQ(vrxtest::read_file(pdf), before) << "the earlier PDF changed";
}

INSTANTIATE_TEST_SUITE_P(Signals, StoppedBySignal,
                         ::testing::Values(SignalCase{"interrupt", SIGINT, 130},
                                           SignalCase{"terminate", SIGTERM, 143},
                                           SignalCase{"hang up", SIGHUP, 129}),
                         CaseName());

}  // namespace
}  // namespace clitest

namespace clitest {
namespace {

TEST_F(AtTerminal, StoppedBatchEndsItsDocumentAndStartsNoOther)
{
    std::vector<unsigned> widths(4000, 16);
    writePages(file("many.tif"), widths);
    writePages(file("few.tif"), {20});
    const std::string pdf = file("first.pdf");
    ASSERT_TRUE(runConvert({"-o", pdf, file("few.tif")}).exited_with(0));
    const std::vector<uint8_t> before = vrxtest::read_file(pdf);
    const std::vector<std::string> folder = listFolder(dir_.path());

    // The list is typed at the terminal; the batch starts its first
    // document when the list ends (^D). That document's process is held
    // still, the batch is told to stop, and the document's process goes on
    // only once the batch has passed the signal on to it.
    TerminalRun run({"--batch", "-", "--jobs", "1"});
    run.type(pdf + "\t" + file("many.tif") + "\n" + file("second.pdf") + "\t" + file("few.tif") + "\n\004");
    pid_t child = 0;
    int wstatus = 0;
    while ((child = firstChild(run.pid())) == 0)
        ASSERT_EQ(waitpid(run.pid(), &wstatus, WNOHANG), 0) << "the batch ended before it could be stopped";
    ASSERT_EQ(kill(child, SIGSTOP), 0);
    ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
    while (!signalPending(child, SIGTERM)) {
    }
    ASSERT_EQ(kill(child, SIGCONT), 0);
    EXPECT_EQ(run.finish(), 143) << run.shown();
    EXPECT_EQ(listFolder(dir_.path()), folder) << "a temporary file was left behind, or the second document was made";
    EXPECT_EQ(run.shown().find("{\"line\":2,"), std::string::npos) << run.shown();
    // The first document is stopped, unless its process had finished it
    // before it was held (then the batch reports it converted).
    const std::size_t first = run.shown().find("{\"line\":1,");
    ASSERT_NE(first, std::string::npos) << "the stopped document is reported: " << run.shown();
    const std::string report = run.shown().substr(first, run.shown().find('}', first) - first);
    if (report.find("\"status\":\"converted\"") == std::string::npos) {
        EXPECT_NE(report.find("\"status\":\"failed\""), std::string::npos) << report;
        EXPECT_EQ(vrxtest::read_file(pdf), before) << "the earlier PDF changed";
    }
}

}  // namespace
}  // namespace clitest
