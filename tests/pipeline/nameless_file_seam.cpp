// Linked in place of the pipeline's own openNamelessFile.
#include "nameless_file_seam.h"

#include <fcntl.h>

#include <cerrno>

#include "nameless_file.h"

namespace pipelinetest {

bool mergedFileNamed = false;
unsigned mergedFilesMade = 0;

}  // namespace pipelinetest

namespace voralix {

int openNamelessFile(int folder)
{
    ++pipelinetest::mergedFilesMade;
    if (pipelinetest::mergedFileNamed) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

}  // namespace voralix
