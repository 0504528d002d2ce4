// "Start Convert": the input checks, the overwrite question, a full run on
// the worker thread whose PDF pages follow the list order, the progress
// dialog's steps, the status line, the failure report, Cancel and closing
// the window during a run, and the same PDF as the command line gives.
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <thread>
#include <set>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include <tiffio.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/progdlg.h>
#include <wx/hyperlink.h>
#include <wx/generic/hyperlink.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include "DocumentOpener.h"
#include "RunControl.h"
#include "run_step_seam.h"
#include "gui_test_support.h"
#include "process.h"
#include "patterns.h"
#include "pdf_check.h"
#include "raster.h"
#include "temp_dir.h"
#include "tiff_fixture.h"
#include "tiff_patch.h"
#include "tiff_oracle.h"

namespace {

// A fixed date makes the PDF's creation date, and so its bytes, the same in
// every run.
const char fixedDate[] = "2026:01:02 03:04:05";

// Makes an 8-bit, one-sample page. Callers give the pages of one file different sizes and seeds,
// so that swapped pages show up in the comparison. Fields not set here keep the defaults of
// TiffPage.
vrxtest::TiffPage grayPage(uint32_t width, uint32_t height, uint32_t seed)
{
    vrxtest::TiffPage page;
    page.date_time = fixedDate;
    page.width = width;
    page.height = height;
    page.compression = COMPRESSION_LZW;
    page.pixels = vrxtest::pack_samples(vrxtest::make_pattern(width, height, 1, 8, seed), 8);
    return page;
}

vrxtest::TiffPage rgbPage(uint32_t width, uint32_t height)
{
    vrxtest::TiffPage page;
    page.date_time = fixedDate;
    page.width = width;
    page.height = height;
    page.samples = 3;
    page.photometric = PHOTOMETRIC_RGB;
    page.compression = COMPRESSION_DEFLATE;
    page.pixels = vrxtest::pack_samples(vrxtest::make_pattern(width, height, 3, 8, 5), 8);
    return page;
}

// Group 4 coding works on black and white only, so the page has 1 bit per sample and its pixels
// are packed with the same depth. Bits and packing have to change together.
vrxtest::TiffPage groupFourPage(uint32_t width, uint32_t height)
{
    vrxtest::TiffPage page;
    page.date_time = fixedDate;
    page.width = width;
    page.height = height;
    page.bits = 1;
    page.photometric = PHOTOMETRIC_MINISWHITE;
    page.compression = COMPRESSION_CCITTFAX4;
    page.pixels = vrxtest::pack_samples(vrxtest::make_text_bilevel(width, height), 1);
    return page;
}

// Starts from a gray page and turns its 8-bit samples into indices into the colour map, which is
// why the three channels are made for 8 bits. At 72 pixels per inch one pixel is one PDF point, so
// a page of 50 by 40 pixels measures 50 by 40 points.
vrxtest::TiffPage palettePage(uint32_t width, uint32_t height)
{
    vrxtest::TiffPage page = grayPage(width, height, 9);
    page.photometric = PHOTOMETRIC_PALETTE;
    page.colormap_red = vrxtest::make_colormap_channel(8, 0);
    page.colormap_green = vrxtest::make_colormap_channel(8, 1);
    page.colormap_blue = vrxtest::make_colormap_channel(8, 2);
    page.x_resolution = 72.0f;
    page.y_resolution = 72.0f;
    page.resolution_unit = RESUNIT_INCH;
    return page;
}

// One source page: the file and the directory in it.
struct SourcePage {
    std::string file;
    // Counted from 0, as libtiff does, while PDF pages in this file count from 1.
    unsigned directory;
};

// Renders the PDF page (1-based) and compares it with its source page as
// libtiff decodes it.
void expectPageShows(const std::string& pdf, int page, const SourcePage& source)
{
    SCOPED_TRACE("PDF page " + std::to_string(page) + " from " + source.file + " directory " +
                 std::to_string(source.directory));
    const vrxtest::Raster want = vrxtest::oracle_page_rgb(source.file, source.directory);
    // Rendering at the source's own pixel size lets the two pictures be compared pixel by pixel,
    // without any scaling of the source.
    const vrxtest::Raster got = vrxtest::render_mupdf(pdf, page, want.width, want.height);
    const vrxtest::RasterDiff diff = vrxtest::compare_rasters(got, want);
    EXPECT_TRUE(diff.same) << diff.report;
}

// A clean PDF with exactly the expected pages, in order.
void expectPdfPages(const std::string& pdf, const std::vector<SourcePage>& expected)
{
    std::string report;
    EXPECT_EQ(vrxtest::qpdf_check(pdf, &report), 0) << report;
    // A wrong count ends the check here, so that no page is rendered that the PDF does not have.
    ASSERT_EQ(vrxtest::pdf_page_count(pdf), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        expectPageShows(pdf, static_cast<int>(i + 1), expected[i]);
}

void writeText(const std::string& path, const std::string& text)
{
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete when the function returns. An existing file is replaced. Binary mode keeps the
    // bytes as given.
    std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file, so a
    // caller that must tell them apart has to check for existence or content as well.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every name in a folder, hidden ones too.
std::set<std::string> folderNames(const std::string& folder)
{
    std::set<std::string> names;
    // A folder that cannot be opened gives an empty set. The set also sorts the names, so the
    // order in which the system lists them does not matter to a comparison.
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.insert(name);
        }
        closedir(dir);
    }
    return names;
}

wxGenericProgressDialog* openProgressDialog()
{
    // The dialog belongs to the code under test, so it is found by its type among the open
    // top-level windows. The result is null before a run has put it up.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* progress = dynamic_cast<wxGenericProgressDialog*>(window))
            return progress;
    return nullptr;
}

// Clicks the progress dialog's Cancel button; false while there is none.
bool clickProgressCancel()
{
    wxGenericProgressDialog* progress = openProgressDialog();
    // Both a missing dialog and a dialog without the button end in null, which lets a caller
    // simply try again later.
    wxWindow* cancel = progress != nullptr ? progress->FindWindow(wxID_CANCEL) : nullptr;
    if (cancel == nullptr)
        return false;
    wxCommandEvent event(wxEVT_BUTTON, wxID_CANCEL);
    event.SetEventObject(cancel);
    cancel->ProcessWindowEvent(event);
    return true;
}

// Holds the run's worker at one step until `act`, run on the GUI thread
// while the run goes on there, returns true; with `untilCancelled` the
// worker then waits until the run has taken the request to stop. So the test
// acts at a known step however fast the machine is.
class HoldAtStep
{
public:
    // The hook runs on the worker and the timer handler on the GUI thread; they meet through the
    // mutex, the condition variable and the flags. The object has to exist before the run starts
    // and outlive it, because both callbacks hold a pointer to it.
    HoldAtStep(RunControl::Phase phase, size_t index, std::function<bool()> act, bool untilCancelled)
        : act(std::move(act))
    {
        apptest::setStepHook([this, phase, index, untilCancelled](const RunControl& run,
                                                                     const RunControl::Step& step) {
            // Other steps pass without waiting. If the chosen step comes again after the release,
            // the wait below returns at once, because the released flag stays set.
            if (step.phase != phase || step.index != index)
                return;
            std::unique_lock<std::mutex> lock(mutex);
            reached = true;
            // The predicate covers spurious wakeups and a release that comes before the wait. The
            // limit of 60 seconds turns an action that never succeeds into a failed test instead
            // of a hang.
            if (!changed.wait_for(lock, std::chrono::seconds(60), [this] { return released; }))
                timedOut = true;
            // The worker lets go of the mutex before it polls, so that the timer handler can still
            // take it meanwhile.
            lock.unlock();
            // Checks once per millisecond for the request to stop, at most 60000 times, so this
            // wait too is bounded, at about a minute or a little more. Without it the worker could
            // move on to further steps before the cancel has been taken in.
            for (int i = 0; untilCancelled && !run.cancelled() && i < 60000; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (untilCancelled && !run.cancelled())
                timedOut = true;
        });
        timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            {
                // The lock covers only the look at the flags. The action runs without it, since it
                // sets off GUI code and this mutex must not be locked twice by one thread.
                std::lock_guard<std::mutex> lock(mutex);
                if (!reached || released)
                    return;
            }
            // A false result means the GUI is not ready yet, and the next tick tries again. The
            // member is named through this because the constructor's parameter of the same name
            // has already been moved from.
            if (!this->act())
                return;
            {
                std::lock_guard<std::mutex> lock(mutex);
                released = true;
            }
            changed.notify_all();
        });
        // A tick every 5 ms, delivered on the GUI thread only while its event loop runs.
        timer.Start(5);
    }

