#include "standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "voralix_pipeline.h"

namespace voralixcli {

namespace {

constexpr std::size_t chunk = 1 << 20;

// Writes all of `data` to `fd`, also when the descriptor was left
// non-blocking by whoever shares it: then it waits until it takes more.
bool writeFully(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        if (n == 0)
            errno = EIO;
        return false;
    }
    return true;
}

// Eight letters or digits no other run is likely to choose.
std::string uniqueLetters()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device random;
    std::string out;
    for (int i = 0; i < 8; ++i)
        out += letters[random() % (sizeof letters - 1)];
    return out;
}

// A new file in the folder open at `folder` that has no name: made
// nameless where the file system can, else made with a fresh name that is
// removed at once, with the stop signals held back in between so that none
// can leave the name behind. -1 with errno set when neither works.
int openNamelessFile(int folder, const std::string& shown)
{
    const int fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    sigset_t stops, previous;
    sigemptyset(&stops);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, sig);
    sigprocmask(SIG_BLOCK, &stops, &previous);
    std::string name = shown + "/.voralix-standard-input-XXXXXX";
    const int named = ::mkostemp(name.data(), O_CLOEXEC);
    const int cause = errno;
    if (named >= 0)
        ::unlink(name.c_str());
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    errno = cause;
    return named;
}

}  // namespace

std::string temporaryFolder()
{
    const char* given = std::getenv("TMPDIR");
    std::string folder = given != nullptr && given[0] == '/' ? given : "/tmp";
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

StandardInputCopy::~StandardInputCopy()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool StandardInputCopy::read(std::string* error)
{
    const std::string folder = temporaryFolder();
    const auto failed = [&](const std::string& what, int cause) {
        *error = what + ": " + std::strerror(cause);
        return false;
    };
    const std::string keeping = "standard input cannot be kept in the temporary folder " + folder;
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return failed(keeping, errno);
    fd_ = openNamelessFile(dir, folder);
    const int openError = errno;
    ::close(dir);
    if (fd_ < 0)
        return failed(keeping, openError);

    std::vector<char> buffer(chunk);
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{STDIN_FILENO, POLLIN, 0};
            ::poll(&p, 1, -1);
            continue;
        }
        if (n < 0)
            return failed("standard input cannot be read", errno);
        if (!writeFully(fd_, buffer.data(), static_cast<std::size_t>(n)))
            return failed(keeping, errno);
        size_ += static_cast<std::uint64_t>(n);
    }

    // The run opens its inputs by path; the file's only path is its
    // descriptor's.
    path_ = "/proc/self/fd/" + std::to_string(fd_);
    const int probe = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (probe < 0)
        return failed("standard input cannot be read back from its temporary file " + path_, errno);
    ::close(probe);
    return true;
}

std::string standardOutputTarget()
{
    const std::string folder = temporaryFolder();
    for (;;) {
        std::string path = folder + "/voralix-standard-output-" + uniqueLetters() + ".pdf";
        struct stat st{};
        if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT)
            return path;
    }
}

StandardOutput::~StandardOutput()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool StandardOutput::takeOver()
{
    fd_ = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    return fd_ >= 0 && ::dup2(STDERR_FILENO, STDOUT_FILENO) == STDOUT_FILENO;
}

StandardOutput::Sent StandardOutput::send(const std::string& pdf, std::string* error)
{
    // Once the PDF has no name, nothing of it can stay behind, and a stop
    // signal held since the run made it may end the process again.
    const int in = ::open(pdf.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    const int openError = errno;
    ::unlink(pdf.c_str());
    voralix::releaseHeldSignal();
    if (in < 0) {
        *error = std::string("the PDF cannot be read back from the temporary folder: ") + std::strerror(openError);
        return Sent::Failed;
    }

    // A reader that has gone is a failed write the program names, not a
    // signal that ends it without a word.
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);

    std::vector<char> buffer(chunk);
    Sent sent = Sent::Whole;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            *error = std::string("the PDF cannot be read back from the temporary folder: ") + std::strerror(errno);
            sent = Sent::Failed;
            break;
        }
        if (!writeFully(fd_, buffer.data(), static_cast<std::size_t>(n))) {
            if (errno == EPIPE) {
                *error = "the reader of standard output has gone before the whole PDF was written";
                sent = Sent::ReaderGone;
            } else {
                *error = std::string("the PDF cannot be written to standard output: ") + std::strerror(errno);
                sent = Sent::Failed;
            }
            break;
        }
    }
    ::close(in);
    return sent;
}

}  // namespace voralixcli
