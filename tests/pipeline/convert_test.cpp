// One conversion run: list order, refusals, inputs left out, cancelling, and
// no file touched or left behind that the run did not create.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "pdf_check.h"
#include "run_folder.h"
#include "nameless_file_seam.h"
#include "pipeline_fixtures.h"
#include "temp_dir.h"
#include "tiff_fixture.h"
#include "voralix_pipeline.h"

namespace {

using namespace pipelinetest;
using voralix::Outcome;
using voralix::Request;
using vrxtest::TempDir;
using Status = voralix::Outcome::Status;

// Records every report; answers false at call number `stopAt` (1-based).
class Recorder : public voralix::Progress {
public:
    // The default 0 never stops a run: a call is recorded before the count is compared, so the
    // count is at least 1.
    explicit Recorder(std::size_t stopAt = 0) : stopAt_(stopAt) {}
    std::vector<std::string> calls;

    bool merging(std::size_t index, std::size_t count, const std::string& input) override
    {
        // Keeps only the part after the last slash, as the folder differs from run to run. Without
        // a slash find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole name.
        calls.push_back("merge " + std::to_string(index) + "/" + std::to_string(count) + " " +
                        input.substr(input.find_last_of('/') + 1));
        // False asks the run to stop. Merge and write reports share one count, so a single number
        // can pick any moment of a run.
        return calls.size() != stopAt_;
    }
    bool writing(unsigned page, unsigned pages) override
    {
        calls.push_back("write " + std::to_string(page) + "/" + std::to_string(pages));
        return calls.size() != stopAt_;
    }

private:
    std::size_t stopAt_;
};

// Runs the merged file the named way, as on file systems that cannot keep
// it nameless, while it lives.
class NamedMergedFile {
public:
    // Sets a flag for the whole process, so two of these must not overlap. With false it asks for
    // the nameless way, which is also what the destructor goes back to.
    explicit NamedMergedFile(bool named) { pipelinetest::mergedFileNamed = named; }
    ~NamedMergedFile() { pipelinetest::mergedFileNamed = false; }
};

// Names the two variants in test names, where gtest accepts no spaces or punctuation.
std::string mergedFileKind(bool named)
{
    return named ? "named" : "nameless";
}

Request request(const std::vector<std::string>& inputs, const std::string& pdf, bool keepGoing = false)
{
    Request r;
    r.inputs = inputs;
    r.pdfPath = pdf;
    r.keepGoing = keepGoing;
    return r;
}

// One line per message, for the text shown when a check fails.
std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The folder as before the run, apart from the entries named in `written`.
void expectOnlyAdded(std::map<std::string, std::string> before, const std::string& folder,
                     const std::vector<std::string>& written)
{
    // Works on its own copies of both snapshots: the named entries are checked and taken out, and
    // the rest must be identical. A stray temporary file or a changed input then shows up as a
    // difference.
    std::map<std::string, std::string> after = snapshot(folder);
    for (const std::string& name : written) {
        EXPECT_EQ(after.count(name), 1u) << name << " was not written";
        // For a name that is new, operator[] gives an empty string, so a new entry must have some
        // content and an earlier one must have changed. The entry this adds to the map is erased
        // just below.
        EXPECT_NE(after[name], before[name]) << name << " was not replaced";
        after.erase(name);
        before.erase(name);
    }
    EXPECT_EQ(after, before);
}

// The parameter says whether the merged file has a name in the file system. The result must be the
// same either way.
class ListOrder : public ::testing::TestWithParam<bool> {};

TEST_P(ListOrder, MergesEveryInputInListOrder)
{
    // Declared first so that the flag holds for the whole test.
    NamedMergedFile kind(GetParam());
    TempDir dir;
    // Each page has a width of its own, and reading the widths back from the PDF tells which page
    // ended up where.
    writePages(dir.file("a.tif"), {30, 31});
    vrxtest::write_tiff(dir.file("b.tif"), page(40, 1, COMPRESSION_CCITTFAX4));
    writePages(dir.file("c.tif"), {50});
    // Taken after the inputs are written and before the run, so the difference is the run's work
    // alone.
    const auto before = snapshot(dir.path());

    Recorder progress;
    const Outcome outcome =
        voralix::convert(request({dir.file("c.tif"), dir.file("a.tif"), dir.file("b.tif")}, dir.file("out.pdf")),
                         &progress);
    ASSERT_EQ(outcome.status, Status::Converted) << outcome.reason << "\n" << joined(outcome.details);
    EXPECT_EQ(outcome.pages, 4u);
    EXPECT_TRUE(outcome.leftOut.empty());
    EXPECT_EQ(outcome.reason, "");
    std::string report;
    EXPECT_EQ(vrxtest::qpdf_check(dir.file("out.pdf"), &report), 0) << report;
    // The list is c, a, b: neither alphabetical nor the order in which the files were made.
    EXPECT_EQ(pageWidths(dir.file("out.pdf")), (std::vector<int>{50, 30, 31, 40}));
    // Each input is announced before it is merged, and again before each
    // further page of it, so a stop can come within a long file.
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"merge 1/3 c.tif", "merge 2/3 a.tif", "merge 2/3 a.tif",
                                                        "merge 3/3 b.tif", "write 1/4", "write 2/4", "write 3/4",
                                                        "write 4/4"}));
    expectOnlyAdded(before, dir.path(), {"out.pdf"});
}

