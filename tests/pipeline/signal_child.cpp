// A conversion that waits in the middle of its run for a signal.
//   pipeline_signal_child merge|write[,named] N PDF INPUT...
// Runs the conversion with the signal handling of the front ends; before
// input N is merged (merge) or page N is written (write) it writes one line
// to standard output and waits, so the test can signal it at that point.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "run_folder.h"
#include "voralix_pipeline.h"

namespace {

class WaitAt : public voralix::Progress {
public:
    WaitAt(bool merge, unsigned at) : merge_(merge), at_(at) {}

    bool merging(std::size_t index, std::size_t, const std::string&) override
    {
        if (merge_ && index == at_)
            wait();
        return true;
    }
    bool writing(unsigned page, unsigned) override
    {
        if (!merge_ && page == at_)
            wait();
        return true;
    }

private:
    static void wait()
    {
        std::fputs("waiting\n", stdout);
        std::fflush(stdout);
        for (;;)
            pause();
    }

    bool merge_;
    unsigned at_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fputs("usage: pipeline_signal_child merge|write[,named] N PDF INPUT...\n", stderr);
        return 2;
    }
    voralix::removeTemporariesOnSignals();
    voralix::Request request;
    request.pdfPath = argv[3];
    for (int i = 4; i < argc; ++i)
        request.inputs.emplace_back(argv[i]);
    const std::string phase = argv[1];
    voralix::namelessMergedFile = phase.find(",named") == std::string::npos;
    WaitAt progress(phase.compare(0, 5, "merge") == 0, static_cast<unsigned>(std::atoi(argv[2])));
    const voralix::Outcome outcome = voralix::convert(request, &progress);
    // Reached only when no wait point came.
    std::fprintf(stderr, "run ended without waiting: %s\n", outcome.reason.c_str());
    return 1;
}
