/*
 * Decodes JPEG and zlib data from memory into plain buffers and reports bad input as
 * std::runtime_error. The JPEG side has to bridge libjpeg's C error callbacks: jpeg_fail() jumps
 * back into decode_jpeg(), which cleans up and throws from there. The zlib side checks return
 * codes in a loop.
 */
#include "stream_decode.h"

#include <csetjmp>
#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>
#include <zlib.h>

namespace vrxtest {

namespace {

struct JpegError {
    // Must stay the first member: jpeg_fail() casts the pointer to this manager back to the whole
    // struct.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's error_exit must not return, and the default one ends the process. The text is
// formatted before the jump, while cinfo still holds the error.
void jpeg_fail(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void jpeg_quiet(j_common_ptr, int) {}

}  // namespace

Raster decode_jpeg(const std::vector<uint8_t>& bytes)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpeg_fail;
    err.mgr.emit_message = jpeg_quiet;
    err.message[0] = 0;
    // Held by a plain pointer set before setjmp and not changed afterwards, so it is still valid
    // after a jump and can be deleted there.
    Raster* out = new Raster;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        delete out;
        throw std::runtime_error(std::string("invalid JPEG stream: ") + err.message);
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    out->width = cinfo.output_width;
    out->height = cinfo.output_height;
    out->channels = cinfo.output_components;
    out->pixels.resize(static_cast<size_t>(out->width) * out->height * out->channels);
    while (cinfo.output_scanline < cinfo.output_height) {
        // libjpeg advances output_scanline with each row read, so it gives both the position in
        // the buffer and the end of the loop.
        JSAMPROW row = out->pixels.data() + static_cast<size_t>(cinfo.output_scanline) * out->width * out->channels;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    // A stream whose scan data is corrupt decodes with warnings only; treat
    // those as failures too.
    const long warnings = cinfo.err->num_warnings;
    jpeg_destroy_decompress(&cinfo);
    Raster result = std::move(*out);
    delete out;
    if (warnings != 0)
        throw std::runtime_error("JPEG stream decodes with " + std::to_string(warnings) + " warning(s)");
    return result;
}

std::vector<uint8_t> inflate_zlib(const std::vector<uint8_t>& bytes)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw std::runtime_error("inflateInit failed");
    std::vector<uint8_t> out;
    z.next_in = const_cast<Bytef*>(bytes.data());
    z.avail_in = static_cast<uInt>(bytes.size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        uint8_t buf[65536];
        z.next_out = buf;
        z.avail_out = sizeof buf;
        rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            throw std::runtime_error("malformed Deflate data");
        }
        out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
        // With the input used up and room left in buf, nothing more can come, so the end of the
        // stream is lacking. A full buf may mean more output is pending and needs another turn.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            throw std::runtime_error("truncated Deflate data");
        }
    }
    inflateEnd(&z);
    return out;
}

}  // namespace vrxtest
