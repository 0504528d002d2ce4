// Text for the person running the program, written straight to a file
// descriptor: nothing waits in a stdio buffer that a forked process could
// write a second time, and a write that fails has nowhere else to go.
#pragma once

#include <string>

#include <locale.h>

#include "voralix_translation.h"

namespace voralixcli {

// The person's wording of the texts (see voralix_translation.h).
using voralix::fill;
using voralix::tr;
using voralix::trn;

// Writes all of `bytes`, retrying short writes. False, with errno telling
// why, when the descriptor refuses them; callers that have nowhere to tell
// it may ignore that.
bool writeAll(int fd, const std::string& bytes);

// "voralix-convert: " + `line` on standard error, its control bytes shown as
// "?" so that a file name can neither break the line nor steer a terminal.
void say(const std::string& line);

// `name` with control bytes replaced by "?".
std::string printableName(const std::string& name);

// Within its scope the texts this thread makes stay English: what goes into
// a batch's report reads the same in every session, for the scripts that
// read it.
class EnglishTexts {
public:
    EnglishTexts();
    ~EnglishTexts();
    EnglishTexts(const EnglishTexts&) = delete;
    EnglishTexts& operator=(const EnglishTexts&) = delete;

private:
    locale_t english_ = nullptr;
    locale_t previous_ = nullptr;
};

}  // namespace voralixcli
