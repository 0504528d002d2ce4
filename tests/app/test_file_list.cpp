// "Add Files", "Add Folder", "Delete", "Delete All" and "...": the list, the
// output folder and the default PDF name, with the choosers answered through
// their seam as a person would answer them.
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/listbox.h>
#include <wx/textctrl.h>

#include "gui_test_support.h"
#include "temp_dir.h"

namespace {

FileChoice filesPicked(const wxString& directory, const std::vector<wxString>& names, const wxString& reported)
{
    FileChoice choice;
    choice.ok = true;
    choice.directory = directory;
    for (const wxString& name : names)
        choice.filenames.Add(name);
    choice.filename = reported;
    return choice;
}

void touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

}  // namespace

TEST_F(MainDialogTest, AddFilesAppendsChosenFilesAndFillsEmptyFields)
{
    answerFileChooser(filesPicked("/data/scans", {"b.tif", "a.page1.tiff", "c"}, "a.page1.tiff"));
    click(idAddFiles);
    EXPECT_EQ(listEntries(),
              (std::vector<std::string>{"/data/scans/b.tif", "/data/scans/a.page1.tiff", "/data/scans/c"}));
    EXPECT_EQ(outputFolder(), "/data/scans/");
    EXPECT_EQ(pdfName(), "a.pdf") << "from the chooser's reported name, before its first full stop";

    // A second pick appends (duplicates too) and leaves both fields alone.
    answerFileChooser(filesPicked("/other", {"b.tif"}, "b.tif"));
    click(idAddFiles);
    EXPECT_EQ(listEntries(), (std::vector<std::string>{"/data/scans/b.tif", "/data/scans/a.page1.tiff",
                                                       "/data/scans/c", "/other/b.tif"}));
    EXPECT_EQ(outputFolder(), "/data/scans/");
    EXPECT_EQ(pdfName(), "a.pdf");
}

TEST_F(MainDialogTest, AddFilesJoinsFolderAndNameWithoutLookingAtTheFolder)
{
    // The root folder already ends with the separator: the entry gets it
    // twice, the output folder once.
    answerFileChooser(filesPicked("/", {"x.tif"}, "x.tif"));
    click(idAddFiles);
    EXPECT_EQ(listEntries(), (std::vector<std::string>{"//x.tif"}));
    EXPECT_EQ(outputFolder(), "/");
}

TEST_F(MainDialogTest, TypedPdfNameAndChosenFolderAreNeverOverwrittenByAdding)
{
    control<wxTextCtrl>(idPdfName)->ChangeValue("scan");
    answerFolderChooser("/first");
    click(idChooseFolder);
    answerFileChooser(filesPicked("/second", {"y.tif"}, "y.tif"));
    click(idAddFiles);
    EXPECT_EQ(pdfName(), "scan");
    EXPECT_EQ(outputFolder(), "/first/");
}

