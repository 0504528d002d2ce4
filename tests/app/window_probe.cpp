// voralix-window-probe: the program's own window, with a little reporting
// for tests/app/window-e2e.sh, which drives it with real keys under a window
// manager. It prints "FOCUS name" whenever the keyboard focus moves,
// "ABOUT shown" / "ABOUT closed" as the About dialog comes and goes, and the
// list as "FINAL path" lines when the window closes.
// With WINDOW_PROBE_HOLD_RUN=1 in its environment it holds each run at its
// first step until it is cancelled (or 60 s have passed), printing
// "RUNNING" there and "RELEASED cancelled" or "RELEASED timeout" as it goes
// on. The arguments are paths to list, as the program takes them.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <wx/listbox.h>
#include <wx/timer.h>

#include "FileListEntries.h"
#include "AboutDlg.h"
#include "PRISMELApp.h"
#include "PRISMELDlg.h"
#include "RunControl.h"
#include "run_step_seam.h"

namespace {

void say(const char* format, const char* text = "")
{
    std::printf(format, text);
    std::printf("\n");
    (void)std::fflush(stdout);
}

}  // namespace

class WindowProbeApp : public PRISMELDlgApp
{
public:
    bool OnInit() override
    {
        const char* hold = std::getenv("WINDOW_PROBE_HOLD_RUN");
        if (hold != nullptr && std::strcmp(hold, "1") == 0) {
            apptest::setStepHook([](const RunControl& run, const RunControl::Step&) {
                static bool held = false;
                if (held)
                    return;
                held = true;
                say("RUNNING");
                const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                while (!run.cancelled() && std::chrono::steady_clock::now() < limit)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                say(run.cancelled() ? "RELEASED cancelled" : "RELEASED timeout");
            });
        }
        if (!PRISMELDlgApp::OnInit())
            return false;
        auto* dialog = dynamic_cast<PRISMELDlg*>(GetTopWindow());
        auto* list = dialog != nullptr ? dynamic_cast<wxListBox*>(dialog->FindWindow(1004)) : nullptr;
        if (list == nullptr) {
            say("no main dialog");
            return false;
        }
        dialog->Bind(wxEVT_CLOSE_WINDOW, [list](wxCloseEvent& event) {
            for (unsigned int i = 0; i < list->GetCount(); ++i)
                say("FINAL %s", listedPath(*list, i).utf8_str());
            event.Skip();
        });
        watch.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { report(); });
        watch.Start(20);
        return true;
    }

    int OnExit() override
    {
        watch.Stop();
        return PRISMELDlgApp::OnExit();
    }

private:
    void report()
    {
        wxWindow* focus = wxWindow::FindFocus();
        const wxString name = focus != nullptr ? focus->GetName() : wxString(wxT("none"));
        if (name != lastFocus) {
            lastFocus = name;
            say("FOCUS %s", name.utf8_str());
        }
        bool about = false;
        for (wxWindow* window : wxTopLevelWindows)
            about = about || (dynamic_cast<AboutDlg*>(window) != nullptr && window->IsShown());
        if (about != aboutShown) {
            aboutShown = about;
            say(about ? "ABOUT shown" : "ABOUT closed");
        }
    }

    wxTimer watch;
    wxString lastFocus;
    bool aboutShown = false;
};

wxIMPLEMENT_APP(WindowProbeApp);
