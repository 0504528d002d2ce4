// "Properties...": the fields it opens with (the title from the PDF's name),
// what OK and Cancel keep, and the properties in the written PDF's
// information dictionary and XMP stream, non-Latin text included.
#include <functional>
#include <map>
#include <string>

#include <wx/checkbox.h>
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
    explicit ExpectProperties(std::function<int(PropertiesDlg*)> act) : act(std::move(act)) {}

protected:
    int OnInvoked(PropertiesDlg* dialog) const override { return act(dialog); }

private:
    std::function<int(PropertiesDlg*)> act;
};

wxTextCtrl* field(PropertiesDlg* dialog, long id)
{
    wxTextCtrl* text = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id));
    EXPECT_NE(text, nullptr) << "no text field " << id;
    return text;
}

using Fields = std::map<long, wxString>;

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
        MainDialogTest::SetUp();
        vrxtest::TiffPage page;
        page.width = 30;
        page.height = 20;
        page.date_time = "2026:01:02 03:04:05";
        page.document_name = "Tag Title";
        page.artist = "Tag Artist";
        page.pixels = vrxtest::pack_samples(vrxtest::make_pattern(30, 20, 1, 8, 4), 8);
        vrxtest::write_tiff(tiff, page);
        dialog->AddFile(wxString::FromUTF8(tiff));
        control<wxTextCtrl>(idOutputFolder)->ChangeValue(wxString::FromUTF8(output.path() + "/"));
        control<wxTextCtrl>(idPdfName)->SetValue(wxT("Board minutes.pdf"));
    }

    // Opens "Properties...", lets `act` answer it, and gives what it showed.
    Fields openProperties(const std::function<int(PropertiesDlg*)>& act)
    {
        Fields seen;
        wxTEST_DIALOG(click(idProperties), ExpectProperties([&](PropertiesDlg* d) {
                          seen = fieldsOf(d);
                          return act(d);
                      }));
        return seen;
    }

    vrxtest::TempDir inputs;
    vrxtest::TempDir output;
    const std::string tiff = inputs.file("page.tif");
};

TEST_F(PropertiesTest, TitleStartsAsThePdfsNameAndOkKeepsWhatWasTyped)
{
    const Fields first = openProperties([](PropertiesDlg*) { return wxID_CANCEL; });
    EXPECT_EQ(first.at(PropertiesDlg::ID_TETITLE), wxT("Board minutes"));
    EXPECT_EQ(first.at(PropertiesDlg::ID_TEAUTHOR), wxT(""));

    // Cancel kept nothing: the PDF has the tags' properties.
    click(idStartConvert);
    const std::string pdf = output.file("Board minutes.pdf");
    ASSERT_TRUE(vrxtest::file_exists(pdf));
    EXPECT_EQ(vrxtest::pdf_properties_mismatch(pdf, {{"Title", "Tag Title"}, {"Author", "Tag Artist"}}), "");
    std::remove(pdf.c_str());

    const wxString title = wxString::FromUTF8("\xD0\x9F\xD1\x80\xD0\xBE\xD1\x82\xD0\xBE\xD0\xBA\xD0\xBE\xD0\xBB "
                                              "\xE4\xBC\x9A\xE8\xAD\xB0");
    openProperties([&](PropertiesDlg* d) {
        field(d, PropertiesDlg::ID_TETITLE)->SetValue(title);
        field(d, PropertiesDlg::ID_TEAUTHOR)->SetValue(wxString::FromUTF8("Zo\xC3\xAB M\xC3\xBCller"));
        field(d, PropertiesDlg::ID_TESUBJECT)->SetValue(wxT("  Quarterly <board> & co  "));
        field(d, PropertiesDlg::ID_TEKEYWORDS)->SetValue(wxT("minutes, 2026"));
        field(d, PropertiesDlg::ID_TECREATOR)->SetValue(wxT("Office scanner"));
        return wxID_OK;
    });
    // Shown again as set; Cancel now leaves them as they are.
    const Fields again = openProperties([](PropertiesDlg*) { return wxID_CANCEL; });
    EXPECT_EQ(again.at(PropertiesDlg::ID_TETITLE), title);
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
    bool shown = true;
    openProperties([&](PropertiesDlg* d) {
        wxCheckBox* box = dynamic_cast<wxCheckBox*>(d->FindWindow(PropertiesDlg::ID_CHARCHIVAL));
        EXPECT_NE(box, nullptr);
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
    const auto results = vrxtest::pdfa_check({pdf});
    for (const std::string& rule : vrxtest::pdfa_rules())
        EXPECT_EQ(results.at(pdf).at(rule), "ok") << rule;
    std::remove(pdf.c_str());

    // A new start of the program shows it ticked; unticking it is kept too.
    restartDialog();
    openProperties([&](PropertiesDlg* d) {
        wxCheckBox* box = dynamic_cast<wxCheckBox*>(d->FindWindow(PropertiesDlg::ID_CHARCHIVAL));
        shown = box != nullptr && box->IsChecked();
        if (box != nullptr)
            box->SetValue(false);
        return wxID_OK;
    });
    EXPECT_TRUE(shown) << "remembered from the last start";
    restartDialog();
    openProperties([&](PropertiesDlg* d) {
        wxCheckBox* box = dynamic_cast<wxCheckBox*>(d->FindWindow(PropertiesDlg::ID_CHARCHIVAL));
        shown = box != nullptr && box->IsChecked();
        return wxID_CANCEL;
    });
    EXPECT_FALSE(shown);
}

}  // namespace
