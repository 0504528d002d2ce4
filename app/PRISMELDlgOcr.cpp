// "Make text searchable (OCR)": the check box, the choice of the installed
// languages and "Turn pages upright by their text" in the row under the
// buttons, all remembered in the settings.
#include <map>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/clntdata.h>
#include <wx/panel.h>

#include "PRISMELDlg.h"
#include "Settings.h"

namespace {

// Names for the languages people here install most; others show their
// code alone.
wxString languageName(const std::string& code)
{
    // wxTRANSLATE only marks each name for the translation catalog; the table keeps the English
    // text, so building it once is enough and the lookup below translates on each call.
    static const std::map<std::string, const char*> names = {
        {"ces", wxTRANSLATE("Czech")},   {"dan", wxTRANSLATE("Danish")},     {"deu", wxTRANSLATE("German")},    {"eng", wxTRANSLATE("English")},
        {"fin", wxTRANSLATE("Finnish")}, {"fra", wxTRANSLATE("French")},     {"hun", wxTRANSLATE("Hungarian")}, {"ita", wxTRANSLATE("Italian")},
        {"nld", wxTRANSLATE("Dutch")},   {"nor", wxTRANSLATE("Norwegian")},  {"pol", wxTRANSLATE("Polish")},    {"por", wxTRANSLATE("Portuguese")},
        {"rus", wxTRANSLATE("Russian")}, {"spa", wxTRANSLATE("Spanish")},    {"swe", wxTRANSLATE("Swedish")},   {"tur", wxTRANSLATE("Turkish")},
        {"ukr", wxTRANSLATE("Ukrainian")}, {"chi_sim", wxTRANSLATE("Chinese (simplified)")}, {"jpn", wxTRANSLATE("Japanese")},
    };
    const auto found = names.find(code);
    // A code outside the table comes back unchanged, so its entry reads "xyz (xyz)" once the code
    // is appended.
    return found == names.end() ? wxString::FromUTF8(code) : wxGetTranslation(wxString::FromUTF8(found->second));
}

}  // namespace

// Has to run before LoadOcrSettings, which reads the entries and ocrRotateInstalled set here. The
// handlers are bound last, when all three controls exist.
void PRISMELDlg::CreateOcrControls()
{
    chOcr = new wxCheckBox(pnMain, ID_CHOCR, _("Make text searchable (OCR)"), wxDefaultPosition, wxDefaultSize, 0,
                           wxDefaultValidator, wxT("chOcr"));
    chOcrLanguage = new wxChoice(pnMain, ID_CHOCRLANGUAGE, wxDefaultPosition, wxDefaultSize, wxArrayString(), 0,
                                 wxDefaultValidator, wxT("chOcrLanguage"));
    // Each installed language, then English together with each other one,
    // for documents in two languages.
    const std::vector<std::string> installed = voralix::ocrLanguages();
    // The code travels with its entry as client data, which the control owns and deletes, so the
    // other methods read the code back without parsing the translated label. For "deu" the label
    // is "German (deu)".
    auto add = [this](const std::string& code, const wxString& label) {
        chOcrLanguage->Append(label + wxT(" (") + wxString::FromUTF8(code) + wxT(")"),
                              new wxStringClientData(wxString::FromUTF8(code)));
    };
    bool english = false;
    for (const std::string& code : installed) {
        add(code, languageName(code));
        english = english || code == "eng";
    }
    // With deu, eng and fra installed, the list goes on with "eng+deu" and "eng+fra". With English
    // alone it gains nothing.
    if (english)
        for (const std::string& code : installed)
            if (code != "eng")
                add("eng+" + code, languageName("eng") + wxT(" + ") + languageName(code));
    chOcr->SetToolTip(installed.empty()
                          ? _("No text recognition language is installed (packages tesseract-ocr-LANG)")
                          : _("Recognise the text of every page and lay it invisibly over the page"));
    chOcrLanguage->SetToolTip(_("The language of the text"));
    chOcrRotate = new wxCheckBox(pnMain, ID_CHOCRROTATE, _("Turn pages upright by their text"), wxDefaultPosition,
                                 wxDefaultSize, 0, wxDefaultValidator, wxT("chOcrRotate"));
    // An empty problem text means the detection can run. The answer is kept because loading and
    // each click on the OCR box need it again.
    ocrRotateInstalled = voralix::ocrRotateProblem().empty();
    chOcrRotate->SetToolTip(ocrRotateInstalled
                                ? _("Show each page whose text stands on its side or on its head turned so that "
                                    "it reads upright; its image stays as it is")
                                : _("The orientation detection data is not installed (package tesseract-ocr-osd)"));
    chOcr->Bind(wxEVT_CHECKBOX, &PRISMELDlg::chOcrClick, this);
    chOcrLanguage->Bind(wxEVT_CHOICE, &PRISMELDlg::chOcrLanguageSelect, this);
    chOcrRotate->Bind(wxEVT_CHECKBOX, &PRISMELDlg::chOcrRotateClick, this);
}

