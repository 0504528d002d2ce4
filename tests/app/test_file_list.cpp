// "Add Files", "Add Folder", drops, the command line, "Delete", "Delete All",
// reordering, sorting and "...": the list, the output folder and the default
// PDF name, with the choosers answered through their seam as a person would
// answer them.
#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/config.h>
#include <wx/dnd.h>
#include <wx/listbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "gui_test_support.h"
#include "temp_dir.h"

namespace {

// Builds the answer the file chooser seam gives for a pick ended with OK. The shown folder and the
// paths are independent arguments, so a test can let them disagree or leave the folder empty. A
// cancelled chooser is a default FileChoice{} instead.
FileChoice filesPicked(const std::string& shownFolder, const std::vector<std::string>& paths)
{
    FileChoice choice;
    choice.ok = true;
    choice.directory = wxString::FromUTF8(shownFolder);
    for (const std::string& path : paths)
        choice.paths.Add(wxString::FromUTF8(path));
    return choice;
}

// The temporary stream is destroyed at the end of the statement, so the file is written and closed
// before the next step runs. The parent folder has to exist first, as a stream that cannot open
// fails silently. The single "x" is no TIFF header, so a file made here can pass as TIFF by its
// name alone.
void touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

// Makes one level only, so a parent must be made before its child ("a" before "a/b"). A failed
// ASSERT in this helper marks the test as failed but returns from the helper alone; the calling
// test carries on.
void makeFolder(const std::string& path)
{
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0) << path;
}

using Entries = std::vector<std::string>;

// Adds to the dialog fixture what the list tests share: filling and selecting rows, and sending
// hand-made key and mouse events to the list. Tests put the list into a known state with setList()
// and select(), act through a button, key or drop, then compare entries, selection and fields.
class FileListTest : public MainDialogTest
{
protected:
    // Asks for the control on each call instead of keeping a pointer, since restartDialog() puts
    // another dialog in place during some tests.
    wxListBox* list() { return control<wxListBox>(idFileList); }

    // Empties the list box directly, without going through "Delete All", then adds through the
    // dialog's own AddFile(). The entries need not exist on disk: most tests use invented paths
    // such as "/d/a.tif".
    void setList(const Entries& entries)
    {
        list()->Clear();
        for (const std::string& entry : entries)
            dialog->AddFile(wxString::FromUTF8(entry));
    }

    // Makes exactly these rows the selection. SetSelection() adds to what is selected in a list
    // that allows several, so the old selection has to go first; an empty vector therefore means
    // that nothing is selected. Rows must exist in the list.
    void select(const std::vector<int>& rows)
    {
        list()->DeselectAll();
        for (int row : rows)
            list()->SetSelection(row);
    }

    std::vector<int> selected()
    {
        wxArrayInt rows;
        list()->GetSelections(rows);
        std::vector<int> result(rows.begin(), rows.end());
        // The toolkit promises no order for the selected rows, so they are sorted to compare with
        // plain ascending lists such as {0, 2}.
        std::sort(result.begin(), result.end());
        return result;
    }

    // A key pressed in the list, as the toolkit delivers it.
    void pressKey(int key, int modifiers)
    {
        wxKeyEvent event(wxEVT_KEY_DOWN);
        event.m_keyCode = key;
        // Only Alt and Ctrl are carried over from the modifiers; a Shift passed in would have no
        // effect.
        event.m_altDown = (modifiers & wxMOD_ALT) != 0;
        event.m_controlDown = (modifiers & wxMOD_CONTROL) != 0;
        event.SetEventObject(list());
        // Runs the wxWidgets handlers before it returns, so the result can be checked at once. The
        // event does not reach the native control, so a key's built-in action, such as moving the
        // cursor, does not take place.
        list()->ProcessWindowEvent(event);
    }

    // A point inside the given row of the list, found through the list's
    // own hit test.
    wxPoint pointInRow(int row)
    {
        // The list lays its rows out when the toolkit gets to it.
        wxPoint found(-1, -1);
        // Tries again until the row is found or the wait gives up. The size is read anew in each
        // round, because it can change while the list is being laid out.
        const bool laidOut = waitUntil([&] {
            const wxSize size = list()->GetClientSize();
            // Walks down one pixel at a time at x = 10, so the first hit is the row's top edge.
            // Going 3 pixels further keeps the point off the border: a row that starts at y = 24
            // gives (10, 27).
            for (int y = 0; y < size.y; ++y) {
                if (list()->HitTest(wxPoint(10, y)) == row) {
                    found = wxPoint(10, y + 3);
                    return true;
                }
            }
            return false;
        });
        // EXPECT rather than ASSERT, because an ASSERT returns without a value and cannot be used
        // in a function that returns one. If the row never shows, the caller gets (-1, -1) and the
        // test has already failed.
        EXPECT_TRUE(laidOut) << "row " << row << " is not visible";
        return found;
    }

    // Sends one mouse event at a point in the list's own coordinates. leftDown is the button's
    // state during the event, not the kind of event: true for a motion that drags, false for plain
    // pointing and for the release.
    void mouse(wxEventType type, const wxPoint& at, bool leftDown)
    {
        wxMouseEvent event(type);
        event.SetPosition(at);
        event.m_leftDown = leftDown;
        event.SetEventObject(list());
        list()->ProcessWindowEvent(event);
    }

