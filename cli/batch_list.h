// The batch list: one document per line, the output PDF, a tab, then its
// inputs separated by tabs. Fields before the PDF that start with "--" are
// document options ("--title=Minutes"), up to a field "--"; a PDF whose
// name starts with "--" follows such a "--". A newline always ends a line and a tab always
// ends a name, so names holding either cannot be listed.
#pragma once

#include <string>
#include <vector>

#include "options.h"

namespace voralixcli {

struct BatchLine {
    unsigned number = 0;  // counting from 1, as editors do
    std::string output;
    std::vector<std::string> inputs;
    std::string problem;  // non-empty: the line is malformed, and why
    // The batch's document options with the line's own on top.
    DocumentOptions document;
};

// The lines of `text` that belong to shard `index` of `count` (number ≡
// index mod count), empty lines left out. A line whose output repeats an
// earlier line's (anywhere in the list, so that shards agree) is malformed.
// `base` holds the command line's document options.
std::vector<BatchLine> readBatchList(const std::string& text, unsigned index = 0, unsigned count = 1,
                                     const DocumentOptions& base = DocumentOptions());

// The whole text of the list file `name`, or of standard input for "-".
// False, with the reason for the person in `error`, when it cannot be read
// to its end (a folder, a closed standard input, a read error).
bool loadBatchList(const std::string& name, std::string* text, std::string* error);

}  // namespace voralixcli
