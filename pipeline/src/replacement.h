// The replacement of the target PDF and the signals that end a run agree:
// a signal either comes first, and the process ends with the target as it
// was, or the target has been replaced, and the signal is held so that the
// run completes and reports its success.
#pragma once

#include <functional>

namespace voralix {

// Runs `rename`, which moves the new PDF onto the target and tells whether
// it did (errno set when not), and passes its result on. Once it succeeded,
// a signal no longer ends the process until releaseHeldSignal (declared
// with the public interface). When a signal is already ending the process,
// it waits for the end and never renames.
bool replaceTarget(const std::function<bool()>& rename);

}  // namespace voralix
