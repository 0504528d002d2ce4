// Every real-world TIFF of the corpus either converts to a clean PDF whose
// pages look like the TIFF's, or is refused cleanly; none crashes or hangs
// the engine. Each conversion runs in a child process with a time limit, so
// one crash is reported as that file's failure and the sweep goes on.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

#include "e2e_helpers.h"

namespace {

using namespace e2e;

const std::string corpus_images = std::string(VORALIX_CORPUS_DIR) + "/pillow/Tests/images";

std::vector<std::string> corpus_files()
{
    std::vector<std::string> names;
    if (DIR* d = opendir(corpus_images.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            const size_t dot = name.rfind('.');
            if (dot != std::string::npos && (name.substr(dot) == ".tif" || name.substr(dot) == ".tiff"))
                names.push_back(name);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    if (names.empty())
        names.push_back("");  // one placeholder case that reports the skip
    return names;
}

std::string test_name(const std::string& file)
{
    std::string n = file.empty() ? "corpus_absent" : file;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return n;
}

// True when one pixel is a whole number of 1/10000 points on both axes: the
// PDF then places every image and tile edge exactly on a pixel border, and
// mupdf draws the image pixel for pixel. Otherwise it resamples slightly.
bool placed_exactly(const TiffDirectoryInfo& d)
{
    const PageSize size = expected_page_size(d);
    const bool turned = d.orientation > 4 && d.orientation <= 8;
    const double px = (turned ? size.height : size.width) / d.width * 1e4;
    const double py = (turned ? size.width : size.height) / d.height * 1e4;
    return std::fabs(px - std::round(px)) < 1e-3 && std::fabs(py - std::round(py)) < 1e-3;
}

bool has_extra_samples_tag(const std::string& tiff, unsigned directory)
{
    TIFF* t = TIFFOpen(tiff.c_str(), "r");
    if (t == nullptr)
        return false;
    uint16_t count = 0;
    uint16_t* kinds = nullptr;
    const bool has = TIFFSetDirectory(t, static_cast<tdir_t>(directory)) &&
                     TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count == 1;
    TIFFClose(t);
    return has;
}

// Compares one converted page with what the TIFF directory shows, where the
// oracle can tell: alpha composited onto white, CMYK by its samples, JPEG
// within a tolerance, everything else exactly (or, where mupdf must
// resample, by the mean difference). Not compared: Lab pages, four-sample
// RGB pages without ExtraSamples (which the engine takes as inverse CMYK
// while libtiff's reader shows RGB), and pages under a point in size.
void expect_page_like_directory(const std::string& pdf, int page, const std::string& tiff, const TiffDirectoryInfo& d)
{
    SCOPED_TRACE("page " + std::to_string(page) + " (directory " + std::to_string(d.directory) + ")");
    if (d.photometric == PHOTOMETRIC_CIELAB || d.photometric == PHOTOMETRIC_ICCLAB || d.photometric == PHOTOMETRIC_ITULAB)
        return;
    const PageSize size = expected_page_size(d);
    if (size.width < 1 || size.height < 1)
        return;
    if (d.photometric == PHOTOMETRIC_RGB && d.samples == 4 && !has_extra_samples_tag(tiff, d.directory))
        return;
    const bool exact = placed_exactly(d);
    std::string why;
    if (!rgba_decodable(tiff, d.directory, &why))
        return;  // libtiff's reader cannot show this page either
    // An extra sample of no stated meaning is dropped, as libtiff's reader
    // drops it; any other single extra sample is alpha.
    uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    {
        TIFF* t = TIFFOpen(tiff.c_str(), "r");
        ASSERT_NE(t, nullptr);
        TIFFSetDirectory(t, static_cast<tdir_t>(d.directory));
        uint16_t count = 0;
        uint16_t* kinds = nullptr;
        if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &count, &kinds) && count == 1)
            extra = kinds[0];
        TIFFClose(t);
    }
    const bool alpha = extra != EXTRASAMPLE_UNSPECIFIED &&
                       ((d.photometric == PHOTOMETRIC_RGB && d.samples == 4) ||
                        (d.samples == 2 && (d.photometric == PHOTOMETRIC_MINISBLACK || d.photometric == PHOTOMETRIC_MINISWHITE)));
    if (alpha && d.bits == 8 && d.photometric != PHOTOMETRIC_MINISWHITE) {
        const AlphaKind kind = extra == EXTRASAMPLE_ASSOCALPHA ? AlphaKind::associated : AlphaKind::unassociated;
        expect_rendered(pdf, page,
                        apply_orientation(composite_on_white(read_decoded_samples(tiff, d.directory), kind), d.orientation),
                        exact ? 0 : 255, exact ? 0 : 8.0);
        return;
    }
    if (alpha)
        return;
    if (d.photometric == PHOTOMETRIC_SEPARATED && d.samples == 4 && d.bits == 8) {
        expect_rendered(pdf, page, apply_orientation(samples_to_raster(read_decoded_samples(tiff, d.directory)), d.orientation),
                        exact ? 0 : 255, exact ? 0 : 8.0, RenderColor::cmyk);
        return;
    }
    // mupdf decodes some JPEG tiles a little differently from libjpeg (their
    // streams decode exactly with libjpeg), hence the wide per-sample bound.
    if (d.compression == COMPRESSION_JPEG) {
        expect_rendered(pdf, page, oracle_page_rgb(tiff, d.directory), 96, exact ? 2.0 : 8.0);
        return;
    }
    // Samples wider than 8 bits: libtiff's reader rounds them to 8 bits,
    // mupdf takes their high byte.
    const int deep = d.bits > 8 ? 1 : 0;
    expect_rendered(pdf, page, oracle_page_rgb(tiff, d.directory), exact ? deep : 255, exact ? deep : 8.0);
}

class Corpus : public ::testing::TestWithParam<std::string> {};

TEST_P(Corpus, ConvertsOrRefusesCleanly)
{
    if (GetParam().empty())
        GTEST_SKIP() << "no corpus at " << corpus_images;
    const std::string tiff = corpus_images + "/" + GetParam();
    TempDir dir;
    const std::string pdf = dir.file("out.pdf");

    const ProcessResult child = run_in_child([&] {
        TIFFSetWarningHandler(nullptr);
        return _tiff_pdf(pdf.c_str(), tiff.c_str());
    }, 120);
    ASSERT_TRUE(child.exited_with(0) || child.exited_with(1)) << "conversion " << child.describe();
    EXPECT_FALSE(contains(child.err, "Sanitizer") || contains(child.err, "runtime error:")) << child.err;

    // The check, which writes nothing, comes to the conversion's verdict.
    const ProcessResult checked = run_in_child([&] {
        TIFFSetWarningHandler(nullptr);
        return vrx_check_tiff(tiff.c_str(), nullptr);
    }, 120);
    EXPECT_TRUE(checked.exited_with(child.exit_code)) << "check " << checked.describe() << "\nconversion: " << child.err;

    if (child.exit_code == 1) {
        EXPECT_FALSE(file_exists(pdf)) << "a refused file left a PDF behind";
        return;
    }
    std::string report;
    EXPECT_EQ(qpdf_check(pdf, &report), 0) << report;
    std::vector<TiffDirectoryInfo> pages;
    try {
        pages = pdf_page_order(list_directories(tiff));
    } catch (const std::exception& e) {
        FAIL() << "converted, but libtiff cannot list the file's directories: " << e.what();
    }
    ASSERT_EQ(pdf_page_count(pdf), static_cast<int>(pages.size()));
    const auto boxes = pdf_media_boxes(pdf);
    ASSERT_EQ(boxes.size(), pages.size());
    // Every page libtiff can decode must render without a word from mupdf.
    bool decodable = true;
    for (const auto& d : pages) {
        std::string why;
        decodable = decodable && rgba_decodable(tiff, d.directory, &why);
    }
    if (decodable) {
        EXPECT_EQ(mupdf_messages(pdf), "");
    }
    for (size_t k = 0; k < pages.size(); ++k) {
        const PageSize want = expected_page_size(pages[k]);
        EXPECT_NEAR(boxes[k].width(), want.width, 0.011 + want.width * 1e-5) << "page " << k + 1;
        EXPECT_NEAR(boxes[k].height(), want.height, 0.011 + want.height * 1e-5) << "page " << k + 1;
        expect_page_like_directory(pdf, static_cast<int>(k) + 1, tiff, pages[k]);
    }
}

INSTANTIATE_TEST_SUITE_P(PillowImages, Corpus, ::testing::ValuesIn(corpus_files()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return test_name(info.param); });

}  // namespace
