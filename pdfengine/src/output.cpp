#include "output.h"

#include <cerrno>
#include <cstring>

namespace {
constexpr size_t kFileBufferSize = 1 << 20;
}

vrx_output::vrx_output(FILE* file) : file_(file), file_buffer_(new char[kFileBufferSize]), hash_(XXH3_createState())
{
    XXH3_128bits_reset(hash_.get());
    // Appends only, never seeks: a large buffer turns the many small PDF
    // pieces into few system calls. Without it the output is only slower.
    static_cast<void>(std::setvbuf(file_, file_buffer_.get(), _IOFBF, kFileBufferSize));
}

vrx_output::vrx_output(std::string* memory) : memory_(memory), hash_(XXH3_createState())
{
    XXH3_128bits_reset(hash_.get());
}

vrx_output::~vrx_output()
{
    close_handle();
    // Only an output abandoned before finish() is closed here; its file is
    // removed as incomplete, so a failing close changes nothing.
    if (file_ != nullptr)
        static_cast<void>(std::fclose(file_));
}

TIFF* vrx_output::open_handle(const char* name)
{
    mute();
    // BigTIFF: the virtual file grows past 4 GiB long before the PDF does.
    tif_ = TIFFClientOpen(name, "w8", static_cast<thandle_t>(this), read_proc, write_proc,
                          seek_proc, close_proc, size_proc, map_proc, unmap_proc);
    if (tif_ != nullptr)
        unmute();
    return tif_;
}

void vrx_output::close_handle()
{
    if (tif_ == nullptr)
        return;
    mute();
    TIFFClose(tif_);
    tif_ = nullptr;
}

void vrx_output::unmute()
{
    muted_ = false;
    virtual_position_ = virtual_end_;
}

bool vrx_output::finish()
{
    close_handle();
    if (file_ != nullptr) {
        errno = 0;
        if (std::fflush(file_) != 0 || std::ferror(file_))
            fail_with_errno();
        errno = 0;
        if (std::fclose(file_) != 0)
            fail_with_errno();
        file_ = nullptr;
    }
    return !failed_;
}

void vrx_output::fail_with_errno()
{
    if (!failed_)
        error_number_ = errno != 0 ? errno : EIO;
    failed_ = true;
}

tmsize_t vrx_output::append(const void* data, tmsize_t size)
{
    if (size <= 0)
        return 0;
    if (failed_)
        return 0;
    if (memory_ != nullptr) {
        memory_->append(static_cast<const char*>(data), static_cast<size_t>(size));
    } else {
        errno = 0;
        if (std::fwrite(data, 1, static_cast<size_t>(size), file_) != static_cast<size_t>(size)) {
            fail_with_errno();
            return 0;
        }
    }
    XXH3_128bits_update(hash_.get(), data, static_cast<size_t>(size));
    written_ += static_cast<uint64_t>(size);
    return size;
}

void vrx_output::digest(uint8_t out[16]) const
{
    XXH128_canonical_t canonical;
    XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(hash_.get()));
    for (int k = 0; k < 16; ++k)
        out[k] = canonical.digest[k];
}

tmsize_t vrx_output::read_proc(thandle_t fd, void* buf, tmsize_t size)
{
    // libtiff reads back its previous directory when it links the next one;
    // zero bytes make it treat that directory as the last one.
    (void)fd;
    if (size > 0)
        std::memset(buf, 0, static_cast<size_t>(size));
    return size;
}

tmsize_t vrx_output::write_proc(thandle_t fd, void* buf, tmsize_t size)
{
    auto* self = static_cast<vrx_output*>(fd);
    if (size < 0)
        return 0;
    if (self->muted_) {
        self->virtual_position_ += static_cast<uint64_t>(size);
    } else {
        // Live output only ever appends; a write elsewhere would put TIFF
        // structure into the PDF, so it is refused.
        if (self->virtual_position_ != self->virtual_end_) {
            self->failed_ = true;
            return 0;
        }
        tmsize_t n = self->append(buf, size);
        if (n != size)
            return n;
        self->virtual_position_ += static_cast<uint64_t>(size);
    }
    if (self->virtual_position_ > self->virtual_end_)
        self->virtual_end_ = self->virtual_position_;
    return size;
}

toff_t vrx_output::seek_proc(thandle_t fd, toff_t offset, int whence)
{
    auto* self = static_cast<vrx_output*>(fd);
    switch (whence) {
    case SEEK_SET: self->virtual_position_ = offset; break;
    case SEEK_CUR: self->virtual_position_ += offset; break;
    case SEEK_END: self->virtual_position_ = self->virtual_end_ + offset; break;
    default: return static_cast<toff_t>(-1);
    }
    return self->virtual_position_;
}

int vrx_output::close_proc(thandle_t) { return 0; }

toff_t vrx_output::size_proc(thandle_t fd)
{
    return static_cast<vrx_output*>(fd)->virtual_end_;
}

int vrx_output::map_proc(thandle_t, void**, toff_t*) { return 0; }

void vrx_output::unmap_proc(thandle_t, void*, toff_t) {}

uint64_t vrx_put(TIFF* output, const void* data, uint64_t size)
{
    if (size == 0)
        return 0;
    TIFFReadWriteProc write = TIFFGetWriteProc(output);
    tmsize_t n = write(TIFFClientdata(output), const_cast<void*>(data), static_cast<tmsize_t>(size));
    return n > 0 ? static_cast<uint64_t>(n) : 0;
}

uint64_t vrx_put(TIFF* output, std::string_view text)
{
    return vrx_put(output, text.data(), text.size());
}
