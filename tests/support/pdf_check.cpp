/*
 * Runs command-line PDF tools and turns what they print or draw into values a test can compare.
 * The queries parse the text output of qpdf, pdfinfo and pdfimages; the page list from qpdf leads
 * to the page objects, from which the media boxes are read. The three renderers each build a
 * command line and hand it to run_renderer, which runs it, loads the image through read_pnm,
 * deletes the file and insists on the requested size. Tool failures mostly surface as
 * std::runtime_error, but qpdf_check and pdf_page_count return -1 and mupdf_messages returns the
 * failure as text.
 */
#include "pdf_check.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <locale>
#include <sstream>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "process.h"

namespace vrxtest {

namespace {

std::string format_number(double v)
{
    char buf[64];
    // No digit grouping is requested, so a comma in the buffer can only be the decimal sign.
    std::snprintf(buf, sizeof buf, "%.6f", v);
    // The tools parse a full stop whatever the test's locale is.
    for (char* p = buf; *p; ++p)
        if (*p == ',')
            *p = '.';
    return buf;
}

std::string temp_render_path(const char* suffix)
{
    // mkstemp replaces the six X characters in place, so the template has to be a writable array.
    char tmpl[] = "/tmp/vrx-render-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0)
        throw std::runtime_error("cannot create a temporary file for rendering");
    close(fd);
    // Only the name is wanted: the tools write to longer names built from it, and the empty file
    // would otherwise stay behind.
    unlink(tmpl);
    return std::string(tmpl) + suffix;
}

PdfBox page_box(const std::string& pdf, int page)
{
    const auto boxes = pdf_media_boxes(pdf);
    // Pages count from 1. Testing for values below 1 first keeps a negative number from becoming a
    // huge index in the cast.
    if (page < 1 || static_cast<size_t>(page) > boxes.size())
        throw std::runtime_error(pdf + ": no page " + std::to_string(page) + " to render");
    return boxes[static_cast<size_t>(page) - 1];
}

}  // namespace

int qpdf_check(const std::string& pdf, std::string* output)
{
    const ProcessResult r = run_process({"qpdf", "--check", pdf});
    // Filled in before the outcome is judged, so the caller has the tool's messages even when the
    // result is -1.
    if (output != nullptr)
        *output = r.out + r.err;
    // -1 stands for a check that did not run to its own end; any exit code of qpdf, such as 3 for
    // warnings alone, is passed on for the caller to judge.
    if (!r.started || r.timed_out || r.signal != 0)
        return -1;
    return r.exit_code;
}

int pdf_page_count(const std::string& pdf)
{
    const ProcessResult r = run_process({"qpdf", "--show-npages", pdf});
    // Any exit code but 0 gives -1, so a file that qpdf merely warns about has no page count here
    // either.
    if (!r.exited_with(0))
        return -1;
    return std::atoi(r.out.c_str());
}

std::vector<PdfBox> pdf_media_boxes(const std::string& pdf)
{
    // The page objects give the numbers exactly as written (pdfinfo rounds
    // to two decimals, too coarse to render at an exact resolution); a page
    // that inherits its box falls back to pdfinfo's value.
    std::vector<PdfBox> boxes;
    // A file without a readable page count gives an empty list of boxes instead of an exception;
    // page_box then reports the page as missing.
    const std::vector<int> pages = pdf_page_count(pdf) > 0 ? pdf_page_objects(pdf) : std::vector<int>();
    std::vector<PdfBox> rounded;
    for (size_t i = 0; i < pages.size(); ++i) {
        const std::string text = pdf_object_text(pdf, pages[i]);
        PdfBox b;
        const size_t at = text.find("/MediaBox [");
        // 11 is the length of the searched text, so reading starts after the bracket: "/MediaBox [
        // 0 0 612 792 ]" gives 0, 0, 612 and 792. Without a match the stream is empty, the
        // extraction fails and the fallback below takes over.
        std::istringstream in(at == std::string::npos ? std::string() : text.substr(at + 11));
        // A new stream adopts the global C++ locale; the classic one makes sure that a full stop
        // is read as the decimal sign.
        in.imbue(std::locale::classic());
        if (in >> b.x1 >> b.y1 >> b.x2 >> b.y2) {
            boxes.push_back(b);
            continue;
        }
        // pdfinfo runs at most once, at the first page without a box of its own. It is asked for
        // all pages, so that rounded[i] belongs to pages[i].
        if (rounded.empty()) {
            const ProcessResult r =
                run_process({"pdfinfo", "-box", "-f", "1", "-l", std::to_string(pages.size()), pdf});
            if (!r.exited_with(0))
                throw std::runtime_error("pdfinfo failed on " + pdf + ": " + r.describe());
            std::istringstream lines(r.out);
            std::string line;
            while (std::getline(lines, line)) {
                int page = 0;
                PdfBox p;
                // A blank in the format matches any run of spaces, so column padding does not
                // matter. Lines for other boxes stop matching after the page number and are
                // dropped.
                if (std::sscanf(line.c_str(), "Page %d MediaBox: %lf %lf %lf %lf", &page, &p.x1, &p.y1, &p.x2, &p.y2) == 5)
                    rounded.push_back(p);
            }
        }
        // Reached when pdfinfo printed fewer box lines than there are pages.
        if (i >= rounded.size())
            throw std::runtime_error(pdf + ": no media box for page " + std::to_string(i + 1));
        boxes.push_back(rounded[i]);
    }
    return boxes;
}

std::vector<PdfImage> pdf_images(const std::string& pdf)
{
    const ProcessResult r = run_process({"pdfimages", "-list", pdf});
    if (!r.exited_with(0))
        throw std::runtime_error("pdfimages failed on " + pdf + ": " + r.describe());
    std::vector<PdfImage> images;
    std::istringstream in(r.out);
    std::string line;
    int line_no = 0;
    while (std::getline(in, line)) {
        if (++line_no <= 2)
            continue;  // header and ruler
        std::istringstream f(line);
        PdfImage im;
        int num = 0, generation = 0;
        std::string interp;
        // num and interp are read just to step over their columns, and the columns after
        // generation are ignored. A row with a field that does not parse is left out without an
        // error.
        if (f >> im.page >> num >> im.type >> im.width >> im.height >> im.color >> im.components >> im.bpc >>
            im.encoding >> interp >> im.object >> generation)
            images.push_back(im);
    }
    return images;
}

std::string pdf_object_text(const std::string& pdf, int object)
{
    const ProcessResult r = run_process({"qpdf", "--show-object=" + std::to_string(object), pdf});
    if (!r.exited_with(0))
        throw std::runtime_error("qpdf --show-object failed on " + pdf + ": " + r.describe());
    return r.out;
}

std::vector<uint8_t> pdf_stream_raw(const std::string& pdf, int object)
{
    // Gives the stream as it is stored, still encoded, for tests that look at the coded bytes
    // themselves.
    const ProcessResult r = run_process({"qpdf", "--show-object=" + std::to_string(object), "--raw-stream-data", pdf});
    if (!r.exited_with(0))
        throw std::runtime_error("qpdf --raw-stream-data failed on " + pdf + ": " + r.describe());
    // Copying by range keeps zero bytes, which a C string would end at.
    return std::vector<uint8_t>(r.out.begin(), r.out.end());
}

std::vector<uint8_t> pdf_stream_decoded(const std::string& pdf, int object)
{
    // Unlike the raw form, qpdf undoes the stream's filters here, so the bytes are the content
    // after decompression.
    const ProcessResult r =
        run_process({"qpdf", "--show-object=" + std::to_string(object), "--filtered-stream-data", pdf});
    if (!r.exited_with(0))
        throw std::runtime_error("qpdf --filtered-stream-data failed on " + pdf + ": " + r.describe());
    return std::vector<uint8_t>(r.out.begin(), r.out.end());
}

std::vector<int> pdf_page_objects(const std::string& pdf)
{
    const ProcessResult r = run_process({"qpdf", "--show-pages", pdf});
    if (!r.exited_with(0))
        throw std::runtime_error("qpdf --show-pages failed on " + pdf + ": " + r.describe());
    std::vector<int> objects;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        int page = 0, object = 0;
        // "page 3: 12 0 R" adds 12. The indented detail lines fail at the first letter, because a
        // literal character in the format does not skip leading blanks. The objects keep the order
        // qpdf lists them in, so entry 0 is page 1.
        if (std::sscanf(line.c_str(), "page %d: %d 0 R", &page, &object) == 2)
            objects.push_back(object);
    }
    return objects;
}