    // An empty hook replaces the one that points to this object, so that a later run does not call
    // into it after its end.
    ~HoldAtStep()
    {
        timer.Stop();
        apptest::setStepHook(apptest::StepHook());
    }

    // True only if the step was reached, the action succeeded and neither wait ran out. Ask after
    // the run has ended; before that the answer may still change.
    bool acted()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return released && !timedOut;
    }

private:
    std::function<bool()> act;
    wxTimer timer;
    std::mutex mutex;
    std::condition_variable changed;
    // Set by the worker when it arrives at the step; until then the timer handler does nothing.
    bool reached = false;
    // Set by the GUI thread once the action has succeeded. It both frees the worker and stops
    // further ticks from acting again.
    bool released = false;
    bool timedOut = false;
};

// Inputs and output lie in separate temporary folders, so a test can compare the full list of
// names in the output folder and notice any leftover file.
class ConvertTest : public MainDialogTest
{
protected:
    void SetUp() override
    {
        MainDialogTest::SetUp();
        // The only input with two pages; a list with this file therefore gives one PDF page more
        // than it has entries.
        vrxtest::write_tiff(multi, {grayPage(40, 30, 1), grayPage(24, 36, 2)});
        vrxtest::write_tiff(rgb, rgbPage(32, 20));
        vrxtest::write_tiff(fax, groupFourPage(64, 48));
        // The path ends in .tif although the content is text, so only reading the file shows that
        // it is no TIFF.
        writeText(notTiff, "this is plain text, not an image\n");
    }

