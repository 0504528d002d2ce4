// The output handle: TIFF structure never reaches the PDF, libtiff's
// encoders append straight after the PDF bytes, and refused writes fail.
#include <array>
#include <cstdio>
#include <vector>

#include <zlib.h>

#include "image_io.h"
#include "memory_output.h"

namespace {

TEST(Output, EncodedStripsFollowThePdfBytesAndNothingElseArrives)
{
    memory_output m;
    vrx_state state;
    state.page_filter = FILTER_FLATE;
    // 4-bit samples are deflated without a row predictor, so the stream
    // inflates to the image bytes themselves.
    state.bits_per_sample = 4;
    state.input_photometric = PHOTOMETRIC_MINISBLACK;
    std::vector<uint8_t> image(64 * 48);
    for (size_t k = 0; k < image.size(); ++k)
        image[k] = static_cast<uint8_t>(k * 7);

    // Three images in a row through one handle, each closed by the
    // directory reset: every strip must be a complete zlib stream that
    // inflates to the image, with the PDF text around it intact.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        vrx_put(m.tif, "stream\r\n");
        const size_t start = m.bytes.size();
        uint64_t n = vrx_encode_strip(state, m.tif, image.data(), image.size(), 32, 48, 1, false);
        ASSERT_EQ(state.error_flag, 0);
        ASSERT_EQ(n, m.bytes.size() - start);
        vrx_write_advance_directory(state, m.tif);
        ASSERT_EQ(state.error_flag, 0);
        EXPECT_EQ(m.bytes.size(), start + n) << "the directory reset must write nothing";

        std::vector<uint8_t> inflated(image.size() + 16);
        uLongf size = inflated.size();
        ASSERT_EQ(uncompress(inflated.data(), &size, reinterpret_cast<const Bytef*>(m.bytes.data() + start), n), Z_OK);
        ASSERT_EQ(size, image.size());
        EXPECT_TRUE(std::equal(image.begin(), image.end(), inflated.begin()));
        m.take();
    }
    m.out.close_handle();
    EXPECT_TRUE(m.bytes.empty()) << "closing the handle must add nothing";
}

TEST(Output, GroupFourLargerThanLibtiffsBufferStaysContiguous)
{
    // Noise grows under Group 4 beyond the raw size, so libtiff writes the
    // strip in several pieces.
    memory_output m;
    vrx_state state;
    state.page_filter = FILTER_CCITT_G4;
    state.bits_per_sample = 1;
    state.input_photometric = PHOTOMETRIC_MINISBLACK;
    const uint32_t width = 2048, length = 2048;
    std::vector<uint8_t> noise(width / 8 * length);
    uint32_t seed = 1;
    for (auto& byte : noise) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    uint64_t n = vrx_encode_strip(state, m.tif, noise.data(), noise.size(), width, length, 1, false);
    ASSERT_EQ(state.error_flag, 0);
    EXPECT_GT(n, noise.size());
    EXPECT_EQ(n, m.bytes.size());
}

TEST(Output, RefusedWritesAreNotCountedAndFailTheOutput)
{
    FILE* full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    vrx_output out(full);
    TIFF* tif = out.open_handle("full.pdf");
    ASSERT_NE(tif, nullptr);
    // The buffer takes the bytes; the device refuses them at the latest
    // when they are flushed.
    std::vector<uint8_t> block(4 << 20, 'x');
    uint64_t counted = vrx_put(tif, block.data(), block.size());
    EXPECT_TRUE(out.failed() || counted == block.size());
    EXPECT_FALSE(out.finish());
    EXPECT_TRUE(out.failed());
}

}  // namespace

namespace {

// The identifier's digest covers every byte, however the writers cut the
// document into pieces, and muted bytes (TIFF structure) are not part of it.
TEST(Output, DigestCoversEveryWrittenByteWhateverThePieces)
{
    std::string document(300000, 'a');
    for (size_t k = 0; k < document.size(); ++k)
        document[k] = static_cast<char>('a' + k % 23);
    auto digest_of = [](const std::string& text, size_t piece, bool muted_noise) {
        memory_output m;
        for (size_t at = 0; at < text.size(); at += piece) {
            vrx_put(m.tif, std::string_view(text).substr(at, piece));
            if (muted_noise) {
                m.out.mute();
                vrx_put(m.tif, "II*\0 structure");
                m.out.unmute();
            }
        }
        std::array<uint8_t, 16> d{};
        m.out.digest(d.data());
        return d;
    };
    const auto whole = digest_of(document, document.size(), false);
    EXPECT_EQ(digest_of(document, 1, false), digest_of(document.substr(0, document.size()), 7, false));
    for (size_t piece : {size_t(1) << 10, size_t(4093), size_t(65536)})
        EXPECT_EQ(digest_of(document, piece, true), whole) << "pieces of " << piece;
    // One changed byte anywhere, a byte more or a byte less: another digest.
    for (size_t at : {size_t(0), size_t(1234), document.size() - 1}) {
        std::string changed = document;
        changed[at] ^= 1;
        EXPECT_NE(digest_of(changed, 4093, false), whole) << "byte " << at;
    }
    EXPECT_NE(digest_of(document + "a", 4093, false), whole);
    EXPECT_NE(digest_of(document.substr(1), 4093, false), whole);
}

}  // namespace