namespace {

// Runs a renderer that writes `file`, reads the raster and checks its size.
Raster run_renderer(const char* tool, const std::vector<std::string>& argv, const std::string& file,
                    const std::string& pdf, int page, uint32_t width, uint32_t height)
{
    const ProcessResult r = run_process(argv);
    if (!r.exited_with(0)) {
        // A tool that fails midway may have written part of its image.
        unlink(file.c_str());
        throw std::runtime_error(std::string(tool) + " failed on " + pdf + ": " + r.describe());
    }
    Raster raster = read_pnm(file);
    // Deleted before the size check, so that a mismatch does not leave the file behind.
    unlink(file.c_str());
    // Pixel comparisons need equal dimensions, so an image of another size is an error here and is
    // not rescaled.
    if (raster.width != width || raster.height != height)
        throw std::runtime_error(std::string(tool) + " rendered " + pdf + " page " + std::to_string(page) + " at " +
                                 std::to_string(raster.width) + "x" + std::to_string(raster.height) + ", expected " +
                                 std::to_string(width) + "x" + std::to_string(height));
    return raster;
}

}  // namespace

Raster render_mupdf(const std::string& pdf, int page, uint32_t width, uint32_t height, RenderColor color)
{
    page_box(pdf, page);  // fails clearly when the page does not exist
    // PAM states its channel count in the header, so one format serves gray, RGB and CMYK output
    // alike.
    const std::string out = temp_render_path(".pam");
    // Fitting the page to exactly width x height pixels makes mupdf take the
    // scale from its own reading of the media box.
    std::vector<std::string> argv = {"mutool", "draw", "-q", "-F", "pam", "-o", out};
    // With -f mutool gives up the page's aspect ratio to meet both sizes; without it one side
    // could come out smaller than asked.
    argv.insert(argv.end(), {"-w", std::to_string(width), "-h", std::to_string(height), "-f"});
    argv.insert(argv.end(), {"-c", color == RenderColor::rgb ? "rgb" : color == RenderColor::gray ? "gray" : "cmyk"});
    argv.insert(argv.end(), {pdf, std::to_string(page)});
    return run_renderer("mutool", argv, out, pdf, page, width, height);
}

