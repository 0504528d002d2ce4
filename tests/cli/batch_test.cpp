// Batch lists from outside: one JSON line per document, malformed lines,
// the worst status, the same PDFs for any number of jobs, shards, skipping
// existing PDFs, names that need escaping, lists that cannot be read, a
// report that cannot be written, and a batch killed outright.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "pdf_check.h"
#include "program.h"

namespace clitest {
namespace {

// The report lines keyed by their list line number, checked to be one
// object per line.
std::map<unsigned, std::string> reportsByLine(const std::string& out)
{
    std::map<unsigned, std::string> reports;
    std::size_t start = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        // These checks are EXPECTs because gtest's ASSERT macros need a function returning void.
        // The loop therefore has to cope with a missing newline itself: the last piece is taken as
        // a line and start moves to the end of the text.
        EXPECT_NE(end, std::string::npos) << "report not ended by a newline";
        const std::string line = out.substr(start, end - start);
        start = end == std::string::npos ? out.size() : end + 1;
        EXPECT_EQ(line.rfind("{\"line\":", 0), 0u) << line;
        EXPECT_EQ(line.back(), '}') << line;
        // The prefix {"line": is 8 characters long, so the digits begin at index 8 and stoul stops
        // at the comma after them. With no digit there it throws, which also fails the test.
        const unsigned number = static_cast<unsigned>(std::stoul(line.substr(8)));
        EXPECT_EQ(reports.count(number), 0u) << "two reports for line " << number;
        reports[number] = line;
    }
    return reports;
}

// This is a plain text search, so an expected string spanning several fields also fixes their
// order and spacing.
bool has(const std::string& report, const std::string& field) { return report.find(field) != std::string::npos; }

// Each test gets its own temporary folder, and the program is given it as its folder, so bare
// names in a list such as "a.tif" refer to files made here. Calling list() again replaces the
// earlier list.txt.
class Batch : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return dir_.file(name); }
    // The widths serve as page labels: giving each page its own width lets pageWidths() show which
    // pages reached a PDF and in what order.
    std::string pages(const std::string& name, const std::vector<unsigned>& widths) const
    {
        writePages(file(name), widths);
        return file(name);
    }
    std::string list(const std::string& text) const
    {
        vrxtest::write_file(file("list.txt"), std::vector<uint8_t>(text.begin(), text.end()));
        return file("list.txt");
    }
    vrxtest::ProcessResult run(const std::vector<std::string>& args, const std::string& input = std::string()) const
    {
        Invocation inv{args, input};
        inv.folder = dir_.path();
        return runConvert(inv);
    }
    vrxtest::TempDir dir_;
};

