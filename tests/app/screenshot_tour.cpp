// voralix-screenshot-tour OUTPUT_FOLDER: starts the program's main dialog with
// a few list entries, the first selected with its pages beside the list,
// saves a PNG of it, opens the About dialog, saves a PNG
// of that, then converts a list of generated scans and saves a PNG of the
// progress dialog in the middle of the run and one of the status line the
// run leaves, then one of "Pages..." with a scan's pages as pictures, and
// ends. Run it on an X server
// (scripts/screenshot.sh gives it a private Xvfb). The pictures are taken
// with ImageMagick's import.
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include <tiffio.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/filefn.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "AboutDlg.h"
#include "PagesDlg.h"
#include "PagesPane.h"
#include "PRISMELApp.h"
#include "PRISMELDlg.h"
#include "RunControl.h"
#include "run_step_seam.h"

namespace {

// Saves the screen area of the window as a PNG file.
bool capture(wxWindow* window, const wxString& path)
{
    const wxRect area = window->GetScreenRect();
    const wxString geometry = wxString::Format("%dx%d+%d+%d", area.width, area.height, area.x, area.y);
    const std::string args[] = {"/usr/bin/import", "-window", "root", "-crop", geometry.ToStdString(), "+repage",
                                path.ToStdString()};
    std::vector<std::string> kept(std::begin(args), std::end(args));
    std::vector<char*> argv;
    argv.reserve(kept.size() + 1);
    for (std::string& arg : kept)
        argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    const long status = wxExecute(argv.data(), wxEXEC_SYNC | wxEXEC_NOEVENTS);
    std::printf("%s %s\n", status == 0 ? "wrote" : "FAILED to write", static_cast<const char*>(path.utf8_str()));
    return status == 0;
}

void clickButton(wxWindow* parent, int id)
{
    wxWindow* button = parent->FindWindow(id);
    if (button == nullptr)
        return;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

// A small gray scan of `pages` pages with a pattern that differs per page.
bool writeScan(const std::string& path, int pages, int seed)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr)
        return false;
    const uint32_t width = 170, height = 220;
    std::vector<uint8_t> row(width);
    for (int page = 0; page < pages; ++page) {
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_DEFLATE);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x)
                row[x] = static_cast<uint8_t>((x * (seed + 1) + y * (page + 2)) & 0xff);
            if (TIFFWriteScanline(tiff, row.data(), y, 0) < 0) {
                TIFFClose(tiff);
                return false;
            }
        }
        TIFFWriteDirectory(tiff);
    }
    TIFFClose(tiff);
    return true;
}

AboutDlg* openAbout()
{
    for (wxWindow* window : wxTopLevelWindows) {
        if (auto* about = dynamic_cast<AboutDlg*>(window))
            return about;
    }
    return nullptr;
}

// The files of the first picture.
struct Sample
{
    const char* name;
    int pages;
    int seed;
};
const Sample samples[] = {{"letter.tif", 3, 3}, {"invoice.tif", 2, 7}, {"garden.tif", 1, 11}};

}  // namespace

