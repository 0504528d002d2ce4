// "Start Convert": merges the listed files into a temporary multi-page TIFF
// next to the PDF, converts it, removes it and opens the PDF.
#include <algorithm>
#include <memory>

#include <wx/checkbox.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/log.h>
#include <wx/msgdlg.h>
#include <wx/progdlg.h>
#include <wx/textctrl.h>

#include "DocumentOpener.h"
#include "PRISMELDlg.h"
#include "TiffMessages.h"
#include "pdfengine.h"
#include "tiffmerge.h"

namespace {

const size_t maxMessagesShown = 20;

// What went wrong in one run, gathered for the single message shown after it.
struct RunFailure
{
    wxString what;
    wxArrayString unmergedFiles;

    bool empty() const { return what.empty() && unmergedFiles.empty(); }

    wxString describe(const wxArrayString& libraryMessages) const
    {
        wxString text = what;
        if (!unmergedFiles.empty()) {
            if (!text.empty())
                text << wxT("\n\n");
            text << wxT("These files could not be merged, in whole or in part:");
            for (const wxString& file : unmergedFiles)
                text << wxT("\n") << file;
        }
        // A damaged file can raise a message per strip; the first ones say why.
        const size_t shown = std::min<size_t>(libraryMessages.size(), maxMessagesShown);
        if (shown > 0) {
            text << wxT("\n\nError messages:");
            for (size_t i = 0; i < shown; ++i)
                text << wxT("\n") << libraryMessages[i];
            if (libraryMessages.size() > shown)
                text << wxString::Format(wxT("\n(%zu more)"), libraryMessages.size() - shown);
        }
        return text;
    }
};

}  // namespace

void PRISMELDlg::WxButton2Click(wxCommandEvent& WXUNUSED(event))
{
    if (teDir->GetValue().empty()) {
        wxMessageBox(wxT("Please select output folder!!!"), wxT("Message"), wxOK | wxCENTRE);
        return;
    }
    if (tePDF_File->GetValue().empty()) {
        wxMessageBox(wxT("Please select pdf file name!!!"), wxT("Message"), wxOK | wxCENTRE);
        return;
    }
    if (lbFiles->GetCount() == 0)
        return;
    // A name typed without the extension gets it.
    if (!tePDF_File->GetValue().Lower().EndsWith(wxT(".pdf")))
        tePDF_File->ChangeValue(tePDF_File->GetValue() + wxT(".pdf"));
    if (!ConfirmReplace(teDir->GetValue() + tePDF_File->GetValue()))
        return;

    // With no maximum there is no bar: the dialog shows its message and a
    // Cancel button, and disables every other window while it exists.
    auto progress = std::make_unique<wxProgressDialog>(_("Please wait"), _("Converting"), 0, this,
                                                       wxPD_CAN_ABORT | wxPD_APP_MODAL);

    const wxString pdfPath = teDir->GetValue() + tePDF_File->GetValue();
    const wxString tiffPath = pdfPath + wxT("_");

    RunFailure failure;
    wxArrayString libraryMessages;
    {
        TiffErrorCollector errors;
        if (open_tiff(tiffPath.fn_str()) != 0) {
            failure.what << wxT("The temporary file could not be created:\n") << tiffPath;
        } else {
            const unsigned int count = lbFiles->GetCount();
            for (unsigned int i = 0; i < count; ++i) {
                const wxString entry = lbFiles->GetString(i);
                // Cancel is noticed only here, between files; the merged
                // pages stay behind in the temporary file.
                if (!progress->Pulse(wxT("Converting.."))) {
                    close_tiff();
                    return;
                }
                if (add_tiff(entry.fn_str()) != 0)
                    failure.unmergedFiles.Add(entry);
                if (!progress->Pulse(wxT("Converting........"))) {
                    close_tiff();
                    return;
                }
            }
            close_tiff();

            if (_tiff_pdf(pdfPath.fn_str(), tiffPath.fn_str()) != 0) {
                failure.what << wxT("The PDF file could not be written:\n") << pdfPath;
                if (count == 0)
                    failure.what << wxT("\n\nThe list of files to convert is empty.");
            } else if (!failure.unmergedFiles.empty()) {
                failure.what << wxT("The PDF file was written without the files that could not be merged:\n")
                             << pdfPath;
            }

            // A temporary file that cannot be removed stays, unreported.
            {
                wxLogNull quiet;
                wxRemoveFile(tiffPath);
            }

            if (failure.empty() && chOpen->IsChecked())
                openDocument(pdfPath, nullptr);
        }
        libraryMessages = errors.messages();
    }
    progress.reset();

    // A failure must not look like success: the person is told what failed,
    // which files and why, after the progress dialog has gone.
    if (!failure.empty())
        wxMessageBox(failure.describe(libraryMessages), wxT("Conversion failed"), wxOK | wxICON_ERROR | wxCENTRE,
                     this);
}

bool PRISMELDlg::ConfirmReplace(const wxString& pdfPath)
{
    if (!wxFileName::Exists(pdfPath))
        return true;
    const wxFileName name(pdfPath);
    wxMessageDialog question(this, wxString::Format(wxT("Replace %s?"), name.GetFullName()), wxT("VORALIX"),
                             wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION | wxCENTRE);
    question.SetExtendedMessage(wxString::Format(
        wxT("A file of that name already exists in %s. Replacing it overwrites its contents."), name.GetPath()));
    question.SetYesNoLabels(wxT("Replace"), wxT("Cancel"));
    return question.ShowModal() == wxID_YES;
}
