// A nameless file in a folder: it has no name to leave behind, and it is
// gone when its last descriptor closes.
#pragma once

namespace voralix {

// Opens a new nameless regular file in the folder open at `folder`, for
// reading and writing (O_TMPFILE); -1 with errno set where the file system
// cannot make one. Alone in its source file: tests link their own to run
// the named way that other file systems take.
int openNamelessFile(int folder);

}  // namespace voralix
