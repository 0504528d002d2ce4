// Which pages of an input a run takes and how it turns them, and the text
// form people write them in ("scan.tif[2,4-6]", "--rotate 90").
#include <sys/stat.h>

#include "voralix_translation.h"

#include <algorithm>
#include <set>

#include "voralix_pipeline.h"

namespace voralix {

namespace {

// A page number: plain digits, at least 1, within what a TIFF file can hold.
bool readPage(const std::string& text, unsigned* page)
{
    // Nine digits stay below 1000000000, so the sum below cannot overflow a 32-bit unsigned.
    if (text.empty() || text.size() > 9)
        return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // Refuses "0" and "000" alike; the caller's value is written only on success.
    if (value == 0)
        return false;
    *page = value;
    return true;
}

bool exists(const std::string& path)
{
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// The widest closed range taken: more pages than any TIFF file holds.
const unsigned maxRange = 1000000;

}  // namespace

bool PageChoice::keeps(unsigned page) const
{
    if (allPages() || (onward != 0 && page >= onward))
        return true;
    // The search needs pages in ascending order, which parsePageSelection provides by filling them
    // from a set.
    return std::binary_search(pages.begin(), pages.end(), page);
}

unsigned PageChoice::turnOf(unsigned page) const
{
    const auto turn = turns.find(page);
    const unsigned own = turn != turns.end() ? turn->second : 0;
    // The page's own turn and the turn for all pages add up: 270 and 180 make 450, which is 90.
    return (own + turnAll) % 360;
}

// Reads the comma-separated parts into local values and changes the choice only when all of them
// are valid. "2,4-6,9-" gives the pages 2, 4, 5 and 6, with onward set to 9.
bool parsePageSelection(const std::string& text, PageChoice* choice, std::string* error)
{
    std::set<unsigned> chosen;
    unsigned onward = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t dash = part.find('-');
        unsigned first = 0, last = 0;
        bool ok = false;
        if (dash == std::string::npos) {
            ok = readPage(part, &first);
            last = first;
        } else {
            const std::string to = part.substr(dash + 1);
            ok = readPage(part.substr(0, dash), &first);
            // Of several open ranges the lowest start wins, since it covers the others: "9-,5-" is
            // the same as "5-".
            if (ok && to.empty())
                onward = onward == 0 ? first : std::min(onward, first);
            else
                ok = ok && readPage(to, &last) && first <= last && last - first < maxRange;
        }
        if (!ok) {
            if (error != nullptr) {
                *error = fill(tr("\"{1}\" in the page selection \"{2}\" is no page (from 1) or range of pages (such as 4-6 or 9-)"),
                              {part, text});
            }
            return false;
        }
        // An open range leaves last at 0, so it adds no single pages here.
        for (unsigned page = first; last != 0 && page <= last; ++page)
            chosen.insert(page);
        if (comma == std::string::npos)
            break;
        // After a trailing comma the next part is empty, and readPage refuses it.
        start = comma + 1;
    }
    // Pages the open range holds anyway are not listed twice.
    choice->pages.clear();
    for (unsigned page : chosen)
        if (onward == 0 || page < onward)
            choice->pages.push_back(page);
    choice->onward = onward;
    return true;
}

bool splitPageSelection(const std::string& argument, std::string* path, std::string* selection)
{
    *path = argument;
    selection->clear();
    // An existing file whose full name ends in brackets is taken as a plain path, so such names
    // stay usable.
    if (exists(argument) || argument.size() < 3 || argument.back() != ']')
        return false;
    // The last bracket counts: "a[1].tif[2]" splits into "a[1].tif" and "2". A bracket at the very
    // start would leave no path.
    const std::size_t open = argument.rfind('[');
    if (open == std::string::npos || open == 0)
        return false;
    *path = argument.substr(0, open);
    *selection = argument.substr(open + 1, argument.size() - open - 2);
    return true;
}

bool parseTurn(const std::string& text, unsigned* degrees)
{
    const bool negative = !text.empty() && text[0] == '-';
    unsigned value = 0;
    // Zero is a valid turn but not a valid page, so it is handled before readPage would refuse it.
    if (text == "0" || text == "-0") {
        value = 0;
    } else if (!readPage(negative ? text.substr(1) : text, &value)) {
        return false;
    }
    if (value % 90 != 0)
        return false;
    // Whole circles drop out first, so 450 becomes 90. A negative turn is then counted back from
    // 360: -90 becomes 270, and the second remainder keeps -360 at 0 instead of 360.
    value %= 360;
    *degrees = negative ? (360 - value) % 360 : value;
    return true;
}

}  // namespace voralix