TEST_F(MainDialogTest, DefaultPdfNameKeepsThePartBeforeTheFirstFullStop)
{
    struct Row {
        const char* file;
        const char* pdf;
    };
    const Row rows[] = {
        {"scan.tif", "scan.pdf"},
        {"scan.page1.tif", "scan.pdf"},
        {"scan", "scan.pdf"},
        {"archive.2024.06.tiff", "archive.pdf"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        // Through "Add Files" (the chooser's reported name) ...
        control<wxTextCtrl>(idPdfName)->ChangeValue("");
        answerFileChooser(filesPicked("/in", {row.file}, row.file));
        click(idAddFiles);
        EXPECT_EQ(pdfName(), row.pdf) << "Add Files";
        // ... and through AddFile, as the folder scan adds files.
        control<wxTextCtrl>(idPdfName)->ChangeValue("");
        dialog->AddFile(wxString("/in/") + row.file);
        EXPECT_EQ(pdfName(), row.pdf) << "AddFile";
    }
}

TEST_F(MainDialogTest, AddFolderListsTifThenTiffDepthFirstAndEndsLinkLoops)
{
    for (bool withLoop : {false, true}) {
        SCOPED_TRACE(withLoop ? "tree with a link back to its top" : "plain tree");
        vrxtest::TempDir tree;
        touch(tree.file("one.tif"));
        touch(tree.file("two.tiff"));
        touch(tree.file("notes.txt"));
        ASSERT_EQ(mkdir(tree.file("sub").c_str(), 0755), 0);
        touch(tree.file("sub/deep.tif"));
        if (withLoop) {
            ASSERT_EQ(symlink("..", tree.file("sub/loop").c_str()), 0);
        }

        control<wxListBox>(idFileList)->Clear();
        control<wxTextCtrl>(idOutputFolder)->ChangeValue("");
        control<wxTextCtrl>(idPdfName)->ChangeValue("");
        answerFolderChooser(tree.path());
        click(idAddFolder);

        EXPECT_EQ(listEntries(), (std::vector<std::string>{tree.file("one.tif"), tree.file("sub/deep.tif"),
                                                           tree.file("two.tiff")}));
        EXPECT_EQ(outputFolder(), tree.path() + "/");
        EXPECT_EQ(pdfName(), "one.pdf") << "from the first file the scan adds";
    }
}

TEST_F(MainDialogTest, AddFolderScansAFolderReachedTwiceThroughLinksOnce)
{
    vrxtest::TempDir tree;
    ASSERT_EQ(mkdir(tree.file("sub").c_str(), 0755), 0);
    touch(tree.file("sub/deep.tif"));
    ASSERT_EQ(symlink("sub", tree.file("again").c_str()), 0);
    answerFolderChooser(tree.path());
    click(idAddFolder);
    // Which of the two ways comes first is the directory listing's order.
    const std::vector<std::string> entries = listEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_TRUE(entries[0] == tree.file("sub/deep.tif") || entries[0] == tree.file("again/deep.tif")) << entries[0];

    // The next scan starts afresh.
    click(idAddFolder);
    EXPECT_EQ(listEntries().size(), 2u);
}

TEST_F(MainDialogTest, AddFolderSetsAnEmptyOutputFolderEvenWithoutTiffFiles)
{
    vrxtest::TempDir empty;
    answerFolderChooser(empty.path());
    click(idAddFolder);
    EXPECT_TRUE(listEntries().empty());
    EXPECT_EQ(outputFolder(), empty.path() + "/");
    EXPECT_TRUE(pdfName().empty());

    // A set output folder stays when another folder is added.
    vrxtest::TempDir other;
    touch(other.file("p.tif"));
    answerFolderChooser(other.path());
    click(idAddFolder);
    EXPECT_EQ(listEntries(), (std::vector<std::string>{other.file("p.tif")}));
    EXPECT_EQ(outputFolder(), empty.path() + "/");
    EXPECT_EQ(pdfName(), "p.pdf");
}

TEST_F(MainDialogTest, CancelledChoosersChangeNothing)
{
    answerFileChooser(filesPicked("/kept", {"k.tif"}, "k.tif"));
    click(idAddFiles);
    const std::vector<std::string> before = listEntries();

    answerFileChooser(FileChoice{});
    click(idAddFiles);
    answerFolderChooser(FolderChoice{});
    click(idAddFolder);
    click(idChooseFolder);

    EXPECT_EQ(listEntries(), before);
    EXPECT_EQ(outputFolder(), "/kept/");
    EXPECT_EQ(pdfName(), "k.pdf");
}

TEST_F(MainDialogTest, ChooseFolderAlwaysReplacesTheOutputFolder)
{
    answerFileChooser(filesPicked("/from/files", {"a.tif"}, "a.tif"));
    click(idAddFiles);
    answerFolderChooser("/first");
    click(idChooseFolder);
    EXPECT_EQ(outputFolder(), "/first/");
    answerFolderChooser("/second/");
    click(idChooseFolder);
    EXPECT_EQ(outputFolder(), "/second/") << "only the second folder, one separator";
    EXPECT_EQ(listEntries(), (std::vector<std::string>{"/from/files/a.tif"}));
    EXPECT_EQ(pdfName(), "a.pdf");
}

TEST_F(MainDialogTest, DeleteRemovesOnlyTheSelectedEntry)
{
    answerFileChooser(filesPicked("/d", {"a.tif", "b.tif", "c.tif"}, "a.tif"));
    click(idAddFiles);
    wxListBox* list = control<wxListBox>(idFileList);
    ASSERT_NE(list, nullptr);

    list->SetSelection(wxNOT_FOUND);
    click(idDelete);
    EXPECT_EQ(listEntries(), (std::vector<std::string>{"/d/a.tif", "/d/b.tif", "/d/c.tif"}))
        << "nothing selected: nothing deleted";

    list->SetSelection(1);
    click(idDelete);
    EXPECT_EQ(listEntries(), (std::vector<std::string>{"/d/a.tif", "/d/c.tif"}));
    EXPECT_EQ(outputFolder(), "/d/");
    EXPECT_EQ(pdfName(), "a.pdf");
}

TEST_F(MainDialogTest, DeleteAllEmptiesTheListAndKeepsBothFields)
{
    answerFileChooser(filesPicked("/d", {"a.tif", "b.tif"}, "a.tif"));
    click(idAddFiles);
    click(idDeleteAll);
    EXPECT_TRUE(listEntries().empty());
    EXPECT_EQ(outputFolder(), "/d/");
    EXPECT_EQ(pdfName(), "a.pdf");
    click(idDeleteAll);
    EXPECT_TRUE(listEntries().empty());
}

TEST_F(MainDialogTest, RealFileChooserAnsweredWithOkIsReadWithoutToolkitAssertions)
{
    setFileChooser(FileChooser());
    vrxtest::TempDir folder;
    touch(folder.file("page.tif"));

    // GTK's file chooser reports no files for a pick made through the hooks,
    // but reading its answer must not trip one of its assertions (GetFilename
    // asserts with multiple selection); each would fail this test through the
    // assertion handler.
    wxTEST_DIALOG(click(idAddFiles), wxExpectModal<wxFileDialog>(wxString::FromUTF8(folder.file("page.tif"))));
    for (const std::string& entry : listEntries())
        EXPECT_EQ(entry.rfind(outputFolder().utf8_string(), 0), 0u) << entry;
}