class ScreenshotTourApp : public PRISMELDlgApp
{
public:
    bool OnInit() override
    {
        if (argc != 2) {
            static_cast<void>(std::fprintf(stderr, "usage: voralix-screenshot-tour OUTPUT_FOLDER\n"));
            return false;
        }
        folder = argv[1];
        if (!PRISMELDlgApp::OnInit())
            return false;
        main = dynamic_cast<PRISMELDlg*>(GetTopWindow());
        if (main == nullptr)
            return false;

        // Entries as a person would have collected them, the first selected
        // with its pages beside the list.
        if (!wxDirExists(folder + "/scans"))
            wxMkdir(folder + "/scans");
        for (const Sample& sample : samples) {
            const wxString path = folder + "/scans/" + sample.name;
            ok = writeScan(path.ToStdString(), sample.pages, sample.seed) && ok;
            main->AddFile(path);
        }
        if (auto* output = dynamic_cast<wxTextCtrl*>(main->FindWindow(1006)))
            output->ChangeValue("/home/user/scans/");
        if (auto* list = dynamic_cast<wxListBox*>(main->FindWindow(1004))) {
            list->SetSelection(0);
            wxCommandEvent selected(wxEVT_LISTBOX, 1004);
            selected.SetEventObject(list);
            selected.SetInt(0);
            list->ProcessWindowEvent(selected);
        }

        // Each step waits long enough for the window to be mapped and drawn.
        mainShot.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            auto* pane = dynamic_cast<PagesPane*>(main->FindWindow(1034));
            if (pane == nullptr || pane->PageCount() == 0 || pane->PicturesShown() < pane->PageCount()) {
                mainShot.StartOnce(100);
                return;
            }
            if (pane->SelectedPages().empty()) {
                // One page turned, the selection on the next; drawn by the
                // next round.
                pane->SelectPages({2});
                pane->Turn(90);
                pane->SelectPages({3});
                mainShot.StartOnce(300);
                return;
            }
            ok = capture(main, folder + "/main-dialog.png") && ok;
            // The About dialog runs its own modal loop, in which the next
            // timer fires.
            aboutShot.StartOnce(700);
            clickButton(main, 1024);
            convertWithProgressShot();
            main->Close();
        });
        aboutShot.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            AboutDlg* about = openAbout();
            ok = about != nullptr && capture(about, folder + "/about-dialog.png") && ok;
            if (about != nullptr)
                clickButton(about, 1002);
        });
        mainShot.StartOnce(700);
        return true;
    }

    // Converts generated scans; the run is held at one page until the
    // progress dialog has been pictured.
    void convertWithProgressShot()
    {
        const wxString scans = folder + "/scans";
        if (!wxDirExists(scans))
            wxMkdir(scans);
        auto* list = dynamic_cast<wxListBox*>(main->FindWindow(1004));
        if (list == nullptr)
            return;
        list->Clear();
        for (int i = 1; i <= 24; ++i) {
            const wxString path = wxString::Format("%s/scan_%03d.tif", scans, i);
            ok = writeScan(path.ToStdString(), 1 + i % 3, i) && ok;
            main->AddFile(path);
        }
        if (auto* output = dynamic_cast<wxTextCtrl*>(main->FindWindow(1006)))
            output->ChangeValue(scans + "/");

        apptest::setStepHook([this](const RunControl&, const RunControl::Step& step) {
            if (step.phase != RunControl::Phase::Writing || step.index != 12)
                return;
            std::unique_lock<std::mutex> lock(holdMutex);
            held = true;
            holdChanged.wait(lock, [this] { return pictured; });
        });
        runShot.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            {
                std::lock_guard<std::mutex> lock(holdMutex);
                if (!held || pictured)
                    return;
            }
            // A few rounds more, so that the dialog has drawn its new text.
            if (++roundsHeld < 30)
                return;
            ok = capture(main, folder + "/progress-dialog.png") && ok;
            {
                std::lock_guard<std::mutex> lock(holdMutex);
                pictured = true;
            }
            holdChanged.notify_all();
        });
        runShot.Start(20);
        clickButton(main, 1010);
        runShot.Stop();
        // The status line the finished run leaves, once it has been drawn.
        for (int i = 0; i < 20; ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(20);
        }
        ok = capture(main, folder + "/status-line.png") && ok;
        apptest::setStepHook(apptest::StepHook());
        pagesWithThumbnailsShot(list);
        ok = pictured && ok;
        wxRemoveFile(scans + "/scan_001.pdf");
        for (int i = 1; i <= 24; ++i)
            wxRemoveFile(wxString::Format("%s/scan_%03d.tif", scans, i));
        for (const Sample& sample : samples)
            wxRemoveFile(scans + "/" + sample.name);
        wxRmdir(scans);
    }

    // "Pages..." of a three-page scan, its pictures drawn, one page turned
    // and one left out.
    void pagesWithThumbnailsShot(wxListBox* list)
    {
        list->DeselectAll();
        list->SetSelection(1);
        pagesShot.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            PagesDlg* pages = nullptr;
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* found = dynamic_cast<PagesDlg*>(window))
                    pages = found;
            if (pages == nullptr)
                return;
            PagesPane& pane = pages->Pane();
            if (pane.PageCount() == 0 || pane.PicturesShown() < pane.PageCount())
                return;
            if (++roundsShown == 1) {
                pane.SelectPages({2});
                pane.Turn(90);
                pane.SelectPages({3});
                pane.SetLeftOut(true);
                return;
            }
            if (roundsShown < 25)
                return;
            pagesShot.Stop();
            ok = capture(pages, folder + "/pages-dialog.png") && ok;
            pages->EndModal(wxID_CANCEL);
        });
        pagesShot.Start(20);
        clickButton(main, 1030);
        pagesShot.Stop();
    }

    int OnExit() override
    {
        PRISMELDlgApp::OnExit();
        return ok ? 0 : 1;
    }

private:
    wxString folder;
    PRISMELDlg* main = nullptr;
    wxTimer mainShot;
    wxTimer aboutShot;
    wxTimer runShot;
    wxTimer pagesShot;
    int roundsShown = 0;
    std::mutex holdMutex;
    std::condition_variable holdChanged;
    bool held = false;
    bool pictured = false;
    int roundsHeld = 0;
    bool ok = true;
};

wxIMPLEMENT_APP(ScreenshotTourApp);
