// One conversion run: checks the request, merges the inputs into a private
// temporary TIFF, converts it into the PDF and removes what it created.
//
// Every file the run writes lives in its own hidden, locked folder beside the
// PDF (see run_folder.h): the merged TIFF, nameless where the file system
// allows it, and the engine's PDF, which replaces the target by one rename
// only once it is complete. Nothing outside that folder is created, truncated
// or removed, so no input, link or folder of the user's can be hit.
//
// A page that cannot be converted is found where it costs nothing when all is
// well: the merge reports inputs it cannot copy. Stopping at the first
// failure, the engine converts the merged file as it is, and only when it
// refuses it is each input checked on its own, to name every input that
// fails. Going on, the inputs are merged once and the engine converts once:
// it checks every page first and leaves out, with the pages it refuses,
// every page of the inputs they came from and of inputs the merge could not
// copy whole.
#include <fcntl.h>

#include "voralix_translation.h"
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>

#include "archival_profiles.h"
#include "document_date.h"
#include "library_messages.h"
#include "nameless_file.h"
#include "pdfengine.h"
#include "plain_words.h"
#include "replacement.h"
#include "run_folder.h"
#include "tiffmerge.h"
#include "voralix_pipeline.h"

namespace voralix {

namespace {

// The first page a choice names that a file of `pages` pages lacks; 0 when
// it has them all.
unsigned firstPageBeyond(const PageChoice& choice, unsigned pages)
{
    if (choice.allPages())
        return 0;
    for (unsigned page : choice.pages)
        if (page > pages)
            return page;
    return choice.onward > pages ? choice.onward : 0;
}

// The merge keeps process-wide state and libtiff's handlers are global:
// runs in one process take turns.
std::mutex runMutex;

struct Input {
    std::string path;
    bool failed = false;
    bool checked = false;  // passed the engine's check on its own
    Problem problem;
    std::string reason;  // made from the problem
};

// Where a directory of the merged file came from.
struct Origin {
    std::size_t input;
    unsigned page;  // 1-based within the input
    bool isPage;    // false: a reduced-resolution copy or a mask
    unsigned turn;  // degrees clockwise the person turned it
};

// A problem the engine reported with its kind, as it came.
struct EngineProblem {
    int kind;
    long directory;
    int error;
    std::string reason;
    std::string libraryText;
};

bool isPageProblem(int kind)
{
    return kind == VRX_PROBLEM_PAGE || kind == VRX_PROBLEM_MEMORY || kind == VRX_PROBLEM_DAMAGED ||
           kind == VRX_PROBLEM_UNSUPPORTED || kind == VRX_PROBLEM_DIRECTORY;
}

// Why a file that libtiff cannot open is refused: the system's reason when
// it cannot be read at all, else what its first bytes are. A TIFF header
// whose list of pages cannot be read is a damaged TIFF, anything else is no
// TIFF.
Problem openFailure(const std::string& path)
{
    Problem problem;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem.kind = Problem::Kind::Unopenable;
        problem.error = errno;
        return problem;
    }
    unsigned char head[4] = {};
    const ssize_t got = read(fd, head, sizeof head);
    close(fd);
    const bool little = head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0;
    const bool big = head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43);
    problem.kind = got == 4 && (little || big) ? Problem::Kind::PagesUnreadable : Problem::Kind::NotTiff;
    return problem;
}

// The problem the merge kept about directory `page` - 1 of an input.
Problem fromMerge(const merge_problem& kept, unsigned page)
{
    Problem problem;
    problem.page = kept.directory >= 0 ? static_cast<unsigned>(kept.directory) + 1 : page;
    switch (kept.kind) {
    case MERGE_PROBLEM_DIRECTORY: problem.kind = Problem::Kind::PagesUnreadable; break;
    case MERGE_PROBLEM_UNSUPPORTED:
        problem.kind = Problem::Kind::Unsupported;
        problem.detail = kept.reason;
        break;
    case MERGE_PROBLEM_DAMAGED:
        problem.kind = Problem::Kind::Damaged;
        problem.line = lineNamedIn(kept.library_text);
        break;
    case MERGE_PROBLEM_MEMORY: problem.kind = Problem::Kind::Memory; break;
    default: problem.kind = Problem::Kind::Unknown; break;
    }
    return problem;
}

