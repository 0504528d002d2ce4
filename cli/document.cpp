/*
 * Converts one document: the given inputs become a list of files with a page choice for each, the
 * path of the PDF is settled, voralix::convert does the work, and its outcome is turned into an
 * exit status, a status word, a message and notes. A bad page selection, inputs without content,
 * standard output that is itself an input, or a PDF to be skipped can end the run before the
 * conversion starts. Nothing is printed here; the caller gets the texts in the DocumentResult and
 * decides what to show, as the batch's child processes do.
 */
#include "document.h"

#include "messages.h"

#include <chrono>

#include <sys/stat.h>

namespace voralixcli {

namespace {

bool isFolder(const std::string& path)
{
    struct stat st{};
    // stat() follows links, so a link to a folder counts as a folder. A path that cannot be
    // examined does not, and is then handled as a file.
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path)
{
    struct stat st{};
    // lstat() looks at the link itself, so even a link that points nowhere counts as existing.
    return ::lstat(path.c_str(), &st) == 0;
}

std::string folderOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    // The slash stays, so that a file name can be appended directly: "in/a.tif" gives "in/" and
    // "/a.tif" gives "/".
    return path.substr(0, slash + 1);
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        // Empty lines are dropped: "a\n\nb" gives "a" from 0, nothing from 2 and "b" from 3.
        if (end > start)
            out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

// The progress of a run, with the copy of standard input named as such.
class NamedProgress : public voralix::Progress {
public:
    // Neither argument is copied, so both must outlive this object. `shown` may be null only as
    // long as no method is called.
    NamedProgress(voralix::Progress* shown, const StandardStreamFiles& streams) : shown_(shown), streams_(streams) {}
    bool merging(std::size_t index, std::size_t count, const std::string& input) override
    {
        return shown_->merging(index, count, input == streams_.input ? tr("standard input") : input);
    }
    bool writing(unsigned page, unsigned pages) override { return shown_->writing(page, pages); }
    bool recognising(unsigned page, unsigned pages) override { return shown_->recognising(page, pages); }

private:
    voralix::Progress* shown_;
    const StandardStreamFiles& streams_;
};

// True, with the reason in `why`, when standard output (`fd`) is a file
// among `inputs`: the PDF would be written into it (`>>`), or the shell has
// emptied it already (`>`).
bool intoAnInput(int fd, const std::vector<std::string>& inputs, std::string* why)
{
    struct stat out{};
    // Only a regular file is compared; a pipe, a terminal or a negative descriptor ends the check
    // here.
    if (fd < 0 || ::fstat(fd, &out) != 0 || !S_ISREG(out.st_mode))
        return false;
    for (const std::string& input : inputs) {
        struct stat in{};
        // Device and inode together identify a file, so an input reached by another path or
        // through a link is recognised too.
        if (::stat(input.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
            *why = fill(tr("standard output is the input {1}: the PDF would be written into it"), {input});
            return true;
        }
    }
    return false;
}

}  // namespace

std::string defaultOutput(const std::string& firstInput, const std::string& firstFile)
{
    // `firstInput` is the input as given and may still carry its page selection; that does no
    // harm, as "in/a.tif[2]" is cut back to "in/". A bare file name gives an empty folder, hence a
    // PDF in the current directory.
    std::string folder = isFolder(firstInput) ? firstInput : folderOf(firstInput);
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder + voralix::defaultPdfName(firstFile);
}

DocumentResult convertDocument(const std::vector<std::string>& inputs, const std::string& output,
                               const RunSettings& settings, voralix::Progress* progress,
                               const StandardStreamFiles& streams)
{
    const auto start = std::chrono::steady_clock::now();
    DocumentResult r;
    // Every return goes through here, so that the time is taken and the paths standing in for the
    // standard streams are replaced in all texts. Texts must be in `r` before the call.
    const auto finish = [&]() -> DocumentResult& {
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        voralix::replaceMentions(r.message, streams.input, tr("standard input"));
        voralix::replaceMentions(r.message, streams.output, tr("standard output"));
        for (std::string& text : r.notes) {
            voralix::replaceMentions(text, streams.input, tr("standard input"));
            voralix::replaceMentions(text, streams.output, tr("standard output"));
        }
        return r;
    };

    // Folders become their TIFF files; a folder without any is an input
    // that cannot be converted, left out only with --keep-going (as is an
    // empty standard input).
    voralix::Request request;
    std::vector<voralix::LeftOut> emptyFolders;
    const DocumentOptions& chosen = settings.document;
    for (const std::string& given : inputs) {
        // "scan.tif[2,4-6]": the file and the pages to take of it; "-" and
        // "-[2,4-6]" for standard input.
        std::string input, selection;
        voralix::PageChoice choice = chosen.pagesGiven ? chosen.pages : voralix::PageChoice();
        const bool standardInput = isStandardInput(given, &selection);
        if (standardInput && streams.input.empty()) {
            r.message = tr("standard input (-) cannot be an input here");
            r.notes.push_back(r.message);
            r.exitStatus = exitUsage;
            r.pdf = output;
            r.status = "failed";
            return finish();
        }
        if (standardInput)
            input = streams.input;
        // For standard input the selection was already split off above. For other inputs this call
        // also has to fill `input`, which the code below uses whether or not a selection was
        // found.
        if (standardInput ? !selection.empty() : voralix::splitPageSelection(given, &input, &selection)) {
            std::string error;
            if (isFolder(input) || !voralix::parsePageSelection(selection, &choice, &error)) {
                r.message = given + ": " + (isFolder(input) ? tr("pages can be chosen of a file, not of a folder") : error);
                r.notes.push_back(r.message);
                r.exitStatus = exitUsage;
                r.pdf = output;
                r.status = "failed";
                return finish();
            }
        }
        // Set after the selection is parsed, so the rotation applies whichever way the choice was
        // filled.
        choice.turnAll = chosen.rotate;
        if (standardInput && streams.inputEmpty) {
            emptyFolders.push_back({input, tr("standard input is empty: no TIFF came through it"), voralix::Problem()});
            continue;
        }
        if (!isFolder(input)) {
            request.inputs.push_back(input);
            request.pageChoices.push_back(choice);
            continue;
        }
        const std::vector<std::string> files = voralix::scanFolder(input);
        if (files.empty())
            emptyFolders.push_back({input, fill(tr("{1} holds no .tif or .tiff file"), {input}), voralix::Problem()});
        request.inputs.insert(request.inputs.end(), files.begin(), files.end());
        // `inputs` and `pageChoices` run in parallel: a folder with three files adds three paths
        // and three copies of the same choice.
        request.pageChoices.insert(request.pageChoices.end(), files.size(), choice);
    }
    // Even with keepGoing something must be left to convert. Past this point `request.inputs` has
    // a first element as long as `inputs` was not empty, which the default output name relies on.
    if (!emptyFolders.empty() && (!settings.keepGoing || request.inputs.empty())) {
        r.message = emptyFolders.front().reason;
        for (const voralix::LeftOut& l : emptyFolders)
            r.notes.push_back(l.reason);
        r.pdf = output;
        r.status = "failed";
        return finish();
    }

    if (output == "-")
        r.pdf = streams.output;
    else
        r.pdf = output.empty() ? defaultOutput(inputs.front(), request.inputs.front()) : output;
    if (output == "-" && intoAnInput(streams.outputDescriptor, request.inputs, &r.message)) {
        r.notes.push_back(r.message);
        r.status = "failed";
        return finish();
    }
    // A skipped document counts as success, and neither its PDF nor its inputs are opened here.
    if (settings.skipExisting && exists(r.pdf)) {
        r.exitStatus = exitConverted;
        r.status = "skipped";
        r.message = fill(tr("{1} exists already; left as it is"), {r.pdf});
        r.notes.push_back(r.message);
        return finish();
    }

    request.pdfPath = r.pdf;
    request.keepGoing = settings.keepGoing;
    request.threads = settings.threads;
    request.properties = settings.document.properties;
    request.dateGiven = settings.document.dateGiven;
    request.date = settings.document.date;
    request.ocrLanguages = settings.ocrLanguages;
    request.ocrRotate = settings.ocrRotate;
    request.pdfa = settings.document.pdfa;
    request.pageWidth = settings.document.pageWidth;
    request.pageHeight = settings.document.pageHeight;
    request.fit = settings.document.fit;
    request.dpi = settings.document.dpi;
    request.dpiOverride = settings.document.dpiOverride;
    NamedProgress named(progress, streams);
    voralix::Outcome outcome = voralix::convert(request, progress != nullptr ? &named : nullptr);
    // voralix::convert never saw these inputs, so they are added here, in front; the summary below
    // therefore names the first of them as its reason.
    outcome.leftOut.insert(outcome.leftOut.begin(), emptyFolders.begin(), emptyFolders.end());
    // Only a full success is lowered; a failed or cancelled run keeps its status.
    if (outcome.status == voralix::Outcome::Status::Converted && !emptyFolders.empty())
        outcome.status = voralix::Outcome::Status::ConvertedWithOmissions;

    r.pages = outcome.pages;
    if (outcome.status == voralix::Outcome::Status::ConvertedWithOmissions)
        for (const voralix::LeftOut& l : outcome.leftOut)
            r.notes.push_back(fill(tr("left out {1}"), {l.reason}));
    switch (outcome.status) {
    case voralix::Outcome::Status::Converted:
        r.exitStatus = exitConverted;
        r.status = "converted";
        r.message = fill(trn("wrote {1}, {2} page", "wrote {1}, {2} pages", r.pages), {r.pdf, std::to_string(r.pages)});
        break;
    case voralix::Outcome::Status::ConvertedWithOmissions:
        r.exitStatus = exitIncomplete;
        r.status = "incomplete";
        // With 3 pages and one input left out: "wrote out.pdf, 3 pages, without 1 input: " and the
        // reason. This status needs at least one entry in `leftOut`.
        r.message = fill(trn("wrote {1}, {2} page", "wrote {1}, {2} pages", r.pages), {r.pdf, std::to_string(r.pages)}) +
                    fill(trn(", without {1} input: {2}", ", without {1} inputs: {2}", outcome.leftOut.size()),
                         {std::to_string(outcome.leftOut.size()), outcome.leftOut.front().reason});
        break;
    case voralix::Outcome::Status::Failed:
    case voralix::Outcome::Status::Cancelled:
        r.exitStatus = exitFailed;
        r.status = "failed";
        r.message = outcome.reason.empty() ? fill(tr("{1} not written"), {r.pdf}) : outcome.reason;
        // The message keeps the reason whole, while each of its lines becomes a note of its own;
        // an empty reason adds no note.
        for (const std::string& line : lines(outcome.reason))
            r.notes.push_back(line);
        break;
    }
    // Quiet holds back only the conversion's own notes; omissions and failure reasons were added
    // above regardless.
    if (!settings.quiet)
        r.notes.insert(r.notes.end(), outcome.notes.begin(), outcome.notes.end());
    if (settings.verbose)
        for (const std::string& d : outcome.details)
            r.notes.push_back(d);
    return finish();
}

}  // namespace voralixcli
