#include "run_folder.h"

#include "voralix_translation.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace voralix {

const char* const runMergedName = "merged.tif";
const char* const runPdfName = "out.pdf";

namespace {

const char folderMarker[] = ".voralix-";
const size_t uniqueLength = 6;  // mkdtemp's XXXXXX
const size_t longestPdfPart = 200;

// The folder of the run in progress, for the signal handlers, which may only
// read it: its name in the folder open at activeParent. Both are written
// while no run is registered.
char activeName[NAME_MAX + 1];
int activeParent = -1;
std::atomic<int> activeRegistered{0};

// The record getdents64 fills; glibc gives no declaration of it.
struct DirectoryRecord {
    uint64_t inode;
    int64_t offset;
    unsigned short length;
    unsigned char type;
    char name[1];
};

bool isDotEntry(const char* name)
{
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// Unlinks every entry of the folder open at `fd`. Only system calls, so a
// signal handler may use it.
void unlinkEntries(int fd)
{
    alignas(8) char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    for (;;) {
        const long got = syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (got <= 0)
            return;
        for (long at = 0; at < got;) {
            const DirectoryRecord* record = reinterpret_cast<const DirectoryRecord*>(buffer + at);
            if (!isDotEntry(record->name))
                unlinkat(fd, record->name, 0);
            at += record->length;
        }
    }
}

// Empties and removes the folder `name` of the folder open at `parent`
// (`fd` is the folder itself), wherever the two have been moved meanwhile;
// an entry made meanwhile by another thread of the run is caught by trying
// again.
void removeFolder(int parent, const char* name, int fd)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        unlinkEntries(fd);
        if (unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno != ENOTEMPTY)
            return;
    }
}

// Six letters or digits for a folder name that no other run takes.
std::string uniqueLetters()
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char random[uniqueLength];
    if (getentropy(random, sizeof random) != 0) {
        // Without entropy the clock and the process still differ from run
        // to run; a name taken already is tried again.
        const uint64_t seed = static_cast<uint64_t>(time(nullptr)) * 2654435761u ^ static_cast<uint64_t>(getpid());
        for (size_t i = 0; i < uniqueLength; ++i)
            random[i] = static_cast<unsigned char>(seed >> (8 * i));
    }
    std::string out;
    for (unsigned char byte : random)
        out += letters[byte % (sizeof letters - 1)];
    return out;
}

// "/proc/self/fd/N/" when the process sees its descriptors there, so that
// files in the folder have short paths however long the folder's own is.
std::string descriptorPrefix(int fd)
{
    std::string prefix = "/proc/self/fd/" + std::to_string(fd) + "/";
    struct stat seen, held;
    if (stat(prefix.c_str(), &seen) == 0 && fstat(fd, &held) == 0 && seen.st_dev == held.st_dev &&
        seen.st_ino == held.st_ino)
        return prefix;
    return std::string();
}

class SignalsBlocked {
public:
    SignalsBlocked()
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGINT);
        sigaddset(&set, SIGTERM);
        sigaddset(&set, SIGHUP);
        pthread_sigmask(SIG_BLOCK, &set, &previous_);
    }
    ~SignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

private:
    sigset_t previous_;
};

bool isRunFolderName(const std::string& name)
{
    const size_t marker = sizeof folderMarker - 1;
    if (name.size() < 1 + marker + uniqueLength || name[0] != '.')
        return false;
    const size_t at = name.size() - uniqueLength - marker;
    if (name.compare(at, marker, folderMarker) != 0)
        return false;
    for (size_t i = name.size() - uniqueLength; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

bool isRunFileName(const char* name)
{
    const size_t pdf = std::strlen(runPdfName);
    return std::strcmp(name, runMergedName) == 0 || std::strcmp(name, runPdfName) == 0 ||
           (std::strncmp(name, runPdfName, pdf) == 0 && name[pdf] == '.');
}

// True when the folder open at `fd` holds nothing but regular files with
// the names a run gives them.
bool holdsOnlyRunFiles(int fd)
{
    const int listing = dup(fd);
    if (listing < 0)
        return false;
    DIR* dir = fdopendir(listing);
    if (dir == nullptr) {
        close(listing);
        return false;
    }
    bool only = true;
    while (const dirent* entry = readdir(dir)) {
        if (isDotEntry(entry->d_name))
            continue;
        struct stat status;
        if (!isRunFileName(entry->d_name) || fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode)) {
            only = false;
            break;
        }
    }
    closedir(dir);
    return only;
}

}  // namespace

RunFolder::~RunFolder()
{
    remove();
}

