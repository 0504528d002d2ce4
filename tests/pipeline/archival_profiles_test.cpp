// The colour profiles of an archival PDF: found where Debian installs them,
// and a clear refusal naming the file and its package when one is missing
// or is no profile of its colour space.
#include <gtest/gtest.h>

#include "archival_profiles.h"
#include "pdf_check.h"
#include "temp_dir.h"
#include "voralix_pipeline.h"

namespace {

TEST(ArchivalProfiles, AreInstalledAndOfTheirColourSpaces)
{
    voralix::ArchivalProfiles p;
    std::string reason;
    ASSERT_TRUE(voralix::loadArchivalProfiles(&p, &reason)) << reason;
    EXPECT_GT(p.srgb.size(), 128u);
    EXPECT_GT(p.cmyk.size(), 128u);
}

TEST(ArchivalProfiles, MissingOrWrongProfileIsRefusedByName)
{
    vrxtest::TempDir dir;
    struct Case {
        const char* why;
        std::string srgb, cmyk;
        const char* words;
    };
    const std::string missing = dir.file("none.icc");
    vrxtest::write_file(dir.file("short.icc"), std::vector<uint8_t>(40, 0));
    const Case cases[] = {
        {"no sRGB profile", missing, voralix::archivalCmykProfile, "none.icc (Debian package icc-profiles-free)"},
        {"no CMYK profile", voralix::archivalSrgbProfile, missing, "none.icc (Debian package libgs-common)"},
        {"the RGB profile where CMYK belongs", voralix::archivalSrgbProfile, voralix::archivalSrgbProfile,
         "not an ICC profile of CMYK"},
        {"a file too short for a profile", dir.file("short.icc"), voralix::archivalCmykProfile,
         "not an ICC profile of RGB"},
    };
    for (const Case& c : cases) {
        voralix::ArchivalProfiles p;
        std::string reason;
        EXPECT_FALSE(voralix::loadArchivalProfiles(&p, &reason, c.srgb, c.cmyk)) << c.why;
        EXPECT_NE(reason.find(c.words), std::string::npos) << c.why << ": " << reason;
        EXPECT_NE(reason.find("an archival PDF needs the colour profile"), std::string::npos) << reason;
    }
}

}  // namespace
