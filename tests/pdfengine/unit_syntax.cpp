// Exact bytes of the PDF syntax writers.
#include <functional>

#include "format.h"
#include "memory_output.h"
#include "numbering.h"
#include "syntax.h"

namespace {

// Runs PDF writers against an in-memory output and compares the captured bytes with literal text,
// since spaces and carriage returns count here. In the table-driven tests the returned byte count
// must also equal the length of that text. Writers that need document data read it from a
// vrx_state, which a case fills before the call. Page tree, cross-reference table and trailer have
// tests of their own because their content is computed from object counts, offsets or the bytes
// written before.
struct syntax_case {
    const char* name;
    std::function<uint64_t(vrx_state&, TIFF*)> write;
    std::string expected;
};

TEST(Syntax, WritersProduceExactBytesAndCountThem)
{
    // The header is 10 bytes up to the first CR, then a percent sign, four high bytes that mark
    // the file as binary, and CR LF: 17. In strings, bytes outside printable ASCII become three
    // octal digits, so DEL is \177 while the tilde just below it stays. A stream length of 0 means
    // not known yet, and the dictionary then refers to the given object 9.
    const syntax_case cases[] = {
        {"header 1.2", [](vrx_state& s, TIFF* o) { s.pdf_minor_version = 2; return vrx_write_pdf_header(s, o); },
         std::string("%PDF-1.2 \r%\342\343\317\323\r\n", 17)},
        {"object start", [](vrx_state&, TIFF* o) { return vrx_write_pdf_obj_start(12, o); }, "12 0 obj\r"},
        {"object end", [](vrx_state&, TIFF* o) { return vrx_write_pdf_obj_end(o); }, "endobj\r"},
        {"string escapes", [](vrx_state&, TIFF* o) { return vrx_write_pdf_string("a(b)\\", o); }, "(a\\(b\\)\\\\)"},
        {"string tab, CR, Latin-1, DEL",
         [](vrx_state&, TIFF* o) { return vrx_write_pdf_string("\t\r\xE9\x7F~", o); }, "(\\011\\015\\351\\177~)"},
        {"stream start", [](vrx_state&, TIFF* o) { return vrx_write_pdf_stream_start(o); }, "stream\r\n"},
        {"stream end", [](vrx_state&, TIFF* o) { return vrx_write_pdf_stream_end(o); }, "\rendstream\r"},
        {"stream length", [](vrx_state&, TIFF* o) { return vrx_write_pdf_stream_length(3144, o); }, "3144\r"},
        {"direct length", [](vrx_state&, TIFF* o) { return vrx_write_pdf_stream_dict(3144, 9, o); },
         "/Length 3144\r"},
        {"indirect length", [](vrx_state&, TIFF* o) { return vrx_write_pdf_stream_dict(0, 9, o); },
         "/Length 9 0 R \r"},
        {"dict brackets",
         [](vrx_state&, TIFF* o) { return vrx_write_pdf_stream_dict_start(o) + vrx_write_pdf_stream_dict_end(o); },
         "<< \r >>\r"},
        {"catalog", [](vrx_state& s, TIFF* o) { s.pages_object = 3; return vrx_write_pdf_catalog(s, o); },
         "<< \r/Type /Catalog \r/Pages 3 0 R \r>>\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new output and state for each case, so nothing set by one setup reaches the next.
        memory_output m;
        vrx_state state;
        uint64_t n = c.write(state, m.tif);
        EXPECT_EQ(m.bytes, c.expected);
        EXPECT_EQ(n, c.expected.size());
    }
}

// A state with `pages` untiled pages carrying the given extra objects.
vrx_state pages_state(const std::vector<uint32_t>& extras, const std::vector<uint32_t>& tiles = {})
{
    vrx_state state;
    state.pages_object = 3;
    state.page_count = static_cast<uint16_t>(extras.size());
    state.page_list.resize(extras.size());
    state.tile_sets.resize(extras.size());
    for (size_t k = 0; k < extras.size(); ++k) {
        state.page_list[k].extra_objects = extras[k];
        // Pages beyond the end of the tiles list count as untiled.
        state.tile_sets[k].tile_count = k < tiles.size() ? tiles[k] : 0;
    }
    return state;
}

TEST(Syntax, PageTreeListsKidsWithABreakAfterEveryEighth)
{
    // Numbering starts after the page tree object 3, so the first page is 4. A plain page takes 5
    // objects, which puts the ninth at 4 + 8 * 5 = 44. Three extra objects move the second page to
    // 4 + 8 = 12. Five tiles need two objects each where an untiled page needs two in total, so
    // that page takes 13 and the next is 25.
    struct {
        const char* name;
        vrx_state state;
        std::string expected;
    } cases[] = {
        {"nine plain pages", pages_state(std::vector<uint32_t>(9, 0)),
         "<< \r/Type /Pages \r/Kids [ 4 0 R 9 0 R 14 0 R 19 0 R 24 0 R 29 0 R 34 0 R 39 0 R \r44 0 R ] \r"
         "/Count 9 \r>> \r"},
        {"palette plus one transfer function, then a five-tile page, then plain",
         pages_state({3, 0, 0}, {0, 5, 0}),
         "<< \r/Type /Pages \r/Kids [ 4 0 R 12 0 R 25 0 R ] \r/Count 3 \r>> \r"},
        {"no pages", pages_state({}), "<< \r/Type /Pages \r/Kids [ ] \r/Count 0 \r>> \r"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        memory_output m;
        EXPECT_EQ(vrx_write_pdf_pages(c.state, m.tif), c.expected.size());
        EXPECT_EQ(m.bytes, c.expected);
        // The page objects are numbered as the kids list says.
        for (uint16_t k = 0; k < c.state.page_count; ++k) {
            const std::string kid = std::to_string(vrx_page_object_number(c.state, k)) + " 0 R ";
            size_t at = c.expected.find(kid);
            ASSERT_NE(at, std::string::npos) << kid;
            // Guards against a match inside a longer number: a wrong page number 2 would be found
            // within "12 0 R ", but the character before it would be a digit.
            EXPECT_TRUE(c.expected[at - 1] == ' ' || c.expected[at - 1] == '\r');
        }
    }
}

TEST(Syntax, CrossReferenceEntriesAreTwentyBytes)
{
    vrx_state state;
    // The table has one entry more than there are objects, because object 0 heads the free list;
    // hence "0 9" and nine entries.
    state.object_count = 8;
    state.xref_offsets = {17, 56, 300, 9999999999ull, 5, 6, 7, 8};
    memory_output m;
    vrx_write_pdf_xreftable(state, m.tif);
    const std::string head = "xref\r0 9 \r";
    // Stops here on a short output, as the substr below would throw.
    ASSERT_EQ(m.bytes.substr(0, head.size()), head);
    std::string entries = m.bytes.substr(head.size());
    ASSERT_EQ(entries.size(), 9u * 20);
    EXPECT_EQ(entries.substr(0, 20), "0000000000 65535 f\r\n");
    EXPECT_EQ(entries.substr(20, 20), "0000000017 00000 n\r\n");
    // Entry k starts at 20 * k, so 80 is object 4, whose offset is xref_offsets[3]. The value is
    // the largest that ten digits hold and does not fit in 32 bits.
    EXPECT_EQ(entries.substr(80, 20), "9999999999 00000 n\r\n");
}

TEST(Syntax, TrailerRepeatsOneIdentifierThatFollowsTheContent)
{
    auto trailer = [](const std::string& before) {
        memory_output m;
        vrx_put(m.tif, before);
        // Drops the document bytes from the capture, so the trailer starts at position 0, while
        // the identifier can still depend on what was written.
        m.take();
        vrx_state state;
        state.object_count = 8;
        state.catalog_object = 1;
        state.info_object = 2;
        state.xref_offset = 1234;
        vrx_write_pdf_trailer(state, m.tif);
        return m.bytes;
    };
    const std::string a = trailer("document one"), b = trailer("document two");
    const std::string prefix = "trailer\r<<\r/Size 9\r/Root 1 0 R \r/Info 2 0 R \r/ID[<";
    ASSERT_EQ(a.substr(0, prefix.size()), prefix);
    // The identifier is 16 bytes, written as 32 hexadecimal digits.
    const std::string id = a.substr(prefix.size(), 32);
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    // Both strings of the ID array are the same, and startxref repeats the offset from the state.
    EXPECT_EQ(a.substr(prefix.size() + 32), "><" + id + ">]\r>>\rstartxref\r1234\r%%EOF\r");
    EXPECT_EQ(trailer("document one"), a) << "the same document gives the same identifier";
    EXPECT_NE(b.substr(prefix.size(), 32), id) << "different documents get different identifiers";
}

TEST(Syntax, NumbersIgnoreTheProcessLocale)
{
    // The suite also runs under a comma-decimal locale.
    EXPECT_EQ(vrx_text().r(612.0f).s(" ").r(-0.5).s(" ").r(1.0 / 3).str(), "612.0000 -0.5000 0.3333");
    // Padded to ten digits, the width of a cross-reference offset.
    EXPECT_EQ(vrx_text().u10(42).str(), "0000000042");
}

}  // namespace
