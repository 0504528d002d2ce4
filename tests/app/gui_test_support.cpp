/*
 * Drives the program's real main dialog from GoogleTest and answers what would otherwise wait for
 * a person. The modal hook and the Expect classes catch dialogs as wx is about to show them, while
 * the fixture replaces the chooser and opener functions a level higher, so a chooser is handed
 * over but need not be run. No main loop runs meanwhile, so flushEvents and waitUntil pump the
 * events themselves. SetUp installs the store, the dialog and the replacements in that order, and
 * TearDown undoes them in reverse.
 */
#include "FileListEntries.h"
#include "gui_test_support.h"

#include <cstdio>
#include <cstdlib>

#include <fcntl.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/config.h>
#include <wx/fileconf.h>
#include <wx/stopwatch.h>
#include <wx/utils.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "DocumentOpener.h"

int GuiTestModalHook::Enter(wxDialog* dialog)
{
    const int result = wxTestingModalHook::Enter(dialog);
    // From a modal hook, wxID_NONE tells wx to go on and show the dialog.
    return result == wxID_NONE ? wxID_CANCEL : result;
}

void GuiTestModalHook::ReportFailure(const wxString& message)
{
    ADD_FAILURE() << message.utf8_string();
}

namespace {

void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    // Reported at the assertion's own file and line; the failure is nonfatal, so the test runs on.
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "wx assertion \"" << cond.utf8_string() << "\" failed in " << func.utf8_string() << ": "
        << msg.utf8_string();
}

}  // namespace

void installFailingAssertHandler()
{
    wxSetAssertHandler(failOnAssert);
}

int ExpectMessageBox::OnInvoked(wxMessageDialog* dialog) const
{
    // Without a record only the answer matters.
    if (seen == nullptr)
        return answer;
    seen->shown = true;
    seen->message = dialog->GetMessage();
    seen->extended = dialog->GetExtendedMessage();
    seen->caption = dialog->GetCaption();
    seen->style = dialog->GetMessageDialogStyle();
    return answer;
}

int ExpectFileChooser::OnInvoked(wxFileDialog* dialog) const
{
    seen->shown = true;
    // Only the address is kept, for comparison with choosersRun; it dangles once the dialog is
    // destroyed.
    seen->dialog = dialog;
    seen->message = dialog->GetMessage();
    seen->wildcard = dialog->GetWildcard();
    seen->path = dialog->GetDirectory();
    seen->name = dialog->GetName();
    seen->style = dialog->GetWindowStyleFlag();
    return wxID_CANCEL;
}

int ExpectFolderChooser::OnInvoked(wxDirDialog* dialog) const
{
    seen->shown = true;
    seen->dialog = dialog;
    seen->message = dialog->GetMessage();
    seen->path = dialog->GetPath();
    seen->name = dialog->GetName();
    seen->style = dialog->GetWindowStyleFlag();
    return wxID_CANCEL;
}

