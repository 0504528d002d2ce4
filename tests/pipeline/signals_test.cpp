// A run ended by a signal removes its temporary files and leaves an earlier
// PDF as it was; a run killed outright is cleaned up by the next run into
// the same folder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf_check.h"
#include "pipeline_fixtures.h"
#include "temp_dir.h"
#include "voralix_pipeline.h"

extern char** environ;

namespace {

using namespace pipelinetest;
using vrxtest::TempDir;

struct SignalCase {
    const char* name;
    const char* phase;  // "merge": before input `at`; "write": before page `at`;
                        // ",named": the merged file named
    unsigned at;
    int signal;
    bool big = false;  // inputs that keep the run busy for a while
};

void PrintTo(const SignalCase& c, std::ostream* os)
{
    *os << c.name;
}

// The child, started with its standard output on a pipe; waits until it
// reports that it reached its wait point.
struct Child {
    pid_t pid = -1;
    bool waiting = false;
    std::string said;

    Child(const std::vector<std::string>& arguments)
    {
        int channel[2];
        if (pipe(channel) != 0)
            return;
        std::vector<char*> argv;
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, channel[1], 1);
        posix_spawn_file_actions_addclose(&actions, channel[0]);
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(channel[1]);
        // A child that never reaches its wait point fails the test rather
        // than holding it.
        pollfd ready = {channel[0], POLLIN, 0};
        char buffer[64];
        while (pid > 0 && said.find('\n') == std::string::npos && poll(&ready, 1, 60000) > 0) {
            const ssize_t got = read(channel[0], buffer, sizeof buffer);
            if (got <= 0)
                break;
            said.append(buffer, static_cast<size_t>(got));
        }
        close(channel[0]);
        waiting = said == "waiting\n";
    }

