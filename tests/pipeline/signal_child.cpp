// A conversion that waits in the middle of its run for a signal.
//   pipeline_signal_child merge|write|after[,named][,on][,release] N PDF INPUT...
// Runs the conversion with the signal handling of the front ends; before
// input N is merged (merge) or page N is written (write), or once the run
// has replaced the PDF (after), it writes one line to standard output and
// waits, so the test can signal it at that point.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nameless_file_seam.h"
#include "voralix_pipeline.h"

namespace {

class WaitAt : public voralix::Progress {
public:
    WaitAt(bool merge, unsigned at, bool goOn) : merge_(merge), at_(at), goOn_(goOn) {}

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
    void wait()
    {
        (void)std::fputs("waiting\n", stdout);
        (void)std::fflush(stdout);
        at_ = 0;
        while (!goOn_)
            pause();
    }

    bool merge_;
    unsigned at_;
    bool goOn_;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        (void)std::fputs("usage: pipeline_signal_child merge|write|after[,named][,on][,release] N PDF INPUT...\n", stderr);
        return 2;
    }
    voralix::removeTemporariesOnSignals();
    voralix::Request request;
    request.pdfPath = argv[3];
    for (int i = 4; i < argc; ++i)
        request.inputs.emplace_back(argv[i]);
    const std::string phase = argv[1];
    pipelinetest::mergedFileNamed = phase.find(",named") != std::string::npos;
    WaitAt progress(phase.compare(0, 5, "merge") == 0, static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10)),
                    phase.find(",on") != std::string::npos);
    const voralix::Outcome outcome = voralix::convert(request, &progress);
    if (phase.compare(0, 5, "after") == 0) {
        // The PDF has been replaced: wait for one signal, then release it
        // (as the dialog does) or end as the run's outcome says.
        if (outcome.status != voralix::Outcome::Status::Converted)
            return 1;
        sigset_t ends, none;
        sigemptyset(&ends);
        sigaddset(&ends, SIGTERM);
        sigemptyset(&none);
        sigprocmask(SIG_BLOCK, &ends, nullptr);
        (void)std::fputs("waiting\n", stdout);
        (void)std::fflush(stdout);
        sigsuspend(&none);
        if (phase.find(",release") != std::string::npos)
            voralix::releaseHeldSignal();
        return 0;
    }
    // Reached only when no signal came in time.
    (void)std::fprintf(stderr, "run ended without a signal: %s\n", outcome.reason.c_str());
    return 1;
}
