// The main dialog as the application object starts it: title, size, place,
// style, every control, the choosers, the silent TIFF handlers and closing.
#include <algorithm>
#include <set>
#include <utility>

#include <tiffio.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/display.h>
#include <wx/hyperlink.h>
#include <wx/generic/hyperlink.h>
#include <wx/listbox.h>
#include <wx/panel.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui_test_support.h"

namespace {

enum class Kind { staticBox, listBox, textCtrl, button, checkBox, staticText, link, choice };

struct ControlRow {
    long id;
    Kind kind;
    const char* label;  // label, or the initial text of a text control
    const char* name;
    bool enabled;
};

// The original controls, then the added ones.
const ControlRow mainControls[] = {
    {1003, Kind::staticBox, "Files to convert", "groupBox", true},
    {1004, Kind::listBox, "", "listBox", true},
    {1005, Kind::staticBox, "Output Folder", "groupBox", true},
    {1006, Kind::textCtrl, "", "teDir", false},
    {1007, Kind::button, "...", "WxButton1", true},
    {1008, Kind::staticBox, "PDF File Name", "groupBox", true},
    {1009, Kind::textCtrl, "", "tePDF_File", true},
    {1010, Kind::button, "Start Convert", "WxButton2", false},
    {1013, Kind::button, "Add Files", "btAddFile", true},
    {1014, Kind::button, "Add Folder", "WxButton5", true},
    {1015, Kind::button, "Delete", "WxButton6", true},
    {1016, Kind::button, "Delete All", "WxButton7", true},
    {1019, Kind::button, "Close", "btClose", true},
    {1023, Kind::checkBox, "Open file after convert", "chOpen", true},
    {1024, Kind::button, "About", "btAbout", true},
    {1017, Kind::button, "Move Up", "btMoveUp", true},
    {1018, Kind::button, "Move Down", "btMoveDown", true},
    {1020, Kind::button, "Sort", "btSort", true},
    {1025, Kind::button, "Properties...", "btProperties", true},
    {1030, Kind::button, "Pages...", "btPages", true},
    {1021, Kind::staticText, "0 files", "stCount", true},
    {1022, Kind::staticText, "", "stStatus", true},
    {1011, Kind::link, "Open folder", "hlOpenFolder", true},
    {1026, Kind::checkBox, "Make text searchable (OCR)", "chOcr", true},
    {1027, Kind::choice, "English (eng)", "chOcrLanguage", false},
    {1035, Kind::checkBox, "Turn pages upright by their text", "chOcrRotate", false},
};

// Tab order: the list and its buttons, the output folder, the name, then the
// bottom row from left to right.
const long tabOrder[] = {1004, 1013, 1014, 1015, 1016, 1017, 1018, 1020, 1025, 1030, 1006,
                         1007, 1009, 1010, 1023, 1024, 1019, 1011, 1026, 1027, 1035};

bool hasKind(wxWindow* window, Kind kind)
{
    switch (kind) {
    case Kind::staticBox: return dynamic_cast<wxStaticBox*>(window) != nullptr;
    case Kind::listBox: return dynamic_cast<wxListBox*>(window) != nullptr;
    case Kind::textCtrl: return dynamic_cast<wxTextCtrl*>(window) != nullptr;
    case Kind::button: return dynamic_cast<wxButton*>(window) != nullptr;
    case Kind::checkBox: return dynamic_cast<wxCheckBox*>(window) != nullptr;
    case Kind::staticText: return dynamic_cast<wxStaticText*>(window) != nullptr;
    case Kind::link: return dynamic_cast<wxGenericHyperlinkCtrl*>(window) != nullptr;
    case Kind::choice: return dynamic_cast<wxChoice*>(window) != nullptr;
    }
    return false;
}

wxString shownText(wxWindow* window, Kind kind)
{
    if (kind == Kind::textCtrl)
        return static_cast<wxTextCtrl*>(window)->GetValue();
    if (kind == Kind::listBox)
        return wxString();
    if (kind == Kind::choice)
        return static_cast<wxChoice*>(window)->GetStringSelection();
    return wxControl::RemoveMnemonics(window->GetLabel());
}


// Every control is at least as large as its text needs, so that nothing is
// clipped. The status line is the exception: it shortens a long text in the
// middle on purpose.
void expectEveryControlFits(wxWindow* panel)
{
    for (wxWindow* child : panel->GetChildren()) {
        auto* control = dynamic_cast<wxControl*>(child);
        if (control == nullptr || (control->HasFlag(wxST_ELLIPSIZE_MIDDLE) && dynamic_cast<wxStaticText*>(control)))
            continue;
        SCOPED_TRACE(control->GetName().utf8_string() + " \"" + control->GetLabel().utf8_string() + "\"");
        const wxSize size = control->GetSize();
        const wxSize best = control->GetBestSize();
        EXPECT_GE(size.x, best.x);
        EXPECT_GE(size.y, best.y);
    }
}

// The shape of the layout, whatever the sizes of its texts: the boxes hold
// their controls; the boxes, the status line, the bottom row and the text
// layer's row stand one under the other; the right column stands beside the
// boxes, "Open folder" and "Close" under it and as wide; the rows run left to
// right; no two controls overlap and none reaches beyond the panel.
void expectTheLayout(wxWindow* panel)
{
    auto rect = [panel](long id) { return panel->FindWindow(id)->GetRect(); };
    const std::pair<long, long> holds[] = {{idFilesBox, idFileList}, {idFilesBox, idCount},
                                           {idOutputBox, idOutputFolder}, {idOutputBox, idChooseFolder},
                                           {idPdfNameBox, idPdfName}};
    for (const auto& [box, held] : holds)
        EXPECT_TRUE(rect(box).Contains(rect(held))) << held << " in " << box;
    EXPECT_LT(rect(idFileList).GetBottom(), rect(idCount).GetTop());

    const long downwards[] = {idFilesBox, idOutputBox, idPdfNameBox, idStatus, idStartConvert, 1026, 1035};
    for (size_t i = 1; i < std::size(downwards); ++i)
        EXPECT_LT(rect(downwards[i - 1]).GetBottom(), rect(downwards[i]).GetTop()) << downwards[i];

    const long column[] = {idAddFiles, idAddFolder, idDelete, idDeleteAll, idMoveUp, idMoveDown,
                           idSort,     idProperties, 1030,    idOpenFolder, idClose};
    for (size_t i = 0; i < std::size(column); ++i) {
        SCOPED_TRACE("column " + std::to_string(column[i]));
        EXPECT_LT(rect(idFilesBox).GetRight(), rect(column[i]).GetLeft());
        EXPECT_EQ(rect(column[i]).x, rect(idAddFiles).x);
        EXPECT_EQ(rect(column[i]).width, rect(idAddFiles).width);
        if (i > 0) {
            EXPECT_LT(rect(column[i - 1]).GetBottom(), rect(column[i]).GetTop());
        }
    }
    EXPECT_LT(rect(1030).GetBottom(), rect(idStatus).GetTop()) << "the column ends above the status line";

    const std::vector<long> rows[] = {{idOutputFolder, idChooseFolder},
                                      {idStatus, idOpenFolder},
                                      {idStartConvert, idOpenAfter, idAbout, idClose},
                                      {1026, 1027}};
    for (const std::vector<long>& row : rows)
        for (size_t i = 1; i < row.size(); ++i)
            EXPECT_LT(rect(row[i - 1]).GetRight(), rect(row[i]).GetLeft()) << row[i];

    const std::set<std::pair<long, long>> held(std::begin(holds), std::end(holds));
    const wxRect all(panel->GetClientSize());
    for (wxWindow* a : panel->GetChildren()) {
        EXPECT_TRUE(all.Contains(a->GetRect())) << a->GetName().utf8_string() << " beyond the panel";
        for (wxWindow* b : panel->GetChildren())
            if (a->GetId() < b->GetId() && held.count({a->GetId(), b->GetId()}) == 0 &&
                held.count({b->GetId(), a->GetId()}) == 0) {
                EXPECT_FALSE(a->GetRect().Intersects(b->GetRect()))
                    << a->GetName().utf8_string() << " overlaps " << b->GetName().utf8_string();
            }
    }
}

}  // namespace

