// Document properties and dates from outside: --title and its kin on the
// command line and on batch lines, read back by poppler's pdfinfo from the
// information dictionary and from the XMP metadata stream; --date and
// SOURCE_DATE_EPOCH, and the same bytes from repeated runs.
#include <map>

#include <unistd.h>

#include <gtest/gtest.h>

#include "case_name.h"
#include "pdf_check.h"
#include "pdf_metadata.h"
#include "pdfa_check.h"
#include "pdf_text.h"
#include "process.h"
#include "program.h"
#include "patterns.h"
#include "tiff_fixture.h"

namespace clitest {
namespace {

using Fields = std::map<std::string, std::string>;

// Converts a small tagged TIFF page under different property and date settings and reads the
// results back from the finished PDF. The fixture's tagged() writes the input, run() starts the
// program in the test's folder with a controlled SOURCE_DATE_EPOCH, and the helpers here fetch
// single values or compare a set of them. Since the program runs in that folder, arguments and
// batch lines may use bare names, while the checks use full paths. The last test applies the same
// fixture to archival output and compares it with a PDF made without that option.
Fields infoOf(const std::string& pdf) { return vrxtest::pdf_info(pdf); }

std::string xmpValue(const std::string& pdf, const std::string& name)
{
    // Extracts the metadata stream first, then looks up one value in it. Names carry their
    // namespace prefix, as in pdf:Producer.
    return vrxtest::xmp_value(vrxtest::pdf_xmp(pdf), name);
}

// Callers list just the fields they care about. The mismatch comes back as text, empty when all
// agree, so a failure prints what differs.
void expectProperties(const std::string& pdf, const Fields& expected)
{
    EXPECT_EQ(vrxtest::pdf_properties_mismatch(pdf, expected), "") << pdf;
    // Compares the two places with each other and not with a fixed text, so a new program version
    // needs no change here. at() throws if the PDF names no producer.
    EXPECT_EQ(xmpValue(pdf, "pdf:Producer"), infoOf(pdf).at("Producer"));
}

// Holds the test's folder and the two steps that the tests share, writing a tagged page and
// running the program on it. Each text tag has a distinct value, so a property taken from the
// wrong tag is noticed.
class Properties : public ::testing::Test {
protected:
    std::string file(const std::string& name) const { return dir_.file(name); }
    // A page with the tags the engine takes properties from, and no date.
    std::string tagged(const std::string& name, const std::string& date = std::string()) const
    {
        vrxtest::TiffPage p;
        p.width = 24;
        p.height = 12;
        p.software = "ScanTool 2.1";
        p.artist = "Tag Artist";
        p.document_name = "Tag Title";
        p.image_description = "Tag Subject";
        // Left empty, it gives an undated page, which the tests of the other date sources depend
        // on.
        p.date_time = date;
        // Uses the width and height, so both must be set before this line.
        p.pixels = vrxtest::pack_samples(vrxtest::make_pattern(p.width, p.height, 1, 8, 3), 8);
        vrxtest::TiffFileWriter writer(file(name));
        writer.add(p);
        // Closed before the path is returned, so that the converter reads a finished file.
        writer.close();
        return file(name);
    }
    // Passes the arguments on unchanged and fixes two things around them: the working folder and
    // the one environment variable that could change the dates.
    vrxtest::ProcessResult run(const std::vector<std::string>& args,
                               const std::string& sourceDateEpoch = std::string()) const
    {
        Invocation inv{args};
        inv.folder = dir_.path();
        // An empty value is no date, whatever the test's own environment holds.
        inv.environment = {{"SOURCE_DATE_EPOCH", sourceDateEpoch}};
        return runConvert(inv);
    }
    vrxtest::TempDir dir_;
};

TEST_F(Properties, TagsGiveThemAndTheUsersSettingsWinInBothPlaces)
{
    // The first run gives no property options, so the values must come from the tags. No tag
    // supplies keywords, and the expected "(none)" stands for a missing entry.
    const std::string in = tagged("in.tif");
    ASSERT_TRUE(run({"-o", file("tags.pdf"), in}).exited_with(0));
    expectProperties(file("tags.pdf"), {{"Title", "Tag Title"},
                                        {"Author", "Tag Artist"},
                                        {"Subject", "Tag Subject"},
                                        {"Keywords", "(none)"},
                                        {"Creator", "ScanTool 2.1"}});

    // Non-Latin text, markup characters and Latin-1 letters round-trip.
    const std::string title = "\xD0\x9F\xD1\x80\xD0\xBE\xD1\x82\xD0\xBE\xD0\xBA\xD0\xBE\xD0\xBB \xE4\xBC\x9A\xE8\xAD\xB0 "
                              "\xF0\x9D\x84\x9E";
    // Uses both ways of giving a value, "--title X" and "--author=X". The characters are awkward
    // for one format or the other: & and < need escaping in XML, and parentheses delimit strings
    // in PDF. The title ends in a four-byte UTF-8 character, which takes two units in UTF-16.
    const vrxtest::ProcessResult r =
        run({"--title", title, "--author=Zo\xC3\xAB & <Co>", "--subject", "Minutes (draft)", "--keywords",
             "a, b; \"c\"", "--creator", "\xE5\x8C\x97\xE4\xBA\xAC scanner", "-o", file("set.pdf"), in});
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    expectProperties(file("set.pdf"), {{"Title", title},
                                       {"Author", "Zo\xC3\xAB & <Co>"},
                                       {"Subject", "Minutes (draft)"},
                                       {"Keywords", "a, b; \"c\""},
                                       {"Creator", "\xE5\x8C\x97\xE4\xBA\xAC scanner"}});
    EXPECT_EQ(vrxtest::qpdf_check(file("set.pdf")), 0);
}

TEST_F(Properties, TextThatIsNotUtf8IsBadUsage)
{
    // The byte E9 announces a three-byte UTF-8 sequence, but the string ends there, so it is not
    // valid UTF-8. The input itself is good, which leaves the title as the cause.
    const vrxtest::ProcessResult r = run({"--title", "caf\xE9", "-o", file("o.pdf"), tagged("in.tif")});
    EXPECT_TRUE(r.exited_with(2)) << r.describe();
    EXPECT_NE(r.err.find("--title needs UTF-8 text"), std::string::npos) << r.err;
    EXPECT_FALSE(vrxtest::file_exists(file("o.pdf")));
}

// One combination of date sources and the date that must win. The table shows the order: --date
// first, then the TIFF's own date, then SOURCE_DATE_EPOCH.
struct DateCase {
    const char* why;
    std::string tiffDate;         // empty: the page gives none
    std::string sourceDateEpoch;  // empty: unset
    std::vector<std::string> options;
    // Ends in Z when the source fixes a time zone. A TIFF date has none, so its case must come out
    // without the Z.
    std::string expected;  // as XMP writes it
};
CLITEST_PRINTS_AS_WHY(DateCase)

class Dates : public Properties, public ::testing::WithParamInterface<DateCase> {};

// Checks four values for each case: the creation and modification dates in the information
// dictionary and the same pair in XMP.
TEST_P(Dates, ComeFromTheOptionTheTiffOrTheEnvironment)
{
    const DateCase& c = GetParam();
    // Copied because the case is const; the output and the input are appended after its options.
    std::vector<std::string> args = c.options;
    args.insert(args.end(), {"-o", file("o.pdf"), tagged("in.tif", c.tiffDate)});
    const vrxtest::ProcessResult r = run(args, c.sourceDateEpoch);
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    // pdfinfo shows a date without a time zone as one in UTC.
    const std::string shown = c.expected.back() == 'Z' ? c.expected : c.expected + "Z";
    const Fields info = infoOf(file("o.pdf"));
    EXPECT_EQ(info.at("CreationDate"), shown);
    EXPECT_EQ(info.at("ModDate"), shown);
    // The XMP dates are the same moment in the same form.
    EXPECT_EQ(xmpValue(file("o.pdf"), "xmp:CreateDate"), c.expected);
    EXPECT_EQ(xmpValue(file("o.pdf"), "xmp:ModifyDate"), c.expected);
}

// The value 1700000000 is 19675 days and 80000 seconds after the start of 1970, which gives
// 2023-11-14 and 22:13:20. A SOURCE_DATE_EPOCH that can't be read is passed over, whereas a bad
// --date is a usage error.
INSTANTIATE_TEST_SUITE_P(
    Sources, Dates,
    ::testing::Values(
        DateCase{"the TIFF's date", "2006:03:23 10:20:30", "", {}, "2006-03-23T10:20:30"},
        DateCase{"SOURCE_DATE_EPOCH for an undated page", "", "1700000000", {}, "2023-11-14T22:13:20Z"},
        DateCase{"the TIFF's date before SOURCE_DATE_EPOCH", "2006:03:23 10:20:30", "1700000000", {},
                 "2006-03-23T10:20:30"},
        DateCase{"--date before everything", "2006:03:23 10:20:30", "1700000000", {"--date", "2024-03-15T10:30:00Z"},
                 "2024-03-15T10:30:00Z"},
        DateCase{"--date as seconds", "", "", {"--date=@0"}, "1970-01-01T00:00:00Z"},
        DateCase{"SOURCE_DATE_EPOCH that is not a number is ignored", "2006:03:23 10:20:30", "soon", {},
                 "2006-03-23T10:20:30"}),
    CaseName());

TEST_F(Properties, SourceDateEpochGivesTheSameBytesOnEveryRun)
{
    // The page must stay undated. With a date of its own, that date would win and the variable
    // would not be tested.
    const std::string in = tagged("in.tif");
    ASSERT_TRUE(run({"-o", file("a.pdf"), in}, "1700000000").exited_with(0));
    // Another second, another name, another thread count.
    sleep(1);
    ASSERT_TRUE(run({"--threads", "1", "-o", file("b.pdf"), in}, "1700000000").exited_with(0));
    // EXPECT_TRUE with == reports a plain failure, where EXPECT_EQ would print the contents of
    // both files.
    EXPECT_TRUE(vrxtest::read_file(file("a.pdf")) == vrxtest::read_file(file("b.pdf")));

    // Without it the dates are the time of the run: the bytes differ, and
    // so does the identifier, a digest of them.
    ASSERT_TRUE(run({"--date", "2001-02-03", "-o", file("c.pdf"), in}).exited_with(0));
    // The first PDF is dated from the variable and this one 2001-02-03. The difference shows that
    // the date does reach the bytes, so the equality above means something.
    EXPECT_FALSE(vrxtest::read_file(file("a.pdf")) == vrxtest::read_file(file("c.pdf")));
}

TEST_F(Properties, BadDateIsBadUsage)
{
    // Three kinds of bad value: a well-formed date that isn't in the calendar, since February 2023
    // has 28 days, a word, and an @ with no number after it.
    for (const char* date : {"2023-02-30", "tomorrow", "@x"}) {
        const vrxtest::ProcessResult r = run({"--date", date, "-o", file("o.pdf"), tagged("in.tif")});
        EXPECT_TRUE(r.exited_with(2)) << date << ": " << r.describe();
        EXPECT_NE(r.err.find("option --date needs"), std::string::npos) << r.err;
    }
    // Checked once after the loop, since all three runs name the same output and none may write
    // it.
    EXPECT_FALSE(vrxtest::file_exists(file("o.pdf")));
}

TEST_F(Properties, BatchLinesCarryTheirOwnOnTopOfTheCommandLines)
{
    const std::string in = tagged("in.tif");
    // Tabs separate the fields of a line: options first, then the output, then the input. On the
    // third line "--" ends the options, so "--three.pdf" is taken as a file name.
    const std::string list = "--title=First\t--date=2020-01-01\tone.pdf\tin.tif\n"
                             "two.pdf\tin.tif\n"
                             "--keywords=k\t--\t--three.pdf\tin.tif\n";
    vrxtest::write_file(file("list.txt"), std::vector<uint8_t>(list.begin(), list.end()));
    // The author given here applies to the lines of the batch and wins over the page's artist tag.
    const vrxtest::ProcessResult r = run({"--author", "Everyone", "--batch", "list.txt"});
    ASSERT_TRUE(r.exited_with(0)) << r.describe();
    expectProperties(file("one.pdf"), {{"Title", "First"}, {"Author", "Everyone"}, {"Keywords", "(none)"}});
    // The line gives a day without a time, which comes out as midnight.
    EXPECT_EQ(infoOf(file("one.pdf")).at("CreationDate"), "2020-01-01T00:00:00Z");
    // The title is the tag's again, so the first line's --title did not carry over to the second.
    expectProperties(file("two.pdf"), {{"Title", "Tag Title"}, {"Author", "Everyone"}});
    expectProperties(file("--three.pdf"), {{"Title", "Tag Title"}, {"Keywords", "k"}});
}

}  // namespace
}  // namespace clitest

