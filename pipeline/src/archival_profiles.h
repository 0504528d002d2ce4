// The colour profiles an archival PDF embeds, from Debian's packages:
// sRGB from icc-profiles-free, a CMYK output profile from libgs-common.
#pragma once

#include <string>
#include <vector>

namespace voralix {

struct ArchivalProfiles {
    std::vector<unsigned char> srgb, cmyk;
};

// Where the profiles are installed.
extern const char* const archivalSrgbProfile;
extern const char* const archivalCmykProfile;

// Reads both profiles and checks that each is an ICC profile of its colour
// space; false, with the reason for a person (naming the file and the
// package that installs it), when one cannot be had.
bool loadArchivalProfiles(ArchivalProfiles* profiles, std::string* reason,
                          const std::string& srgbPath = archivalSrgbProfile,
                          const std::string& cmykPath = archivalCmykProfile);

}  // namespace voralix
