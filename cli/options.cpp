/*
 * Turns the command line into one set of options or one error text, and supplies the usage and
 * help wording. A reader walks the arguments once from left to right, collecting inputs as they
 * come and taking long and short options apart; options that describe a document go through
 * functions usable outside the reader too. The first error, or a request for help or the version,
 * ends the walk. Rules that involve several options are judged after it, so the order in which
 * those options were given does not matter.
 */
#include "options.h"

#include "messages.h"

#include <cstddef>

#include <sys/stat.h>

namespace voralixcli {

namespace {

// A positive whole number no larger than `limit`, written in plain digits.
bool readCount(const std::string& text, unsigned limit, unsigned* value)
{
    // Nine digits give at most 999999999, which fits a 32-bit unsigned, so the sum below cannot
    // wrap round before it is compared with `limit`.
    if (text.empty() || text.size() > 9)
        return false;
    unsigned n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    // Zero is refused because the thread and job counts keep 0 for "not given". `value` is written
    // only on success, so a refused text leaves the caller's number as it was. Leading zeros pass:
    // "08" gives 8.
    if (n == 0 || n > limit)
        return false;
    *value = n;
    return true;
}

// "i/count" with 0 <= i < count.
bool readShard(const std::string& text, unsigned* index, unsigned* count)
{
    // The split is at the first slash: "1/2/3" leaves "2/3" as the count, which readCount refuses
    // because a slash is no digit.
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos || slash == 0)
        return false;
    const std::string first = text.substr(0, slash);
    unsigned i = 0;
    // readCount refuses zero, yet 0 is the first valid index, so it is matched on its own. Other
    // indexes that start with 0, such as "01", are refused.
    if (first == "0")
        i = 0;
    else if (first[0] == '0' || !readCount(first, 1000000, &i))
        return false;
    unsigned n = 0;
    // "2/3" gives index 2 and count 3; "3/3" is refused, since no number leaves the remainder 3
    // when divided by 3. An empty count fails in readCount. The two results are written together
    // after the last check, so a caller never sees half a shard.
    if (!readCount(text.substr(slash + 1), 1000000, &n) || i >= n)
        return false;
    *index = i;
    *count = n;
    return true;
}

// A text that can only be a list of recognition languages: names of
// letters, digits and underscores joined by '+' ("eng", "eng+deu",
// "chi_sim"), and no file or folder of that name.
bool looksLikeLanguages(const std::string& text)
{
    // A plus sign may stand only between two names: "+eng", "eng+" and "eng++deu" would each
    // contain an empty one.
    if (text.empty() || text.front() == '+' || text.back() == '+' || text.find("++") != std::string::npos)
        return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '+'))
            return false;
    // A name that exists on disk is left to be an INPUT. With a folder "eng" in the current
    // directory, "--ocr eng" converts that folder and recognises with the default language;
    // "--ocr=eng" avoids the question. When stat fails for whatever reason, the text counts as
    // languages.
    struct stat status;
    return stat(text.c_str(), &status) != 0;
}

// Well-formed UTF-8, as the PDF's properties are text.
bool isUtf8(const std::string& text)
{
    // The loop header has no step: `k` moves on at the end of the body by the length of the
    // character just checked. An empty text passes.
    for (std::size_t k = 0; k < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[k]);
        // The lead byte tells how many continuation bytes follow. The value 4 marks bytes that
        // cannot start a character: a stray continuation byte (0x80 to 0xBF) or one from 0xF8 up.
        const std::size_t extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
        // The character's last byte is at k + extra, so that index has to lie inside the text
        // before the loop below reads up to it.
        if (extra == 4 || (extra != 0 && k + extra >= text.size()))
            return false;
        // The shifted mask keeps the lead byte's own value bits: 0x1F, 0x0F or 0x07 for one, two
        // or three extra bytes. For the bytes C3 A9, `v` starts as 3 and becomes 3 * 64 + 0x29 =
        // 0xE9.
        unsigned long v = extra == 0 ? c : c & (0x3F >> extra);
        for (std::size_t j = 1; j <= extra; ++j) {
            const unsigned char d = static_cast<unsigned char>(text[k + j]);
            if ((d & 0xC0) != 0x80)
                return false;
            v = (v << 6) | (d & 0x3F);
        }
        // The smallest code point that needs each length, indexed by `extra`. A smaller value was
        // written longer than necessary, which UTF-8 forbids: C0 80 decodes to 0, below 0x80.
        // Values past 0x10FFFF and the surrogates D800 to DFFF are no characters either.
        static const unsigned long least[] = {0, 0x80, 0x800, 0x10000};
        if (v < least[extra] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
            return false;
        k += extra + 1;
    }
    return true;
}

