// "Properties...": the fields it opens with (the title from the PDF's name),
// what OK and Cancel keep, the properties in the written PDF's information
// dictionary and XMP stream, non-Latin text included, and the pages' size,
// fit and resolution.
#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "PropertiesDlg.h"
#include "gui_test_support.h"
#include "patterns.h"
#include "pdf_check.h"
#include "pdf_metadata.h"
#include "pdfa_check.h"
#include "temp_dir.h"
#include "tiff_fixture.h"

namespace {

// Answers the Properties dialog: `act` sees it (and may fill its fields)
// and gives the button pressed.
class ExpectProperties : public wxExpectModalBase<PropertiesDlg, ExpectProperties>
{
public:
    // The parameter hides the member inside the parentheses, so the callback given is moved into
    // the member of the same name.
    explicit ExpectProperties(std::function<int(PropertiesDlg*)> act) : act(std::move(act)) {}

protected:
    // The callback's result is handed to the program as the dialog's ShowModal() result. The
    // callback sees the dialog after it was built and before the program reads its fields.
    int OnInvoked(PropertiesDlg* dialog) const override { return act(dialog); }

private:
    std::function<int(PropertiesDlg*)> act;
};

wxTextCtrl* field(PropertiesDlg* dialog, long id)
{
    // The cast gives null both for a missing window and for one of another kind, so the message
    // covers either. EXPECT is used because a function that returns a value cannot use ASSERT.
    wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id));
    EXPECT_NE(text, nullptr) << "no text field " << id;
    return text;
}

using Fields = std::map<long, wxString>;

// Copies the five texts by id, so that a test can compare them after the dialog is gone.
Fields fieldsOf(PropertiesDlg* dialog)
{
    Fields seen;
    for (long id : {PropertiesDlg::ID_TETITLE, PropertiesDlg::ID_TEAUTHOR, PropertiesDlg::ID_TESUBJECT,
                    PropertiesDlg::ID_TEKEYWORDS, PropertiesDlg::ID_TECREATOR})
        seen[id] = field(dialog, id)->GetValue();
    return seen;
}

class PropertiesTest : public MainDialogTest
{
protected:
    void SetUp() override
    {
        // Must come first: the lines below need the main dialog to exist.
        MainDialogTest::SetUp();
        vrxtest::TiffPage page;
        page.width = 30;
        page.height = 20;
        // These tags are what the PDF gets as its properties while nothing is set in the dialog.
        // Their texts differ from the PDF's name, so a test can tell where a title came from.
        page.date_time = "2026:01:02 03:04:05";
        page.document_name = "Tag Title";
        page.artist = "Tag Artist";
        page.pixels = vrxtest::pack_samples(vrxtest::make_pattern(30, 20, 1, 8, 4), 8);
        vrxtest::write_tiff(tiff, page);
        dialog->AddFile(wxString::FromUTF8(tiff));
        control<wxTextCtrl>(idOutputFolder)->ChangeValue(wxString::FromUTF8(output.path() + "/"));
        // The dialog takes its first title from this name. SetValue() sends a text event as typing
        // does, while ChangeValue() above stays silent.
        control<wxTextCtrl>(idPdfName)->SetValue(wxT("Board minutes.pdf"));
    }

    // Opens "Properties...", lets `act` answer it, and gives what it showed.
    Fields openProperties(const std::function<int(PropertiesDlg*)>& act)
    {
        Fields seen;
        wxTEST_DIALOG(click(idProperties), ExpectProperties([&](PropertiesDlg* d) {
                          // The fields are read before `act` runs, so the result is what the
                          // dialog opened with and not what the test then typed.
                          seen = fieldsOf(d);
                          return act(d);
                      }));
        return seen;
    }

    // Must stay ahead of `tiff`, whose initializer uses it: members are initialized in the order
    // they are declared.
    vrxtest::TempDir inputs;
    vrxtest::TempDir output;
    const std::string tiff = inputs.file("page.tif");
};

