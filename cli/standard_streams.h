// A TIFF read from standard input and a PDF written to standard output
// ("-"). The run itself works on files, so both pass through private
// temporary files in the temporary folder ($TMPDIR, else /tmp), made so that
// nothing of them can stay behind: standard input is kept in a nameless
// file, and the PDF for standard output loses its name before the first
// byte of it is written out.
#pragma once

#include <cstdint>
#include <string>

namespace voralixcli {

// $TMPDIR when it is set to an absolute path, else /tmp.
std::string temporaryFolder();

// Standard input, read to its end into a nameless file in the temporary
// folder, readable through path() while the object lives. The file is gone
// with the process, whatever ends it.
class StandardInputCopy {
public:
    StandardInputCopy() = default;
    ~StandardInputCopy();
    StandardInputCopy(const StandardInputCopy&) = delete;
    StandardInputCopy& operator=(const StandardInputCopy&) = delete;

    // False, with the reason for a person in `error`, when standard input
    // cannot be read or kept.
    bool read(std::string* error);
    const std::string& path() const { return path_; }
    bool empty() const { return size_ == 0; }

private:
    int fd_ = -1;
    std::string path_;
    std::uint64_t size_ = 0;
};

// A path in the temporary folder that names nothing yet, for the PDF that
// goes to standard output: the run makes it there as it makes any PDF.
std::string standardOutputTarget();

// Standard output is taken over for the PDF: the descriptor is kept aside,
// and descriptor 1 points at standard error, so that nothing a library
// prints can end up inside the PDF.
class StandardOutput {
public:
    StandardOutput() = default;
    ~StandardOutput();
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    bool takeOver();
    // What descriptor 1 was, for checks on where the PDF goes.
    int descriptor() const { return fd_; }

    enum class Sent { Whole, ReaderGone, Failed };
    // Removes the finished PDF at `pdf` from its folder and copies it to
    // standard output; the reason for a person in `error` unless Whole.
    Sent send(const std::string& pdf, std::string* error);

private:
    int fd_ = -1;
};

}  // namespace voralixcli
