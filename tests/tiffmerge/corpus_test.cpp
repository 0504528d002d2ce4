// Real-world TIFF files: each is merged on its own; a file that merges
// completely gives one output directory per input directory with the same
// look, and no file, however broken, crashes the merge.
#include <dirent.h>

#include <algorithm>

#include "merge_settings.h"
#include "merge_helpers.h"
#include "merge_private.h"
#include "tiff_messages.h"
#include "tiff_oracle.h"

namespace mergetest {
namespace {

const std::string corpus = std::string(VORALIX_CORPUS_DIR) + "/pillow/Tests/images";

std::vector<std::string> corpus_tiffs()
{
    std::vector<std::string> names;
    if (DIR* d = opendir(corpus.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 4 && (n.substr(n.size() - 4) == ".tif" || n.substr(n.size() - 5) == ".tiff"))
                names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(MergeTest, CorpusFilesMergeWithTheirLook)
{
    const std::vector<std::string> names = corpus_tiffs();
    if (names.empty())
        GTEST_SKIP() << "no TIFF corpus at " << corpus;
    unsigned compared = 0;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const std::string in = std::string(corpus).append("/").append(name);
        const std::string out = file(name + ".merged");
        vrxtest::reset_merge_settings();
        vrxtest::TiffMessageCapture quiet;
        const std::vector<int> result = merge_files(out, {in});
        if (result[0] != 0)
            continue;  // refused or broken input; the merge only must not crash
        const unsigned dirs = directory_count(in);
        ASSERT_EQ(directory_count(out), dirs);
        for (unsigned d = 0; d < dirs; ++d) {
            SCOPED_TRACE("directory " + std::to_string(d));
            std::string why;
            // Every page comes out pixel for pixel: copied as stored, or
            // decoded and written again without loss.
            if (!vrxtest::rgba_decodable(in, d, &why))
                continue;
            expect_same_rgba(out, d, in, d);
            ++compared;
        }
    }
    EXPECT_GT(compared, 20u);
}

}  // namespace
}  // namespace mergetest
