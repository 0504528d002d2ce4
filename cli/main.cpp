// voralix-convert: converts TIFF files and folders into one PDF from the
// command line, or many PDFs from a batch list.
#include <cerrno>
#include <algorithm>
#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <signal.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include "batch.h"
#include "batch_list.h"
#include "cores.h"
#include "document.h"
#include "messages.h"
#include "options.h"
#include "progress_line.h"
#include "standard_streams.h"
#include "voralix_pipeline.h"
#include "voralix_translation.h"

namespace {

using namespace voralixcli;

std::string versionText()
{
    // The library's version text runs over several lines; its first names it.
    std::string tiff = TIFFGetVersion();
    tiff = tiff.substr(0, tiff.find('\n'));
    return "voralix-convert (VORALIX) " VORALIX_VERSION "\n" + tiff + "\n";
}

int runBatchList(const Options& o, RunSettings run)
{
    std::string text, error;
    if (!loadBatchList(o.batchList, &text, &error)) {
        say(error);
        return exitUsage;
    }
    BatchSettings settings;
    settings.jobs = o.jobs != 0 ? o.jobs : availableCores();
    // The cores are shared among the documents converted at the same time.
    if (o.threads == 0)
        run.threads = std::max(1u, availableCores() / settings.jobs);
    settings.run = run;
    settings.listName = o.batchList == "-" ? tr("standard input") : o.batchList;
    std::vector<BatchLine> lines;
    {
        // What is wrong with a line goes into the report, in English.
        const EnglishTexts english;
        lines = readBatchList(text, o.shardIndex, o.shardCount, o.document);
    }
    return runBatch(lines, settings);
}

int runSingle(const Options& o, const RunSettings& run)
{
    voralix::removeTemporariesOnSignals();
    const bool toStandardOutput = o.output == "-";
    const bool fromStandardInput =
        std::any_of(o.inputs.begin(), o.inputs.end(), [](const std::string& i) { return isStandardInput(i); });
    // A PDF is no text for a terminal, and a terminal gives no TIFF.
    if (toStandardOutput && ::isatty(STDOUT_FILENO)) {
        say(tr("standard output is a terminal: send the PDF (-o -) into a file or a pipe"));
        return exitUsage;
    }
    if (fromStandardInput && ::isatty(STDIN_FILENO)) {
        say(tr("standard input is a terminal: give the TIFF (INPUT -) through a pipe or from a file"));
        return exitUsage;
    }
    StandardOutput standardOutput;
    StandardStreamFiles streams;
    if (toStandardOutput) {
        if (!standardOutput.takeOver()) {
            say(fill(tr("standard output cannot be used: {1}"), {std::strerror(errno)}));
            return exitFailed;
        }
        // The PDF waits in the temporary folder, for this user's eyes only.
        ::umask(077);
        streams.output = standardOutputTarget();
        streams.outputDescriptor = standardOutput.descriptor();
    }
    StandardInputCopy input;
    if (fromStandardInput) {
        std::string error;
        if (!input.read(&error)) {
            say(error);
            say(toStandardOutput ? tr("nothing written to standard output") : fill(tr("{1} not written"), {o.output}));
            return exitFailed;
        }
        streams.input = input.path();
        streams.inputEmpty = input.empty();
    }

    const bool showProgress = !o.quiet && ::isatty(STDERR_FILENO);
    ProgressLine line(STDERR_FILENO);
    const DocumentResult r =
        convertDocument(o.inputs, o.output, run, showProgress ? &line : nullptr, streams);
    line.clear();
    for (const std::string& note : r.notes)
        if (r.status != "skipped" || !o.quiet)
            say(note);
    const bool written = r.exitStatus == exitConverted || r.exitStatus == exitIncomplete;
    if (!written) {
        say(toStandardOutput ? tr("nothing written to standard output")
                             : (r.pdf.empty() ? tr("the PDF not written") : fill(tr("{1} not written"), {r.pdf})));
        return r.exitStatus;
    }
    if (toStandardOutput) {
        // The PDF goes out only once it is complete: a run that fails
        // writes nothing there.
        std::string error;
        const StandardOutput::Sent sent = standardOutput.send(streams.output, &error);
        if (sent != StandardOutput::Sent::Whole) {
            say(error);
            return sent == StandardOutput::Sent::ReaderGone ? 128 + SIGPIPE : exitFailed;
        }
        if (!o.quiet)
            say(fill(trn("wrote {1} page to standard output", "wrote {1} pages to standard output", r.pages),
                     {std::to_string(r.pages)}));
        return r.exitStatus;
    }
    if (r.status != "skipped" && !o.quiet)
        say(fill(trn("wrote {1}, {2} page", "wrote {1}, {2} pages", r.pages), {r.pdf, std::to_string(r.pages)}));
    if (o.open) {
        std::string error;
        if (!voralix::openWithDesktop(r.pdf, &error))
            say(fill(tr("cannot open {1}: {2}"), {r.pdf, error}));
    }
    return r.exitStatus;
}

// Descriptors 0 to 2 that the program was started without are taken by
// /dev/null, so that no file or pipe the program opens gets a number its
// messages or report would then be written into. Opened the other way round
// (standard input for writing only, the outputs for reading only), so that
// using a closed one still fails as it did.
void takeClosedStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            const int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
            if (opened >= 0 && opened != fd) {
                ::dup2(opened, fd);
                ::close(opened);
            }
        }
}

