// Runs the documents of a batch list, each in a process of its own forked
// from this one (so no state is shared between documents), `jobs` at a
// time, with one JSON line per document on standard output as each ends.
#pragma once

#include <string>
#include <vector>

#include "batch_list.h"
#include "document.h"

namespace voralixcli {

struct BatchSettings {
    RunSettings run;
    unsigned jobs = 1;
    std::string listName;  // for messages about malformed lines
};

// The worst exit status of the documents: a malformed line (2) before a
// failed document (1) before one with inputs left out (3) before success;
// 128 + the signal number when SIGINT, SIGTERM or SIGHUP stopped the batch.
int runBatch(const std::vector<BatchLine>& lines, const BatchSettings& settings);

// The worse of two exit statuses by the order above.
int worseStatus(int a, int b);

}  // namespace voralixcli