TEST_F(MainDialogTest, WindowHasTitleSizeStyleAndStandsCentred)
{
    EXPECT_EQ(dialog->GetTitle(), "VORALIX");
    EXPECT_EQ(dialog->GetId(), 1);
    EXPECT_EQ(dialog->GetName(), "dialog");
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_FALSE(dialog->IsModal());
    EXPECT_EQ(dialog->GetParent(), nullptr);
    EXPECT_EQ(wxTheApp->GetTopWindow(), dialog);

    const long style = dialog->GetWindowStyleFlag();
    for (long flag : {long(wxCAPTION), long(wxSYSTEM_MENU), long(wxCLOSE_BOX), long(wxMINIMIZE_BOX),
                      long(wxMAXIMIZE_BOX), long(wxRESIZE_BORDER), long(wxDIALOG_NO_PARENT)}) {
        SCOPED_TRACE(flag);
        EXPECT_EQ(style & flag, flag);
    }
    // The window opens as large as its controls need and is never made
    // smaller; the list has at least its old room.
    const wxSize opened = dialog->GetSize();
    EXPECT_EQ(dialog->GetMinSize(), opened) << "never smaller than it opens";
    EXPECT_EQ(dialog->GetClientSize(), dialog->GetBestSize()) << "as large as the layout needs, no larger";
    EXPECT_GE(control<wxListBox>(idFileList)->GetSize().x, 378);
    EXPECT_GE(control<wxListBox>(idFileList)->GetSize().y, 155);

    // Without a window manager the window stands exactly where the program
    // centred it on the display's work area.
    const wxRect area = wxDisplay(dialog).GetClientArea();
    EXPECT_EQ(dialog->GetPosition(),
              wxPoint(area.x + (area.width - opened.x) / 2, area.y + (area.height - opened.y) / 2));
}