INSTANTIATE_TEST_SUITE_P(MergedFile, ListOrder, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return mergedFileKind(info.param); });

// Duplicates in the list are kept at their places, so the widths read 30, 40, 30.
TEST(Convert, AFileListedTwiceGivesItsPagesTwice)
{
    TempDir dir;
    writePages(dir.file("a.tif"), {30});
    writePages(dir.file("b.tif"), {40});
    const Outcome outcome = voralix::convert(
        request({dir.file("a.tif"), dir.file("b.tif"), dir.file("a.tif")}, dir.file("out.pdf")));
    ASSERT_EQ(outcome.status, Status::Converted) << outcome.reason;
    EXPECT_EQ(pageWidths(dir.file("out.pdf")), (std::vector<int>{30, 40, 30}));
}

TEST(Convert, ReplacesAnEarlierPdfAndKeepsItsFolderClean)
{
    TempDir dir;
    writePages(dir.file("a.tif"), {30});
    vrxtest::write_file(dir.file("out.pdf"), {'o', 'l', 'd'});
    // This snapshot already holds the old PDF. The check at the end therefore demands that its
    // content changed, not just that the name exists.
    const auto before = snapshot(dir.path());
    const Outcome outcome = voralix::convert(request({dir.file("a.tif")}, dir.file("out.pdf")));
    ASSERT_EQ(outcome.status, Status::Converted) << outcome.reason;
    EXPECT_EQ(pageWidths(dir.file("out.pdf")), (std::vector<int>{30}));
    expectOnlyAdded(before, dir.path(), {"out.pdf"});
}

// Names a person may give files: the run's own temporary names are made
// from the PDF's name and must work for every one of them.
class OddFileName : public ::testing::TestWithParam<std::string> {};

TEST_P(OddFileName, ConvertsAndLeavesNothingBehind)
{
    TempDir dir;
    const std::string name = GetParam();
    // Input and PDF share the odd name, so reading and writing are both tried with it.
    writePages(dir.file(name + ".tif"), {30, 31});
    const auto before = snapshot(dir.path());
    const Outcome outcome = voralix::convert(request({dir.file(name + ".tif")}, dir.file(name + ".pdf")));
    ASSERT_EQ(outcome.status, Status::Converted) << outcome.reason;
    EXPECT_EQ(pageWidths(dir.file(name + ".pdf")), (std::vector<int>{30, 31}));
    expectOnlyAdded(before, dir.path(), {name + ".pdf"});
}

// The names cover quotes, shell syntax, leading dashes, a line break and UTF-8. The last has 251
// characters, which with ".pdf" makes the usual limit of 255 bytes, so a temporary name made by
// adding to it would not fit. No name function is given, as these strings cannot serve as test
// names.
INSTANTIATE_TEST_SUITE_P(Names, OddFileName,
                         ::testing::Values("my scan", "it's \"quoted\"", "-x", "--help", "two\nlines",
                                           "\xc3\xa9t\xc3\xa9", "$(touch INJECTED)", ".hidden",
                                           std::string(251, 'n')));  // the longest name a folder takes

// Relative paths are taken from the working folder.
TEST(Convert, TakesRelativePaths)
{
    TempDir dir;
    writePages(dir.file("a.tif"), {30});
    const auto before = snapshot(dir.path());
    char here[4096];
    // The working folder belongs to the whole process, so the old one is needed to get back.
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const Outcome outcome = voralix::convert(request({"a.tif"}, "out.pdf"));
    // Goes back before the outcome is checked. A failed ASSERT leaves the function and would
    // strand later tests in this folder.
    ASSERT_EQ(chdir(here), 0);
    ASSERT_EQ(outcome.status, Status::Converted) << outcome.reason;
    expectOnlyAdded(before, dir.path(), {"out.pdf"});
}

// Refusals that need no conversion; nothing is created or changed.
struct RefusalCase {
    const char* name;
    // Prepares the folder; returns the request.
    std::function<Request(const TempDir&)> prepare;
    // A function and not a string, because the text holds the path of a folder that exists only
    // once the test runs.
    std::function<std::string(const TempDir&)> reason;
};

// Found by gtest when it prints a parameter. Without it a failure would show the raw bytes of the
// struct.
void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, IsReportedAndTouchesNothing)
{
    TempDir dir;
    writePages(dir.file("in.tif"), {30});
    // Must come before the snapshot, since the case may create links or folders that belong to the
    // state to be kept.
    const Request r = GetParam().prepare(dir);
    const auto before = snapshot(dir.path());
    const Outcome outcome = voralix::convert(r);
    EXPECT_EQ(outcome.status, Status::Failed);
    EXPECT_EQ(outcome.reason, GetParam().reason(dir));
    EXPECT_EQ(outcome.pages, 0u);
    EXPECT_EQ(snapshot(dir.path()), before);
}