TEST_F(Batch, GoodFailingAndMalformedLinesEachGetAReport)
{
    pages("a.tif", {20});
    pages("b.tif", {21, 22});
    mkdir(file("folder").c_str(), 0755);
    pages("folder/p10.tif", {31});
    pages("folder/p9.tif", {30});
    const std::string listPath = list(
        "one.pdf\ta.tif\tb.tif\n"
        "two.pdf\tfolder\n"
        "\n"
        "three.pdf\tmissing.tif\n"
        "four.pdf a.tif\n"
        "one.pdf\tb.tif\n"
        "five.pdf\tb.tif\ta.tif\n");
    const vrxtest::ProcessResult r = run({"--batch", listPath, "--jobs", "2"});
    EXPECT_TRUE(r.exited_with(2)) << r.describe();
    const std::map<unsigned, std::string> reports = reportsByLine(r.out);
    ASSERT_EQ(reports.size(), 6u) << r.out;
    EXPECT_TRUE(has(reports.at(1), "\"output\":\"one.pdf\",\"inputs\":[\"a.tif\",\"b.tif\"],\"pages\":3,"
                                   "\"status\":\"converted\",\"seconds\":"))
        << reports.at(1);
    EXPECT_TRUE(has(reports.at(2), "\"inputs\":[\"folder\"],\"pages\":2,\"status\":\"converted\"")) << reports.at(2);
    EXPECT_TRUE(has(reports.at(4), "\"status\":\"failed\"") && has(reports.at(4), "missing.tif")) << reports.at(4);
    EXPECT_TRUE(has(reports.at(5), "\"status\":\"malformed\"") && has(reports.at(5), "no inputs")) << reports.at(5);
    EXPECT_TRUE(has(reports.at(6), "\"status\":\"malformed\"") && has(reports.at(6), "line 1")) << reports.at(6);
    EXPECT_TRUE(has(reports.at(7), "\"pages\":3,\"status\":\"converted\"")) << reports.at(7);
    EXPECT_EQ(pageWidths(file("one.pdf")), (std::vector<unsigned>{20, 21, 22}));
    // A folder's files are taken in number order: p9 (width 30) comes before p10 (width 31),
    // although plain text sorting would put p10 first.
    EXPECT_EQ(pageWidths(file("two.pdf")), (std::vector<unsigned>{30, 31}));
    EXPECT_EQ(pageWidths(file("five.pdf")), (std::vector<unsigned>{21, 22, 20}));
    EXPECT_FALSE(vrxtest::file_exists(file("three.pdf")));
    // Without a tab the whole line is the first field, so this is the name a PDF would have had.
    EXPECT_FALSE(vrxtest::file_exists(file("four.pdf a.tif")));
    EXPECT_NE(r.err.find(listPath + ":5: no inputs"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("three.pdf: "), std::string::npos) << r.err;
}

// The worst status is not the largest number: malformed (2) beats failed (1), which beats inputs
// left out (3), which beats all good (0).
struct WorstCase {
    const char* why;
    std::vector<const char*> kinds;
    int status;
};
CLITEST_PRINTS_AS_WHY(WorstCase)

class WorstStatus : public Batch, public ::testing::WithParamInterface<WorstCase> {};

TEST_P(WorstStatus, IsTheBatchsStatus)
{
    pages("a.tif", {20});
    std::string text;
    int n = 0;
    // Each kind is copied into a std::string so that the == below compares text; between two C
    // strings it would compare addresses.
    for (const std::string kind : GetParam().kinds) {
        const std::string pdf = "d" + std::to_string(++n) + ".pdf";
        if (kind == "good")
            text += pdf + "\ta.tif\n";
        else if (kind == "partial")
            text += pdf + "\ta.tif\tgone.tif\n";
        else if (kind == "failed")
            text += pdf + "\tgone.tif\n";
        else
            text += pdf + "\n";
    }
    // Without --keep-going a missing input fails its document, and the "partial" lines would count
    // as failed instead of giving 3.
    const vrxtest::ProcessResult r = run({"--keep-going", "--batch", list(text)});
    EXPECT_TRUE(r.exited_with(GetParam().status)) << GetParam().why << ": " << r.describe();
    EXPECT_EQ(reportsByLine(r.out).size(), GetParam().kinds.size()) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Lists, WorstStatus,
                         ::testing::Values(WorstCase{"empty list", {}, 0}, WorstCase{"all good", {"good", "good"}, 0},
                                           WorstCase{"inputs left out", {"good", "partial", "good"}, 3},
                                           WorstCase{"failed beats left out", {"partial", "failed", "good"}, 1},
                                           WorstCase{"failed first", {"failed", "partial"}, 1},
                                           WorstCase{"malformed beats all", {"failed", "malformed", "partial"}, 2}),
                         CaseName());

TEST_F(Batch, FourJobsGiveTheSameBytesAsOneAtATime)
{
    std::string text;
    // Documents 0, 3, 6 and 9 also read in0.tif, so with four jobs several documents can have the
    // same input open. The widths differ by document, 24, 44 and 64 for document 4, so mixed-up
    // pages would change the bytes.
    for (unsigned d = 0; d < 10; ++d) {
        const std::string in = "in" + std::to_string(d) + ".tif";
        pages(in, {20 + d, 40 + d, 60 + d});
        text += "out" + std::to_string(d) + ".pdf\t" + in + (d % 3 == 0 ? "\tin0.tif" : "") + "\n";
    }
    const std::string listPath = list(text);
    std::map<std::string, std::vector<uint8_t>> first;
    for (const char* jobs : {"1", "4"}) {
        const vrxtest::ProcessResult r = run({"--batch", listPath, "--jobs", jobs});
        ASSERT_TRUE(r.exited_with(0)) << r.describe();
        EXPECT_EQ(reportsByLine(r.out).size(), 10u);
        for (unsigned d = 0; d < 10; ++d) {
            const std::string pdf = file("out" + std::to_string(d) + ".pdf");
            std::vector<uint8_t> bytes = vrxtest::read_file(pdf);
            ASSERT_FALSE(bytes.empty()) << pdf;
            if (first.count(pdf) == 0)
                first[pdf] = std::move(bytes);
            else
                EXPECT_EQ(bytes, first[pdf]) << pdf << " differs with " << jobs << " jobs";
            // The file is removed so that the run with four jobs has to write it afresh; a PDF
            // left from the first run would match itself.
            std::remove(pdf.c_str());
        }
    }
}

TEST_F(Batch, ShardsTogetherConvertEveryLineOnce)
{
    pages("a.tif", {20});
    std::string text;
    for (unsigned n = 1; n <= 7; ++n)
        text += "s" + std::to_string(n) + ".pdf\ta.tif\n";
    const std::string listPath = list(text);
    for (unsigned shard = 0; shard < 3; ++shard) {
        const vrxtest::ProcessResult r = run({"--batch", listPath, "--shard", std::to_string(shard) + "/3"});
        ASSERT_TRUE(r.exited_with(0)) << r.describe();
        const std::map<unsigned, std::string> reports = reportsByLine(r.out);
        for (unsigned n = 1; n <= 7; ++n) {
            const bool mine = n % 3 == shard;
            EXPECT_EQ(reports.count(n), mine ? 1u : 0u) << "shard " << shard << ", line " << n;
            // Lines of earlier shards exist already; later ones not yet.
            EXPECT_EQ(vrxtest::file_exists(file("s" + std::to_string(n) + ".pdf")), n % 3 <= shard)
                << "shard " << shard << ", line " << n;
        }
    }
}

TEST_F(Batch, SkipExistingLeavesFinishedDocuments)
{
    pages("a.tif", {20});
    // These three bytes are no PDF, so the skip has to rest on the file's being there and not on
    // its content. They also make any rewriting visible.
    vrxtest::write_file(file("done.pdf"), {'o', 'l', 'd'});
    const std::string listPath = list("done.pdf\ta.tif\nnew.pdf\ta.tif\n");
    const vrxtest::ProcessResult r = run({"--skip-existing", "--batch", listPath});
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    const std::map<unsigned, std::string> reports = reportsByLine(r.out);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_TRUE(has(reports.at(1), "\"status\":\"skipped\"")) << reports.at(1);
    EXPECT_TRUE(has(reports.at(2), "\"status\":\"converted\"")) << reports.at(2);
    EXPECT_EQ(vrxtest::read_file(file("done.pdf")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(pageWidths(file("new.pdf")), (std::vector<unsigned>{20}));

    // Without the option the document is converted again.
    const vrxtest::ProcessResult again = run({"--batch", listPath});
    ASSERT_TRUE(again.exited_with(0)) << again.describe();
    EXPECT_EQ(pageWidths(file("done.pdf")), (std::vector<unsigned>{20}));
}

TEST_F(Batch, ListOnStandardInputWithOddNames)
{
    pages("-lead 'q' \"d\".tif", {20});
    pages("caf\xe9.tif", {21});
    pages("\xc3\xa9t\xc3\xa9.tif", {22});
    const std::string text = "-o.pdf\t-lead 'q' \"d\".tif\ncaf\xe9.pdf\tcaf\xe9.tif\t\xc3\xa9t\xc3\xa9.tif\r\n";
    // The names beginning with "-" have to pass as names, since they come from the list and not
    // from the command line.
    const vrxtest::ProcessResult r = run({"--batch", "-"}, text);
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    const std::map<unsigned, std::string> reports = reportsByLine(r.out);
    ASSERT_EQ(reports.size(), 2u) << r.out;
    EXPECT_TRUE(has(reports.at(1), "\"inputs\":[\"-lead 'q' \\\"d\\\".tif\"]")) << reports.at(1);
    // The byte E9 alone is not UTF-8, so the report writes it as the lone surrogate DC00 + E9 =
    // DCE9, which keeps the byte recoverable. The valid UTF-8 name appears unescaped.
    EXPECT_TRUE(has(reports.at(2), "\"output\":\"caf\\udce9.pdf\",\"inputs\":[\"caf\\udce9.tif\",\"\xc3\xa9t\xc3\xa9.tif\"]"))
        << reports.at(2);
    EXPECT_EQ(pageWidths(file("-o.pdf")), (std::vector<unsigned>{20}));
    EXPECT_EQ(pageWidths(file("caf\xe9.pdf")), (std::vector<unsigned>{21, 22}));
}

TEST_F(Batch, KeepGoingAppliesToEveryDocument)
{
    pages("a.tif", {20});
    const std::string listPath = list("x.pdf\ta.tif\tgone.tif\n");
    // The strict run comes first, while x.pdf does not exist yet; after the lenient run its
    // absence could no longer be checked.
    const vrxtest::ProcessResult strict = run({"--batch", listPath});
    EXPECT_TRUE(strict.exited_with(1)) << strict.describe();
    EXPECT_FALSE(vrxtest::file_exists(file("x.pdf")));
    const vrxtest::ProcessResult lenient = run({"--keep-going", "--batch", listPath});
    EXPECT_TRUE(lenient.exited_with(3)) << lenient.describe();
    EXPECT_TRUE(has(lenient.out, "\"pages\":1,\"status\":\"incomplete\"")) << lenient.out;
    EXPECT_TRUE(has(lenient.out, "gone.tif")) << lenient.out;
    EXPECT_EQ(pageWidths(file("x.pdf")), (std::vector<unsigned>{20}));
}

TEST_F(Batch, UnreadableListIsBadUsage)
{
    const vrxtest::ProcessResult r = run({"--batch", file("no list.txt")});
    EXPECT_TRUE(r.exited_with(2)) << r.describe();
    EXPECT_NE(r.err.find("no list.txt"), std::string::npos) << r.err;
    // Malformed lines give status 2 as well, but with a report each; the empty output shows that
    // no document was reached.
    EXPECT_EQ(r.out, "");
}

// Lists that open but give no lines must not pass for empty lists.
struct UnreadableCase {
    const char* why;
    const char* list;                // the --batch argument
    std::function<void()> stdinFrom;  // standard input, in the program's process
    const char* reason;              // in the message
};
CLITEST_PRINTS_AS_WHY(UnreadableCase)

class UnreadableList : public Batch, public ::testing::WithParamInterface<UnreadableCase> {};

TEST_P(UnreadableList, IsBadUsageWithTheReason)
{
    Invocation inv{{"--batch", GetParam().list}};
    inv.folder = dir_.path();
    mkdir(file("scans").c_str(), 0755);
    pages("scans/a.tif", {20});
    // The hook changes standard input in the program's process only, so the test's own descriptors
    // stay as they are.
    inv.inChild = GetParam().stdinFrom;
    const vrxtest::ProcessResult r = runConvert(inv);
    EXPECT_TRUE(r.exited_with(2)) << r.describe();
    EXPECT_NE(r.err.find(GetParam().reason), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // This test does not call list(), so the scans folder is the one entry to expect.
    EXPECT_EQ(listFolder(dir_.path()), (std::vector<std::string>{"scans"})) << "the batch wrote something";
}

void standardInputFrom(const char* path, int flags)
{
    // A relative path such as "scans" is found only if the process is already in the test's folder
    // when this runs. dup2 replaces descriptor 0, after which the extra descriptor is closed.
    const int fd = open(path, flags);
    dup2(fd, 0);
    close(fd);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, UnreadableList,
    ::testing::Values(
        UnreadableCase{"a folder", "scans", nullptr, "the batch list scans is a folder"},
        UnreadableCase{"a folder on standard input", "-", [] { standardInputFrom("scans", O_RDONLY); },
                       "the batch list standard input is a folder"},
        UnreadableCase{"standard input closed", "-", [] { close(0); },
                       "cannot read the batch list standard input: Bad file descriptor"},
        // Opens, but its first read fails.
        UnreadableCase{"a read error", "/proc/self/mem", nullptr,
                       "cannot read the batch list /proc/self/mem: Input/output error"}),
    CaseName());

// Standard output as the program's process sees it.
void reportToClosedPipe()
{
    int p[2];
    // The write end lives on as descriptor 1, but closing p[0] leaves the pipe without a reader,
    // so the first write to it raises SIGPIPE or fails with EPIPE. The expected status is 128 + 13
    // = 141.
    if (pipe(p) == 0) {
        dup2(p[1], 1);
        close(p[0]);
        close(p[1]);
    }
}
void reportToFullDisk()
{
    // Opening /dev/full succeeds and writes to it fail with "No space left on device", so the loss
    // shows only once a report is written.
    const int fd = open("/dev/full", O_WRONLY);
    dup2(fd, 1);
    close(fd);
}
// POSIX gives a newly opened file the lowest free number, so a later file could become descriptor
// 1; the case still expects the report to fail with "Bad file descriptor".
void reportToNowhere() { close(1); }

struct LostReportCase {
    const char* why;
    void (*output)();
    int status;
    const char* message;
};
CLITEST_PRINTS_AS_WHY(LostReportCase)

class LostReport : public Batch, public ::testing::WithParamInterface<LostReportCase> {};

TEST_P(LostReport, StopsTheBatchWithAWordAndKeepsWhatIsConverted)
{
    pages("a.tif", {20});
    const std::string listPath = list("one.pdf\ta.tif\ntwo.pdf\ta.tif\nthree.pdf\ta.tif\n");
    // One job at a time makes the count exact: only the first of three documents is finished when
    // its report is lost, leaving the 2 named in the message. With more jobs others could already
    // be under way.
    Invocation inv{{"--batch", listPath, "--jobs", "1"}};
    inv.folder = dir_.path();
    inv.inChild = GetParam().output;
    const vrxtest::ProcessResult r = runConvert(inv);
    EXPECT_TRUE(r.exited_with(GetParam().status)) << r.describe();
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("2 documents of the list not converted"), std::string::npos) << r.err;
    // The first document was converted before its report failed; the batch
    // started no other and left no temporary file.
    EXPECT_EQ(pageWidths(file("one.pdf")), (std::vector<unsigned>{20}));
    EXPECT_EQ(listFolder(dir_.path()), (std::vector<std::string>{"a.tif", "list.txt", "one.pdf"}));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, LostReport,
    ::testing::Values(LostReportCase{"reader gone", reportToClosedPipe, 128 + SIGPIPE,
                                     "the reader of the report (standard output) has gone; the batch stops"},
                      LostReportCase{"disk full", reportToFullDisk, 1,
                                     "cannot write the report to standard output: No space left on device"},
                      LostReportCase{"closed", reportToNowhere, 1,
                                     "cannot write the report to standard output: Bad file descriptor"}),
    CaseName());

// Waits for `pid`, a child of this process, for up to a minute: its wait
// status, or -1 when it is still running.
int waitBounded(pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int wstatus = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // With WNOHANG the call gives 0 while the process runs, its pid once it has ended, and a
        // negative value on an error, such as when it is not a child of this process. An error
        // therefore also comes back as -1.
        const pid_t done = waitpid(pid, &wstatus, WNOHANG);
        if (done == pid)
            return wstatus;
        if (done < 0)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

struct KilledCase {
    const char* why;
    int ignored;     // a stop signal the batch is started to ignore, or 0
    int childExit;   // the document's process' exit status
};
CLITEST_PRINTS_AS_WHY(KilledCase)

class KilledBatch : public Batch, public ::testing::WithParamInterface<KilledCase> {};

TEST_P(KilledBatch, EndsItsDocumentsCleanly)
{
    // The 4000 pages keep the document's process at work long enough to be stopped midway, while
    // the 16 pixel width keeps each page small.
    std::vector<unsigned> widths(4000, 16);
    writePages(file("many.tif"), widths);
    writePages(file("few.tif"), {20});
    const std::string pdf = file("o.pdf");
    // An earlier PDF is put in place first, so the test can show that an interrupted run leaves it
    // byte for byte as it was.
    ASSERT_TRUE(runConvert({"-o", pdf, file("few.tif")}).exited_with(0));
    const std::vector<uint8_t> before = vrxtest::read_file(pdf);
    const std::string listPath = list(pdf + "\t" + file("many.tif") + "\n");
    // The snapshot is taken after the inputs, the PDF and the list exist, so any further entry
    // belongs to the run. Files added later would be mistaken for it.
    const std::vector<std::string> folder = listFolder(dir_.path());

    // The document's process becomes this process' child once the batch is
    // gone, so that the test can wait for it.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    const pid_t batch = fork();
    ASSERT_GE(batch, 0);
    if (batch == 0) {
        const int null = open("/dev/null", O_RDWR);
        for (int fd : {0, 1, 2})
            dup2(null, fd);
        // An ignored signal stays ignored across exec, and child processes inherit that, so the
        // document's process starts out ignoring it too.
        if (GetParam().ignored != 0)
            signal(GetParam().ignored, SIG_IGN);
        execl(VORALIX_CONVERT_PROGRAM, VORALIX_CONVERT_PROGRAM, "--batch", listPath.c_str(), "--jobs", "1",
              static_cast<char*>(nullptr));
        // This is reached only if execl fails. _exit skips the test program's own exit handlers,
        // and the loop below then finds that the batch has ended.
        _exit(127);
    }
    // The document is held still in the middle of its run, its run's
    // folder beside the PDF, when the batch is killed.
    pid_t child = 0;
    int wstatus = 0;
    // The loop polls without a pause, since the time between the run's folder appearing and the
    // PDF being finished can be short.
    for (;;) {
        if (child == 0)
            child = firstChild(batch);
        if (child != 0 && listFolder(dir_.path()).size() > folder.size()) {
            ASSERT_EQ(kill(child, SIGSTOP), 0);
            break;
        }
        ASSERT_EQ(waitpid(batch, &wstatus, WNOHANG), 0) << "the batch ended before it was killed";
    }
    // The stop may take effect a moment after kill returns, so the folder and the PDF are looked
    // at again after a short wait to make sure the run was really caught midway.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GT(listFolder(dir_.path()).size(), folder.size()) << "the document was finished before it was held";
    ASSERT_EQ(vrxtest::read_file(pdf), before) << "the document was finished before it was held";
    // SIGKILL cannot be caught, so the batch has no chance to stop its document; word of its end
    // has to reach the document's process another way. The wait names the batch's pid because the
    // document's process may by now be a child of the test as well.
    ASSERT_EQ(kill(batch, SIGKILL), 0);
    ASSERT_EQ(waitpid(batch, &wstatus, 0), batch);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    bool told = false;
    while (!told && std::chrono::steady_clock::now() < deadline)
        told = signalPending(child, SIGTERM) || signalPending(child, SIGHUP);
    EXPECT_TRUE(told) << "the document's process was not told that its batch is gone";
    ASSERT_EQ(kill(child, SIGCONT), 0);
    // A process that was not told would carry on with its pages, so it is killed; the wait below
    // then ends soon and the test leaves nothing running.
    if (!told)
        kill(child, SIGKILL);
    const int childStatus = waitBounded(child);
    ASSERT_NE(childStatus, -1) << "the document's process goes on without its batch";
    // Dying from the signal itself would fail here: the process has to exit on its own with 128
    // plus the signal's number, 143 for SIGTERM or 129 for SIGHUP.
    EXPECT_TRUE(WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == GetParam().childExit)
        << "wait status " << childStatus;
    EXPECT_EQ(listFolder(dir_.path()), folder) << "a temporary file was left behind";
    EXPECT_EQ(vrxtest::read_file(pdf), before) << "the earlier PDF changed";
}

INSTANTIATE_TEST_SUITE_P(Signals, KilledBatch,
                         ::testing::Values(KilledCase{"stop signals heard", 0, 128 + SIGTERM},
                                           KilledCase{"terminate ignored", SIGTERM, 128 + SIGHUP}),
                         CaseName());

}  // namespace
}  // namespace clitest
