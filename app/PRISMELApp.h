// The application object: starts the toolkit's main window.
#pragma once

#include <wx/app.h>

class PRISMELDlgApp : public wxApp
{
public:
    bool OnInit() override;
    int OnExit() override;
};