// The problem the engine reported about page `page` of an input.
Problem fromEngine(const EngineProblem& reported, unsigned page)
{
    Problem problem;
    problem.page = page;
    switch (reported.kind) {
    case VRX_PROBLEM_DIRECTORY: problem.kind = Problem::Kind::PagesUnreadable; break;
    case VRX_PROBLEM_UNSUPPORTED:
        problem.kind = Problem::Kind::Unsupported;
        problem.detail = reported.reason;
        break;
    case VRX_PROBLEM_DAMAGED:
        problem.kind = Problem::Kind::Damaged;
        problem.detail = reported.reason;
        problem.line = lineNamedIn(reported.libraryText);
        break;
    case VRX_PROBLEM_MEMORY: problem.kind = Problem::Kind::Memory; break;
    case VRX_PROBLEM_NO_PAGES:
        problem.kind = Problem::Kind::NoPages;
        problem.page = 0;
        break;
    default: problem.kind = Problem::Kind::Unknown; break;
    }
    return problem;
}

// The merged TIFF: a nameless file in the run's folder when the file system
// and /proc allow it, else a named one there.
class MergedFile {
public:
    ~MergedFile() { discard(); }

    bool create(const RunFolder& folder, std::string* error)
    {
        discard();
        fd_ = openNamelessFile(folder.descriptor());
        if (fd_ >= 0) {
            path_ = "/proc/self/fd/" + std::to_string(fd_);
            const int probe = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (probe >= 0) {
                close(probe);
                return true;
            }
            close(fd_);
        }
        named_ = folder.file(runMergedName);
        fd_ = openat(folder.descriptor(), runMergedName, O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            if (error != nullptr)
                *error = std::strerror(errno);
            named_.clear();
            return false;
        }
        path_ = named_;
        return true;
    }

    // A descriptor for the merge, which closes it; this one stays open so
    // that a nameless file lives on for the engine.
    int handOver() const { return fcntl(fd_, F_DUPFD_CLOEXEC, 0); }
    const std::string& path() const { return path_; }

    void discard()
    {
        if (fd_ >= 0)
            close(fd_);
        fd_ = -1;
        if (!named_.empty())
            unlink(named_.c_str());
        named_.clear();
        path_.clear();
    }

private:
    int fd_ = -1;
    std::string path_;
    std::string named_;
};

class Run {
public:
    Run(const Request& request, Progress* progress) : request_(request), progress_(progress)
    {
        for (const std::string& path : request.inputs) {
            Input input;
            input.path = path;
            inputs_.push_back(input);
        }
    }

    Outcome execute();

private:
    enum class Merge { Done, Cancelled, Broken, OutputFailed };

    bool checkRequest(Outcome& outcome);
    void refuseIrregularInputs();
    Merge mergeIncluded();
    int convertMerged();
    bool checkIncluded();
    bool leaveOutProblemPage(const std::vector<EngineProblem>& problems);
    bool leaveOutLastOrigin();
    void leaveOutInputsWithoutPages();
    bool anyPage() const;
    const EngineProblem* firstProblem(int kind) const;
    std::vector<EngineProblem> takeProblems();
    Outcome failOutput(int error);
    void fail(Input& input, Problem problem);
    bool anyFailed() const;
    Outcome finish(Outcome::Status status, const std::string& reason);
    void nameForAPerson(LibraryMessage& message) const;

    static int observeMerge(void* context, unsigned directory);
    static int filterMerge(void* context, unsigned directory);
    static int mergedTurn(void* context, unsigned directory);
    const PageChoice& choiceOf(std::size_t input) const;
    static void noteProblem(void* context, const vrx_problem* problem);
    static int reportPage(void* context, unsigned page, unsigned pages);
    static int reportRecognising(void* context, unsigned page, unsigned pages);
    static void noteTurned(void* context, unsigned directory, int degrees);
    static int reportCheckedPage(void* context, unsigned page, unsigned pages);
    static int reportCheckedDirectory(void* context, unsigned directory);
    static void leaveOutRefused(void* context, unsigned directory);
    static int leavesOut(void* context, unsigned directory);
    static int mergedOrigin(void* context, unsigned directory, const char** file, unsigned* page);
    static int inputOrigin(void* context, unsigned directory, const char** file, unsigned* page);

