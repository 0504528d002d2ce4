// voralix-convert from outside: exit statuses, folder inputs, default names,
// odd file names, the output-is-an-input refusal, quiet and verbose runs,
// and the desktop opener.
#include <functional>
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <tiffio.h>

#include "case_name.h"
#include "pdf_check.h"
#include "program.h"
#include "tiff_patch.h"

namespace clitest {
namespace {

using Names = std::vector<std::string>;

// Gives each test a temporary folder of its own with helpers that make inputs there, then runs the
// converter as a separate process and judges it by exit status, standard error and the PDF it
// leaves. Page widths act as labels: a test writes pages of known widths and reads them back from
// the PDF's media boxes to see which pages arrived and in what order. The parameterised suites
// derive from this fixture, and their tables hold the names or the argument builders that go
// through the same helpers.
class ConvertProgram : public ::testing::Test {
public:
    // Forms a path without making the file: several cases use it to name an input that must be
    // missing. The name may include subfolders, which the test has to create before it writes into
    // them.
    std::string file(const std::string& name) const { return dir_.file(name); }
    // Writes one page for each width, so {25, 10} gives a two-page file, and returns the path so
    // that a call can stand inside an argument list. This and the other helpers are public because
    // the table's lambdas call them from outside the class.
    std::string pages(const std::string& name, const std::vector<unsigned>& widths) const
    {
        const std::string path = file(name);
        writePages(path, widths);
        return path;
    }
    // A TIFF file whose only strip lies far beyond its end.
    std::string broken(const std::string& name) const
    {
        // Starts from a good one-page file and changes just the strip offset, to a place just
        // under 2 GiB. The header and directory still read, so the failure comes at the image data
        // and not when the file is opened.
        const std::string path = pages(name, {20});
        vrxtest::patch_first_ifd_value(path, TIFFTAG_STRIPOFFSETS, 0x7FFFFF00u);
        return path;
    }
protected:
    // googletest builds a new fixture object for each test, so tests can reuse names such as a.tif
    // and o.pdf without meeting each other's files.
    vrxtest::TempDir dir_;
};

TEST_F(ConvertProgram, MergesTheInputsInOrderAndLeavesOnlyThePdf)
{
    // The three widths differ, so the list 30, 25, 10 shows both the order of the files and the
    // order of the pages within b.tif.
    const std::string a = pages("a.tif", {30});
    const std::string b = pages("b.tif", {25, 10});
    const std::string pdf = file("out.pdf");
    const vrxtest::ProcessResult r = runConvert({"-o", pdf, a, b});
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    EXPECT_EQ(vrxtest::qpdf_check(pdf), 0);
    EXPECT_EQ(pageWidths(pdf), (std::vector<unsigned>{30, 25, 10}));
    // The whole listing is compared in order, which relies on listFolder returning sorted names.
    // An extra file fails the test as surely as a missing one.
    EXPECT_EQ(listFolder(dir_.path()), (Names{"a.tif", "b.tif", "out.pdf"})) << "no temporary file is left";
    // The count is of pages, not files: two inputs give 3. The report belongs on standard error,
    // and standard output has to stay empty.
    EXPECT_NE(r.err.find("wrote " + pdf + ", 3 pages"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

// One command line and what must come of it. The status and the words are checked in every case,
// the PDF just in those whose builder fills in its path.
struct StatusCase {
    const char* why;
    // Builds the arguments in the test's folder; returns the PDF path the
    // run should or should not write ("" for none).
    std::function<Names(ConvertProgram&, std::string* pdf)> args;
    // The table uses 0 for a finished PDF, 1 for failure without one, 2 for bad usage and 3 for a
    // PDF written with some inputs left out.
    int status;
    // Has no effect when the builder leaves the path empty; such cases carry false as a filler.
    bool pdfWritten;
    // Searched for as a substring, so it must not be null. Successful cases need words too, such
    // as "wrote".
    const char* words;  // in standard error
};
CLITEST_PRINTS_AS_WHY(StatusCase)

class ExitStatus : public ConvertProgram, public ::testing::WithParamInterface<StatusCase> {};

// Builds the case's files and arguments, runs the program once, then checks status, message and
// PDF in that order. A wrong status ends the test at once, with the program's own report in the
// failure text.
TEST_P(ExitStatus, MatchesWhatHappened)
{
    const StatusCase& c = GetParam();
    std::string pdf;
    // The builder has to run here and not when the table is made, because the files it writes go
    // into this test's folder. A builder that doesn't touch the pointer leaves pdf empty.
    const Names args = c.args(*this, &pdf);
    const vrxtest::ProcessResult r = runConvert(args);
    ASSERT_TRUE(r.exited_with(c.status)) << c.why << ": " << r.describe();
    EXPECT_NE(r.err.find(c.words), std::string::npos) << c.why << ": " << r.err;
    // An empty path means that existence proves nothing. When the output is also an input, for
    // example, the file is there before the run and must still be there after it.
    if (!pdf.empty()) {
        EXPECT_EQ(vrxtest::file_exists(pdf), c.pdfWritten) << c.why;
        if (c.pdfWritten) {
            EXPECT_EQ(vrxtest::qpdf_check(pdf), 0);
        }
    }
    // Tied to the status and not to a field of the table, so a new case with status 2 gets the
    // usage check without asking for it.
    if (c.status == 2) {
        EXPECT_NE(r.err.find("usage: voralix-convert"), std::string::npos) << r.err;
    }
}

// To add a case, give the builder, the status, whether a PDF must exist and words from the
// message. Set *pdf whenever the run's output should be tested for existence.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExitStatus,
    ::testing::Values(
        StatusCase{"converted",
                   [](ConvertProgram& t, std::string* pdf) {
                       *pdf = t.file("o.pdf");
                       return Names{"-o", *pdf, t.pages("a.tif", {20})};
                   },
                   0, true, "wrote"},
        StatusCase{"missing input fails without a PDF",
                   [](ConvertProgram& t, std::string* pdf) {
                       *pdf = t.file("o.pdf");
                       // The good page comes first, so the case also shows that an input which
                       // could be converted doesn't leave a partial PDF behind when a later one is
                       // missing.
                       return Names{"-o", *pdf, t.pages("a.tif", {20}), t.file("not there.tif")};
                   },
                   1, false, "not there.tif"},
        StatusCase{"broken input fails without a PDF",
                   [](ConvertProgram& t, std::string* pdf) {
                       *pdf = t.file("o.pdf");
                       // Unlike the missing file, this one opens and has a readable directory; the
                       // failure comes later, and there must still be no PDF.
                       return Names{"-o", *pdf, t.pages("a.tif", {20}), t.broken("bad.tif")};
                   },
                   1, false, "bad.tif"},
        StatusCase{"keep going leaves the broken input out",
                   [](ConvertProgram& t, std::string* pdf) {
                       *pdf = t.file("o.pdf");
                       // The same inputs as the case above. The option alone turns status 1
                       // without a PDF into status 3 with one.
                       return Names{"--keep-going", "-o", *pdf, t.pages("a.tif", {20}), t.broken("bad.tif")};
                   },
                   3, true, "left out "},
        StatusCase{"keep going with nothing left fails",
                   [](ConvertProgram& t, std::string* pdf) {
                       *pdf = t.file("o.pdf");
                       // The sole input is missing, so no page remains. That is status 1 and not
                       // 3, since 3 goes with a PDF that was written.
                       return Names{"--keep-going", "-o", *pdf, t.file("none.tif")};
                   },
                   1, false, "none.tif"},
        StatusCase{"unwritable output",
                   [](ConvertProgram& t, std::string*) {
                       // The input is good and the folders are never made, so the output path
                       // alone can cause the failure.
                       return Names{"-o", t.file("no/such/folder/o.pdf"), t.pages("a.tif", {20})};
                   },
                   1, false, "no/such/folder/o.pdf"},
        StatusCase{"folder without TIFF files",
                   [](ConvertProgram& t, std::string* pdf) {
                       // The folder has to exist, otherwise the run would fail for a missing input
                       // and give a different message.
                       mkdir(t.file("empty").c_str(), 0755);
                       *pdf = t.file("o.pdf");
                       return Names{"-o", *pdf, t.file("empty")};
                   },
                   1, false, "holds no .tif or .tiff file"},
        StatusCase{"output that is an input", [](ConvertProgram& t, std::string*) {
                       // The path isn't handed back through the pointer: a.tif exists before the
                       // run, so a check that nothing was written would fail on it.
                       const std::string a = t.pages("a.tif", {20});
                       return Names{"-o", a, a};
                   },
                   1, false, "the output would overwrite input"},
        StatusCase{"unknown option", [](ConvertProgram& t, std::string*) { return Names{"--bogus", t.pages("a.tif", {20})}; },
                   2, false, "unknown option --bogus"},
        StatusCase{"missing value", [](ConvertProgram& t, std::string*) { return Names{t.pages("a.tif", {20}), "-o"}; }, 2,
                   false, "needs a value"},
        StatusCase{"no input", [](ConvertProgram&, std::string*) { return Names{}; }, 2, false, "no INPUT"},
        StatusCase{"bad thread count", [](ConvertProgram& t, std::string*) { return Names{"--threads", "0", t.pages("a.tif", {20})}; },
                   2, false, "--threads"}),
    CaseName());

// Puts two bad inputs between two good ones, so that the pages after the gap are checked as well:
// 20 from a.tif, then 21 and 22 from b.tif.
TEST_F(ConvertProgram, KeepGoingNamesTheLeftOutInputsAndKeepsTheRestInOrder)
{
    const std::string pdf = file("o.pdf");
    const vrxtest::ProcessResult r = runConvert(
        {"--keep-going", "-o", pdf, pages("a.tif", {20}), broken("bad.tif"), file("gone.tif"), pages("b.tif", {21, 22})});
    ASSERT_TRUE(r.exited_with(3)) << r.describe();
    EXPECT_EQ(pageWidths(pdf), (std::vector<unsigned>{20, 21, 22}));
    EXPECT_NE(r.err.find("left out " + file("bad.tif")), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("left out " + file("gone.tif")), std::string::npos) << r.err;
    // This negative check depends on the wording that the two checks above prove. If the message
    // changes, change all three, or this one will pass without testing anything.
    EXPECT_EQ(r.err.find("left out " + file("a.tif")), std::string::npos) << r.err;
}

// Each left-out input is told by what is wrong with it and its page, even
// when its name holds the words of other problems.
TEST_F(ConvertProgram, LeftOutInputsAreToldByTheirProblemNotByTheirNames)
{
    const std::string pdf = file("o.pdf");
    // The name contains phrases that sound like other errors, while the actual damage is the strip
    // offset. A program that searched its message text for such phrases would report the wrong
    // problem.
    const std::string misleading = broken("No support for Bad scans, Not a TIFF.tif");
    const std::string text = file("notes.tif");
    // Eight bytes are as long as a classic TIFF header, but they don't begin with the II or MM
    // byte-order mark.
    vrxtest::write_file(text, {'n', 'o', 't', 'e', 's', '.', '.', '.'});
    const vrxtest::ProcessResult r =
        runConvert({"--keep-going", "-o", pdf, pages("a.tif", {20}), misleading, text});
    ASSERT_TRUE(r.exited_with(3)) << r.describe();
    // Matches from the program name to the line end, so extra text would fail. The page number
    // appears here because the directory could be read; the text file below has no page to name.
    EXPECT_NE(r.err.find("voralix-convert: left out " + misleading + ", page 1: the image data is damaged\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("voralix-convert: left out " + text + ": this is not a TIFF file that can be read\n"),
              std::string::npos)
        << r.err;
}

TEST_F(ConvertProgram, OutputThatIsAnInputLeavesTheInputAsItWas)
{
    // Also through a second name of the same file.
    const std::string a = pages("a.tif", {20, 21});
    // A hard link is a second path to the same inode. Comparing path strings would not notice that
    // this output is the input.
    ASSERT_EQ(link(a.c_str(), file("same.tif").c_str()), 0);
    const std::vector<uint8_t> before = vrxtest::read_file(a);
    // The first run uses one path for both roles. The second writes to the link while the matching
    // file is the second input, so a check of the first input alone would not be enough.
    for (const Names& args : {Names{"-o", a, a}, Names{"-o", file("same.tif"), pages("b.tif", {30}), a}}) {
        const vrxtest::ProcessResult r = runConvert(args);
        EXPECT_TRUE(r.exited_with(1)) << r.describe();
        EXPECT_NE(r.err.find("the output would overwrite input"), std::string::npos) << r.err;
        // A refusal that came after the output had been opened for writing would show here as
        // changed or missing bytes.
        EXPECT_EQ(vrxtest::read_file(a), before);
    }
}

TEST_F(ConvertProgram, FolderInputsInNaturalOrderAndDefaultName)
{
    // A folder's files before its subfolders, digits compared as numbers,
    // letter case ignored; other files ignored.
    mkdir(file("scans").c_str(), 0755);
    // mkdir makes one level at a time, so the parent has to come first.
    mkdir(file("scans/sub").c_str(), 0755);
    pages("scans/page_10.tif", {40});
    // Page_2 tests two rules at once. Plain byte order would put it first, because P sorts before
    // p, giving 32, 31, 40. Ignoring case but comparing digits as characters would give 31, 40,
    // 32. The expected order is 31, 32, 40.
    pages("scans/Page_2.TIF", {32});
    pages("scans/page_1.tiff", {31});
    pages("scans/sub/a.tif", {50});
    // The content is a real TIFF page, so it can be left out just for its name. If it were taken,
    // width 99 would show up in the PDF.
    pages("scans/notes.txt", {99});
    pages("z.tif", {60});
    const vrxtest::ProcessResult r = runConvert({file("scans"), file("z.tif")});
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    // Without -o the name comes from the first file after sorting, page_1.tiff, and the PDF goes
    // beside that file, not beside the folder that was given.
    const std::string pdf = file("scans/page_1.pdf");
    ASSERT_TRUE(vrxtest::file_exists(pdf)) << r.err;
    EXPECT_EQ(pageWidths(pdf), (std::vector<unsigned>{31, 32, 40, 50, 60}));
}

TEST_F(ConvertProgram, DefaultNameBesideTheFirstFile)
{
    mkdir(file("in").c_str(), 0755);
    // The dots in the date test that just the last extension is replaced. Cutting at the first dot
    // would give 2024.pdf for this scan and for the next day's too.
    const std::string first = pages("in/2024.03.15 invoice.tif", {20});
    const vrxtest::ProcessResult r = runConvert({first, pages("other.tif", {21})});
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    EXPECT_EQ(pageWidths(file("in/2024.03.15 invoice.pdf")), (std::vector<unsigned>{20, 21}));

    // The next day's scan gets a PDF of its own instead of replacing it.
    const vrxtest::ProcessResult next = runConvert({pages("in/2024.03.16 invoice.tif", {24})});
    ASSERT_TRUE(next.exited_with(0)) << next.describe();
    EXPECT_EQ(pageWidths(file("in/2024.03.16 invoice.pdf")), (std::vector<unsigned>{24}));
    // Read again after the second run, to show that the first PDF still holds its own two pages.
    EXPECT_EQ(pageWidths(file("in/2024.03.15 invoice.pdf")), (std::vector<unsigned>{20, 21}));

    // A bare file name: the working folder.
    pages("bare.tif", {22});
    Invocation inv{{"bare.tif"}};
    // The argument has no folder part, so the run must start where bare.tif lies, and the PDF is
    // expected there as well.
    inv.folder = dir_.path();
    const vrxtest::ProcessResult bare = runConvert(inv);
    ASSERT_TRUE(bare.exited_with(0)) << bare.describe();
    EXPECT_EQ(pageWidths(file("bare.pdf")), (std::vector<unsigned>{22}));
}

// An input name and an output name, both relative to the folder the program runs in. Two suites
// share the type: one varies both names, the other mainly the PDF's.
struct NameCase {
    const char* why;
    std::string input;
    std::string pdf;
};
CLITEST_PRINTS_AS_WHY(NameCase)

class OddNames : public ConvertProgram, public ::testing::WithParamInterface<NameCase> {};

// Converts a two-page file under the given names, then checks the pages and the exact folder
// listing, so a name that was altered, split or run by a shell is noticed.
TEST_P(OddNames, AreTakenAsTheyAre)
{
    const NameCase& c = GetParam();
    pages(c.input, {20, 23});
    // Relative names from the test's folder, so that a leading "-" stays
    // at the start of the argument.
    Invocation inv{{"-o", c.pdf, "--", c.input}};
    // The relative names need this folder. After "--" the input is taken as a file even if it
    // looks like an option, and -o takes the next argument as its value even when that starts with
    // a dash.
    inv.folder = dir_.path();
    const vrxtest::ProcessResult r = runConvert(inv);
    ASSERT_TRUE(r.exited_with(0)) << c.why << ": " << r.describe();
    EXPECT_EQ(pageWidths(file(c.pdf)), (std::vector<unsigned>{20, 23})) << c.why;
    Names expected = {c.input, c.pdf};
    // Either name can sort first: the PDF whose name starts with a double quote comes before
    // "it's", while "my scan 1.tif" comes before "my scan.pdf".
    std::sort(expected.begin(), expected.end());
    // Had a shell expanded the name with the touch command, a file called pwned would appear here
    // as a third entry.
    EXPECT_EQ(listFolder(dir_.path()), expected);
}

// A \x escape swallows every hex digit that follows it. In a new name, the character after an
// escape must not be 0-9 or a-f, or the string has to be split there.
INSTANTIATE_TEST_SUITE_P(
    Names, OddNames,
    ::testing::Values(NameCase{"spaces", "my scan 1.tif", "my scan.pdf"},
                      NameCase{"quotes", "it's \"quoted\".tif", "\"out\" 'x'.pdf"},
                      NameCase{"shell syntax", "$(touch pwned) `id`; ls |.tif", "$HOME & *.pdf"},
                      NameCase{"leading dash", "-rf.tif", "-o.pdf"},
                      NameCase{"UTF-8", "\xc3\xa9t\xc3\xa9 \xe2\x82\xac.tif", "r\xc3\xa9sum\xc3\xa9.pdf"},
                      NameCase{"bytes that are not UTF-8", "caf\xe9\xff.tif", "\x80\xfe.pdf"},
                      NameCase{"newline and tab", "two\nlines\t.tif", "out\n.pdf"},
                      NameCase{"name looks like an option value", "--keep-going", "--output=x.pdf"}),
    CaseName());

TEST_F(ConvertProgram, SkipExistingLeavesThePdfUntouched)
{
    const std::string pdf = file("o.pdf");
    // Four bytes that are no PDF: the option goes by the file's existence, not its content, and
    // any write to it would show.
    vrxtest::write_file(pdf, {'k', 'e', 'e', 'p'});
    const vrxtest::ProcessResult r = runConvert({"--skip-existing", "-o", pdf, pages("a.tif", {20})});
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    EXPECT_EQ(vrxtest::read_file(pdf), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_NE(r.err.find("exists already"), std::string::npos) << r.err;

    // The same command with the PDF gone must convert as usual, so the option can't simply be
    // skipping every run. The input from the first run is used again.
    std::remove(pdf.c_str());
    const vrxtest::ProcessResult fresh = runConvert({"--skip-existing", "-o", pdf, file("a.tif")});
    ASSERT_TRUE(fresh.exited_with(0)) << fresh.describe();
    EXPECT_EQ(pageWidths(pdf), (std::vector<unsigned>{20}));
}

TEST_F(ConvertProgram, ThreadCountDoesNotChangeTheBytes)
{
    // Six pages give three threads work to share, while eight threads are more than there are
    // pages.
    const std::string a = pages("a.tif", {40, 41, 42, 43, 44, 45});
    std::vector<std::vector<uint8_t>> outputs;
    for (const char* threads : {"1", "3", "8"}) {
        const std::string pdf = file(std::string("t") + threads + ".pdf");
        const vrxtest::ProcessResult r = runConvert({"--threads", threads, "-o", pdf, a});
        ASSERT_TRUE(r.exited_with(0)) << r.describe();
        outputs.push_back(vrxtest::read_file(pdf));
    }
    // The single-thread run is the reference for the other two. A failed run ends the test inside
    // the loop, so all three entries exist here.
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
    // Needed because empty files would also compare equal.
    EXPECT_FALSE(outputs[0].empty());
}

TEST_F(ConvertProgram, QuietSaysNothingOnSuccessButStillNamesFailures)
{
    const vrxtest::ProcessResult ok = runConvert({"-q", "-o", file("o.pdf"), pages("a.tif", {20})});
    ASSERT_TRUE(ok.exited_with(0)) << ok.describe();
    EXPECT_EQ(ok.err, "");
    // The same option with a missing input: -q may silence the report of success but not the
    // reason for status 1.
    const vrxtest::ProcessResult bad = runConvert({"-q", "-o", file("p.pdf"), file("missing.tif")});
    EXPECT_TRUE(bad.exited_with(1)) << bad.describe();
    EXPECT_NE(bad.err.find("missing.tif"), std::string::npos);
}

TEST_F(ConvertProgram, VerboseShowsTheLibrarysWarnings)
{
    const std::string a = pages("a.tif", {20});
    // The tag number becomes the text to look for in the messages. The file still converts, since
    // both runs below must end with 0.
    renameTag(a, TIFFTAG_DATETIME, 65000);
    // Run without -v first, to show that the warning is held back by default and that the option
    // is what brings it out.
    const vrxtest::ProcessResult plain = runConvert({"-o", file("o.pdf"), a});
    ASSERT_TRUE(plain.exited_with(0)) << plain.describe();
    EXPECT_EQ(plain.err.find("65000"), std::string::npos) << plain.err;
    const vrxtest::ProcessResult verbose = runConvert({"-v", "-o", file("p.pdf"), a});
    ASSERT_TRUE(verbose.exited_with(0)) << verbose.describe();
    EXPECT_NE(verbose.err.find("65000"), std::string::npos) << verbose.err;
}

// Needs no files and so no fixture. The suite has its own name because googletest doesn't let TEST
// and TEST_F share one.
TEST(ConvertProgramInfo, VersionAndHelp)
{
    const vrxtest::ProcessResult v = runConvert({"--version"});
    ASSERT_TRUE(v.exited_with(0)) << v.describe();
    // rfind with position 0 tests for a prefix. The program's version is fixed in this text and
    // must change with it, while the libtiff version that follows is left open.
    EXPECT_EQ(v.out.rfind("voralix-convert (VORALIX) 1.21\nLIBTIFF, Version ", 0), 0u) << v.out;
    // Help wins over the bad option after it: --bogus alone ends with status 2, but here the
    // status is 0 and standard error stays empty.
    const vrxtest::ProcessResult h = runConvert({"--help", "--bogus"});
    ASSERT_TRUE(h.exited_with(0)) << h.describe();
    EXPECT_NE(h.out.find("--keep-going"), std::string::npos);
    EXPECT_NE(h.out.find("Exit status"), std::string::npos);
    EXPECT_EQ(h.err, "");
}

// The desktop opener sees the PDF's path as one argument however it is
// named, and nothing in the name is run.
class OpenAfterwards : public ConvertProgram, public ::testing::WithParamInterface<NameCase> {};

// Puts a small script named xdg-open first on the PATH, lets the program open its PDF with it, and
// reads back the arguments that the script recorded.
TEST_P(OpenAfterwards, PassesThePathAsOneArgument)
{
    const NameCase& c = GetParam();
    // The script and its record are kept apart from the work folder, so the listing at the end can
    // expect exactly the input and the PDF.
    mkdir(file("bin").c_str(), 0755);
    const std::string opener = file("bin/xdg-open");
    const std::string record = file("bin/record");
    {
        // Writes its argument count and arguments, one per line.
        std::FILE* f = std::fopen(opener.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // fprintf turns %% into %, so the script contains printf '%s\n'. The first write replaces
        // the record with the argument count, and the loop then appends each argument.
        std::fprintf(f, "#!/bin/sh\nprintf '%%s\\n' \"$#\" > \"$VRX_RECORD\"\nfor a in \"$@\"; do printf '%%s\\n' \"$a\" >> "
                        "\"$VRX_RECORD\"; done\n");
        std::fclose(f);
        // Without the execute bit the script could not be started as a command.
        chmod(opener.c_str(), 0755);
    }
    mkdir(file("work").c_str(), 0755);
    pages("work/" + c.input, {20});
    Invocation inv{{"--open", "-o", c.pdf, "--", c.input}};
    inv.folder = file("work");
    // The script's folder comes first so that it hides an installed xdg-open. The script learns
    // from VRX_RECORD where to write.
    inv.environment = {{"PATH", file("bin") + ":/usr/bin:/bin"}, {"VRX_RECORD", record}};
    const vrxtest::ProcessResult r = runConvert(inv);
    ASSERT_TRUE(r.exited_with(0)) << c.why << ": " << r.describe();
    const std::vector<uint8_t> bytes = vrxtest::read_file(record);
    const std::string text(bytes.begin(), bytes.end());
    ASSERT_EQ(text.substr(0, 2), "1\n") << "one argument: " << text;
    // Drops the count line and the final newline. For a record of "1\n./a.pdf\n", 10 characters
    // long, this takes 7 from position 2 and leaves "./a.pdf".
    std::string opened = text.substr(2, text.size() - 3);
    ASSERT_FALSE(opened.empty());
    EXPECT_NE(opened[0], '-') << "a leading dash would make the opener read an option: " << opened;
    // A relative path counts from the program's working folder, which is not the folder this test
    // process runs in.
    if (opened[0] != '/')
        opened = file("work") + "/" + opened;
    struct stat got{}, want{};
    ASSERT_EQ(stat(opened.c_str(), &got), 0) << opened;
    ASSERT_EQ(stat(file("work/" + c.pdf).c_str(), &want), 0);
    // Comparing inodes accepts any spelling of the path, relative or absolute, as long as it leads
    // to the PDF.
    EXPECT_EQ(got.st_ino, want.st_ino) << opened;
    Names expected = {c.input, c.pdf};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listFolder(file("work")), expected) << "nothing in the name ran";
}

// The input name stays the same, so a failure points to the PDF's name, the part that reaches the
// opener.
INSTANTIATE_TEST_SUITE_P(Names, OpenAfterwards,
                         ::testing::Values(NameCase{"plain", "a.tif", "a.pdf"},
                                           NameCase{"spaces and quotes", "a.tif", "my \"odd\" 'doc'.pdf"},
                                           NameCase{"command substitution", "a.tif", "$(touch pwned).pdf"},
                                           NameCase{"backquote and semicolon", "a.tif", "`touch pwned`; x.pdf"},
                                           NameCase{"leading dash", "a.tif", "--help.pdf"}),
                         CaseName());

}  // namespace
}  // namespace clitest