// Upper limits for --threads and --jobs. A larger number is refused with a message that names the
// limit, not lowered to it.
constexpr unsigned maxThreads = 1024;
constexpr unsigned maxJobs = 1024;

// One pass over the arguments. The methods share the position, the options gathered so far, the
// first error and the stop mark, so an object serves for a single call of read(). It holds a
// reference to the arguments, which must outlive it.
class Reader {
public:
    explicit Reader(const std::vector<std::string>& args) : args_(args) {}

    ParsedCommandLine read()
    {
        // Set by a bare "--"; from then on arguments go to the inputs whatever they start with. A
        // "-" after it still means standard input, because that is decided later from the text of
        // the input; a file of that name is given as "./-".
        bool optionsEnded = false;
        for (i_ = 0; i_ < args_.size() && !stop_ && error_.empty(); ++i_) {
            const std::string& arg = args_[i_];
            // Arguments shorter than two characters are inputs, the lone "-" among them.
            // isStandardInput is asked as well because "-[2-3]" would otherwise be read as bundled
            // short options.
            if (optionsEnded || arg.size() < 2 || arg[0] != '-' || isStandardInput(arg))
                o_.inputs.push_back(arg);
            else if (arg == "--")
                optionsEnded = true;
            else if (arg[1] == '-')
                readLong(arg.substr(2));
            else
                readShort(arg);
        }
        // Skipped after --help or --version, so that these work without an INPUT or beside options
        // that do not go together.
        if (error_.empty() && !stop_)
            checkCombination();
        ParsedCommandLine result;
        // The options are handed over even when there is an error; they may then be half filled,
        // so `ok` has to be looked at first.
        result.ok = error_.empty();
        result.error = error_;
        result.options = o_;
        return result;
    }

private:
    // The value of an option: the text after "=" or the next argument.
    bool value(const std::string& shown, const std::string* attached, std::string* out)
    {
        // A null `attached` means there was no "="; an empty text means there was one with nothing
        // after it. "--title=" therefore gives an empty value and does not take the next argument.
        if (attached != nullptr) {
            *out = *attached;
            return true;
        }
        // The next argument is taken whatever it starts with: "--title -q" makes "-q" the title,
        // and "-o -" names standard output. Moving `i_` past it keeps read() from seeing it again
        // as an argument of its own.
        if (i_ + 1 >= args_.size()) {
            error_ = fill(tr("option {1} needs a value"), {shown});
            return false;
        }
        *out = args_[++i_];
        return true;
    }