    const Request& request_;
    Progress* progress_;
    std::vector<Input> inputs_;
    std::string folder_;   // where the PDF goes
    std::string pdfName_;  // its name in that folder
    LibraryMessages* messages_ = nullptr;
    RunFolder runFolder_;
    MergedFile merged_;
    std::vector<Origin> origins_;
    std::atomic<long> lastOrigin_{-1};  // the merged directory the engine last named
    std::atomic<long> mergingPage_{-1};  // the page of inputs_[current_] being merged
    std::atomic<bool> cancelled_{false};
    unsigned pages_ = 0;
    std::size_t current_ = 0;  // the input being merged or checked
    unsigned directoriesSeen_ = 0;  // of inputs_[current_], while it is merged
    std::string mergeError_;
    ArchivalProfiles profiles_;
    int outputError_ = 0;  // why the merged file could not be written
    // What the engine reported in its last call, by kind.
    mutable std::mutex problemsMutex_;
    std::vector<EngineProblem> problems_;
    // The run's own failure, no input's.
    Problem runProblem_;
    // The pages the conversion turned upright by their text, in words.
    std::vector<std::string> turnedNotes_;
};

Outcome Run::execute()
{
    Outcome outcome;
    if (!checkRequest(outcome))
        return outcome;
    if (request_.pdfa && !loadArchivalProfiles(&profiles_, &outcome.reason))
        return outcome;

    LibraryMessages messages;
    // The run lives only inside this call, so the pointer never outlives it.
    // cppcheck-suppress danglingLifetime
    messages_ = &messages;
    messages.setRewrite([this](LibraryMessage& message) { nameForAPerson(message); });
    removeStaleRunFolders(folder_);
    std::string error;
    if (!runFolder_.create(folder_, pdfName_, &error))
        return finish(Outcome::Status::Failed, fill(tr("the PDF cannot be written in the folder {1}: {2}"), {folder_, error}));
    refuseIrregularInputs();

    const Merge merge = mergeIncluded();
    if (merge == Merge::Cancelled)
        return finish(Outcome::Status::Cancelled, tr("the conversion was cancelled"));
    if (merge == Merge::Broken)
        return finish(Outcome::Status::Failed, fill(tr("the merged file cannot be created: {1}"), {mergeError_}));
    if (merge == Merge::OutputFailed)
        return failOutput(outputError_);
    leaveOutInputsWithoutPages();
    if (anyFailed() && !request_.keepGoing) {
        // Every input that fails is named, not only the first.
        checkIncluded();
        if (cancelled_)
            return finish(Outcome::Status::Cancelled, tr("the conversion was cancelled"));
        return finish(Outcome::Status::Failed, std::string());
    }

    // Going on, a page that fails only while it is written (memory ran out)
    // leaves out its input and the others are converted again: each round
    // leaves out at least one more input, so the rounds end.
    for (std::size_t round = 0; round <= inputs_.size(); ++round) {
        if (!anyPage())
            return finish(Outcome::Status::Failed, anyFailed() ? std::string() : tr("the files hold no pages"));

        const int result = convertMerged();
        if (result == 2 || cancelled_)
            return finish(Outcome::Status::Cancelled, tr("the conversion was cancelled"));
        if (result == 0) {
            if (!replaceTarget([&] { return runFolder_.moveOut(runPdfName, folder_, pdfName_); }))
                return failOutput(errno);
            return finish(anyFailed() ? Outcome::Status::ConvertedWithOmissions : Outcome::Status::Converted,
                          std::string());
        }
        // A PDF that cannot be written is no input's fault: the whole run
        // fails and the earlier PDF stays.
        if (const EngineProblem* output = firstProblem(VRX_PROBLEM_OUTPUT))
            return failOutput(output->error);
        // Every page refused: no PDF, every input named.
        if (request_.keepGoing && !anyPage())
            return finish(Outcome::Status::Failed, std::string());

        // The engine refused the merged file: find the inputs it cannot take.
        // Going on, the page the engine named is all it takes; stopping,
        // every input that fails is named, so each is checked on its own.
        const std::vector<EngineProblem> problems = takeProblems();
        const bool found = request_.keepGoing
                               ? leaveOutProblemPage(problems) || checkIncluded() || leaveOutLastOrigin()
                               : checkIncluded() || leaveOutProblemPage(problems) || leaveOutLastOrigin();
        if (cancelled_)
            return finish(Outcome::Status::Cancelled, tr("the conversion was cancelled"));
        if (!found) {
            // No input is to blame: the merged file as a whole failed.
            runProblem_.kind = Problem::Kind::Unknown;
            for (const EngineProblem& problem : problems) {
                if (problem.kind == VRX_PROBLEM_MEMORY) {
                    runProblem_.kind = Problem::Kind::Memory;
                    break;
                }
            }
            return finish(Outcome::Status::Failed, describeProblem(runProblem_, request_.pdfPath));
        }
        if (!request_.keepGoing)
            return finish(Outcome::Status::Failed, std::string());
    }
    return finish(Outcome::Status::Failed, tr("the files cannot be converted"));
}