TEST_F(PropertiesTest, TitleStartsAsThePdfsNameAndOkKeepsWhatWasTyped)
{
    const Fields first = openProperties([](PropertiesDlg*) { return wxID_CANCEL; });
    // The title offered is the PDF's name without its ending.
    EXPECT_EQ(first.at(PropertiesDlg::ID_TETITLE), wxT("Board minutes"));
    EXPECT_EQ(first.at(PropertiesDlg::ID_TEAUTHOR), wxT(""));

    // Cancel kept nothing: the PDF has the tags' properties.
    click(idStartConvert);
    const std::string pdf = output.file("Board minutes.pdf");
    ASSERT_TRUE(vrxtest::file_exists(pdf));
    // Gives an empty text when the properties agree and the difference otherwise, so a failure
    // prints what is wrong. The title offered in the cancelled dialog, "Board minutes", must not
    // appear here.
    EXPECT_EQ(vrxtest::pdf_properties_mismatch(pdf, {{"Title", "Tag Title"}, {"Author", "Tag Artist"}}), "");
    // Removed so that finding the file after the next conversion proves that it was written anew.
    std::remove(pdf.c_str());

    // Characters outside Latin-1, written as UTF-8 bytes so that the encoding of this source does
    // not matter. PDFDocEncoding cannot hold them, so the information dictionary needs a Unicode
    // text string.
    const wxString title = wxString::FromUTF8("\xD0\x9F\xD1\x80\xD0\xBE\xD1\x82\xD0\xBE\xD0\xBA\xD0\xBE\xD0\xBB "
                                              "\xE4\xBC\x9A\xE8\xAD\xB0");
    openProperties([&](PropertiesDlg* d) {
        field(d, PropertiesDlg::ID_TETITLE)->SetValue(title);
        field(d, PropertiesDlg::ID_TEAUTHOR)->SetValue(wxString::FromUTF8("Zo\xC3\xAB M\xC3\xBCller"));
        // The blanks at both ends must be dropped, and "<" and "&" have to be escaped in the XMP
        // stream, which is XML. Written there as they are, they would break it.
        field(d, PropertiesDlg::ID_TESUBJECT)->SetValue(wxT("  Quarterly <board> & co  "));
        field(d, PropertiesDlg::ID_TEKEYWORDS)->SetValue(wxT("minutes, 2026"));
        field(d, PropertiesDlg::ID_TECREATOR)->SetValue(wxT("Office scanner"));
        return wxID_OK;
    });
    // Shown again as set; Cancel now leaves them as they are.
    const Fields again = openProperties([](PropertiesDlg*) { return wxID_CANCEL; });
    EXPECT_EQ(again.at(PropertiesDlg::ID_TETITLE), title);
    // Without the blanks it was typed with, and with its markup characters as typed.
    EXPECT_EQ(again.at(PropertiesDlg::ID_TESUBJECT), wxT("Quarterly <board> & co"));

    click(idStartConvert);
    ASSERT_TRUE(vrxtest::file_exists(pdf));
    EXPECT_EQ(vrxtest::pdf_properties_mismatch(pdf, {{"Title", std::string(title.utf8_str())},
                                                     {"Author", "Zo\xC3\xAB M\xC3\xBCller"},
                                                     {"Subject", "Quarterly <board> & co"},
                                                     {"Keywords", "minutes, 2026"},
                                                     {"Creator", "Office scanner"}}),
              "");
    EXPECT_EQ(vrxtest::qpdf_check(pdf), 0);
    std::remove(pdf.c_str());
}

