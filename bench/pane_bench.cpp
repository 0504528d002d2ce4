// voralix-bench-pane WORK_DIR [--pages N] [--files N]: how the main window
// answers while the pages pane works. Writes a file of N (default 200)
// bilevel A4 pages at 300 ppi (Group 4, different text-like marks on each
// page) and a folder of small one-page files, starts the program's window
// and prints:
//   - selecting the file: time until the first picture is drawn and until
//     every page in sight is drawn;
//   - scrolling from the first page to the last in wheel-sized steps, one
//     step every 16 ms: the longest and the median time the window's thread
//     spent on a step (scroll and drawing), the steps that showed a page
//     whose picture had not yet come, and when the last picture came;
//   - adding the folder of small files: the longest stall of the window's
//     thread while the rows' page counts come in, and when the last came.
// Every "stall" is the longest time one pass of the event loop took.
// Run it on an X server (bench/pane.sh gives it a private Xvfb).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <tiffio.h>

#include <wx/app.h>
#include <wx/filefn.h>
#include <wx/listbox.h>
#include <wx/scrolwin.h>
#include <wx/utils.h>

#include "FileListEntries.h"
#include "PRISMELApp.h"
#include "PRISMELDlg.h"
#include "PagesPane.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A scan-like bilevel page: lines of word-sized black runs, a different
// layout on every page.
bool writeLongFile(const std::string& path, unsigned pages)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr)
        return false;
    const uint32_t width = 2480, height = 3508;
    std::vector<uint8_t> row((width + 7) / 8);
    std::mt19937 random(7);
    for (unsigned page = 0; page < pages; ++page) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
        TIFFSetField(tiff, TIFFTAG_XRESOLUTION, 300.0f);
        TIFFSetField(tiff, TIFFTAG_YRESOLUTION, 300.0f);
        TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_PAGENUMBER, page, pages);
        // Each text line: 40 rows of words, 30 rows of space.
        std::vector<std::pair<uint32_t, uint32_t>> words;
        for (uint32_t y = 0; y < height; ++y) {
            const uint32_t inLine = (y + 17 * page) % 70;
            if (inLine == 0) {
                words.clear();
                for (uint32_t x = 200 + random() % 100; x + 300 < width;) {
                    const uint32_t length = 40 + random() % 200;
                    words.emplace_back(x, x + length);
                    x += length + 30 + random() % 30;
                }
            }
            std::fill(row.begin(), row.end(), 0);
            if (inLine < 40 && y > 200 && y + 200 < height)
                for (const auto& [from, to] : words)
                    for (uint32_t x = from; x < to; ++x)
                        if ((x + y) % 5 != 0)
                            row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) {
                TIFFClose(tiff);
                return false;
            }
        }
        if (!TIFFWriteDirectory(tiff)) {
            TIFFClose(tiff);
            return false;
        }
    }
    TIFFClose(tiff);
    return true;
}

bool writeSmallFile(const std::string& path, unsigned pages)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr)
        return false;
    std::vector<uint8_t> row(16, 0x80);
    for (unsigned page = 0; page < pages; ++page) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 16);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        for (uint32_t y = 0; y < 16; ++y)
            TIFFWriteScanline(tiff, row.data(), y, 0);
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return true;
}

class PaneBenchApp : public PRISMELDlgApp
{
public:
    bool OnInit() override
    {
        if (argc < 2) {
            static_cast<void>(std::fprintf(stderr, "usage: voralix-bench-pane WORK_DIR [--pages N] [--files N]\n"));
            return false;
        }
        work = argv[1].ToStdString();
        for (int i = 2; i + 1 < argc; i += 2) {
            if (argv[i] == "--pages")
                pages = static_cast<unsigned>(std::strtoul(argv[i + 1].c_str(), nullptr, 10));
            else if (argv[i] == "--files")
                files = static_cast<unsigned>(std::strtoul(argv[i + 1].c_str(), nullptr, 10));
        }
        // The program lists every argument it is given: it gets none.
        argc = 1;
        if (!PRISMELDlgApp::OnInit())
            return false;
        main = dynamic_cast<PRISMELDlg*>(GetTopWindow());
        if (main == nullptr)
            return false;
        CallAfter([this] { run(); });
        return true;
    }

    int OnExit() override
    {
        PRISMELDlgApp::OnExit();
        return ok ? 0 : 1;
    }

private:
    // One pass of the event loop, timed.
    double pass()
    {
        const Clock::time_point start = Clock::now();
        wxTheApp->Yield(true);
        const double took = msSince(start);
        longest = std::max(longest, took);
        return took;
    }

    // Passes of the event loop until `done` or `limitMs`; false on the limit.
    template <class Done>
    bool spinUntil(Done done, double limitMs)
    {
        const Clock::time_point start = Clock::now();
        while (!done()) {
            if (msSince(start) > limitMs)
                return false;
            pass();
            wxMilliSleep(1);
        }
        return true;
    }

