// voralix-chooser-probe: the program's own dialog, which at once runs its
// real "Add Files" chooser; once the chooser has been answered it prints
// what the list and the output folder hold ("ENTRY path", "FOLDER path") and
// ends. tests/app/chooser-e2e.sh answers the chooser with synthetic keys.
#include <cstdio>

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "PRISMELApp.h"
#include "PRISMELDlg.h"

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
            wxCommandEvent click(wxEVT_BUTTON, 1013);
            click.SetEventObject(addFiles);
            addFiles->ProcessWindowEvent(click);

            if (auto* list = dynamic_cast<wxListBox*>(dialog->FindWindow(1004)))
                for (unsigned int i = 0; i < list->GetCount(); ++i)
                    std::printf("ENTRY %s\n", static_cast<const char*>(list->GetString(i).utf8_str()));
            if (auto* folder = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(1006)))
                std::printf("FOLDER %s\n", static_cast<const char*>(folder->GetValue().utf8_str()));
            std::fflush(stdout);
            dialog->Close();
        });
        return true;
    }
};

wxIMPLEMENT_APP(ChooserProbeApp);
