/*
 * Shows progress as one terminal line that is redrawn in place. The three reporting methods fill
 * in a message and pass it to show(), which cuts it to the window and writes it over the last;
 * `shown_` tells clear() whether there is a line to wipe.
 */
#include "progress_line.h"

#include <sys/ioctl.h>

#include "messages.h"

namespace voralixcli {

namespace {

// `text` cut to at most `columns` characters, counting a UTF-8 sequence as
// one character.
std::string fitted(const std::string& text, std::size_t columns)
{
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes are not counted, so a cut falls before a whole character: "aéb" at 2
        // columns keeps its first 3 bytes.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (++chars > columns)
            return text.substr(0, i);
    }
    return text;
}

std::string baseName(const std::string& path)
{
    std::string p = path;
    // Without this "scans/" would give an empty name.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const std::size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

}  // namespace

void ProgressLine::show(const std::string& text)
{
    winsize size{};
    std::string line = text;
    // One column is kept free: writing into the last one wraps on some
    // terminals.
    if (ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 1)
        line = fitted(line, size.ws_col - 1u);
    // "\033[K" erases what a longer earlier line left behind.
    writeAll(fd_, "\r" + line + "\033[K");
    shown_ = true;
}

bool ProgressLine::merging(std::size_t index, std::size_t count, const std::string& input)
{
    show(fill(tr("merging {1}/{2} {3}"), {std::to_string(index), std::to_string(count), printableName(baseName(input))}));
    return true;
}

bool ProgressLine::writing(unsigned page, unsigned pages)
{
    show(fill(tr("writing page {1}/{2}"), {std::to_string(page), std::to_string(pages)}));
    return true;
}

bool ProgressLine::recognising(unsigned page, unsigned pages)
{
    show(fill(tr("Recognising text on page {1} of {2}"), {std::to_string(page), std::to_string(pages)}));
    return true;
}

void ProgressLine::clear()
{
    // A second call, such as the destructor's, writes nothing.
    if (shown_)
        writeAll(fd_, "\r\033[K");
    shown_ = false;
}

}  // namespace voralixcli
