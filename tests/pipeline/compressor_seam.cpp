// Linked in place of libdeflate's libdeflate_alloc_compressor: the real one,
// found behind this one, unless a test lets compressors run out.
#include "compressor_seam.h"

#include <dlfcn.h>

#include <atomic>

#include <libdeflate.h>

namespace {

std::atomic<bool> runOut{false};

}  // namespace

namespace pipelinetest {

CompressorsRunOut::CompressorsRunOut() { runOut = true; }
CompressorsRunOut::~CompressorsRunOut() { runOut = false; }

}  // namespace pipelinetest

extern "C" struct libdeflate_compressor* libdeflate_alloc_compressor(int compression_level)
{
    using Allocate = struct libdeflate_compressor* (*)(int);
    static const Allocate real = reinterpret_cast<Allocate>(dlsym(RTLD_NEXT, "libdeflate_alloc_compressor"));
    if (runOut || real == nullptr)
        return nullptr;
    return real(compression_level);
}
