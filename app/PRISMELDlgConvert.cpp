// "Start Convert": checks the output folder and name, asks before replacing a
// PDF, runs the conversion on a worker thread while the progress dialog shows
// each file and page, and tells the person how it ended.
#include <algorithm>
#include <chrono>
#include <thread>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/progdlg.h>
#include <wx/textctrl.h>

#include "DocumentOpener.h"
#include "PRISMELDlg.h"
#include "PagesPane.h"
#include "PathText.h"
#include "RunControl.h"
#include "Settings.h"
#include "voralix_pipeline.h"

namespace {

// How long the GUI thread waits for news of the run before it handles the
// person's input again.
const std::chrono::milliseconds pollInterval(40);

// The library messages shown in the box's details, and how many at most: a
// damaged file can raise one per strip.
const size_t maxDetailsShown = 20;

wxString fileNameOf(const std::string& path)
{
    return wxFileName(fromPath(path)).GetFullName();
}

wxString progressText(const RunControl::Step& step)
{
    switch (step.phase) {
    case RunControl::Phase::Merging:
        return wxString::Format(_("Merging file %zu of %zu: %s"), step.index, step.count, fileNameOf(step.input));
    case RunControl::Phase::Writing:
        return wxString::Format(_("Writing page %zu of %zu"), step.index, step.count);
    case RunControl::Phase::Recognising:
        return wxString::Format(_("Recognising text on page %zu of %zu"), step.index, step.count);
    case RunControl::Phase::Starting:
        break;
    }
    return _("Converting");
}

wxString detailsText(const std::vector<std::string>& details)
{
    wxString text;
    const size_t shown = std::min(details.size(), maxDetailsShown);
    for (size_t i = 0; i < shown; ++i)
        text << (i > 0 ? wxT("\n") : wxT("")) << fromPath(details[i]);
    if (details.size() > shown)
        text << wxT("\n") << wxString::Format(_("(%zu more)"), details.size() - shown);
    return text;
}

// What the run did to pages, one line each.
wxString notesText(const std::vector<std::string>& notes)
{
    wxString text;
    for (const std::string& note : notes)
        text << (text.empty() ? wxT("") : wxT("\n")) << fromPath(note);
    return text;
}

wxString pagesWritten(unsigned pages, const wxString& pdfPath)
{
    return wxString::Format(wxPLURAL("Wrote %u page to %s", "Wrote %u pages to %s", pages), pages, pdfPath);
}

}  // namespace

void PRISMELDlg::WxButton2Click(wxCommandEvent& WXUNUSED(event))
{
    if (running || lbFiles->GetCount() == 0)
        return;
    if (teDir->GetValue().empty()) {
        wxMessageBox(_("Please select output folder!!!"), _("Message"), wxOK | wxCENTRE, this);
        return;
    }
    if (tePDF_File->GetValue().empty()) {
        wxMessageBox(_("Please select pdf file name!!!"), _("Message"), wxOK | wxCENTRE, this);
        return;
    }
    // The name is one file name inside the output folder.
    const wxString name = tePDF_File->GetValue();
    if (name.Contains(wxT("/")) || name == wxT(".") || name == wxT("..")) {
        wxMessageBox(pdfNameSlashReason(), _("PDF File Name"), wxOK | wxICON_WARNING | wxCENTRE, this);
        return;
    }
    // A name typed without the extension gets it.
    if (!tePDF_File->GetValue().Lower().EndsWith(wxT(".pdf")))
        tePDF_File->ChangeValue(tePDF_File->GetValue() + wxT(".pdf"));

    const wxString pdfPath = teDir->GetValue() + tePDF_File->GetValue();
    if (!ConfirmReplace(pdfPath))
        return;
    RunConversion(pdfPath);
}

bool PRISMELDlg::ConfirmReplace(const wxString& pdfPath)
{
    if (!wxFileName::Exists(pdfPath))
        return true;
    const wxFileName name(pdfPath);
    wxMessageDialog question(this, wxString::Format(_("Replace %s?"), name.GetFullName()), wxT("VORALIX"),
                             wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION | wxCENTRE);
    question.SetExtendedMessage(wxString::Format(
        _("A file of that name already exists in %s. Replacing it overwrites its contents."), name.GetPath()));
    question.SetYesNoLabels(_("Replace"), _("Cancel"));
    return question.ShowModal() == wxID_YES;
}

