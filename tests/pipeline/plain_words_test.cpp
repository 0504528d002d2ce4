// The words a person reads about a file that could not be converted.
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plain_words.h"

namespace {

using voralix::Problem;
using Kind = voralix::Problem::Kind;

// Pins the exact sentences shown to a person, comparing whole strings so that any change of
// wording fails a test. Problems built by small helpers go through describeProblem, one test for
// each row of a parameterized suite. The later tests call describeOutputFailure with system error
// numbers, and lineNamedIn with decoder messages from which it must pick a row number.
struct WordsCase {
    const char* name;
    Problem problem;
    std::string expected;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// WordsCase. Failures then show the case's name instead of a dump of its bytes.
void PrintTo(const WordsCase& c, std::ostream* os)
{
    *os << c.name;
}

Problem problem(Kind kind, unsigned page = 0, const std::string& detail = std::string(), unsigned line = 0)
{
    Problem p;
    p.kind = kind;
    p.page = page;
    p.detail = detail;
    p.line = line;
    return p;
}

class PlainWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(PlainWords, NameTheFileAndPageInWordsForAPerson)
{
    EXPECT_EQ(voralix::describeProblem(GetParam().problem, "scan_007.tif"), GetParam().expected);
}

// A count of 1 checks the singular, "has 1 page".
Problem missingPage()
{
    Problem p = problem(Kind::PageNotInFile, 4);
    p.pages = 1;
    return p;
}

Problem unopenable()
{
    Problem p = problem(Kind::Unopenable);
    p.error = EACCES;
    return p;
}

// The detail is used differently by kind: for Unsupported it follows the fixed sentence in
// parentheses, while for Damaged it replaces that sentence. No name generator is given, so the
// tests are numbered and the name printed by PrintTo tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PlainWords,
    ::testing::Values(
        WordsCase{"unsupported", problem(Kind::Unsupported, 3, "10 bits per sample"),
                  "scan_007.tif, page 3: this kind of image is not supported (10 bits per sample)"},
        WordsCase{"unsupported_without_detail", problem(Kind::Unsupported, 3),
                  "scan_007.tif, page 3: this kind of image is not supported"},
        WordsCase{"damaged_at_a_line", problem(Kind::Damaged, 2, "", 27),
                  "scan_007.tif, page 2: the image data is damaged (line 27)"},
        WordsCase{"damaged_in_the_engines_words",
                  problem(Kind::Damaged, 5, "the stored image data is too short for 100 x 200 pixels"),
                  "scan_007.tif, page 5: the stored image data is too short for 100 x 200 pixels"},
        WordsCase{"pages_unreadable", problem(Kind::PagesUnreadable),
                  "scan_007.tif: the file is damaged: its list of pages cannot be read"},
        WordsCase{"pages_unreadable_from_a_page", problem(Kind::PagesUnreadable, 3),
                  "scan_007.tif, page 3: the file is damaged: its list of pages cannot be read"},
        WordsCase{"not_a_tiff", problem(Kind::NotTiff), "scan_007.tif: this is not a TIFF file that can be read"},
        WordsCase{"unopenable", unopenable(), "scan_007.tif cannot be opened: Permission denied"},
        WordsCase{"memory", problem(Kind::Memory, 6),
                  "scan_007.tif, page 6: the image is too large to convert (not enough memory)"},
        WordsCase{"no_pages", problem(Kind::NoPages),
                  "scan_007.tif: holds no page to convert: its images are marked as reduced-resolution copies or "
                  "masks"},
        WordsCase{"page_not_in_file", missingPage(), "scan_007.tif has 1 page; page 4 was chosen"},
        WordsCase{"unknown_page", problem(Kind::Unknown, 3), "scan_007.tif, page 3: the page cannot be converted"},
        WordsCase{"unknown_file", problem(Kind::Unknown), "scan_007.tif: the file cannot be converted"}));

}  // namespace

namespace {

// The error is an errno value, or 0 when no cause is known, which still has to give a complete
// sentence.
struct OutputCase {
    int error;
    std::string expected;
};

// Each way the device can refuse the PDF is named with the folder the
// person chose, never as a fault of their files.
TEST(OutputWords, NameTheCauseAndTheFolder)
{
    // ENOMEM stands for errors without a sentence of their own: the system's text for the error is
    // used, with the folder added in parentheses.
    const std::vector<OutputCase> cases = {
        {ENOSPC, "/out/doc.pdf cannot be written: no space left on the device holding /out"},
        {EDQUOT, "/out/doc.pdf cannot be written: the disk quota on the device holding /out is used up"},
        {EFBIG, "/out/doc.pdf cannot be written: the PDF is larger than the file system holding /out allows"},
        {EIO, "/out/doc.pdf cannot be written: the device holding /out reported an input/output error"},
        {EROFS, "/out/doc.pdf cannot be written: /out is on a file system that can only be read"},
        {EACCES, "/out/doc.pdf cannot be written: no permission to write in /out"},
        {ENOENT, "/out/doc.pdf cannot be written: the folder /out is gone: it was removed or renamed during the "
                 "conversion"},
        {0, "/out/doc.pdf cannot be written: writing it in /out failed"},
        {ENOMEM, "/out/doc.pdf cannot be written: Cannot allocate memory (in /out)"},
    };
    // The folder is passed with a trailing slash, but the sentences must name it without one.
    for (const OutputCase& c : cases)
        EXPECT_EQ(voralix::describeOutputFailure("/out/doc.pdf", "/out/", c.error), c.expected);
}

// libtiff tells the row a decoder stopped at only in its words.
TEST(DamageWords, TakeTheLineTheDecoderNames)
{
    // The message holds several numbers, the 4 in the decoder's name, the strip and the x position
    // among them; only the one after "line" counts.
    EXPECT_EQ(voralix::lineNamedIn("Fax4Decode: Uncompressed data (not supported) at line 1737 of strip 0 (x 1021)"),
              1737u);
    EXPECT_EQ(voralix::lineNamedIn("LZWDecode: Corrupted LZW table at scanline 3"), 3u);
    // a wrapped -1 is no row a person can look for
    EXPECT_EQ(voralix::lineNamedIn("Read error at scanline 4294967295"), 0u);
    // Without a row in the message the result is 0, the same value that makes describeProblem
    // leave the line out.
    EXPECT_EQ(voralix::lineNamedIn("the decoder gave up"), 0u);
}

}  // namespace
