#include "plain_words.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex>

namespace voralix {

namespace {

std::string named(const std::string& file, unsigned page)
{
    return page != 0 ? file + ", page " + std::to_string(page) + ": " : file + ": ";
}

}  // namespace

unsigned lineNamedIn(const std::string& libraryText)
{
    // Decoders name the row as "at line 27" or "scanline 12"; a wrapped -1
    // is no row a person can look for.
    static const std::regex line("(?:line|row) ([0-9]{1,10})");
    std::smatch match;
    if (!std::regex_search(libraryText, match, line))
        return 0;
    const unsigned long value = std::strtoul(match[1].str().c_str(), nullptr, 10);
    return value > 0x7fffffffUL ? 0 : static_cast<unsigned>(value);
}

std::string describeProblem(const Problem& problem, const std::string& file)
{
    using Kind = Problem::Kind;
    const std::string at = named(file, problem.page);
    switch (problem.kind) {
    case Kind::Unopenable:
        return file + " cannot be opened: " + std::strerror(problem.error != 0 ? problem.error : EIO);
    case Kind::NotRegularFile: return file + " is not a regular file";
    case Kind::NotTiff: return file + ": this is not a TIFF file that can be read";
    case Kind::PagesUnreadable: return at + "the file is damaged: its list of pages cannot be read";
    case Kind::Unsupported:
        return at + "this kind of image is not supported" +
               (problem.detail.empty() ? std::string() : " (" + problem.detail + ")");
    case Kind::Damaged:
        return at + (problem.detail.empty() ? std::string("the image data is damaged") : problem.detail) +
               (problem.line != 0 ? " (line " + std::to_string(problem.line) + ")" : std::string());
    case Kind::Memory: return at + "the image is too large to convert (not enough memory)";
    case Kind::NoPages: return describeNoPages(file);
    case Kind::PageNotInFile:
        return file + " has " + std::to_string(problem.pages) + (problem.pages == 1 ? " page" : " pages") +
               "; page " + std::to_string(problem.page) + " was chosen";
    case Kind::Output:
    case Kind::None:
    case Kind::Unknown: break;
    }
    return at + (problem.page != 0 ? "the page cannot be converted" : "the file cannot be converted");
}

std::string describeOutputFailure(const std::string& pdf, const std::string& folder, int error)
{
    std::string place = folder;
    if (place.size() > 1 && place.back() == '/')
        place.pop_back();
    std::string why;
    switch (error) {
    case ENOSPC: why = "no space left on the device holding " + place; break;
    case EDQUOT: why = "the disk quota on the device holding " + place + " is used up"; break;
    case EFBIG: why = "the PDF is larger than the file system holding " + place + " allows"; break;
    case EIO: why = "the device holding " + place + " reported an input/output error"; break;
    case EROFS: why = place + " is on a file system that can only be read"; break;
    case EACCES:
    case EPERM: why = "no permission to write in " + place; break;
    case ENOENT:
    case ENOTDIR: why = "the folder " + place + " is gone: it was removed or renamed during the conversion"; break;
    case 0: why = "writing it in " + place + " failed"; break;
    default: why = std::string(std::strerror(error)) + " (in " + place + ")"; break;
    }
    return pdf + " cannot be written: " + why;
}

std::string describeNoPages(const std::string& file)
{
    return file + ": holds no page to convert: its images are marked as reduced-resolution copies or masks";
}

std::string formatMessage(const LibraryMessage& message)
{
    std::string text = message.error ? "" : "warning: ";
    if (!message.module.empty())
        text += message.module + ": ";
    return text + message.text;
}

}  // namespace voralix