void PRISMELDlg::RunConversion(const wxString& pdfPath)
{
    voralix::Request request;
    // Each file with the pages the person kept and turned; a file with every
    // page left out adds nothing.
    for (unsigned int i = 0; i < lbFiles->GetCount(); ++i) {
        const wxString path = EntryPath(i);
        const auto chosen = filePages.find(path);
        if (chosen != filePages.end() && chosen->second.nothingKept)
            continue;
        request.inputs.push_back(toPath(path));
        request.pageChoices.push_back(chosen != filePages.end() ? chosen->second.choice : voralix::PageChoice());
    }
    if (request.inputs.empty()) {
        wxMessageBox(_("Every page of every file in the list is left out: there is nothing to convert."),
                     _("Nothing to convert"), wxOK | wxICON_WARNING | wxCENTRE, this);
        return;
    }
    request.pdfPath = toPath(pdfPath);
    // A file that cannot be converted is left out and named; the others
    // make the PDF.
    request.keepGoing = true;
    request.threads = Settings::Load().threads;
    request.ocrLanguages = OcrLanguages();
    request.ocrRotate = OcrRotate();
    request.properties = properties;
    request.pdfa = Settings::Load().archival;
    const PageLayout page = Settings::Load().page;
    if (!page.ApplyTo(request)) {
        wxMessageBox(page.Problem(), _("Page size"), wxOK | wxICON_WARNING | wxCENTRE, this);
        return;
    }

    RunControl control;
    running = true;
    closeRequested = false;
    ListChanged();
    ShowStatus(wxEmptyString, false);

    {
        wxProgressDialog progress(_("Please wait"), _("Converting"),
                                  static_cast<int>(std::max<size_t>(request.inputs.size(), 1)), this,
                                  wxPD_CAN_ABORT | wxPD_APP_MODAL);
        // The progress dialog disables every other window, and the toolkit
        // then ignores the close box and Alt+F4 of the main window. The
        // window stays enabled, so that closing it cancels the run, and only
        // its controls are disabled.
        Enable(true);
        pnMain->Enable(false);
        pagesPane->Enable(false);
        std::thread worker([&control, request] { control.finish(voralix::convert(request, &control)); });

        // The range follows what is counted: files while merging and while
        // a run that leaves files out checks their pages, pages while
        // writing (a page that fails only while it is written leaves its
        // file out and the others are written again).
        int shownRange = static_cast<int>(std::max<size_t>(request.inputs.size(), 1));
        for (;;) {
            const RunControl::Step step = control.waitForChange(pollInterval);
            if (step.finished)
                break;
            if (step.phase != RunControl::Phase::Starting) {
                const int range = static_cast<int>(std::max<size_t>(step.count, 1));
                if (range != shownRange) {
                    progress.SetRange(range);
                    shownRange = range;
                }
            }
            // The value stays below the range: at its end the toolkit's
            // dialog would wait for the person.
            const int value = std::min(step.index > 0 ? static_cast<int>(step.index - 1) : 0, shownRange - 1);
            // Update lets the person's input through; false after Cancel.
            const wxString text = control.cancelled() ? wxString(_("Cancelling")) : progressText(step);
            if (!progress.Update(value, text) || closeRequested)
                control.cancel();
        }
        worker.join();
        pnMain->Enable(true);
        pagesPane->Enable(true);
    }
    // A signal that came once the PDF was replaced ends the program now.
    voralix::releaseHeldSignal();

    running = false;
    ListChanged();

    const voralix::Outcome& outcome = control.outcome();
    if (closeRequested) {
        // The window was closed during the run: the run has removed what it
        // created, and nothing more is shown.
        Destroy();
        return;
    }

    using Status = voralix::Outcome::Status;
    if (outcome.status == Status::Cancelled) {
        ShowStatus(_("Conversion cancelled"), false);
        return;
    }
    if (outcome.status == Status::Failed) {
        ShowStatus(_("Conversion failed"), false);
        wxMessageDialog box(this, _("The PDF was not written:") + wxT("\n") + fromPath(outcome.reason),
                            _("Conversion failed"), wxOK | wxICON_ERROR | wxCENTRE);
        if (!outcome.details.empty())
            box.SetExtendedMessage(detailsText(outcome.details));
        box.ShowModal();
        return;
    }

    lastPdfPath = pdfPath;
    ShowStatus(pagesWritten(outcome.pages, pdfPath), true);
    if (outcome.status == Status::ConvertedWithOmissions) {
        // One box names every file left out and why; the PDF holds the pages
        // of all the others, in list order.
        wxString text = wxString::Format(_("%s was written without these files:"), pdfPath);
        // Each reason names its file (and page); one that does not is given
        // the file's name first.
        for (const voralix::LeftOut& left : outcome.leftOut) {
            const wxString reason = fromPath(left.reason);
            const wxString input = fromPath(left.input);
            text << wxT("\n\n") << (reason.Contains(input) ? reason : input + wxT(": ") + reason);
        }
        if (!outcome.notes.empty())
            text << wxT("\n\n") << notesText(outcome.notes);
        wxMessageDialog box(this, text, _("PDF written with files left out"), wxOK | wxICON_WARNING | wxCENTRE);
        if (!outcome.details.empty())
            box.SetExtendedMessage(detailsText(outcome.details));
        box.ShowModal();
        return;
    }

    // The pages shown turned from how their files show them, each named.
    if (!outcome.notes.empty())
        wxMessageDialog(this, wxString::Format(_("%s was written."), pdfPath) + wxT("\n\n") + notesText(outcome.notes),
                        _("Pages turned upright"), wxOK | wxICON_INFORMATION | wxCENTRE)
            .ShowModal();

    if (chOpen->IsChecked())
        OpenOnDesktop(pdfPath, _("The PDF was written but could not be opened:\n"), _("Open file after convert"));
}