// Refusals that need no file opened. The output must not be one of the
// inputs: the finished PDF would replace it.
bool Run::checkRequest(Outcome& outcome)
{
    outcome.status = Outcome::Status::Failed;
    if (request_.inputs.empty()) {
        outcome.reason = tr("the list of files to convert is empty");
        return false;
    }
    if (!request_.ocrLanguages.empty()) {
        outcome.reason = ocrLanguageProblem(request_.ocrLanguages);
        if (outcome.reason.empty() && request_.ocrRotate)
            outcome.reason = ocrRotateProblem();
        if (!outcome.reason.empty())
            return false;
    }
    const std::string& pdf = request_.pdfPath;
    const std::size_t slash = pdf.find_last_of('/');
    folder_ = slash == std::string::npos ? std::string(".") : pdf.substr(0, slash + 1);
    pdfName_ = slash == std::string::npos ? pdf : pdf.substr(slash + 1);
    if (pdfName_.empty() || pdfName_ == "." || pdfName_ == "..") {
        outcome.reason = pdf.empty() ? tr("no name was given for the PDF") : fill(tr("{1} is a folder, not a PDF file name"), {pdf});
        return false;
    }
    struct stat target;
    if (stat(pdf.c_str(), &target) != 0)
        return true;  // nothing there yet, nothing to overwrite
    if (S_ISDIR(target.st_mode)) {
        outcome.reason = fill(tr("{1} is a folder, not a PDF file name"), {pdf});
        return false;
    }
    for (const std::string& input : request_.inputs) {
        struct stat status;
        if (stat(input.c_str(), &status) == 0 && status.st_dev == target.st_dev && status.st_ino == target.st_ino) {
            outcome.reason = fill(tr("the output would overwrite input {1}"), {input});
            return false;
        }
    }
    return true;
}

// FIFOs, sockets, devices and folders are refused before anything opens
// them: opening a FIFO would wait for a writer for ever.
// A regular file is then opened once without waiting, to tell a file that
// cannot be read from one that is not a TIFF.
void Run::refuseIrregularInputs()
{
    for (Input& input : inputs_) {
        Problem unopenable;
        unopenable.kind = Problem::Kind::Unopenable;
        Problem irregular;
        irregular.kind = Problem::Kind::NotRegularFile;
        struct stat status;
        if (stat(input.path.c_str(), &status) != 0) {
            unopenable.error = errno;
            fail(input, unopenable);
            continue;
        }
        if (!S_ISREG(status.st_mode)) {
            fail(input, irregular);
            continue;
        }
        const int fd = open(input.path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) {
            unopenable.error = errno;
            fail(input, unopenable);
            continue;
        }
        if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
            fail(input, irregular);
        close(fd);
    }
}