TEST_F(PropertiesTest, ArchivalBoxMakesArchivalPdfsAndIsRemembered)
{
    // Starts true so that the check for an unticked box passes only if the callback ran and read
    // it.
    bool shown = true;
    openProperties([&](PropertiesDlg* d) {
        wxCheckBox* box = dynamic_cast<wxCheckBox*>(d->FindWindow(PropertiesDlg::ID_CHARCHIVAL));
        EXPECT_NE(box, nullptr);
        // A plain return, because the callback must give an answer even when the box is missing;
        // Cancel then changes nothing.
        if (box == nullptr)
            return wxID_CANCEL;
        EXPECT_EQ(box->GetLabel(), wxT("Archival PDF (PDF/A-2b)"));
        shown = box->IsChecked();
        box->SetValue(true);
        return wxID_OK;
    });
    EXPECT_FALSE(shown) << "unticked at the first start";
    click(idStartConvert);
    const std::string pdf = output.file("Board minutes.pdf");
    ASSERT_TRUE(vrxtest::file_exists(pdf));
    // The result is looked up by file and then by rule. at() throws if a rule was not reported, so
    // a rule that was skipped cannot pass unseen.
    const auto results = vrxtest::pdfa_check({pdf});
    for (const std::string& rule : vrxtest::pdfa_rules())
        EXPECT_EQ(results.at(pdf).at(rule), "ok") << rule;
    std::remove(pdf.c_str());

    // A new start of the program shows it ticked; unticking it is kept too.
    restartDialog();
    openProperties([&](PropertiesDlg* d) {
        wxCheckBox* box = dynamic_cast<wxCheckBox*>(d->FindWindow(PropertiesDlg::ID_CHARCHIVAL));
        // A missing box reads as unticked, which fails the check for the remembered tick.
        shown = box != nullptr && box->IsChecked();
        if (box != nullptr)
            box->SetValue(false);
        return wxID_OK;
    });
    EXPECT_TRUE(shown) << "remembered from the last start";
    // A second restart is needed to show that the cleared box was saved too, and not just the
    // ticked one.
    restartDialog();
    openProperties([&](PropertiesDlg* d) {
        wxCheckBox* box = dynamic_cast<wxCheckBox*>(d->FindWindow(PropertiesDlg::ID_CHARCHIVAL));
        shown = box != nullptr && box->IsChecked();
        return wxID_CANCEL;
    });
    EXPECT_FALSE(shown);
}

// The pages' size, fit and resolution under "Properties...": what they make
// of the written PDF, that they are kept for the next start, and a custom
// size that cannot be a page refused with the reason.

template <class T>
T* pageControl(PropertiesDlg* dialog, long id)
{
    // Checks the kind of the control as well as its id: an id that belongs to another kind of
    // control gives null and a recorded failure.
    T* found = dynamic_cast<T*>(dialog->FindWindow(id));
    EXPECT_NE(found, nullptr) << "no control of the expected kind with id " << id;
    return found;
}

// Chooses entry `index` of a choice as a click would, its event included.
void choose(PropertiesDlg* dialog, long id, int index)
{
    wxChoice* choice = pageControl<wxChoice>(dialog, id);
    if (choice == nullptr)
        return;
    // SetSelection() called from code sends no event. The dialog turns its other fields on and off
    // when a choice changes, so the event is sent by hand below.
    choice->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, static_cast<int>(id));
    event.SetInt(index);
    event.SetEventObject(choice);
    choice->ProcessWindowEvent(event);
}

// All values are in PDF points, measured from the bottom left. The matrix's two other numbers,
// which turn or slant an image, are read but not kept, so these tests would not notice them.
struct Placement {
    double pageWidth = 0, pageHeight = 0;
    double a = 0, d = 0, e = 0, f = 0;  // the image's matrix: width, height, left, bottom
};

