/*
 * Links the chosen data files into a temporary folder and points TESSDATA_PREFIX at it; the
 * destructor puts the variable back before the folder member is destroyed.
 */
#include "recognition_data.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace vrxtest {

namespace {

// Where Debian's packages install the data, unless TESSDATA_PREFIX says
// otherwise.
std::string installed_folder()
{
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    return prefix != nullptr && *prefix != '\0' ? prefix : "/usr/share/tesseract-ocr/5/tessdata";
}

}  // namespace

RecognitionDataOnly::RecognitionDataOnly(const std::vector<std::string>& names)
{
    const std::string from = installed_folder();
    for (const std::string& name : names) {
        std::string file = from;
        file += "/" + name + ".traineddata";
        struct stat st;
        // The environment changes only once all links exist, so this early return leaves ready_
        // false and the destructor does nothing.
        if (stat(file.c_str(), &st) != 0 || symlink(file.c_str(), folder_.file(name + ".traineddata").c_str()) != 0)
            return;
    }
    const char* prefix = std::getenv("TESSDATA_PREFIX");
    // Unset and empty are kept apart, so that an empty value is restored as empty.
    hadPrefix_ = prefix != nullptr;
    if (hadPrefix_)
        prefix_ = prefix;
    ready_ = setenv("TESSDATA_PREFIX", (folder_.path() + "/").c_str(), 1) == 0;
}

RecognitionDataOnly::~RecognitionDataOnly()
{
    if (!ready_)
        return;
    if (hadPrefix_)
        setenv("TESSDATA_PREFIX", prefix_.c_str(), 1);
    else
        unsetenv("TESSDATA_PREFIX");
}

}  // namespace vrxtest