TEST_F(MainDialogTest, PanelCarriesEveryControl)
{
    wxPanel* panel = control<wxPanel>(idPanel);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetName(), "panel");
    EXPECT_EQ(panel->GetPosition(), wxPoint(0, 0));
    EXPECT_EQ(panel->GetWindowStyleFlag() & (wxTAB_TRAVERSAL | wxNO_BORDER), long(wxTAB_TRAVERSAL | wxNO_BORDER));
    // The panel stands on the left of the splitter that fills the dialog,
    // as large as its layout needs; the pages pane takes the rest.
    wxWindow* split = panel->GetParent();
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->GetParent(), dialog);
    EXPECT_EQ(split->GetSize(), dialog->GetClientSize());
    EXPECT_EQ(panel->GetSize(), wxSize(panel->GetBestSize().x, dialog->GetClientSize().y));
    wxWindow* pages = dialog->FindWindow(1034);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->GetParent(), split);
    EXPECT_GT(pages->GetPosition().x, panel->GetRect().GetRight());
    EXPECT_EQ(pages->GetRect().GetRight(), dialog->GetClientSize().x - 1);
    EXPECT_GE(pages->GetSize().x, 200) << "room for two columns of pages";

    // The splitter is the dialog's only control child (the choosers are
    // top-level windows of their own).
    int controlChildren = 0;
    for (wxWindow* child : dialog->GetChildren())
        controlChildren += child->IsTopLevel() ? 0 : 1;
    EXPECT_EQ(controlChildren, 1);

    const wxWindowList& children = panel->GetChildren();
    ASSERT_EQ(children.size(), std::size(mainControls));
    for (const ControlRow& row : mainControls) {
        SCOPED_TRACE(row.name + std::string(" id ") + std::to_string(row.id));
        wxWindow* window = panel->FindWindow(row.id);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetParent(), panel);
        EXPECT_TRUE(hasKind(window, row.kind));
        EXPECT_EQ(shownText(window, row.kind), row.label);
        EXPECT_EQ(window->GetName(), row.name);
        EXPECT_EQ(window->IsEnabled(), row.enabled);
    }
    // Of the original controls only "Start Convert" has a tooltip, saying why
    // it cannot start with an empty list, and those with a shortcut of their
    // own name it.
    const std::pair<long, const char*> shortcuts[] = {{1013, "Ctrl+O"}, {1015, "Delete"}, {1024, "F1"}, {1007, "Alt+."}};
    for (const auto& [id, keys] : shortcuts)
        EXPECT_NE(panel->FindWindow(id)->GetToolTipText().Find(keys), wxNOT_FOUND) << id;
    for (const ControlRow& row : mainControls) {
        if (row.id >= 1003 && row.id <= 1024 && row.id != 1010 && row.id != 1017 && row.id != 1018 &&
            row.id != 1020 && row.id != 1021 && row.id != 1022 && row.id != 1013 && row.id != 1015 &&
            row.id != 1024 && row.id != 1007) {
            EXPECT_TRUE(panel->FindWindow(row.id)->GetToolTipText().empty()) << row.name;
        }
    }
    EXPECT_FALSE(panel->FindWindow(idStartConvert)->IsEnabled()) << "the list starts empty";
    EXPECT_FALSE(panel->FindWindow(idOpenFolder)->IsShown()) << "until a PDF has been written";
    expectTheLayout(panel);
}