std::string mupdf_messages(const std::string& pdf)
{
    // A low resolution is enough: every image is still decoded whole.
    const std::string base = temp_render_path("");
    // mutool puts the page number in place of %d and so writes one file per page; the drawings are
    // thrown away and only the messages count.
    const ProcessResult r = run_process({"mutool", "draw", "-q", "-r", "9", "-c", "gray", "-o", base + "-%d.pgm", pdf});
    const int pages = pdf_page_count(pdf);
    // Done before the exit code is looked at, so a failed run is cleaned up too. Removing a page
    // that was not drawn simply fails, and that result is ignored.
    for (int k = 1; k <= pages; ++k)
        unlink((base + "-" + std::to_string(k) + ".pgm").c_str());
    // Returned as text and not thrown, so an empty result means that mutool succeeded and had
    // nothing to say.
    if (!r.exited_with(0))
        return "mutool failed: " + r.describe();
    // Debian's mupdf is built without colour management and says so on
    // every run; that says nothing about the PDF.
    std::istringstream lines(r.err);
    std::string line, messages;
    while (std::getline(lines, line))
        if (line.find("ICC support is not available") == std::string::npos)
            messages += line + "\n";
    return messages;
}

Raster render_ghostscript(const std::string& pdf, int page, uint32_t width, uint32_t height)
{
    const PdfBox box = page_box(pdf, page);
    const std::string out = temp_render_path(".ppm");
    // A PDF unit is 1/72 inch unless the page scales it: 1275 pixels across a box 612 wide need
    // 1275 * 72 / 612 = 150 dots per inch. Each axis has its own resolution, so both sizes can be
    // met.
    const double rx = width * 72.0 / box.width(), ry = height * 72.0 / box.height();
    return run_renderer("gs",
                        {"gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=ppmraw",
                         "-r" + format_number(rx) + "x" + format_number(ry), "-dFirstPage=" + std::to_string(page),
                         "-dLastPage=" + std::to_string(page), "-dInterpolateControl=0", "-sOutputFile=" + out, pdf},
                        out, pdf, page, width, height);
}

