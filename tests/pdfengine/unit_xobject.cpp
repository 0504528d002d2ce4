// Image dictionaries, colour spaces and transfer-function objects.
#include "memory_output.h"
#include "xobject.h"

namespace {

// Provides the common starting state for the image tests: the second page of two, 640 x 480, 8-bit
// RGB, re-encoded with Flate. A test changes the few fields it is about, calls one writer and
// compares the captured bytes. The dictionary tests cover filters, decode arrays and tile sizes,
// the colour space tests cover the forms a colour space can take, and the last test covers
// transfer functions. References to objects not written yet are derived from the state's object
// count.
vrx_state image_state()
{
    vrx_state state;
    state.page_count = 2;
    state.page_list.resize(2);
    state.tile_sets.resize(2);
    // Counted from 0: this page is named /Im2, and its tiles are in tile_sets[1].
    state.current_page = 1;
    state.image_width = 640;
    state.image_length = 480;
    state.bits_per_sample = 8;
    state.samples_per_pixel = state.output_samples = 3;
    state.color_space = COLOR_RGB;
    state.page_filter = FILTER_FLATE;
    state.transcode = DATA_REENCODE;
    state.input_predictor = 1;
    // The next object is 12, which is why the dictionaries below say "/Length 12 0 R".
    state.object_count = 11;
    return state;
}

TEST(ImageDictionary, EntriesFollowThePage)
{
    // Re-encoded Flate data declares Predictor 15, passed-through data the predictor of its input.
    // Inverted samples need a [ 1 0 ] pair per component, so CMYK gets four. Three-component JPEG
    // data is taken as YCbCr by default, so only RGB data needs ColorTransform 0.
    struct {
        const char* name;
        void (*setup)(vrx_state&);
        std::string expected;
    } cases[] = {
        {"RGB re-encoded: rows filtered as in PNG", [](vrx_state&) {},
         "/Length 12 0 R \r/Type /XObject \r/Subtype /Image \r/Name /Im2\r/Width 640\r/Height 480\r"
         "/BitsPerComponent 8\r/ColorSpace /DeviceRGB \r/Filter /FlateDecode "
         "/DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns 640 >>\r"},
        {"16-bit RGB re-encoded: the row predictors over 16-bit components",
         [](vrx_state& s) { s.bits_per_sample = 16; },
         "/Length 12 0 R \r/Type /XObject \r/Subtype /Image \r/Name /Im2\r/Width 640\r/Height 480\r"
         "/BitsPerComponent 16\r/ColorSpace /DeviceRGB \r/Filter /FlateDecode "
         "/DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 16 /Columns 640 >>\r"},
        {"bilevel min-is-white G4: no decode array, no BlackIs1",
         [](vrx_state& s) {
             s.bits_per_sample = 1; s.samples_per_pixel = s.output_samples = 1;
             // Fax decoding gives 0 for black pixels unless BlackIs1 is set, and 0 is black in
             // DeviceGray. Min-is-white data thus comes out right as it is, and a decode array
             // would invert it.
             s.color_space = COLOR_BILEVEL; s.page_filter = FILTER_CCITT_G4; s.invert = 1;
         },
         "/Length 12 0 R \r/Type /XObject \r/Subtype /Image \r/Name /Im2\r/Width 640\r/Height 480\r"
         "/BitsPerComponent 1\r/ColorSpace /DeviceGray \r"
         "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 640 /Rows 480>>\r"},
        {"bilevel min-is-white G4 under an ICC profile: still no decode array",
         [](vrx_state& s) {
             s.bits_per_sample = 1; s.samples_per_pixel = s.output_samples = 1; s.icc_object = 8;
             // The profile replaces only the colour space; the fax filter already settles the
             // polarity, as in the case before.
             s.color_space = COLOR_BILEVEL | COLOR_ICC; s.page_filter = FILTER_CCITT_G4; s.invert = 1;
         },
         "/Length 12 0 R \r/Type /XObject \r/Subtype /Image \r/Name /Im2\r/Width 640\r/Height 480\r"
         "/BitsPerComponent 1\r/ColorSpace [/ICCBased 8 0 R] \r"
         "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 640 /Rows 480>>\r"},
        {"bilevel min-is-black G4",
         [](vrx_state& s) {
             s.bits_per_sample = 1; s.samples_per_pixel = s.output_samples = 1;
             // With min-is-black data the coder's black runs stand for 1 bits, which are white.
             // BlackIs1 true gives those 1 bits back.
             s.color_space = COLOR_BILEVEL; s.page_filter = FILTER_CCITT_G4;
         },
         "/Length 12 0 R \r/Type /XObject \r/Subtype /Image \r/Name /Im2\r/Width 640\r/Height 480\r"
         "/BitsPerComponent 1\r/ColorSpace /DeviceGray \r"
         "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 640 /Rows 480 /BlackIs1 true >>\r"},
        {"gray min-is-white Flate",
         [](vrx_state& s) { s.samples_per_pixel = s.output_samples = 1; s.color_space = COLOR_GRAY; s.invert = 1; },
         "/Length 12 0 R \r/Type /XObject \r/Subtype /Image \r/Name /Im2\r/Width 640\r/Height 480\r"
         "/BitsPerComponent 8\r/ColorSpace /DeviceGray \r/Decode [ 1 0 ]\r/Filter /FlateDecode "
         "/DecodeParms << /Predictor 15 /Colors 1 /BitsPerComponent 8 /Columns 640 >>\r"},
        {"JPEG YCbCr", [](vrx_state& s) { s.page_filter = FILTER_DCT; s.input_photometric = PHOTOMETRIC_YCBCR; },
         "/Length 12 0 R \r/Type /XObject \r/Subtype /Image \r/Name /Im2\r/Width 640\r/Height 480\r"
         "/BitsPerComponent 8\r/ColorSpace /DeviceRGB \r/Filter /DCTDecode "},
        {"JPEG RGB", [](vrx_state& s) { s.page_filter = FILTER_DCT; s.input_photometric = PHOTOMETRIC_RGB; },
         "/Length 12 0 R \r/Type /XObject \r/Subtype /Image \r/Name /Im2\r/Width 640\r/Height 480\r"
         "/BitsPerComponent 8\r/ColorSpace /DeviceRGB \r/Filter /DCTDecode /DecodeParms << /ColorTransform 0 >>\r"},
        {"Deflate with predictor passed through",
         [](vrx_state& s) { s.transcode = DATA_PASS_THROUGH; s.input_predictor = 2; },
         "/Length 12 0 R \r/Type /XObject \r/Subtype /Image \r/Name /Im2\r/Width 640\r/Height 480\r"
         "/BitsPerComponent 8\r/ColorSpace /DeviceRGB \r/Filter /FlateDecode "
         "/DecodeParms << /Predictor 2 /Colors 3 /BitsPerComponent 8 /Columns 640 >>\r"},
        {"inverse CMYK decodes every sample",
         [](vrx_state& s) { s.samples_per_pixel = s.output_samples = 4; s.color_space = COLOR_CMYK; s.invert = 1; },
         "/Length 12 0 R \r/Type /XObject \r/Subtype /Image \r/Name /Im2\r/Width 640\r/Height 480\r"
         "/BitsPerComponent 8\r/ColorSpace /DeviceCMYK \r/Decode [ 1 0 1 0 1 0 1 0 ]\r/Filter /FlateDecode "
         "/DecodeParms << /Predictor 15 /Colors 4 /BitsPerComponent 8 /Columns 640 >>\r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vrx_state state = image_state();
        c.setup(state);
        memory_output m;
        // Tile number 0 asks for the whole page image, named without a tile suffix. The stream
        // length is not known yet, so it is written as a reference.
        EXPECT_EQ(vrx_write_pdf_xobject_stream_dict(0, state, m.tif), c.expected.size());
        EXPECT_EQ(m.bytes, c.expected);
    }
}

TEST(ImageDictionary, EdgeTilesGetTheirOwnSize)
{
    // 250 x 150 with 100 x 100 tiles: a 3 x 2 grid.
    vrx_state state = image_state();
    // Must be the entry of current_page, as the size functions are given no page.
    vrx_tile_set& set = state.tile_sets[1];
    set.tile_count = 6; set.tile_width = 100; set.tile_length = 100;
    set.tiles_across = 3; set.tiles_down = 2; set.edge_width = 50; set.edge_length = 50;
    // 250 = 100 + 100 + 50 across and 150 = 100 + 50 down. Only tile 6 is short both ways.
    const uint32_t widths[] = {100, 100, 50, 100, 100, 50}, heights[] = {100, 100, 100, 50, 50, 50};
    // Tile numbers start at 1 here, since 0 means an untiled image; the edge predicates in tiles.h
    // take indexes from 0.
    for (uint32_t t = 1; t <= 6; ++t) {
        EXPECT_EQ(vrx_xobject_width(state, t), widths[t - 1]) << t;
        EXPECT_EQ(vrx_xobject_height(state, t), heights[t - 1]) << t;
    }
    memory_output m;
    vrx_write_pdf_xobject_stream_dict(3, state, m.tif);
    // Tile 3 ends the first row: narrow, but of full height.
    EXPECT_NE(m.bytes.find("/Name /Im2_3\r/Width 50\r/Height 100\r"), std::string::npos) << m.bytes;
}

// Returns the colour space as written, after checking that the returned count matches the bytes.
// The state is not const because the writer clears flags in it for a while.
std::string color_space(vrx_state& state)
{
    memory_output m;
    uint64_t n = vrx_write_pdf_xobject_cs(state, m.tif);
    EXPECT_EQ(n, m.bytes.size());
    return m.bytes;
}

TEST(ColorSpace, EveryKindIsWrittenExactly)
{
    // The number after an indexed base is the highest palette index, 2^bits - 1: 255, 15 or 1.
    // White points are computed from x and y with Y = 1: for 0.3127, 0.3290 X is x / y = 0.9505
    // and Z is (1 - x - y) / y = 1.0891.
    struct {
        const char* name;
        void (*setup)(vrx_state&);
        std::string expected;
    } cases[] = {
        {"indexed RGB, 8 bits", [](vrx_state& s) { s.color_space = COLOR_RGB | COLOR_INDEXED; s.palette_object = 7; },
         "[ /Indexed /DeviceRGB \r255 7 0 R ]\r"},
        {"indexed CMYK, 4 bits",
         [](vrx_state& s) { s.color_space = COLOR_CMYK | COLOR_INDEXED; s.palette_object = 9; s.bits_per_sample = 4; },
         "[ /Indexed /DeviceCMYK \r15 9 0 R ]\r"},
        {"indexed, 1 bit", [](vrx_state& s) { s.color_space = COLOR_RGB | COLOR_INDEXED; s.palette_object = 7; s.bits_per_sample = 1; },
         "[ /Indexed /DeviceRGB \r1 7 0 R ]\r"},
        {"ICC", [](vrx_state& s) { s.color_space = COLOR_RGB | COLOR_ICC; s.icc_object = 8; }, "[/ICCBased 8 0 R] \r"},
        {"indexed with ICC: the profile is the palette's base",
         [](vrx_state& s) { s.color_space = COLOR_RGB | COLOR_INDEXED | COLOR_ICC; s.icc_object = 8; s.palette_object = 7; },
         "[ /Indexed [/ICCBased 8 0 R] \r255 7 0 R ]\r"},
        {"CalGray D65",
         [](vrx_state& s) { s.color_space = COLOR_GRAY | COLOR_CALIBRATED_GRAY; s.white_x = 0.3127f; s.white_y = 0.3290f; },
         "[/CalGray << \r/WhitePoint [0.9505 1.0000 1.0891] \r/Gamma 2.2 \r>>] \r"},
        {"CalRGB sRGB",
         [](vrx_state& s) {
             // The matrix lists X, Y, Z for red, then green, then blue. The three sum to the white
             // point: 0.4124 + 0.3576 + 0.1805 = 0.9505, and the Y values to 1.
             s.color_space = COLOR_RGB | COLOR_CALIBRATED_RGB; s.white_x = 0.3127f; s.white_y = 0.3290f;
             const float p[6] = {0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f};
             std::copy(p, p + 6, s.primaries);
         },
         "[/CalRGB << \r/WhitePoint [0.9505 1.0000 1.0891] \r"
         "/Matrix [0.4124 0.2126 0.0193 0.3576 0.7152 0.1192 0.1805 0.0722 0.9505] \r/Gamma [2.2 2.2 2.2] \r>>] \r"},
        {"CIELab D50 without a stray array",
         [](vrx_state& s) {
             s.color_space = COLOR_LAB; s.white_x = 0.3457f; s.white_y = 0.3585f;
             // Range is written as a min, a max, b min, b max.
             s.lab_a_min = -127; s.lab_a_max = 127; s.lab_b_min = -127; s.lab_b_max = 127;
         },
         "[/Lab << \r/WhitePoint [0.9643 1.0000 0.8251] \r/Range [-127 127 -127 127] \r>>] \r"},
        {"CMYK", [](vrx_state& s) { s.color_space = COLOR_CMYK; }, "/DeviceCMYK \r"},
        {"bilevel", [](vrx_state& s) { s.color_space = COLOR_BILEVEL; }, "/DeviceGray \r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        vrx_state state = image_state();
        c.setup(state);
        // An indexed space with a profile is written by nesting one colour space in another, so
        // the flags are compared before and after.
        const uint32_t before = state.color_space;
        EXPECT_EQ(color_space(state), c.expected);
        EXPECT_EQ(state.color_space, before) << "flags cleared while writing must be set again";
    }
}

TEST(ColorSpace, IccDictionaryCountsTheComponentsWritten)
{
    vrx_state state = image_state();
    state.color_space = COLOR_RGB | COLOR_ICC;
    state.icc_size = 3144;
    state.samples_per_pixel = 4;  // RGBA, written as RGB
    // N has to match the image data as written, so the alpha sample does not count.
    state.output_samples = 3;
    memory_output m;
    vrx_write_pdf_xobject_icccs_dict(state, m.tif);
    EXPECT_EQ(m.bytes, "/N 3 \r/Alternate /DeviceRGB \r/Length 3144\r");

    vrx_state indexed = image_state();
    indexed.color_space = COLOR_CMYK | COLOR_INDEXED | COLOR_ICC;
    indexed.icc_size = 10;
    // The pixels hold one palette index each, but the profile describes the palette's CMYK
    // entries: N is 4, not 1.
    indexed.samples_per_pixel = indexed.output_samples = 1;
    memory_output n;
    vrx_write_pdf_xobject_icccs_dict(indexed, n.tif);
    EXPECT_EQ(n.bytes, "/N 4 \r/Alternate /DeviceCMYK \r/Length 10\r");
}

TEST(TransferFunction, ObjectsReferToOneOrThreeFunctions)
{
    // One entry per 2-bit sample value, 2^2 = 4.
    static const uint16_t table[4] = {0x0000, 0x1234, 0xABCD, 0xFFFF};
    vrx_state state = image_state();
    state.bits_per_sample = state.decoded_bits = 2;
    state.transfer_tables[0] = state.transfer_tables[1] = state.transfer_tables[2] = table;
    // The functions follow as objects 8, 9 and 10. The count stays 7 through both writes below, so
    // both start at 8.
    state.object_count = 7;

    state.transfer_count = 1;
    memory_output one;
    vrx_write_pdf_transfer(state, one.tif);
    EXPECT_EQ(one.bytes, "<< /Type /ExtGState \r/TR 8 0 R  >> \r");

    // With three functions the array needs four entries, so /Identity fills the last.
    state.transfer_count = 3;
    memory_output three;
    vrx_write_pdf_transfer(state, three.tif);
    EXPECT_EQ(three.bytes, "<< /Type /ExtGState \r/TR [ 8 0 R 9 0 R 10 0 R /Identity ]  >> \r");

    memory_output dict;
    vrx_write_pdf_transfer_dict(state, dict.tif, 0);
    // Size is the number of table entries, and Length is 4 entries of 2 bytes.
    EXPECT_EQ(dict.bytes, "/FunctionType 0 \r/Domain [0.0 1.0] \r/Range [0.0 1.0] \r/Size [4] \r"
                          "/BitsPerSample 16 \r/Length 8\r");
    memory_output data;
    EXPECT_EQ(vrx_write_pdf_transfer_stream(state, data.tif, 2), 8u);
    // Entries are written high byte first: 0x1234 becomes 12 34. The length is given because the
    // data starts with zero bytes, at which a C string would end.
    EXPECT_EQ(data.bytes, std::string("\x00\x00\x12\x34\xAB\xCD\xFF\xFF", 8));
}

}  // namespace
