// "Make text searchable (OCR)": the box and the language choice offer the
// installed languages, are remembered across starts, and a ticked box gives
// the run its text layer with the progress naming the page being read.
// "Turn pages upright by their text" beside them turns a page whose text
// stands on its head and names it.
#include <mutex>
#include <set>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include "RunControl.h"
#include "gui_test_support.h"
#include "pdf_check.h"
#include "pdf_text.h"
#include "tiff_fixture.h"
#include "voralix_pipeline.h"

namespace {

// idOcr and idOcrBox both stand for control 1026: box() looks it up by the first, tick() by the
// second. A change to one must be made to the other, or the tests would tick one control and check
// another.
constexpr long idOcr = 1026, idOcrLanguage = 1027;
constexpr int idOcrBox = 1026, idOcrRotate = 1035;

// Drives the text recognition controls of the main dialog through its own event handlers. The
// accessors look their control up at each call instead of keeping a pointer, so a test can go on
// using them after restartDialog().
class TextLayerTest : public MainDialogTest
{
protected:
    wxCheckBox* box() { return control<wxCheckBox>(idOcr); }
    wxChoice* languages() { return control<wxChoice>(idOcrLanguage); }

    wxCheckBox* upright() { return control<wxCheckBox>(idOcrRotate); }

    // As the person ticks or unticks the box.
    void tick(bool on, int id = idOcrBox)
    {
        wxCheckBox* ticked = control<wxCheckBox>(id);
        // SetValue changes the box without sending an event, so the dialog's handler would not
        // hear of it. The event is therefore built by hand, with the state in its int, where
        // IsChecked() reads it.
        ticked->SetValue(on);
        wxCommandEvent event(wxEVT_CHECKBOX, id);
        event.SetEventObject(ticked);
        event.SetInt(on ? 1 : 0);
        ticked->ProcessWindowEvent(event);
    }

    // As the person picks the entry that reads `label`.
    void choose(const wxString& label)
    {
        const int i = languages()->FindString(label);
        // A fatal failure leaves only this function, not the test that called it, so callers wrap
        // choose() in ASSERT_NO_FATAL_FAILURE.
        ASSERT_NE(i, wxNOT_FOUND) << label;
        // As with the box, SetSelection sends no event; the one below does what a real pick would.
        languages()->SetSelection(i);
        wxCommandEvent event(wxEVT_CHOICE, idOcrLanguage);
        event.SetEventObject(languages());
        event.SetInt(i);
        languages()->ProcessWindowEvent(event);
    }
};

TEST_F(TextLayerTest, OffersTheInstalledLanguagesAndRemembersTheChoice)
{
    EXPECT_FALSE(box()->IsChecked()) << "off until the person ticks it";
    EXPECT_FALSE(languages()->IsEnabled());
    std::set<wxString> offered;
    for (const wxString& entry : languages()->GetStrings())
        offered.insert(entry);
    // The parentheses are part of the match: the code deu looks for an entry ending in "(deu)",
    // which "English + German (eng+deu)" does not satisfy. Entries beyond the library's codes,
    // such as that pair, are allowed.
    for (const std::string& code : voralix::ocrLanguages())
        EXPECT_TRUE(std::any_of(offered.begin(), offered.end(),
                                [&](const wxString& e) { return e.EndsWith("(" + wxString(code) + ")"); }))
            << code;
    EXPECT_EQ(languages()->GetStringSelection(), "English (eng)");

    tick(true);
    EXPECT_TRUE(languages()->IsEnabled());
    ASSERT_NO_FATAL_FAILURE(choose("English + German (eng+deu)"));
    restartDialog();
    EXPECT_TRUE(box()->IsChecked());
    EXPECT_TRUE(languages()->IsEnabled());
    EXPECT_EQ(languages()->GetStringSelection(), "English + German (eng+deu)");

    tick(false);
    restartDialog();
    EXPECT_FALSE(box()->IsChecked());
    EXPECT_EQ(languages()->GetStringSelection(), "English + German (eng+deu)") << "kept for the next time";
}

TEST_F(TextLayerTest, TickedBoxMakesTheTextSearchableAndTheProgressNamesThePage)
{
    vrxtest::TempDir folder;
    // Enough lines that the recognition lasts several of the dialog's polls,
    // so that its message is on screen long enough to be seen.
    const vrxtest::KnownTextPage page = vrxtest::draw_known_text({{"Harbour", "Lantern"},
                                                                  {"Meadow", "Orchard", "Quarry"},
                                                                  {"Saddle", "Timber", "Violet"},
                                                                  {"Window", "Yellow", "Anchor"},
                                                                  {"Bridge", "Candle", "Dragon"},
                                                                  {"Ember", "Falcon", "Garden"}});
    vrxtest::TiffPage p;
    p.width = page.gray.width;
    p.height = page.gray.height;
    p.compression = COMPRESSION_LZW;
    p.pixels = page.gray.pixels;
    const std::string tiff = folder.file("letter.tif");
    vrxtest::write_tiff(tiff, p);

    // The run without recognition shows that the words are not in the PDF by themselves, so
    // finding them in the second run proves the text layer.
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        tick(on);
        dialog->AddFile(wxString::FromUTF8(tiff));
        // ChangeValue fills the field without a text event, while SetValue on the name below sends
        // one.
        control<wxTextCtrl>(idOutputFolder)->ChangeValue(wxString::FromUTF8(folder.path() + "/"));
        control<wxTextCtrl>(idPdfName)->SetValue(on ? "searchable.pdf" : "plain.pdf");
        // What the progress dialog says while the run goes on.
        std::mutex mutex;
        // A set, since many polls see the same message: the count is 1 however long the message
        // stays up, and 0 if it never appears.
        std::set<wxString> shown;
        wxTimer timer;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* progress = dynamic_cast<wxGenericProgressDialog*>(window)) {
                    std::lock_guard<std::mutex> lock(mutex);
                    shown.insert(progress->GetMessage());
                }
        });
        // Started before the click because the run goes on inside it. A message shown for less
        // than the 5 ms between ticks could be missed, hence the long page above.
        timer.Start(5);
        click(idStartConvert);
        timer.Stop();
        const std::string pdf = folder.file(on ? "searchable.pdf" : "plain.pdf");
        ASSERT_TRUE(vrxtest::file_exists(pdf));
        const std::string text = vrxtest::pdf_text(pdf);
        EXPECT_EQ(text.find("Harbour Lantern") != std::string::npos, on) << text;
        EXPECT_EQ(shown.count("Recognising text on page 1 of 1"), on ? 1u : 0u);
        // Leaves the next round with a single input, on which "page 1 of 1" rests.
        control<wxListBox>(idFileList)->Clear();
    }
}