// No button clips its label: each is at least as wide as the label needs
// (with the exact-fit style the best size is the label's own size), and each
// has a mnemonic of its own.
TEST_F(MainDialogTest, EveryButtonFitsItsLabelAndHasItsOwnMnemonic)
{
    wxPanel* panel = control<wxPanel>(idPanel);
    ASSERT_NE(panel, nullptr);
    std::set<wxUniChar> mnemonics;
    for (wxWindow* child : panel->GetChildren()) {
        auto* button = dynamic_cast<wxButton*>(child);
        if (button == nullptr)
            continue;
        SCOPED_TRACE(button->GetName().utf8_string());
        EXPECT_TRUE(button->HasFlag(wxBU_EXACTFIT)) << "the best size is then what the label needs";
        EXPECT_GE(button->GetSize().x, button->GetBestSize().x);
        const wxString label = button->GetLabel();
        const int amp = label.Find('&');
        ASSERT_NE(amp, wxNOT_FOUND) << label.utf8_string();
        ASSERT_LT(static_cast<size_t>(amp + 1), label.length());
        EXPECT_TRUE(mnemonics.insert(wxString(label[amp + 1]).Lower()[0]).second)
            << "mnemonic used twice: " << label.utf8_string();
    }
}

// No control clips its text, in whatever language and at whatever scale the
// test runs (the suite runs this in English and German, at 100 % and 200 %),
// also once the status line and "Open folder" show after a run; and the
// layout keeps its shape there too.
TEST_F(MainDialogTest, EveryControlFitsItsText)
{
    wxPanel* panel = control<wxPanel>(idPanel);
    ASSERT_NE(panel, nullptr);
    expectEveryControlFits(panel);
    expectTheLayout(panel);

    // The longest status the dialog shows, with the link beside it.
    dialog->FindWindow(idStatus)->SetLabel(wxString('x', 400));
    dialog->FindWindow(idOpenFolder)->Show();
    dialog->Layout();
    EXPECT_EQ(dialog->GetSize(), dialog->GetMinSize()) << "a long status does not widen the window";
    expectEveryControlFits(panel);
    expectTheLayout(panel);
}

TEST_F(MainDialogTest, WindowOpensAtTheSizeItWasClosedAtButNeverSmallerThanItsLayoutNeeds)
{
    const wxSize needed = dialog->GetMinSize();
    const int listHeight = control<wxListBox>(idFileList)->GetSize().y;
    struct Row {
        wxSize closedAt;
        wxSize opensAt;
    };
    const Row rows[] = {{needed + wxSize(180, 80), needed + wxSize(180, 80)},
                        {wxSize(300, 200), needed},
                        {wxSize(needed.x + 50, 200), wxSize(needed.x + 50, needed.y)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.closedAt.x);
        dialog->SetSize(row.closedAt);
        ASSERT_TRUE(waitUntil([&] { return dialog->GetSize() == row.closedAt || dialog->GetSize() == row.opensAt; }));
        click(idClose);
        flushEvents();
        ASSERT_TRUE(wxTheApp->CallOnInit());
        dialog = dynamic_cast<PRISMELDlg*>(wxTheApp->GetTopWindow());
        ASSERT_NE(dialog, nullptr);
        flushEvents();
        EXPECT_EQ(dialog->GetSize(), row.opensAt);
        // The list takes the extra room, as when the person resizes.
        dialog->Layout();
        EXPECT_EQ(control<wxListBox>(idFileList)->GetSize().y, listHeight + row.opensAt.y - needed.y);
    }
}

