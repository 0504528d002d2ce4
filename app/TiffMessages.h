// How libtiff's process-wide error and warning handlers are set for the
// program: silent outside conversions (a run collects the messages itself
// while it lasts, for the failure report).
#pragma once

// Installs handlers that discard every error and warning message.
void installSilentTiffHandlers();
