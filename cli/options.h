// The command line of voralix-convert, read into one record; reading it has
// no side effects, so every rule about which options go together lives here.
#pragma once

#include <string>
#include <vector>

#include "voralix_pipeline.h"

namespace voralixcli {

// What one document may be given, on the command line and on a line of a
// batch list alike.
struct DocumentOptions {
    voralix::DocumentProperties properties;
    bool dateGiven = false;
    long long date = 0;  // seconds since 1970, with dateGiven
    bool pdfa = false;   // an archival PDF (PDF/A-2b)
    double pageWidth = 0, pageHeight = 0;  // points; 0: the images' own size
    voralix::Request::Fit fit = voralix::Request::Fit::Into;
    bool fitGiven = false;
    double dpi = 0;  // 0: 300 for pages without a resolution
    bool dpiOverride = false;
    // --pages: the pages of every input file that has no "[...]" of its
    // own; --rotate: degrees clockwise every page is turned.
    bool pagesGiven = false;
    voralix::PageChoice pages;
    unsigned rotate = 0;
};

// Sets the document flag `name` (without "--", e.g. "pdfa"); false when
// `name` is no such flag.
bool readDocumentFlag(const std::string& name, DocumentOptions* options);

// Reads the document option `name` (without "--") with its value into
// `options`. False when `name` is no such option; otherwise true, with
// `error` set when the value cannot be taken.
bool readDocumentOption(const std::string& name, const std::string& value, DocumentOptions* options,
                        std::string* error);

// "-" (standard input) as an INPUT, or "-[2,4-6]" with the pages to take of
// it, which then go into `selection` (empty for "-").
bool isStandardInput(const std::string& input, std::string* selection = nullptr);

struct Options {
    std::vector<std::string> inputs;  // TIFF files or folders, in page order
    std::string output;               // -o; empty: the default name; "-": standard output
    bool keepGoing = false;
    bool open = false;
    bool quiet = false;
    bool verbose = false;
    bool help = false;
    bool version = false;
    unsigned threads = 0;  // 0: not given
    bool batch = false;
    std::string batchList;  // "-": standard input
    unsigned jobs = 0;      // 0: not given
    bool skipExisting = false;
    unsigned shardIndex = 0;
    unsigned shardCount = 1;
    DocumentOptions document;
    std::string ocrLanguages;  // --ocr; empty: no text layer
    bool ocrRotate = false;    // --ocr-rotate: pages turned upright by their text
};

struct ParsedCommandLine {
    bool ok = false;
    Options options;
    std::string error;  // one line, when !ok
};

// Reads the arguments after the program name. -h/--help and --version end
// the reading, so that they work whatever follows them.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args);

// The usage lines printed after a usage error, and the full help text.
std::string usageText();
std::string helpText();

}  // namespace voralixcli