    void readLong(const std::string& body)
    {
        // Only the first "=" separates: "--title=a=b" has the value "a=b".
        const std::size_t eq = body.find('=');
        const std::string name = body.substr(0, eq);
        const std::string shown = "--" + name;
        std::string attachedText;
        const std::string* attached = nullptr;
        if (eq != std::string::npos) {
            attachedText = body.substr(eq + 1);
            attached = &attachedText;
        }
        struct Flag {
            const char* name;
            bool Options::*field;
        };
        // Options that are plain switches, each tied to the field it sets. A new switch needs one
        // entry here and its field in Options; --pdfa is not among them because it belongs to the
        // document's options.
        static const Flag flags[] = {
            {"keep-going", &Options::keepGoing}, {"open", &Options::open},
            {"quiet", &Options::quiet},          {"verbose", &Options::verbose},
            {"help", &Options::help},            {"version", &Options::version},
            {"skip-existing", &Options::skipExisting}, {"ocr-rotate", &Options::ocrRotate},
        };
        for (const Flag& f : flags) {
            if (name != f.name)
                continue;
            if (attached != nullptr) {
                error_ = fill(tr("option {1} takes no value"), {shown});
                return;
            }
            o_.*f.field = true;
            // Assigning here cannot clear an earlier stop, since read() ends its loop as soon as
            // one is set.
            stop_ = o_.help || o_.version;
            return;
        }
        if (readDocumentFlag(name, &o_.document)) {
            if (attached != nullptr)
                error_ = fill(tr("option {1} takes no value"), {shown});
            return;
        }
        std::string v;
        // Asked before a value is fetched, so that an unknown name ends in "unknown option" and
        // not in a complaint about a missing value.
        if (isDocumentOption(name)) {
            if (value(shown, attached, &v))
                readDocumentOption(name, v, &o_.document, &error_);
        } else if (name == "output") {
            if (value(shown, attached, &v))
                setOutput(shown, v);
        } else if (name == "threads") {
            if (value(shown, attached, &v) && !readCount(v, maxThreads, &o_.threads))
                error_ = fill(tr("option --threads needs a whole number from 1 to {1}, not \"{2}\""), {std::to_string(maxThreads), v});
        } else if (name == "jobs") {
            if (value(shown, attached, &v) && !readCount(v, maxJobs, &o_.jobs))
                error_ = fill(tr("option --jobs needs a whole number from 1 to {1}, not \"{2}\""), {std::to_string(maxJobs), v});
        } else if (name == "shard") {
            if (value(shown, attached, &v) && !readShard(v, &o_.shardIndex, &o_.shardCount))
                error_ = fill(tr("option --shard needs i/count with 0 <= i < count, not \"{1}\""), {v});
        } else if (name == "ocr") {
            // The languages are optional: attached, or the next argument
            // when it cannot be an input.
            if (attached != nullptr)
                o_.ocrLanguages = *attached;
            else if (i_ + 1 < args_.size() && looksLikeLanguages(args_[i_ + 1]))
                o_.ocrLanguages = args_[++i_];
            else
                o_.ocrLanguages = "eng";
            // Reached with an empty text only through "--ocr=", as the other two branches give at
            // least one character.
            if (o_.ocrLanguages.empty())
                error_ = tr("option --ocr= needs languages, e.g. --ocr=eng+deu");
        } else if (name == "batch") {
            if (value(shown, attached, &v)) {
                if (v.empty())
                    error_ = tr("option --batch needs a list file or \"-\"");
                o_.batch = true;
                o_.batchList = v;
            }
        } else {
            error_ = fill(tr("unknown option {1}"), {shown});
        }
    }

    // Bundled short options ("-qv"); -o takes the rest of the argument or
    // the next one.
    void readShort(const std::string& arg)
    {
        // Letters are handled one by one until an error, so "-qv" sets both switches. In
        // "-qoout.pdf" the "o" ends the bundle and "out.pdf" is its value; "-o-" names standard
        // output.
        for (std::size_t k = 1; k < arg.size() && error_.empty(); ++k) {
            const char c = arg[k];
            if (c == 'o') {
                const std::string rest = arg.substr(k + 1);
                std::string v;
                if (value("-o", rest.empty() ? nullptr : &rest, &v))
                    setOutput("-o", v);
                return;
            }
            if (c == 'q')
                o_.quiet = true;
            else if (c == 'v')
                o_.verbose = true;
            else if (c == 'h')
                o_.help = stop_ = true;
            else
                error_ = fill(tr("unknown option {1}"), {std::string("-") + c});
            // Letters after "h" are not looked at, so "-hx" shows the help and does not complain
            // about "x".
            if (stop_)
                return;
        }
    }

    // An empty name is refused, which lets an empty `output` stand for "not given yet" in the test
    // for a second -o and in checkCombination.
    void setOutput(const std::string& shown, const std::string& v)
    {
        if (v.empty())
            error_ = fill(tr("option {1} needs a file name"), {shown});
        else if (!o_.output.empty())
            error_ = fill(tr("option {1} given twice"), {shown});
        else
            o_.output = v;
    }

    // Finds out whether the name is known by trying it with an empty value on scratch options. The
    // value's error is thrown away; this works because readDocumentOption returns true for a known
    // name even when it refuses the value.
    static bool isDocumentOption(const std::string& name)
    {
        DocumentOptions ignored;
        std::string error;
        return readDocumentOption(name, "", &ignored, &error);
    }

