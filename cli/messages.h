// Text for the person running the program, written straight to a file
// descriptor: nothing waits in a stdio buffer that a forked process could
// write a second time, and a write that fails has nowhere else to go.
#pragma once

#include <string>

namespace voralixcli {

// Writes all of `bytes`, retrying short writes. False, with errno telling
// why, when the descriptor refuses them; callers that have nowhere to tell
// it may ignore that.
bool writeAll(int fd, const std::string& bytes);

// "voralix-convert: " + `line` on standard error, its control bytes shown as
// "?" so that a file name can neither break the line nor steer a terminal.
void say(const std::string& line);

// `name` with control bytes replaced by "?".
std::string printableName(const std::string& name);

}  // namespace voralixcli
