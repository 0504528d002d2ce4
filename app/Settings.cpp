/*
 * Fills a Settings from the toolkit's configuration store and writes single choices back to it.
 * Load starts from the defaults of the struct's initialisers, so without a store it returns just
 * those. Loading and saving meet only in the key constants: no copy is kept here, and a save does
 * not alter a Settings loaded earlier. Numbers are checked for range when they are loaded, not
 * when they are saved.
 */
#include "Settings.h"

#include <wx/config.h>

#include <algorithm>
#include <iterator>

namespace {

// The leading slash makes each key absolute, so the store's current group does not matter.
// Changing a key orphans the value users have already stored under it.
const wxString keyOutputFolder = wxT("/Output/Folder");
const wxString keyOpenAfter = wxT("/Output/OpenAfterConvert");
const wxString keyFilesChooser = wxT("/Choosers/FilesFolder");
const wxString keyFolderChooser = wxT("/Choosers/FolderFolder");
const wxString keyThreads = wxT("/Conversion/Threads");
const wxString keyOcr = wxT("/Conversion/TextLayer");
const wxString keyOcrLanguages = wxT("/Conversion/TextLanguages");
const wxString keyOcrRotate = wxT("/Conversion/TextUpright");
const wxString keyWindowWidth = wxT("/Window/Width");
const wxString keyWindowHeight = wxT("/Window/Height");
const wxString keyArchival = wxT("/Output/Archival");
const wxString keyPaper = wxT("/Page/Paper");
const wxString keyPageWidth = wxT("/Page/Width");
const wxString keyPageHeight = wxT("/Page/Height");
const wxString keyPageUnit = wxT("/Page/Unit");
const wxString keyFit = wxT("/Page/Fit");
const wxString keyDpi = wxT("/Page/Dpi");
const wxString keyDpiForEveryPage = wxT("/Page/DpiForEveryPage");

// Writes one setting (text or a check box's state) and flushes the store.
template <typename Value>
void writeValue(const wxString& key, const Value& value)
{
    wxConfigBase* config = wxConfigBase::Get();
    if (config == nullptr)
        return;
    // Settings that cannot be kept only cost the next start its defaults.
    static_cast<void>(config->Write(key, value));
    config->Flush();
}

// What the store says, where it names a choice the dialog offers; the
// default elsewhere.
PageLayout loadPageLayout(const wxConfigBase& config)
{
    PageLayout page;
    // An unknown or missing name leaves the paper PageLayout starts with. "Custom" is tested apart
    // from the table of papers.
    const wxString paper = config.Read(keyPaper, wxString());
    if (paper == wxT("Custom") || std::find(std::begin(pageLayoutPapers), std::end(pageLayoutPapers), paper) !=
                                      std::end(pageLayoutPapers))
        page.paper = paper;
    page.width = config.Read(keyPageWidth, wxString());
    page.height = config.Read(keyPageHeight, wxString());
    const wxString unit = config.Read(keyPageUnit, page.unit);
    // Only these exact spellings pass; "MM" would leave the default unit.
    if (unit == wxT("mm") || unit == wxT("in") || unit == wxT("pt"))
        page.unit = unit;
    voralix::readFit(std::string(config.Read(keyFit, wxT("into")).utf8_str()), &page.fit);
    const long dpi = config.ReadLong(keyDpi, 300);
    // The range is tested on the long, before the cast: -1 would otherwise turn into a huge
    // unsigned number. Values outside it give 300 and are not clamped, so 70000 becomes 300, not
    // 65535.
    page.dpi = dpi >= 1 && dpi <= 65535 ? static_cast<unsigned>(dpi) : 300;
    page.dpiForEveryPage = config.ReadBool(keyDpiForEveryPage, false);
    return page;
}

}  // namespace

Settings Settings::Load()
{
    Settings settings;
    wxConfigBase* config = wxConfigBase::Get();
    if (config == nullptr)
        return settings;
    settings.outputFolder = config->Read(keyOutputFolder, wxString());
    settings.filesChooserFolder = config->Read(keyFilesChooser, wxString());
    settings.folderChooserFolder = config->Read(keyFolderChooser, wxString());
    settings.openAfterConvert = config->ReadBool(keyOpenAfter, false);
    settings.archival = config->ReadBool(keyArchival, false);
    settings.ocr = config->ReadBool(keyOcr, false);
    // The field's own initial value serves as the default, so the language for a first start is
    // set in the struct alone.
    settings.ocrLanguages = config->Read(keyOcrLanguages, settings.ocrLanguages);
    settings.ocrRotate = config->ReadBool(keyOcrRotate, false);
    settings.page = loadPageLayout(*config);
    // A negative or unreadable count means "one per core".
    const long threads = config->ReadLong(keyThreads, 0);
    // Too large a count also falls back to 0: 5000 gives one thread per core, not 1024.
    settings.threads = threads > 0 && threads <= 1024 ? static_cast<unsigned>(threads) : 0;
    // A size no screen has is not kept.
    const long width = config->ReadLong(keyWindowWidth, 0);
    const long height = config->ReadLong(keyWindowHeight, 0);
    // Width and height are taken together or not at all: 1200 by 0 leaves windowSize at 0, 0.
    if (width > 0 && width <= 32768 && height > 0 && height <= 32768)
        settings.windowSize = wxSize(static_cast<int>(width), static_cast<int>(height));
    return settings;
}

void saveOutputFolder(const wxString& folder)
{
    writeValue(keyOutputFolder, folder);
}

void saveFilesChooserFolder(const wxString& folder)
{
    writeValue(keyFilesChooser, folder);
}

void saveFolderChooserFolder(const wxString& folder)
{
    writeValue(keyFolderChooser, folder);
}

void saveOpenAfterConvert(bool open)
{
    writeValue(keyOpenAfter, open);
}

void saveWindowSize(const wxSize& size)
{
    wxConfigBase* config = wxConfigBase::Get();
    if (config == nullptr)
        return;
    // Both sides go in before the one flush, since Load ignores a width without a valid height.
    // The casts to long match its ReadLong.
    static_cast<void>(config->Write(keyWindowWidth, static_cast<long>(size.x)));
    static_cast<void>(config->Write(keyWindowHeight, static_cast<long>(size.y)));
    config->Flush();
}

void saveOcr(bool ocr)
{
    writeValue(keyOcr, ocr);
}

void saveOcrLanguages(const wxString& languages)
{
    writeValue(keyOcrLanguages, languages);
}

void saveOcrRotate(bool rotate)
{
    writeValue(keyOcrRotate, rotate);
}

void saveArchival(bool archival)
{
    writeValue(keyArchival, archival);
}

void savePageLayout(const PageLayout& page)
{
    wxConfigBase* config = wxConfigBase::Get();
    if (config == nullptr)
        return;
    static_cast<void>(config->Write(keyPaper, page.paper));
    static_cast<void>(config->Write(keyPageWidth, page.width));
    static_cast<void>(config->Write(keyPageHeight, page.height));
    static_cast<void>(config->Write(keyPageUnit, page.unit));
    // The fit is stored as a word, which loadPageLayout turns back with readFit; the two must
    // agree on the words.
    static_cast<void>(config->Write(keyFit, fitWord(page.fit)));
    static_cast<void>(config->Write(keyDpi, static_cast<long>(page.dpi)));
    static_cast<void>(config->Write(keyDpiForEveryPage, page.dpiForEveryPage));
    // One flush covers all seven entries of the layout.
    config->Flush();
}