bool RunFolder::create(const std::string& parent, const std::string& pdfName, std::string* error)
{
    remove();
    std::string base = parent.empty() ? std::string(".") : parent;
    if (base.back() != '/')
        base += '/';
    const auto failed = [error](int cause) {
        if (error != nullptr)
            *error = std::strerror(cause);
        errno = cause;
        return false;
    };
    // Everything below is reached from this descriptor: the folder's own
    // path may be as long as a path can be, and the folder may be moved.
    parentFd_ = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd_ < 0)
        return failed(errno);

    // A run sweeping stale folders may take an unlocked new folder for a
    // dead one and remove it before it is locked here; a name taken is
    // tried again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string name = "." + pdfName.substr(0, longestPdfPart) + folderMarker + uniqueLetters();
        {
            // No signal between making the folder and registering it, so a
            // signal never leaves it behind.
            SignalsBlocked blocked;
            if (mkdirat(parentFd_, name.c_str(), 0700) != 0) {
                if (errno == EEXIST)
                    continue;
                const int cause = errno;
                remove();
                return failed(cause);
            }
            fd_ = openat(parentFd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd_ < 0 && errno == ENOENT)
                continue;  // already swept away
            if (fd_ < 0) {
                const int cause = errno;
                unlinkat(parentFd_, name.c_str(), AT_REMOVEDIR);
                remove();
                return failed(cause);
            }
            name_ = name;
            path_ = base + name;
            if (activeRegistered.load() == 0) {
                std::memcpy(activeName, name.c_str(), name.size() + 1);
                activeParent = parentFd_;
                activeRegistered.store(1);
            }
        }
        struct stat held, named;
        if (flock(fd_, LOCK_EX) == 0 && fstat(fd_, &held) == 0 &&
            fstatat(parentFd_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            prefix_ = descriptorPrefix(fd_);
            return true;
        }
        removeOwnFolder();
    }
    remove();
    if (error != nullptr)
        *error = tr("the run's folder was removed while it was made");
    errno = ENOENT;
    return false;
}

bool RunFolder::moveOut(const std::string& name, const std::string& folder, const std::string& target) const
{
    // The parent still has to be the folder the person named: one renamed
    // or removed meanwhile is not where they will look for the PDF.
    struct stat held, named;
    if (fstat(parentFd_, &held) != 0 || stat(folder.empty() ? "." : folder.c_str(), &named) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
        errno = ENOENT;
        return false;
    }
    return renameat(fd_, name.c_str(), parentFd_, target.c_str()) == 0;
}

void RunFolder::removeOwnFolder()
{
    if (fd_ < 0)
        return;
    removeFolder(parentFd_, name_.c_str(), fd_);
    // Unregistered only once removed, so a signal during the removal still
    // finishes it.
    if (activeRegistered.load() == 1 && activeParent == parentFd_ && name_ == activeName)
        activeRegistered.store(0);
    close(fd_);
    fd_ = -1;
    path_.clear();
    name_.clear();
    prefix_.clear();
}

void RunFolder::remove()
{
    removeOwnFolder();
    if (parentFd_ >= 0)
        close(parentFd_);
    parentFd_ = -1;
}

std::string RunFolder::file(const std::string& name) const
{
    return (prefix_.empty() ? path_ + "/" : prefix_) + name;
}

void removeStaleRunFolders(const std::string& parent)
{
    const std::string folder = parent.empty() ? std::string(".") : parent;
    const int parentFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return;
    const int listing = dup(parentFd);
    DIR* dir = listing < 0 ? nullptr : fdopendir(listing);
    if (dir == nullptr) {
        if (listing >= 0)
            close(listing);
        close(parentFd);
        return;
    }
    std::vector<std::string> candidates;
    while (const dirent* entry = readdir(dir)) {
        if (isRunFolderName(entry->d_name))
            candidates.emplace_back(entry->d_name);
    }
    closedir(dir);

    for (const std::string& name : candidates) {
        const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A living run holds its folder's lock; ours alone are 0700.
        struct stat status;
        if (fstat(fd, &status) == 0 && status.st_uid == geteuid() && (status.st_mode & 07777) == 0700 &&
            flock(fd, LOCK_EX | LOCK_NB) == 0 && holdsOnlyRunFiles(fd)) {
            unlinkEntries(fd);
            unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
        }
        close(fd);
    }
    close(parentFd);
}

void removeActiveRunFolderNow()
{
    if (activeRegistered.load() != 1)
        return;
    const int fd = openat(activeParent, activeName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    removeFolder(activeParent, activeName, fd);
    close(fd);
}

}  // namespace voralix
