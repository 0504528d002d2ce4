// The conversion run shared by the command line and the dialog: folder
// scanning, merging the inputs into a private temporary file, converting it
// into the PDF, and cleaning up whatever the run created.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace voralix {

// True for names ending in ".tif" or ".tiff" in any letter case.
bool isTiffName(const std::string& name);
// A person's order of names: case-insensitive (ASCII letters; other bytes
// in code-point order), digit runs compared as numbers ("scan_2" before
// "scan_10"), ties broken by plain byte order.
bool naturalLess(const std::string& a, const std::string& b);
// Every TIFF file that lies inside `folder`: a folder's files before its
// subfolders, both in natural order, depth first. Only regular files are
// listed; symbolic links inside the tree are not followed (a file they lead
// to inside the tree is listed as itself); hidden entries (names starting
// with a full stop) are left out.
struct FolderScan {
    std::vector<std::string> files;
    std::vector<std::string> skippedFolderLinks;  // links to folders, not descended into
    std::vector<std::string> skippedFileLinks;    // links to TIFF files, not listed
};
FolderScan scanFolderTree(const std::string& folder);
std::vector<std::string> scanFolder(const std::string& folder);
// The default PDF name for a list whose first file is `inputPath`: its file
// name without a .tif or .tiff extension (any letter case), plus ".pdf";
// every other full stop stays ("2024.03.15 invoice.tif" gives
// "2024.03.15 invoice.pdf"). An empty file name gives an empty result.
std::string defaultPdfName(const std::string& inputPath);

// What a run reports while it works; returning false asks it to stop at the
// next page. Called on the thread that runs `convert`.
class Progress {
public:
    virtual ~Progress() = default;
    // Before input `index` (1-based) of `count` is merged, and again before
    // each further page of it, while it is checked on its own, and, in a run
    // that goes on past inputs that fail, before each of its pages is
    // checked ahead of the writing.
    virtual bool merging(std::size_t index, std::size_t count, const std::string& input);
    // Before page `page` (1-based) of `pages` is written.
    virtual bool writing(unsigned page, unsigned pages);
    // With a text layer: while the text of page `page` (1-based) of
    // `pages` is recognised, before it is written; called again about every
    // tenth of a second until the page's text is ready.
    virtual bool recognising(unsigned page, unsigned pages);
};

// What the person says about the document; an empty field leaves what the
// TIFF tags give. UTF-8 text.
struct DocumentProperties {
    std::string title, author, subject, keywords, creator;
};

// The document's date, from a text a person or a script writes: a date
// "YYYY-MM-DD", a time "YYYY-MM-DDThh:mm[:ss]" with an optional "Z" (both in
// UTC), or "@SECONDS" since 1970. False when the text is none of these.
bool readDocumentDate(const std::string& text, long long* seconds);

// Which pages of one input go into the PDF, and how each is turned. Pages
// are numbered from 1 in file order, one per TIFF directory, as messages
// name them; the chosen pages keep the file's order.
struct PageChoice {
    std::vector<unsigned> pages;         // chosen pages, ascending; none and no onward: every page
    unsigned onward = 0;                 // when not 0: this page and every later one too
    std::map<unsigned, unsigned> turns;  // page -> degrees clockwise (90, 180 or 270)
    unsigned turnAll = 0;                // degrees clockwise added to every page's turn
    bool allPages() const { return pages.empty() && onward == 0; }
    bool keeps(unsigned page) const;
    unsigned turnOf(unsigned page) const;  // 0, 90, 180 or 270
};

// Reads a page selection as "2,4-6,9-" into `choice` (its pages and
// onward): single pages and ranges, an open range running to the last page,
// joined by commas. False with the reason in `error` for anything else
// (page 0, a range running backwards, stray characters).
bool parsePageSelection(const std::string& text, PageChoice* choice, std::string* error);
// Splits "scan.tif[2,4-6]" into the file and its selection. A name that
// exists as it is is a name, brackets and all; otherwise a trailing
// "[...]" after a name that exists is a selection. False when there is no
// selection to split off (`path` is then `argument`).
bool splitPageSelection(const std::string& argument, std::string* path, std::string* selection);
// Reads a turn given in degrees: 0, 90, 180, 270 or -90 (any multiple of
// 90), as 0, 90, 180 or 270 clockwise.
bool parseTurn(const std::string& text, unsigned* degrees);
// The installed text recognition languages (Tesseract's names, e.g. "eng"),
// sorted.
std::vector<std::string> ocrLanguages();
// Why `languages` (names joined by '+', e.g. "eng+deu") cannot be used for
// a text layer, for a person, naming the missing language and listing the
// installed ones; empty when every one is installed.
std::string ocrLanguageProblem(const std::string& languages);
// Why pages cannot be turned upright by their text (Request::ocrRotate),
// for a person: the orientation detection data is not installed; empty
// when it is.
std::string ocrRotateProblem();