Raster render_poppler(const std::string& pdf, int page, uint32_t width, uint32_t height)
{
    // pdftoppm adds ".ppm" to this stem itself, and -singlefile keeps it from adding a page
    // number, which is why run_renderer is given out + ".ppm".
    const std::string out = temp_render_path("");
    return run_renderer("pdftoppm",
                        {"pdftoppm", "-f", std::to_string(page), "-l", std::to_string(page), "-scale-to-x",
                         std::to_string(width), "-scale-to-y", std::to_string(height), "-singlefile", pdf, out},
                        out + ".ppm", pdf, page, width, height);
}

Raster read_pnm(const std::string& path)
{
    const std::vector<uint8_t> bytes = read_file(path);
    size_t pos = 0;
    // Returns the next word of the header, skipping blanks and comments from # to the end of the
    // line; at the end of the data it returns an empty string.
    auto token = [&]() {
        std::string t;
        while (pos < bytes.size()) {
            const char c = static_cast<char>(bytes[pos]);
            if (c == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n')
                    ++pos;
            } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
                // The blank that ends a word is left unread. After the last header word pos
                // therefore rests on the one separator byte, and pixel bytes that happen to equal
                // a blank or newline are not skipped.
                if (!t.empty())
                    break;
                ++pos;
            } else {
                t += c;
                ++pos;
            }
        }
        return t;
    };
    const std::string magic = token();
    Raster r;
    unsigned maxval = 0;
    // These two formats give width, height and maximum value in fixed order; P5 is gray and P6 is
    // RGB.
    if (magic == "P5" || magic == "P6") {
        r.width = static_cast<uint32_t>(std::stoul(token()));
        r.height = static_cast<uint32_t>(std::stoul(token()));
        maxval = static_cast<unsigned>(std::stoul(token()));
        r.channels = magic == "P5" ? 1 : 3;
    } else if (magic == "P7") {
        // PAM fields are named and may come in any order. The empty word ends the loop when the
        // data runs out before ENDHDR.
        for (std::string key = token(); key != "ENDHDR" && !key.empty(); key = token()) {
            if (key == "WIDTH")
                r.width = static_cast<uint32_t>(std::stoul(token()));
            else if (key == "HEIGHT")
                r.height = static_cast<uint32_t>(std::stoul(token()));
            else if (key == "DEPTH")
                r.channels = std::stoi(token());
            else if (key == "MAXVAL")
                maxval = static_cast<unsigned>(std::stoul(token()));
            else if (key == "TUPLTYPE")
                token();
        }
    } else {
        throw std::runtime_error(path + ": not a binary PNM/PAM file");
    }
    // Also rejects a PAM header without MAXVAL, since maxval is then still 0.
    if (maxval != 255)
        throw std::runtime_error(path + ": only 8-bit PNM/PAM is supported");
    ++pos;  // the single whitespace byte before the raster
    const size_t n = static_cast<size_t>(r.width) * r.height * r.channels;
    // Bytes after the raster are tolerated; too few would make the copy below read past the end.
    if (bytes.size() < pos + n)
        throw std::runtime_error(path + ": PNM/PAM raster is truncated");
    r.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                    bytes.begin() + static_cast<std::ptrdiff_t>(pos + n));
    return r;
}

std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes)
{
    // Truncating drops the earlier contents, so writing fewer bytes leaves no old tail.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

bool file_exists(const std::string& path)
{
    struct stat st;
    // stat follows symbolic links, so a dangling link counts as missing, while a directory counts
    // as existing.
    return stat(path.c_str(), &st) == 0;
}

}  // namespace vrxtest
