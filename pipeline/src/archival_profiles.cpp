/*
 * Reads two ICC colour profiles whole into memory, accepting each only if its header agrees with
 * the file's length and the wanted colour space. One loader serves both and words the refusal.
 */
#include "archival_profiles.h"

#include "voralix_translation.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace voralix {

const char* const archivalSrgbProfile = "/usr/share/color/icc/sRGB.icc";
const char* const archivalCmykProfile = "/usr/share/color/icc/ghostscript/ps_cmyk.icc";

namespace {

// An ICC profile: its declared size is the file's, the signature "acsp" at
// byte 36, the data colour space at byte 16.
bool isProfileOf(const std::vector<unsigned char>& p, const char* space)
{
    // The 128-byte header and the 4-byte tag count after it; this also keeps the reads below
    // inside the data.
    if (p.size() < 132)
        return false;
    // Big-endian: bytes 00 00 0C 48 give 3144. The casts keep a high first byte from overflowing
    // int.
    const unsigned long declared = (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
                                   (static_cast<unsigned long>(p[2]) << 8) | p[3];
    // Exact equality also refuses a truncated file. `space` must have four characters, hence the
    // padded "RGB ".
    return declared == p.size() && std::memcmp(&p[36], "acsp", 4) == 0 && std::memcmp(&p[16], space, 4) == 0;
}

bool load(const std::string& path, const char* space, const char* package, std::vector<unsigned char>* out,
          std::string* reason)
{
    const std::string needs = fill(tr("an archival PDF needs the colour profile {1} (Debian package {2})"), {path, package});
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *reason = fill(tr("{1}, which cannot be read: {2}"), {needs, std::strerror(errno)});
        return false;
    }
    // Replaces earlier contents; after a refusal `out` still holds the rejected bytes.
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad() || !isProfileOf(*out, space)) {
        *reason = fill(tr("{1}, but that file is not an ICC profile of {2}"), {needs, space});
        return false;
    }
    return true;
}

}  // namespace

bool loadArchivalProfiles(ArchivalProfiles* profiles, std::string* reason, const std::string& srgbPath,
                          const std::string& cmykPath)
{
    // If the first load fails, the second is skipped, so `reason` names the first failure.
    return load(srgbPath, "RGB ", "icc-profiles-free", &profiles->srgb, reason) &&
           load(cmykPath, "CMYK", "libgs-common", &profiles->cmyk, reason);
}

}  // namespace voralix