namespace clitest {
namespace {

// --pdfa from outside: the command line and a batch line each give a PDF
// that keeps every archival rule; the same inputs without it do not.
TEST_F(Properties, PdfaOnTheCommandLineAndOnABatchLine)
{
    const std::string in = tagged("in.tif");
    ASSERT_TRUE(run({"--pdfa", "--title", "Archive", "-o", file("a.pdf"), in}).exited_with(0));
    // With the text layer its font is embedded too.
    const vrxtest::KnownTextPage text = vrxtest::draw_known_text({{"Archive", "Harbour"}});
    vrxtest::TiffPage page;
    page.width = text.gray.width;
    page.height = text.gray.height;
    page.pixels = text.gray.pixels;
    // This page has a date and the other input has none, so the OCR run joins a dated and an
    // undated page.
    page.date_time = "2024:05:06 07:08:09";
    vrxtest::write_tiff(file("text.tif"), page);
    const vrxtest::ProcessResult ocr = run({"--pdfa", "--ocr", "-o", file("o.pdf"), "text.tif", in});
    ASSERT_TRUE(ocr.exited_with(0)) << ocr.describe();
    // Finding a word that was drawn as pixels shows that the text layer is there, so the rule
    // check below really covers a PDF with text.
    EXPECT_NE(vrxtest::pdf_text(file("o.pdf")).find("Harbour"), std::string::npos);

    // The second line leaves out --pdfa on purpose: c.pdf is the plain PDF that the others are
    // compared with.
    const std::string list = "--pdfa\tb.pdf\tin.tif\nc.pdf\tin.tif\n";
    vrxtest::write_file(file("list.txt"), std::vector<uint8_t>(list.begin(), list.end()));
    ASSERT_TRUE(run({"--batch", "list.txt"}).exited_with(0));

    // All four files go through one check; the results are looked up by path and then by rule.
    const auto results = vrxtest::pdfa_check({file("a.pdf"), file("b.pdf"), file("c.pdf"), file("o.pdf")});
    for (const char* pdf : {"a.pdf", "b.pdf", "o.pdf"})
        for (const std::string& rule : vrxtest::pdfa_rules())
            EXPECT_EQ(results.at(file(pdf)).at(rule), "ok") << pdf << ": " << rule;
    // Also shows that the check can fail: if this rule were "ok" for a plain PDF, the passes above
    // would prove little.
    EXPECT_NE(results.at(file("c.pdf")).at("output-intent"), "ok") << "--pdfa stays on its own line";
    // Properties still work in archival output: the title comes from the option, the author from
    // the tag.
    expectProperties(file("a.pdf"), {{"Title", "Archive"}, {"Author", "Tag Artist"}});

    // The option is a plain switch, so a value attached to it must be refused as bad usage and not
    // silently accepted.
    const vrxtest::ProcessResult valued = run({"--pdfa=yes", "-o", file("d.pdf"), in});
    EXPECT_TRUE(valued.exited_with(2)) << valued.describe();
    EXPECT_NE(valued.err.find("--pdfa takes no value"), std::string::npos) << valued.err;
}

}  // namespace
}  // namespace clitest
