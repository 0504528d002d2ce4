/*
 * Makes an unnamed, owner-only file with a single openat call.
 */
#include "nameless_file.h"

#include <fcntl.h>

namespace voralix {

int openNamelessFile(int folder)
{
    return openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

}  // namespace voralix