    void checkCombination()
    {
        if (o_.ocrRotate && o_.ocrLanguages.empty()) {
            error_ = tr("--ocr-rotate needs --ocr");
            return;
        }
        // A batch is judged by its own rules and returns early. --fit without --page-size is not
        // refused here, since a line of the list may bring document options of its own.
        if (o_.batch) {
            if (!o_.inputs.empty())
                error_ = tr("--batch reads its documents from the list; give no INPUT with it");
            else if (!o_.output.empty())
                error_ = tr("-o cannot be used with --batch: each line of the list names its PDF");
            else if (o_.open)
                error_ = tr("--open cannot be used with --batch");
            return;
        }
        unsigned standardInputs = 0;
        for (const std::string& input : o_.inputs)
            standardInputs += isStandardInput(input) ? 1 : 0;
        const bool toStandardOutput = o_.output == "-";
        // A chain, so one message is given even when several rules are broken. The missing INPUT
        // comes last: "--jobs 4" alone is answered with "--jobs needs --batch". Only the first
        // input matters for the name, so "a.tif -" passes without -o while "- a.tif" does not.
        if (o_.document.fitGiven && o_.document.pageWidth == 0)
            error_ = tr("--fit needs --page-size");
        else if (standardInputs > 1)
            error_ = tr("INPUT - (standard input) can be given only once");
        else if (!o_.inputs.empty() && isStandardInput(o_.inputs.front()) && o_.output.empty())
            error_ = tr("the PDF cannot be named after standard input: give its name with -o (or -o - for standard output)");
        else if (toStandardOutput && o_.open)
            error_ = tr("--open cannot be used with -o -: the PDF goes to standard output");
        else if (toStandardOutput && o_.skipExisting)
            error_ = tr("--skip-existing cannot be used with -o -: standard output holds no earlier PDF");
        else if (o_.jobs != 0)
            error_ = tr("--jobs needs --batch");
        else if (o_.shardCount != 1)
            error_ = tr("--shard needs --batch");
        else if (o_.inputs.empty())
            error_ = tr("no INPUT given");
    }

    const std::vector<std::string>& args_;
    // A member and not a local of read(), because value() and --ocr move it past the arguments
    // they consume.
    std::size_t i_ = 0;
    Options o_;
    std::string error_;
    bool stop_ = false;
};

}  // namespace

// More than three characters are required so that "-[]", with nothing between the brackets, is not
// taken. For "-[2-3]", six characters long, the selection is the three from position 2: "2-3". It
// is cut out but not checked here; a plain "-" gives an empty one. `selection` may be null, and
// stays untouched when the answer is false.
bool isStandardInput(const std::string& input, std::string* selection)
{
    const bool pages = input.size() > 3 && input.compare(0, 2, "-[") == 0 && input.back() == ']';
    if (input != "-" && !pages)
        return false;
    if (selection != nullptr)
        *selection = pages ? input.substr(2, input.size() - 3) : std::string();
    return true;
}

bool readDocumentFlag(const std::string& name, DocumentOptions* options)
{
    if (name != "pdfa")
        return false;
    options->pdfa = true;
    return true;
}