// The output is compared with the inputs as a file and not as text, so another spelling, a
// symbolic link in either direction and a hard link are all found. The message uses the input's
// name as it stands in the list.
INSTANTIATE_TEST_SUITE_P(
    Requests, Refusal,
    ::testing::Values(
        RefusalCase{"output_is_the_input",
                    [](const TempDir& d) { return request({d.file("in.tif")}, d.file("in.tif")); },
                    [](const TempDir& d) { return "the output would overwrite input " + d.file("in.tif"); }},
        RefusalCase{"output_names_the_input_another_way",
                    [](const TempDir& d) { return request({d.file("in.tif")}, d.path() + "/./in.tif"); },
                    [](const TempDir& d) { return "the output would overwrite input " + d.file("in.tif"); }},
        RefusalCase{"output_is_a_link_to_the_input",
                    [](const TempDir& d) {
                        // The link's target is relative and is resolved from the link's own
                        // folder, so the working folder does not matter.
                        symlink("in.tif", d.file("out.pdf").c_str());
                        return request({d.file("in.tif")}, d.file("out.pdf"));
                    },
                    [](const TempDir& d) { return "the output would overwrite input " + d.file("in.tif"); }},
        RefusalCase{"input_is_a_link_to_the_output",
                    [](const TempDir& d) {
                        symlink("in.tif", d.file("link.tif").c_str());
                        return request({d.file("link.tif")}, d.file("in.tif"));
                    },
                    [](const TempDir& d) { return "the output would overwrite input " + d.file("link.tif"); }},
        RefusalCase{"output_is_a_hard_link_to_a_later_input",
                    [](const TempDir& d) {
                        writePages(d.file("second.tif"), {40});
                        link(d.file("second.tif").c_str(), d.file("out.pdf").c_str());
                        // The clash is with the second input, which shows that the check goes past
                        // the first.
                        return request({d.file("in.tif"), d.file("second.tif")}, d.file("out.pdf"));
                    },
                    [](const TempDir& d) { return "the output would overwrite input " + d.file("second.tif"); }},
        RefusalCase{"empty_list", [](const TempDir& d) { return request({}, d.file("out.pdf")); },
                    [](const TempDir&) { return std::string("the list of files to convert is empty"); }},
        RefusalCase{"no_pdf_name", [](const TempDir& d) { return request({d.file("in.tif")}, ""); },
                    [](const TempDir&) { return std::string("no name was given for the PDF"); }},
        RefusalCase{"pdf_name_is_a_folder",
                    [](const TempDir& d) {
                        mkdir(d.file("out.pdf").c_str(), 0755);
                        return request({d.file("in.tif")}, d.file("out.pdf"));
                    },
                    [](const TempDir& d) { return d.file("out.pdf") + " is a folder, not a PDF file name"; }},
        RefusalCase{"output_folder_missing",
                    [](const TempDir& d) { return request({d.file("in.tif")}, d.file("none/out.pdf")); },
                    [](const TempDir& d) {
                        // The folder is named with its closing slash, followed by the system's
                        // words for the error.
                        return "the PDF cannot be written in the folder " + d.file("none/") +
                               ": No such file or directory";
                    }}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

// Whatever lies where a run might put its temporary files, and is not the
// run's own, stays exactly as it was.
struct TrapCase {
    const char* name;
    // Puts the obstacle in place before the snapshot is taken.
    std::function<void(const TempDir&)> lay;
    bool trapIsInput;  // the trap is listed as the second input
};

void PrintTo(const TrapCase& c, std::ostream* os)
{
    *os << c.name;
}

class Trap : public ::testing::TestWithParam<TrapCase> {};

TEST_P(Trap, IsLeftAsItWas)
{
    TempDir dir;
    writePages(dir.file("in.tif"), {30});
    // The target of the links some cases lay. A run that wrote through such a link would change
    // this text and so the snapshot.
    vrxtest::write_file(dir.file("victim.txt"), {'k', 'e', 'e', 'p'});
    GetParam().lay(dir);
    // Includes the trap and victim.txt, so the last check covers both.
    const auto before = snapshot(dir.path());
    std::vector<std::string> inputs = {dir.file("in.tif")};
    if (GetParam().trapIsInput)
        inputs.push_back(dir.file("out.pdf_"));
    const Outcome outcome = voralix::convert(request(inputs, dir.file("out.pdf")));
    ASSERT_EQ(outcome.status, Status::Converted) << outcome.reason;
    // As an input the trap adds its page of width 45; otherwise the PDF has the one page of
    // in.tif.
    EXPECT_EQ(pageWidths(dir.file("out.pdf")),
              GetParam().trapIsInput ? (std::vector<int>{30, 45}) : (std::vector<int>{30}));
    expectOnlyAdded(before, dir.path(), {"out.pdf"});
}

// Gives a folder exactly the wanted mode. mkdir takes away the bits of the process's umask, so
// chmod sets them again. The result is that of mkdir.
int makeFolder(const std::string& path, mode_t mode)
{
    const int made = mkdir(path.c_str(), mode);
    chmod(path.c_str(), mode);
    return made;
}

// The ".voralix-" cases look like folders left by killed runs. A name of that form is not enough
// to have one removed: in each case one thing does not fit, and the entry must stay.
INSTANTIATE_TEST_SUITE_P(
    Names, Trap,
    ::testing::Values(
        TrapCase{"input_named_like_a_temporary_file", [](const TempDir& d) { writePages(d.file("out.pdf_"), {45}); },
                 true},
        TrapCase{"link_at_a_temporary_name",
                 [](const TempDir& d) { symlink("victim.txt", d.file("out.pdf_").c_str()); }, false},
        TrapCase{"folder_at_a_temporary_name", [](const TempDir& d) { makeFolder(d.file("out.pdf_"), 0755); },
                 false},
        TrapCase{"file_named_like_a_run_folder",
                 [](const TempDir& d) { vrxtest::write_file(d.file(".out.pdf.voralix-abc123"), {'m'}); }, false},
        TrapCase{"run_like_folder_holding_a_persons_file",
                 [](const TempDir& d) {
                     makeFolder(d.file(".out.pdf.voralix-abc123"), 0700);
                     // The mode is right, but a file that no run writes keeps the folder from
                     // being removed.
                     vrxtest::write_file(d.file(".out.pdf.voralix-abc123/notes.txt"), {'n'});
                 },
                 false},
        TrapCase{"run_like_folder_open_to_others",
                 [](const TempDir& d) {
                     // The file inside has a name a run would use; only the mode 0755 sets this
                     // folder apart from the removable one in StaleRunFolder.
                     makeFolder(d.file(".out.pdf.voralix-abc123"), 0755);
                     vrxtest::write_file(d.file(".out.pdf.voralix-abc123/merged.tif"), {'t'});
                 },
                 false},
        TrapCase{"run_like_folder_holding_a_link",
                 [](const TempDir& d) {
                     makeFolder(d.file(".out.pdf.voralix-abc123"), 0700);
                     // The entry has a fitting name but is a symbolic link, not a regular file.
                     symlink("../victim.txt", d.file(".out.pdf.voralix-abc123/out.pdf").c_str());
                 },
                 false}),
    [](const ::testing::TestParamInfo<TrapCase>& info) { return info.param.name; });

// Folders of runs that were killed are removed by the next run into the
// same folder; the folder of a run still alive is not.
struct StaleCase {
    const char* name;
    std::vector<std::string> files;
    // When true, the test holds a lock on the folder during the conversion.
    bool heldByALivingRun;
    bool removed;
};

class StaleRunFolder : public ::testing::TestWithParam<StaleCase> {};

TEST_P(StaleRunFolder, IsRemovedOnlyWhenItsRunIsGone)
{
    TempDir dir;
    writePages(dir.file("in.tif"), {30});
    // Named for another PDF than the one converted here: the sweep goes by the form of the name,
    // not by its own output. The mode 0700 below is part of what makes it removable.
    const std::string stale = dir.file(".other.pdf.voralix-Ab12Cd");
    ASSERT_EQ(makeFolder(stale, 0700), 0);
    for (const std::string& name : GetParam().files)
        vrxtest::write_file(std::string(stale).append("/").append(name), {'x'});
    int lock = -1;
    if (GetParam().heldByALivingRun) {
        lock = open(stale.c_str(), O_RDONLY | O_DIRECTORY);
        // A flock lock belongs to the open description, not to the process. The run opens the
        // folder for itself, so it meets this lock as it would that of another process.
        ASSERT_EQ(flock(lock, LOCK_EX), 0);
    }
    const auto before = snapshot(dir.path());

    const Outcome outcome = voralix::convert(request({dir.file("in.tif")}, dir.file("out.pdf")));
    ASSERT_EQ(outcome.status, Status::Converted) << outcome.reason;
    // Kept until the run is over; closing the descriptor releases the lock.
    if (lock >= 0)
        close(lock);
    std::map<std::string, std::string> expected = before;
    // Takes the new PDF as it is, so the comparison at the end is only about the other entries.
    expected.emplace("out.pdf", snapshot(dir.path())["out.pdf"]);
    if (GetParam().removed) {
        // 25 is the length of the stale folder's name, so this drops the folder and whatever lies
        // under it. erase returns the next entry, which keeps the iterator valid.
        for (auto it = expected.begin(); it != expected.end();)
            it = it->first.compare(0, 25, ".other.pdf.voralix-Ab12Cd") == 0 ? expected.erase(it) : std::next(it);
    }
    EXPECT_EQ(snapshot(dir.path()), expected);
}

// The last case has the same files as "killed_while_writing". Only the lock differs, so the lock
// alone decides. An empty folder is removed too.
INSTANTIATE_TEST_SUITE_P(Runs, StaleRunFolder,
                         ::testing::Values(StaleCase{"killed_while_merging", {"merged.tif"}, false, true},
                                           StaleCase{"killed_while_writing", {"merged.tif", "out.pdf.Qw3rTy"}, false,
                                                     true},
                                           StaleCase{"killed_before_replacing", {"out.pdf"}, false, true},
                                           StaleCase{"killed_with_nothing_written", {}, false, true},
                                           StaleCase{"still_running", {"merged.tif", "out.pdf.Qw3rTy"}, true, false}),
                         [](const ::testing::TestParamInfo<StaleCase>& info) { return info.param.name; });

// Inputs that are not regular files are refused before anything opens them;
// opening a FIFO would wait for a writer for ever.
struct IrregularCase {
    const char* name;
    // Makes the entry in the folder, unless the case is about one that exists elsewhere or not at
    // all.
    std::function<std::string(const TempDir&)> make;  // returns the input path
    const char* why;
};

void PrintTo(const IrregularCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each kind of input is tried with and without keepGoing, which changes the outcome but not the
// reason given.
class IrregularInput : public ::testing::TestWithParam<std::tuple<IrregularCase, bool>> {};

TEST_P(IrregularInput, IsRefusedUnopened)
{
    const IrregularCase& c = std::get<0>(GetParam());
    const bool keepGoing = std::get<1>(GetParam());
    TempDir dir;
    writePages(dir.file("good.tif"), {30});
    // An earlier PDF: replaced when the run goes on, left alone when it fails.
    vrxtest::write_file(dir.file("out.pdf"), {'o', 'l', 'd'});
    const std::string odd = c.make(dir);
    const auto before = snapshot(dir.path());

    // The good file comes first, so there is something to convert when the odd one is left out.
    const Outcome outcome = voralix::convert(request({dir.file("good.tif"), odd}, dir.file("out.pdf"), keepGoing));
    // An ASSERT, because the next lines index the first element.
    ASSERT_EQ(outcome.leftOut.size(), 1u) << outcome.reason;
    EXPECT_EQ(outcome.leftOut[0].input, odd);
    EXPECT_EQ(outcome.leftOut[0].reason, odd + c.why);
    if (keepGoing) {
        EXPECT_EQ(outcome.status, Status::ConvertedWithOmissions);
        EXPECT_EQ(pageWidths(dir.file("out.pdf")), (std::vector<int>{30}));
        expectOnlyAdded(before, dir.path(), {"out.pdf"});
    } else {
        EXPECT_EQ(outcome.status, Status::Failed);
        EXPECT_EQ(outcome.reason, odd + c.why);
        // The good input alone gives no PDF here, and "old" is still in place.
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

// Leaves a socket file behind: bind creates the entry, and it stays after the descriptor is
// closed. The path has to fit in sun_path. A longer one would be cut, the entry would be missing
// at the returned path, and the test would fail on the reason.
std::string makeSocket(const std::string& path)
{
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    (void)std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    (void)bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    close(fd);
    return path;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, IrregularInput,
    ::testing::Combine(
        ::testing::Values(
            IrregularCase{"fifo",
                          [](const TempDir& d) {
                              // Nobody writes to this FIFO, so a run that opened it for reading in
                              // the usual way would hang and not just fail.
                              mkfifo(d.file("pipe.tif").c_str(), 0644);
                              return d.file("pipe.tif");
                          },
                          " is not a regular file"},
            IrregularCase{"folder",
                          [](const TempDir& d) {
                              mkdir(d.file("folder.tif").c_str(), 0755);
                              return d.file("folder.tif");
                          },
                          " is not a regular file"},
            IrregularCase{"socket", [](const TempDir& d) { return makeSocket(d.file("s.tif")); },
                          " is not a regular file"},
            IrregularCase{"device", [](const TempDir&) { return std::string("/dev/null"); },
                          " is not a regular file"},
            IrregularCase{"link_to_a_fifo",
                          [](const TempDir& d) {
                              mkfifo(d.file("pipe").c_str(), 0644);
                              // The kind is judged by what the link points to, while the message
                              // names the link as listed.
                              symlink("pipe", d.file("link.tif").c_str());
                              return d.file("link.tif");
                          },
                          " is not a regular file"},
            IrregularCase{"missing", [](const TempDir& d) { return d.file("none.tif"); },
                          " cannot be opened: No such file or directory"}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<IrregularCase, bool>>& info) {
        // The suffix keeps the two variants of a kind apart, as gtest needs distinct names.
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_keep_going" : "");
    });

// Inputs the engine or the merge cannot take: with keepGoing they are left
// out and the PDF holds every other input's pages in list order; without
// it no PDF is written and every failing input is named.
class KeepGoing : public ::testing::TestWithParam<bool> {};

TEST_P(KeepGoing, LeavesOutOrNamesEveryInputThatFails)
{
    const bool keepGoing = GetParam();
    TempDir dir;
    writePages(dir.file("a.tif"), {30, 31});
    // A valid TIFF file whose image has 3 bits per sample, which the engine refuses.
    vrxtest::write_tiff(dir.file("b.tif"), refusedPage(40));
    writePages(dir.file("c.tif"), {50});
    // Not a TIFF at all: it fails when it is opened, so its reason has no page number.
    vrxtest::write_file(dir.file("d.tif"), {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'});
    // The first page is fine, but the second fails and takes the whole file with it: width 60 is
    // missing from the PDF as well.
    vrxtest::write_tiff(dir.file("e.tif"), {page(60), refusedPage(61)});
    writePages(dir.file("f.tif"), {70});
    vrxtest::write_file(dir.file("out.pdf"), {'o', 'l', 'd'});
    const auto before = snapshot(dir.path());

    const std::vector<std::string> inputs = {dir.file("a.tif"), dir.file("b.tif"), dir.file("c.tif"),
                                             dir.file("d.tif"), dir.file("e.tif"), dir.file("f.tif")};
    const Outcome outcome = voralix::convert(request(inputs, dir.file("out.pdf"), keepGoing));

    const std::vector<std::pair<std::string, std::string>> expected = {
        {dir.file("b.tif"), dir.file("b.tif") + ", page 1: this kind of image is not supported (3 bits per sample)"},
        {dir.file("d.tif"), dir.file("d.tif") + ": this is not a TIFF file that can be read"},
        {dir.file("e.tif"), dir.file("e.tif") + ", page 2: this kind of image is not supported (3 bits per sample)"},
    };
    std::vector<std::pair<std::string, std::string>> leftOut;
    for (const voralix::LeftOut& l : outcome.leftOut)
        leftOut.emplace_back(l.input, l.reason);
    // The same in both modes: without keepGoing the run still looks at the later inputs after
    // b.tif has failed, so all three are reported together, in list order.
    EXPECT_EQ(leftOut, expected) << joined(outcome.details);
    if (keepGoing) {
        ASSERT_EQ(outcome.status, Status::ConvertedWithOmissions) << outcome.reason;
        // Two pages of a.tif and one each of c.tif and f.tif.
        EXPECT_EQ(outcome.pages, 4u);
        EXPECT_EQ(pageWidths(dir.file("out.pdf")), (std::vector<int>{30, 31, 50, 70}));
        std::string report;
        EXPECT_EQ(vrxtest::qpdf_check(dir.file("out.pdf"), &report), 0) << report;
        expectOnlyAdded(before, dir.path(), {"out.pdf"});
    } else {
        EXPECT_EQ(outcome.status, Status::Failed);
        // The overall reason is the individual reasons, one per line.
        EXPECT_EQ(outcome.reason, expected[0].second + "\n" + expected[1].second + "\n" + expected[2].second);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
    // The person reads about their files, never about the run's own.
    for (const std::string& text : outcome.details) {
        EXPECT_EQ(text.find(".voralix-"), std::string::npos) << text;
        EXPECT_EQ(text.find("/proc/self/fd"), std::string::npos) << text;
        EXPECT_EQ(text.find("merged file"), std::string::npos) << text;
    }
    // The library's own message is kept, but with the input's name and page in it.
    EXPECT_NE(joined(outcome.details).find("No support for " + dir.file("b.tif") + ", page 1 with 3 bits per sample"),
              std::string::npos)
        << joined(outcome.details);
}

INSTANTIATE_TEST_SUITE_P(Lists, KeepGoing, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "keep_going" : "stop_at_failure";
                         });

// The merge stops within a file whose second page cannot be read; the pages
// of it merged before cannot stay, so the whole file is left out.
class PartlyMerged : public ::testing::TestWithParam<bool> {};

TEST_P(PartlyMerged, InputIsLeftOutWhole)
{
    NamedMergedFile kind(GetParam());
    TempDir dir;
    writePages(dir.file("a.tif"), {30});
    // LZW data, so the strip has to be decoded to be read, and it can fail while the rest of the
    // file is sound.
    vrxtest::TiffPage broken = page(41, 8, COMPRESSION_LZW, 30);
    broken.rows_per_strip = 10;
    vrxtest::write_tiff(dir.file("b.tif"), {page(40), broken, page(42)});
    // Pages are counted from 0 here, so 1 is the broken page of width 41. The message to the
    // person counts from 1 and says page 2.
    breakFirstStrip(dir.file("b.tif"), 1);
    writePages(dir.file("c.tif"), {50});
    const auto before = snapshot(dir.path());

    Recorder progress;
    const Outcome outcome = voralix::convert(
        request({dir.file("a.tif"), dir.file("b.tif"), dir.file("c.tif")}, dir.file("out.pdf"), true), &progress);
    ASSERT_EQ(outcome.status, Status::ConvertedWithOmissions) << outcome.reason << "\n" << joined(outcome.details);
    // Neither 40, which comes before the broken page, nor 42 after it is left.
    EXPECT_EQ(pageWidths(dir.file("out.pdf")), (std::vector<int>{30, 50}));
    ASSERT_EQ(outcome.leftOut.size(), 1u);
    EXPECT_EQ(outcome.leftOut[0].reason, dir.file("b.tif") + ", page 2: the image data is damaged");
    expectOnlyAdded(before, dir.path(), {"out.pdf"});
}

INSTANTIATE_TEST_SUITE_P(MergedFile, PartlyMerged, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return mergedFileKind(info.param); });

// Coded data that only fails when the conversion decodes it: the input is
// found through the page the engine names, and every message names the
// user's file and page, never the merged file.
class DamagedData : public ::testing::TestWithParam<bool> {};

TEST_P(DamagedData, IsNamedByTheUsersFileAndPage)
{
    // Messages have to be rewritten in both variants, since a named file and a nameless one would
    // appear in them differently.
    NamedMergedFile kind(GetParam());
    TempDir dir;
    writePages(dir.file("a.tif"), {30});
    vrxtest::write_tiff(dir.file("b.tif"), {page(40, 8, COMPRESSION_LZW, 30), page(41, 8, COMPRESSION_LZW, 30)});
    // Page index 1 again, the one of width 41. The damage shows only during the conversion, when
    // the pages of the three inputs already lie one after another in the merged file, so the page
    // has to be traced back to its input.
    damageFirstStrip(dir.file("b.tif"), 1);
    writePages(dir.file("c.tif"), {50});
    const auto before = snapshot(dir.path());

    const Outcome outcome = voralix::convert(
        request({dir.file("a.tif"), dir.file("b.tif"), dir.file("c.tif")}, dir.file("out.pdf"), true));
    ASSERT_EQ(outcome.status, Status::ConvertedWithOmissions) << outcome.reason << "\n" << joined(outcome.details);
    // The run is made again without the bad input: page 1 of b.tif is gone too, and c.tif still
    // follows a.tif.
    EXPECT_EQ(pageWidths(dir.file("out.pdf")), (std::vector<int>{30, 50}));
    ASSERT_EQ(outcome.leftOut.size(), 1u);
    EXPECT_EQ(outcome.leftOut[0].reason, dir.file("b.tif") + ", page 2: the image data is damaged");
    bool decoderNamed = false;
    for (const std::string& text : outcome.details) {
        EXPECT_EQ(text.find(".voralix-"), std::string::npos) << text;
        EXPECT_EQ(text.find("/proc/self/fd"), std::string::npos) << text;
        EXPECT_EQ(text.find("merged"), std::string::npos) << text;
        // The page text is passed through dir.file only to get the folder put in front of it. One
        // message with that text is enough, so the results are joined with "or".
        decoderNamed = decoderNamed || text.find(dir.file("b.tif, page 2")) != std::string::npos;
    }
    EXPECT_TRUE(decoderNamed) << "the libraries' words name the page:\n" << joined(outcome.details);
    expectOnlyAdded(before, dir.path(), {"out.pdf"});
}

INSTANTIATE_TEST_SUITE_P(MergedFile, DamagedData, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return mergedFileKind(info.param); });

TEST(KeepGoing, NoPdfWhenEveryInputFails)
{
    TempDir dir;
    vrxtest::write_tiff(dir.file("b.tif"), refusedPage(40));
    const auto before = snapshot(dir.path());
    const Outcome outcome = voralix::convert(request({dir.file("b.tif")}, dir.file("out.pdf"), true));
    // keepGoing does not turn this into ConvertedWithOmissions: with no input left there is
    // nothing to write.
    EXPECT_EQ(outcome.status, Status::Failed);
    ASSERT_EQ(outcome.leftOut.size(), 1u);
    // With a single failure the overall reason is that failure's own text.
    EXPECT_EQ(outcome.reason, outcome.leftOut[0].reason);
    EXPECT_EQ(snapshot(dir.path()), before);
}

// A stop at any report ends the run: no PDF, no temporary file, an earlier
// PDF unchanged, no report after the stop.
class Cancel : public ::testing::TestWithParam<std::tuple<std::size_t, bool>> {};

TEST_P(Cancel, LeavesNothingAndKeepsTheEarlierPdf)
{
    // Counts merge and write reports together.
    const std::size_t stopAt = std::get<0>(GetParam());
    NamedMergedFile kind(std::get<1>(GetParam()));
    TempDir dir;
    writePages(dir.file("a.tif"), {30, 31});
    writePages(dir.file("b.tif"), {40});
    // Must survive a stop at any of the reports, even the one before the last page is written.
    vrxtest::write_file(dir.file("out.pdf"), {'o', 'l', 'd'});
    const auto before = snapshot(dir.path());
    Recorder progress(stopAt);
    const Outcome outcome =
        voralix::convert(request({dir.file("a.tif"), dir.file("b.tif")}, dir.file("out.pdf")), &progress);
    EXPECT_EQ(outcome.status, Status::Cancelled);
    // Equality shows two things: the run got as far as the stop, and it made no report after it.
    EXPECT_EQ(progress.calls.size(), stopAt);
    EXPECT_EQ(snapshot(dir.path()), before);
}

// Calls: 1 before a.tif, 2 before its second page, 3 before b.tif, 4-6
// before each page written.
INSTANTIATE_TEST_SUITE_P(AtReport, Cancel,
                         ::testing::Combine(::testing::Values(1u, 2u, 3u, 4u, 6u), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, bool>>& info) {
                             // Both parameters are in the name, so a failure tells where the run
                             // stopped and how the merged file was kept.
                             return "report_" + std::to_string(std::get<0>(info.param)) + "_" +
                                    mergedFileKind(std::get<1>(info.param));
                         });

// Runs in several processes into one folder: each sweeps the folder for
// folders of killed runs while the others are making and using theirs, and
// none may take a living run's folder for a dead one.
TEST(Convert, RunsInOneFolderAtOnceDoNotDisturbEachOther)
{
    TempDir dir;
    writePages(dir.file("a.tif"), {30, 31});
    const auto before = snapshot(dir.path());
    // 32 conversions in all, each with a PDF name of its own. The runs share only the folder and
    // the input.
    const int processes = 4, runs = 8;
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The child counts its failures and prints them itself, since gtest results recorded
            // in a child do not reach the parent.
            int failures = 0;
            for (int r = 0; r < runs; ++r) {
                const std::string pdf = dir.file("out" + std::to_string(p) + "_" + std::to_string(r) + ".pdf");
                const Outcome outcome = voralix::convert(request({dir.file("a.tif")}, pdf));
                if (outcome.status != Status::Converted) {
                    (void)std::fprintf(stderr, "%s: %s\n", pdf.c_str(), outcome.reason.c_str());
                    ++failures;
                }
            }
            // Ends the child without running destructors, among them that of its copy of dir,
            // whose folder the others still use. At most 8 failures fit easily in an exit status.
            _exit(failures);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        // Waits for each child in turn, so no run is still at work when the folder is compared
        // below.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a run failed";
    }
    std::vector<std::string> written;
    for (int p = 0; p < processes; ++p) {
        for (int r = 0; r < runs; ++r)
            written.push_back("out" + std::to_string(p) + "_" + std::to_string(r) + ".pdf");
    }
    // The 32 PDFs and nothing else: a leftover run folder of any process would be found here.
    expectOnlyAdded(before, dir.path(), written);
}

// The merge keeps process-wide state: runs started from two threads take
// turns and both come out whole.
TEST(Convert, RunsFromTwoThreadsTakeTurns)
{
    TempDir dir;
    writePages(dir.file("a.tif"), {30, 31, 32});
    writePages(dir.file("b.tif"), {40, 41});
    // Each thread writes its own outcome, and the other thread's is read only after join.
    Outcome first, second;
    std::thread other(
        [&] { first = voralix::convert(request({dir.file("a.tif"), dir.file("b.tif")}, dir.file("1.pdf"))); });
    // Runs in the test's own thread while the other may be at work. The inputs are in the opposite
    // order, so pages mixed up between the runs would show in the widths.
    second = voralix::convert(request({dir.file("b.tif"), dir.file("a.tif")}, dir.file("2.pdf")));
    other.join();
    ASSERT_EQ(first.status, Status::Converted) << first.reason;
    ASSERT_EQ(second.status, Status::Converted) << second.reason;
    EXPECT_EQ(pageWidths(dir.file("1.pdf")), (std::vector<int>{30, 31, 32, 40, 41}));
    EXPECT_EQ(pageWidths(dir.file("2.pdf")), (std::vector<int>{40, 41, 30, 31, 32}));
}

// Global because libtiff's handler is a plain function and is given no pointer to a test's data.
std::vector<std::string> previousHandlerSaw;

void previousHandler(const char*, const char* format, va_list arguments)
{
    char text[512];
    (void)std::vsnprintf(text, sizeof text, format, arguments);
    // The text is kept formatted, without the module name; longer messages are cut at 511
    // characters.
    previousHandlerSaw.push_back(text);
}

// The run collects libtiff's messages and gives the process its handlers
// back afterwards.
TEST(Convert, CollectsLibraryMessagesAndRestoresTheHandlers)
{
    TempDir dir;
    vrxtest::write_file(dir.file("d.tif"), {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'});
    // Emptied first, so a repeated run of the test starts from nothing.
    previousHandlerSaw.clear();
    // Stands for a handler the program had set before the conversion. The one it replaces is kept
    // for the end.
    const TIFFErrorHandler before = TIFFSetErrorHandler(previousHandler);
    const Outcome outcome = voralix::convert(request({dir.file("d.tif")}, dir.file("out.pdf")));
    // Sent after the run, so it arrives only if the run has put previousHandler back.
    TIFFError("test", "%s", "after the run");
    // Done before the checks, so that later tests get the original handler whatever the result.
    TIFFSetErrorHandler(before);
    EXPECT_EQ(outcome.status, Status::Failed);
    EXPECT_FALSE(outcome.details.empty());
    // Exactly one message: those about d.tif went into the outcome's details and not to this
    // handler.
    EXPECT_EQ(previousHandlerSaw, (std::vector<std::string>{"after the run"}));
}

}  // namespace
