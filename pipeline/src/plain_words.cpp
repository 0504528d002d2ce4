#include "plain_words.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <regex>

namespace voralix {

namespace {

enum class Kind { NotTiff, Unreadable, Unsupported, Damaged, TooLarge, Unknown };

struct KindRule {
    Kind kind;
    std::vector<const char*> fragments;
    const char* words;
};

// Checked in this order: the first kind any message shows decides. A file
// that is not a TIFF also fails to decode, and a page that is not supported
// may fail in other ways after it.
const std::vector<KindRule>& kindRules()
{
    static const std::vector<KindRule> rules = {
        {Kind::NotTiff,
         {"Not a TIFF", "not a TIFF", "Cannot read TIFF header", "Bad magic number", "Cannot open"},
         "this is not a TIFF file that can be read"},
        {Kind::Unreadable,
         {"Can not read TIFF directory", "Failed to read directory", "Cannot read TIFF directory",
          "Sanity check on directory count failed"},
         "the file is damaged: its list of pages cannot be read"},
        {Kind::Unsupported,
         {"No support for", "not supported", "Unsupported", "cannot be shown in PDF", "not configured",
          "Don't know how to", "sampling blocks"},
         "this kind of image is not supported"},
        {Kind::TooLarge,
         {"too large", "Maximum TIFF file size", "Can't allocate", "Out of memory", "Not enough memory",
          "exceeds the limit"},
         "the image is too large to convert"},
        {Kind::Damaged,
         {"Read error", "read error", "Bad code word", "Premature EOL", "Premature EOF", "Line length mismatch",
          "orrupt", "damaged", "Decoding error", "Error on decoding", "Not enough data", "nvalid", "Bad ",
          "Error reading", "Unexpected end", "hort read", "Decode", "too short", "Sanity check", "Can't read",
          "can't read", "Incorrect", "Error fetching", "missing field", "inconsistent"},
         "the image data is damaged"},
    };
    return rules;
}

bool contains(const std::string& text, const char* fragment)
{
    return text.find(fragment) != std::string::npos;
}

// The part of a message after "<file>, page N", without the joining words:
// "No support for a.tif, page 2 with 10 bits per sample" gives
// "10 bits per sample".
std::string afterOrigin(const std::string& text, const std::string& file)
{
    static const std::regex origin(", page [0-9]+");
    const size_t at = text.find(file);
    if (at == std::string::npos)
        return std::string();
    std::string rest = text.substr(at + file.size());
    std::smatch match;
    if (std::regex_search(rest, match, origin) && match.position(0) == 0)
        rest = match.suffix();
    for (const char* joint : {": ", " with ", " because it has ", " because its ", " because ", " "}) {
        const std::string prefix = joint;
        if (rest.compare(0, prefix.size(), prefix) == 0) {
            rest = rest.substr(prefix.size());
            break;
        }
    }
    return rest;
}

unsigned pageNamedIn(const std::string& text, const std::string& file)
{
    const size_t at = text.find(file + ", page ");
    if (at == std::string::npos)
        return 0;
    return static_cast<unsigned>(std::strtoul(text.c_str() + at + file.size() + 7, nullptr, 10));
}

// The row a decoder names ("at line 27", "scanline 12"), when it is a real
// row number and not a wrapped -1.
std::string lineNamedIn(const std::string& text)
{
    static const std::regex line("(?:line|row) ([0-9]{1,10})");
    std::smatch match;
    if (!std::regex_search(text, match, line))
        return std::string();
    const unsigned long value = std::strtoul(match[1].str().c_str(), nullptr, 10);
    if (value > 0x7fffffffUL)
        return std::string();
    return " (line " + match[1].str() + ")";
}

// Strips and tiles are how a file stores its image, not what a person sees:
// "the image data of strip 3 is damaged" becomes "the image data is damaged".
std::string withoutStorageUnits(const std::string& words)
{
    static const std::regex unit(" of (?:strip|tile) [0-9]+");
    return std::regex_replace(words, unit, "");
}

}  // namespace

std::string describeFailure(const std::string& file, unsigned page, const std::vector<LibraryMessage>& messages)
{
    for (const LibraryMessage& message : messages) {
        if (message.error) {
            if (const unsigned named = pageNamedIn(message.text, file)) {
                page = named;
                break;
            }
        }
    }

    std::string why;
    for (const KindRule& rule : kindRules()) {
        for (const LibraryMessage& message : messages) {
            if (!message.error)
                continue;
            bool matches = false;
            for (const char* fragment : rule.fragments)
                matches = matches || contains(message.text, fragment);
            if (!matches)
                continue;
            why = rule.words;
            std::string rest = afterOrigin(message.text, file);
            // The merge says "Error, <what>" with the file as the module.
            if (rule.kind == Kind::Unsupported && rest.empty() && message.text.compare(0, 7, "Error, ") == 0)
                rest = message.text.substr(7);
            // The engine's own explanations after the page are already
            // plain words; the library's bare reasons are not repeated.
            if (rule.kind == Kind::Unsupported && !rest.empty())
                why += " (" + rest + ")";
            else if (rule.kind == Kind::Damaged && !rest.empty() && rest[0] >= 'a' && rest[0] <= 'z')
                why = withoutStorageUnits(rest.substr(0, rest.find(": "))) + lineNamedIn(rest);
            else if (rule.kind == Kind::Damaged)
                why += lineNamedIn(message.text);
            break;
        }
        if (!why.empty())
            break;
    }
    if (why.empty())
        why = page != 0 ? "the page cannot be converted" : "the file cannot be converted";

    std::string text = file;
    if (page != 0)
        text += ", page " + std::to_string(page);
    return text + ": " + why;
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

std::string describeDamage(const std::string& file, unsigned page, const std::string& detail)
{
    std::string text = file;
    if (page != 0)
        text += ", page " + std::to_string(page);
    return text + ": the image data is damaged" + lineNamedIn(detail);
}

std::string describeMemoryFailure(const std::string& file, unsigned page)
{
    std::string text = file;
    if (page != 0)
        text += ", page " + std::to_string(page);
    return text + ": the image is too large to convert (not enough memory)";
}

std::string formatMessage(const LibraryMessage& message)
{
    std::string text = message.error ? "" : "warning: ";
    if (!message.module.empty())
        text += message.module + ": ";
    return text + message.text;
}

}  // namespace voralix