void PRISMELDlg::LoadOcrSettings()
{
    const Settings settings = Settings::Load();
    const bool available = chOcrLanguage->GetCount() > 0;
    // The remembered languages, or English, or the first installed.
    int selected = available ? 0 : wxNOT_FOUND;
    // An exact match ends the search, while "eng" only replaces the fallback and the search goes
    // on, since a remembered pair stands further down. With deu, eng, fra, eng+deu, eng+fra, a
    // remembered "eng+fra" gives 4 and an uninstalled "ita" gives 1.
    for (unsigned int i = 0; i < chOcrLanguage->GetCount(); ++i) {
        const wxString code = static_cast<wxStringClientData*>(chOcrLanguage->GetClientObject(i))->GetData();
        if (code == settings.ocrLanguages) {
            selected = static_cast<int>(i);
            break;
        }
        if (code == wxT("eng"))
            selected = static_cast<int>(i);
    }
    chOcrLanguage->SetSelection(selected);
    chOcr->Enable(available);
    // Set before the two Enable calls that read it back. Setting values from code sends no wx
    // events, so loading doesn't run the handlers that save.
    chOcr->SetValue(available && settings.ocr);
    chOcrLanguage->Enable(chOcr->IsChecked());
    chOcrRotate->SetValue(ocrRotateInstalled && settings.ocrRotate);
    chOcrRotate->Enable(ocrRotateInstalled && chOcr->IsChecked());
}

void PRISMELDlg::chOcrClick(wxCommandEvent& WXUNUSED(event))
{
    saveOcr(chOcr->IsChecked());
    chOcrLanguage->Enable(chOcr->IsChecked());
    // Only the enabled state changes; the tick stays, and returns to effect when OCR is switched
    // on again.
    chOcrRotate->Enable(ocrRotateInstalled && chOcr->IsChecked());
}

void PRISMELDlg::chOcrRotateClick(wxCommandEvent& WXUNUSED(event))
{
    saveOcrRotate(chOcrRotate->IsChecked());
}

void PRISMELDlg::chOcrLanguageSelect(wxCommandEvent& WXUNUSED(event))
{
    const int i = chOcrLanguage->GetSelection();
    if (i != wxNOT_FOUND)
        saveOcrLanguages(static_cast<wxStringClientData*>(chOcrLanguage->GetClientObject(i))->GetData());
}

// The box can be ticked yet greyed out, so both states count. IsEnabled is also false while a
// parent window is disabled, so ask before disabling the panel or dialog.
bool PRISMELDlg::OcrRotate() const
{
    return !OcrLanguages().empty() && chOcrRotate->IsEnabled() && chOcrRotate->IsChecked();
}

// Empty means no recognition: the box is off or nothing is selected. Otherwise it is the entry's
// code, such as "deu" or "eng+deu", and OcrRotate relies on this too.
std::string PRISMELDlg::OcrLanguages() const
{
    const int i = chOcrLanguage->GetSelection();
    if (!chOcr->IsChecked() || i == wxNOT_FOUND)
        return std::string();
    return static_cast<wxStringClientData*>(chOcrLanguage->GetClientObject(static_cast<unsigned int>(i)))
        ->GetData()
        .ToStdString(wxConvUTF8);
}
