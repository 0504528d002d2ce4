// What the dialog keeps between runs, in the toolkit's configuration store
// (wxConfigBase::Get(): a file under the user's configuration folder, or the
// store a test installs).
#pragma once

#include <wx/gdicmn.h>
#include <wx/string.h>

#include "PageLayout.h"

struct Settings
{
    wxString outputFolder;
    wxString filesChooserFolder;   // last folder of "Add Files"
    wxString folderChooserFolder;  // last folder of "Add Folder" and "..."
    bool openAfterConvert = false;
    unsigned threads = 0;          // worker threads of a run; 0: one per core
    bool ocr = false;              // "Make text searchable (OCR)"
    wxString ocrLanguages = wxT("eng");  // its languages, Tesseract's names
    bool ocrRotate = false;        // "Turn pages upright by their text"
    wxSize windowSize{0, 0};       // the main window's size when it was closed; 0: none kept
    bool archival = false;         // archival PDFs (PDF/A-2b)
    PageLayout page;               // page size, fit and resolution

    static Settings Load();
};

// Each setting is written as soon as it changes, so a run that ends the
// program abruptly keeps what was set before it.
void saveOutputFolder(const wxString& folder);
void saveFilesChooserFolder(const wxString& folder);
void saveFolderChooserFolder(const wxString& folder);
void saveOpenAfterConvert(bool open);
void saveOcr(bool ocr);
void saveOcrLanguages(const wxString& languages);
void saveOcrRotate(bool rotate);
void saveWindowSize(const wxSize& size);
void saveArchival(bool archival);
void savePageLayout(const PageLayout& page);