// The return value says whether the name is known, not whether the value was good: a bad value
// returns true with `*error` set, so callers have to look at both. False leaves options and error
// untouched. `error` must not be null.
bool readDocumentOption(const std::string& name, const std::string& value, DocumentOptions* options,
                        std::string* error)
{
    voralix::DocumentProperties& p = options->properties;
    std::string* text = name == "title"      ? &p.title
                        : name == "author"   ? &p.author
                        : name == "subject"  ? &p.subject
                        : name == "keywords" ? &p.keywords
                        : name == "creator"  ? &p.creator
                                             : nullptr;
    if (text != nullptr) {
        if (!isUtf8(value))
            *error = fill(tr("option {1} needs UTF-8 text"), {"--" + name});
        else
            *text = value;
        return true;
    }
    if (name == "page-size") {
        if (!voralix::readPageSize(value, &options->pageWidth, &options->pageHeight))
            *error = fill(tr("option --page-size needs A4, Letter, Legal, A3, A5 or WxH with mm, in or pt (sides from 3 pt "
                             "to 200 in), not \"{1}\""),
                          {value});
        return true;
    }
    if (name == "fit") {
        if (voralix::readFit(value, &options->fit))
            options->fitGiven = true;
        else
            *error = fill(tr("option --fit needs into, fill, exact or shrink, not \"{1}\""), {value});
        return true;
    }
    if (name == "dpi") {
        // The "!" is cut off before the number is read: "300!" gives 300 with the override, while
        // "!" alone leaves an empty text, which is refused. A later --dpi without the mark
        // switches the override off again.
        const bool override = !value.empty() && value.back() == '!';
        unsigned dpi = 0;
        if (!readCount(override ? value.substr(0, value.size() - 1) : value, 65535, &dpi)) {
            *error = fill(tr("option --dpi needs a whole number from 1 to 65535, with ! to apply it to every page, not "
                             "\"{1}\""),
                          {value});
        } else {
            options->dpi = dpi;
            options->dpiOverride = override;
        }
        return true;
    }
    if (name == "pages") {
        // The parser puts its own reason into `*error`, and the failing branch wraps that text in
        // a message that names the option.
        if (voralix::parsePageSelection(value, &options->pages, error))
            options->pagesGiven = true;
        else
            *error = fill(tr("option --pages: {1}"), {*error});
        return true;
    }
    if (name == "rotate") {
        if (!voralix::parseTurn(value, &options->rotate))
            *error = fill(tr("option --rotate needs degrees in quarter turns (90, 180, 270 or -90), not \"{1}\""), {value});
        return true;
    }
    if (name == "date") {
        if (!voralix::readDocumentDate(value, &options->date))
            *error = fill(tr("option --date needs YYYY-MM-DD, YYYY-MM-DDThh:mm[:ss][Z] (UTC) or @SECONDS, not \"{1}\""),
                          {value});
        else
            options->dateGiven = true;
        return true;
    }
    return false;
}

// Expects the arguments without the program's name. The temporary Reader lives until the result,
// which holds copies, has been returned.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& args) { return Reader(args).read(); }

namespace {

// Shared by the short usage and the full help, so both begin with the same translated text.
std::string usageLines()
{
    return tr("usage: voralix-convert [options] INPUT...\n"
              "       voralix-convert [options] --batch LIST [--jobs N] [--shard i/count]\n");
}

}  // namespace

std::string usageText()
{
    return usageLines() + tr("Try 'voralix-convert --help' for more.\n");
}

