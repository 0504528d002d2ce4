// The replacement of the target PDF and the signals that end a run agree:
// a signal either comes first, and the process ends with the target as it
// was, or the target has been replaced, and the signal is held so that the
// run completes and reports its success.
#pragma once

#include <string>

namespace voralix {

// Renames `from` onto `to`; rename's result, with errno set on failure.
// Once it succeeded, a signal no longer ends the process until
// releaseHeldSignal (declared with the public interface). When a signal is
// already ending the process, it waits for the end and never renames.
int replaceTarget(const std::string& from, const std::string& to);

}  // namespace voralix