TEST_F(TextLayerTest, UprightBoxTurnsPagesStandingOnTheirHeadAndNamesThem)
{
    EXPECT_FALSE(upright()->IsChecked());
    EXPECT_FALSE(upright()->IsEnabled()) << "nothing to turn by without a text layer";
    tick(true);
    ASSERT_TRUE(upright()->IsEnabled());
    // Ticked only after the recognition box, which is what enables it.
    tick(true, idOcrRotate);
    restartDialog();
    EXPECT_TRUE(upright()->IsChecked());
    EXPECT_TRUE(upright()->IsEnabled());

    vrxtest::TempDir folder;
    std::vector<std::vector<std::string>> lines;
    lines.reserve(8);
    // The last word runs from 100 to 107, so no two lines are the same.
    for (int l = 0; l < 8; ++l)
        lines.push_back({"Harbour", "Lantern", "Meadow", std::to_string(100 + l)});
    const std::string tiff = folder.file("upside_down.tif");
    vrxtest::write_tiff(tiff, vrxtest::known_text_lzw_page(lines, true));  // on its head
    // Recognition stays ticked in both rounds, so the upright box alone makes the difference
    // between them.
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        tick(on, idOcrRotate);
        dialog->AddFile(wxString::FromUTF8(tiff));
        control<wxTextCtrl>(idOutputFolder)->ChangeValue(wxString::FromUTF8(folder.path() + "/"));
        const std::string pdf = folder.file(on ? "turned.pdf" : "as_stored.pdf");
        control<wxTextCtrl>(idPdfName)->SetValue(on ? "turned.pdf" : "as_stored.pdf");
        if (on) {
            SeenMessage turned;
            // The expectation fails if the message box does not appear, and answers it so that the
            // click can return.
            wxTEST_DIALOG(click(idStartConvert), ExpectMessageBox(&turned));
            EXPECT_EQ(turned.caption, "Pages turned upright");
            EXPECT_TRUE(turned.message.Contains(wxString::FromUTF8(
                tiff + ", page 1: turned 180 degrees clockwise for its text to read upright")))
                << turned.message;
        } else {
            click(idStartConvert);  // and no box
        }
        ASSERT_TRUE(vrxtest::file_exists(pdf));
        // Comparing with a one-element list checks the number of pages as well as the rotation:
        // 180 when turned, 0 when left as stored.
        EXPECT_EQ(vrxtest::pdf_page_rotations(pdf), std::vector<int>{on ? 180 : 0});
        control<wxListBox>(idFileList)->Clear();
    }
}

}  // namespace