    // Replaces the whole list, keeping the given order and duplicates. The entries go in through
    // the dialog's own AddFile, not straight into the list box.
    void setList(const std::vector<std::string>& files)
    {
        control<wxListBox>(idFileList)->Clear();
        for (const std::string& file : files)
            dialog->AddFile(wxString::FromUTF8(file));
    }

    wxString statusLine() { return control<wxStaticText>(idStatus)->GetLabel(); }

    void setOutput(const std::string& folder, const std::string& name, bool openAfter)
    {
        // ChangeValue sets the text without sending a text event, while the SetValue used for the
        // name sends one, so the dialog sees only the name as edited.
        control<wxTextCtrl>(idOutputFolder)->ChangeValue(wxString::FromUTF8(folder));
        // As typed by the person, so that it is kept.
        control<wxTextCtrl>(idPdfName)->SetValue(wxString::FromUTF8(name));
        control<wxCheckBox>(idOpenAfter)->SetValue(openAfter);
    }

    // The two folders must be declared before the paths below, because members are initialised in
    // the order of declaration and the paths are built from the inputs folder.
    vrxtest::TempDir inputs;
    vrxtest::TempDir output;
    const std::string multi = inputs.file("multi.tif");
    const std::string rgb = inputs.file("colour.tif");
    const std::string fax = inputs.file("fax.tif");
    const std::string notTiff = inputs.file("readme.tif");
};

}  // namespace

TEST_F(ConvertTest, InputChecksShowOneMessageEachAndStartNothing)
{
    setList({rgb});
    // Both fields are empty here, so the single message that appears also shows which check comes
    // first.
    control<wxTextCtrl>(idOutputFolder)->ChangeValue("");
    control<wxTextCtrl>(idPdfName)->ChangeValue("");
    SeenMessage noFolder;
    wxTEST_DIALOG(click(idStartConvert), ExpectMessageBox(&noFolder));
    EXPECT_EQ(noFolder.message, "Please select output folder!!!") << "the folder is checked first";
    EXPECT_EQ(noFolder.caption, "Message");
    // The mask is compared with its full value, so both bits have to be set; a nonzero test would
    // pass with only one of them.
    EXPECT_EQ(noFolder.style & (wxOK | wxCENTRE), long(wxOK | wxCENTRE));
    EXPECT_EQ(noFolder.style & (wxCANCEL | wxYES_NO), 0) << "an OK box, which Esc closes";

    // The answer is set up before the click, since the chooser is opened and answered within it.
    // With the folder filled in, only the name is still missing.
    answerFolderChooser(wxString::FromUTF8(output.path()));
    click(idChooseFolder);
    SeenMessage noName;
    wxTEST_DIALOG(click(idStartConvert), ExpectMessageBox(&noName));
    EXPECT_EQ(noName.message, "Please select pdf file name!!!");
    EXPECT_EQ(noName.caption, "Message");

    EXPECT_TRUE(folderNames(output.path()).empty()) << "no run was started";
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(statusLine().empty());
}