std::string capturedStderr(const std::function<void()>& work)
{
    char path[] = "/tmp/voralix-stderr.XXXXXX";
    const int file = mkstemp(path);
    if (file < 0) {
        ADD_FAILURE() << "cannot create a file for standard error";
        // The work still runs, so its other effects are there for the test.
        work();
        return std::string();
    }
    // Text buffered earlier must reach the real standard error before descriptor 2 is redirected;
    // the second flush likewise keeps the work's own text in the file.
    std::fflush(stderr);
    const int saved = dup(2);
    dup2(file, 2);
    work();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    char buffer[256];
    // Duplicated descriptors share one offset, which the writes left at the end of the file.
    lseek(file, 0, SEEK_SET);
    for (ssize_t n; (n = read(file, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(n));
    close(file);
    unlink(path);
    return text;
}

void flushEvents()
{
    // A handler may queue further events, which a later round picks up.
    for (int round = 0; round < 3; ++round) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

bool waitUntil(const std::function<bool()>& done, double limitSeconds)
{
    wxStopWatch clock;
    while (!done()) {
        // Stopwatch time is in milliseconds, so the default limit of 60 becomes 60000. The
        // condition is tested first, so one that already holds returns without pumping any events.
        if (clock.Time() > limitSeconds * 1000)
            return false;
        wxTheApp->Yield(true);
        flushEvents();
        wxMilliSleep(5);
    }
    return true;
}

void MainDialogTest::SetUp()
{
    configFolder = std::make_unique<vrxtest::TempDir>();
    // Must precede OnInit, so that the dialog starts with this test's store. Set returns the
    // previous store, which the caller has to delete.
    delete wxConfigBase::Set(new wxFileConfig(wxT("voralix"), wxEmptyString,
                                              wxString::FromUTF8(configFolder->file("voralix.conf")),
                                              wxEmptyString, wxCONFIG_USE_LOCAL_FILE));
    ASSERT_TRUE(wxTheApp->CallOnInit());
    dialog = dynamic_cast<PRISMELDlg*>(wxTheApp->GetTopWindow());
    ASSERT_NE(dialog, nullptr) << "OnInit made no PRISMELDlg the top window";
    flushEvents();

    // Until a test answers them, the choosers are unplanned dialogs.
    setFileChooser([this](wxFileDialog& chooser) {
        choosersRun.push_back(&chooser);
        ADD_FAILURE() << "the file chooser was run unexpectedly";
        return FileChoice{};
    });
    setFolderChooser([this](wxDirDialog& chooser) {
        choosersRun.push_back(&chooser);
        ADD_FAILURE() << "the folder chooser was run unexpectedly";
        return FolderChoice{};
    });
    setDocumentOpener([this](const wxString& path, wxString* error) {
        opened.push_back(path);
        if (!openerSucceeds && error != nullptr)
            *error = wxT("no application is registered for this kind of file");
        return openerSucceeds;
    });
}

void MainDialogTest::restartDialog()
{
    dialog->Destroy();
    // Destroy is deferred; the old dialog should be gone before GetTopWindow is asked for the new
    // one.
    flushEvents();
    ASSERT_TRUE(wxTheApp->CallOnInit());
    dialog = dynamic_cast<PRISMELDlg*>(wxTheApp->GetTopWindow());
    ASSERT_NE(dialog, nullptr);
    flushEvents();
}

void MainDialogTest::TearDown()
{
    // The replacements capture this fixture and must not outlive it.
    setFileChooser(FileChooser());
    setFolderChooser(FolderChooser());
    setDocumentOpener(DocumentOpener());
    if (dialog != nullptr && !closedByTest)
        dialog->Destroy();
    flushEvents();
    // Deleting the file store can write pending changes, so its folder is removed afterwards.
    delete wxConfigBase::Set(nullptr);
    configFolder.reset();
}

void MainDialogTest::click(long id)
{
    wxButton* button = control<wxButton>(id);
    // A fatal assertion returns from this helper only; the calling test continues.
    ASSERT_NE(button, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, static_cast<int>(id));
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

void MainDialogTest::answerFileChooser(const FileChoice& choice)
{
    // The choice is copied into the function and answers every later run too, until another answer
    // is set or TearDown clears it.
    setFileChooser([this, choice](wxFileDialog& chooser) {
        choosersRun.push_back(&chooser);
        return choice;
    });
}

void MainDialogTest::answerFolderChooser(const FolderChoice& choice)
{
    setFolderChooser([this, choice](wxDirDialog& chooser) {
        choosersRun.push_back(&chooser);
        return choice;
    });
}

void MainDialogTest::answerFolderChooser(const wxString& path)
{
    FolderChoice choice;
    choice.ok = true;
    choice.path = path;
    answerFolderChooser(choice);
}

std::vector<std::string> MainDialogTest::listEntries()
{
    std::vector<std::string> entries;
    wxListBox* list = control<wxListBox>(idFileList);
    // The lookup has already recorded a failure, so an empty result here does not pass unnoticed.
    if (list == nullptr)
        return entries;
    for (unsigned int i = 0; i < list->GetCount(); ++i)
        entries.push_back(listedPath(*list, i).utf8_string());
    return entries;
}

wxString MainDialogTest::outputFolder()
{
    wxTextCtrl* text = control<wxTextCtrl>(idOutputFolder);
    return text != nullptr ? text->GetValue() : wxString();
}

wxString MainDialogTest::pdfName()
{
    wxTextCtrl* text = control<wxTextCtrl>(idPdfName);
    return text != nullptr ? text->GetValue() : wxString();
}
