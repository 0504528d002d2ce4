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

// A message as "module: text", for the details of a report.
std::string formatMessage(const LibraryMessage& message);

}  // namespace voralix
