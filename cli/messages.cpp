/*
 * Sends messages to descriptors with plain write calls, and can switch the calling thread's
 * message language to English for the life of an object.
 */
#include "messages.h"

#include <cerrno>
#include <cstddef>

#include <unistd.h>

namespace voralixcli {

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes sets no errno, so one is supplied for the caller.
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string printableName(const std::string& name)
{
    std::string out = name;
    for (char& c : out) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up stay, which keeps UTF-8 names intact.
        if (u < 0x20 || u == 0x7F)
            c = '?';
    }
    return out;
}

EnglishTexts::EnglishTexts()
{
    // The thread's locale with the messages of "C"; without one (no memory)
    // the texts stay as the session has them.
    const locale_t base = ::duplocale(LC_GLOBAL_LOCALE);
    if (base == nullptr)
        return;
    // On success newlocale takes over `base`; on failure it must still be freed here.
    english_ = ::newlocale(LC_MESSAGES_MASK, "C", base);
    if (english_ == nullptr) {
        ::freelocale(base);
        return;
    }
    previous_ = ::uselocale(english_);
}

// Must run on the thread that made the object, as uselocale acts per thread.
EnglishTexts::~EnglishTexts()
{
    if (english_ == nullptr)
        return;
    ::uselocale(previous_);
    ::freelocale(english_);
}

void say(const std::string& line) { writeAll(STDERR_FILENO, "voralix-convert: " + printableName(line) + "\n"); }

}  // namespace voralixcli
