// voralix-screenshot-tour OUTPUT_FOLDER: starts the program's main dialog with
// a few list entries, saves a PNG of it, opens the About dialog, saves a PNG
// of that, closes both and ends. Run it on an X server (scripts/screenshot.sh
// gives it a private Xvfb). The pictures are taken with ImageMagick's import.
#include <cstdio>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include "AboutDlg.h"
#include "PRISMELApp.h"
#include "PRISMELDlg.h"

namespace {

// Saves the screen area of the window as a PNG file.
bool capture(wxWindow* window, const wxString& path)
{
    const wxRect area = window->GetScreenRect();
    const wxString geometry = wxString::Format("%dx%d+%d+%d", area.width, area.height, area.x, area.y);
    const wxString args[] = {"/usr/bin/import", "-window", "root", "-crop", geometry, "+repage", path};
    const char* argv[8];
    wxCharBuffer buffers[7];
    for (int i = 0; i < 7; ++i) {
        buffers[i] = args[i].utf8_str();
        argv[i] = buffers[i].data();
    }
    argv[7] = nullptr;
    const long status = wxExecute(const_cast<char**>(argv), wxEXEC_SYNC | wxEXEC_NOEVENTS);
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

AboutDlg* openAbout()
{
    for (wxWindow* window : wxTopLevelWindows) {
        if (auto* about = dynamic_cast<AboutDlg*>(window))
            return about;
    }
    return nullptr;
}

}  // namespace

class ScreenshotTourApp : public PRISMELDlgApp
{
public:
    bool OnInit() override
    {
        if (argc != 2) {
            std::fprintf(stderr, "usage: voralix-screenshot-tour OUTPUT_FOLDER\n");
            return false;
        }
        folder = argv[1];
        if (!PRISMELDlgApp::OnInit())
            return false;
        main = dynamic_cast<PRISMELDlg*>(GetTopWindow());
        if (main == nullptr)
            return false;

        // Entries as a person would have collected them.
        main->AddFile("/home/user/scans/letter.page1.tif");
        main->AddFile("/home/user/scans/letter.page2.tif");
        main->AddFile("/home/user/scans/photos/garden.tiff");
        if (auto* output = dynamic_cast<wxTextCtrl*>(main->FindWindow(1006)))
            output->ChangeValue("/home/user/scans/");

        // Each step waits long enough for the window to be mapped and drawn.
        mainShot.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            ok = capture(main, folder + "/main-dialog.png") && ok;
            // The About dialog runs its own modal loop, in which the next
            // timer fires.
            aboutShot.StartOnce(700);
            clickButton(main, 1024);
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
    bool ok = true;
};

wxIMPLEMENT_APP(ScreenshotTourApp);