    void run()
    {
        const std::string longFile = work + "/long.tif";
        const std::string folder = work + "/small";
        std::printf("writing %u A4 pages at 300 ppi (Group 4) and %u small files...\n", pages, files);
        static_cast<void>(std::fflush(stdout));
        wxMkdir(folder);
        ok = writeLongFile(longFile, pages);
        for (unsigned i = 0; i < files && ok; ++i) {
            char name[64];
            static_cast<void>(std::snprintf(name, sizeof name, "/f%05u.tif", i));
            ok = writeSmallFile(folder + name, 1 + i % 4);
        }
        if (!ok) {
            static_cast<void>(std::fprintf(stderr, "could not write the files\n"));
            main->Close();
            return;
        }
        auto* list = dynamic_cast<wxListBox*>(main->FindWindow(1004));
        auto* pane = dynamic_cast<PagesPane*>(main->FindWindow(1034));
        auto* tiles = pane != nullptr ? dynamic_cast<wxScrolledCanvas*>(pane->FindWindow(PagesPane::ID_TILES)) : nullptr;
        if (list == nullptr || pane == nullptr || tiles == nullptr) {
            ok = false;
            main->Close();
            return;
        }
        // The window drawn and settled before anything is measured.
        spinUntil([] { return false; }, 500);

        // Selecting the file.
        main->AddFile(wxString::FromUTF8(longFile));
        longest = 0;
        const Clock::time_point selected = Clock::now();
        list->SetSelection(0);
        wxCommandEvent select(wxEVT_LISTBOX, 1004);
        select.SetEventObject(list);
        select.SetInt(0);
        list->ProcessWindowEvent(select);
        double firstDrawn = -1, allDrawn = -1;
        ok = spinUntil(
                 [&] {
                     const auto [first, last] = pane->PagesInSight();
                     if (first == 0)
                         return false;
                     unsigned made = 0;
                     for (unsigned page = first; page <= last; ++page)
                         made += pane->HasPicture(page) ? 1 : 0;
                     if (made > 0 && firstDrawn < 0) {
                         tiles->Update();
                         firstDrawn = msSince(selected);
                     }
                     if (made == last - first + 1) {
                         tiles->Update();
                         allDrawn = msSince(selected);
                         return true;
                     }
                     return false;
                 },
                 30000) &&
             ok;
        const auto [first, last] = pane->PagesInSight();
        std::printf("select a file of %u pages: first picture drawn after %.0f ms, all %u in sight after %.0f ms; "
                    "longest stall %.1f ms\n",
                    pane->PageCount(), firstDrawn, last - first + 1, allDrawn, longest);

        // Scrolling to the end, a wheel step every 16 ms.
        int unitX = 0, unitY = 0;
        tiles->GetScrollPixelsPerUnit(&unitX, &unitY);
        const int step = std::max(1, 48 / std::max(1, unitY));
        std::vector<double> steps;
        unsigned blankSteps = 0;
        longest = 0;
        const Clock::time_point scrolling = Clock::now();
        for (;;) {
            const Clock::time_point start = Clock::now();
            int x = 0, y = 0;
            tiles->GetViewStart(&x, &y);
            tiles->Scroll(x, y + step);
            tiles->Update();
            pass();
            steps.push_back(msSince(start));
            const auto [from, to] = pane->PagesInSight();
            for (unsigned page = from; page <= to; ++page)
                if (!pane->HasPicture(page)) {
                    ++blankSteps;
                    break;
                }
            int after = 0;
            tiles->GetViewStart(&x, &after);
            if (after == y)
                break;
            const double left = 16 - msSince(start);
            if (left > 0)
                wxMilliSleep(static_cast<unsigned long>(left));
        }
        const double scrolled = msSince(scrolling);
        ok = spinUntil([&] { return pane->HasPicture(pane->PageCount()); }, 60000) && ok;
        const double lastPicture = msSince(scrolling);
        std::sort(steps.begin(), steps.end());
        std::printf("scroll through %u pages in %zu steps (%.0f ms): longest step %.1f ms, median %.1f ms, "
                    "longest stall %.1f ms; %u steps showed a page still coming; last picture after %.0f ms\n",
                    pane->PageCount(), steps.size(), scrolled, steps.back(), steps[steps.size() / 2], longest,
                    blankSteps, lastPicture);

        // Adding the folder of small files.
        list->DeselectAll();
        longest = 0;
        const Clock::time_point adding = Clock::now();
        wxArrayString paths;
        paths.Add(wxString::FromUTF8(folder));
        main->AddPaths(paths);
        const double added = msSince(adding);
        longest = 0;
        ok = spinUntil(
                 [&] {
                     for (unsigned row = 0; row < list->GetCount(); ++row)
                         if (!list->GetString(row).Contains(wxT("page")))
                             return false;
                     return true;
                 },
                 60000) &&
             ok;
        std::printf("add a folder of %u files: listed in %.0f ms (one call); every row counted after %.0f ms, "
                    "longest stall meanwhile %.1f ms\n",
                    files, added, msSince(adding), longest);
        static_cast<void>(std::fflush(stdout));

        wxRemoveFile(wxString::FromUTF8(longFile));
        for (unsigned i = 0; i < files; ++i) {
            char name[64];
            static_cast<void>(std::snprintf(name, sizeof name, "/f%05u.tif", i));
            wxRemoveFile(wxString::FromUTF8(folder + name));
        }
        wxRmdir(wxString::FromUTF8(folder));
        main->Close();
    }

    std::string work;
    unsigned pages = 200;
    unsigned files = 1000;
    PRISMELDlg* main = nullptr;
    double longest = 0;
    bool ok = true;
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(PaneBenchApp);

int main(int argc, char** argv)
{
    return wxEntry(argc, argv);
}