// Text recognition on many threads: Tesseract allocates and frees large
// blocks all the time on every recognising thread. With the allocator's
// default, self-adjusting thresholds each thread's heap is trimmed and grown
// again page after page, a system call each time that also stalls the other
// threads' page faults, and recognisers on threads of one process run
// slower than as many processes. Fixed thresholds keep what a thread freed
// for its next page; the process ends with the run, so nothing is held for
// long. They take full effect only when set before the recognisers exist.
void keepFreedMemoryForRecognition()
{
#if defined(__GLIBC__)
    // Blocks below the largest mapping threshold the allocator would adjust
    // itself to come from the heaps; a heap is trimmed only once more is
    // free at its top than a thread's heap ever holds.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    takeClosedStandardDescriptors();
    // Messages in the person's language and encoding; numbers keep the
    // full stop.
    // A locale that is not installed leaves "C": the texts stay English.
    static_cast<void>(std::setlocale(LC_CTYPE, ""));
    static_cast<void>(std::setlocale(LC_MESSAGES, ""));
    voralix::bindCatalog(voralix::programFolder());
    const ParsedCommandLine parsed = parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.ok) {
        say(parsed.error);
        writeAll(STDERR_FILENO, usageText());
        return exitUsage;
    }
    const Options& o = parsed.options;
    if (o.help) {
        writeAll(STDOUT_FILENO, helpText());
        return exitConverted;
    }
    if (o.version) {
        writeAll(STDOUT_FILENO, versionText());
        return exitConverted;
    }

    RunSettings run;
    run.keepGoing = o.keepGoing;
    run.skipExisting = o.skipExisting;
    run.verbose = o.verbose;
    run.quiet = o.quiet;
    run.document = o.document;
    run.threads = o.threads != 0 ? o.threads : availableCores();
    // A language that is not installed is refused before any document.
    run.ocrLanguages = o.ocrLanguages;
    if (!o.ocrLanguages.empty()) {
        keepFreedMemoryForRecognition();
        std::string problem = voralix::ocrLanguageProblem(o.ocrLanguages);
        if (problem.empty() && o.ocrRotate)
            problem = voralix::ocrRotateProblem();
        if (!problem.empty()) {
            say(problem);
            return exitUsage;
        }
    }
    run.ocrRotate = o.ocrRotate;
    return o.batch ? runBatchList(o, run) : runSingle(o, run);
}