TEST_F(ConvertTest, StartConvertWritesPagesInListOrderAndLeavesNothingElseBehind)
{
    struct Row {
        const char* why;
        const char* typedName;
        const char* pdfName;
        bool openAfter;
        bool byEnter;
    };
    const Row rows[] = {
        {"ticked box opens the PDF", "out.pdf", "out.pdf", true, false},
        {"a name typed without .pdf gets it; Enter in the name starts", "scan", "scan.pdf", false, true},
        {"an extension in capitals is kept", "Scan.PDF", "Scan.PDF", false, false},
    };
    // Each pass deletes its PDF at the end, so the next one starts with an empty folder and meets
    // no question about replacing a file.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        opened.clear();
        const std::string pdf = output.file(row.pdfName);

        // The folder as "..." leaves it, with the separator at its end.
        setList({rgb, multi, fax, rgb});
        setOutput(output.path() + "/", row.typedName, row.openAfter);
        if (row.byEnter) {
            wxTextCtrl* name = control<wxTextCtrl>(idPdfName);
            // The Enter event is sent to the text field itself, so this pass starts the run
            // without the button.
            wxCommandEvent enter(wxEVT_TEXT_ENTER, idPdfName);
            enter.SetEventObject(name);
            name->ProcessWindowEvent(enter);
        } else {
            click(idStartConvert);
        }

        // Four entries give five pages, 1 + 2 + 1 + 1, because the second file has two. The first
        // file is listed twice and has to appear twice, at both ends.
        expectPdfPages(pdf, {{rgb, 0}, {multi, 0}, {multi, 1}, {fax, 0}, {rgb, 0}});
        EXPECT_EQ(folderNames(output.path()), (std::set<std::string>{row.pdfName})) << "no temporary file is left";
        const std::vector<wxString> expectedOpened =
            row.openAfter ? std::vector<wxString>{wxString::FromUTF8(pdf)} : std::vector<wxString>{};
        EXPECT_EQ(opened, expectedOpened);
        EXPECT_EQ(statusLine(), wxString::FromUTF8("Wrote 5 pages to " + pdf));
        EXPECT_TRUE(control<wxWindow>(idOpenFolder)->IsShown());

        // The run leaves list, fields and box as they were.
        EXPECT_EQ(listEntries(), (std::vector<std::string>{rgb, multi, fax, rgb}));
        EXPECT_EQ(outputFolder(), wxString::FromUTF8(output.path() + "/"));
        // The field is expected to show the completed name after the run: "scan" as typed reads
        // "scan.pdf", while "Scan.PDF" stays as it is.
        EXPECT_EQ(pdfName(), row.pdfName);
        EXPECT_EQ(control<wxCheckBox>(idOpenAfter)->IsChecked(), row.openAfter);
        EXPECT_TRUE(dialog->IsEnabled()) << "the progress dialog gave the main dialog back";
        EXPECT_TRUE(control<wxButton>(idStartConvert)->IsEnabled());
        (void)std::remove(pdf.c_str());
    }
}

TEST_F(ConvertTest, AnExistingPdfIsReplacedOnlyWhenThePersonSaysSo)
{
    const std::string pdf = output.file("kept.pdf");
    // Plain text takes the place of a real PDF, so an untouched file can be told from a new one by
    // its content alone.
    writeText(pdf, "the PDF of an earlier run");
    setList({rgb, fax});
    setOutput(output.path() + "/", "kept.pdf", true);

    SeenMessage refused;
    // Answering No has to leave file, folder, opener and status line as they were; the checks
    // below go through them one by one.
    wxTEST_DIALOG(click(idStartConvert), ExpectMessageBox(&refused, wxID_NO));
    EXPECT_EQ(refused.message, "Replace kept.pdf?");
    EXPECT_EQ(refused.style & wxYES_NO, long(wxYES_NO));
    EXPECT_EQ(refused.style & wxNO_DEFAULT, long(wxNO_DEFAULT)) << "Enter does not replace by accident";
    EXPECT_EQ(readText(pdf), "the PDF of an earlier run");
    EXPECT_EQ(folderNames(output.path()), (std::set<std::string>{"kept.pdf"}));
    EXPECT_TRUE(opened.empty());
    EXPECT_TRUE(statusLine().empty()) << "no run was started";

    SeenMessage accepted;
    // The same click with the same settings, now answered with Yes. Since only the answer differs,
    // the new pages can come from nothing else.
    wxTEST_DIALOG(click(idStartConvert), ExpectMessageBox(&accepted, wxID_YES));
    EXPECT_EQ(accepted.message, "Replace kept.pdf?");
    expectPdfPages(pdf, {{rgb, 0}, {fax, 0}});
    EXPECT_EQ(opened, (std::vector<wxString>{wxString::FromUTF8(pdf)}));
}

