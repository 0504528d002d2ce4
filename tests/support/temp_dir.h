// A fresh directory under /tmp for one test, removed with everything in it
// when the object goes away.
#pragma once

#include <string>

namespace vrxtest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

}  // namespace vrxtest
