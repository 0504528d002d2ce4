// The words a person reads about a file that could not be converted.
#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plain_words.h"

namespace {

using voralix::LibraryMessage;

struct WordsCase {
    const char* name;
    unsigned page;  // what the run knows, 0: nothing
    std::vector<LibraryMessage> messages;
    std::string expected;
};

void PrintTo(const WordsCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlainWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(PlainWords, NameTheFileAndPageInWordsForAPerson)
{
    EXPECT_EQ(voralix::describeFailure("scan_007.tif", GetParam().page, GetParam().messages), GetParam().expected);
}

const LibraryMessage warning{false, "scan_007.tif", "Unknown field with tag 50000 (0xc350) encountered"};

INSTANTIATE_TEST_SUITE_P(
    Messages, PlainWords,
    ::testing::Values(
        WordsCase{"decoder_row", 2,
                  {{true, "scan_007.tif", "Fax4Decode: Bad code word at line 27 of strip 0 (x 12)"}},
                  "scan_007.tif, page 2: the image data is damaged (line 27)"},
        // a wrapped -1 is no row a person can look for
        WordsCase{"wrapped_row", 2,
                  {{true, "scan_007.tif", "Read error at scanline 4294967295"}},
                  "scan_007.tif, page 2: the image data is damaged"},
        WordsCase{"engine_names_the_page", 0,
                  {warning, {true, "voralix", "No support for scan_007.tif, page 3 with 10 bits per sample"}},
                  "scan_007.tif, page 3: this kind of image is not supported (10 bits per sample)"},
        WordsCase{"engine_page_wins_over_the_guess", 1,
                  {{true, "voralix", "No support for scan_007.tif, page 4: its JPEG process cannot be shown in PDF"}},
                  "scan_007.tif, page 4: this kind of image is not supported (its JPEG process cannot be shown in "
                  "PDF)"},
        WordsCase{"engine_words_kept", 0,
                  {{true, "voralix", "scan_007.tif, page 5: the stored image data is too short for 100 x 200 pixels"}},
                  "scan_007.tif, page 5: the stored image data is too short for 100 x 200 pixels"},
        WordsCase{"engine_words_with_decoder_reason", 0,
                  {{true, "voralix",
                    "scan_007.tif, page 2: the image data is damaged: Fax4Decode: Bad code word at line 27 of "
                    "strip 0"}},
                  "scan_007.tif, page 2: the image data is damaged (line 27)"},
        WordsCase{"engine_words_without_storage_units", 0,
                  {{true, "voralix",
                    "scan_007.tif, page 2: the image data of strip 3 is damaged: scan_007.tif, page 2: "
                    "Fax3Decode2D: Bad code word at line 27 of strip 3 (x 12)"}},
                  "scan_007.tif, page 2: the image data is damaged (line 27)"},
        WordsCase{"merge_refusal", 1,
                  {{true, "scan_007.tif", "Error, 257 x 1 tiles are not a whole number of YCbCr sampling blocks"}},
                  "scan_007.tif, page 1: this kind of image is not supported (257 x 1 tiles are not a whole number "
                  "of YCbCr sampling blocks)"},
        WordsCase{"merge_read_failure", 2,
                  {{true, "scan_007.tif", "Error, can't read strip 1"}},
                  "scan_007.tif, page 2: the image data is damaged"},
        WordsCase{"not_a_tiff", 0,
                  {{true, "scan_007.tif", "Not a TIFF or MDI file, bad magic number 30840 (0x7878)"}},
                  "scan_007.tif: this is not a TIFF file that can be read"},
        WordsCase{"page_list_unreadable", 0,
                  {{true, "TIFFFetchDirectory", "Can not read TIFF directory count"},
                   {true, "TIFFReadDirectory", "Failed to read directory at offset 9295429630892703743"}},
                  "scan_007.tif: the file is damaged: its list of pages cannot be read"},
        // the first kind found decides, whatever follows it
        WordsCase{"unsupported_before_damaged", 0,
                  {{true, "scan_007.tif", "LZWDecode: Corrupted LZW table at scanline 3"},
                   {true, "voralix", "No support for scan_007.tif, page 1 with sample format 3"}},
                  "scan_007.tif, page 1: this kind of image is not supported (sample format 3)"},
        WordsCase{"too_large", 6,
                  {{true, "voralix", "No support for scan_007.tif, page 6: its image data is too large for this "
                                     "converter"}},
                  "scan_007.tif, page 6: this kind of image is not supported (its image data is too large for this "
                  "converter)"},
        WordsCase{"allocation", 6,
                  {{true, "scan_007.tif", "Can't allocate 4294967296 bytes"}},
                  "scan_007.tif, page 6: the image is too large to convert"},
        WordsCase{"warnings_are_no_reason", 3, {warning}, "scan_007.tif, page 3: the page cannot be converted"},
        WordsCase{"nothing_known", 0, {}, "scan_007.tif: the file cannot be converted"}));

}  // namespace

namespace {

struct OutputCase {
    int error;
    std::string expected;
};

// Each way the device can refuse the PDF is named with the folder the
// person chose, never as a fault of their files.
TEST(OutputWords, NameTheCauseAndTheFolder)
{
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
    for (const OutputCase& c : cases)
        EXPECT_EQ(voralix::describeOutputFailure("/out/doc.pdf", "/out/", c.error), c.expected);
}

TEST(DamageWords, NameTheLineTheDecoderNames)
{
    EXPECT_EQ(voralix::describeDamage("a.tif", 2,
                                      "a.tif, page 2: the image data of strip 0 is damaged: Fax4Decode: Uncompressed "
                                      "data (not supported) at line 1737 of strip 0 (x 1021)"),
              "a.tif, page 2: the image data is damaged (line 1737)");
    EXPECT_EQ(voralix::describeDamage("a.tif", 0, "the decoder gave up"), "a.tif: the image data is damaged");
}

}  // namespace
