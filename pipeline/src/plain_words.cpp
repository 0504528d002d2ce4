/*
 * Turns problem kinds, errno values and collected library messages into sentences a person can
 * read, most of them translated. describeProblem chooses by kind and describeOutputFailure by
 * errno value, and both put the file's name into the result. lineNamedIn and replaceMentions
 * instead work on text that already exists: one reads a row number out of it, the other exchanges
 * a path within it. No call depends on an earlier one.
 */
#include "plain_words.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "voralix_translation.h"

namespace voralix {

namespace {

// Page 0 stands for the file as a whole: "scan.tif: " rather than "scan.tif, page 3: ".
std::string named(const std::string& file, unsigned page)
{
    return page != 0 ? fill(tr("{1}, page {2}: "), {file, std::to_string(page)}) : file + ": ";
}

}  // namespace

unsigned lineNamedIn(const std::string& libraryText)
{
    // Decoders name the row as "at line 27" or "scanline 12"; a wrapped -1
    // is no row a person can look for.
    static const std::regex line("(?:line|row) ([0-9]{1,10})");
    std::smatch match;
    // The first match counts, and the pattern may start inside a word, which is how "scanline 12"
    // is found.
    if (!std::regex_search(libraryText, match, line))
        return 0;
    // Ten digits can exceed 32 bits; strtoul then returns its largest value where unsigned long is
    // that narrow, and the limit below turns it into 0 as well.
    const unsigned long value = std::strtoul(match[1].str().c_str(), nullptr, 10);
    return value > 0x7fffffffUL ? 0 : static_cast<unsigned>(value);
}

std::string describeProblem(const Problem& problem, const std::string& file)
{
    using Kind = Problem::Kind;
    const std::string at = named(file, problem.page);
    switch (problem.kind) {
    case Kind::Unopenable:
        // An error of 0 would make strerror describe a success, so EIO takes its place.
        return fill(tr("{1} cannot be opened: {2}"), {file, std::strerror(problem.error != 0 ? problem.error : EIO)});
    case Kind::NotRegularFile: return fill(tr("{1} is not a regular file"), {file});
    case Kind::NotTiff: return file + ": " + tr("this is not a TIFF file that can be read");
    case Kind::PagesUnreadable: return at + tr("the file is damaged: its list of pages cannot be read");
    case Kind::Unsupported:
        return at + (problem.detail.empty() ? tr("this kind of image is not supported")
                                            : fill(tr("this kind of image is not supported ({1})"), {problem.detail}));
    case Kind::Damaged:
        // A detail replaces the general phrase, while a known line is added after either one.
        return at + (problem.detail.empty() ? tr("the image data is damaged") : problem.detail) +
               (problem.line != 0 ? fill(tr(" (line {1})"), {std::to_string(problem.line)}) : std::string());
    case Kind::Memory: return at + tr("the image is too large to convert (not enough memory)");
    case Kind::NoPages: return describeNoPages(file);
    case Kind::PageNotInFile:
        // The page count selects singular or plural. This sentence names the page itself, so it
        // starts from the file alone and not from the prefix with the page.
        return fill(trn("{1} has {2} page; page {3} was chosen", "{1} has {2} pages; page {3} was chosen", problem.pages),
                    {file, std::to_string(problem.pages), std::to_string(problem.page)});
    // These kinds have no sentence of their own and get the general one after the switch.
    case Kind::Output:
    case Kind::None:
    case Kind::Unknown: break;
    }
    return at + (problem.page != 0 ? tr("the page cannot be converted") : tr("the file cannot be converted"));
}

std::string describeOutputFailure(const std::string& pdf, const std::string& folder, int error)
{
    std::string place = folder;
    // The size check keeps the root folder "/" from becoming empty.
    if (place.size() > 1 && place.back() == '/')
        place.pop_back();
    std::string why;
    switch (error) {
    case ENOSPC: why = fill(tr("no space left on the device holding {1}"), {place}); break;
    case EDQUOT: why = fill(tr("the disk quota on the device holding {1} is used up"), {place}); break;
    case EFBIG: why = fill(tr("the PDF is larger than the file system holding {1} allows"), {place}); break;
    case EIO: why = fill(tr("the device holding {1} reported an input/output error"), {place}); break;
    case EROFS: why = fill(tr("{1} is on a file system that can only be read"), {place}); break;
    case EACCES:
    case EPERM: why = fill(tr("no permission to write in {1}"), {place}); break;
    case ENOENT:
    case ENOTDIR:
        why = fill(tr("the folder {1} is gone: it was removed or renamed during the conversion"), {place});
        break;
    case 0: why = fill(tr("writing it in {1} failed"), {place}); break;
    // Other errors use the system's own words, with the folder added because those words do not
    // name it.
    default: why = fill(tr("{1} (in {2})"), {std::strerror(error), place}); break;
    }
    return fill(tr("{1} cannot be written: {2}"), {pdf, why});
}

std::string describeNoPages(const std::string& file)
{
    return file + ": " + tr("holds no page to convert: its images are marked as reduced-resolution copies or masks");
}

std::string formatMessage(const LibraryMessage& message)
{
    // Only warnings are labelled; an error starts directly with its module, or with its text when
    // the module is empty.
    std::string text = message.error ? "" : tr("warning: ");
    if (!message.module.empty())
        text += message.module + ": ";
    return text + message.text;
}

// Replaces each mention of the path in place, except where a digit follows, since that is a longer
// name: looking for "/tmp/p1" leaves "/tmp/p12" alone.
void replaceMentions(std::string& text, const std::string& path, const std::string& shown)
{
    // An empty path would match at every position and the loop would never end.
    if (path.empty())
        return;
    for (std::size_t at = text.find(path); at != std::string::npos;) {
        const std::size_t end = at + path.size();
        if (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            at = text.find(path, end);
            continue;
        }
        text.replace(at, path.size(), shown);
        // The search goes on behind the inserted text, so a replacement that itself contains the
        // path is not replaced again.
        at = text.find(path, at + shown.size());
    }
}

}  // namespace voralix
