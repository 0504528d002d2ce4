// The dialog in German: its labels, the plural of the count, and a run's
// report with its numbers and names in the places German puts them. These
// tests run in a German session (LC_ALL=de_DE.UTF-8, LANGUAGE=de).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include <tiffio.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui_test_support.h"
#include "patterns.h"
#include "tiff_fixture.h"
#include "voralix_pipeline.h"

namespace {

// Builds one grey page in memory. The fixed date keeps the fixture the same from run to run, and a
// different seed gives each page its own pattern.
vrxtest::TiffPage grayPage(uint32_t width, uint32_t height, uint32_t seed)
{
    vrxtest::TiffPage page;
    page.date_time = "2026:01:02 03:04:05";
    page.width = width;
    page.height = height;
    page.compression = COMPRESSION_LZW;
    page.pixels = vrxtest::pack_samples(vrxtest::make_pattern(width, height, 1, 8, seed), 8);
    return page;
}

// Each test gets its own folders and three inputs: a TIFF of two pages, a TIFF of one page, and a
// text file that only carries a TIFF name.
class GermanDialogTest : public MainDialogTest
{
protected:
    void SetUp() override
    {
        MainDialogTest::SetUp();
        vrxtest::write_tiff(twoPages, {grayPage(40, 30, 1), grayPage(24, 36, 2)});
        vrxtest::write_tiff(onePage, grayPage(32, 20, 3));
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // a test hands the file to the dialog.
        std::ofstream(notTiff, std::ios::binary) << "plain text, not an image\n";
    }

    // Strips the "&" that marks a mnemonic, so a test compares only the words. The id must belong
    // to an existing window, as the result of FindWindow is used unchecked.
    wxString shown(long id) { return wxControl::RemoveMnemonics(dialog->FindWindow(id)->GetLabel()); }

    // Only fills in the dialog; the caller then clicks idStartConvert. Clearing the list first
    // lets one test call this several times without files piling up.
    void convert(const std::vector<std::string>& files)
    {
        control<wxListBox>(idFileList)->Clear();
        for (const std::string& file : files)
            dialog->AddFile(wxString::FromUTF8(file));
        // ChangeValue sets the text without sending a text event, whereas SetValue on the name
        // below does send one.
        control<wxTextCtrl>(idOutputFolder)->ChangeValue(wxString::FromUTF8(output.path() + "/"));
        control<wxTextCtrl>(idPdfName)->SetValue("bericht.pdf");
        control<wxCheckBox>(idOpenAfter)->SetValue(false);
    }

    // Members are initialised in the order of declaration, so both folders must stay above the
    // paths built from them.
    vrxtest::TempDir inputs;
    vrxtest::TempDir output;
    const std::string twoPages = inputs.file("zwei.tif");
    const std::string onePage = inputs.file("eine.tif");
    const std::string notTiff = inputs.file("notiz.tif");
    const std::string pdf = output.file("bericht.pdf");
};

}  // namespace

TEST_F(GermanDialogTest, LabelsAndTheCountOfFilesAreGerman)
{
    const std::pair<long, const char*> labels[] = {
        {idFilesBox, "Zu konvertierende Dateien"},
        {idOutputBox, "Zielordner"},
        {idPdfNameBox, "Name der PDF-Datei"},
        {idStartConvert, "Konvertierung starten"},
        {idAddFiles, "Dateien hinzufügen"},
        {idDeleteAll, "Alle entfernen"},
        {idOpenAfter, "PDF nach dem Konvertieren öffnen"},
        {idClose, "Schließen"},
        {1026, "Text durchsuchbar machen (Texterkennung)"},
    };
    for (const auto& [id, german] : labels)
        EXPECT_EQ(shown(id), wxString::FromUTF8(german)) << id;
    EXPECT_EQ(dialog->FindWindow(idAddFiles)->GetToolTipText(),
              wxString::FromUTF8("TIFF-Dateien zur Liste hinzufügen (Strg+O)"));

    // One file and several take their own forms.
    const std::pair<size_t, const char*> counts[] = {{0, "0 Dateien"}, {1, "1 Datei"}, {2, "2 Dateien"}};
    // The same path is added each time, so the last row also expects a file listed twice to count
    // as two.
    for (const auto& [files, german] : counts) {
        click(idDeleteAll);
        for (size_t i = 0; i < files; ++i)
            dialog->AddFile(wxString::FromUTF8(onePage));
        EXPECT_EQ(shown(idCount), german);
    }

    // The text layer's languages are named in German, the code kept.
    const std::vector<std::string> installed = voralix::ocrLanguages();
    // The entry is checked only where the "eng" language is installed; elsewhere this part is
    // skipped.
    if (std::find(installed.begin(), installed.end(), "eng") != installed.end()) {
        EXPECT_NE(control<wxChoice>(1027)->FindString("Englisch (eng)"), wxNOT_FOUND);
    }
}

TEST_F(GermanDialogTest, ARunReportsItsPagesAndTheFilesLeftOutInGerman)
{
    struct Row {
        const char* why;
        std::vector<std::string> files;
        std::string status;  // after the PDF's path
    };
    // The number counts pages, not files: twoPages is a single file, yet its status begins with "2
    // Seiten".
    const Row rows[] = {
        {"one page", {onePage}, "1 Seite in " + pdf + " geschrieben"},
        {"two pages, the number before the word", {twoPages}, "2 Seiten in " + pdf + " geschrieben"},
    };
    // Both rows write the same path, so the PDF of the row before is removed first. On the first
    // pass there is none, and the result of the removal is ignored.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        (void)std::remove(pdf.c_str());
        convert(row.files);
        click(idStartConvert);
        EXPECT_EQ(control<wxStaticText>(idStatus)->GetLabel(), wxString::FromUTF8(row.status));
        EXPECT_EQ(shown(idOpenFolder), wxString::FromUTF8("Ordner öffnen"));
    }

    // A file left out: the box names the PDF and the file in German words.
    (void)std::remove(pdf.c_str());
    convert({twoPages, notTiff});
    SeenMessage report;
    // The hook answers the modal box and keeps its caption and text in report, so the click
    // returns without a person.
    wxTEST_DIALOG(click(idStartConvert), ExpectMessageBox(&report));
    ASSERT_TRUE(report.shown);
    EXPECT_EQ(report.caption, wxString::FromUTF8("PDF-Datei ohne einige Dateien geschrieben"));
    // Only the opening is compared, because the names of the files left out follow it; the check
    // below looks for the path anywhere in the message.
    EXPECT_TRUE(report.message.StartsWith(wxString::FromUTF8(pdf + " wurde ohne diese Dateien geschrieben:")))
        << report.message.utf8_string();
    EXPECT_NE(report.message.Find(wxString::FromUTF8(notTiff)), wxNOT_FOUND) << report.message.utf8_string();
    (void)std::remove(pdf.c_str());
}
