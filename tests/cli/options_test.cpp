// Reading the command line: every option in its spellings, the values they
// take, the combinations that make no sense, and names that look like options.
#include <functional>

#include <gtest/gtest.h>

#include "case_name.h"

#include "options.h"

namespace voralixcli {
namespace {

using Args = std::vector<std::string>;

// Parses a command line that is expected to be accepted and hands back its options. EXPECT_TRUE is
// used because this function returns a value, and the ASSERT macros only work in functions
// returning void. So a refused line is reported with the parser's own reason, and the caller's
// checks still run on whatever options came back.
Options parsed(const Args& args)
{
    const ParsedCommandLine r = parseCommandLine(args);
    EXPECT_TRUE(r.ok) << r.error;
    return r.options;
}

// Pins the plain form, -o with its value as a separate argument followed by the inputs, together
// with the defaults of the options that were not given.
TEST(CommandLine, TodaysFormKeepsWorking)
{
    const Options o = parsed({"-o", "out.pdf", "a.tif", "b.tif"});
    EXPECT_EQ(o.output, "out.pdf");
    // Compares the whole list, so a changed order, a lost name or an extra one fails. The
    // parentheses around Args{...} are needed: the preprocessor does not see braces as grouping
    // and would split the macro's arguments at the comma.
    EXPECT_EQ(o.inputs, (Args{"a.tif", "b.tif"}));
    // One check for six flags, so a failure says that some flag was set without being asked for,
    // but not which one.
    EXPECT_FALSE(o.keepGoing || o.open || o.quiet || o.verbose || o.batch || o.skipExisting);
    // Zero stands for "not given". It cannot be mistaken for a user's choice, since --threads 0 is
    // refused, as the UsageError cases below check.
    EXPECT_EQ(o.threads, 0u);
}

// One command line that must be accepted, with a condition on the options it gives. A condition
// judges only the fields it names, so a case that must also leave something unset has to say so,
// as "quiet" does with !o.verbose.
struct OptionCase {
    const char* why;
    Args args;
    // std::function lets lambdas, each of which has a type of its own, share one struct. It
    // answers only yes or no, so the failure message relies on why to tell what was expected.
    std::function<bool(const Options&)> holds;
};
CLITEST_PRINTS_AS_WHY(OptionCase)

class EachOption : public ::testing::TestWithParam<OptionCase> {};

// Runs once for each row of the Spellings table below. The row's arguments are parsed as they
// stand, without a program name in front.
TEST_P(EachOption, IsRead)
{
    const OptionCase& c = GetParam();
    const ParsedCommandLine r = parseCommandLine(c.args);
    // Stops this case when the line is refused, because the condition would otherwise judge
    // options that were never fully read. The reason is printed beside the case's label.
    ASSERT_TRUE(r.ok) << c.why << ": " << r.error;
    EXPECT_TRUE(c.holds(r.options)) << c.why;
}

// Many rows show where a value ends. In -qvo the o comes last, so the next argument is its value,
// while -ox.pdf carries the value itself. The value of --ocr is optional: eng+deu is taken as
// languages, but scan_2.tif, an existing folder or another option is left alone and the language
// becomes eng. The folder row uses "." because it exists wherever the test runs. After -h the
// unknown option is not reported, though alone it would be an error.
INSTANTIATE_TEST_SUITE_P(
    Spellings, EachOption,
    ::testing::Values(
        OptionCase{"long output", {"--output", "x.pdf", "a.tif"}, [](const Options& o) { return o.output == "x.pdf"; }},
        OptionCase{"long output with =", {"--output=x y.pdf", "a.tif"}, [](const Options& o) { return o.output == "x y.pdf"; }},
        OptionCase{"short output joined", {"-ox.pdf", "a.tif"}, [](const Options& o) { return o.output == "x.pdf"; }},
        OptionCase{"output that starts with a dash", {"-o", "-x.pdf", "a.tif"},
                   [](const Options& o) { return o.output == "-x.pdf" && o.inputs == Args{"a.tif"}; }},
        OptionCase{"options after inputs", {"a.tif", "-o", "x.pdf", "--keep-going"},
                   [](const Options& o) { return o.output == "x.pdf" && o.keepGoing && o.inputs == Args{"a.tif"}; }},
        OptionCase{"keep going", {"--keep-going", "a.tif"}, [](const Options& o) { return o.keepGoing; }},
        OptionCase{"open", {"--open", "a.tif"}, [](const Options& o) { return o.open; }},
        OptionCase{"quiet", {"-q", "a.tif"}, [](const Options& o) { return o.quiet && !o.verbose; }},
        OptionCase{"long quiet", {"--quiet", "a.tif"}, [](const Options& o) { return o.quiet; }},
        OptionCase{"verbose", {"--verbose", "a.tif"}, [](const Options& o) { return o.verbose && !o.quiet; }},
        OptionCase{"bundled short flags", {"-qvo", "x.pdf", "a.tif"},
                   [](const Options& o) { return o.quiet && o.verbose && o.output == "x.pdf"; }},
        OptionCase{"threads", {"--threads", "8", "a.tif"}, [](const Options& o) { return o.threads == 8; }},
        OptionCase{"threads with =", {"--threads=1", "a.tif"}, [](const Options& o) { return o.threads == 1; }},
        OptionCase{"skip existing", {"--skip-existing", "a.tif"}, [](const Options& o) { return o.skipExisting; }},
        OptionCase{"batch from a file", {"--batch", "list.txt"},
                   [](const Options& o) { return o.batch && o.batchList == "list.txt" && o.inputs.empty(); }},
        OptionCase{"batch from standard input", {"--batch", "-", "--jobs", "4"},
                   [](const Options& o) { return o.batch && o.batchList == "-" && o.jobs == 4; }},
        OptionCase{"shard", {"--batch=l", "--shard", "2/5"},
                   [](const Options& o) { return o.shardIndex == 2 && o.shardCount == 5; }},
        OptionCase{"first shard", {"--batch=l", "--shard=0/1"},
                   [](const Options& o) { return o.shardIndex == 0 && o.shardCount == 1; }},
        OptionCase{"help wins over what follows", {"-h", "--no-such-option"}, [](const Options& o) { return o.help; }},
        OptionCase{"long help without inputs", {"--help"}, [](const Options& o) { return o.help; }},
        OptionCase{"version without inputs", {"--version"}, [](const Options& o) { return o.version; }},
        OptionCase{"double dash ends options", {"-o", "x.pdf", "--", "-a.tif", "--keep-going"},
                   [](const Options& o) { return o.inputs == Args{"-a.tif", "--keep-going"} && !o.keepGoing; }},
        OptionCase{"a lone dash is standard input", {"-o", "x.pdf", "-"}, [](const Options& o) { return o.inputs == Args{"-"}; }},
        OptionCase{"pages of standard input are an input, not options", {"-o", "x.pdf", "a.tif", "-[2-3]"},
                   [](const Options& o) { return o.inputs == Args{"a.tif", "-[2-3]"}; }},
        OptionCase{"output to standard output", {"-o", "-", "-"},
                   [](const Options& o) { return o.output == "-" && o.inputs == Args{"-"}; }},
        OptionCase{"ocr alone is English", {"--ocr", "a.tif"},
                   [](const Options& o) { return o.ocrLanguages == "eng" && o.inputs == Args{"a.tif"}; }},
        OptionCase{"ocr with languages", {"--ocr", "eng+deu", "a.tif"},
                   [](const Options& o) { return o.ocrLanguages == "eng+deu" && o.inputs == Args{"a.tif"}; }},
        OptionCase{"ocr with = and a script", {"--ocr=script/Latin", "a.tif"},
                   [](const Options& o) { return o.ocrLanguages == "script/Latin" && o.inputs == Args{"a.tif"}; }},
        OptionCase{"ocr at the end", {"a.tif", "--ocr"}, [](const Options& o) { return o.ocrLanguages == "eng"; }},
        OptionCase{"ocr before a file name is English", {"--ocr", "scan_2.tif"},
                   [](const Options& o) { return o.ocrLanguages == "eng" && o.inputs == Args{"scan_2.tif"}; }},
        OptionCase{"ocr before an existing folder without extension", {"--ocr", ".", "-o", "x.pdf"},
                   [](const Options& o) { return o.ocrLanguages == "eng" && o.inputs == Args{"."}; }},
        OptionCase{"ocr before another option", {"--ocr", "--keep-going", "a.tif"},
                   [](const Options& o) { return o.ocrLanguages == "eng" && o.keepGoing; }},
        OptionCase{"no ocr by default", {"a.tif"},
                   [](const Options& o) { return o.ocrLanguages.empty() && !o.ocrRotate; }},
        OptionCase{"ocr-rotate after ocr is no language", {"--ocr", "--ocr-rotate", "a.tif"},
                   [](const Options& o) { return o.ocrLanguages == "eng" && o.ocrRotate && o.inputs == Args{"a.tif"}; }},
        OptionCase{"ocr-rotate for a batch", {"--ocr-rotate", "--batch", "l", "--ocr=deu"},
                   [](const Options& o) { return o.ocrLanguages == "deu" && o.ocrRotate && o.batch; }},
        OptionCase{"names with spaces, quotes and other bytes", {"a b.tif", "it's \"x\".tif", "\xc3\xa9t\xe9.tif"},
                   [](const Options& o) {
                       // Names must come through byte for byte. The first two escapes form one
                       // UTF-8 character, while the later \xe9 before a dot is not valid UTF-8, so
                       // any decoding or repair on the way would show here. When editing, keep a
                       // character that is no hex digit after each escape, or the compiler reads
                       // it as part of the escape.
                       return o.inputs == Args{"a b.tif", "it's \"x\".tif", "\xc3\xa9t\xe9.tif"};
                   }}),
    clitest::CaseName());

// One command line that must be refused, with a fragment of the expected reason. Fuller fragments
// tell apart the rules that may refuse the same option: "--jobs needs --batch" pins one rule,
// while plain "--jobs" pins only that the message names the option.
struct ErrorCase {
    const char* why;
    Args args;
    const char* words;  // part of the one-line reason
};
CLITEST_PRINTS_AS_WHY(ErrorCase)

class UsageError : public ::testing::TestWithParam<ErrorCase> {};

// Checks three things for each row: the line is refused, the reason contains the row's words, and
// the reason fits on one line.
TEST_P(UsageError, IsOneLineWithTheReason)
{
    const ErrorCase& c = GetParam();
    const ParsedCommandLine r = parseCommandLine(c.args);
    // An accepted line ends the case here, since there is then no reason to look at.
    ASSERT_FALSE(r.ok) << c.why;
    EXPECT_NE(r.error.find(c.words), std::string::npos) << c.why << ": " << r.error;
    // A newline anywhere fails, also one at the very end, so the parser must leave the line ending
    // to whoever prints the reason.
    EXPECT_EQ(r.error.find('\n'), std::string::npos) << r.error;
}

// Several rows mark the edge of a range accepted above. A shard index counts from 0 and must stay
// below the count: 2/5 and 0/1 pass, 3/3 does not, and 0/0 leaves no valid index at all. "-" and
// "-[2]" are different spellings of the same standard input, so together they count as using it
// twice. In the bundle -qz the q is known, and the message names only -z. A missing value is
// reported under the spelling that was typed, -o or --output.
INSTANTIATE_TEST_SUITE_P(
    Refused, UsageError,
    ::testing::Values(ErrorCase{"nothing at all", {}, "no INPUT"},
                      ErrorCase{"output without inputs", {"-o", "x.pdf"}, "no INPUT"},
                      ErrorCase{"output without its value", {"a.tif", "-o"}, "-o needs a value"},
                      ErrorCase{"long output without its value", {"a.tif", "--output"}, "--output needs a value"},
                      ErrorCase{"empty output", {"--output=", "a.tif"}, "needs a file name"},
                      ErrorCase{"output twice", {"-o", "x.pdf", "-o", "y.pdf", "a.tif"}, "given twice"},
                      ErrorCase{"standard input twice", {"-o", "x.pdf", "-", "a.tif", "-[2]"}, "only once"},
                      ErrorCase{"PDF named after standard input", {"-", "a.tif"}, "give its name with -o"},
                      ErrorCase{"standard output opened on the desktop", {"-o", "-", "--open", "a.tif"},
                                "--open cannot be used with -o -"},
                      ErrorCase{"standard output skipped as existing", {"--skip-existing", "-o", "-", "a.tif"},
                                "--skip-existing cannot be used with -o -"},
                      ErrorCase{"standard output in a batch", {"--batch", "l", "-o", "-"}, "-o cannot be used with --batch"},
                      ErrorCase{"unknown long option", {"--frobnicate", "a.tif"}, "unknown option --frobnicate"},
                      ErrorCase{"unknown short option", {"-x", "a.tif"}, "unknown option -x"},
                      ErrorCase{"unknown letter in a bundle", {"-qz", "a.tif"}, "unknown option -z"},
                      ErrorCase{"flag with a value", {"--open=yes", "a.tif"}, "takes no value"},
                      ErrorCase{"threads zero", {"--threads", "0", "a.tif"}, "--threads needs a whole number"},
                      ErrorCase{"threads not a number", {"--threads", "many", "a.tif"}, "not \"many\""},
                      ErrorCase{"threads negative", {"--threads=-2", "a.tif"}, "--threads"},
                      ErrorCase{"threads too many", {"--threads", "99999", "a.tif"}, "--threads"},
                      ErrorCase{"threads without value", {"a.tif", "--threads"}, "--threads needs a value"},
                      ErrorCase{"jobs zero", {"--batch", "l", "--jobs", "0"}, "--jobs"},
                      ErrorCase{"jobs with junk", {"--batch", "l", "--jobs", "4x"}, "--jobs"},
                      ErrorCase{"jobs without batch", {"--jobs", "2", "a.tif"}, "--jobs needs --batch"},
                      ErrorCase{"shard without batch", {"--shard", "0/2", "a.tif"}, "--shard needs --batch"},
                      ErrorCase{"shard index too large", {"--batch", "l", "--shard", "3/3"}, "--shard"},
                      ErrorCase{"shard without slash", {"--batch", "l", "--shard", "3"}, "--shard"},
                      ErrorCase{"shard of zero", {"--batch", "l", "--shard", "0/0"}, "--shard"},
                      ErrorCase{"shard with a sign", {"--batch", "l", "--shard", "-1/4"}, "--shard"},
                      ErrorCase{"batch without list", {"--batch"}, "--batch needs a value"},
                      ErrorCase{"batch with inputs", {"--batch", "l", "a.tif"}, "give no INPUT"},
                      ErrorCase{"batch with output", {"--batch", "l", "-o", "x.pdf"}, "-o cannot be used with --batch"},
                      ErrorCase{"batch with open", {"--batch", "l", "--open"}, "--open cannot be used"},
                      ErrorCase{"ocr with empty languages", {"--ocr=", "a.tif"}, "--ocr= needs languages"},
                      ErrorCase{"ocr-rotate without ocr", {"--ocr-rotate", "a.tif"}, "--ocr-rotate needs --ocr"},
                      ErrorCase{"ocr-rotate without ocr in a batch", {"--batch", "l", "--ocr-rotate"},
                                "--ocr-rotate needs --ocr"},
                      ErrorCase{"ocr-rotate with a value", {"--ocr", "--ocr-rotate=yes", "a.tif"}, "takes no value"}),
    clitest::CaseName());

// Looks for each word as plain text anywhere in the help. The list is kept by hand, so a new
// option or exit status is covered only once it is added here.
TEST(CommandLine, HelpNamesEveryOptionAndExitStatus)
{
    const std::string help = helpText();
    // The exit statuses are searched with two blanks before and one after, so that a digit inside
    // other text does not count. This ties the test to the layout of that table in the help.
    // EXPECT_NE lets the loop go on, so one run names all the missing words.
    for (const char* word : {"--output", "--keep-going", "--open", "--quiet", "--verbose", "--help", "--version",
                             "--threads", "--batch", "--jobs", "--skip-existing", "--shard", "--ocr", "--ocr-rotate", "--",
                             "Exit status",
                             "  0 ", "  1 ", "  2 ", "  3 ", "newline"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
    // The short usage text comes from a function of its own, so it is checked apart from the help.
    EXPECT_NE(usageText().find("INPUT..."), std::string::npos);
}

}  // namespace
}  // namespace voralixcli