    // How the child ended: its exit status, or -signal.
    int end()
    {
        int status = 0;
        if (pid <= 0 || waitpid(pid, &status, 0) != pid)
            return -1000;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
};

class Signal : public ::testing::TestWithParam<SignalCase> {};

TEST_P(Signal, LeavesNothingOfTheRunAndTheEarlierPdfIntact)
{
    const SignalCase& c = GetParam();
    TempDir dir;
    std::vector<std::string> inputs;
    for (const char* name : {"a.tif", "b.tif", "c.tif"}) {
        if (c.big) {
            // Noise compresses slowly and hardly at all.
            vrxtest::TiffPage noise = page(1500, 8, COMPRESSION_NONE, 1500);
            noise.pixels = vrxtest::pack_samples(vrxtest::make_noise_bilevel(1500 * 8, 1500), 1);
            vrxtest::write_tiff(dir.file(name), std::vector<vrxtest::TiffPage>(4, noise));
        } else {
            vrxtest::write_tiff(dir.file(name),
                                {page(300, 8, COMPRESSION_LZW, 300), page(301, 8, COMPRESSION_LZW, 300)});
        }
        inputs.push_back(dir.file(name));
    }
    vrxtest::write_file(dir.file("out.pdf"), {'o', 'l', 'd'});
    const auto before = snapshot(dir.path());

    std::vector<std::string> arguments = {VORALIX_SIGNAL_CHILD, c.phase, std::to_string(c.at), dir.file("out.pdf")};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    Child child(arguments);
    ASSERT_TRUE(child.waiting) << "the child said: " << child.said;
    if (std::string(c.phase).find(",on") != std::string::npos) {
        // Signalled while it works, not while it waits.
        kill(child.pid, c.signal);
    } else {
        // Mid-run: the run's folder is there, holding its merged file only
        // when that is named.
        const auto during = snapshot(dir.path());
        EXPECT_GT(during.size(), before.size());
        bool mergedNamed = false;
        for (const auto& entry : during)
            mergedNamed = mergedNamed || entry.first.find("/merged.tif") != std::string::npos;
        EXPECT_EQ(mergedNamed, std::string(c.phase).find(",named") != std::string::npos);
        kill(child.pid, c.signal);
    }
    const int ended = child.end();

    if (c.signal == SIGKILL) {
        EXPECT_EQ(ended, -SIGKILL);
        // Nothing can clean up after a kill; the next run into the folder
        // removes what the killed one left.
        const voralix::Outcome next = voralix::convert(
            [&] {
                voralix::Request r;
                r.inputs = {inputs[0]};
                r.pdfPath = dir.file("next.pdf");
                return r;
            }());
        ASSERT_EQ(next.status, voralix::Outcome::Status::Converted) << next.reason;
        auto after = snapshot(dir.path());
        EXPECT_EQ(after.erase("next.pdf"), 1u);
        EXPECT_EQ(after, before);
    } else {
        EXPECT_EQ(ended, 128 + c.signal);
        EXPECT_EQ(snapshot(dir.path()), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Signal,
    ::testing::Values(SignalCase{"term_while_merging", "merge", 2, SIGTERM},
                      SignalCase{"int_while_merging", "merge", 3, SIGINT},
                      SignalCase{"hup_while_writing", "write", 2, SIGHUP},
                      SignalCase{"term_while_writing", "write", 5, SIGTERM},
                      SignalCase{"kill_while_merging", "merge", 2, SIGKILL},
                      SignalCase{"kill_while_writing", "write", 3, SIGKILL},
                      // the merged file named, as on file systems that
                      // cannot keep it nameless
                      SignalCase{"term_while_merging_named", "merge,named", 2, SIGTERM},
                      SignalCase{"term_while_writing_named", "write,named", 2, SIGTERM},
                      SignalCase{"kill_while_merging_named", "merge,named", 3, SIGKILL},
                      // signalled while the merge or the engine is at work
                      SignalCase{"term_during_merge_work", "merge,on", 2, SIGTERM, true},
                      SignalCase{"term_during_engine_work", "write,on", 1, SIGTERM, true},
                      SignalCase{"term_during_engine_work_named", "write,named,on", 1, SIGTERM, true}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return info.param.name; });

// A process started to ignore SIGHUP (nohup, a background job) keeps
// ignoring it; other signals still end the run cleanly.
TEST(Signal, AnIgnoredHangupStaysIgnored)
{
    TempDir dir;
    writePages(dir.file("a.tif"), {30, 31});
    vrxtest::write_file(dir.file("out.pdf"), {'o', 'l', 'd'});
    const auto before = snapshot(dir.path());

    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGHUP, &ignore, &previous);
    Child child({VORALIX_SIGNAL_CHILD, "write", "1", dir.file("out.pdf"), dir.file("a.tif")});
    sigaction(SIGHUP, &previous, nullptr);
    ASSERT_TRUE(child.waiting) << "the child said: " << child.said;
    kill(child.pid, SIGHUP);
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.end(), 128 + SIGTERM);
    EXPECT_EQ(snapshot(dir.path()), before);
}

// Once the PDF has been replaced a signal no longer ends the run: it is held
// so that the run reports its success, and ends the process only when the
// front end releases it (the dialog does, after its run).
struct HeldCase {
    const char* name;
    const char* phase;
    int ended;
};

void PrintTo(const HeldCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeldSignal : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldSignal, AfterTheReplacementLeavesTheNewPdf)
{
    const HeldCase& c = GetParam();
    TempDir dir;
    writePages(dir.file("a.tif"), {30, 31});
    vrxtest::write_file(dir.file("out.pdf"), {'o', 'l', 'd'});
    auto before = snapshot(dir.path());

    Child child({VORALIX_SIGNAL_CHILD, c.phase, "0", dir.file("out.pdf"), dir.file("a.tif")});
    ASSERT_TRUE(child.waiting) << "the child said: " << child.said;
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.end(), c.ended);
    auto after = snapshot(dir.path());
    const std::vector<uint8_t> pdf = vrxtest::read_file(dir.file("out.pdf"));
    EXPECT_EQ(std::string(pdf.begin(), pdf.begin() + std::min<size_t>(pdf.size(), 5)), "%PDF-");
    EXPECT_EQ(vrxtest::pdf_page_count(dir.file("out.pdf")), 2);
    before.erase("out.pdf");
    after.erase("out.pdf");
    EXPECT_EQ(after, before);
}

INSTANTIATE_TEST_SUITE_P(Runs, HeldSignal,
                         ::testing::Values(HeldCase{"reports_success", "after", 0},
                                           HeldCase{"ends_when_released", "after,release", 128 + SIGTERM}),
                         [](const ::testing::TestParamInfo<HeldCase>& info) { return info.param.name; });

}  // namespace
