// Words for a person about why one of their files could not be converted,
// made from the kind of problem the run found.
#pragma once

#include <string>
#include <vector>

#include "library_messages.h"
#include "voralix_pipeline.h"

namespace voralix {

// The words for a person about a problem of `file`: "<file>, page N: <why>"
// (or "<file>: <why>" when it is about no one page), where <why> is a plain
// phrase such as "the image data is damaged (line 27)".
std::string describeProblem(const Problem& problem, const std::string& file);

// The row a decoder names in its own words ("Bad code word at line 27"), 0
// when it names none: libtiff tells the row only in its text.
unsigned lineNamedIn(const std::string& libraryText);

// Why the PDF `pdf` cannot be written in `folder`, from the system's reason
// (an errno value; 0 when none is known): "<pdf> cannot be written: no space
// left on the device holding <folder>".
std::string describeOutputFailure(const std::string& pdf, const std::string& folder, int error);

// "<file>: holds no page to convert: its images are marked as
// reduced-resolution copies or masks"
std::string describeNoPages(const std::string& file);

// A message as "module: text", for the details of a report.
std::string formatMessage(const LibraryMessage& message);

}  // namespace voralix
