/*
 * Turns a batch list, read whole from a file or standard input, into records of one PDF with its
 * inputs and options. The text is cut into lines, a line into tab-separated fields; leading option
 * fields are applied over the caller's defaults, the next field names the PDF and the rest are its
 * inputs. A malformed line is not dropped but returned with its problem set, so that the caller
 * can report it and go on with the others. Loading is a separate step that fails as a whole.
 */
#include "batch_list.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voralixcli {

namespace {

// Keeps empty fields, so that readLine can name a doubled or trailing tab: "a", tab, tab, "b"
// gives "a", "" and "b". The result has at least one field, even for an empty line.
std::vector<std::string> splitTabs(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = line.find('\t', start);
        // Without a further tab the length is far too large, and substr cuts it at the end of the
        // line.
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

// Reads the option fields at the start of the line; returns the index of
// the PDF's field, or fields.size() with `problem` set.
std::size_t readOptions(const std::vector<std::string>& fields, DocumentOptions* options, std::string* problem)
{
    std::size_t k = 0;
    for (; k < fields.size() && fields[k].rfind("--", 0) == 0; ++k) {
        // The field "--" ends the options and is skipped itself. If it is the last field, the
        // index returned equals fields.size() and readLine reports the missing PDF name.
        if (fields[k] == "--")
            return k + 1;
        const std::size_t eq = fields[k].find('=');
        // The field starts with "--", so eq is at least 2 and the subtraction cannot wrap. For
        // "--x=5" eq is 3 and the name is the one character "x".
        const std::string name = fields[k].substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        if (eq == std::string::npos && readDocumentFlag(fields[k].substr(2), options))
            continue;
        if (eq != std::string::npos) {
            // The flag is tried on a throwaway object, so asking whether the name is a flag leaves
            // the line's real options alone.
            DocumentOptions probe;
            if (readDocumentFlag(name, &probe)) {
                *problem = "option --" + name + " takes no value";
                return fields.size();
            }
        }
        // What is left without "=" is either an option lacking its value or an unknown name. The
        // trial call with an empty value is made only to tell these apart; its error text is
        // dropped.
        if (eq == std::string::npos) {
            DocumentOptions probe;
            std::string error;
            *problem = readDocumentOption(name, "", &probe, &error)
                           ? "option " + fields[k] + " needs its value after \"=\" in the same field"
                           : "unknown option " + fields[k] + " (a PDF whose name starts with \"--\" follows a field \"--\")";
            return fields.size();
        }
        // Only the first "=" separates, so a value may hold more of them. A false return is taken
        // as an unknown name; a known name with a bad value shows in the problem text, tested
        // next.
        if (!readDocumentOption(name, fields[k].substr(eq + 1), options, problem)) {
            *problem = "unknown option --" + name + " (a PDF whose name starts with \"--\" follows a field \"--\")";
            return fields.size();
        }
        if (!problem->empty())
            return fields.size();
    }
    return k;
}

// The first problem found is the one reported. When an option is at fault the output and inputs
// stay empty.
BatchLine readLine(unsigned number, const std::string& line, const DocumentOptions& base)
{
    BatchLine out;
    out.number = number;
    // A copy, so options on one line do not carry over to the next.
    out.document = base;
    std::vector<std::string> fields = splitTabs(line);
    const std::size_t first = readOptions(fields, &out.document, &out.problem);
    if (!out.problem.empty())
        return out;
    // False when the line holds nothing but options; the output then stays empty and is reported
    // below.
    if (first < fields.size()) {
        out.output = fields[first];
        out.inputs.assign(fields.begin() + static_cast<std::ptrdiff_t>(first) + 1, fields.end());
    }
    if (line.find('\0') != std::string::npos)
        out.problem = "the line holds a NUL byte";
    else if (out.output.empty())
        out.problem = "the PDF name before the first tab is empty";
    else if (out.inputs.empty())
        out.problem = "no inputs: the PDF name must be followed by a tab and the inputs, separated by tabs"
                      " (a newline always ends a line, so names holding one cannot be listed)";
    else
        for (std::size_t k = 0; k < out.inputs.size() && out.problem.empty(); ++k)
            if (out.inputs[k].empty())
                out.problem = "input " + std::to_string(k + 1) + " is empty (two tabs in a row, or a tab at the end)";
    // A batch's standard input is its list and its standard output its
    // report; neither can carry a document.
    if (out.problem.empty() &&
        (out.output == "-" || std::any_of(out.inputs.begin(), out.inputs.end(),
                                          [](const std::string& input) { return isStandardInput(input); })))
        out.problem = "standard input and output (\"-\") cannot be used in a batch list; write ./- for a file named -";
    return out;
}

}  // namespace

std::vector<BatchLine> readBatchList(const std::string& text, unsigned index, unsigned count,
                                     const DocumentOptions& base)
{
    std::vector<BatchLine> lines;
    std::map<std::string, unsigned> firstLineOfOutput;
    unsigned number = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // Blank lines are counted too, so the numbers match those an editor shows.
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        BatchLine parsed = readLine(number, line, base);
        // Two documents writing one PDF would race and one would be lost.
        if (parsed.problem.empty()) {
            // Normalising makes "out/./a.pdf" and "out/a.pdf" one key. It works on the text alone,
            // so two names joined by a symbolic link still count as different.
            const std::string key = std::filesystem::path(parsed.output).lexically_normal().string();
            // emplace keeps the earlier entry, so a third use of a name also points to the first
            // line. Lines with a problem claim no name.
            const auto [it, fresh] = firstLineOfOutput.emplace(key, number);
            if (!fresh)
                parsed.problem = "the PDF is the same as on line " + std::to_string(it->second);
        }
        // The share is taken only after the duplicate check, so a clash with a line in another
        // share is still found.
        if (number % count == index)
            lines.push_back(std::move(parsed));
    }
    return lines;
}

// Sets the text only on success and the error only on failure; a read that breaks off half way
// delivers nothing.
bool loadBatchList(const std::string& name, std::string* text, std::string* error)
{
    const bool standardInput = name == "-";
    const std::string shown = standardInput ? std::string("standard input") : name;
    const int fd = standardInput ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot read the batch list " + shown + ": " + std::strerror(errno);
        return false;
    }
    std::string all;
    int readError = 0;
    // A folder opens like a file but gives no lines; it is named as such
    // rather than read as an empty list.
    struct stat st{};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        readError = EISDIR;
    } else {
        char buf[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                all.append(buf, static_cast<std::size_t>(n));
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                // Kept at once, because the close below may change errno.
                readError = errno;
                break;
            }
        }
    }
    // Only a descriptor opened here is closed; standard input belongs to the process.
    if (!standardInput)
        ::close(fd);
    if (readError == EISDIR) {
        *error = "the batch list " + shown + " is a folder, not a list of documents"
                 " (a folder to convert into one PDF is an INPUT, without --batch)";
        return false;
    }
    if (readError != 0) {
        *error = "cannot read the batch list " + shown + ": " + std::strerror(readError);
        return false;
    }
    *text = std::move(all);
    return true;
}

}  // namespace voralixcli