TEST_F(ConvertTest, ProgressShowsEachFileThenEachPageWithADeterminateBar)
{
    setList({rgb, multi, fax});
    setOutput(output.path() + "/", "steps.pdf", false);
    struct Seen {
        wxString message;
        int value = -1, range = -1;
    };
    struct Row {
        RunControl::Phase phase;
        size_t index;
        const char* message;
        int value, range;
    };
    // The step index counts from 1, and the bar shows how many steps are finished, one less than
    // the index: file 2 of 3 stands at 1, page 3 of 4 at 2. The range changes from files to pages
    // between the phases; the three files hold 1 + 2 + 1 = 4 pages.
    const Row rows[] = {
        {RunControl::Phase::Merging, 2, "Merging file 2 of 3: multi.tif", 1, 3},
        {RunControl::Phase::Writing, 3, "Writing page 3 of 4", 2, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        // Declared before the hold, because the action writes into it by reference.
        Seen seen;
        // The dialog shows the step once the GUI thread has taken it in.
        HoldAtStep hold(row.phase, row.index, [&] {
            wxGenericProgressDialog* progress = openProgressDialog();
            // The worker reaches the step before the GUI thread has updated the dialog, so an
            // older message just means waiting for the next tick.
            if (progress == nullptr || progress->GetMessage() != row.message)
                return false;
            seen.message = progress->GetMessage();
            seen.value = progress->GetValue();
            seen.range = progress->GetRange();
            return true;
        }, false);
        // The run has ended when this returns, as the status line below shows. What the progress
        // dialog looked like can therefore only be captured by the action during the click.
        click(idStartConvert);
        EXPECT_TRUE(hold.acted());
        EXPECT_EQ(seen.message, row.message);
        EXPECT_EQ(seen.value, row.value);
        EXPECT_EQ(seen.range, row.range);
        EXPECT_EQ(statusLine().utf8_string(), "Wrote 4 pages to " + output.file("steps.pdf"));
        (void)std::remove(output.file("steps.pdf").c_str());
    }
}

TEST_F(ConvertTest, CancelStopsTheRunAtOnceAndLeavesAnEarlierPdfAsItWas)
{
    struct Row {
        const char* why;
        RunControl::Phase phase;
        size_t index;
        bool closeWindow;
    };
    // The row that closes the window has to stay last, because the main dialog is gone after it
    // and the loop ends there.
    const Row rows[] = {
        {"Cancel while the second file is merged", RunControl::Phase::Merging, 2, false},
        {"Cancel while the second page is written", RunControl::Phase::Writing, 2, false},
        {"closing the window while a page is written", RunControl::Phase::Writing, 3, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        opened.clear();
        const std::string pdf = output.file("kept.pdf");
        writeText(pdf, "the PDF of an earlier run");
        setList({rgb, multi, fax});
        setOutput(output.path() + "/", "kept.pdf", true);

        // The worker stays at the step until the run has taken the request to stop, so it cannot
        // finish the PDF before the cancel arrives.
        HoldAtStep hold(row.phase, row.index, [&] {
            if (!row.closeWindow)
                return clickProgressCancel();
            wxCloseEvent event(wxEVT_CLOSE_WINDOW, dialog->GetId());
            event.SetEventObject(dialog);
            // A close that may be vetoed lets the handler put it off, which it needs in order to
            // end the run first.
            event.SetCanVeto(true);
            dialog->ProcessWindowEvent(event);
            return true;
        }, true);
        // The earlier PDF leads to the question about replacing it, which is answered with Yes.
        // Optional keeps the expectation from failing if no box comes up.
        wxTEST_DIALOG(click(idStartConvert), ExpectMessageBox(nullptr, wxID_YES).Optional());
        EXPECT_TRUE(hold.acted());

        // The old content has to survive even though the person agreed to replace it: agreeing
        // counts only for a run that finishes.
        EXPECT_EQ(readText(pdf), "the PDF of an earlier run") << "no PDF is written";
        EXPECT_EQ(folderNames(output.path()), (std::set<std::string>{"kept.pdf"})) << "no temporary file is left";
        EXPECT_TRUE(opened.empty()) << "nothing is opened";
        if (row.closeWindow) {
            EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(dialog)) << "the window closes once the run has ended";
            // Set before the events are flushed, since that is when the scheduled destruction of
            // the dialog takes place.
            closedByTest = true;
            flushEvents();
            break;
        }
        EXPECT_EQ(statusLine(), "Conversion cancelled");
        EXPECT_FALSE(control<wxWindow>(idOpenFolder)->IsShown());
        EXPECT_TRUE(dialog->IsEnabled());
    }
}

TEST_F(ConvertTest, FilesThatCannotBeConvertedAreLeftOutAndNamedInOneBox)
{
    struct Row {
        const char* why;
        std::vector<std::string> list;
        bool pdfWritten;
        std::vector<SourcePage> pages;
        std::vector<std::string> reportParts;
    };
    // This path is only named and no file is written there, which makes it the missing file of the
    // third row.
    const std::string gone = inputs.file("gone.tif");
    // A file the merge takes but the conversion refuses on its second page.
    const std::string deep = inputs.file("deep.tif");
    vrxtest::TiffPage three = grayPage(20, 10, 3);
    // Depth and pixels are changed together, so the page is a well-formed TIFF page with 3 bits
    // per sample. What is tested is an unsupported kind of image, not damaged data.
    three.bits = 3;
    three.pixels = vrxtest::pack_samples(vrxtest::make_pattern(20, 10, 1, 3, 3), 3);
    vrxtest::write_tiff(deep, {grayPage(22, 12, 4), three});
    // A file whose name holds the words of other problems, and whose only
    // strip lies far beyond its end.
    const std::string misleading = inputs.file("No support for Bad scans, Not a TIFF.tif");
    vrxtest::write_tiff(misleading, grayPage(24, 10, 5));
    // Patched after writing, so everything else in the file stays valid. The picture has only 24 *
    // 10 = 240 bytes before compression, while the new offset lies close to 2 GiB.
    vrxtest::patch_first_ifd_value(misleading, TIFFTAG_STRIPOFFSETS, 0x7FFFFF00u);
    // One bad page takes out its whole file: in the first row page 1 of the second file is fine,
    // yet the PDF holds only the pages of its two neighbours. Page numbers in the reports count
    // from 1 within the source file.
    const std::vector<Row> rows = {
        {"a page the conversion refuses leaves its whole file out, named with file and page",
         {rgb, deep, fax},
         true,
         {{rgb, 0}, {fax, 0}},
         {"without these files", deep + ", page 2: this kind of image is not supported"}},
        {"a non-TIFF file among TIFF files is left out, the others keep their order",
         {fax, notTiff, multi},
         true,
         {{fax, 0}, {multi, 0}, {multi, 1}},
         {"without these files", notTiff}},
        {"a missing file is named", {gone, rgb}, true, {{rgb, 0}}, {"without these files", gone}},
        {"a file is named by what is wrong with it, whatever its name says",
         {misleading, rgb},
         true,
         {{rgb, 0}},
         {"without these files", misleading + ", page 1: the image data is damaged"}},
        {"a list of only a non-TIFF file gives no PDF", {notTiff}, false, {}, {"not written", "readme.tif"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        opened.clear();
        const std::string pdf = output.file("result.pdf");
        (void)std::remove(pdf.c_str());
        setList(row.list);
        setOutput(output.path() + "/", "result.pdf", true);

        SeenMessage report;
        wxTEST_DIALOG(click(idStartConvert), ExpectMessageBox(&report));
        // The checks below read the recorded message, so they make sense only if a box was shown.
        ASSERT_TRUE(report.shown);
        // A written PDF with files left out is a warning about what it
        // lacks, not a failure.
        EXPECT_EQ(report.caption, row.pdfWritten ? "PDF written with files left out" : "Conversion failed");
        const long icon = row.pdfWritten ? long(wxICON_WARNING) : long(wxICON_ERROR);
        // Comparing all icon bits at once also rules out a second icon next to the expected one.
        EXPECT_EQ(report.style & wxICON_MASK, icon);
        for (const std::string& part : row.reportParts)
            EXPECT_NE(report.message.Find(wxString::FromUTF8(part)), wxNOT_FOUND)
                << "\"" << part << "\" missing from:\n" << report.message.utf8_string();
        // The run's private files are never named to the person.
        EXPECT_EQ(report.message.Find(".voralix-"), wxNOT_FOUND) << report.message.utf8_string();
        EXPECT_EQ(report.message.Find("pdf_"), wxNOT_FOUND) << report.message.utf8_string();
        // The libraries' own words are in the details.
        EXPECT_FALSE(report.extended.empty());

        EXPECT_TRUE(opened.empty()) << "a run with failures opens nothing, ticked box or not";
        EXPECT_EQ(vrxtest::file_exists(pdf), row.pdfWritten);
        // With failures the folder holds either the PDF alone or nothing at all, so partial and
        // temporary files show up here.
        EXPECT_EQ(folderNames(output.path()),
                  row.pdfWritten ? std::set<std::string>{"result.pdf"} : std::set<std::string>{});
        if (row.pdfWritten) {
            expectPdfPages(pdf, row.pages);
            EXPECT_TRUE(statusLine().StartsWith("Wrote ")) << statusLine().utf8_string();
        } else {
            EXPECT_EQ(statusLine(), "Conversion failed");
        }
        EXPECT_TRUE(dialog->IsEnabled());
    }

    // Messages are silent again after the runs.
    EXPECT_EQ(capturedStderr([] { TIFFError("voralix", "after the run"); }), "");
}

TEST_F(ConvertTest, OutputFolderThatCannotBeWrittenIsReported)
{
    setList({rgb});
    setOutput(output.path() + "/no/such/folder/", "x.pdf", true);
    SeenMessage report;
    wxTEST_DIALOG(click(idStartConvert), ExpectMessageBox(&report));
    EXPECT_EQ(report.caption, "Conversion failed");
    // Looks for the folder without its closing separator, so the message may show it with or
    // without one.
    EXPECT_NE(report.message.Find(wxString::FromUTF8(output.path() + "/no/such/folder")), wxNOT_FOUND)
        << report.message.utf8_string();
    EXPECT_TRUE(opened.empty());
}

TEST_F(ConvertTest, OpenFolderAndTheTickedBoxReachTheOpenerAndItsFailuresAreReported)
{
    setList({rgb});
    setOutput(output.path() + "/", "open.pdf", true);
    click(idStartConvert);
    EXPECT_EQ(opened, (std::vector<wxString>{wxString::FromUTF8(output.file("open.pdf"))}));

    auto* link = control<wxGenericHyperlinkCtrl>(idOpenFolder);
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(link->IsShown());
    // The event is built by hand and sent to the link, so only the dialog's handler acts on it.
    // The same event serves again for the failing opener below.
    wxHyperlinkEvent clicked(link, idOpenFolder, wxEmptyString);
    link->ProcessWindowEvent(clicked);
    // The folder reaches the opener without the separator that the field has at its end.
    EXPECT_EQ(opened.back(), wxString::FromUTF8(output.path()));

    // An opener that fails is reported, for the folder and for the PDF.
    openerSucceeds = false;
    SeenMessage folderFailure;
    wxTEST_DIALOG(link->ProcessWindowEvent(clicked), ExpectMessageBox(&folderFailure));
    EXPECT_NE(folderFailure.message.Find("could not be opened"), wxNOT_FOUND);
    EXPECT_NE(folderFailure.message.Find("no application is registered"), wxNOT_FOUND);

    SeenMessage pdfFailure;
    // The PDF of the first run still exists, so two boxes come up in this order: first the
    // question about replacing it, answered with Yes, then the report about the opener.
    wxTEST_DIALOG(click(idStartConvert), ExpectMessageBox(nullptr, wxID_YES), ExpectMessageBox(&pdfFailure));
    EXPECT_NE(pdfFailure.message.Find("could not be opened"), wxNOT_FOUND) << pdfFailure.message.utf8_string() << statusLine().utf8_string();
    EXPECT_NE(pdfFailure.message.Find(wxString::FromUTF8(output.file("open.pdf"))), wxNOT_FOUND);
}

TEST_F(ConvertTest, TheDesktopLauncherGetsExactlyThePdfPathAndItsFailureIsReported)
{
    // A stand-in for the desktop's launcher, first on PATH, records its
    // arguments and ends as told; the folder name has a space so that a
    // split would show.
    vrxtest::TempDir tools;
    const std::string record = tools.file("arguments");
    const std::string folder = output.file("out dir");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    // Copied into a string, because a pointer from getenv need not stay valid once setenv changes
    // the variable. An unset PATH becomes an empty string.
    const std::string oldPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    setenv("PATH", (tools.path() + ":" + oldPath).c_str(), 1);
    // Puts a default opener in place of the recording one, so the launcher is really started and
    // the list of opened paths plays no part in this test.
    setDocumentOpener(DocumentOpener());

    for (int status : {0, 4}) {
        SCOPED_TRACE("the launcher ends with status " + std::to_string(status));
        (void)std::remove(record.c_str());
        (void)std::remove((folder + "/both pages.pdf").c_str());
        // The script prints the number of arguments and then each one on its own line. It writes
        // to a ".part" file and renames it at the end, so a test waiting for the record does not
        // see it half written.
        std::string script = "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"";
        script += record + ".part\"\nmv \"";
        script += record + ".part\" \"";
        script += record + "\"\nexit ";
        script += std::to_string(status) + "\n";
        writeText(tools.file("xdg-open"), script);
        // The file is written as plain text without the right to run, which it needs to be found
        // and started through PATH.
        ASSERT_EQ(chmod(tools.file("xdg-open").c_str(), 0755), 0);
        setList({fax, rgb});
        setOutput(folder + "/", "both pages.pdf", true);

        if (status == 0) {
            click(idStartConvert);
            // The launcher is a separate process and may still be running when the click returns,
            // so the record has to be waited for.
            EXPECT_TRUE(waitUntil([&] { return vrxtest::file_exists(record); }));
        } else {
            // The report comes once the launcher has ended, while the window
            // goes on as usual.
            SeenMessage failure;
            // The wait belongs inside the macro together with the click. The box appears only
            // after the launcher has ended, and the expectation has to be still in force by then.
            wxTEST_DIALOG({
                click(idStartConvert);
                EXPECT_TRUE(waitUntil([&] { return failure.shown; }));
            }, ExpectMessageBox(&failure));
            EXPECT_NE(failure.message.Find("could not be opened"), wxNOT_FOUND) << failure.message.utf8_string();
            EXPECT_NE(failure.message.Find("exit status 4"), wxNOT_FOUND) << failure.message.utf8_string();
        }
        // The leading 1 is the argument count. A path split at its spaces would give a higher
        // count and more lines.
        EXPECT_EQ(readText(record), "1\n" + folder + "/both pages.pdf\n");
        expectPdfPages(folder + "/both pages.pdf", {{fax, 0}, {rgb, 0}});
    }
    setenv("PATH", oldPath.c_str(), 1);
}

TEST_F(ConvertTest, TheDialogAndTheCommandLineWriteTheSameBytes)
{
    // One file stands at both ends of the list, so the comparison also covers a repeated entry.
    // Equal bytes are possible only because the pages carry a fixed date.
    const std::vector<std::string> list = {fax, multi, rgb, fax};
    setList(list);
    setOutput(output.path() + "/", "dialog.pdf", false);
    click(idStartConvert);
    const std::string fromDialog = output.file("dialog.pdf");
    ASSERT_TRUE(vrxtest::file_exists(fromDialog));

    const std::string fromCommandLine = output.file("command-line.pdf");
    std::vector<std::string> argv = {VORALIX_CONVERT_PROGRAM, "-o", fromCommandLine};
    argv.insert(argv.end(), list.begin(), list.end());
    const vrxtest::ProcessResult result = vrxtest::run_process(argv);
    ASSERT_TRUE(result.exited_with(0)) << result.describe();

    const std::string dialogBytes = readText(fromDialog);
    // Two unreadable files would both read as empty and compare as equal, so the content is
    // checked first.
    EXPECT_FALSE(dialogBytes.empty());
    // A plain truth check, because EXPECT_EQ would print both binary files on a difference.
    EXPECT_TRUE(dialogBytes == readText(fromCommandLine)) << "the two PDFs differ";
    expectPdfPages(fromDialog, {{fax, 0}, {multi, 0}, {multi, 1}, {rgb, 0}, {fax, 0}});
}

TEST_F(ConvertTest, RealWorldGroupFourJpegAndPaletteFilesBecomePagesInListOrder)
{
    const std::string images = std::string(VORALIX_CORPUS_DIR) + "/pillow/Tests/images";
    const std::string fax3 = images + "/g4-multi.tiff";
    const std::string photo = images + "/hopper_jpg.tif";
    // The images come from outside the test, so a machine without them skips the test instead of
    // failing it.
    if (!vrxtest::file_exists(fax3) || !vrxtest::file_exists(photo))
        GTEST_SKIP() << "no corpus at " << images;
    const std::string palette = inputs.file("palette.tif");
    vrxtest::write_tiff(palette, palettePage(50, 40));

    setList({fax3, photo, palette});
    setOutput(output.path() + "/", "mixed.pdf", true);
    click(idStartConvert);

    const std::string pdf = output.file("mixed.pdf");
    EXPECT_EQ(opened, (std::vector<wxString>{wxString::FromUTF8(pdf)}));
    EXPECT_FALSE(vrxtest::file_exists(pdf + "_"));
    std::string report;
    ASSERT_EQ(vrxtest::qpdf_check(pdf, &report), 0) << report;

    // Each page has the size of its source page, in list order, and carries
    // that page's kind of image data.
    std::vector<vrxtest::TiffDirectoryInfo> sources;
    // Flattens the files into one entry per directory, in list order, so that entry i describes
    // PDF page i + 1.
    for (const std::string& file : {fax3, photo, palette})
        for (const vrxtest::TiffDirectoryInfo& directory : vrxtest::list_directories(file))
            sources.push_back(directory);
    ASSERT_EQ(sources.size(), 5u) << "three fax pages, the photo, the palette page";
    const std::vector<vrxtest::PdfBox> boxes = vrxtest::pdf_media_boxes(pdf);
    ASSERT_EQ(boxes.size(), sources.size());
    for (size_t i = 0; i < sources.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const vrxtest::PageSize size = vrxtest::expected_page_size(sources[i]);
        // Sizes in the PDF are decimal numbers and may be rounded, so a hundredth of a point is
        // allowed.
        EXPECT_NEAR(boxes[i].width(), size.width, 0.01);
        EXPECT_NEAR(boxes[i].height(), size.height, 0.01);
    }
    const std::vector<vrxtest::PdfImage> pictures = vrxtest::pdf_images(pdf);
    ASSERT_EQ(pictures.size(), 5u);
    // One entry per page in the order of the sources: the three fax pages and the photo keep their
    // own compression, and the palette page is stored as an ordinary image.
    const char* encodings[] = {"ccitt", "ccitt", "ccitt", "jpeg", "image"};
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE("image " + std::to_string(i + 1));
        // Together with the count above this shows that each page holds exactly one image.
        EXPECT_EQ(pictures[i].page, static_cast<int>(i + 1));
        EXPECT_EQ(pictures[i].encoding, encodings[i]);
    }
    // The palette page keeps its indexed colours and is not expanded to RGB.
    EXPECT_EQ(pictures[4].color, "index");
    // Only the page made by the test itself is compared pixel by pixel; the other four are checked
    // by size and encoding.
    expectPageShows(pdf, 5, {palette, 0});
}
