// Reading batch lists: good lines, every kind of malformed line, line
// numbers, shards, and repeated outputs.
#include <gtest/gtest.h>

#include "case_name.h"

#include "batch_list.h"

namespace voralixcli {
namespace {

using Names = std::vector<std::string>;

TEST(BatchList, GoodLinesKeepTheirNumbersAndNames)
{
    const std::string text =
        "one.pdf\ta.tif\tb.tif\n"
        "\n"
        "two words.pdf\t 'q' \"d\".tif\r\n"
        "-dash.pdf\tscans/\n"
        "\xe9t\xe9.pdf\t\xc3\xa9.tif";  // no newline at the end
    const std::vector<BatchLine> lines = readBatchList(text);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].number, 1u);
    EXPECT_EQ(lines[0].output, "one.pdf");
    EXPECT_EQ(lines[0].inputs, (Names{"a.tif", "b.tif"}));
    EXPECT_EQ(lines[1].number, 3u);
    EXPECT_EQ(lines[1].output, "two words.pdf");
    EXPECT_EQ(lines[1].inputs, (Names{" 'q' \"d\".tif"})) << "CR of a CR LF ending is not part of the name";
    EXPECT_EQ(lines[2].output, "-dash.pdf");
    EXPECT_EQ(lines[2].inputs, (Names{"scans/"}));
    EXPECT_EQ(lines[3].number, 5u);
    EXPECT_EQ(lines[3].output, "\xe9t\xe9.pdf");
    EXPECT_EQ(lines[3].inputs, (Names{"\xc3\xa9.tif"}));
    for (const BatchLine& l : lines)
        EXPECT_EQ(l.problem, "") << "line " << l.number;
}

// The line is a std::string because one case holds a NUL byte, at which a plain C string would
// end. Only a part of the message is given in words, so the rest of its wording can change freely.
struct MalformedCase {
    const char* why;
    std::string line;
    const char* words;
};
CLITEST_PRINTS_AS_WHY(MalformedCase)

class MalformedLine : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedLine, IsReportedWithItsReason)
{
    const MalformedCase& c = GetParam();
    // The bad line sits between two good ones, which shows that reading goes on after it. The
    // first also supplies the earlier output for the repeated name: "./good.pdf" must count as the
    // same file as "good.pdf", so comparing the raw text would not do.
    const std::vector<BatchLine> lines = readBatchList("good.pdf\tgood.tif\n" + c.line + "\nlast.pdf\tlast.tif\n");
    ASSERT_EQ(lines.size(), 3u) << c.why;
    EXPECT_EQ(lines[0].problem, "");
    EXPECT_EQ(lines[1].number, 2u);
    EXPECT_NE(lines[1].problem.find(c.words), std::string::npos) << c.why << ": " << lines[1].problem;
    EXPECT_EQ(lines[2].problem, "") << "a bad line leaves the next one alone";
}

// Inputs are counted from 1 after the PDF name, so in "out.pdf, a.tif, nothing, b.tif" the empty
// field is input 2. An option's value has to be in its own field after "=", and is not taken from
// the next field. The NUL case passes its length, 14, because the literal would otherwise be cut
// at the NUL. In "options only" the "--" ends the options and leaves nothing for the PDF name.
INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedLine,
    ::testing::Values(MalformedCase{"no tab", "out.pdf a.tif", "no inputs"},
                      MalformedCase{"tab but nothing after it", "out.pdf\t", "input 1 is empty"},
                      MalformedCase{"two tabs in a row", "out.pdf\ta.tif\t\tb.tif", "input 2 is empty"},
                      MalformedCase{"trailing tab", "out.pdf\ta.tif\t", "input 2 is empty"},
                      MalformedCase{"no output", "\ta.tif", "PDF name before the first tab is empty"},
                      MalformedCase{"NUL byte", std::string("out.pdf\ta\0.tif", 14), "NUL"},
                      MalformedCase{"same output as an earlier line", "./good.pdf\tother.tif", "same as on line 1"},
                      MalformedCase{"unknown option", "--titel=x\tout.pdf\ta.tif", "unknown option --titel"},
                      MalformedCase{"PDF named like an option", "--out.pdf\ta.tif", "follows a field \"--\""},
                      MalformedCase{"option without its value", "--title\tout.pdf\ta.tif", "needs its value after"},
                      MalformedCase{"bad date", "--date=2023-02-30\tout.pdf\ta.tif", "option --date needs"},
                      MalformedCase{"title not UTF-8", "--title=caf\xe9\tout.pdf\ta.tif", "needs UTF-8 text"},
                      MalformedCase{"flag with a value", "--pdfa=yes\tout.pdf\ta.tif", "--pdfa takes no value"},
                      MalformedCase{"options only", "--title=x\t--", "PDF name before the first tab is empty"},
                      MalformedCase{"standard input as an input", "out.pdf\ta.tif\t-", "cannot be used in a batch list"},
                      MalformedCase{"pages of standard input", "out.pdf\t-[2]", "cannot be used in a batch list"},
                      MalformedCase{"standard output as the PDF", "-\ta.tif", "cannot be used in a batch list"}),
    clitest::CaseName());