Run::Merge Run::mergeIncluded()
{
    origins_.clear();
    if (!merged_.create(runFolder_, &mergeError_))
        return Merge::Broken;
    if (open_tiff_fd(merged_.handOver()) != 0) {
        mergeError_ = tr("the merge cannot write it");
        return Merge::Broken;
    }
    set_merge_observer(observeMerge, this);
    Merge result = Merge::Done;
    for (current_ = 0; current_ < inputs_.size(); ++current_) {
        Input& input = inputs_[current_];
        if (input.failed)
            continue;
        if (progress_ != nullptr && !progress_->merging(current_ + 1, inputs_.size(), input.path)) {
            result = Merge::Cancelled;
            break;
        }
        const unsigned before = merged_directory_count();
        // Pages the person left out are not merged at all.
        const PageChoice& choice = choiceOf(current_);
        directoriesSeen_ = 0;
        set_merge_filter(choice.allPages() ? nullptr : filterMerge, this);
        const int added = add_tiff(input.path.c_str());
        set_merge_filter(nullptr, nullptr);
        mergingPage_ = -1;
        const unsigned after = merged_directory_count();
        if (added == 2 || cancelled_) {
            result = Merge::Cancelled;
            break;
        }
        if (added == -4) {
            result = Merge::OutputFailed;
            break;
        }
        // Directories of an input that then fails stay in the merged file:
        // the conversion leaves them out with the input.
        for (unsigned d = before; d < after; ++d) {
            const unsigned page = static_cast<unsigned>(merged_source_directory(d) + 1);
            origins_.push_back(Origin{current_, page, merged_directory_is_page(d) != 0, choice.turnOf(page)});
        }
        if (added == -3) {
            fail(input, openFailure(input.path));
            continue;
        }
        if (added != 0) {
            // The page that failed is the first one the merge did not copy.
            std::set<int> copied;
            for (unsigned d = before; d < after; ++d)
                copied.insert(merged_source_directory(d));
            unsigned page = 0;
            if (added == 1) {
                while (copied.count(static_cast<int>(page)) != 0)
                    ++page;
                ++page;
            }
            fail(input, fromMerge(*merge_last_problem(), page));
            continue;
        }
        // A page chosen that the file does not have is a mistake in the
        // choice, not a page to drop silently.
        const unsigned beyond = firstPageBeyond(choice, directoriesSeen_);
        if (beyond != 0) {
            Problem missing;
            missing.kind = Problem::Kind::PageNotInFile;
            missing.page = beyond;
            missing.pages = directoriesSeen_;
            fail(input, missing);
        }
    }
    set_merge_observer(nullptr, nullptr);
    close_tiff();
    outputError_ = merged_write_error();
    if (outputError_ != 0 && result != Merge::Cancelled)
        return Merge::OutputFailed;
    return result;
}

int Run::convertMerged()
{
    vrx_options options = {};
    options.on_page = reportPage;
    options.page_origin = mergedOrigin;
    options.page_rotation = mergedTurn;
    options.context = this;
    options.threads = request_.threads;
    options.on_problem = noteProblem;
    const DocumentProperties& p = request_.properties;
    options.title = p.title.c_str();
    options.author = p.author.c_str();
    options.subject = p.subject.c_str();
    options.keywords = p.keywords.c_str();
    options.creator = p.creator.c_str();
    if (request_.dateGiven) {
        options.date_use = 2;
        options.date = request_.date;
    } else if (sourceDateEpoch(&options.date)) {
        options.date_use = 1;
    }
    if (!request_.ocrLanguages.empty()) {
        options.ocr_languages = request_.ocrLanguages.c_str();
        options.on_recognise = reportRecognising;
        options.ocr_rotate = request_.ocrRotate ? 1 : 0;
        options.on_turned = noteTurned;
    }
    options.page_width = request_.pageWidth;
    options.page_height = request_.pageHeight;
    static const int fits[] = {VRX_FIT_INTO, VRX_FIT_FILL, VRX_FIT_EXACT, VRX_FIT_SHRINK};
    options.page_fit = fits[static_cast<int>(request_.fit)];
    options.dpi = request_.dpi;
    options.dpi_override = request_.dpiOverride ? 1 : 0;
    if (request_.pdfa) {
        options.pdfa = 1;
        options.srgb_profile = profiles_.srgb.data();
        options.srgb_profile_size = profiles_.srgb.size();
        options.cmyk_profile = profiles_.cmyk.data();
        options.cmyk_profile_size = profiles_.cmyk.size();
    }
    if (request_.keepGoing) {
        options.leave_out_refused = 1;
        options.on_check = reportCheckedDirectory;
        options.on_refused = leaveOutRefused;
        options.leave_out = leavesOut;
    }
    lastOrigin_ = -1;
    {
        std::lock_guard<std::mutex> lock(problemsMutex_);
        problems_.clear();
    }
    turnedNotes_.clear();
    return _tiff_pdf_with(runFolder_.file(runPdfName).c_str(), merged_.path().c_str(), &options);
}