    void drag(int fromRow, int toRow)
    {
        // Both points are found before the button goes down, since pointInRow() may wait for the
        // toolkit, and that should not happen in the middle of a drag.
        const wxPoint from = pointInRow(fromRow);
        const wxPoint to = pointInRow(toRow);
        mouse(wxEVT_LEFT_DOWN, from, true);
        // A stop halfway makes the pointer travel as a hand would move it instead of jumping: from
        // y = 27 to y = 75 it passes y = 51.
        mouse(wxEVT_MOTION, wxPoint(from.x, (from.y + to.y) / 2), true);
        mouse(wxEVT_MOTION, to, true);
        mouse(wxEVT_LEFT_UP, to, false);
        // Lets events still queued after the release be handled before the test reads the list.
        flushEvents();
    }

    // The test framework makes a new fixture object for each test, so each test starts with its
    // own empty folder and names such as "a.tif" cannot clash between tests.
    vrxtest::TempDir files;
};

}  // namespace

TEST_F(FileListTest, AddFilesListsTheChoosersFullPathsEvenWhereItsFolderDisagrees)
{
    makeFolder(files.file("src"));
    makeFolder(files.file("in"));
    makeFolder(files.file("recent"));
    touch(files.file("in/x.tif"));
    touch(files.file("recent/a.TIF"));
    touch(files.file("src/b.tiff"));
    struct Row {
        const char* why;
        // What the chooser claims to show. The expected output folder below comes from the paths:
        // in the first row the chooser shows "src", but the file lies in "in", so "in/" is
        // expected.
        std::string shownFolder;
        Entries paths;
        std::string outputFolder;
        const char* pdfName;
    };
    const Row rows[] = {
        {"a path typed into the location bar while another folder is shown", files.file("src"),
         {files.file("in/x.tif")}, files.file("in/"), "x.pdf"},
        {"files picked in Recent, from two folders, while the chooser shows none", "",
         {files.file("recent/a.TIF"), files.file("src/b.tiff")}, files.file("recent/"), "a.pdf"},
        {"the chooser's own order is kept", files.file("src"),
         {files.file("src/b.tiff"), files.file("in/x.tif")}, files.file("src/"), "b.pdf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        list()->Clear();
        // The output folder is emptied for each row because a folder that is already set would
        // stay. ChangeValue() raises no text event, so this does not look like typing. The PDF
        // name is left alone and has to follow the new first file by itself.
        control<wxTextCtrl>(idOutputFolder)->ChangeValue("");
        answerFileChooser(filesPicked(row.shownFolder, row.paths));
        click(idAddFiles);
        EXPECT_EQ(listEntries(), row.paths);
        EXPECT_EQ(outputFolder(), wxString::FromUTF8(row.outputFolder)) << "the first file's folder";
        EXPECT_EQ(pdfName(), row.pdfName) << "from the first file";
    }
}

TEST_F(FileListTest, NamesThatDoNotExistAreNotListedAndAreNamedInOneNotice)
{
    touch(files.file("here.tif"));
    const std::string typo = files.file("heer.tif");
    const std::string gone = files.file("gone/x.tif");
    // The missing name comes first in the pick, so taking the folder or the PDF name from the
    // first pick instead of the first file added would show up as "heer.pdf".
    answerFileChooser(filesPicked(files.path(), {typo, files.file("here.tif"), gone}));
    SeenMessage notice;
    // The notice is modal and would wait for a person; the hook answers it and keeps its text in
    // notice. An expected dialog that does not come up is reported as a failure too.
    wxTEST_DIALOG(click(idAddFiles), ExpectMessageBox(&notice));
    ASSERT_TRUE(notice.shown);
    EXPECT_EQ(listEntries(), (Entries{files.file("here.tif")}));
    for (const std::string& missing : {typo, gone})
        EXPECT_NE(notice.message.Find(wxString::FromUTF8(missing)), wxNOT_FOUND) << notice.message.utf8_string();
    EXPECT_NE(notice.message.Find("not found"), wxNOT_FOUND);
    // The notice must name the missing files alone: the one that was found and listed may not
    // appear in it.
    EXPECT_EQ(notice.message.Find(wxString::FromUTF8(files.file("here.tif"))), wxNOT_FOUND);
    EXPECT_EQ(outputFolder(), wxString::FromUTF8(files.path() + "/"));
    EXPECT_EQ(pdfName(), "here.pdf") << "the first file that was added";

    // Only missing names: nothing is listed and no field is filled.
    list()->Clear();
    control<wxTextCtrl>(idOutputFolder)->ChangeValue("");
    answerFileChooser(filesPicked(files.path(), {typo}));
    SeenMessage again;
    wxTEST_DIALOG(click(idAddFiles), ExpectMessageBox(&again));
    EXPECT_TRUE(again.shown);
    EXPECT_TRUE(listEntries().empty());
    EXPECT_TRUE(outputFolder().empty());
    EXPECT_TRUE(pdfName().empty());
}

TEST_F(FileListTest, AddingAgainAppendsDuplicatesAndLeavesBothFields)
{
    touch(files.file("a.tif"));
    touch(files.file("b.tif"));
    answerFileChooser(filesPicked(files.path(), {files.file("a.tif"), files.file("b.tif")}));
    click(idAddFiles);
    // The second pick starts with b.tif, so a name taken afresh from each pick would turn into
    // "b.pdf".
    answerFileChooser(filesPicked(files.path(), {files.file("b.tif")}));
    click(idAddFiles);
    EXPECT_EQ(listEntries(), (Entries{files.file("a.tif"), files.file("b.tif"), files.file("b.tif")}));
    EXPECT_EQ(pdfName(), "a.pdf");
}

TEST_F(FileListTest, DefaultPdfNameFollowsTheFirstFileButATypedNameStays)
{
    struct Row {
        const char* file;
        const char* pdf;
    };
    // Only a TIFF ending is exchanged, in any letter case; other dots belong to the name.
    // "archive.2024.06.TIFF" gives "archive.2024.06.pdf", and "scan", with no ending, just gains
    // ".pdf".
    const Row rows[] = {
        {"scan.tif", "scan.pdf"},
        {"scan.page1.tif", "scan.page1.pdf"},
        {"scan", "scan.pdf"},
        {"archive.2024.06.TIFF", "archive.2024.06.pdf"},
        {"2024.03.15 invoice.tif", "2024.03.15 invoice.pdf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        // Clearing through the button lets the name follow the next row's first file. The second
        // file added below shows that later files leave the name alone.
        click(idDeleteAll);
        dialog->AddFile(wxString("/in/") + row.file);
        dialog->AddFile("/in/other.tif");
        EXPECT_EQ(pdfName(), row.pdf);
    }

    // After "Delete All" the name follows the next first file ...
    click(idDeleteAll);
    EXPECT_TRUE(pdfName().empty());
    dialog->AddFile("/in/next.tif");
    EXPECT_EQ(pdfName(), "next.pdf");

    // ... but a name the person typed is never replaced, not even then.
    control<wxTextCtrl>(idPdfName)->SetValue("my letters");
    click(idDeleteAll);
    dialog->AddFile("/in/later.tif");
    EXPECT_EQ(pdfName(), "my letters");
}

TEST_F(FileListTest, AddFolderListsANaturalOrderFilesFirstInAnyLetterCaseAndFollowsNoLinks)
{
    // Created in an order unlike the expected one, so that directory order
    // cannot pass for sorting.
    for (const char* name : {"scan_10.tif", "scan_2.TIF", "Scan_1.tif", "top2.tiff", "notes.txt", "scan_3.Tiff"})
        touch(files.file(name));
    // "sub10" is made before "sub2" and sorts before it letter by letter, so only a comparison of
    // the numbers puts "sub2" first.
    makeFolder(files.file("sub10"));
    makeFolder(files.file("sub2"));
    makeFolder(files.file("a"));
    makeFolder(files.file("a/b"));
    touch(files.file("sub10/z.tif"));
    touch(files.file("sub2/y.tif"));
    touch(files.file("a/b/c1.tif"));
    // Links lead out of the chosen folder or back into it: not followed,
    // and the notice says so.
    ASSERT_EQ(symlink("..", files.file("sub2/loop").c_str()), 0);
    // Following this link would list one picture twice, once under each name.
    ASSERT_EQ(symlink("scan_2.TIF", files.file("again.tif").c_str()), 0);

    answerFolderChooser(wxString::FromUTF8(files.path()));
    SeenMessage notice;
    wxTEST_DIALOG(click(idAddFolder), ExpectMessageBox(&notice));
    EXPECT_NE(notice.message.Find(wxString::FromUTF8(files.file("sub2/loop"))), wxNOT_FOUND)
        << notice.message.utf8_string();
    EXPECT_NE(notice.message.Find("not followed"), wxNOT_FOUND) << notice.message.utf8_string();
    EXPECT_NE(notice.message.Find(wxString::FromUTF8(files.file("again.tif"))), wxNOT_FOUND)
        << notice.message.utf8_string();
    // The chosen folder's own files come first, then the subfolders in order: 1, 2, 3, 10 and
    // "top2", then "a", "sub2", "sub10". Five files at the top and three below make the eight
    // counted at the end; notes.txt and both links are left out.
    EXPECT_EQ(listEntries(),
              (Entries{files.file("Scan_1.tif"), files.file("scan_2.TIF"), files.file("scan_3.Tiff"),
                       files.file("scan_10.tif"), files.file("top2.tiff"), files.file("a/b/c1.tif"),
                       files.file("sub2/y.tif"), files.file("sub10/z.tif")}));
    EXPECT_EQ(outputFolder(), wxString::FromUTF8(files.path() + "/"));
    EXPECT_EQ(pdfName(), "Scan_1.pdf");
    EXPECT_EQ(control<wxStaticText>(idCount)->GetLabel(), "8 files");
}

TEST_F(FileListTest, AddFolderSetsAnEmptyOutputFolderEvenWithoutTiffFiles)
{
    vrxtest::TempDir empty;
    answerFolderChooser(wxString::FromUTF8(empty.path()));
    // No dialog hook is set up here: a folder without TIFF files is expected to pass without a
    // notice.
    click(idAddFolder);
    EXPECT_TRUE(listEntries().empty());
    EXPECT_EQ(outputFolder(), wxString::FromUTF8(empty.path() + "/"));
    EXPECT_TRUE(pdfName().empty());

    touch(files.file("p.tif"));
    answerFolderChooser(wxString::FromUTF8(files.path()));
    click(idAddFolder);
    EXPECT_EQ(listEntries(), (Entries{files.file("p.tif")}));
    EXPECT_EQ(outputFolder(), wxString::FromUTF8(empty.path() + "/")) << "a set output folder stays";
    EXPECT_EQ(pdfName(), "p.pdf");
}

TEST_F(FileListTest, DroppedFilesAndFoldersAreAddedAsTheButtonsAddThem)
{
    makeFolder(files.file("batch"));
    touch(files.file("batch/p10.tif"));
    touch(files.file("batch/p9.tif"));
    touch(files.file("batch/readme.txt"));
    touch(files.file("single.TIFF"));
    // The list hands out its drop target as the general base type; the cast both checks that it
    // takes files and gives access to OnDropFiles(). The list owns the target, so the test must
    // not delete it.
    auto* target = dynamic_cast<wxFileDropTarget*>(list()->GetDropTarget());
    ASSERT_NE(target, nullptr) << "the list takes dropped files";

    wxArrayString dropped;
    dropped.Add(wxString::FromUTF8(files.file("single.TIFF")));
    dropped.Add(wxString::FromUTF8(files.file("batch")));
    dropped.Add(wxString::FromUTF8(files.file("vanished.tif")));
    SeenMessage notice;
    bool accepted = false;
    // The list is still empty, so there is no row at (20, 20) and the entries are simply added.
    // The folder is opened up in its place after single.TIFF, with p9 before p10, and the path
    // that was never created ends up in the notice.
    wxTEST_DIALOG(accepted = target->OnDropFiles(20, 20, dropped), ExpectMessageBox(&notice));
    EXPECT_TRUE(accepted);
    EXPECT_EQ(listEntries(), (Entries{files.file("single.TIFF"), files.file("batch/p9.tif"),
                                      files.file("batch/p10.tif")}));
    EXPECT_NE(notice.message.Find(wxString::FromUTF8(files.file("vanished.tif"))), wxNOT_FOUND);
    EXPECT_EQ(outputFolder(), wxString::FromUTF8(files.path() + "/"));
    EXPECT_EQ(pdfName(), "single.pdf");
}

TEST_F(FileListTest, DropsLandAtTheRowDroppedOnAndLeaveOutFilesThatAreNotTiff)
{
    touch(files.file("new1.tif"));
    touch(files.file("new2.tif"));
    touch(files.file("letter.pdf"));
    touch(files.file("notes.txt"));
    // A TIFF file without the usual extension is still a TIFF file.
    std::ofstream(files.file("scan.dat")) << std::string("II*\0", 4) << "rest";
    setList({"/d/a.tif", "/d/b.tif", "/d/c.tif"});
    auto* target = dynamic_cast<wxFileDropTarget*>(list()->GetDropTarget());
    ASSERT_NE(target, nullptr);

    // Below the last row they go to the end.
    wxArrayString one;
    one.Add(wxString::FromUTF8(files.file("new2.tif")));
    // The point is not needed here. The call waits until the rows are laid out, without which the
    // hit test below could find no row simply because none is placed yet.
    pointInRow(2);
    const wxPoint belowRows(10, list()->GetClientSize().y - 2);
    // Guards the premise: if the list were too small to leave room under its three rows, the drop
    // would land on a row and test something else.
    ASSERT_EQ(list()->HitTest(belowRows), wxNOT_FOUND);
    target->OnDropFiles(belowRows.x, belowRows.y, one);
    EXPECT_EQ(listEntries(), (Entries{"/d/a.tif", "/d/b.tif", "/d/c.tif", files.file("new2.tif")}));
    setList({"/d/a.tif", "/d/b.tif", "/d/c.tif"});

    wxArrayString dropped;
    for (const char* name : {"new1.tif", "letter.pdf", "scan.dat", "notes.txt", "new2.tif"})
        dropped.Add(wxString::FromUTF8(files.file(name)));
    const wxPoint onRow1 = pointInRow(1);
    SeenMessage notice;
    wxTEST_DIALOG(target->OnDropFiles(onRow1.x, onRow1.y, dropped), ExpectMessageBox(&notice));
    // The files go in before the row they are dropped on, in the order of the drop: "new1",
    // "scan.dat" and "new2" push "/d/b.tif" from row 1 to row 4. The two files that are no TIFF
    // leave no gap.
    EXPECT_EQ(listEntries(), (Entries{"/d/a.tif", files.file("new1.tif"), files.file("scan.dat"),
                                      files.file("new2.tif"), "/d/b.tif", "/d/c.tif"}));
    ASSERT_TRUE(notice.shown) << "files left out are named";
    EXPECT_NE(notice.message.Find("not TIFF files"), wxNOT_FOUND) << notice.message.utf8_string();
    for (const char* name : {"letter.pdf", "notes.txt"})
        EXPECT_NE(notice.message.Find(wxString::FromUTF8(files.file(name))), wxNOT_FOUND) << name;
}

// Ctrl+Z undoes each change of the list, Ctrl+Shift+Z (and Ctrl+Y) does it
// again; the keys are the window's shortcuts.
TEST_F(FileListTest, EveryChangeOfTheListIsUndoneAndRedone)
{
    touch(files.file("dropped.tif"));
    // Sends the menu event that a shortcut stands for directly to the dialog, so the key
    // combinations themselves are not pressed here.
    auto shortcut = [&](int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(dialog);
        dialog->ProcessWindowEvent(event);
    };
    // These must equal the ids under which the dialog handles undo and redo; with another number
    // the event would find no handler and nothing would change.
    const int undo = 1031, redo = 1032;
    const Entries start = {"/d/c.tif", "/d/a.tif", "/d/b.tif"};
    struct Row {
        const char* why;
        std::function<void()> change;
        Entries after;
    };
    // Each change starts from c, a, b and its result can be worked out from there: deleting rows 0
    // and 2 leaves a, moving row 2 up gives c, b, a, and dragging row 0 onto row 2 gives a, b, c.
    // Each result differs from the start, so an undo that did nothing cannot pass.
    const std::vector<Row> rows = {
        {"Delete", [&] { select({0, 2}); click(idDelete); }, {"/d/a.tif"}},
        {"Delete All", [&] { click(idDeleteAll); }, {}},
        {"Sort", [&] { click(idSort); }, {"/d/a.tif", "/d/b.tif", "/d/c.tif"}},
        {"Move Up", [&] { select({2}); click(idMoveUp); }, {"/d/c.tif", "/d/b.tif", "/d/a.tif"}},
        {"Move Down", [&] { select({0}); click(idMoveDown); }, {"/d/a.tif", "/d/c.tif", "/d/b.tif"}},
        {"a drag", [&] { drag(0, 2); }, {"/d/a.tif", "/d/b.tif", "/d/c.tif"}},
        {"a drop",
         [&] {
             wxArrayString dropped;
             dropped.Add(wxString::FromUTF8(files.file("dropped.tif")));
             dynamic_cast<wxFileDropTarget*>(list()->GetDropTarget())->OnDropFiles(10, pointInRow(1).y, dropped);
         },
         {"/d/c.tif", files.file("dropped.tif"), "/d/a.tif", "/d/b.tif"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        setList(start);
        row.change();
        // ASSERT, because checking undo and redo means nothing if the change itself did not
        // happen.
        ASSERT_EQ(listEntries(), row.after);
        shortcut(undo);
        EXPECT_EQ(listEntries(), start);
        EXPECT_EQ(pdfName(), "c.pdf") << "the name follows the list back";
        shortcut(redo);
        EXPECT_EQ(listEntries(), row.after);
        // A redone change must itself be undoable again.
        shortcut(undo);
        EXPECT_EQ(listEntries(), start);
    }

    // Several steps back, and a new change ends what could be redone.
    setList(start);
    click(idSort);
    select({0});
    click(idDelete);
    click(idDeleteAll);
    // Sorting gives a, b, c, deleting row 0 leaves b, c, and "Delete All" leaves nothing. The
    // first undo brings back b, c and the second a, b, c; the sort itself stays in force.
    shortcut(undo);
    shortcut(undo);
    EXPECT_EQ(listEntries(), (Entries{"/d/a.tif", "/d/b.tif", "/d/c.tif"}));
    // This new change is made while two undone deletions could still be redone. If they survived
    // it, the redo below would take entries away from a, c, b.
    select({2});
    click(idMoveUp);
    shortcut(redo);
    EXPECT_EQ(listEntries(), (Entries{"/d/a.tif", "/d/c.tif", "/d/b.tif"})) << "nothing left to redo";
    // A change that changes nothing is no step.
    select({});
    click(idDelete);
    // The undo has to take back the Move Up, giving a, b, c. Had the empty Delete been kept as a
    // step, the list would still read a, c, b.
    shortcut(undo);
    EXPECT_EQ(listEntries(), (Entries{"/d/a.tif", "/d/b.tif", "/d/c.tif"}));
}

TEST_F(FileListTest, APdfNameCannotBeTypedWithASeparator)
{
    wxTextCtrl* name = control<wxTextCtrl>(idPdfName);
    struct Row {
        const char* typed;
        const char* kept;
    };
    // Only the separators are taken out and the rest stays, so "../escaped" keeps its two dots.
    // Without a separator the name cannot point into another folder.
    const Row rows[] = {{"../escaped", "..escaped"}, {"sub/x", "subx"}, {"/abs.pdf", "abs.pdf"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed);
        // SetValue raises the same event as the person's typing.
        name->SetValue(wxString::FromUTF8(row.typed));
        EXPECT_EQ(name->GetValue(), row.kept);
        const wxString status = control<wxStaticText>(idStatus)->GetLabel();
        EXPECT_NE(status.Find("\"/\""), wxNOT_FOUND) << "the reason is given: " << status.utf8_string();
    }
}

TEST_F(FileListTest, FilesAndFoldersGivenOnTheCommandLineStartInTheList)
{
    makeFolder(files.file("folder"));
    touch(files.file("folder/b.tif"));
    touch(files.file("folder/a.tif"));
    touch(files.file("first.tif"));
    // A file in full and a folder relative to the working folder, as a
    // desktop entry and a terminal give them.
    const std::string first = files.file("first.tif");
    const std::string folder = "folder";
    char program[] = "voralix";
    // The argument array needs writable, zero-terminated text, so the strings are copied into
    // vectors and given their end mark by hand. The vectors must stay alive as long as argv points
    // into them.
    std::vector<char> firstArg(first.begin(), first.end()), folderArg(folder.begin(), folder.end());
    firstArg.push_back('\0');
    folderArg.push_back('\0');
    char* argv[] = {program, firstArg.data(), folderArg.data(), nullptr};

    // The application object is shared by all tests in this process, so its arguments are copied
    // here before being replaced and are put back afterwards.
    const int savedArgc = wxTheApp->argc;
    std::vector<wxString> savedArgv;
    savedArgv.reserve(static_cast<size_t>(savedArgc));
    for (int i = 0; i < savedArgc; ++i)
        savedArgv.push_back(wxTheApp->argv[i]);
    wxTheApp->argc = 3;
    wxTheApp->argv.Init(3, argv);
    char workingFolder[4096];
    ASSERT_NE(getcwd(workingFolder, sizeof workingFolder), nullptr);
    // The working folder has to change before the restart, because the relative "folder" is
    // resolved while the new dialog starts.
    ASSERT_EQ(chdir(files.path().c_str()), 0);
    restartDialog();
    // EXPECT rather than ASSERT, so that the arguments below are restored even if going back
    // fails.
    EXPECT_EQ(chdir(workingFolder), 0);
    std::vector<char*> restore;
    // Owns the UTF-8 text that the pointers in restore refer to, so it must live until Init() has
    // read them. The closing null pointer follows the convention for argv.
    std::vector<wxCharBuffer> restoreText;
    restore.reserve(savedArgv.size() + 1);
    restoreText.reserve(savedArgv.size());
    for (const wxString& arg : savedArgv)
        restoreText.push_back(arg.utf8_str());
    for (wxCharBuffer& text : restoreText)
        restore.push_back(text.data());
    restore.push_back(nullptr);
    wxTheApp->argc = savedArgc;
    wxTheApp->argv.Init(savedArgc, restore.data());

    // The folder given as a relative path is listed with full paths, and its files are sorted
    // although b.tif was created first.
    EXPECT_EQ(listEntries(), (Entries{first, files.file("folder/a.tif"), files.file("folder/b.tif")}));
    EXPECT_EQ(pdfName(), "first.pdf");
    EXPECT_EQ(outputFolder(), wxString::FromUTF8(files.path() + "/"));
}

TEST_F(FileListTest, CancelledChoosersChangeNothing)
{
    touch(files.file("k.tif"));
    answerFileChooser(filesPicked(files.path(), {files.file("k.tif")}));
    click(idAddFiles);
    const Entries before = listEntries();

    answerFileChooser(FileChoice{});
    click(idAddFiles);
    // This one answer serves both buttons that follow: "Add Folder" and "..." ask through the same
    // folder chooser seam.
    answerFolderChooser(FolderChoice{});
    click(idAddFolder);
    click(idChooseFolder);

    EXPECT_EQ(listEntries(), before);
    EXPECT_EQ(outputFolder(), wxString::FromUTF8(files.path() + "/"));
    EXPECT_EQ(pdfName(), "k.pdf");
}

TEST_F(FileListTest, ChooseFolderAlwaysReplacesTheOutputFolder)
{
    dialog->AddFile("/from/files/a.tif");
    // Neither folder exists, and both are taken as given. "/first" gains a closing separator,
    // while "/second/" keeps the one it has.
    answerFolderChooser("/first");
    click(idChooseFolder);
    EXPECT_EQ(outputFolder(), "/first/");
    answerFolderChooser("/second/");
    click(idChooseFolder);
    EXPECT_EQ(outputFolder(), "/second/") << "only the second folder, one separator";
    EXPECT_EQ(control<wxTextCtrl>(idOutputFolder)->GetToolTipText(), "/second/") << "shown in full as a tooltip";
    EXPECT_EQ(listEntries(), (Entries{"/from/files/a.tif"}));
}

TEST_F(FileListTest, DeleteButtonAndDeleteKeyRemoveEverySelectedEntry)
{
    for (bool key : {false, true}) {
        SCOPED_TRACE(key ? "Delete key" : "\"Delete\" button");
        setList({"/d/a.tif", "/d/b.tif", "/d/c.tif", "/d/d.tif"});
        auto remove = [&] {
            if (key)
                pressKey(WXK_DELETE, 0);
            else
                click(idDelete);
        };
        select({});
        remove();
        EXPECT_EQ(listEntries(), (Entries{"/d/a.tif", "/d/b.tif", "/d/c.tif", "/d/d.tif"})) << "nothing selected";

        // Nothing is selected afterwards: a second Delete must not remove a
        // file the person never picked.
        select({1});
        remove();
        EXPECT_EQ(listEntries(), (Entries{"/d/a.tif", "/d/c.tif", "/d/d.tif"}));
        EXPECT_TRUE(selected().empty());
        remove();
        EXPECT_EQ(listEntries(), (Entries{"/d/a.tif", "/d/c.tif", "/d/d.tif"})) << "the second Delete removed a file";

        setList({"/d/a.tif", "/d/b.tif", "/d/c.tif", "/d/d.tif"});
        // Rows 0, 2 and 3 leave only b. Deleting in ascending order by the old row numbers would
        // go wrong, since each removal shifts the rows after it.
        select({0, 2, 3});
        remove();
        EXPECT_TRUE(selected().empty());
        EXPECT_EQ(listEntries(), (Entries{"/d/b.tif"}));
        EXPECT_EQ(pdfName(), "b.pdf") << "the name follows the new first file";
        EXPECT_EQ(control<wxStaticText>(idCount)->GetLabel(), "1 file");
    }
}

TEST_F(FileListTest, MoveUpAndDownMoveEverySelectedEntryByOneAndKeepTheSelection)
{
    const Entries start = {"/d/a", "/d/b", "/d/c", "/d/d", "/d/e"};
    struct Row {
        const char* why;
        std::vector<int> selection;
        int step;
        Entries after;
        std::vector<int> selectedAfter;
    };
    // An entry swaps with its neighbour unless it is at the edge or blocked by a selected entry
    // that cannot move. With {0, 1, 3} moved up, a is at the top, b is held by a, and d changes
    // places with c, so rows 0, 1 and 2 end up selected.
    const Row rows[] = {
        {"two apart move up together", {1, 3}, -1, {"/d/b", "/d/a", "/d/d", "/d/c", "/d/e"}, {0, 2}},
        {"a block at the top stays, the rest moves", {0, 1, 3}, -1, {"/d/a", "/d/b", "/d/d", "/d/c", "/d/e"},
         {0, 1, 2}},
        {"two apart move down together", {1, 3}, +1, {"/d/a", "/d/c", "/d/b", "/d/e", "/d/d"}, {2, 4}},
        {"the last entry stays at the end", {2, 4}, +1, {"/d/a", "/d/b", "/d/d", "/d/c", "/d/e"}, {3, 4}},
        {"nothing selected moves nothing", {}, -1, start, {}},
    };
    for (const Row& row : rows) {
        for (bool keys : {false, true}) {
            SCOPED_TRACE(std::string(row.why) + (keys ? " (Alt+arrow in the list)" : " (button)"));
            setList(start);
            select(row.selection);
            // The button and the key go through the same table, so the two ways cannot drift apart
            // in what they move or leave selected.
            if (keys)
                pressKey(row.step < 0 ? WXK_UP : WXK_DOWN, wxMOD_ALT);
            else
                click(row.step < 0 ? idMoveUp : idMoveDown);
            EXPECT_EQ(listEntries(), row.after);
            EXPECT_EQ(selected(), row.selectedAfter);
        }
    }
    // Arrows without Alt are the list's own: they move the cursor, not entries.
    setList(start);
    select({2});
    pressKey(WXK_UP, 0);
    EXPECT_EQ(listEntries(), start);
}

TEST_F(FileListTest, DraggingEntriesWithinTheListMovesThemThere)
{
    const Entries start = {"/d/a", "/d/b", "/d/c", "/d/d", "/d/e"};
    struct Row {
        const char* why;
        std::vector<int> selection;
        int from, to;
        Entries after;
    };
    // The side of the target depends on the direction. Dragged down, a lands after c: b, c, a.
    // Dragged up, e lands before b: a, e, b. A selection keeps its inner order: a, b dropped on d
    // gives c, d, a, b, e.
    const Row rows[] = {
        {"one entry dragged down lands below the target", {}, 0, 2, {"/d/b", "/d/c", "/d/a", "/d/d", "/d/e"}},
        {"one entry dragged up lands above the target", {}, 4, 1, {"/d/a", "/d/e", "/d/b", "/d/c", "/d/d"}},
        {"a selection dragged by one of its entries moves whole", {0, 1}, 1, 3,
         {"/d/c", "/d/d", "/d/a", "/d/b", "/d/e"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.why);
        setList(start);
        // With an empty selection the drag moves the entry the button was pressed on; the rows
        // without a selection rely on that.
        select(row.selection);
        drag(row.from, row.to);
        EXPECT_EQ(listEntries(), row.after);
    }

    // A click without moving is no drag.
    setList(start);
    const wxPoint at = pointInRow(1);
    mouse(wxEVT_LEFT_DOWN, at, true);
    mouse(wxEVT_LEFT_UP, at, false);
    flushEvents();
    EXPECT_EQ(listEntries(), start);
}

TEST_F(FileListTest, SortByNameOrdersTheListNaturally)
{
    // Whole paths are compared, so "/r/z.tif" comes before everything in "/s". Letter case is
    // ignored and numbers count by value, which puts Scan_9 between scan_1 and scan_10. The entry
    // that is there twice must survive twice.
    setList({"/s/scan_10.tif", "/s/Scan_9.tif", "/s/scan_1.tif", "/r/z.tif", "/s/scan_10.tif"});
    click(idSort);
    EXPECT_EQ(listEntries(),
              (Entries{"/r/z.tif", "/s/scan_1.tif", "/s/Scan_9.tif", "/s/scan_10.tif", "/s/scan_10.tif"}));
    EXPECT_EQ(pdfName(), "z.pdf");
}

TEST_F(FileListTest, CountUnderTheListAndStartConvertFollowTheList)
{
    wxButton* start = control<wxButton>(idStartConvert);
    auto* count = control<wxStaticText>(idCount);
    EXPECT_EQ(count->GetLabel(), "0 files");
    EXPECT_FALSE(start->IsEnabled()) << "nothing to convert";
    EXPECT_NE(start->GetToolTipText().Find("nothing to convert"), wxNOT_FOUND) << "the tooltip says why";

    for (int i = 1; i <= 12; ++i)
        dialog->AddFile(wxString::Format("/p/page%d.tif", i));
    EXPECT_EQ(count->GetLabel(), "12 files");
    EXPECT_TRUE(start->IsEnabled());
    // The reason shown while the button was disabled must go once it can be used.
    EXPECT_TRUE(start->GetToolTipText().empty());

    click(idDeleteAll);
    EXPECT_EQ(count->GetLabel(), "0 files");
    EXPECT_FALSE(start->IsEnabled());
}

TEST_F(FileListTest, EntryUnderThePointerShowsItsFullPathAsTooltip)
{
    const std::string longPath = "/home/person/Documents/scans/2026/an archive with a long name/"
                                 "and a folder below it/scan_0001 of the long series.tif";
    setList({"/short.tif", longPath});
    // The button is up, so this is mere pointing and starts no drag.
    mouse(wxEVT_MOTION, pointInRow(1), false);
    EXPECT_EQ(list()->GetToolTipText().utf8_string(), longPath);
    mouse(wxEVT_MOTION, pointInRow(0), false);
    EXPECT_EQ(list()->GetToolTipText(), "/short.tif");

    // Once the entry has gone, its tooltip goes too.
    select({0});
    click(idDelete);
    EXPECT_EQ(list()->GetToolTipText().Find("/short.tif"), wxNOT_FOUND) << list()->GetToolTipText().utf8_string();
    mouse(wxEVT_MOTION, pointInRow(0), false);
    EXPECT_EQ(list()->GetToolTipText().utf8_string(), longPath);
}

TEST_F(FileListTest, OutputFolderChooserFoldersAndBoxAreRememberedAcrossStarts)
{
    makeFolder(files.file("out"));
    makeFolder(files.file("scans"));
    makeFolder(files.file("tree"));
    touch(files.file("scans/a.tif"));
    // The output folder is chosen before any file is added. A folder that is set stays, so adding
    // from "scans" and "tree" must not replace "out" as the one remembered.
    answerFolderChooser(wxString::FromUTF8(files.file("out")));
    click(idChooseFolder);
    answerFileChooser(filesPicked(files.file("scans"), {files.file("scans/a.tif")}));
    click(idAddFiles);
    answerFolderChooser(wxString::FromUTF8(files.file("tree")));
    click(idAddFolder);
    wxCheckBox* box = control<wxCheckBox>(idOpenAfter);
    box->SetValue(true);
    // SetValue() ticks the box without raising an event, so the event a person's click would cause
    // is built by hand. The 1 is what a handler reads as "checked".
    wxCommandEvent toggled(wxEVT_CHECKBOX, idOpenAfter);
    toggled.SetEventObject(box);
    toggled.SetInt(1);
    box->ProcessWindowEvent(toggled);

    restartDialog();
    EXPECT_TRUE(listEntries().empty()) << "the list is not kept";
    EXPECT_TRUE(pdfName().empty());
    EXPECT_EQ(outputFolder(), wxString::FromUTF8(files.file("out") + "/"));
    // The box is looked up again, because the pointer from before the restart belongs to the old
    // dialog.
    EXPECT_TRUE(control<wxCheckBox>(idOpenAfter)->IsChecked());

    // The real choosers open in the folders used last.
    setFileChooser(FileChooser());
    setFolderChooser(FolderChooser());
    SeenChooser fileChooser;
    wxTEST_DIALOG(click(idAddFiles), ExpectFileChooser(&fileChooser));
    EXPECT_EQ(fileChooser.path, wxString::FromUTF8(files.file("scans")));
    // GTK's folder chooser reports no folder before it has been answered;
    // the folder it is opened in is the one kept in the store.
    EXPECT_EQ(wxConfigBase::Get()->Read("/Choosers/FolderFolder", ""), wxString::FromUTF8(files.file("tree")));
}

TEST_F(FileListTest, RealFileChooserAnsweredWithOkIsReadWithoutToolkitAssertions)
{
    setFileChooser(FileChooser());
    touch(files.file("page.tif"));
    // GTK's file chooser reports no files for a pick made through the hooks,
    // but reading its answer must not trip one of its assertions; each would
    // fail this test through the assertion handler.
    wxTEST_DIALOG(click(idAddFiles), wxExpectModal<wxFileDialog>(wxString::FromUTF8(files.file("page.tif"))));
    // The loop accepts an empty list as well as the picked file, but no other entry, because GTK
    // may report nothing for a pick made this way.
    for (const std::string& entry : listEntries())
        EXPECT_EQ(entry, files.file("page.tif"));
}
