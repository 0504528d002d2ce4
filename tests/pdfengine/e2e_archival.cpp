// Archival PDFs (PDF/A-2b): every rule the checker knows holds for a
// document mixing every kind of page and for the whole corpus; the output
// intent follows the first page in a device colour space and pages of the
// other family get the other profile; transfer functions are left out with
// a warning naming the page; pages look as they do without the option, and
// without it the checker finds the rules broken.
#include <fstream>
#include <iterator>

#include "e2e_helpers.h"
#include "pdfa_check.h"

namespace {

using namespace e2e;

// The profiles the program embeds, as Debian installs them
// (icc-profiles-free and libgs-common).
std::vector<unsigned char> profile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct Archival {
    std::vector<unsigned char> srgb = profile("/usr/share/color/icc/sRGB.icc");
    std::vector<unsigned char> cmyk = profile("/usr/share/color/icc/ghostscript/ps_cmyk.icc");

    vrx_options options() const
    {
        vrx_options o{};
        o.pdfa = 1;
        o.srgb_profile = srgb.data();
        o.srgb_profile_size = srgb.size();
        o.cmyk_profile = cmyk.data();
        o.cmyk_profile_size = cmyk.size();
        return o;
    }
};

Conversion convert_archival(const std::string& pdf, const std::string& tiff, const Archival& a)
{
    TiffMessageCapture capture;
    Conversion c;
    const vrx_options o = a.options();
    c.result = _tiff_pdf_with(pdf.c_str(), tiff.c_str(), &o);
    c.errors = capture.all_errors();
    c.warnings = capture.warnings();
    return c;
}

// Every rule reported, and each one kept.
void expect_every_rule_kept(const std::map<std::string, std::string>& results, const std::string& what)
{
    for (const std::string& rule : pdfa_rules()) {
        const auto r = results.find(rule);
        ASSERT_NE(r, results.end()) << what << ": the checker did not report " << rule;
        EXPECT_EQ(r->second, "ok") << what << ": " << rule;
    }
}

TiffPage cmyk_page() { return pattern_page(40, 30, 8, 4, PHOTOMETRIC_SEPARATED); }
TiffPage jpeg_page()
{
    TiffPage p = pattern_page(64, 48, 8, 3, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG);
    p.jpeg_rgb_input = true;
    p.rows_per_strip = 16;
    return p;
}
TiffPage transfer_page()
{
    TiffPage p = pattern_page(30, 20, 8, 3, PHOTOMETRIC_RGB);
    p.transfer = {make_transfer_table(8, 2.0), make_transfer_table(8, 2.2), make_transfer_table(8, 2.4)};
    return p;
}

// Pages of every kind; the transfer function is on page 7, 16-bit RGB
// samples on page 10.
std::vector<TiffPage> mixed_pages()
{
    TiffPage icc = pattern_page(30, 20, 8, 3, PHOTOMETRIC_RGB);
    icc.icc_profile = make_icc_profile("RGB ");
    TiffPage tiled = pattern_page(40, 33, 8, 1, PHOTOMETRIC_MINISBLACK, COMPRESSION_ADOBE_DEFLATE);
    tiled.tile_width = tiled.tile_length = 16;
    TiffPage cmyk_palette = palette_page(36, 20, 8);
    return {bilevel_page(203, 97, PHOTOMETRIC_MINISWHITE, COMPRESSION_CCITTFAX4),
            jpeg_page(),
            pattern_page(40, 30, 8, 3, PHOTOMETRIC_CIELAB),
            cmyk_page(),
            alpha_page(41, 27, 3, EXTRASAMPLE_UNASSALPHA),
            palette_page(45, 30, 4),
            transfer_page(),
            icc,
            tiled,
            pattern_page(30, 20, 16, 3, PHOTOMETRIC_RGB, COMPRESSION_ADOBE_DEFLATE)};
}

TEST(Archival, MixedDocumentKeepsEveryRuleAndLooksAsWithoutTheOption)
{
    TempDir dir;
    const std::string tiff = dir.file("mixed.tif");
    const std::vector<TiffPage> pages = mixed_pages();
    write_tiff(tiff, pages);
    const Archival a;
    const std::string archival = dir.file("archival.pdf"), plain = dir.file("plain.pdf");
    const Conversion c = convert_archival(archival, tiff, a);
    ASSERT_EQ(c.result, 0) << c.errors;
    ASSERT_EQ(convert(plain, tiff).result, 0);
    EXPECT_EQ(qpdf_check(archival), 0);

    const auto results = pdfa_check({archival, plain});
    expect_every_rule_kept(results.at(archival), "archival");
    // The same document without the option breaks the rules the option
    // is for: the checks can fail.
    const std::map<std::string, std::string>& without = results.at(plain);
    for (const char* rule : {"header", "metadata", "output-intent", "device-colour", "transfer-functions"})
        EXPECT_NE(without.at(rule), "ok") << rule << " holds without the option";

    // One warning, naming the page whose transfer function is left out.
    unsigned transfer_warnings = 0;
    for (const TiffMessage& w : c.warnings)
        if (contains(w.text, "transfer function is left out")) {
            ++transfer_warnings;
            EXPECT_TRUE(contains(w.text, "page 7")) << w.text;
            EXPECT_TRUE(contains(w.text, tiff)) << w.text;
        }
    EXPECT_EQ(transfer_warnings, 1u);

    // Pages in the output intent's family, or in a space of their own, look
    // exactly as without the option (the CMYK page, drawn through its
    // profile, and the transfer page, drawn without its function, differ
    // by design).
    ASSERT_EQ(pdf_page_count(archival), static_cast<int>(pages.size()));
    for (int page : {1, 2, 3, 5, 6, 8, 9, 10}) {
        SCOPED_TRACE(page);
        const PdfBox box = pdf_media_boxes(plain)[page - 1];
        const uint32_t w = pages[page - 1].width, h = pages[page - 1].height;
        const RasterDiff diff = compare_rasters(render_mupdf(archival, page, w, h), render_mupdf(plain, page, w, h));
        EXPECT_TRUE(diff.same) << diff.report;
        EXPECT_EQ(pdf_media_boxes(archival)[page - 1].width(), box.width());
    }
}

struct FamilyCase {
    const char* why;
    std::vector<TiffPage> pages;
    const char* intent;      // the output intent's family
    bool other_profile;      // a page draws with the other family's profile
};

class ArchivalFamilies : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(ArchivalFamilies, FollowTheFirstDevicePage)
{
    const FamilyCase& c = GetParam();
    TempDir dir;
    write_tiff(dir.file("in.tif"), c.pages);
    const Archival a;
    ASSERT_EQ(convert_archival(dir.file("out.pdf"), dir.file("in.tif"), a).result, 0);
    expect_every_rule_kept(pdfa_check({dir.file("out.pdf")}).at(dir.file("out.pdf")), c.why);
    const std::string text = file_text(dir.file("out.pdf"));
    EXPECT_TRUE(contains(text, c.intent)) << c.why;
    EXPECT_EQ(contains(text, "/ICCBased"), c.other_profile) << c.why;
}

INSTANTIATE_TEST_SUITE_P(
    Documents, ArchivalFamilies,
    ::testing::Values(
        FamilyCase{"RGB only", {pattern_page(20, 10, 8, 3, PHOTOMETRIC_RGB)}, "(sRGB IEC61966-2.1)", false},
        FamilyCase{"CMYK only", {cmyk_page(), cmyk_page()}, "/OutputConditionIdentifier (Custom)", false},
        FamilyCase{"gray only: sRGB", {pattern_page(20, 10, 8, 1, PHOTOMETRIC_MINISBLACK)}, "(sRGB IEC61966-2.1)",
                   false},
        FamilyCase{"gray, then CMYK first among devices, then RGB",
                   {pattern_page(20, 10, 8, 1, PHOTOMETRIC_MINISBLACK), cmyk_page(), jpeg_page()},
                   "/OutputConditionIdentifier (Custom)", true},
        FamilyCase{"RGB, then CMYK", {jpeg_page(), cmyk_page()}, "(sRGB IEC61966-2.1)", true},
        FamilyCase{"palette (RGB), then CMYK", {palette_page(20, 10, 4), cmyk_page()}, "(sRGB IEC61966-2.1)", true}),
    [](const ::testing::TestParamInfo<FamilyCase>& info) { return "case_" + std::to_string(info.index); });

TEST(Archival, WithoutProfilesIsRefused)
{
    TempDir dir;
    write_tiff(dir.file("in.tif"), pattern_page(20, 10, 8, 3, PHOTOMETRIC_RGB));
    TiffMessageCapture capture;
    vrx_options o{};
    o.pdfa = 1;
    EXPECT_EQ(_tiff_pdf_with(dir.file("out.pdf").c_str(), dir.file("in.tif").c_str(), &o), 1);
    EXPECT_TRUE(capture.has_error("needs an sRGB and a CMYK colour profile")) << capture.all_errors();
    EXPECT_FALSE(file_exists(dir.file("out.pdf")));
}

TEST(Archival, EveryConvertibleCorpusFileKeepsEveryRule)
{
    const std::string images = std::string(VORALIX_CORPUS_DIR) + "/pillow/Tests/images";
    const std::vector<std::string> names = directory_entries(images);
    if (names.empty())
        GTEST_SKIP() << "no corpus at " << images;
    TempDir dir;
    const Archival a;
    std::vector<std::string> pdfs;
    for (const std::string& name : names) {
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos || (name.substr(dot) != ".tif" && name.substr(dot) != ".tiff"))
            continue;
        const std::string pdf = dir.file(name + ".pdf");
        // Files the engine refuses are covered by the corpus sweep.
        if (convert_archival(pdf, images + "/" + name, a).result == 0)
            pdfs.push_back(pdf);
    }
    ASSERT_GT(pdfs.size(), 40u) << "most of the corpus converts";
    const auto results = pdfa_check(pdfs);
    for (const std::string& pdf : pdfs)
        expect_every_rule_kept(results.count(pdf) ? results.at(pdf) : std::map<std::string, std::string>{}, pdf);
}

}  // namespace