// The media box of page 1 and the matrix its content draws the image with.
Placement placementOf(const std::string& pdf)
{
    Placement p;
    // at() throws when the PDF has no page, which the test framework reports as a failure.
    const vrxtest::PdfBox box = vrxtest::pdf_media_boxes(pdf).at(0);
    p.pageWidth = box.width();
    p.pageHeight = box.height();
    const std::string page = vrxtest::pdf_object_text(pdf, vrxtest::pdf_page_objects(pdf).at(0));
    const std::size_t contents = page.find("/Contents ");
    EXPECT_NE(contents, std::string::npos) << page;
    // 10 is the length of "/Contents ". For "/Contents 7 0 R" stoi gives 7, the number of the
    // stream's object. An array of streams would make it throw, as the bracket is no number.
    const std::vector<uint8_t> bytes = vrxtest::pdf_stream_decoded(pdf, std::stoi(page.substr(contents + 10)));
    const std::string content(bytes.begin(), bytes.end());
    // Finds the matrix that stands directly before the drawing of an image, not any other in the
    // content.
    const std::size_t cm = content.find(" cm /Im");
    EXPECT_NE(cm, std::string::npos) << content;
    // Starts after the last "q" before the matrix, as in "q 841.89 0 0 561.26 0 17.01 cm /Im0 Do".
    // The text taken runs on past the operator, which does no harm because six numbers are read
    // and no more.
    std::istringstream numbers(content.substr(content.rfind('q', cm) + 1, cm));
    double b = 0, c = 0;
    numbers >> p.a >> b >> c >> p.d >> p.e >> p.f;
    return p;
}

// Points in a millimetre, about 2.835.
const double mm = 72.0 / 25.4;

TEST_F(PropertiesTest, PaperAndFitPlaceTheImageOnTheChosenPage)
{
    openProperties([](PropertiesDlg* d) {
        EXPECT_EQ(pageControl<wxChoice>(d, PropertiesDlg::ID_CHPAPER)->GetStringSelection(), wxT("Natural size"));
        EXPECT_FALSE(pageControl<wxChoice>(d, PropertiesDlg::ID_CHFIT)->IsEnabled()) << "no fit without a paper";
        // Entry 1 is A4, as the next line confirms. The event sent with it is what must turn the
        // fit on.
        choose(d, PropertiesDlg::ID_CHPAPER, 1);
        EXPECT_EQ(pageControl<wxChoice>(d, PropertiesDlg::ID_CHPAPER)->GetStringSelection(), wxT("A4"));
        EXPECT_TRUE(pageControl<wxChoice>(d, PropertiesDlg::ID_CHFIT)->IsEnabled());
        // The width can be typed for a custom paper, not for a named one.
        EXPECT_FALSE(pageControl<wxTextCtrl>(d, PropertiesDlg::ID_TEPAGEWIDTH)->IsEnabled());
        // The first fit keeps the image's shape and makes it as large as the paper allows.
        choose(d, PropertiesDlg::ID_CHFIT, 0);
        return wxID_OK;
    });
    click(idStartConvert);
    const std::string pdf = output.file("Board minutes.pdf");
    ASSERT_TRUE(vrxtest::file_exists(pdf));
    EXPECT_EQ(vrxtest::qpdf_check(pdf), 0);
    // The 30 x 20 image is wider than tall: A4 turned, the image as wide as
    // the paper and centred between top and bottom.
    const Placement p = placementOf(pdf);
    // In millimetres: the page is 297 x 210. The image at full width is 297 x 20 / 30 = 198 high,
    // which leaves 12, so its bottom edge lies 6 up, or 17.01 pt.
    EXPECT_NEAR(p.pageWidth, 297 * mm, 0.01);
    EXPECT_NEAR(p.pageHeight, 210 * mm, 0.01);
    EXPECT_NEAR(p.a, 297 * mm, 0.01);
    EXPECT_NEAR(p.d, 297 * mm * 20 / 30, 0.01);
    EXPECT_NEAR(p.e, 0, 0.01);
    EXPECT_NEAR(p.f, (210 * mm - 297 * mm * 20 / 30) / 2, 0.01);
    std::remove(pdf.c_str());
}

