// SIGTERM at any moment of a run: the exit status and the PDF agree. Either
// the signal came first, the status is 143 and the earlier PDF is left byte
// for byte as it was, or the new PDF replaced it and the run reports success.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>

#include <gtest/gtest.h>

#include "pdf_check.h"
#include "program.h"

namespace clitest {
namespace {

// Starts the program with its output streams on /dev/null; -1 on failure.
pid_t startConvert(const std::vector<std::string>& args)
{
    const ProgramArgv argv(args);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv.program(), &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void sleepFor(std::chrono::microseconds span)
{
    const timespec wait = {static_cast<time_t>(span.count() / 1000000), static_cast<long>(span.count() % 1000000) * 1000};
    nanosleep(&wait, nullptr);
}

TEST(SignalDuringRun, StatusAndPdfAgreeWhenTheSignalComesAtAnyMoment)
{
    vrxtest::TempDir dir;
    const std::string earlierInput = dir.file("earlier.tif");
    writePages(earlierInput, {30});
    std::vector<std::string> inputs;
    for (unsigned k = 0; k < 4; ++k) {
        inputs.push_back(dir.file("in" + std::to_string(k) + ".tif"));
        writePages(inputs.back(), {40 + k, 60 + k});
    }
    const std::string pdf = dir.file("out.pdf");
    std::vector<std::string> args{"-q", "--threads", "2", "-o", pdf};
    args.insert(args.end(), inputs.begin(), inputs.end());

    // The new PDF as an undisturbed run writes it, and how long that takes.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(runConvert(args).exited_with(0));
    const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    const std::vector<uint8_t> fresh = vrxtest::read_file(pdf);
    ASSERT_TRUE(runConvert({"-q", "-o", pdf, earlierInput}).exited_with(0));
    const std::vector<uint8_t> earlier = vrxtest::read_file(pdf);
    ASSERT_NE(fresh, earlier);
    const std::vector<std::string> files = listFolder(dir.path());

    // Moments spread over the whole run and a little beyond, where the
    // replacement happens.
    std::mt19937 random(20261221);
    std::uniform_int_distribution<long> moment(0, duration.count() * 3 / 2);
    int stopped = 0, converted = 0;
    for (int run = 0; run < 80; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        vrxtest::write_file(pdf, earlier);
        const pid_t pid = startConvert(args);
        ASSERT_GT(pid, 0);
        sleepFor(std::chrono::microseconds(moment(random)));
        kill(pid, SIGTERM);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // Before the program has set up its handlers the signal ends it
        // directly, which a shell reports as 143 too.
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
        ASSERT_TRUE(WIFEXITED(status) || killed) << "ended by signal " << WTERMSIG(status);
        const std::vector<uint8_t> now = vrxtest::read_file(pdf);
        if (killed || WEXITSTATUS(status) == 143) {
            ++stopped;
            EXPECT_TRUE(now == earlier) << "stopped, yet the PDF is not the earlier one";
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            ++converted;
            EXPECT_TRUE(now == fresh) << "reported converted, yet the PDF is not the new one";
        }
        EXPECT_EQ(listFolder(dir.path()), files) << "files left behind or missing";
    }
    RecordProperty("stopped", stopped);
    RecordProperty("converted", converted);
}

}  // namespace
}  // namespace clitest
