// Words for a person about why one of their files could not be converted,
// made from the libraries' messages about it.
#pragma once

#include <string>
#include <vector>

#include "library_messages.h"

namespace voralix {

// "<file>, page N: <why>" (or "<file>: <why>" when no page is known), where
// <why> is a plain phrase such as "the image data is damaged (line 27)".
// `page` (1-based, 0 when unknown) is used when no message names the page.
std::string describeFailure(const std::string& file, unsigned page, const std::vector<LibraryMessage>& messages);

// Why the PDF `pdf` cannot be written in `folder`, from the system's reason
// (an errno value; 0 when none is known): "<pdf> cannot be written: no space
// left on the device holding <folder>".
std::string describeOutputFailure(const std::string& pdf, const std::string& folder, int error);

// "<file>: holds no page to convert: its images are marked as
// reduced-resolution copies or masks"
std::string describeNoPages(const std::string& file);

// "<file>, page N: the image data is damaged (line L)", the line when the
// decoder's words in `detail` name one.
std::string describeDamage(const std::string& file, unsigned page, const std::string& detail);

// "<file>, page N: the image is too large to convert (not enough memory)"
std::string describeMemoryFailure(const std::string& file, unsigned page);

// A message as "module: text", for the details of a report.
std::string formatMessage(const LibraryMessage& message);

}  // namespace voralix
