// One document: its INPUTs (files or folders) expanded into the list of
// files, the PDF name chosen, the run done, and the result put in words for
// the person at the terminal and in fields for the batch report.
#pragma once

#include <string>
#include <vector>

#include "options.h"
#include "voralix_pipeline.h"

namespace voralixcli {

struct RunSettings {
    bool keepGoing = false;
    bool skipExisting = false;
    bool verbose = false;
    unsigned threads = 0;  // 0: the number of cores
    DocumentOptions document;
    std::string ocrLanguages;  // empty: no text layer
    bool ocrRotate = false;    // pages turned upright by their text
    bool quiet = false;        // no notes about the pages
};

// Exit statuses of the program.
enum ExitStatus { exitConverted = 0, exitFailed = 1, exitUsage = 2, exitIncomplete = 3 };

struct DocumentResult {
    int exitStatus = exitFailed;
    std::string status;  // converted, incomplete, failed, skipped
    std::string pdf;     // the PDF path the run used
    unsigned pages = 0;
    double seconds = 0;
    std::string message;             // one line for the batch report
    std::vector<std::string> notes;  // lines for standard error
};

// The PDF path when no -o is given: the default name of the first file,
// in the first INPUT's folder (the folder itself when INPUT is one).
std::string defaultOutput(const std::string& firstInput, const std::string& firstFile);

// The files that stand for standard input and output ("-") in a run of the
// command line. A person knows them by those names, never by their paths.
struct StandardStreamFiles {
    std::string input;         // the copy of standard input; empty: none
    bool inputEmpty = false;   // standard input gave no byte
    std::string output;        // where the PDF for standard output is made
    int outputDescriptor = -1;  // standard output itself, to tell it from the inputs
};

DocumentResult convertDocument(const std::vector<std::string>& inputs, const std::string& output,
                               const RunSettings& settings, voralix::Progress* progress,
                               const StandardStreamFiles& streams = StandardStreamFiles());

}  // namespace voralixcli
