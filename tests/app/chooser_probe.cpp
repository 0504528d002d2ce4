// voralix-chooser-probe: the program's own dialog, which at once runs its
// real "Add Files" chooser; once the chooser has been answered it prints
// what the list and the output folder hold ("ENTRY path", "FOLDER path").
// It then shows a message box (Start Convert without an output folder) and
// the About dialog, printing "CLOSED message" and "CLOSED about" as each
// has been closed. Last it lists two more files, selects the last entry,
// puts the focus in the list and prints where its rows stand on the screen
// ("ROW index x y") and "READY keys"; when the window is
// closed it prints the list once more ("FINAL path") and ends.
// tests/app/chooser-e2e.sh answers them all with synthetic keys.
#include <cstdio>
#include <vector>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/timer.h>
#include <wx/textctrl.h>

#include "FileListEntries.h"
#include "PRISMELApp.h"
#include "PRISMELDlg.h"

namespace {

void click(wxWindow* dialog, int id)
{
    wxWindow* button = dialog->FindWindow(id);
    if (button == nullptr)
        return;
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

}  // namespace

class ChooserProbeApp : public PRISMELDlgApp
{
public:
    bool OnInit() override
    {
        if (!PRISMELDlgApp::OnInit())
            return false;
        CallAfter([this] {
            auto* dialog = dynamic_cast<PRISMELDlg*>(GetTopWindow());
            wxWindow* addFiles = dialog != nullptr ? dialog->FindWindow(1013) : nullptr;
            if (addFiles == nullptr) {
                std::fprintf(stderr, "no main dialog\n");
                ExitMainLoop();
                return;
            }
            click(dialog, 1013);

            if (auto* list = dynamic_cast<wxListBox*>(dialog->FindWindow(1004)))
                for (unsigned int i = 0; i < list->GetCount(); ++i)
                    std::printf("ENTRY %s\n", static_cast<const char*>(listedPath(*list, i).utf8_str()));
            auto* folder = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(1006));
            if (folder != nullptr)
                std::printf("FOLDER %s\n", static_cast<const char*>(folder->GetValue().utf8_str()));
            std::fflush(stdout);

            if (folder != nullptr) {
                folder->ChangeValue(wxEmptyString);
                click(dialog, 1010);
                std::printf("CLOSED message\n");
                std::fflush(stdout);
            }
            click(dialog, 1024);
            std::printf("CLOSED about\n");
            std::fflush(stdout);

            auto* list = dynamic_cast<wxListBox*>(dialog->FindWindow(1004));
            if (list == nullptr) {
                dialog->Close();
                return;
            }
            dialog->AddFile("/elsewhere/second.tif");
            dialog->AddFile("/elsewhere/third.tif");
            list->DeselectAll();
            list->SetSelection(2);
            list->SetFocus();
            dialog->Bind(wxEVT_CLOSE_WINDOW, [list](wxCloseEvent& event) {
                for (unsigned int i = 0; i < list->GetCount(); ++i)
                    std::printf("FINAL %s\n", static_cast<const char*>(listedPath(*list, i).utf8_str()));
                std::fflush(stdout);
                event.Skip();
            });
            // Where each row stands on the screen, for the pointer, once the
            // list has laid the new rows out.
            rowsShown.Bind(wxEVT_TIMER, [this, list](wxTimerEvent&) {
                std::vector<wxPoint> rows(list->GetCount(), wxPoint(-1, -1));
                for (int y = 0; y < list->GetClientSize().y; ++y) {
                    const int row = list->HitTest(wxPoint(20, y));
                    if (row != wxNOT_FOUND && rows[row].y < 0)
                        rows[row] = list->ClientToScreen(wxPoint(20, y + 5));
                }
                for (const wxPoint& at : rows)
                    if (at.y < 0)
                        return;
                rowsShown.Stop();
                for (size_t row = 0; row < rows.size(); ++row)
                    std::printf("ROW %zu %d %d\n", row, rows[row].x, rows[row].y);
                std::printf("READY keys\n");
                std::fflush(stdout);
            });
            rowsShown.Start(20);
        });
        return true;
    }

private:
    wxTimer rowsShown;
};

wxIMPLEMENT_APP(ChooserProbeApp);