TEST_F(PropertiesTest, PageSettingsAreKeptForTheNextStart)
{
    openProperties([](PropertiesDlg* d) {
        // Entry 6 is the custom size, the one that opens the width and height fields.
        choose(d, PropertiesDlg::ID_CHPAPER, 6);
        EXPECT_TRUE(pageControl<wxTextCtrl>(d, PropertiesDlg::ID_TEPAGEWIDTH)->IsEnabled());
        // A decimal comma, which must be understood as 150.5 and shown again as typed.
        pageControl<wxTextCtrl>(d, PropertiesDlg::ID_TEPAGEWIDTH)->SetValue(wxT("150,5"));
        pageControl<wxTextCtrl>(d, PropertiesDlg::ID_TEPAGEHEIGHT)->SetValue(wxT("100"));
        choose(d, PropertiesDlg::ID_CHPAGEUNIT, 0);
        choose(d, PropertiesDlg::ID_CHFIT, 2);
        pageControl<wxSpinCtrl>(d, PropertiesDlg::ID_SPDPI)->SetValue(150);
        pageControl<wxCheckBox>(d, PropertiesDlg::ID_CHDPIEVERYPAGE)->SetValue(true);
        return wxID_OK;
    });
    restartDialog();
    // The restarted window is given the folder, the file and the PDF's name again, so just the
    // page settings are expected to survive by themselves.
    control<wxTextCtrl>(idOutputFolder)->ChangeValue(wxString::FromUTF8(output.path() + "/"));
    dialog->AddFile(wxString::FromUTF8(tiff));
    control<wxTextCtrl>(idPdfName)->SetValue(wxT("Kept.pdf"));
    openProperties([](PropertiesDlg* d) {
        EXPECT_EQ(pageControl<wxChoice>(d, PropertiesDlg::ID_CHPAPER)->GetStringSelection(), wxT("Custom"));
        // Compared as text: a size saved as a number might come back as "150.5" or with more
        // digits.
        EXPECT_EQ(pageControl<wxTextCtrl>(d, PropertiesDlg::ID_TEPAGEWIDTH)->GetValue(), wxT("150,5"));
        EXPECT_EQ(pageControl<wxTextCtrl>(d, PropertiesDlg::ID_TEPAGEHEIGHT)->GetValue(), wxT("100"));
        EXPECT_EQ(pageControl<wxChoice>(d, PropertiesDlg::ID_CHPAGEUNIT)->GetStringSelection(), wxT("mm"));
        EXPECT_EQ(pageControl<wxChoice>(d, PropertiesDlg::ID_CHFIT)->GetSelection(), 2);
        EXPECT_EQ(pageControl<wxSpinCtrl>(d, PropertiesDlg::ID_SPDPI)->GetValue(), 150);
        EXPECT_TRUE(pageControl<wxCheckBox>(d, PropertiesDlg::ID_CHDPIEVERYPAGE)->IsChecked());
        return wxID_CANCEL;
    });
    // Exact: the image stretched over the whole custom page.
    click(idStartConvert);
    const std::string pdf = output.file("Kept.pdf");
    ASSERT_TRUE(vrxtest::file_exists(pdf));
    const Placement p = placementOf(pdf);
    // 150.5 mm is 426.61 pt. The image gets the page's full width and height although its own
    // shape is 3 to 2, and the 150 dpi set above has no say in its size.
    EXPECT_NEAR(p.pageWidth, 150.5 * mm, 0.01);
    EXPECT_NEAR(p.pageHeight, 100 * mm, 0.01);
    EXPECT_NEAR(p.a, 150.5 * mm, 0.01);
    EXPECT_NEAR(p.d, 100 * mm, 0.01);
    std::remove(pdf.c_str());
}

