// The desktop's opener receives the path as exactly one argument, whatever
// the name holds, and nothing else runs; its failures are reported.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pdf_check.h"
#include "temp_dir.h"
#include "voralix_pipeline.h"

namespace {

using vrxtest::TempDir;

// A stand-in xdg-open first on PATH that records its arguments (each ended
// by a NUL byte) and ends as told.
class StandInOpener {
public:
    explicit StandInOpener(const std::string& body)
    {
        const std::string script = bin_.file("xdg-open");
        // printf repeats its format for each argument, so a name with a newline in it still reads
        // back as one entry. The unnamed stream closes at the end of this statement, so the script
        // is complete before anything runs it.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" << record() << "'\n" << body << "\n";
        // A newly written file has no execute permission, and without it the script could not be
        // started.
        chmod(script.c_str(), 0755);
        const char* path = getenv("PATH");
        oldPath_ = path != nullptr ? path : "";
        // The old PATH stays behind the new folder because a script body may need ordinary
        // commands such as sleep.
        setenv("PATH", (bin_.path() + ":" + oldPath_).c_str(), 1);
    }
    ~StandInOpener() { setenv("PATH", oldPath_.c_str(), 1); }

    std::string record() const { return bin_.file("arguments"); }
    std::vector<std::string> arguments() const
    {
        const std::vector<uint8_t> bytes = vrxtest::read_file(record());
        std::vector<std::string> list;
        std::string current;
        // Only a NUL ends an entry: the bytes a, NUL, b, NUL give two strings, and an empty
        // argument gives an empty string.
        for (uint8_t byte : bytes) {
            if (byte == 0) {
                list.push_back(current);
                current.clear();
            } else {
                current.push_back(static_cast<char>(byte));
            }
        }
        return list;
    }

private:
    TempDir bin_;
    std::string oldPath_;
};

// Changes the working folder for one test.
class InFolder {
public:
    explicit InFolder(const std::string& folder)
    {
        char here[4096];
        old_ = getcwd(here, sizeof here) != nullptr ? here : "/";
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    ~InFolder() { EXPECT_EQ(chdir(old_.c_str()), 0); }

private:
    std::string old_;
};

struct NameCase {
    const char* name;
    const char* file;
    // True passes the bare file name, to be resolved against the working folder; false passes the
    // path from dir.file().
    bool relative;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of raw bytes.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

class OddName : public ::testing::TestWithParam<NameCase> {};

TEST_P(OddName, ReachesTheOpenerAsOneArgumentAndRunsNothingElse)
{
    const NameCase& c = GetParam();
    TempDir dir;
    vrxtest::write_file(dir.file(c.file), {'%', 'P', 'D', 'F'});
    StandInOpener opener("exit 0");
    // With dir as the working folder, a shell that ran touch INJECTED would leave the file where
    // the last check looks. Declared after dir, this object is destroyed first, so the test has
    // left the folder before dir is destroyed.
    InFolder here(dir.path());

    const std::string given = c.relative ? std::string(c.file) : dir.file(c.file);
    std::string error;
    EXPECT_TRUE(voralix::openWithDesktop(given, &error)) << error;
    // A relative name must arrive with ./ in front, so -x.pdf becomes ./-x.pdf and cannot be taken
    // for an option; a full path must arrive unchanged.
    const std::vector<std::string> expected = {c.relative ? "./" + given : given};
    EXPECT_EQ(opener.arguments(), expected);
    // A name read by a shell would have created this file.
    EXPECT_FALSE(vrxtest::file_exists(dir.file("INJECTED")));
}

// The last argument builds test names from the name field, because GoogleTest accepts only
// letters, digits and underscores there, which the file names would break.
INSTANTIATE_TEST_SUITE_P(
    Names, OddName,
    ::testing::Values(NameCase{"spaces", "my scan 1.pdf", false}, NameCase{"quotes", "it's \"quoted\".pdf", false},
                      NameCase{"command_substitution", "$(touch INJECTED).pdf", false},
                      NameCase{"backquotes", "`touch INJECTED`.pdf", false},
                      NameCase{"separators", "a;touch INJECTED|b&c.pdf", false},
                      NameCase{"newline", "two\nlines.pdf", false}, NameCase{"leading_dash", "-x.pdf", true},
                      NameCase{"leading_dashes_absolute", "--help.pdf", false},
                      NameCase{"relative_plain", "scan.pdf", true}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return info.param.name; });

struct EndingCase {
    const char* name;
    const char* body;  // the stand-in's last line
    bool opened;
    const char* reason;  // a fragment of the reason when not opened
};

void PrintTo(const EndingCase& c, std::ostream* os)
{
    *os << c.name;
}

class OpenerEnding : public ::testing::TestWithParam<EndingCase> {};

TEST_P(OpenerEnding, DecidesTheResult)
{
    const EndingCase& c = GetParam();
    TempDir dir;
    vrxtest::write_file(dir.file("out.pdf"), {'%', 'P', 'D', 'F'});
    StandInOpener opener(c.body);
    std::string error;
    EXPECT_EQ(voralix::openWithDesktop(dir.file("out.pdf"), &error), c.opened) << error;
    if (!c.opened) {
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// In the killed case $$ is the shell's own process number, so the opener itself ends by signal 9
// and has no exit status to report.
INSTANTIATE_TEST_SUITE_P(
    Endings, OpenerEnding,
    ::testing::Values(EndingCase{"success", "exit 0", true, ""},
                      EndingCase{"failure", "exit 4", false, "exit status 4"},
                      EndingCase{"killed", "kill -9 $$", false, "signal 9"},
                      // still running after the wait: it has started the
                      // viewer (its output let go, so no one waits for it)
                      EndingCase{"still_running", "exec >/dev/null 2>&1; sleep 5", true, ""}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

TEST(OpenWithDesktop, SaysSoWhenThereIsNoOpener)
{
    TempDir empty;
    const char* path = getenv("PATH");
    const std::string oldPath = path != nullptr ? path : "";
    setenv("PATH", empty.path().c_str(), 1);
    std::string error;
    const bool opened = voralix::openWithDesktop("/tmp/out.pdf", &error);
    // Restored before the checks, so that nothing after the call runs with a PATH that holds only
    // an empty folder.
    setenv("PATH", oldPath.c_str(), 1);
    EXPECT_FALSE(opened);
    EXPECT_NE(error.find("xdg-open cannot be started"), std::string::npos) << error;
}

}  // namespace
