// The document properties' text forms: tag text read as UTF-8 or Latin-1,
// the information dictionary's PDFDocEncoding or UTF-16BE, the two date
// forms, and the XMP packet's escaping.
#include <gtest/gtest.h>

#include "metadata.h"

namespace {

TEST(Metadata, TagTextBecomesUtf8)
{
    struct Case {
        const char* why;
        std::string tag;
        std::string utf8;
    };
    // Where a tag is not valid UTF-8, its bytes are read one by one as Latin-1: E9 is U+00E9 and
    // becomes C3 A9, and the cut-off E4 BC becomes two characters. Literals are split after some
    // hex escapes because a following letter such as b would be read as another hex digit.
    const Case cases[] = {
        {"ASCII", "scanner 1.0", "scanner 1.0"},
        {"UTF-8 kept", "\xD0\x9F\xD1\x80\xD0\xB8 \xE4\xBC\x9A", "\xD0\x9F\xD1\x80\xD0\xB8 \xE4\xBC\x9A"},
        {"Latin-1 when not UTF-8", "caf\xE9", "caf\xC3\xA9"},
        {"a lone continuation byte", "a\x80" "b", "a b"},  // C1 control read as Latin-1
        {"overlong form is not UTF-8", "\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"truncated sequence is not UTF-8", "x\xE4\xBC", "x\xC3\xA4\xC2\xBC"},
        {"controls become spaces, tab CR LF stay", std::string("a\x01" "b\tc\rd\ne\x7F", 10), "a b\tc\rd\ne "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vrx_tag_text_utf8(c.tag.data(), c.tag.size()), c.utf8) << c.why;
}

TEST(Metadata, InformationTextIsPdfDocEncodingWhereItFitsElseUtf16WithMark)
{
    struct Case {
        const char* why;
        std::string utf8;
        std::string bytes;
    };
    // One character without a PDFDocEncoding byte moves the whole string to UTF-16BE behind the
    // mark FE FF. For U+1D11E, subtracting 0x10000 leaves 0xD11E; its upper ten bits give D834 and
    // its lower ten DD1E. Explicit lengths keep the embedded zero bytes, where a plain literal
    // would stop.
    const Case cases[] = {
        {"ASCII", "Minutes", "Minutes"},
        {"Latin-1 letters", "Zo\xC3\xAB caf\xC3\xA9", "Zo\xEB caf\xE9"},
        {"soft hyphen has no PDFDocEncoding byte", "a\xC2\xAD", std::string("\xFE\xFF\0a\0\xAD", 6)},
        {"Cyrillic", "\xD0\x9F", std::string("\xFE\xFF\x04\x1F", 4)},
        {"outside the BMP: a surrogate pair", "\xF0\x9D\x84\x9E", std::string("\xFE\xFF\xD8\x34\xDD\x1E", 6)},
        {"mixed: everything in UTF-16", "A\xE4\xBC\x9A", std::string("\xFE\xFF\0A\x4F\x1A", 6)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vrx_pdf_text_bytes(c.utf8), c.bytes) << c.why;
}

TEST(Metadata, DatesInBothForms)
{
    vrx_date d;
    // The TIFF form names no time zone, so neither result has one; the dates made from seconds
    // below are UTC and end in Z.
    ASSERT_TRUE(vrx_date_from_tiff("2006:03:23 10:20:30", &d));
    EXPECT_EQ(d.pdf, "D:20060323102030");
    EXPECT_EQ(d.xmp, "2006-03-23T10:20:30");
    for (const char* bad : {"2006:03:23", "2006:13:23 10:20:30", "20x6:03:23 10:20:30", "2006:03:00 10:20:30",
                            "2006:03:23 24:00:00", ""})
        EXPECT_FALSE(vrx_date_from_tiff(bad, &d)) << bad;
    EXPECT_FALSE(vrx_date_from_tiff(nullptr, &d));

    ASSERT_TRUE(vrx_date_from_seconds(1700000000, &d));
    EXPECT_EQ(d.pdf, "D:20231114221320Z");
    EXPECT_EQ(d.xmp, "2023-11-14T22:13:20Z");
    // Zero is a valid time, the epoch itself, and must not be taken for a missing date.
    ASSERT_TRUE(vrx_date_from_seconds(0, &d));
    EXPECT_EQ(d.pdf, "D:19700101000000Z");
    EXPECT_FALSE(vrx_date_from_seconds(253402300800LL, &d)) << "year 10000 has five digits";
}

TEST(Metadata, XmpPacketEscapesAndMatchesTheInformation)
{
    vrx_state state;
    // The carriage return must come out as &#13;, since an XML parser turns a literal one into a
    // line feed.
    state.info.title = "a<b> & \"c\"\rd";
    state.info.author = "Zo\xC3\xAB";
    // Only this one date is set, and both the creation and the modification element must carry it.
    state.info.date_xmp = "2023-11-14T22:13:20Z";
    const std::string x = vrx_xmp_packet(state);
    EXPECT_NE(x.find("<rdf:li xml:lang=\"x-default\">a&lt;b&gt; &amp; &quot;c&quot;&#13;d</rdf:li>"),
              std::string::npos)
        << x;
    EXPECT_NE(x.find("<dc:creator><rdf:Seq><rdf:li>Zo\xC3\xAB</rdf:li></rdf:Seq></dc:creator>"), std::string::npos);
    EXPECT_NE(x.find("<xmp:CreateDate>2023-11-14T22:13:20Z</xmp:CreateDate>"), std::string::npos);
    EXPECT_NE(x.find("<xmp:ModifyDate>2023-11-14T22:13:20Z</xmp:ModifyDate>"), std::string::npos);
    EXPECT_EQ(x.find("dc:description"), std::string::npos) << "no subject, no element";
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. EF BB BF is the byte order mark in UTF-8.
    EXPECT_EQ(x.rfind("<?xpacket begin=\"\xEF\xBB\xBF\"", 0), 0u);
}

}  // namespace
