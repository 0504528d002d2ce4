// The file and folder choosers of the main dialog are run through these two
// functions. By default they show the real chooser; tests replace them with
// what a person would pick, because GTK's native choosers cannot be filled in
// through wxWidgets' modal-dialog test hooks.
#pragma once

#include <functional>

#include <wx/arrstr.h>
#include <wx/string.h>

class wxDirDialog;
class wxFileDialog;

// What the file chooser reports after its modal run.
struct FileChoice
{
    bool ok = false;       // the modal run ended with wxID_OK
    wxArrayString paths;   // GetPaths(): the full paths, in the chooser's order
    wxString directory;    // GetDirectory(): the folder the chooser showed
};

// What the folder chooser reports after its modal run.
struct FolderChoice
{
    bool ok = false;  // the modal run ended with wxID_OK
    wxString path;    // GetPath()
};

using FileChooser = std::function<FileChoice(wxFileDialog&)>;
using FolderChooser = std::function<FolderChoice(wxDirDialog&)>;

FileChoice chooseFiles(wxFileDialog& dialog);
FolderChoice chooseFolder(wxDirDialog& dialog);

// Replace how the choosers are run; an empty function brings back the real
// choosers.
void setFileChooser(FileChooser chooser);
void setFolderChooser(FolderChooser chooser);
