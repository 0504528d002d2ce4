// The private folder of one conversion run: a hidden folder beside the PDF
// that holds every file the run writes (the merged TIFF when it cannot stay
// nameless, and the engine's PDF before it replaces the target). It is made
// exclusively, locked for as long as the run lives, and removed with its
// contents at the end, on a signal, or by a later run after a kill.
#pragma once

#include <string>

namespace voralix {

// The names a run gives the files in its folder; the engine's own temporary
// PDF beside its target starts with the PDF's name.
extern const char* const runMergedName;
extern const char* const runPdfName;

class RunFolder {
public:
    RunFolder() = default;
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    // Creates the folder in `parent` for a PDF named `pdfName`. False, with
    // the system's reason in `error` and in errno, when it cannot be made.
    bool create(const std::string& parent, const std::string& pdfName, std::string* error);
    // Removes the folder with everything in it. Safe to call twice.
    void remove();

    // The folder's path as the person would see it (for messages).
    const std::string& path() const { return path_; }
    // A path of `name` in the folder for libraries that take paths: short
    // (through the folder's descriptor) where /proc allows it, so that it
    // works whatever the length of the folder's own path; else path() + "/"
    // + name.
    std::string file(const std::string& name) const;
    // What file() puts before a name.
    std::string filePrefix() const { return file(std::string()); }
    // A descriptor on the folder itself, for openat.
    int descriptor() const { return fd_; }
    // Renames `name` in the folder to `target` in the folder it was made in,
    // provided that folder is still the one `folder` names; false with errno
    // set otherwise (ENOENT when the folder was moved or removed).
    bool moveOut(const std::string& name, const std::string& folder, const std::string& target) const;

private:
    void removeOwnFolder();

    std::string path_;
    std::string name_;    // in the parent folder
    std::string prefix_;  // "/proc/self/fd/N/", or empty
    int fd_ = -1;
    int parentFd_ = -1;
};

// Removes the folders of runs in `parent` that ended without cleaning up
// (killed): folders named as a run names them, owned by this user, holding
// only what a run writes, and locked by no living process.
void removeStaleRunFolders(const std::string& parent);

// Async-signal-safe: removes the current run's folder with its contents, if
// a run is in progress. Used by the signal handlers.
void removeActiveRunFolderNow();

}  // namespace voralix