TEST_F(PropertiesTest, ResolutionForPagesWithoutOneAndForEveryPage)
{
    // Writes the page under the path already in the list, converts it with the given settings and
    // gives the width of the PDF's page in points. Both settings are set on every call because
    // they are kept from one call to the next. A `pageDpi` of 0 leaves the resolution out of the
    // TIFF.
    const auto widthAt = [&](unsigned dpi, bool everyPage, float pageDpi) {
        // Large enough that 600 dpi still gives a page PDF allows.
        vrxtest::TiffPage page;
        // At 600 dpi, 300 x 200 pixels make 36 x 24 pt. The 30 x 20 page from SetUp() would be 2.4
        // pt high, below the 3 pt a page needs.
        page.width = 300;
        page.height = 200;
        page.pixels.assign(300 * 200, 0);
        if (pageDpi > 0) {
            page.x_resolution = page.y_resolution = pageDpi;
            page.resolution_unit = RESUNIT_INCH;
        }
        vrxtest::write_tiff(tiff, page);
        openProperties([&](PropertiesDlg* d) {
            pageControl<wxSpinCtrl>(d, PropertiesDlg::ID_SPDPI)->SetValue(static_cast<int>(dpi));
            pageControl<wxCheckBox>(d, PropertiesDlg::ID_CHDPIEVERYPAGE)->SetValue(everyPage);
            return wxID_OK;
        });
        click(idStartConvert);
        const std::string pdf = output.file("Board minutes.pdf");
        // No PDF gives 0, which fails the comparison in the caller instead of throwing here.
        const double width = vrxtest::file_exists(pdf) ? vrxtest::pdf_media_boxes(pdf).at(0).width() : 0;
        // Removed so that a conversion that fails next time cannot be hidden by this PDF.
        std::remove(pdf.c_str());
        return width;
    };
    // The widths expected are 144, 36 and 144 pt. The second and third call differ in the tick
    // alone, so it must be what overrides the page's own 600 dpi.
    EXPECT_NEAR(widthAt(150, false, 0), 300 * 72.0 / 150, 0.01) << "a page without a resolution";
    EXPECT_NEAR(widthAt(150, false, 600), 300 * 72.0 / 600, 0.01) << "a page's own resolution stays";
    EXPECT_NEAR(widthAt(150, true, 600), 300 * 72.0 / 150, 0.01) << "the resolution for every page";
}

TEST_F(PropertiesTest, CustomSizeThatCannotBeAPageIsRefusedWithTheReason)
{
    // Each row breaks one rule: a missing or unreadable number, or a side outside the limits. The
    // limits are tried in points and in inches, so a check that forgot to convert the unit would
    // show: 2 is too small just as points, 201 too large just as inches.
    const struct {
        const char* why;
        const char* width;
        const char* height;
        int unit;  // 0 mm, 1 in, 2 pt
    } rows[] = {
        {"no height", "210", "", 0},
        {"not a number", "wide", "297", 0},
        {"below 3 pt", "2", "100", 2},
        {"above 200 in", "201", "10", 1},
        {"negative", "-10", "10", 0},
    };
    for (const auto& row : rows) {
        // Reset for every row, so a message from the row before cannot count for this one.
        bool shown = false;
        wxString reason;
        openProperties([&](PropertiesDlg* d) {
            choose(d, PropertiesDlg::ID_CHPAPER, 6);
            pageControl<wxTextCtrl>(d, PropertiesDlg::ID_TEPAGEWIDTH)->SetValue(row.width);
            pageControl<wxTextCtrl>(d, PropertiesDlg::ID_TEPAGEHEIGHT)->SetValue(row.height);
            // Set after the numbers; the size is judged when OK is pressed, with the unit chosen
            // by then.
            choose(d, PropertiesDlg::ID_CHPAGEUNIT, row.unit);
            // OK keeps the dialog open and says why.
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            ok.SetEventObject(d->FindWindow(wxID_OK));
            d->ProcessWindowEvent(ok);
            wxStaticText* problem = pageControl<wxStaticText>(d, PropertiesDlg::ID_STPAGEPROBLEM);
            shown = problem != nullptr && problem->IsShown();
            reason = problem != nullptr ? problem->GetLabel() : wxString();
            // Even an OK that got through keeps nothing of it.
            return wxID_OK;
        });
        EXPECT_TRUE(shown) << row.why;
        // The same sentence with the limits is expected for every row, whatever made the size
        // unusable.
        EXPECT_NE(reason.find(wxT("from 3 pt to 200 in")), wxNOT_FOUND) << row.why << ": " << reason;
        // Opened again to see what was kept. The paper must still be the natural size, which also
        // means the next row starts from unchanged settings.
        openProperties([&](PropertiesDlg* d) {
            EXPECT_EQ(pageControl<wxChoice>(d, PropertiesDlg::ID_CHPAPER)->GetStringSelection(), wxT("Natural size"))
                << row.why;
            return wxID_CANCEL;
        });
    }
}

}  // namespace
