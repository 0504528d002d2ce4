// The machine's text recognition data narrowed to some of its data sets:
// while the object lives, recognisers made in this process find only the
// chosen ones (links to the installed files in a folder of its own, named
// by TESSDATA_PREFIX), as on a machine without the others.
#pragma once

#include <string>
#include <vector>

#include "temp_dir.h"

namespace vrxtest {

class RecognitionDataOnly {
public:
    // `names`: data sets such as "eng" (the files NAME.traineddata).
    explicit RecognitionDataOnly(const std::vector<std::string>& names);
    ~RecognitionDataOnly();
    RecognitionDataOnly(const RecognitionDataOnly&) = delete;
    RecognitionDataOnly& operator=(const RecognitionDataOnly&) = delete;

    // False when one of the names is not installed (nothing was changed):
    // the test cannot be made.
    bool ready() const { return ready_; }

private:
    TempDir folder_;
    bool ready_ = false;
    bool hadPrefix_ = false;
    std::string prefix_;
};

}  // namespace vrxtest