TEST_F(MainDialogTest, TabOrderFollowsTheLayout)
{
    wxPanel* panel = control<wxPanel>(idPanel);
    ASSERT_NE(panel, nullptr);
    // The panel's child order is the order the toolkit's focus chain and
    // wx's own navigation follow; static boxes and texts take no focus, and
    // the controls that are disabled or hidden at the start are named.
    std::vector<long> focusable;
    for (wxWindow* child : panel->GetChildren())
        if (child->AcceptsFocusFromKeyboard() || child->GetId() == idOutputFolder || child->GetId() == idOpenFolder ||
            child->GetId() == idStartConvert || child->GetId() == 1027 || child->GetId() == 1035)
            focusable.push_back(child->GetId());
    EXPECT_EQ(focusable, std::vector<long>(std::begin(tabOrder), std::end(tabOrder)));
}

TEST_F(MainDialogTest, ResizingGrowsTheListAndMovesTheColumnAndBottomRowWithTheEdges)
{
    struct Follow {
        long id;
        bool moveX, moveY, growX, growY;
    };
    const Follow follows[] = {
        {idFilesBox, false, false, true, true},     {idFileList, false, false, true, true},
        {idCount, false, true, true, false},        {idOutputBox, false, true, true, false},
        {idOutputFolder, false, true, true, false}, {idChooseFolder, true, true, false, false},
        {idPdfNameBox, false, true, true, false},   {idPdfName, false, true, true, false},
        {idStatus, false, true, true, false},       {idOpenFolder, true, true, false, false},
        {idStartConvert, false, true, false, false}, {idOpenAfter, false, true, false, false},
        {idAbout, true, true, false, false},        {idClose, true, true, false, false},
        {idAddFiles, true, false, false, false},    {idAddFolder, true, false, false, false},
        {idDelete, true, false, false, false},      {idDeleteAll, true, false, false, false},
        {idMoveUp, true, false, false, false},      {idMoveDown, true, false, false, false},
        {idSort, true, false, false, false},        {1026, false, true, false, false},
        {1027, false, true, false, false},          {1035, false, true, false, false},
    };
    const wxSize opened = dialog->GetSize();
    std::vector<wxRect> design;
    for (const Follow& follow : follows)
        design.push_back(dialog->FindWindow(follow.id)->GetRect());

    const wxSize grow(230, 140);
    dialog->SetSize(opened + grow);
    ASSERT_TRUE(waitUntil([&] { return dialog->GetSize() == opened + grow; }));
    dialog->Layout();
    for (size_t i = 0; i < std::size(follows); ++i) {
        const Follow& follow = follows[i];
        SCOPED_TRACE("control " + std::to_string(follow.id));
        wxRect expected = design[i];
        expected.x += follow.moveX ? grow.x : 0;
        expected.y += follow.moveY ? grow.y : 0;
        expected.width += follow.growX ? grow.x : 0;
        expected.height += follow.growY ? grow.y : 0;
        EXPECT_EQ(dialog->FindWindow(follow.id)->GetRect(), expected);
    }

    // Back at its opening size, every control stands where it stood.
    dialog->SetSize(opened);
    ASSERT_TRUE(waitUntil([&] { return dialog->GetSize() == opened; }));
    dialog->Layout();
    for (size_t i = 0; i < std::size(follows); ++i)
        EXPECT_EQ(dialog->FindWindow(follows[i].id)->GetRect(), design[i]) << follows[i].id;
}