// Checks each included input on its own; true when one more failed.
bool Run::checkIncluded()
{
    bool found = false;
    for (current_ = 0; current_ < inputs_.size() && !cancelled_; ++current_) {
        Input& input = inputs_[current_];
        if (input.failed || input.checked)
            continue;
        vrx_options options = {};
        options.on_page = reportCheckedPage;
        options.page_origin = inputOrigin;
        options.context = this;
        options.threads = request_.threads;
        options.on_problem = noteProblem;
        {
            std::lock_guard<std::mutex> lock(problemsMutex_);
            problems_.clear();
        }
        const int result = vrx_check_tiff(input.path.c_str(), &options);
        if (result == 2 || cancelled_)
            return found;
        if (result != 0) {
            // The first problem the check reported explains the refusal.
            const std::vector<EngineProblem> problems = takeProblems();
            Problem problem;
            problem.kind = Problem::Kind::Unknown;
            if (!problems.empty() && problems.front().kind == VRX_PROBLEM_INPUT)
                problem = openFailure(input.path);
            else if (!problems.empty())
                problem = fromEngine(problems.front(), problems.front().directory >= 0
                                                           ? static_cast<unsigned>(problems.front().directory) + 1
                                                           : 0);
            fail(input, problem);
            found = true;
        } else {
            input.checked = true;
        }
    }
    return found;
}

// The input of the first page the engine reported a problem of is left
// out, with the words for that problem: the merged file's directory it
// names tells which input and page it is.
bool Run::leaveOutProblemPage(const std::vector<EngineProblem>& problems)
{
    for (const EngineProblem& problem : problems) {
        if (!isPageProblem(problem.kind) || problem.directory < 0 ||
            static_cast<std::size_t>(problem.directory) >= origins_.size())
            continue;
        const Origin& origin = origins_[static_cast<std::size_t>(problem.directory)];
        Input& input = inputs_[origin.input];
        if (input.failed)
            continue;
        fail(input, fromEngine(problem, origin.page));
        return true;
    }
    return false;
}

// Else the page the engine was at when it stopped.
bool Run::leaveOutLastOrigin()
{
    const long directory = lastOrigin_;
    if (directory < 0 || static_cast<std::size_t>(directory) >= origins_.size())
        return false;
    const Origin& origin = origins_[static_cast<std::size_t>(directory)];
    Input& input = inputs_[origin.input];
    if (input.failed)
        return false;
    Problem problem;
    problem.kind = Problem::Kind::Unknown;
    problem.page = origin.page;
    fail(input, problem);
    return true;
}

// An input all of whose merged directories are reduced-resolution copies or
// masks adds no page: it is named as left out, and stays in the merged file,
// where the conversion passes over it.
void Run::leaveOutInputsWithoutPages()
{
    std::vector<bool> hasPage(inputs_.size(), false);
    std::vector<bool> merged(inputs_.size(), false);
    for (const Origin& origin : origins_) {
        merged[origin.input] = true;
        if (origin.isPage)
            hasPage[origin.input] = true;
    }
    Problem noPages;
    noPages.kind = Problem::Kind::NoPages;
    for (std::size_t i = 0; i < inputs_.size(); ++i) {
        if (merged[i] && !hasPage[i])
            fail(inputs_[i], noPages);
    }
}

bool Run::anyPage() const
{
    for (const Origin& origin : origins_) {
        if (origin.isPage && !inputs_[origin.input].failed)
            return true;
    }
    return false;
}

const EngineProblem* Run::firstProblem(int kind) const
{
    std::lock_guard<std::mutex> lock(problemsMutex_);
    for (const EngineProblem& problem : problems_) {
        if (problem.kind == kind)
            return &problem;
    }
    return nullptr;
}

std::vector<EngineProblem> Run::takeProblems()
{
    std::lock_guard<std::mutex> lock(problemsMutex_);
    return problems_;
}

Outcome Run::failOutput(int error)
{
    runProblem_ = Problem();
    runProblem_.kind = Problem::Kind::Output;
    runProblem_.error = error;
    return finish(Outcome::Status::Failed, describeOutputFailure(request_.pdfPath, folder_, error));
}

