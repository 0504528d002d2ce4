// What the GUI tests share: the modal-dialog hook that reports to GoogleTest,
// expectations that record what a dialog showed, the main dialog fixture and
// replacements for the choosers and the document launch.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>

// wxTEST_DIALOG expands this name where it is used, after the class below.
#define wxTEST_DIALOG_HOOK_CLASS GuiTestModalHook
#include <wx/testing.h>

#include "Choosers.h"
#include "PRISMELDlg.h"
#include "temp_dir.h"

// Every modal dialog that a test did not plan for is a test failure and is
// answered with Cancel, so that it is never shown for real (which would hang
// the run under Xvfb).
class GuiTestModalHook : public wxTestingModalHook
{
public:
    explicit GuiTestModalHook(const char* file = NULL, int line = 0, const char* func = NULL)
        : wxTestingModalHook(file, line, func)
    {
    }

protected:
    int Enter(wxDialog* dialog) override;
    void ReportFailure(const wxString& message) override;
};

// Installs the wx assertion handler that fails the running test.
void installFailingAssertHandler();

// What a message box showed.
struct SeenMessage
{
    bool shown = false;
    wxString message;
    wxString extended;
    wxString caption;
    long style = 0;
};

// Expects one message box, records it and answers OK (or the given answer).
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox>
{
public:
    explicit ExpectMessageBox(SeenMessage* seen, int answer = wxID_OK) : seen(seen), answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override;

private:
    SeenMessage* seen;
    int answer;
};

// What a real chooser was set up with when it was run.
struct SeenChooser
{
    bool shown = false;
    const wxDialog* dialog = nullptr;
    wxString message;
    wxString wildcard;
    wxString path;
    wxString name;
    long style = 0;
};

// Expects the real file chooser, records it and answers Cancel.
class ExpectFileChooser : public wxExpectModalBase<wxFileDialog, ExpectFileChooser>
{
public:
    explicit ExpectFileChooser(SeenChooser* seen) : seen(seen) {}

protected:
    int OnInvoked(wxFileDialog* dialog) const override;

private:
    SeenChooser* seen;
};

// Expects the real folder chooser, records it and answers Cancel.
class ExpectFolderChooser : public wxExpectModalBase<wxDirDialog, ExpectFolderChooser>
{
public:
    explicit ExpectFolderChooser(SeenChooser* seen) : seen(seen) {}

protected:
    int OnInvoked(wxDirDialog* dialog) const override;

private:
    SeenChooser* seen;
};

// Runs work with the process's standard error sent to a file and returns
// what was written there.
std::string capturedStderr(const std::function<void()>& work);

// Lets every pending event and deferred deletion happen.
void flushEvents();

// Lets events happen until `done` holds; false when it still does not after
// a generous limit (a fault, not a slow machine).
bool waitUntil(const std::function<bool()>& done, double limitSeconds = 60);

// Starts the application object's OnInit, which creates and shows the main
// dialog, and gives each test that dialog. The choosers and the document
// launch are answered by the test: a chooser nobody planned for fails.
// Each test has a configuration store of its own in a temporary folder.
class MainDialogTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Closes the dialog and starts the program's dialog again, as a new
    // start of the program with the same configuration store.
    void restartDialog();

    // A control of the main dialog by id, of the given kind.
    template <class T>
    T* control(long id)
    {
        T* found = dynamic_cast<T*>(dialog->FindWindow(id));
        EXPECT_NE(found, nullptr) << "no control of the expected kind with id " << id;
        return found;
    }

    // Sends the button's click event, which runs its handler at once.
    void click(long id);

    // What the next "Add Files" and "Add Folder" / "..." choosers report.
    void answerFileChooser(const FileChoice& choice);
    void answerFolderChooser(const FolderChoice& choice);
    void answerFolderChooser(const wxString& path);

    std::vector<std::string> listEntries();
    wxString outputFolder();
    wxString pdfName();

    PRISMELDlg* dialog = nullptr;
    std::unique_ptr<vrxtest::TempDir> configFolder;
    // Documents the program asked the desktop to open, and what the opener
    // answers.
    std::vector<wxString> opened;
    bool openerSucceeds = true;
    // Which chooser objects were run, in order.
    std::vector<const wxDialog*> choosersRun;
    // Set when a test closes the dialog itself.
    bool closedByTest = false;
};

// Control ids of the main dialog.
enum MainId : long
{
    idPanel = 1001,
    idFilesBox = 1003,
    idFileList = 1004,
    idOutputBox = 1005,
    idOutputFolder = 1006,
    idChooseFolder = 1007,
    idPdfNameBox = 1008,
    idPdfName = 1009,
    idStartConvert = 1010,
    idAddFiles = 1013,
    idAddFolder = 1014,
    idDelete = 1015,
    idDeleteAll = 1016,
    idOpenFolder = 1011,
    idMoveUp = 1017,
    idMoveDown = 1018,
    idSort = 1020,
    idCount = 1021,
    idStatus = 1022,
    idClose = 1019,
    idOpenAfter = 1023,
    idAbout = 1024,
    idProperties = 1025,
};