TEST_F(MainDialogTest, StartsWithEmptyListEmptyFieldsAndUntickedBox)
{
    wxListBox* list = control<wxListBox>(idFileList);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetCount(), 0u);
    EXPECT_TRUE(list->HasMultipleSelection());
    EXPECT_FALSE(list->HasFlag(wxLB_SORT));
    EXPECT_TRUE(outputFolder().empty());
    EXPECT_TRUE(pdfName().empty());
    EXPECT_FALSE(control<wxTextCtrl>(idOutputFolder)->IsEnabled());
    EXPECT_TRUE(control<wxTextCtrl>(idPdfName)->IsEditable());
    wxCheckBox* box = control<wxCheckBox>(idOpenAfter);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->IsChecked());
}

TEST_F(MainDialogTest, ChoosersAreCreatedOnceWithTheirMessagesStylesAndWildcard)
{
    // The real choosers run, and the test hook answers Cancel.
    setFileChooser(FileChooser());
    setFolderChooser(FolderChooser());

    SeenChooser files, filesAgain, folderForAdd, folderForOutput;
    wxTEST_DIALOG(click(idAddFiles), ExpectFileChooser(&files));
    wxTEST_DIALOG(click(idAddFiles), ExpectFileChooser(&filesAgain));
    wxTEST_DIALOG(click(idAddFolder), ExpectFolderChooser(&folderForAdd));
    wxTEST_DIALOG(click(idChooseFolder), ExpectFolderChooser(&folderForOutput));

    ASSERT_TRUE(files.shown && filesAgain.shown && folderForAdd.shown && folderForOutput.shown);
    EXPECT_EQ(files.message, "Choose a file");
    // TIFF names in any letter case, and everything.
    EXPECT_EQ(files.wildcard, "TIFF images (*.tif, *.tiff)|*.[tT][iI][fF];*.[tT][iI][fF][fF]|All files|*");
    EXPECT_EQ(files.name, "filedlg");
    EXPECT_EQ(files.style & (wxFD_OPEN | wxFD_MULTIPLE), long(wxFD_OPEN | wxFD_MULTIPLE));
    EXPECT_EQ(files.style & (wxFD_FILE_MUST_EXIST | wxFD_CHANGE_DIR | wxFD_SAVE), 0);
    EXPECT_EQ(filesAgain.dialog, files.dialog) << "one file chooser, reused";

    EXPECT_EQ(folderForAdd.message, "Choose a directory");
    EXPECT_EQ(folderForAdd.name, "wxDirCtrl");
    EXPECT_TRUE(folderForAdd.path.empty());
    EXPECT_EQ(folderForAdd.style & wxDD_DEFAULT_STYLE, long(wxDD_DEFAULT_STYLE));
    EXPECT_EQ(folderForOutput.dialog, folderForAdd.dialog) << "one folder chooser for \"...\" and \"Add Folder\"";

    // Cancel in each of them changed nothing.
    EXPECT_TRUE(listEntries().empty());
    EXPECT_TRUE(outputFolder().empty());
    EXPECT_TRUE(pdfName().empty());
}

TEST_F(MainDialogTest, TiffMessagesAreSilentFromStartUp)
{
    const std::string written = capturedStderr([] {
        TIFFError("voralix", "an error nobody should see");
        TIFFWarning("voralix", "a warning nobody should see");
        TIFF* missing = TIFFOpen("/nonexistent/voralix/none.tif", "r");
        EXPECT_EQ(missing, nullptr);
    });
    EXPECT_EQ(written, "");
}

TEST_F(MainDialogTest, CloseButtonAndCloseBoxBothDestroyTheDialog)
{
    for (bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "title bar close box" : "\"Close\" button");
        if (closeBox) {
            ASSERT_TRUE(wxTheApp->CallOnInit());
            dialog = dynamic_cast<PRISMELDlg*>(wxTheApp->GetTopWindow());
            ASSERT_NE(dialog, nullptr);
            wxCloseEvent event(wxEVT_CLOSE_WINDOW, dialog->GetId());
            event.SetEventObject(dialog);
            event.SetCanVeto(true);
            dialog->ProcessWindowEvent(event);
            EXPECT_FALSE(event.GetVeto());
        } else {
            click(idClose);
        }
        closedByTest = true;
        EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(dialog));
        PRISMELDlg* closed = dialog;
        flushEvents();
        EXPECT_EQ(wxTopLevelWindows.Find(closed), nullptr) << "the dialog is gone";
    }
}
