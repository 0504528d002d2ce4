#include "PRISMELApp.h"

#include "PRISMELDlg.h"
#include "TiffMessages.h"

bool PRISMELDlgApp::OnInit()
{
    // No TIFF message ever reaches the person except the failure report of a
    // conversion; the base class is not called, so no command line is parsed.
    installSilentTiffHandlers();

    PRISMELDlg* dialog = new PRISMELDlg(NULL);
    SetTopWindow(dialog);
    dialog->Show(true);
    return true;
}

int PRISMELDlgApp::OnExit()
{
    return 0;
}