TEST(BatchList, LeadingOptionsAddToTheCommandLinesForTheirLineOnly)
{
    DocumentOptions base;
    base.properties.author = "Everyone";
    base.properties.title = "Base";
    const std::vector<BatchLine> lines = readBatchList("--title=T=1\t--keywords=\t--pdfa\t--date=@5\tone.pdf\ta.tif\n"
                                                       "two.pdf\t--b.tif\n"
                                                       "--\t--three.pdf\tc.tif\n",
                                                       0, 1, base);
    ASSERT_EQ(lines.size(), 3u);
    for (const BatchLine& l : lines)
        EXPECT_EQ(l.problem, "") << "line " << l.number;
    EXPECT_EQ(lines[0].output, "one.pdf");
    EXPECT_EQ(lines[0].inputs, (Names{"a.tif"}));
    EXPECT_EQ(lines[0].document.properties.title, "T=1") << "the value is everything after the first =";
    EXPECT_EQ(lines[0].document.properties.author, "Everyone");
    EXPECT_TRUE(lines[0].document.dateGiven);
    EXPECT_EQ(lines[0].document.date, 5);
    EXPECT_TRUE(lines[0].document.pdfa);
    EXPECT_FALSE(lines[1].document.pdfa);
    EXPECT_EQ(lines[1].document.properties.title, "Base") << "a line's options stay on that line";
    EXPECT_FALSE(lines[1].document.dateGiven);
    EXPECT_EQ(lines[1].inputs, (Names{"--b.tif"})) << "only fields before the PDF are options";
    EXPECT_EQ(lines[2].output, "--three.pdf");
    EXPECT_EQ(lines[2].inputs, (Names{"c.tif"}));
}

// A line belongs to the shard equal to its number modulo the shard count. Of ten lines in three
// shards, shard 0 takes 3, 6 and 9, shard 1 takes 1, 4, 7 and 10, and shard 2 takes 2, 5 and 8.
TEST(BatchList, ShardsShareTheLinesByNumber)
{
    std::string text;
    for (int n = 1; n <= 10; ++n)
        text += "d" + std::to_string(n) + ".pdf\tin.tif\n";
    // Eleven slots let the line number be the index directly; slot 0 stays unused.
    std::vector<unsigned> seen(11, 0);
    for (unsigned shard = 0; shard < 3; ++shard)
        for (const BatchLine& l : readBatchList(text, shard, 3)) {
            EXPECT_EQ(l.number % 3, shard);
            EXPECT_EQ(l.output, "d" + std::to_string(l.number) + ".pdf");
            ++seen[l.number];
        }
    for (unsigned n = 1; n <= 10; ++n)
        EXPECT_EQ(seen[n], 1u) << "line " << n << " must be in exactly one shard";
}

TEST(BatchList, RepeatedOutputInAnotherShardIsStillSeen)
{
    const std::string text = "a.pdf\t1.tif\nb.pdf\t2.tif\na.pdf\t3.tif\n";
    const std::vector<BatchLine> shard1 = readBatchList(text, 1, 2);  // lines 1 and 3
    ASSERT_EQ(shard1.size(), 2u);
    EXPECT_EQ(shard1[0].problem, "");
    EXPECT_NE(shard1[1].problem.find("line 1"), std::string::npos);
    const std::vector<BatchLine> shard0 = readBatchList("x.pdf\t1.tif\na.pdf\t2.tif\n", 0, 2);  // line 2
    ASSERT_EQ(shard0.size(), 1u);
    EXPECT_EQ(shard0[0].problem, "");
}

// A newline in a name cannot be told from the end of a line. The first half, "out.pdf" with input
// "two", reads as a complete line; only the rest, "lines.tif", has no tab and can carry the
// explanation.
TEST(BatchList, NameWithANewlineSplitsAndTheRestSaysWhy)
{
    const std::vector<BatchLine> lines = readBatchList("out.pdf\ttwo\nlines.tif\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].inputs, (Names{"two"}));
    EXPECT_NE(lines[1].problem.find("names holding one cannot be listed"), std::string::npos) << lines[1].problem;
}

TEST(BatchList, EmptyListHasNoDocuments)
{
    EXPECT_TRUE(readBatchList("").empty());
    // A line holding nothing but the CR of a CR LF ending counts as blank too.
    EXPECT_TRUE(readBatchList("\n\r\n\n").empty());
}

}  // namespace
}  // namespace voralixcli