// The defaults and limits named here are plain text, not taken from the code: "default: eng"
// repeats the literal in readLong, for example, so a change there has to be made here too.
std::string helpText()
{
    // One text per section, so that a change of one leaves the others'
    // translations as they are; option names, JSON fields and values and
    // exit statuses stay as they are in every language.
    return usageLines() + "\n" +
           tr("Converts TIFF files into one PDF, one page per TIFF page, in the order given.\n"
           "Each INPUT is a TIFF file or a folder; a folder adds every *.tif and *.tiff\n"
           "file below it (any letter case), a folder's files before its subfolders, in\n"
           "natural name order (scan_2 before scan_10).\n"
           "A file may be followed by the pages to take, FILE.tif[2,4-6,9-]: single\n"
           "pages and ranges from 1, an open range to the last page; the pages keep\n"
           "the file's order. A name that exists as it is stays a name, brackets and\n"
           "all; for such a file give the pages with --pages.\n"
           "INPUT - reads one TIFF from standard input, not from a terminal, once only;\n"
           "-[2-3] takes pages of it, ./- is a file named -. When it comes first, -o\n"
           "is needed.\n")
           + "\n" +
           tr("Options:\n"
           "  -o, --output PDF     the PDF to write; without it, the first file's name\n"
           "                       without its .tif/.tiff extension, plus .pdf, in the\n"
           "                       first INPUT's folder (the folder itself when INPUT is\n"
           "                       a folder); -o - writes the PDF to standard output\n"
           "                       (a file or a pipe, not a terminal) once it is\n"
           "                       complete; a run that fails writes nothing there\n"
           "      --keep-going     leave out inputs that cannot be converted, name them,\n"
           "                       and write the PDF from the rest (exit status 3)\n"
           "      --open           open the PDF with the desktop's default application\n"
           "  -q, --quiet          no progress and no notes, only errors\n"
           "  -v, --verbose        also the TIFF library's warnings and messages\n"
           "      --threads N      worker threads per document (default: the cores this\n"
           "                       process may use; in a batch, shared among the jobs)\n"
           "      --skip-existing  leave a document whose PDF exists already untouched\n"
           "      --pages P        the pages of each file given without [P] of its own\n"
           "      --rotate D       turn every page by D degrees clockwise (90, 180, 270,\n"
           "                       -90): shown turned, its image data unchanged\n"
           "      --ocr [LANGS]    make the text searchable: recognise the text of every\n"
           "                       page (OCR) and lay it invisibly over the page; LANGS\n"
           "                       are Tesseract's names joined by +, e.g. eng+deu\n"
           "                       (default: eng; write --ocr=LANGS when a file has the\n"
           "                       same name)\n"
           "      --ocr-rotate     with --ocr: show each page whose text stands on its\n"
           "                       side or its head turned so that it reads upright\n"
           "                       (its image data unchanged), and name it\n")
           + "\n" +
           tr("Document properties (UTF-8 text; each replaces what the TIFF tags give):\n"
           "      --title T, --author A, --subject S, --keywords K, --creator C\n"
           "      --date D         the PDF's creation and modification date: YYYY-MM-DD,\n"
           "                       YYYY-MM-DDThh:mm[:ss][Z] (UTC) or @SECONDS since 1970;\n"
           "                       without it SOURCE_DATE_EPOCH, when set, stands in for\n"
           "                       the current time where the TIFF gives no date\n"
           "      --pdfa           an archival PDF (PDF/A-2b), with the colour profiles\n"
           "                       of Debian's icc-profiles-free and libgs-common\n")
           + "\n" +
           tr("Page size (without it each page is as large as its image):\n"
           "      --page-size S    A4, Letter, Legal, A3, A5 or WxH in mm (the default),\n"
           "                       in or pt, e.g. 210x297mm; turned to landscape for\n"
           "                       images wider than tall\n"
           "      --fit F          into: the whole image, as large as fits, centred\n"
           "                       (the default); fill: the page covered, the rest cut\n"
           "                       off; exact: stretched to the page; shrink: as into,\n"
           "                       but never enlarged\n"
           "      --dpi N          the resolution of pages that give none (default\n"
           "                       300); N! for every page, whatever it gives\n")
           + "\n" +
           tr("  -h, --help           this text\n"
           "      --version        the program's and the TIFF library's versions\n"
           "  --                   ends the options: later arguments are INPUTs even when\n"
           "                       they start with \"-\"\n")
           + "\n" +
           tr("Batches:\n"
           "  --batch LIST         convert the documents listed in LIST (\"-\": standard\n"
           "                       input), one per line: the PDF, a tab, then its inputs\n"
           "                       separated by tabs (files or folders). Names in a list\n"
           "                       cannot hold a tab or a newline; a line ending in\n"
           "                       CR LF is read without the CR; empty lines are skipped.\n"
           "                       A line may start with document options, one per\n"
           "                       field as --name=value (--title=... --date=...) or\n"
           "                       --pdfa, up to the PDF or a field \"--\"; they add to\n"
           "                       the command line's for that document.\n"
           "                       One JSON line per document on standard output:\n"
           "                       line, output, inputs, pages, status (converted,\n"
           "                       incomplete, failed, skipped, malformed), seconds,\n"
           "                       message\n"
           "  --jobs N             documents converted at the same time, each in its own\n"
           "                       process (default: the cores this process may use)\n"
           "  --shard i/count      only the lines whose number (counting from 1) leaves\n"
           "                       the remainder i when divided by count, so that count\n"
           "                       tasks with i = 0 .. count-1 share one list\n")
           + "\n" +
           tr("Progress is shown on standard error when it is a terminal and -q is not given.\n"
           "\n"
           "Exit status:\n"
           "  0  converted (in a batch: every document converted or skipped)\n"
           "  1  failed: no PDF written (in a batch: some document failed)\n"
           "  2  bad usage, or a malformed line in the batch list\n"
           "  3  PDF written with inputs left out (only with --keep-going)\n"
           "  130, 143, 129  stopped by SIGINT, SIGTERM or SIGHUP; temporary files removed\n"
           "  141  the reader of standard output (-o -, or a batch's report) has gone\n"
           "In a batch the status is the worst of the documents' (2 before 1 before 3).\n");
}

}  // namespace voralixcli