struct Request {
    std::vector<std::string> inputs;  // TIFF files, in page order
    std::string pdfPath;
    bool keepGoing = false;  // leave out inputs that cannot be converted
    unsigned threads = 0;    // 0: the number of cores
    DocumentProperties properties;
    // The creation and modification date of the PDF in seconds since 1970,
    // whatever the TIFF files say. Without it, SOURCE_DATE_EPOCH (when set
    // to such a number) stands in for the current time where the first
    // page's TIFF gives no date, so that a run can be repeated byte for byte.
    bool dateGiven = false;
    long long date = 0;
    // Per input, in the order of `inputs`: its pages and turns. Missing
    // entries (the list may be shorter or empty) take every page unturned.
    std::vector<PageChoice> pageChoices;
    // A text layer recognised in these languages ("eng", "eng+deu");
    // empty: none.
    std::string ocrLanguages;
    // With a text layer: each page whose text reads upright only turned by
    // 90, 180 or 270 degrees is shown so turned (added to its turn of
    // pageChoices), with a note (Outcome::notes); refused when the
    // orientation detection data is not installed.
    bool ocrRotate = false;
    // An archival PDF (PDF/A-2b); refused when the colour profiles it
    // embeds are not installed.
    bool pdfa = false;
    // The page size in points (0 x 0: each page as large as its image) and
    // how the image fits it; the resolution of pages that give none (0:
    // 300 pixels per inch), or of every page with dpiOverride.
    double pageWidth = 0, pageHeight = 0;
    enum class Fit { Into, Fill, Exact, Shrink };
    Fit fit = Fit::Into;
    double dpi = 0;
    bool dpiOverride = false;
};

// A page size as a person writes it: a paper name (A4, Letter, Legal, A3,
// A5, in any letter case) or "WxH" with the unit mm (also without one), in
// or pt ("210x297mm", "8.5x11in"); the sides in points, each from 3 pt to
// 200 in, as a PDF page may have them. False for anything else.
bool readPageSize(const std::string& text, double* width, double* height);
// "into", "fill", "exact" or "shrink" as the fit of the image on its page.
bool readFit(const std::string& word, Request::Fit* fit);

// Why an input, or the run, failed: the kind of problem, the input and the
// page it is about, and what completes it. The words for a person are made
// from it (LeftOut::reason, Outcome::reason).
struct Problem {
    enum class Kind {
        None,
        Unopenable,       // the system refuses to open the file (`error`)
        NotRegularFile,   // a folder, a FIFO, a device...
        NotTiff,          // no TIFF file at all
        PagesUnreadable,  // its list of pages cannot be read (at `page` when not 0)
        Unsupported,      // a page of a kind that is not converted; `detail` says what it has
        Damaged,          // a page's image data cannot be read; `detail`: more plain words, if any
        Memory,           // memory ran out converting the page
        NoPages,          // every image in it is a reduced-resolution copy or a mask
        PageNotInFile,    // a chosen page (`page`) beyond its `pages` pages
        Output,           // the PDF cannot be written (`error`)
        Unknown,          // the libraries gave no reason
    };
    Kind kind = Kind::None;
    std::size_t input = 0;  // index in Request::inputs; not used for Output
    unsigned page = 0;      // 1-based page of the input, 0: the file as a whole
    std::string detail;     // plain words completing the kind, or empty
    unsigned line = 0;      // Damaged: the row the decoder names, 0 when none
    unsigned pages = 0;     // PageNotInFile: the pages the file has
    int error = 0;          // Unopenable, Output: the system's errno, 0 when not known
};

struct LeftOut {
    std::string input;
    std::string reason;  // names the file and page, in words for a person
    Problem problem;
};

struct Outcome {
    enum class Status { Converted, ConvertedWithOmissions, Failed, Cancelled };
    Status status = Status::Failed;
    unsigned pages = 0;               // pages in the written PDF
    // Inputs not in the PDF, in list order. With Failed: every input that
    // cannot be converted (no PDF was written).
    std::vector<LeftOut> leftOut;
    // Why the run failed, for a person: the request's fault, or the reasons
    // of leftOut, one per line. Empty after a complete conversion.
    std::string reason;
    // A failure of the run that is no input's (the PDF cannot be written):
    // kind None when there was none or the inputs are to blame.
    Problem problem;
    // What the run did to pages of a written PDF, for a person, one line
    // each, naming the file and page: the pages turned upright by their
    // text.
    std::vector<std::string> notes;
    // The libraries' own messages, errors and warnings ("warning: ..."),
    // naming the user's files and pages, never the run's temporary files.
    std::vector<std::string> details;
};

// Runs one conversion. The PDF is replaced only by a complete new one; an
// output path that is one of the inputs is refused; inputs that are not
// regular files are refused unopened; every temporary file the run created
// is gone when it returns, whatever happened. Runs in one process take turns
// (the merge and libtiff's message handlers are process-wide).
Outcome convert(const Request& request, Progress* progress = nullptr);

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of a run in
// progress before the process ends with 128 + the signal number; an earlier
// PDF is then left as it was. Once a run has replaced the PDF, a signal no
// longer ends the process: it is held, the run completes and reports its
// success, and the front end ends the process with that status or calls
// releaseHeldSignal. A signal the process was started to ignore stays
// ignored.
void removeTemporariesOnSignals();
// Ends the process now, as it would have, on a signal held since a run
// replaced the PDF; otherwise signals end the process again from now on.
// The next run calls it on its start.
void releaseHeldSignal();

// Replaces every mention of the file `path` in `text` by `shown`, the name a
// person knows it by; "/proc/self/fd/5" is no mention of "/proc/self/fd/57".
void replaceMentions(std::string& text, const std::string& path, const std::string& shown);

// Opens `path` with the desktop's default application; the path reaches the
// opener (xdg-open) as one argument, never through a shell, a relative one
// as "./path". Waits up to two seconds for the opener: false, with the reason
// in `error`, when it could not be started or reported a failure; true when
// it succeeded or is still running.
bool openWithDesktop(const std::string& path, std::string* error);

}  // namespace voralix