void Run::fail(Input& input, Problem problem)
{
    if (input.failed)
        return;
    input.failed = true;
    problem.input = static_cast<std::size_t>(&input - inputs_.data());
    input.reason = describeProblem(problem, input.path);
    input.problem = std::move(problem);
}

bool Run::anyFailed() const
{
    for (const Input& input : inputs_) {
        if (input.failed)
            return true;
    }
    return false;
}

Outcome Run::finish(Outcome::Status status, const std::string& reason)
{
    merged_.discard();
    runFolder_.remove();
    Outcome outcome;
    outcome.status = status;
    if (status == Outcome::Status::Converted || status == Outcome::Status::ConvertedWithOmissions) {
        outcome.pages = pages_;
        outcome.notes = turnedNotes_;
    }
    std::string failures;
    if (status != Outcome::Status::Cancelled) {
        for (const Input& input : inputs_) {
            if (!input.failed)
                continue;
            outcome.leftOut.push_back(LeftOut{input.path, input.reason, input.problem});
            failures += (failures.empty() ? "" : "\n") + input.reason;
        }
    }
    outcome.reason = reason.empty() ? failures : reason;
    outcome.problem = runProblem_;
    if (messages_ != nullptr) {
        messages_->setRewrite(nullptr);
        // An input checked on its own after the merged file failed repeats
        // what the conversion said about it: each line is told once.
        std::set<std::string> told;
        for (const LibraryMessage& message : messages_->since(0)) {
            std::string line = formatMessage(message);
            if (told.insert(line).second)
                outcome.details.push_back(std::move(line));
        }
    }
    return outcome;
}

// Library messages name the run's private files; a person knows them as the
// PDF they asked for and the pages the merged file holds (the page the engine
// is at when the message comes).
void Run::nameForAPerson(LibraryMessage& message) const
{
    const long directory = lastOrigin_;
    const long merging = mergingPage_;
    std::string pages = tr("the merged pages");
    if (merging >= 0) {
        pages = fill(tr("{1}, page {2}"), {inputs_[current_].path, std::to_string(merging + 1)});
    } else if (directory >= 0 && static_cast<std::size_t>(directory) < origins_.size()) {
        const Origin& origin = origins_[static_cast<std::size_t>(directory)];
        pages = fill(tr("{1}, page {2}"), {inputs_[origin.input].path, std::to_string(origin.page)});
    }
    if (message.module == "merged file")
        message.module = pages;
    for (std::string* text : {&message.module, &message.text}) {
        // Files before the folder they are in.
        if (!runFolder_.path().empty())
            replaceMentions(*text, runFolder_.file(runPdfName), request_.pdfPath);
        replaceMentions(*text, merged_.path(), pages);
        if (!runFolder_.path().empty()) {
            replaceMentions(*text, runFolder_.filePrefix(), folder_);
            replaceMentions(*text, runFolder_.path() + "/", folder_);
        }
    }
}

int Run::observeMerge(void* context, unsigned directory)
{
    Run& run = *static_cast<Run*>(context);
    run.mergingPage_ = static_cast<long>(directory);
    // The first page was announced with the input; later ones give the
    // display a chance to notice a stop within a long file.
    if (directory == 0 || run.progress_ == nullptr)
        return 0;
    const Input& input = run.inputs_[run.current_];
    if (!run.progress_->merging(run.current_ + 1, run.inputs_.size(), input.path))
        run.cancelled_ = true;
    return run.cancelled_ ? 1 : 0;
}

void Run::noteProblem(void* context, const vrx_problem* problem)
{
    Run& run = *static_cast<Run*>(context);
    std::lock_guard<std::mutex> lock(run.problemsMutex_);
    run.problems_.push_back(EngineProblem{problem->kind, problem->directory, problem->error_number,
                                          problem->reason != nullptr ? problem->reason : "",
                                          problem->library_text != nullptr ? problem->library_text : ""});
}

int Run::reportPage(void* context, unsigned page, unsigned pages)
{
    Run& run = *static_cast<Run*>(context);
    run.pages_ = pages;
    if (run.progress_ != nullptr && !run.progress_->writing(page, pages))
        run.cancelled_ = true;
    return run.cancelled_ ? 1 : 0;
}

