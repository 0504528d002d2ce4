#include "PRISMELApp.h"

#include <wx/config.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "Language.h"
#include "PRISMELDlg.h"
#include "TiffMessages.h"
#include "voralix_pipeline.h"

bool PRISMELDlgApp::OnInit()
{
    // No TIFF message ever reaches the person except the failure report of a
    // conversion. The base class is not called: every argument is a file or
    // folder to list, as a desktop entry passes them.
    installSilentTiffHandlers();
    // A run stopped by a signal leaves none of its temporary files behind.
    voralix::removeTemporariesOnSignals();

    // The settings live in the user's configuration folder (a store set up
    // before, as the tests do, is kept).
    SetAppName(wxT("voralix"));
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    wxConfigBase::Get();
    useThePersonsLanguage();

    PRISMELDlg* dialog = new PRISMELDlg(NULL);
    SetTopWindow(dialog);
    dialog->Show(true);

    // Paths given relative to the working folder are listed in full, as the
    // choosers list them.
    wxArrayString given;
    for (int i = 1; i < argc; ++i) {
        wxFileName path(argv[i]);
        // A path that cannot be made absolute is listed as given.
        static_cast<void>(path.MakeAbsolute());
        given.Add(path.GetFullPath());
    }
    if (!given.empty())
        dialog->AddPaths(given);
    return true;
}

int PRISMELDlgApp::OnExit()
{
    // The configuration store is written as settings change; deleting it
    // here would only repeat that.
    return 0;
}
