/*
 * Makes a uniquely named directory under /tmp and removes it with its contents on destruction,
 * ignoring errors there because a destructor must not throw.
 */
#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace vrxtest {

TempDir::TempDir()
{
    char tmpl[] = "/tmp/voralix-test-XXXXXX";
    if (mkdtemp(tmpl) == nullptr)
        throw std::runtime_error("cannot create a temporary directory");
    path_ = tmpl;
}

TempDir::~TempDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

}  // namespace vrxtest