int Run::reportRecognising(void* context, unsigned page, unsigned pages)
{
    Run& run = *static_cast<Run*>(context);
    run.pages_ = pages;
    if (run.progress_ != nullptr && !run.progress_->recognising(page, pages))
        run.cancelled_ = true;
    return run.cancelled_ ? 1 : 0;
}

void Run::noteTurned(void* context, unsigned directory, int degrees)
{
    Run& run = *static_cast<Run*>(context);
    if (directory >= run.origins_.size())
        return;
    const Origin& origin = run.origins_[directory];
    run.turnedNotes_.push_back(fill(tr("{1}, page {2}: turned {3} degrees clockwise for its text to read upright"),
                                    {run.inputs_[origin.input].path, std::to_string(origin.page), std::to_string(degrees)}));
}

int Run::reportCheckedPage(void* context, unsigned, unsigned)
{
    Run& run = *static_cast<Run*>(context);
    const Input& input = run.inputs_[run.current_];
    if (run.progress_ != nullptr && !run.progress_->merging(run.current_ + 1, run.inputs_.size(), input.path))
        run.cancelled_ = true;
    return run.cancelled_ ? 1 : 0;
}

int Run::reportCheckedDirectory(void* context, unsigned directory)
{
    Run& run = *static_cast<Run*>(context);
    if (directory < run.origins_.size() && run.progress_ != nullptr) {
        const std::size_t input = run.origins_[directory].input;
        if (!run.progress_->merging(input + 1, run.inputs_.size(), run.inputs_[input].path))
            run.cancelled_ = true;
    }
    return run.cancelled_ ? 1 : 0;
}

// The engine's check refused the page of merged directory `directory`: its
// input is left out, for the problem reported about the first of its pages
// refused.
void Run::leaveOutRefused(void* context, unsigned directory)
{
    Run& run = *static_cast<Run*>(context);
    if (directory >= run.origins_.size())
        return;
    const Origin& origin = run.origins_[directory];
    Input& input = run.inputs_[origin.input];
    if (input.failed)
        return;
    Problem problem;
    problem.kind = Problem::Kind::Unknown;
    problem.page = origin.page;
    for (const EngineProblem& reported : run.takeProblems()) {
        if (isPageProblem(reported.kind) && reported.directory == static_cast<long>(directory)) {
            problem = fromEngine(reported, origin.page);
            break;
        }
    }
    run.fail(input, problem);
}

// Every merged directory of an input left out stays out of the PDF.
int Run::leavesOut(void* context, unsigned directory)
{
    const Run& run = *static_cast<const Run*>(context);
    return directory < run.origins_.size() && run.inputs_[run.origins_[directory].input].failed ? 1 : 0;
}

int Run::mergedOrigin(void* context, unsigned directory, const char** file, unsigned* page)
{
    Run& run = *static_cast<Run*>(context);
    if (directory >= run.origins_.size())
        return 0;
    run.lastOrigin_ = static_cast<long>(directory);
    const Origin& origin = run.origins_[directory];
    *file = run.inputs_[origin.input].path.c_str();
    *page = origin.page;
    return 1;
}

int Run::filterMerge(void* context, unsigned directory)
{
    Run& run = *static_cast<Run*>(context);
    run.directoriesSeen_ = std::max(run.directoriesSeen_, directory + 1);
    return run.choiceOf(run.current_).keeps(directory + 1) ? 1 : 0;
}

int Run::mergedTurn(void* context, unsigned directory)
{
    const Run& run = *static_cast<const Run*>(context);
    return directory < run.origins_.size() ? static_cast<int>(run.origins_[directory].turn) : 0;
}

const PageChoice& Run::choiceOf(std::size_t input) const
{
    static const PageChoice everything;
    return input < request_.pageChoices.size() ? request_.pageChoices[input] : everything;
}

int Run::inputOrigin(void* context, unsigned directory, const char** file, unsigned* page)
{
    Run& run = *static_cast<Run*>(context);
    *file = run.inputs_[run.current_].path.c_str();
    *page = directory + 1;
    return 1;
}

}  // namespace

Outcome convert(const Request& request, Progress* progress)
{
    std::lock_guard<std::mutex> lock(runMutex);
    releaseHeldSignal();
    Run run(request, progress);
    return run.execute();
}

}  // namespace voralix
